#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>

namespace zok {

// The signals of a program that holds the terminal. There is one terminal in the process:
// the handlers go in once it is set up and come out before it is closed.
//
// Ctrl-C, SIGQUIT, SIGTERM and SIGHUP end the program at once with the terminal restored and
// status 128+N. A crash (SIGABRT, so an uncaught exception too, SIGSEGV, SIGBUS, SIGFPE,
// SIGILL) restores the terminal, then dies of its signal as it would have, core dump and all.
// Ctrl-Z gives the terminal back and stops; a return from a stop and a resize each write a
// byte to `wake`, the write end of a non-blocking pipe that wakes the key wait.
//
// `leave` takes the terminal out of the program's screen and `shell_modes` are the modes it
// had before; both are kept as they stand, so that no handler allocates. A signal the program
// was started with ignored (nohup, a background job) stays ignored.
void install_signal_handlers(int tty, int wake, const termios& shell_modes, std::string leave);
void remove_signal_handlers();

// What the program tells on standard error as it ends (empty: nothing). A signal that ends
// the program, or a crash, tells it after the terminal has been given back, as the normal end
// does. At most 1 KiB of it.
void set_end_message(std::string_view text);

// While the shell item runs: the signals that end the program and the crashes hang the shell
// up as the terminal would (its process group and the terminal's foreground group get SIGHUP),
// wait briefly for it to end, then end the program, so that no shell is left reading the
// user's terminal.
void shell_started(pid_t shell);
void shell_ended();

// Ends the program as SIGHUP does: for a terminal that has hung up.
[[noreturn]] void end_as_hang_up();

}  // namespace zok
