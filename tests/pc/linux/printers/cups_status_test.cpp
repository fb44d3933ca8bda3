// From what a CUPS server says of a queue to the BIOS status byte, and the job names.
#include "pc/linux/printers/cups_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/linux/printers/job_name.h"

namespace zok {
namespace {

using State = CupsQueue::State;

// Checks, on queue descriptions built by hand and so without a scheduler, how a queue's state
// becomes a status byte and a line of words, how a command's bytes become a job title, and which
// users a queue's lists refuse. Each table row is one input with its expected result. The tests
// share no state, so rows can be added or moved freely; a change to the status rules usually needs
// a look at the wording tests too, as both read the same queue fields.
TEST(CupsStatus, QueueStateAndReasonsGiveTheStatusByte) {
  struct Case {
    State state;
    bool accepting;
    std::vector<std::string> reasons;
    // Counts as busy even when the queue itself says idle: idle, accepting and "none" gives 0x90
    // without our job and 0x10 with it.
    bool our_job_active;
    std::uint8_t status;
  };
  // The rows fix an order of precedence. A paper reason wins over all else, so a stopped queue
  // with "media-empty-error" is 0x28, not 0x08. Next, a halt, rejected jobs, "offline" or
  // "timed-out" wins over busy, so a processing queue that times out is 0x08, not 0x10. Reasons
  // match as whole keywords once a severity ending is set aside: "media-needed-report" is paper,
  // "media-emptyish" is not.
  const Case cases[] = {
      {State::idle, true, {}, false, 0x90},
      {State::idle, true, {"none"}, false, 0x90},
      // someone's job, or ours, is printing
      {State::processing, true, {"none"}, false, 0x10},
      {State::idle, true, {"none"}, true, 0x10},
      {State::processing, true, {"connecting-to-device"}, false, 0x10},
      // paper, with or without a severity
      {State::idle, true, {"media-empty"}, false, 0x28},
      {State::idle, true, {"media-empty-error"}, false, 0x28},
      {State::idle, true, {"media-needed-warning"}, false, 0x28},
      {State::idle, true, {"media-needed-report"}, false, 0x28},
      {State::stopped, true, {"paused", "media-empty-error"}, false, 0x28},
      {State::processing, true, {"media-needed"}, true, 0x28},
      // halted, not taking jobs, off line, not answering
      {State::stopped, true, {"none"}, false, 0x08},
      {State::stopped, true, {"paused"}, false, 0x08},
      {State::idle, true, {"paused"}, false, 0x08},
      {State::idle, false, {"none"}, false, 0x08},
      {State::idle, false, {}, false, 0x08},
      {State::idle, true, {"offline-report"}, false, 0x08},
      {State::idle, true, {"offline"}, false, 0x08},
      {State::processing, true, {"offline-report"}, false, 0x08},
      {State::processing, true, {"timed-out"}, true, 0x08},
      {State::idle, true, {"timed-out-error"}, false, 0x08},
      {State::processing, false, {}, true, 0x08},
      // any other reason: the queue is not simply idle
      {State::idle, true, {"cover-open-error"}, false, 0x08},
      {State::idle, true, {"none", "toner-low-warning"}, false, 0x08},
      {State::idle, true, {"media-emptyish"}, false, 0x08},
  };
  for (const Case& c : cases) {
    CupsQueue queue{c.state, c.accepting, c.reasons, c.our_job_active};
    std::string reasons;
    for (const std::string& r : c.reasons) reasons += r + " ";
    // EXPECT lets the remaining rows run after a failure, and the streamed inputs tell which row
    // failed.
    EXPECT_EQ(cups_status(queue), c.status) << "state " << static_cast<int>(c.state) << " accepting " << c.accepting
                                            << " reasons " << reasons << "our job " << c.our_job_active;
  }
}

TEST(CupsStatus, QueueInWordsSaysItsStateReasonsAndWhyItWasStopped) {
  struct Case {
    CupsQueue queue;
    const char* words;
  };
  // The parts come in a fixed order: state, our job or refusal of jobs, reasons, quoted message.
  // "none" is dropped from the reasons, but severities stay, unlike in the status match. The
  // messages "Paused" and "Rejecting Jobs" are left out, as they add nothing to the words before
  // them.
  const Case cases[] = {
      {{State::idle, true, {"none"}, false, ""}, "queue idle"},
      {{State::idle, true, {}, false, "Ready to print."}, "queue idle"},  // a message counts only for a halt
      {{State::processing, true, {"none"}, false, ""}, "queue printing"},
      {{State::idle, true, {}, true, ""}, "queue idle, our last job still in it"},
      {{State::stopped, true, {"paused"}, false, "out of ribbon"}, "queue stopped, reasons: paused, \"out of ribbon\""},
      {{State::idle, false, {"none"}, false, ""}, "queue idle, not accepting jobs"},
      {{State::idle, false, {"none"}, false, "Rejecting Jobs"}, "queue idle, not accepting jobs"},
      {{State::stopped, true, {"paused"}, false, "Paused"}, "queue stopped, reasons: paused"},
      {{State::idle, false, {"none"}, false, "moving to the new room"},
       "queue idle, not accepting jobs, \"moving to the new room\""},
      {{State::stopped, false, {"none", "media-empty-error", "paused"}, false, ""},
       "queue stopped, not accepting jobs, reasons: media-empty-error, paused"},
  };
  for (const Case& c : cases) EXPECT_EQ(cups_queue_words(c.queue), c.words);
}

TEST(CupsJobName, ReadsAsTheManualWritesTheCommand) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* name;
  };
  // The byte after ESC is shown as a character and its parameters in decimal, even printable ones:
  // 27, 51, 32 gives "ESC 3 32". Parameter counts matter, since they tell where the next command
  // starts: x takes one, so the second 27 in the fourth row opens a new ESC. No bytes leave the
  // bare prefix, without a trailing space.
  const Case cases[] = {
      {{27, 64}, "zokprint ESC @"},
      {{27, 120, 1}, "zokprint ESC x 1"},
      {{27, 48}, "zokprint ESC 0"},
      {{27, 120, 1, 27, 107, 0}, "zokprint ESC x 1 ESC k 0"},
      {{7}, "zokprint BEL"},
      {{15}, "zokprint SI"},
      {{19}, "zokprint DC3"},
      {{27, 51, 32}, "zokprint ESC 3 32"},
      {{27, 67, 0, 200}, "zokprint ESC C 0 200"},
      {{27, 81, 127}, "zokprint ESC Q 127"},
      {{}, "zokprint"},
  };
  for (const Case& c : cases) EXPECT_EQ(job_name(c.bytes), c.name);
}

