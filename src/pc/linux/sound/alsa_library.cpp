/*
 * Fills a table of alsa-lib function pointers at run time, once, and gives out its address only if
 * every lookup succeeded.
 */
#include "pc/linux/sound/alsa_library.h"

#include "pc/linux/sys/shared_library.h"

namespace zok {

namespace {
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

struct Loaded {
  AlsaLibrary functions{};
  bool ok = false;
};

Loaded load() {
  Loaded l;
  SharedLibrary lib("libasound.so.2");
  decltype(&::snd_lib_error_set_handler) set_error_handler = nullptr;
  AlsaLibrary& f = l.functions;
#define ZOK_GET(name) lib.get(#name, f.name)&&
  // The list expands to lookups joined by &&, closed by the final `true`; the first missing name
  // ends the chain.
  l.ok = lib.loaded() && lib.get("snd_lib_error_set_handler", set_error_handler) && ZOK_ALSA_FUNCTIONS(ZOK_GET) true;
#undef ZOK_GET
  if (l.ok) set_error_handler(quiet_alsa);
  return l;
}
}  // namespace

const AlsaLibrary* alsa_library() {
  static const Loaded loaded = load();
  return loaded.ok ? &loaded.functions : nullptr;
}

}  // namespace zok
