/*
 * Drives the printer that appends to a file through the calls a program makes: status, send for
 * each byte, then deliver. A path that cannot be written still opens as a printer and shows its
 * trouble as status 0x08, while bytes already sent are kept and retried; what is still unwritten
 * at the end is reported on standard error. Real paths and /dev/full, which refuses each write
 * with ENOSPC, provide the failures.
 */
#include "pc/linux/printers/file_printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "pc/linux/printers/printer_transport.h"
#include "support/temp_dir.h"

namespace zok {
namespace {

using namespace std::string_view_literals;
using test::TempDir;

// A file that is missing reads as an empty string, the same as an empty file.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Goes through open_printer so that the file: prefix is parsed as in a real setting.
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
  // The sv suffix keeps the zero byte: as a plain C string this command would end after 3 of its 5
  // bytes.
  command(*printer, "\x1B-\x01\0\x07"sv);
  EXPECT_EQ(contents(path), "before|\x1B@\x1B-\x01\0\x07"sv);
}

TEST(FilePrinter, AMissingFileIsCreatedAndARelativePathIsTakenFromTheWorkingDirectory) {
  TempDir dir;
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto printer = file_printer("out.prn");
  command(*printer, "AB");
  // The working directory belongs to the whole process, so it is put back, but not until the
  // command has been written under the relative path.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(contents(dir / "out.prn"), "AB");
}

TEST(FilePrinter, APathThatCannotBeOpenedForAppendingIsNotReady) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // Three different refusals: the folder is missing, the path is a directory, and the pipe has no
  // reader. An open that waited for a reader would hang here.
  for (const std::string& path : {dir / "no-such-dir/out.prn", dir.path().string(), dir / "pipe"}) {
    SCOPED_TRACE(path);
    auto printer = file_printer(path);
    EXPECT_EQ(int{printer->status()}, 0x08);
  }
}

TEST(FilePrinter, BytesTheFileRefusesAreKeptAndGoFirstOnceItTakesThem) {
  TempDir dir;
  const std::string folder = dir / "spool";
  const std::string path = folder + "/out.prn";
  auto printer = file_printer(path);
  printer->send('A');
  printer->send('B');
  printer->deliver();
  EXPECT_EQ(int{printer->status()}, 0x08);
  // With the folder made, the status check inside command() must find the file writable again
  // without a new printer object. The kept A and B then go out ahead of C.
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  command(*printer, "C");
  EXPECT_EQ(contents(path), "ABC");
}

TEST(FilePrinter, AFullDiskKeepsTheBytesAndTellsOfThemAtTheEnd) {
  // Opening /dev/full works and the writes fail, so this reaches the write error and not the open
  // error.
  auto printer = file_printer("/dev/full");
  // Bytes of a command whose check passed before the disk filled.
  for (char c : std::string_view("xyz")) printer->send(static_cast<std::uint8_t>(c));
  printer->deliver();
  EXPECT_EQ(int{printer->status()}, 0x08);
  // The same line for a signal that ends the program as for its normal end.
  const std::string told = "zokprint: 3 bytes for the printer could not be written to /dev/full: No space left on device\n";
  EXPECT_EQ(printer->end_message(), told);
  testing::internal::CaptureStderr();
  // Destroying the printer is what prints the line, so the capture has to begin before it.
  printer.reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), told);
}

TEST(FilePrinter, AFileThatRefusesEveryWriteIsNotReadyBeforeAByteGoesToIt) {
  auto printer = file_printer("/dev/full");
  // No byte has been sent, so status() must find the full disk by itself; and since nothing was
  // lost, the end message stays empty.
  EXPECT_EQ(int{printer->status()}, 0x08);
  EXPECT_EQ(printer->state(), "cannot be written: No space left on device");
  EXPECT_EQ(printer->end_message(), "");
}

TEST(FilePrinter, AnEmptyPathIsASettingError) {
  std::string error;
  // Unlike a path that cannot be opened, an empty one can never become usable, so it is refused at
  // once with null.
  EXPECT_EQ(open_printer("file:", Timing{}, error), nullptr);
  EXPECT_EQ(error, "ZOKPRINT_PRINTER=file: names no file: give file:PATH");
}

}  // namespace
}  // namespace zok
