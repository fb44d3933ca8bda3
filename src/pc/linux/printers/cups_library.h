#pragma once

#include <cups/cups.h>

#include <string>

namespace zok {

// The libcups functions that the CUPS transport calls, from libcups.so.2 as loaded the first
// time they are needed: by the child that asks a queue (CupsSession), and by the program
// itself only to find the default destination or list the queues. Linked in, libcups and the
// two dozen libraries it needs (TLS, Kerberos, D-Bus, Avahi) would more than double the
// memory and the start-up time of every run, whatever the printer.
// Each function is named once, in this list: the struct's members and their lookups come from it.
#define ZOK_CUPS_FUNCTIONS(F) \
  F(cupsCancelJob2)           \
  F(cupsDoRequest)            \
  F(cupsEncryption)           \
  F(cupsFinishDocument)       \
  F(cupsLastError)            \
  F(cupsServer)               \
  F(cupsSetPasswordCB2)       \
  F(cupsSetServer)            \
  F(cupsStartDocument)        \
  F(cupsUser)                 \
  F(cupsWriteRequestData)     \
  F(httpAssembleURIf)         \
  F(httpClose)                \
  F(httpConnect2)             \
  F(httpSetTimeout)           \
  F(ippAddBoolean)            \
  F(ippAddString)             \
  F(ippAddStrings)            \
  F(ippDelete)                \
  F(ippFindAttribute)         \
  F(ippFirstAttribute)        \
  F(ippGetBoolean)            \
  F(ippGetCount)              \
  F(ippGetGroupTag)           \
  F(ippGetInteger)            \
  F(ippGetName)               \
  F(ippGetStatusCode)         \
  F(ippGetString)             \
  F(ippNewRequest)            \
  F(ippNextAttribute)         \
  F(ippPort)

struct CupsLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument is the member's name
#define ZOK_MEMBER(name) decltype(&::name) name;
  ZOK_CUPS_FUNCTIONS(ZOK_MEMBER)
#undef ZOK_MEMBER
};

// The library, loaded on the first call; null, with the reason, when it cannot be.
const CupsLibrary* cups_library(std::string& error);

}  // namespace zok
