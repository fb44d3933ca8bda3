/*
 * Runs a program as a child process with a controlled environment and standard streams, waits for
 * it, and gathers its exit status, output, time and peak memory. run_zokprint only puts the
 * binary's path before the arguments; run_argv does the work. Output goes through files that are
 * read after the child has ended, so a child that writes a lot never blocks on a full pipe. The
 * file names are fixed, so two runs at once need a folder each.
 */
#include "e2e/zokprint_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

extern char** environ;

namespace zok::test {

namespace {
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

Ran run_zokprint(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
                 int input, const std::string& out_path) {
  std::vector<std::string> argv = {ZOK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_argv(dir, std::move(argv), env, input, out_path);
}

Ran run_argv(const TempDir& dir, std::vector<std::string> argv_text, const std::vector<std::string>& env, int input,
             const std::string& out_path) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Erased before `env` is applied, so that a test can still set one of these itself.
  for (const char* name : {"ZOKPRINT_PRINTER", "LPDEST", "PRINTER"}) vars.erase(name);
  vars["HOME"] = dir.path().string();
  vars["CUPS_SERVERROOT"] = dir.path().string();
  for (const std::string& entry : env) {
    const auto eq = entry.find('=');
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : vars) entries.push_back(name + "=" + value);
  // The pointers lead into the strings of `entries` and `argv_text`: neither vector may change
  // before the spawn.
  std::vector<char*> envp;
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  const bool keep_out = out_path.empty();
  const std::string out = keep_out ? dir / "stdout" : out_path;
  const std::string err = dir / "stderr";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (input >= 0) {
    posix_spawn_file_actions_adddup2(&files, input, 0);
  } else {
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  }
  // Only the file in `dir` is emptied first, or a shorter output would keep the tail of an earlier
  // run's.
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | (keep_out ? O_TRUNC : 0), 0644);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);  // no controlling terminal
  Ran ran;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  // The child has its own duplicate; with this one left open, a pipe's writer would not notice the
  // child's end.
  if (input >= 0) ::close(input);
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this child alone, where getrusage would mix in earlier ones.
  if (pid > 0) ::wait4(pid, &status, 0, &usage);
  ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  ran.peak_kib = usage.ru_maxrss;
  if (keep_out) ran.out = read_all(out);
  ran.err = read_all(err);
  return ran;
}

}  // namespace zok::test
