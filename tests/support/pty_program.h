#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zok::test {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A program on a pseudo-terminal of its own, as a user's terminal emulator would run it: the
// pseudo-terminal is its controlling terminal and its standard input, output and error. The
// other end is ours: what the program writes is read as it comes, with the moment it came.
class PtyProgram {
 public:
  struct Chunk {
    Clock::time_point at;
    std::string bytes;
  };
  struct Exit {
    int status;    // as wait4 gives it
    rusage usage;  // the program's own, peak memory included
  };

  // Starts argv (looked up on PATH) on a rows x cols pseudo-terminal in cooked mode. `env`
  // changes the environment: "NAME=value" sets, "NAME" alone removes. With `user` set, a
  // program started by root runs as that user and group instead. Without `controlling`, the
  // program leads a session of its own that has no controlling terminal (as after setsid),
  // and the pseudo-terminal is no session's. With `baud` not 0, the terminal is at the end of
  // a serial line of that speed (8N1, ten bits a byte): its modes say the speed, and what the
  // program writes reaches us no faster than the line carries it.
  PtyProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, int rows = 25, int cols = 80,
             std::optional<std::pair<uid_t, gid_t>> user = std::nullopt, bool controlling = true, int baud = 0);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }
  // Everything the program has written so far, and the same in the chunks it came in.
  const std::string& output() const { return output_; }
  const std::vector<Chunk>& chunks() const { return chunks_; }
  // Called with every chunk as it is read (a terminal emulator answering the program, say).
  std::function<void(std::string_view)> on_output;

  // Reads until the program has written nothing for `quiet`, or `limit` has passed; returns
  // whether it went quiet.
  bool read_until_quiet(milliseconds quiet, milliseconds limit);
  // Reads until `done` holds, or `limit` has passed.
  bool read_until(const std::function<bool()>& done, milliseconds limit);
  // Reads what comes until the moment (within a millisecond): the pause of a timed typist.
  void read_until_moment(Clock::time_point moment);
  // Types bytes, reading what the program writes meanwhile; false if they could not all be
  // typed within `limit` (the program takes no input).
  bool type(std::string_view bytes, milliseconds limit = milliseconds(5000));
  // How many typed bytes the program has not read yet.
  std::size_t unread_input() const;
  // Reads until the program has read everything typed, or `limit` has passed.
  bool read_until_taken(milliseconds limit);
  // Writes bytes at once without reading: a terminal's short answer to a query.
  void answer(std::string_view bytes);
  // Waits for the program to end, reading what it writes until then.
  std::optional<Exit> wait_exit(milliseconds limit);
  // The terminal holds the program's output, as Ctrl-S does where flow control is on.
  void hold_output();
  // The terminal's far end stops reading with its buffer full, as a stalled ssh connection
  // does: the program's next write to the terminal finds no room, and we read nothing more.
  void stall();
  // A new window size: the program's foreground process group gets SIGWINCH.
  void resize(int rows, int cols);
  // Closes our end: the terminal hangs up under the program.
  void hang_up();
  // The terminal's modes as the program left them (our copy of its end stays open), and as
  // they were before it started.
  termios modes() const;
  const termios& modes_at_start() const { return modes_at_start_; }

 private:
  bool read_some(int timeout_ms);
  std::string carry(const std::string& bytes);
  bool reap(int options);

  int master_ = -1;
  bool stalled_ = false;
  int baud_ = 0;
  Clock::time_point line_free_{};     // when the line has carried what we have read
  Clock::time_point looked_empty_{};  // when we last found nothing to read
  int slave_ = -1;
  pid_t pid_ = -1;
  Clock::time_point started_;
  std::string output_;
  std::vector<Chunk> chunks_;
  std::optional<Exit> exit_;
  termios modes_at_start_{};
};

// The status wait4 gave, in words: "exit 0", "signal 9".
std::string describe_status(int status);

}  // namespace zok::test
