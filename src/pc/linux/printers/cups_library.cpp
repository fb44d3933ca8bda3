/*
 * Looks up the listed libcups functions at run time and hands out their table only if every lookup
 * succeeded.
 */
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
// The trailing && chains the lookups, closed by the final true; the first failure ends the chain.
#define ZOK_GET(name) lib.get(#name, f.name)&&
  l.ok = lib.loaded() && ZOK_CUPS_FUNCTIONS(ZOK_GET) true;
#undef ZOK_GET
  if (!l.ok) l.error = "libcups cannot be loaded (" + lib.error() + "); install the libcups2 package";
  return l;
}
}  // namespace

const CupsLibrary* cups_library(std::string& error) {
  // Runs once: a failure is kept too, never retried.
  static const Loaded loaded = load();
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace zok
