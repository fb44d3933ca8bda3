#include "pc/linux/linux_pc.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "pc/linux/shell.h"
#include "pc/linux/sys/trace.h"
#include "pc/linux/sys/waiter.h"
#include "pc/linux/sys/write_all.h"
#include "pc/linux/terminal/shown_setting.h"
#include "pc/linux/terminal/signals.h"

namespace zok {

namespace {
// A call on the printer in the trace, once it has answered: the call with its byte, then the
// status it answered.
std::uint8_t traced(std::string_view call, std::string_view bytes, std::string_view answered, std::uint8_t status) {
  trace(call, bytes);
  const char answer = static_cast<char>(status);
  trace(answered, {&answer, 1});
  return status;
}
}  // namespace

std::string panel_title(const PrinterTransport& printer, bool not_ready) {
  std::string title = "ZOK-Printer: " + shown_setting(printer.name());
  if (not_ready) title += ": not ready: " + shown_setting(printer.state()) + " (Ctrl-C quits)";
  return title;
}

LinuxPc::LinuxPc(std::unique_ptr<Terminal> terminal, std::unique_ptr<PrinterTransport> printer,
                 std::unique_ptr<Speaker> speaker)
    : printer_(std::move(printer)),
      terminal_(std::move(terminal)),
      speaker_(std::move(speaker)),
      title_(panel_title(*printer_, false)) {
  // A slow printer's waits read the keyboard too.
  if (terminal_) printer_->wait_through(*terminal_);
}

LinuxPc::~LinuxPc() { printer_->deliver(); }

void LinuxPc::trace_as(std::string_view printer) {
  const std::string name(printer);
  traced_ = {"to " + name, "from " + name, name + " reset", name + " status"};
}

Video& LinuxPc::video() { return terminal_ ? terminal_->video() : unseen_; }

// Linux overcommits memory: a request of the size the panel makes does not fail here.
bool LinuxPc::mem_available(std::size_t) { return true; }

// What the program tells at its end (the printer file's refused bytes, then the printer not
// ready, as the normal end tells them) is kept up to date for every way it may end while it
// waits.
void LinuxPc::deliver() {
  printer_->deliver();
  tell_at_end();
}

// Only the terminal's signal handlers tell it: without a terminal (the command line, which
// drives several printers each from a thread of its own) there is nothing to keep.
void LinuxPc::tell_at_end() const {
  if (terminal_) set_end_message(printer_->end_message() + end_message());
}

void LinuxPc::begin_wait(Wait wait, std::optional<std::chrono::steady_clock::time_point> until) {
  if (until)
    speaker_->waiting_until(*until);
  else
    speaker_->waiting();
  switch (wait) {
    case Wait::printer: return;
    case Wait::bell:
    case Wait::standard_output:
      if (terminal_) terminal_->lend(wait == Wait::standard_output);
      return;
    case Wait::key:
    case Wait::shell: deliver(); return;
    case Wait::tick:
      deliver();
      if (terminal_) terminal_->present();
      return;
  }
}

std::uint16_t LinuxPc::key_wait() {
  begin_wait(Wait::key);
  if (!terminal_) end_as_hang_up();
  if (const auto key = terminal_->key_wait()) return *key;
  // No key can come any more: the program ends as it does when the terminal's hang-up
  // signal comes.
  end_as_hang_up();
}

void LinuxPc::key_discard() {
  if (terminal_) terminal_->key_discard();
}

std::uint8_t LinuxPc::printer(PrinterFunction function, std::uint8_t data) {
  // A slow printer may hold the program here.
  begin_wait(Wait::printer);
  const char byte = static_cast<char>(data);
  switch (function) {
    case PrinterFunction::send: return traced(traced_.to, {&byte, 1}, traced_.from, printer_->send(data));
    case PrinterFunction::init: return traced(traced_.reset, "", traced_.from, printer_->init());
    case PrinterFunction::status: break;
  }
  // A check that begins as the time runs out still has a moment to find out why the printer
  // is not ready.
  constexpr auto shortest_check = std::chrono::milliseconds(500);
  Waiter& usual = terminal_ ? static_cast<Waiter&>(*terminal_) : plain_waiter();
  WaitsUntil bounded(usual, std::max(checks_end_, std::chrono::steady_clock::now() + shortest_check));
  printer_->wait_through(bounded);
  const std::uint8_t status = traced(traced_.status, "", traced_.from, printer_->status());
  printer_->wait_through(usual);
  last_check_failed_ = status != bios_status::ready;
  // In the panel a check that fails opens the error box, which only the next check closes:
  // the title says why while it stands, where the PC's screen has no room for it.
  if (std::string title = panel_title(*printer_, last_check_failed_); terminal_ && title != title_) {
    terminal_->title(title);
    title_ = std::move(title);
  }
  // At once: the error box shows before the next wait, and Ctrl-C may end the program there.
  tell_at_end();
  return status;
}

std::string LinuxPc::end_message() const {
  if (!last_check_failed_) return "";
  return "zokprint: " + printer_->not_ready_line() + "\n";
}

void LinuxPc::port_out(std::uint16_t port, std::uint8_t value) { speaker_->port_out(port, value); }

std::uint8_t LinuxPc::port_in(std::uint16_t port) { return speaker_->port_in(port); }

std::uint64_t LinuxPc::ticks() { return clock_.ticks(); }

// The wait lasts until the tick's first moment, whatever comes meanwhile: the speaker may
// render its sound that far at once.
void LinuxPc::tick_wait(std::uint64_t target) {
  const auto until = clock_.moment(target);
  begin_wait(Wait::tick, until);
  Waiter& waiter = terminal_ ? *terminal_ : plain_waiter();
  waiter.wait(-1, 0, until);
}

void LinuxPc::stdout_write(std::string_view text) {
  // The bell moves no cursor; other text goes where the terminal takes it.
  begin_wait(text.find_first_not_of('\a') == std::string_view::npos ? Wait::bell : Wait::standard_output);
  // Standard output closed: the panel goes on, as DOS would.
  write_all(STDOUT_FILENO, text);
}

void LinuxPc::shell_run() {
  begin_wait(Wait::shell);
  if (terminal_) run_shell(*terminal_);
}

}  // namespace zok
