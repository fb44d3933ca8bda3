// zokprint --explain as a shell runs it: files and standard input, files it cannot read, and
// a long stream through a pipe in memory that does not grow with it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace zok::test {
namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct Ran {
  int status = -1;
  std::string out, err;
  long peak_kib = 0;  // the largest resident set it had
};

// Runs zokprint with the arguments, standard input from `input` (a descriptor; -1: /dev/null),
// standard output to a file in `dir` or to /dev/null.
Ran run(const TempDir& dir, std::vector<std::string> args, int input = -1, bool keep_out = true) {
  args.insert(args.begin(), ZOK_BINARY);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = keep_out ? dir / "stdout" : "/dev/null";
  const std::string err = dir / "stderr";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (input >= 0) {
    posix_spawn_file_actions_adddup2(&files, input, 0);
  } else {
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, ZOK_BINARY, &files, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&files);
  if (input >= 0) ::close(input);
  Ran ran;
  int status = 0;
  rusage usage{};
  if (pid > 0) ::wait4(pid, &status, 0, &usage);
  if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  ran.peak_kib = usage.ru_maxrss;
  if (keep_out) ran.out = read_all(out);
  ran.err = read_all(err);
  return ran;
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
  const Ran long_stream = run(dir, {"--explain"}, pipe_fds[0], false);
  writer.join();
  write_file(dir / "short.prn", page);
  const Ran short_file = run(dir, {"--explain", dir / "short.prn"}, -1, false);
  EXPECT_EQ(long_stream.status, 0) << long_stream.err;
  EXPECT_EQ(short_file.status, 0);
  EXPECT_LT(long_stream.peak_kib, short_file.peak_kib + 1024)
      << long_stream.peak_kib << " KiB against " << short_file.peak_kib << " KiB for one page";
}

}  // namespace
}  // namespace zok::test
