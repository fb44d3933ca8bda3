/*
 * Checks how open_device_printer sorts the paths it is given. A path whose printer is absent still
 * yields a printer object, which reports 0x08 and swallows bytes without creating anything; a path
 * that can never be a printer, or that may not be opened, yields null and a message for the user.
 * Each test builds its paths in a temporary directory and compares messages word for word. Tests
 * that need special rights, or the lack of them, skip themselves where the machine does not fit.
 */
#include "pc/linux/printers/device_printer.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "support/temp_dir.h"

namespace zok {
namespace {

using test::TempDir;

// Uses lstat so that a symbolic link counts as existing even if its target does not.
bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(DevicePrinter, AnUnpluggedPrinterIsNotReadyAndNothingIsCreatedInItsPlace) {
  TempDir dir;
  const std::string path = dir / "lp0";
  std::string error;
  auto printer = open_device_printer(path, Timing{}, error);
  ASSERT_NE(printer, nullptr) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(int{printer->status()}, 0x08);
  EXPECT_EQ(int{printer->init()}, 0x08);
  // Sending to the absent printer is where a careless open with O_CREAT would leave a regular file
  // at the path, so the bytes go out before the path is looked at.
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
  // The majors are those of the lp and usblp drivers; the minor is 15 for both, whatever the
  // number in the name, as a printer there is unlikely.
  for (const Node node : {Node{"lp9", 6}, Node{"usblp15", 180}}) {
    SCOPED_TRACE(node.name);
    const std::string path = dir / node.name;
    // Making a device node needs privilege. The skip leaves the whole test, not just this round of
    // the loop.
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(node.major, 15)) != 0)
      GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    errno = 0;
    // A probe made before the code under test: if the open succeeds a real printer is there, and
    // the expectations below would not hold.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      ::close(fd);
      GTEST_SKIP() << "this machine has a printer on " << node.major << ":15";
    }
    // A file system mounted with nodev refuses device nodes with EACCES even to root, which says
    // nothing about an absent printer.
    if (errno == EACCES || errno == EPERM)
      GTEST_SKIP() << "device nodes may not be opened here: " << std::strerror(errno);
    std::string error;
    auto printer = open_device_printer(path, Timing{}, error);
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
  // Nobody reads this pipe, so an open for writing that blocks would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir / "folder";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

  struct Case {
    std::string path;
    std::string says;
  };
  // Only the regular file and the pipe get the hint about file:, since a directory or another
  // device is no place to print into. The last path uses a file as a folder, so the system's own
  // error text is expected.
  const Case cases[] = {
      {file, file + " is a regular file, not a printer device; to print into a file, use ZOKPRINT_PRINTER=file:" + file},
      {fifo, fifo + " is a named pipe, not a printer device; to print into a file, use ZOKPRINT_PRINTER=file:" + fifo},
      {folder, folder + " is a directory, not a parallel (lp, major 6) or USB (usblp, major 180) printer device"},
      {"/dev/null", "/dev/null is the character device 1:3, not a parallel (lp, major 6) or USB (usblp, major 180) printer device"},
      {file + "/lp0", file + "/lp0: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_EQ(open_device_printer(c.path, Timing{}, error), nullptr);
    EXPECT_EQ(error, c.says);
  }
  std::ifstream in(file);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "kept") << "looking at a path must not write to it";
}

TEST(DevicePrinter, NoPermissionNamesTheGroupThatOwnsTheDevice) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens a file of mode 000 anyway; run as an ordinary user to check this";
  TempDir dir;
  const std::string path = dir / "lp0";
  std::ofstream(path) << "";
  // The file is a regular one, yet the message expected is about permission: the refused open is
  // reported ahead of the kind of file.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The group comes from the file itself, because a new file does not everywhere get its creator's
  // own group.
  const group* owner = ::getgrgid(st.st_gid);
  ASSERT_NE(owner, nullptr);

  std::string error;
  EXPECT_EQ(open_device_printer(path, Timing{}, error), nullptr);
  EXPECT_EQ(error, path + ": no permission to write to the printer (Permission denied); you may need to be in the group \"" +
                       owner->gr_name + "\" that owns it, then log in again");
}

}  // namespace
}  // namespace zok
