// zokprint --explain as a shell runs it: files and standard input, files it cannot read, and
// a long stream through a pipe in memory that does not grow with it.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/zokprint_run.h"
#include "support/temp_dir.h"

namespace zok::test {
namespace {

void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

Ran run(const TempDir& dir, const std::vector<std::string>& args, int input = -1, const std::string& out_path = "") {
  return run_zokprint(dir, args, {}, input, out_path);
}

const std::string job =
    "\x1b"
    "3\x18Invoice 42\r\n\x1b"
    "4\x1b"
    "3";
const std::string job_lines =
    "0: ESC 3 24: spacing-n/216=24, n/216 inch spacing\n"
    "3: 11 bytes of text: Invoice 42\\x0d\n"
    "14: LF: line-feed, Line feed\n"
    "15: ESC 4: italics-on, Italics        On; or ibm-top-of-form, set Top of form\n"
    "17: ESC 3: cut off at the end\n";

TEST(ExplainEndToEnd, AFileOrStandardInputIsToldLineByLine) {
  const TempDir dir;
  write_file(dir / "job.prn", job);
  write_file(dir / "feed.prn", "\x0c");
  const Ran from_file = run(dir, {"--explain", dir / "job.prn"});
  EXPECT_EQ(from_file.status, 0);
  EXPECT_EQ(from_file.out, job_lines);
  EXPECT_EQ(from_file.err, "");

  const Ran from_stdin = run(dir, {"--explain"}, ::open((dir / "job.prn").c_str(), O_RDONLY));
  EXPECT_EQ(from_stdin.status, 0);
  EXPECT_EQ(from_stdin.out, job_lines);

  // Several: each named first and told from its own start; "-" is standard input.
  const Ran several = run(dir, {"--explain", dir / "feed.prn", "-"}, ::open((dir / "job.prn").c_str(), O_RDONLY));
  EXPECT_EQ(several.status, 0);
  EXPECT_EQ(several.out, dir / "feed.prn" + ":\n0: FF: form-feed, Form feed\nstandard input:\n" + job_lines);
}

TEST(ExplainEndToEnd, AFileThatCannotBeReadIsToldAndTheOthersStillExplained) {
  const TempDir dir;
  write_file(dir / "job.prn", job);
  const Ran ran = run(dir, {"--explain", dir / "missing.prn", dir.path().string(), dir / "job.prn"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "zokprint: " + dir / "missing.prn" +
                         ": No such file or directory\nzokprint: " + dir.path().string() + ": Is a directory\n");
  EXPECT_NE(ran.out.find(dir / "job.prn" + ":\n" + job_lines), std::string::npos) << ran.out;
  // What standard output does not take is told, and nothing more is read.
  const Ran full = run(dir, {"--explain", dir / "job.prn", dir / "missing.prn"}, -1, "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "zokprint: standard output: No space left on device\n");
  // A name that would move the cursor is shown harmless.
  const Ran odd = run(dir, {"--explain", "\x1b[2J"});
  EXPECT_EQ(odd.status, 2);
  EXPECT_EQ(odd.err, "zokprint: \\x1b[2J: No such file or directory\n");
}

TEST(ExplainEndToEnd, MemoryStaysFlatOnALongStream) {
#if defined(__SANITIZE_ADDRESS__)
  // The address checker keeps freed memory aside, up to hundreds of megabytes.
  GTEST_SKIP() << "memory is not the program's own under the address checker";
#endif
  const TempDir dir;
  // A page of text with commands in it, 64 MiB of it through a pipe.
  std::string page;
  for (int line = 0; line < 60; ++line)
    page +=
        "\x1b"
        "E" +
        std::string(70, static_cast<char>('a' + line % 26)) +
        "\x1b"
        "F\r\n";
  page +=
      "\x1b"
      "C\x42\x0c";
  const std::size_t total = 64u << 20;
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  std::thread writer([&, fd = pipe_fds[1]] {
    std::string block;
    while (block.size() < (1u << 20)) block += page;
    for (std::size_t sent = 0; sent < total;) {
      const ssize_t n = ::write(fd, block.data(), std::min(block.size(), total - sent));
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  const Ran long_stream = run(dir, {"--explain"}, pipe_fds[0], "/dev/null");
  writer.join();
  write_file(dir / "short.prn", page);
  const Ran short_file = run(dir, {"--explain", dir / "short.prn"}, -1, "/dev/null");
  EXPECT_EQ(long_stream.status, 0) << long_stream.err;
  EXPECT_EQ(short_file.status, 0);
  EXPECT_LT(long_stream.peak_kib, short_file.peak_kib + 1024)
      << long_stream.peak_kib << " KiB against " << short_file.peak_kib << " KiB for one page";
}

}  // namespace
}  // namespace zok::test
