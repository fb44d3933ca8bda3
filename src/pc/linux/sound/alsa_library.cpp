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
#define ZOK_GET(name) lib.get(#name, f.name)
  l.ok = lib.loaded() && lib.get("snd_lib_error_set_handler", set_error_handler) && ZOK_GET(snd_pcm_close) &&
         ZOK_GET(snd_pcm_get_params) && ZOK_GET(snd_pcm_open) && ZOK_GET(snd_pcm_recover) &&
         ZOK_GET(snd_pcm_set_params) && ZOK_GET(snd_pcm_sw_params) && ZOK_GET(snd_pcm_sw_params_current) &&
         ZOK_GET(snd_pcm_sw_params_free) && ZOK_GET(snd_pcm_sw_params_malloc) &&
         ZOK_GET(snd_pcm_sw_params_set_start_threshold) && ZOK_GET(snd_pcm_writei);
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
