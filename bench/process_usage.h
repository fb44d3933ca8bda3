#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zok::bench {

// The time the process's living threads have spent on a CPU, in nanoseconds, from the
// scheduler's own accounting (/proc/PID/task/*/schedstat).
std::optional<std::uint64_t> cpu_ns(pid_t pid);

// The system calls the process and its threads make during `period`, counted by strace -c.
// The call it sat in when strace came (restart_syscall) is not counted. Null when strace
// cannot attach here.
struct SyscallCount {
  long calls;
  std::string names;  // "poll 3, write 1"
};
std::optional<SyscallCount> count_syscalls(pid_t pid, std::chrono::milliseconds period);

}  // namespace zok::bench
