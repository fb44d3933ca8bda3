#pragma once

#include <alsa/asoundlib.h>

namespace zok {

// The alsa-lib functions that the speaker calls, from libasound.so.2 as loaded the first time
// the speaker sounds. Most runs never sound it; linked in, alsa-lib and the maths library it
// needs would be loaded, and take memory, at every start.
struct AlsaLibrary {
  decltype(&::snd_pcm_close) snd_pcm_close;
  decltype(&::snd_pcm_get_params) snd_pcm_get_params;
  decltype(&::snd_pcm_open) snd_pcm_open;
  decltype(&::snd_pcm_recover) snd_pcm_recover;
  decltype(&::snd_pcm_set_params) snd_pcm_set_params;
  decltype(&::snd_pcm_sw_params) snd_pcm_sw_params;
  decltype(&::snd_pcm_sw_params_current) snd_pcm_sw_params_current;
  decltype(&::snd_pcm_sw_params_free) snd_pcm_sw_params_free;
  decltype(&::snd_pcm_sw_params_malloc) snd_pcm_sw_params_malloc;
  decltype(&::snd_pcm_sw_params_set_start_threshold) snd_pcm_sw_params_set_start_threshold;
  decltype(&::snd_pcm_writei) snd_pcm_writei;
};

// The library, loaded on the first call and told to keep its error messages to itself (they
// would land in the middle of the panel); null when it cannot be loaded: the speaker is then
// silent.
const AlsaLibrary* alsa_library();

}  // namespace zok
