#include "pc/linux/linux_pc.h"

#include <unistd.h>

#include <cerrno>

#include "pc/linux/shell.h"
#include "pc/linux/terminal/signals.h"

namespace zok {

LinuxPc::LinuxPc(std::unique_ptr<Terminal> terminal, std::unique_ptr<PrinterTransport> printer, std::unique_ptr<Speaker> speaker)
    : printer_(std::move(printer)), terminal_(std::move(terminal)), speaker_(std::move(speaker)) {}

LinuxPc::~LinuxPc() { printer_->deliver(); }

Video& LinuxPc::video() { return terminal_->video(); }

// Linux overcommits memory: a request of the size the panel makes does not fail here.
bool LinuxPc::mem_available(std::size_t) { return true; }

std::uint16_t LinuxPc::key_wait() {
  printer_->deliver();
  if (const auto key = terminal_->key_wait()) return *key;
  // No key can come any more: the program ends as it does when the terminal's hang-up
  // signal comes.
  end_as_hang_up();
}

void LinuxPc::key_discard() { terminal_->key_discard(); }

std::uint8_t LinuxPc::printer(PrinterFunction function, std::uint8_t data) {
  switch (function) {
    case PrinterFunction::send: return printer_->send(data);
    case PrinterFunction::init: return printer_->init();
    case PrinterFunction::status: break;
  }
  return printer_->status();
}

void LinuxPc::port_out(std::uint16_t port, std::uint8_t value) { speaker_->port_out(port, value); }

std::uint8_t LinuxPc::port_in(std::uint16_t port) { return speaker_->port_in(port); }

std::uint64_t LinuxPc::ticks() { return clock_.ticks(); }

void LinuxPc::tick_wait(std::uint64_t target) {
  printer_->deliver();
  terminal_->present();
  clock_.sleep_until(target);
}

void LinuxPc::stdout_write(std::string_view text) {
  terminal_->lend();
  while (!text.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // standard output closed: the panel goes on, as DOS would
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void LinuxPc::shell_run() {
  printer_->deliver();
  run_shell(*terminal_);
}

}  // namespace zok
