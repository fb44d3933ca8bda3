/*
 * Measures a running process from outside, by its pid. cpu_ns sums the first number of each
 * thread's schedstat, so the cost of some work is the difference of two readings. count_syscalls
 * starts strace as a child, waits until the kernel names it as the tracer, lets the period pass,
 * then interrupts it and reads the table it left in a temporary file.
 */
#include "bench/process_usage.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace zok::bench {

namespace fs = std::filesystem;

std::optional<std::uint64_t> cpu_ns(pid_t pid) {
  std::error_code ec;
  std::uint64_t total = 0;
  bool any = false;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    std::uint64_t ns = 0;
    if (in >> ns) {
      total += ns;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return total;
}

namespace {
bool traced_by(pid_t pid, pid_t tracer) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // The kernel gives TracerPid as 0 while nobody traces; stoi skips the tab after the label's ten
  // characters.
  while (std::getline(status, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::stoi(line.substr(10)) == tracer;
  return false;
}
}  // namespace

std::optional<SyscallCount> count_syscalls(pid_t pid, std::chrono::milliseconds period) {
  const fs::path file = fs::temp_directory_path() / ("zok-bench-strace-" + std::to_string(::getpid()));
  const std::string target = std::to_string(pid);
  const std::string out = file.string();
  const char* argv[] = {"strace", "-c", "-f", "-q", "-o", out.c_str(), "-p", target.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t strace = -1;
  const int spawned = ::posix_spawnp(&strace, "strace", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  bool attached = false;
  // At most 200 tries 25 ms apart, about 5 s. The period starts only once strace is attached, so
  // its start-up takes nothing from it.
  for (int i = 0; i < 200 && !attached; ++i) {
    attached = traced_by(pid, strace);
    if (!attached) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (attached) std::this_thread::sleep_for(period);
  ::kill(strace, SIGINT);
  // SIGINT makes strace detach and write its summary; the file is complete only after the wait,
  // which also reaps the child.
  int status = 0;
  ::waitpid(strace, &status, 0);
  if (!attached) {
    fs::remove(file);
    return std::nullopt;
  }
  // The table: % time, seconds, usecs/call, calls, [errors,] syscall; between two rules of
  // dashes, then the total.
  SyscallCount count{0, {}};
  std::ifstream in(file);
  std::string line;
  int rules = 0;
  while (std::getline(in, line)) {
    if (line.rfind("------", 0) == 0) {
      ++rules;
      continue;
    }
    if (rules != 1) continue;
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    // A row without errors has five fields, one with errors six; the calls are f[3] in both. "0.00
    // 0.000000 0 3 poll" adds 3 and gives "poll 3".
    if (f.size() < 5 || f.back() == "restart_syscall") continue;
    const long calls = std::stol(f[3]);
    count.calls += calls;
    count.names += (count.names.empty() ? "" : ", ") + f.back() + " " + std::to_string(calls);
  }
  fs::remove(file);
  return count;
}

}  // namespace zok::bench
