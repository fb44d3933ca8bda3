#pragma once

#include <alsa/asoundlib.h>

namespace zok {

// The alsa-lib functions that the speaker calls, from libasound.so.2 as loaded the first time
// the speaker sounds. Most runs never sound it; linked in, alsa-lib and the maths library it
// needs would be loaded, and take memory, at every start.
// Each function is named once, in this list: the struct's members and their lookups come from it.
#define ZOK_ALSA_FUNCTIONS(F)              \
  F(snd_pcm_close)                         \
  F(snd_pcm_get_params)                    \
  F(snd_pcm_open)                          \
  F(snd_pcm_recover)                       \
  F(snd_pcm_set_params)                    \
  F(snd_pcm_sw_params)                     \
  F(snd_pcm_sw_params_current)             \
  F(snd_pcm_sw_params_free)                \
  F(snd_pcm_sw_params_malloc)              \
  F(snd_pcm_sw_params_set_start_threshold) \
  F(snd_pcm_writei)

struct AlsaLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument is the member's name
#define ZOK_MEMBER(name) decltype(&::name) name;
  ZOK_ALSA_FUNCTIONS(ZOK_MEMBER)
#undef ZOK_MEMBER
};

// The library, loaded on the first call and told to keep its error messages to itself (they
// would land in the middle of the panel); null when it cannot be loaded: the speaker is then
// silent.
const AlsaLibrary* alsa_library();

}  // namespace zok
