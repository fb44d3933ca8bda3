#include "pc/linux/printers/cups_library.h"

#include "pc/linux/sys/shared_library.h"

namespace zok {

namespace {
struct Loaded {
  CupsLibrary functions{};
  std::string error;
  bool ok = false;
};

Loaded load() {
  Loaded l;
  SharedLibrary lib("libcups.so.2");
  CupsLibrary& f = l.functions;
#define ZOK_GET(name) lib.get(#name, f.name)
  l.ok = lib.loaded() && ZOK_GET(cupsCancelJob2) && ZOK_GET(cupsDoRequest) && ZOK_GET(cupsEncryption) &&
         ZOK_GET(cupsFinishDocument) && ZOK_GET(cupsLastError) && ZOK_GET(cupsServer) && ZOK_GET(cupsSetPasswordCB2) &&
         ZOK_GET(cupsSetServer) && ZOK_GET(cupsStartDocument) && ZOK_GET(cupsUser) && ZOK_GET(cupsWriteRequestData) &&
         ZOK_GET(httpAssembleURIf) && ZOK_GET(httpClose) && ZOK_GET(httpConnect2) && ZOK_GET(httpSetTimeout) &&
         ZOK_GET(ippAddString) && ZOK_GET(ippAddStrings) && ZOK_GET(ippDelete) && ZOK_GET(ippFindAttribute) &&
         ZOK_GET(ippFindNextAttribute) && ZOK_GET(ippGetBoolean) && ZOK_GET(ippGetCount) && ZOK_GET(ippGetInteger) &&
         ZOK_GET(ippGetStatusCode) && ZOK_GET(ippGetString) && ZOK_GET(ippNewRequest) && ZOK_GET(ippPort);
#undef ZOK_GET
  if (!l.ok) l.error = "libcups cannot be loaded (" + lib.error() + "); install the libcups2 package";
  return l;
}
}  // namespace

const CupsLibrary* cups_library(std::string& error) {
  static const Loaded loaded = load();
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace zok
