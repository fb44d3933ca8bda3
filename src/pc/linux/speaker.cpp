// Placeholder until the sound card speaker lands: silent, holding port 0x61.
#include "pc/linux/speaker.h"

namespace zok {
namespace {
class SilentSpeaker final : public Speaker {
 public:
  void port_out(std::uint16_t port, std::uint8_t value) override {
    if (port == 0x61) port61_ = value;
  }
  std::uint8_t port_in(std::uint16_t port) override { return port == 0x61 ? port61_ : 0xFF; }

 private:
  std::uint8_t port61_ = 0x30;
};
}  // namespace
std::unique_ptr<Speaker> Speaker::open() { return std::make_unique<SilentSpeaker>(); }
}  // namespace zok
