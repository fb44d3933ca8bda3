#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace zok::test {

// A private HOME for a program under test (or for alsa-lib in the test itself), removed
// afterwards with everything in it. Its .asoundrc keeps the sound off any sound card: ALSA's
// default device is the null device, which takes samples as fast as they come, so the
// playback thread runs as with a card; or, once asked for, a file plugin over null that writes
// what it plays to a WAV file.
class SoundHome {
 public:
  SoundHome() {
    std::string name = (std::filesystem::temp_directory_path() / "zok-home-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a private HOME in " + name);
    path_ = name;
    asoundrc("pcm.!default { type null }\n");
  }
  ~SoundHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  SoundHome(const SoundHome&) = delete;
  SoundHome& operator=(const SoundHome&) = delete;

  // ALSA's default device writes what it plays to a WAV file in HOME; gives the file's path.
  std::string record_wav() const {
    const std::string wav = *this / "out.wav";
    asoundrc("pcm.!default { type file slave.pcm \"null\" file \"" + wav + "\" format \"wav\" }\n");
    return wav;
  }
  // Another configuration of its own: a device that is missing, one that hangs.
  void asoundrc(const std::string& text) const { std::ofstream(path_ / ".asoundrc") << text; }

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }
  // The environment entry that makes it a program's HOME.
  std::string env() const { return "HOME=" + path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace zok::test
