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
  l.ok = lib.loaded();
#define ZOK_GET(name) l.ok = l.ok && lib.get(#name, f.name);
  ZOK_CUPS_FUNCTIONS(ZOK_GET)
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
