/*
 * Checks open_device_printer by what it returns, the status of the printer it hands back and the
 * exact wording of its errors. A device path that is absent, or whose node has no printer behind
 * it, must still yield a printer that reports 0x08, while a path of another kind must yield null
 * and an explanation. The cases build their own nodes, pipes and files in a temporary folder, and
 * those that need rights the process may lack are skipped or left out. Permission messages are
 * gathered in a forked child, so the test process keeps its own user.
 */
#include "pc/linux/printers/device_printer.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "support/temp_dir.h"

namespace zok {
namespace {

using test::TempDir;

// Uses lstat so that a dangling link counts as something there; a lookup that fails for whatever
// reason counts as absent.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(DevicePrinter, AnUnpluggedPrinterIsNotReadyAndNothingIsCreatedInItsPlace) {
  TempDir dir;
  const std::string path = dir / "lp0";
  std::string error;
  auto printer = open_device_printer(path, "", Timing{}, error);
  ASSERT_NE(printer, nullptr) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(int{printer->status()}, 0x08);
  EXPECT_EQ(int{printer->init()}, 0x08);
  // Sending after a failed check must neither create the path nor change the status.
  printer->send(0x1B);
  printer->send(0x40);
  printer->deliver();
  EXPECT_EQ(int{printer->status()}, 0x08);
  EXPECT_FALSE(exists(path)) << "a device path must never be created as a file";
}

// A device node of a printer driver whose printer is not there: the kernel answers the open
// with ENXIO or ENODEV, which is a printer that is not ready, not a bad setting.
TEST(DevicePrinter, APrinterNodeWithoutItsPrinterIsNotReady) {
  TempDir dir;
  struct Node {
    const char* name;
    unsigned major;
  };
  // Minor 15 is used for both majors to make a printer that really is attached unlikely; the open
  // below still checks for one.
  for (const Node node : {Node{"lp9", 6}, Node{"usblp15", 180}}) {
    SCOPED_TRACE(node.name);
    const std::string path = dir / node.name;
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(node.major, 15)) != 0)
      GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    errno = 0;
    // The test opens the node itself first, because the expected 0x08 holds only if the kernel
    // finds no printer behind it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      ::close(fd);
      GTEST_SKIP() << "this machine has a printer on " << node.major << ":15";
    }
    // A file system mounted nodev refuses the open with EACCES, which says nothing about whether a
    // printer is there.
    if (errno == EACCES || errno == EPERM)
      GTEST_SKIP() << "device nodes may not be opened here: " << std::strerror(errno);
    std::string error;
    auto printer = open_device_printer(path, "", Timing{}, error);
    ASSERT_NE(printer, nullptr) << error;
    EXPECT_EQ(int{printer->status()}, 0x08);
    printer->send('A');
    printer->deliver();
    EXPECT_EQ(int{printer->status()}, 0x08);
  }
}

TEST(DevicePrinter, APathThatIsNoPrinterDeviceIsASettingError) {
  TempDir dir;
  const std::string file = dir / "out.prn";
  std::ofstream(file) << "kept";
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir / "folder";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

  struct Case {
    std::string path;
    std::string says;
  };
  // The last path goes through a regular file, so its lookup fails with ENOTDIR. That is a setting
  // error, unlike the merely absent lp0 above, which still gives a printer.
  const Case cases[] = {
      {file, "-P " + file + " is a regular file, not a printer device; to print into a file, use -P file:" + file},
      {fifo, "-P " + fifo + " is a named pipe, not a printer device; to print into a file, use -P file:" + fifo},
      {folder,
       "-P " + folder + " is a directory, not a parallel (lp, major 6) or USB (usblp, major 180) printer device"},
      {"/dev/null",
       "-P /dev/null is the character device 1:3, not a parallel (lp, major 6) or USB (usblp, major 180) printer "
       "device"},
      {file + "/lp0", "-P " + file + "/lp0: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    // The second argument leads the message and comes back in its advice: "-P " gives both "-P
    // /dev/null is" and "use -P file:".
    EXPECT_EQ(open_device_printer(c.path, "-P ", Timing{}, error), nullptr);
    EXPECT_EQ(error, c.says);
  }
  std::ifstream in(file);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "kept") << "looking at a path must not write to it";
}

