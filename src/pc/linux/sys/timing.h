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
};

}  // namespace zok
