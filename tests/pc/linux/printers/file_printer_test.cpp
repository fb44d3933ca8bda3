#include "pc/linux/printers/file_printer.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "pc/linux/printers/printer_transport.h"
#include "support/temp_dir.h"

namespace zok {
namespace {

using namespace std::string_view_literals;
using test::TempDir;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<PrinterTransport> file_printer(const std::string& path) {
  std::string error;
  auto printer = open_printer(("file:" + path).c_str(), Timing{}, error);
  EXPECT_NE(printer, nullptr) << error;
  return printer;
}

// One printer command: the readiness check, its bytes, and the wait that follows.
void command(PrinterTransport& printer, std::string_view bytes) {
  EXPECT_EQ(int{printer.status()}, 0x90);
  for (char c : bytes) printer.send(static_cast<std::uint8_t>(c));
  printer.deliver();
}

TEST(FilePrinter, BytesAreAppendedInOrderAndAreInTheFileAfterEachCommand) {
  TempDir dir;
  const std::string path = dir / "out.prn";
  std::ofstream(path) << "before|";
  auto printer = file_printer(path);
  command(*printer, "\x1B@");
  EXPECT_EQ(contents(path), "before|\x1B@");
  command(*printer, "\x1B-\x01\0\x07"sv);
  EXPECT_EQ(contents(path), "before|\x1B@\x1B-\x01\0\x07"sv);
}

TEST(FilePrinter, AMissingFileIsCreatedAndARelativePathIsTakenFromTheWorkingDirectory) {
  TempDir dir;
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto printer = file_printer("out.prn");
  command(*printer, "AB");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(contents(dir / "out.prn"), "AB");
}

TEST(FilePrinter, APathThatCannotBeOpenedForAppendingIsNotReady) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (const std::string& path : {dir / "no-such-dir/out.prn", dir.path().string(), dir / "pipe"}) {
    SCOPED_TRACE(path);
    auto printer = file_printer(path);
    EXPECT_EQ(int{printer->status()}, 0x08);
  }
}

// As the BIOS gives up on a printer that takes nothing, a command the file refused is lost: it
// must not go out later, ahead of a command the user gave after it.
TEST(FilePrinter, BytesTheFileRefusesAreLostAndTheNextCommandStartsClean) {
  TempDir dir;
  const std::string folder = dir / "spool";
  const std::string path = folder + "/out.prn";
  auto printer = file_printer(path);
  printer->send('A');
  printer->send('B');
  EXPECT_FALSE(printer->deliver());
  EXPECT_EQ(int{printer->status()}, 0x08);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  command(*printer, "C");
  EXPECT_EQ(contents(path), "C");
}

TEST(FilePrinter, AFullDiskLosesTheCommandAndTellsOfItAtTheEnd) {
  auto printer = file_printer("/dev/full");
  // Bytes of a command whose check passed before the disk filled.
  for (char c : std::string_view("xyz")) printer->send(static_cast<std::uint8_t>(c));
  printer->deliver();
  EXPECT_EQ(int{printer->status()}, 0x08);
  // The same line for a signal that ends the program as for its normal end.
  const std::string told =
      "zokprint: 3 bytes for the printer could not be written to /dev/full: No space left on device\n";
  EXPECT_EQ(printer->end_message(), told);
  testing::internal::CaptureStderr();
  printer.reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), told);
}

TEST(FilePrinter, AFileThatRefusesEveryWriteIsNotReadyBeforeAByteGoesToIt) {
  auto printer = file_printer("/dev/full");
  EXPECT_EQ(int{printer->status()}, 0x08);
  EXPECT_EQ(printer->state(), "cannot be written: No space left on device");
  EXPECT_EQ(printer->end_message(), "");
}

