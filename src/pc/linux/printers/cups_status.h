#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zok {

// What a CUPS server tells of a queue, and whether a job of ours is still in it.
struct CupsQueue {
  enum class State { idle, processing, stopped };  // IPP printer-state 3, 4, 5
  State state = State::idle;
  bool accepting = true;             // printer-is-accepting-jobs
  std::vector<std::string> reasons;  // printer-state-reasons as the server sends them
  bool our_job_active = false;       // a job we sent is neither done nor given up yet
  std::string message;               // printer-state-message: why it was stopped, say
};

// The queue as the BIOS would read a printer: 0x90 ready only for an idle queue that takes
// jobs and gives no reason; 0x28 (paper out, error) for missing media; 0x08 (error) for a
// queue that is stopped, paused, not taking jobs, off line, not answering or gives another
// reason; 0x10 (busy) while it prints, ours or someone else's job.
std::uint8_t cups_status(const CupsQueue& queue);

// The queue in words: "queue idle", "queue stopped, not accepting jobs, reasons: paused"; for
// a queue that is stopped or not accepting jobs, the message its administrator gave, quoted.
std::string cups_queue_words(const CupsQueue& queue);

}  // namespace zok