// What open_device_printer says about `path` to a user who is not root (nobody), asked in a
// child process that has dropped to that user.
std::string told_to_nobody(const std::string& path) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The user is dropped last, since setgroups and setgid need the privileges that setuid gives
    // up. Clearing the supplementary groups keeps root's own from granting access.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    std::string error;
    // The marker keeps a printer that was opened apart from a failure that left the message empty.
    if (open_device_printer(path, "ZOKPRINT_PRINTER=", Timing{}, error)) error = "(opened)";
    const bool written = ::write(pipe_fds[1], error.data(), error.size()) == static_cast<ssize_t>(error.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string told;
  char buffer[1024];
  // The read ends only when no write end is open, which is why the parent closes its copy first.
  // Draining the pipe before waitpid also keeps the child from blocking on a full one.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    told.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child as nobody failed";
  return told;
}

// The group is named only where joining it would help: for a printer device. A file that is
// no printer is told as such, and its group (shadow, for /etc/shadow) is not offered.
TEST(DevicePrinter, NoPermissionNamesTheGroupOnlyForAPrinterDevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "run as root: the check makes a device node and asks as nobody";
  TempDir dir;
  // The user nobody needs search permission on the folder, or the lookup itself would fail before
  // the file's kind could be seen.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const group* lp = ::getgrnam("lp");
  // Without an lp group the node gets gid 7, and the message is expected to show that number as
  // the name.
  const gid_t lp_gid = lp ? lp->gr_gid : 7;
  const std::string lp_name = lp ? lp->gr_name : "7";
  const std::string printer = dir / "lp0";
  // With mode 0660, owner root and group lp, nobody falls under "others" and is refused.
  ASSERT_EQ(::mknod(printer.c_str(), S_IFCHR | 0660, makedev(6, 15)), 0) << std::strerror(errno);
  ASSERT_EQ(::chown(printer.c_str(), 0, lp_gid), 0);
  const std::string secret = dir / "secret";
  std::ofstream(secret) << "";
  // Mode 0 bars nobody from opening the file, yet its kind can still be read, so the message must
  // speak of the kind and not of permission.
  ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
  ASSERT_EQ(::chown(secret.c_str(), 0, 42), 0);

  struct Case {
    std::string path;
    std::string says;
  };
  std::vector<Case> cases = {
      {printer, "ZOKPRINT_PRINTER=" + printer +
                    ": no permission to write to the printer (Permission denied); you may need to be in the group \"" +
                    lp_name + "\" that owns it, then log in again"},
      {secret,
       "ZOKPRINT_PRINTER=" + secret +
           " is a regular file, not a printer device; to print into a file, use ZOKPRINT_PRINTER=file:" + secret},
  };
  if (exists("/etc/shadow")) {
    cases.push_back({"/etc/shadow",
                     "ZOKPRINT_PRINTER=/etc/shadow is a regular file, not a printer device; to print into a file, use "
                     "ZOKPRINT_PRINTER=file:/etc/shadow"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(told_to_nobody(c.path), c.says);
  }
}

// A path is looked at before anything opens it: opening a file for writing is not harmless
// (a tape rewinds, a pipe's reader sees a writer come and go), and /dev/zero takes any bytes.
TEST(DevicePrinter, APathThatIsNoPrinterIsNeverOpened) {
  TempDir dir;
  const std::string file = dir / "out.prn";
  std::ofstream(file) << "kept";
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a writer could open it
  ASSERT_GE(reader, 0);
  std::vector<std::string> paths = {file, fifo};
  const std::string zero = dir / "zero";
  // Making the node needs privileges; without them the file and the pipe are still checked.
  if (::mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) paths.push_back(zero);

  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // The watch is set before the call under test, and adding it does not itself open the path.
    ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_MODIFY), 0);
    std::string error;
    EXPECT_EQ(open_device_printer(path, "", Timing{}, error), nullptr);
    // Both wordings contain this, "not a printer device" and "not a parallel (lp...", so one check
    // serves every path.
    EXPECT_NE(error.find(" not a "), std::string::npos) << error;
    alignas(inotify_event) char events[4096];
    // The descriptor is non-blocking, so a read with no event queued returns -1 instead of
    // waiting.
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the path was opened";
  }
  // Poll reports POLLHUP even when only POLLIN is asked for, so a writer that opened the pipe and
  // left without writing would also make this nonzero.
  pollfd pfd{reader, POLLIN, 0};
  EXPECT_EQ(::poll(&pfd, 1, 0), 0) << "the pipe's reader saw a writer";
  ::close(watch);
  ::close(reader);
}

}  // namespace
}  // namespace zok