// In a folder where everyone may make files and only their owners may remove them (/tmp, a
// shared spool), a link that another user made there is followed only when the folder is
// theirs, as the kernel's protected_symlinks has it (which many machines leave off): otherwise
// anyone could aim the printer's bytes at the user's ~/.bashrc, or have a file made for them.
// That holds for a link that stands for a folder on the path as for the file's own name.
TEST(FilePrinter, ALinkThatAnotherUserMadeInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "run as root: the links are given to another user (nobody)";
  constexpr uid_t root = 0;
  constexpr uid_t nobody = 65534;
  struct Case {
    const char* name;
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t link_owner;
    bool target_exists;
    bool followed;
  };
  constexpr Case cases[] = {
      {"another user's link in a sticky folder open to all", 01777, root, nobody, true, false},
      {"another user's dangling link there", 01777, root, nobody, false, false},
      {"the user's own link there", 01777, root, root, true, true},
      {"the user's own dangling link there", 01777, root, root, false, true},
      {"the folder owner's link there", 01777, nobody, nobody, true, true},
      {"another user's link in a folder open to all that is not sticky", 0777, root, nobody, true, true},
      {"another user's link in a sticky folder that is not open to all", 01755, root, nobody, true, true},
  };
  TempDir dir;
  int n = 0;
  for (const bool as_folder : {false, true}) {
    for (const Case& c : cases) {
      // A link to a folder that is not there leads nowhere, followed or not.
      if (as_folder && !c.target_exists) continue;
      SCOPED_TRACE(std::string(c.name) + (as_folder ? ", as a folder on the path" : ", as the file"));
      const std::string folder = dir / ("pub" + std::to_string(n));
      const std::string target = dir / ((as_folder ? "private" : "bashrc") + std::to_string(n++));
      ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
      ASSERT_EQ(::chown(folder.c_str(), c.folder_owner, 0), 0);
      ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
      if (as_folder) {
        ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
      } else if (c.target_exists) {
        std::ofstream(target) << "secret|";
      }
      const std::string link = folder + (as_folder ? "/d" : "/fx.out");
      ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
      ASSERT_EQ(::lchown(link.c_str(), c.link_owner, 0), 0);
      const std::string written = as_folder ? target + "/x.prn" : target;

      auto printer = file_printer(as_folder ? link + "/x.prn" : link);
      const std::string before = c.target_exists && !as_folder ? "secret|" : "";
      if (c.followed) {
        command(*printer, "\x1B@");
        EXPECT_EQ(contents(written), before + "\x1B@");
        continue;
      }
      EXPECT_EQ(int{printer->status()}, 0x08);
      EXPECT_EQ(printer->state(), as_folder ? "cannot be written: a folder on its path is a link that another user "
                                              "made in a folder open to all"
                                            : "cannot be written: it is a link that another user made in a folder "
                                              "open to all");
      printer->send(0x1B);
      printer->send('@');
      EXPECT_FALSE(printer->deliver());
      struct stat st {};
      EXPECT_EQ(::stat(written.c_str(), &st) == 0, c.target_exists && !as_folder)
          << "a file was made where the link points";
      if (c.target_exists && !as_folder) {
        EXPECT_EQ(contents(target), before);
      }
    }
  }
}

