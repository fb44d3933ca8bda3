#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "pc/linux/printers/printer_transport.h"
#include "pc/linux/sound/speaker.h"
#include "pc/linux/terminal/terminal.h"
#include "pc/linux/tick_clock.h"
#include "pc/pc.h"
#include "pc/video.h"

namespace zok {

// The terminal's title while the panel runs: "ZOK-Printer: PRINTER", and while the error box
// stands (the last check found the printer not ready), why, and the one way out; the printer's
// name and state shown as every text from outside is (shown_setting), each cut on its own.
std::string panel_title(const PrinterTransport& printer, bool not_ready);

// The PC on Linux: the terminal for display and keyboard, a printer transport, the sound
// card for the speaker, the monotonic clock for the ticks, fork and exec for the shell.
// Every call that may hold the program begins in one place (begin_wait), which tells the
// speaker and sends out what is held for later (the printer's bytes, the screen); every wait
// (for a key, a tick, a slow printer) reads the keys typed meanwhile. Without a terminal (the
// command line) the video memory is seen by no one and no key comes.
class LinuxPc final : public Pc {
 public:
  LinuxPc(std::unique_ptr<Terminal> terminal, std::unique_ptr<PrinterTransport> printer,
          std::unique_ptr<Speaker> speaker);
  ~LinuxPc() override;

  Video& video() override;
  bool mem_available(std::size_t bytes) override;
  std::uint16_t key_wait() override;
  void key_discard() override;
  std::uint8_t printer(PrinterFunction function, std::uint8_t data) override;
  void port_out(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t port_in(std::uint16_t port) override;
  std::uint64_t ticks() override;
  void tick_wait(std::uint64_t target) override;
  void stdout_write(std::string_view text) override;
  void shell_run() override;

  // What to tell on standard error once the panel has ended: the printer and why it was not
  // ready, when the last status read found it not ready; otherwise nothing.
  std::string end_message() const;

  // Every status check of the printer from now on ends by `end` at the latest, whatever its
  // own time limit (but for half a second that one which begins about then has): --wait
  // bounds the whole run.
  void end_checks_by(std::chrono::steady_clock::time_point end) { checks_end_ = end; }

  // How the trace names the printer ("printer"): another name where several are driven at
  // once ("printer 2").
  void trace_as(std::string_view printer);

 private:
  // The calls that may hold the program.
  enum class Wait { key, tick, printer, bell, standard_output, shell };
  // What goes before each of them, first thing, in this order: the speaker is told that the
  // program waits (until `until`, the moment a tick's wait lasts to), so that it renders its
  // sound ahead; the printer's held bytes go out, but not into the printer's own call (they are
  // the command's, held until it ends) nor standard output's; the screen is shown as it
  // stands, by the tick's wait here, by standard output's in the colours under the cursor, and
  // by the keyboard's and the shell's waits as those show it (a frame that keys already typed
  // would replace at once is skipped; the shell gets the terminal after it).
  void begin_wait(Wait wait, std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);
  void deliver();
  void tell_at_end() const;  // what the program tells as it ends, as it stands now

  // Declared first so that it goes last: what it has to say at exit lands after the
  // terminal has been given back.
  std::unique_ptr<PrinterTransport> printer_;
  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<Speaker> speaker_;
  TickClock clock_;
  Video unseen_{25, 80, true};
  bool last_check_failed_ = false;
  std::chrono::steady_clock::time_point checks_end_ = std::chrono::steady_clock::time_point::max();
  std::string title_;  // the terminal's title, as panel_title gave it
  // What the trace calls each call on the printer, and its answer.
  struct Traced {
    std::string to, from, reset, status;
  };
  Traced traced_{"to printer", "from printer", "printer reset", "printer status"};
};

}  // namespace zok
