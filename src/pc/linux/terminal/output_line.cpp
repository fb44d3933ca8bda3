#include "pc/linux/terminal/output_line.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace zok {

namespace {

// The line's bits a second for the speed its modes give; 0 for none (B0 hangs up).
int bits_per_s(speed_t speed) {
  constexpr std::pair<speed_t, int> speeds[] = {
      {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
      {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
      {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
      {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
  };
  for (const auto& [code, bits] : speeds)
    if (code == speed) return bits;
  return 0;
}

// A byte on the line: a start bit, its data bits, the parity bit if any, its stop bits.
int bits_per_byte(tcflag_t cflag) {
  const tcflag_t size = cflag & CSIZE;
  const int data = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
  return 1 + data + ((cflag & PARENB) ? 1 : 0) + ((cflag & CSTOPB) ? 2 : 1);
}

constexpr int pseudo_terminal_speed = 38400;
constexpr std::chrono::duration<double> min_look(0.001);
constexpr std::chrono::duration<double> slice_time(0.010);

}  // namespace

OutputLine::OutputLine(int fd) : fd_(fd) { read_speed(); }

void OutputLine::read_speed() {
  termios modes{};
  bytes_per_s_ = 0;
  speed_counts_ = false;
  if (::tcgetattr(fd_, &modes) != 0) return;
  const int bits = bits_per_s(::cfgetospeed(&modes));
  bytes_per_s_ = static_cast<double>(bits) / bits_per_byte(modes.c_cflag);
  speed_counts_ = bits > 0 && bits < pseudo_terminal_speed;
}

void OutputLine::sent(std::uint64_t total) {
  const std::uint64_t bytes = total - total_;
  total_ = total;
  if (!speed_counts_ || bytes == 0) return;
  const auto takes = std::chrono::duration<double>(static_cast<double>(bytes) / bytes_per_s_);
  carried_ = std::max(carried_, Clock::now()) + std::chrono::duration_cast<Clock::duration>(takes);
}

// Rounded up without the maths library's ceil, which clang calls where gcc works it out
// inline: the program would load libm for it at every start.
std::size_t OutputLine::slice() const {
  if (!speed_counts_) return std::numeric_limits<std::size_t>::max();
  const double bytes = bytes_per_s_ * slice_time.count();
  const auto whole = static_cast<std::size_t>(bytes);
  return std::max<std::size_t>(1, static_cast<double>(whole) < bytes ? whole + 1 : whole);
}

std::optional<OutputLine::Clock::time_point> OutputLine::busy_until() const {
  const Clock::time_point now = Clock::now();
  Clock::time_point until = speed_counts_ ? carried_ : now;
  int held = 0;
  if (bytes_per_s_ > 0 && ::ioctl(fd_, TIOCOUTQ, &held) == 0 && held > 0) {
    // A line that its flow control holds is looked at again no sooner than a moment on.
    const auto takes = std::max(std::chrono::duration<double>(held / bytes_per_s_), min_look);
    until = std::max(until, now + std::chrono::duration_cast<Clock::duration>(takes));
  }
  if (until <= now) return std::nullopt;
  return until;
}

}  // namespace zok
