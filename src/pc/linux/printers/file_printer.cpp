#include "pc/linux/printers/file_printer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "pc/linux/printers/append_file.h"
#include "pc/linux/printers/bounded_write.h"
#include "pc/linux/printers/printer_status.h"
#include "pc/linux/sys/unique_fd.h"
#include "pc/linux/terminal/shown_setting.h"

namespace zok {

namespace {

// Bytes appended to a file. Each command's bytes are written and the file closed before the
// program next waits, so they are in the file before the chirp and outlive the program.
// Bytes the file refuses (no such directory any more, disk full) are lost with their command,
// as the BIOS gives up on a printer that takes nothing, and counted for the end.
class FilePrinter final : public PrinterTransport {
 public:
  FilePrinter(std::string path, std::chrono::milliseconds stall_limit)
      : path_(std::move(path)), stall_limit_(stall_limit) {}

  ~FilePrinter() override { std::fputs(end_message().c_str(), stderr); }

  std::string end_message() const override {
    if (lost_ == 0) return {};
    return "zokprint: " + std::to_string(lost_) + " bytes for the printer could not be written to " +
           shown_setting(path_) + ": " + why_ + "\n";
  }

  std::uint8_t status() override {
    deliver();
    // An empty write costs nothing and finds a file that refuses every write (a device such as
    // /dev/full) before a command's bytes go to it.
    const AppendFile file = open_for_append(path_);
    const bool writes = file.fd && ::write(file.fd.get(), "", 0) == 0;
    const int write_error = errno;
    if (writes) {
      state_ = "ready";
      return last_ = bios_status::ready;
    }
    state_ = "cannot be written: " + (file.fd ? std::strerror(write_error) : file.why);
    return last_ = bios_status::io_error;
  }

  std::uint8_t init() override { return last_; }  // a file has nothing to reset

  std::uint8_t send(std::uint8_t byte) override {
    held_.push_back(byte);
    return last_;
  }

  bool deliver() override {
    if (held_.empty()) return true;
    const std::vector<std::uint8_t> bytes = std::exchange(held_, {});
    const AppendFile file = open_for_append(path_);
    if (!file.fd) {
      lost_ += bytes.size();
      why_ = file.why;
      last_ = bios_status::io_error;
      return false;
    }
    const BoundedWrite written = write_bounded(file.fd.get(), bytes, stall_limit_, Backpressure::poll, waiter());
    switch (written.end) {
      case BoundedWrite::End::done: last_ = bios_status::ready; break;
      case BoundedWrite::End::stalled:  // a reader that takes nothing: given up like a printer
        last_ = bios_status::io_error | bios_status::time_out;
        break;
      case BoundedWrite::End::failed:
        lost_ += bytes.size() - written.taken;
        why_ = std::strerror(written.error);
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
  std::size_t lost_ = 0;  // bytes the file refused, since the start
  std::string why_;       // why it refused the last of them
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
