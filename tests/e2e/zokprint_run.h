#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zok::test {

// One run of zokprint as a script makes it: what it ended with and wrote.
struct Ran {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out, err;
  double seconds = 0;
  long peak_kib = 0;  // the largest resident set it had
};

// Runs zokprint with the arguments, without a terminal, in this process's environment less
// the printer variables, with HOME and CUPS's configuration folder in `dir` and `env`
// ("NAME=value") on top. Standard input comes from `input` (a descriptor, which is closed;
// -1: /dev/null); standard output goes to a file in `dir` and is kept, or to `out_path`
// (/dev/null, /dev/full).
Ran run_zokprint(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                 int input = -1, const std::string& out_path = "");

// The same for `argv`: a program at a path (a shell that starts zokprint) and its arguments.
Ran run_argv(const TempDir& dir, std::vector<std::string> argv, const std::vector<std::string>& env = {},
             int input = -1, const std::string& out_path = "");

}  // namespace zok::test
