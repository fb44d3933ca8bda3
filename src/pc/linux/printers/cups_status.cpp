/*
 * Reduces what a CUPS server reports about a queue to one BIOS-style printer status byte, and
 * describes the same queue in words for messages. The byte and the words both sort reason keywords
 * through one table, so a keyword that means nothing there affects neither. A separate check
 * decides from the queue's user lists whether a user is refused. Nothing is kept between calls:
 * each result depends on the arguments alone.
 */
#include "pc/linux/printers/cups_status.h"

#include <string_view>

#include "pc/pc.h"

namespace zok {

namespace {
constexpr std::uint8_t busy = bios_status::selected;  // on line, but not "not busy"
constexpr std::uint8_t paper_out = bios_status::out_of_paper | bios_status::io_error;

// A reason keyword may carry its severity (RFC 8011, 5.4.12): the same condition is meant.
std::string_view without_severity(std::string_view reason) {
  // At most one suffix comes off: "media-empty-warning" is looked up as "media-empty".
  for (std::string_view suffix : {"-error", "-warning", "-report"}) {
    if (reason.ends_with(suffix)) return reason.substr(0, reason.size() - suffix.size());
  }
  return reason;
}

enum class Meaning { nothing, paper, halted, other };

struct ReasonMeaning {
  std::string_view reason;
  Meaning meaning;
};

// A keyword not listed here counts as `other`, which makes an idle queue read as an error.
constexpr ReasonMeaning reason_meanings[] = {
    {"none", Meaning::nothing},       {"media-empty", Meaning::paper},
    {"media-needed", Meaning::paper}, {"paused", Meaning::halted},
    {"offline", Meaning::halted},     {"timed-out", Meaning::halted},  // CUPS: "Printer stopped responding"
};

Meaning meaning_of(std::string_view reason) {
  const std::string_view condition = without_severity(reason);
  for (const ReasonMeaning& known : reason_meanings) {
    if (known.reason == condition) return known.meaning;
  }
  return Meaning::other;
}
}  // namespace

std::uint8_t cups_status(const CupsQueue& queue) {
  bool paper = false;
  bool halted = queue.state == CupsQueue::State::stopped || !queue.accepting;
  bool other = false;
  for (const std::string& reason : queue.reasons) {
    switch (meaning_of(reason)) {
      case Meaning::nothing: break;
      case Meaning::paper: paper = true; break;
      case Meaning::halted: halted = true; break;
      case Meaning::other: other = true; break;
    }
  }
  // The order of these tests is the priority. A stopped queue with "media-empty" gives 0x28, not
  // 0x08, and a printing queue with an unlisted reason stays busy (0x10), turning to 0x08 only
  // once it is idle.
  if (paper) return paper_out;
  if (halted || queue.asks_password || !queue.refused_user.empty()) return bios_status::io_error;
  if (queue.state == CupsQueue::State::processing || queue.our_job_active) return busy;
  return other ? bios_status::io_error : bios_status::ready;
}

bool cups_user_refused(std::string_view user, const std::vector<std::string>& allowed,
                       const std::vector<std::string>& denied) {
  const auto names = [&](const std::vector<std::string>& list) {
    for (const std::string& entry : list) {
      if (entry == "all" || entry == user) return true;
    }
    return false;
  };
  if (user == "root") return false;  // the scheduler takes root's jobs whatever the lists say
  if (names(denied)) return true;
  // No allowed list means no restriction; without this line the last test would refuse everyone.
  if (allowed.empty()) return false;
  for (const std::string& entry : allowed) {
    // One group entry is enough: with "@staff" and "ann" allowed, "bob" is not refused here.
    if (entry.starts_with("@")) return false;  // the user may be in that group
  }
  return !names(allowed);
}

std::string cups_queue_words(const CupsQueue& queue) {
  // Indexed by the value of CupsQueue::State, so the words must keep the enum's order and number.
  constexpr std::string_view states[] = {"idle", "printing", "stopped"};
  std::string words = "queue " + std::string(states[static_cast<int>(queue.state)]);
  if (!queue.accepting) words += ", not accepting jobs";
  if (queue.our_job_active) words += ", our last job still in it";
  std::string reasons;
  for (const std::string& reason : queue.reasons) {
    if (meaning_of(reason) == Meaning::nothing) continue;
    // The keyword is shown as the server sent it, severity included.
    reasons += (reasons.empty() ? "" : ", ") + reason;
  }
  if (!reasons.empty()) words += ", reasons: " + reasons;
  if (queue.asks_password) words += ", the server asks for a password";
  if (!queue.refused_user.empty()) words += ", not taking jobs from " + queue.refused_user;
  // cupsd's own words when the administrator gave none (cupsdisable, cupsreject without -r)
  // would only repeat the state.
  const bool halted = queue.state == CupsQueue::State::stopped || !queue.accepting;
  const bool given = !queue.message.empty() && queue.message != "Paused" && queue.message != "Rejecting Jobs";
  if (halted && given) words += ", \"" + queue.message + "\"";
  return words;
}

}  // namespace zok
