#pragma once

#include <cups/cups.h>

#include <string>

namespace zok {

// The libcups functions that the CUPS transport calls, from libcups.so.2 as loaded the first
// time a CUPS queue is the printer. Linked in, libcups and the two dozen libraries it needs
// (TLS, Kerberos, D-Bus, Avahi) would more than double the memory and the start-up time of
// every run, whatever the printer.
struct CupsLibrary {
  decltype(&::cupsCancelJob2) cupsCancelJob2;
  decltype(&::cupsDoRequest) cupsDoRequest;
  decltype(&::cupsEncryption) cupsEncryption;
  decltype(&::cupsFinishDocument) cupsFinishDocument;
  decltype(&::cupsLastError) cupsLastError;
  decltype(&::cupsServer) cupsServer;
  decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2;
  decltype(&::cupsSetServer) cupsSetServer;
  decltype(&::cupsStartDocument) cupsStartDocument;
  decltype(&::cupsUser) cupsUser;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData;
  decltype(&::httpAssembleURIf) httpAssembleURIf;
  decltype(&::httpClose) httpClose;
  decltype(&::httpConnect2) httpConnect2;
  decltype(&::httpSetTimeout) httpSetTimeout;
  decltype(&::ippAddString) ippAddString;
  decltype(&::ippAddStrings) ippAddStrings;
  decltype(&::ippDelete) ippDelete;
  decltype(&::ippFindAttribute) ippFindAttribute;
  decltype(&::ippFindNextAttribute) ippFindNextAttribute;
  decltype(&::ippGetBoolean) ippGetBoolean;
  decltype(&::ippGetCount) ippGetCount;
  decltype(&::ippGetInteger) ippGetInteger;
  decltype(&::ippGetStatusCode) ippGetStatusCode;
  decltype(&::ippGetString) ippGetString;
  decltype(&::ippNewRequest) ippNewRequest;
  decltype(&::ippPort) ippPort;
};

// The library, loaded on the first call; null, with the reason, when it cannot be.
const CupsLibrary* cups_library(std::string& error);

}  // namespace zok