// A queue that wants a login for jobs, or does not take them from this user, is not ready
// whatever its state, and says why.
TEST(CupsStatus, QueueThatRefusesTheUserIsNotReadyAndSaysWhy) {
  // The same values without the password flag give 0x90 in the first table, so the flag alone
  // makes the difference.
  CupsQueue locked{State::idle, true, {"none"}, false};
  locked.asks_password = true;
  EXPECT_EQ(cups_status(locked), 0x08);
  EXPECT_EQ(cups_queue_words(locked), "queue idle, the server asks for a password");
  // Processing would otherwise read as busy, 0x10; the refusal must win over it.
  CupsQueue denied{State::processing, true, {}, false};
  denied.refused_user = "ann";
  EXPECT_EQ(cups_status(denied), 0x08);
  EXPECT_EQ(cups_queue_words(denied), "queue printing, not taking jobs from ann");
}

TEST(CupsStatus, UserListsRefuseAsTheSchedulerDoes) {
  struct Case {
    const char* user;
    std::vector<std::string> allowed, denied;
    bool refused;
  };
  // A denied name wins even when "all" is allowed, and a non-empty allowed list refuses whoever it
  // doesn't cover. A group entry can't be settled by name, so it never refuses here. Root passes
  // both lists, even with "all" denied.
  const Case cases[] = {
      {"ann", {}, {}, false},         {"ann", {}, {"bob"}, false},
      {"ann", {}, {"ann"}, true},     {"ann", {}, {"bob", "all"}, true},
      {"ann", {"bob"}, {}, true},     {"ann", {"bob", "ann"}, {}, false},
      {"ann", {"all"}, {}, false},    {"ann", {"all"}, {"ann"}, true},
      {"ann", {"@staff"}, {}, false},  // may be in the group: the server decides
      {"ann", {}, {"@staff"}, false}, {"root", {}, {"all"}, false},
      {"root", {"bob"}, {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cups_user_refused(c.user, c.allowed, c.denied), c.refused)
        << c.user << " allowed " << testing::PrintToString(c.allowed) << " denied " << testing::PrintToString(c.denied);
  }
}

}  // namespace
}  // namespace zok
