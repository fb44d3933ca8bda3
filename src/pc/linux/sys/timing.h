#pragma once

#include <chrono>

namespace zok {

// How long the real PC waits for what is outside the program. The program runs with these
// values; tests hand in short ones, so that a time-out takes milliseconds of their time.
struct Timing {
  // A byte the printer (a device, a file's reader) has not taken within this time is given
  // up, as the BIOS gives up on its time-out.
  std::chrono::milliseconds printer_stall = std::chrono::seconds(3);
  // One connection to a socket printer, from the connect to the printer's close after the data.
  std::chrono::milliseconds tcp_exchange = std::chrono::seconds(3);
  // One request to a CUPS server, whatever the server does meanwhile.
  std::chrono::milliseconds cups_request = std::chrono::seconds(3);
  // A job sent to a CUPS queue, until it has been printed.
  std::chrono::milliseconds cups_job = std::chrono::seconds(5);
  // The sound device stays open this long after the speaker falls silent, so that the tones of
  // one command after another do not reopen it each time. No longer: every 10 ms it stays open
  // wakes the playback thread, and a longer hold would cost a chirp more CPU time than its tones.
  std::chrono::milliseconds sound_hold = std::chrono::milliseconds(150);
  // How long the end of the program waits for the playback thread: a sound server that hangs
  // must not hold it.
  std::chrono::milliseconds sound_end_wait = std::chrono::seconds(1);
};

}  // namespace zok
