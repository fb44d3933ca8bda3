#include "pc/linux/printers/file_printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/linux/printers/bounded_write.h"
#include "pc/linux/pure/printer_status.h"
#include "pc/linux/pure/shown_setting.h"
#include "pc/linux/sys/unique_fd.h"

namespace zok {

namespace {

// O_NONBLOCK: a named pipe without a reader fails at once (ENXIO) instead of holding the
// program, and one whose reader stops reading runs into the stall limit.
UniqueFd open_for_append(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
}

// Bytes appended to a file. Each command's bytes are written and the file closed before the
// program next waits, so they are in the file before the chirp and outlive the program.
// Bytes the file refuses (no such directory any more, disk full) are kept and go first when
// it takes them again; meanwhile the printer reads as not ready.
class FilePrinter final : public PrinterTransport {
 public:
  FilePrinter(std::string path, std::chrono::milliseconds stall_limit) : path_(std::move(path)), stall_limit_(stall_limit) {}

  ~FilePrinter() override { std::fputs(end_message().c_str(), stderr); }

  std::string end_message() const override {
    if (held_.empty()) return {};
    return "zokprint: " + std::to_string(held_.size()) + " bytes for the printer could not be written to " +
           shown_setting(path_) + ": " + std::strerror(error_) + "\n";
  }

  std::uint8_t status() override {
    deliver();
    if (held_.empty()) {
      // An empty write costs nothing and finds a file that refuses every write (a device such
      // as /dev/full) before a command's bytes go to it.
      if (const UniqueFd fd = open_for_append(path_); fd && ::write(fd.get(), "", 0) == 0) {
        state_ = "ready";
        return last_ = bios_status::ready;
      }
      error_ = errno;
    }
    state_ = std::string("cannot be written: ") + std::strerror(error_);
    return last_ = bios_status::io_error;
  }

  std::uint8_t init() override { return last_; }  // a file has nothing to reset

  std::uint8_t send(std::uint8_t byte) override {
    held_.push_back(byte);
    return last_;
  }

  bool deliver() override {
    if (held_.empty()) return true;
    const UniqueFd fd = open_for_append(path_);
    if (!fd) {
      error_ = errno;
      last_ = bios_status::io_error;
      return false;
    }
    const BoundedWrite written = write_bounded(fd.get(), held_, stall_limit_, Backpressure::poll, waiter());
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(written.taken));
    switch (written.end) {
      case BoundedWrite::End::done: last_ = bios_status::ready; break;
      case BoundedWrite::End::stalled:  // a reader that takes nothing: given up like a printer
        held_.clear();
        last_ = bios_status::io_error | bios_status::time_out;
        break;
      case BoundedWrite::End::failed:
        error_ = written.error;
        last_ = bios_status::io_error;
        break;
    }
    return written.end == BoundedWrite::End::done;
  }

  std::string name() const override { return "file:" + path_; }
  std::string state() const override { return state_; }

 private:
  std::string path_;
  std::chrono::milliseconds stall_limit_;
  std::vector<std::uint8_t> held_;
  int error_ = 0;  // why the held bytes were refused
  std::uint8_t last_ = bios_status::io_error;
  std::string state_;
};
}  // namespace

std::unique_ptr<PrinterTransport> open_file_printer(std::string_view where, const Timing& timing, std::string& error) {
  if (where.empty()) {
    error = "file: names no file: give file:PATH";
    return nullptr;
  }
  return std::make_unique<FilePrinter>(std::string(where), timing.printer_stall);
}

}  // namespace zok
