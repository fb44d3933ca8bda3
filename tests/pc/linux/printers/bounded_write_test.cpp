#include "pc/linux/printers/bounded_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace zok {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A pipe of one page whose write end does not block, as the printer drivers' do not.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end = fds[0];
    write_end = fds[1];
    ::fcntl(write_end, F_SETFL, O_NONBLOCK);
    ::fcntl(write_end, F_SETPIPE_SZ, 4096);
  }
  ~Pipe() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
  void fill() {
    const std::vector<std::uint8_t> page(4096, 'x');
    while (::write(write_end, page.data(), page.size()) > 0) {
    }
  }
};

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Reads the pipe until its write end closes, `chunk` bytes at a time with a pause between.
std::thread slow_reader(int fd, std::size_t chunk, std::chrono::milliseconds pause, std::vector<std::uint8_t>& got) {
  return std::thread([fd, chunk, pause, &got] {
    std::vector<std::uint8_t> buffer(chunk);
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n <= 0) return;
      got.insert(got.end(), buffer.begin(), buffer.begin() + n);
      std::this_thread::sleep_for(pause);
    }
  });
}

constexpr Backpressure both[] = {Backpressure::poll, Backpressure::retry};

TEST(BoundedWrite, GivesUpWhenNothingIsTakenWithinTheLimit) {
  for (Backpressure backpressure : both) {
    SCOPED_TRACE(backpressure == Backpressure::poll ? "poll" : "retry");
    Pipe pipe;
    pipe.fill();
    const auto bytes = pattern(100);
    const auto start = Clock::now();
    const BoundedWrite result = write_bounded(pipe.write_end, bytes, 300ms, backpressure);
    const auto took = Clock::now() - start;
    EXPECT_EQ(result.end, BoundedWrite::End::stalled);
    EXPECT_EQ(result.taken, 0u);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 5s);
  }
}

TEST(BoundedWrite, ASlowTakerIsNotGivenUpWhileItKeepsTaking) {
  // 24 KiB through a page-sized pipe read a page every 300 ms: at least 1.5 s in all, longer
  // than the limit of 1 s, but the pipe never stands still that long.
  for (Backpressure backpressure : both) {
    SCOPED_TRACE(backpressure == Backpressure::poll ? "poll" : "retry");
    Pipe pipe;
    std::vector<std::uint8_t> got;
    std::thread reader = slow_reader(pipe.read_end, 4096, 300ms, got);
    const auto bytes = pattern(24576);
    const auto start = Clock::now();
    const BoundedWrite result = write_bounded(pipe.write_end, bytes, 1s, backpressure);
    const auto took = Clock::now() - start;
    ::close(pipe.write_end);
    pipe.write_end = -1;
    reader.join();
    EXPECT_EQ(result.end, BoundedWrite::End::done);
    EXPECT_EQ(result.taken, bytes.size());
    EXPECT_EQ(got, bytes);
    EXPECT_GT(took, 1s) << "the write should have outlasted the limit to show anything";
  }
}

TEST(BoundedWrite, AnErrorEndsTheWriteOnlyWhereItIsNoPrinterCondition) {
  // /dev/full refuses every byte with ENOSPC: a full disk for a file, but on lp that is
  // the printer out of paper, which may come back within the limit.
  const int fd = ::open("/dev/full", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const auto bytes = pattern(10);

  const BoundedWrite on_file = write_bounded(fd, bytes, 2s, Backpressure::poll);
  EXPECT_EQ(on_file.end, BoundedWrite::End::failed);
  EXPECT_EQ(on_file.error, ENOSPC);
  EXPECT_EQ(on_file.taken, 0u);

  const BoundedWrite on_lp = write_bounded(fd, bytes, 200ms, Backpressure::retry);
  EXPECT_EQ(on_lp.end, BoundedWrite::End::stalled);
  EXPECT_EQ(on_lp.taken, 0u);
  ::close(fd);
}

}  // namespace
}  // namespace zok
