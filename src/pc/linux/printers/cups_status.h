#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
  bool asks_password = false;        // uri-authentication-supported: jobs need a login
  std::string refused_user;          // the user, when requesting-user-name-allowed/-denied refuse them
};

// Whether the queue's lists of users (lpadmin -u allow:... or deny:...) refuse `user`: named in
// the denied list or "all" there, or an allowed list that names neither; root never, as the
// scheduler takes root's jobs whatever they say. A @group entry is not looked into: it refuses
// no one here, and the server has the last word.
bool cups_user_refused(std::string_view user, const std::vector<std::string>& allowed,
                       const std::vector<std::string>& denied);

// The queue as the BIOS would read a printer: 0x90 ready only for an idle queue that takes
// jobs and gives no reason; 0x28 (paper out, error) for missing media; 0x08 (error) for a
// queue that is stopped, paused, not taking jobs, off line, not answering, gives another
// reason, asks for a password or refuses the user; 0x10 (busy) while it prints, ours or
// someone else's job.
std::uint8_t cups_status(const CupsQueue& queue);

// The queue in words: "queue idle", "queue stopped, not accepting jobs, reasons: paused"; for
// a queue that is stopped or not accepting jobs, the message its administrator gave, quoted.
std::string cups_queue_words(const CupsQueue& queue);

}  // namespace zok