// Walked a name at a time, the path still means what it means to the kernel: links relative to
// their own folder, links to links, "." and "..", doubled slashes, a name that is not a folder.
TEST(FilePrinter, APathWithLinksAndDotsLeadsWhereTheKernelWouldTakeIt) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "sub/deep").c_str(), 0700), 0);
  std::ofstream(dir / "sub/plain") << "";
  const std::pair<std::string, std::string> links[] = {
      {"to-sub", "sub"},
      {"to-link", "./to-sub"},
      {"up", "sub/deep/../.."},
      {"sub/deep/back", "../.."},
      {"to-file", "sub/deep/file.prn"},
      {"absolute", dir / "sub/deep"},
      {"loop-a", "loop-b"},
      {"loop-b", "loop-a"},
  };
  for (const auto& [name, target] : links) ASSERT_EQ(::symlink(target.c_str(), (dir / name).c_str()), 0);
  struct Case {
    std::string path;
    std::string lands_in;  // where the bytes go, from the test's folder; empty when nowhere
    std::string state;
  };
  const Case cases[] = {
      {"to-sub/a.prn", "sub/a.prn", "ready"},
      {"to-link/deep/b.prn", "sub/deep/b.prn", "ready"},
      {"up/sub//./c.prn", "sub/c.prn", "ready"},
      {"sub/deep/back/d.prn", "d.prn", "ready"},
      {"to-sub/deep/../e.prn", "sub/e.prn", "ready"},
      {"to-file", "sub/deep/file.prn", "ready"},
      {"absolute/f.prn", "sub/deep/f.prn", "ready"},
      {"sub/plain/g.prn", "", "cannot be written: Not a directory"},
      {"sub/plain/", "", "cannot be written: Not a directory"},
      {"sub/", "", "cannot be written: Is a directory"},
      {"missing/h.prn", "", "cannot be written: No such file or directory"},
      {"loop-a/i.prn", "", "cannot be written: Too many levels of symbolic links"},
      {"loop-a", "", "cannot be written: Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto printer = file_printer(dir / c.path);
    EXPECT_EQ(int{printer->status()}, c.lands_in.empty() ? 0x08 : 0x90);
    EXPECT_EQ(printer->state(), c.state);
    if (c.lands_in.empty()) continue;
    printer->send('Z');
    EXPECT_TRUE(printer->deliver());
    EXPECT_EQ(contents(dir / c.lands_in), "Z");
  }
}

// The descriptors of the program are names too (/dev/stdout, /dev/fd/N, /proc/self/fd/N,
// bash's >(...)): their links in /proc lead to the open pipe, not to a name like "pipe:[N]".
TEST(FilePrinter, ADescriptorsNameInProcReachesThePipeItHolds) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK), 0);
  const std::string fd = std::to_string(pipe_fds[1]);
  for (const std::string& path :
       {"/proc/self/fd/" + fd, "/dev/fd/" + fd, "/proc/" + std::to_string(::getpid()) + "/fd/" + fd}) {
    SCOPED_TRACE(path);
    auto printer = file_printer(path);
    command(*printer, "\x1B@");
    char got[8] = {};
    EXPECT_EQ(::read(pipe_fds[0], got, sizeof got), 2);
    EXPECT_EQ(std::string(got), "\x1B@");
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

// What was opened is looked at before a byte is written: a disk's block device takes the bytes
// too, over whatever it held.
TEST(FilePrinter, ABlockDeviceIsNotWritten) {
  TempDir dir;
  const std::string disk = dir / "disk.img";
  std::ofstream(disk) << std::string(4096, 'D');
  const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) GTEST_SKIP() << "no loop devices here: " << std::strerror(errno);
  const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
  ::close(control);
  const std::string device = dir / "loop";
  if (number < 0 || ::mknod(device.c_str(), S_IFBLK | 0600, makedev(7, static_cast<unsigned>(number))) != 0) {
    GTEST_SKIP() << "cannot make a loop device here: " << std::strerror(errno);
  }
  const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
  const int backing = ::open(disk.c_str(), O_RDWR | O_CLOEXEC);
  if (loop < 0 || ::ioctl(loop, LOOP_SET_FD, backing) != 0) {
    GTEST_SKIP() << "cannot attach a loop device: " << std::strerror(errno);
  }
  ::close(backing);

  auto printer = file_printer(device);
  EXPECT_EQ(int{printer->status()}, 0x08);
  EXPECT_EQ(printer->state(), "cannot be written: it is a block device, not a file");
  printer->send('X');
  EXPECT_FALSE(printer->deliver());
  char first = 0;
  EXPECT_EQ(::pread(loop, &first, 1, 0), 1);
  EXPECT_EQ(first, 'D');
  ::ioctl(loop, LOOP_CLR_FD, 0);
  ::close(loop);
  EXPECT_EQ(contents(disk), std::string(4096, 'D'));
}

TEST(FilePrinter, AnEmptyPathIsASettingError) {
  std::string error;
  EXPECT_EQ(open_printer("file:", Timing{}, error), nullptr);
  EXPECT_EQ(error, "ZOKPRINT_PRINTER=file: names no file: give file:PATH");
}

}  // namespace
}  // namespace zok
