// The bash completion as a user gets it: an interactive bash in tmux with bash-completion,
// which loads zokprint's completion from where `make install PREFIX=$HOME/.local` puts it, and
// zokprint on PATH there; Tab pressed after what was typed.
#include <glob.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/loopback_listener.h"
#include "support/private_cupsd.h"
#include "support/temp_dir.h"

namespace zok::test {
namespace {

namespace fs = std::filesystem;

// What one Tab did: the line up to the cursor afterwards, and the candidates it listed (none
// when it completed the word, or had nothing to offer).
struct Completed {
  std::string line;
  std::vector<std::string> offered;
};

std::vector<std::string> rows_of(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

class Completion : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path prefix = home_.path() / ".local";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/bash-completion/completions");
    fs::create_symlink(ZOK_BINARY, prefix / "bin/zokprint");
    fs::create_symlink(ZOK_COMPLETION, prefix / "share/bash-completion/completions/zokprint");
    for (const char* queue : {"zokfx80", "zoklaser"}) {
      printers_.push_back(std::make_unique<LoopbackListener>());
      ASSERT_TRUE(cupsd_.run(std::string("lpadmin -p ") + queue +
                             " -E -v socket://127.0.0.1:" + std::to_string(printers_.back()->port())))
          << cupsd_.log();
    }
    // One candidate a line, all of them at once, no bell; C-t shows the line up to the
    // cursor in brackets once readline has done with the keys before it.
    std::ofstream(home_ / "inputrc") << "set show-all-if-ambiguous on\n"
                                        "set completion-query-items 1000\n"
                                        "set page-completions off\n"
                                        "set completion-display-width 0\n"
                                        "set bell-style none\n";
    std::ofstream(home_ / "bashrc")
        << "source /usr/share/bash-completion/bash_completion\n"
        << "PATH='" << (prefix / "bin").string() << "':$PATH\n"
        << "cd '" << home_.path().string() << "'\n"
        << "PS1='$ '\n"
        << "bind -x '\"\\C-t\": printf \"[%s]\\n\" \"${READLINE_LINE:0:READLINE_POINT}\"'\n";
    session_ = std::make_unique<TmuxSession>(
        std::vector<std::string>{"HOME=" + home_.path().string(), "INPUTRC=" + home_ / "inputrc",
                                 "CUPS_SERVER=" + std::string(std::getenv("CUPS_SERVER")),
                                 "CUPS_SERVERROOT=" + home_.path().string(), "HISTFILE=/dev/null",
                                 "LPDEST=", "PRINTER=", "ZOKPRINT_PRINTER="},
        100, 60, "exec bash --noprofile --rcfile '" + home_ / "bashrc" + "' -i");
    ASSERT_TRUE(session_->wait_for("$")) << session_->screen();
  }

  Completed complete(const std::string& typed) {
    TmuxSession& s = *session_;
    s.keys("C-u");
    s.keys("C-l");
    // The screen cleared: the prompt alone.
    EXPECT_TRUE(s.wait_until([&] {
      const std::vector<std::string> rows = rows_of(s.screen());
      return !rows.empty() && rows[0] == "$" &&
             std::all_of(rows.begin() + 1, rows.end(), [](const std::string& r) { return r.empty(); });
    })) << s.screen();
    s.text(typed);
    s.keys("Tab");
    s.keys("C-t");
    Completed done;
    std::vector<std::string> rows;
    const bool shown = s.wait_until([&] {
      rows = rows_of(s.screen());
      return std::any_of(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("["); });
    });
    EXPECT_TRUE(shown) << s.screen();
    if (!shown) return done;
    std::size_t marker = 0;
    while (!rows[marker].starts_with("[")) ++marker;
    done.line = rows[marker].substr(1, rows[marker].size() - 2);
    // The list stands between the prompt and the marker (the prompt is drawn again after it).
    for (std::size_t r = 1; r < marker; ++r) {
      if (!rows[r].empty() && !rows[r].starts_with("$ ")) done.offered.push_back(rows[r]);
    }
    std::sort(done.offered.begin(), done.offered.end());
    return done;
  }

  PrivateCupsd cupsd_;  // first: it points CUPS_SERVER at itself
  std::vector<std::unique_ptr<LoopbackListener>> printers_;
  const TempDir home_;
  std::unique_ptr<TmuxSession> session_;
};

std::vector<std::string> printer_devices() {
  std::vector<std::string> found;
  for (const char* pattern : {"/dev/lp[0-9]*", "/dev/usb/lp[0-9]*"}) {
    glob_t matches{};
    if (::glob(pattern, 0, nullptr, &matches) == 0) {
      for (std::size_t i = 0; i < matches.gl_pathc; ++i) found.emplace_back(matches.gl_pathv[i]);
    }
    ::globfree(&matches);
  }
  return found;
}

TEST_F(Completion, OptionsCommandNamesAndPrinters) {
  const std::string file = home_ / "out.prn";
  std::ofstream(file) << "";
  struct Case {
    std::string typed;
    std::string line;
    std::vector<std::string> offered;
  };
  std::vector<std::string> every_printer = printer_devices();
  every_printer.insert(every_printer.end(),
                       {"cups:", "cups:zokfx80", "cups:zoklaser", "file:", "socket://", "zokfx80", "zoklaser"});
  std::sort(every_printer.begin(), every_printer.end());
  const Case cases[] = {
      // Options, as --help lists them; = and no space after one that takes a value.
      {"zokprint --pri", "zokprint --printer", {"--printer=", "--printers"}},
      {"zokprint --printers", "zokprint --printers ", {}},
      {"zokprint --se", "zokprint --send ", {}},
      {"zokprint --wa", "zokprint --wait=", {}},
      {"zokprint --wait=", "zokprint --wait=", {}},
      // Command names once --send is given, = after the seven that take a number.
      {"zokprint --send form", "zokprint --send form-feed ", {}},
      {"zokprint --send page-length-l", "zokprint --send page-length-lines=", {}},
      {"zokprint --send ibm-spa", "zokprint --send ibm-spacing-", {"ibm-spacing-1/6", "ibm-spacing-n/72="}},
      {"zokprint --send condensed-on spacing-n/2", "zokprint --send condensed-on spacing-n/216=", {}},
      {"zokprint form", "zokprint form", {}},  // no command name without --send
      // Printers after -P, -d and --printer: the devices and queues, the forms.
      {"zokprint -P ", "zokprint -P ", every_printer},
      {"zokprint -P cups:zok", "zokprint -P cups:zok", {"zokfx80", "zoklaser"}},
      {"zokprint -P cups:zokf", "zokprint -P cups:zokfx80 ", {}},
      {"zokprint -d zokl", "zokprint -d zoklaser ", {}},
      {"zokprint --printer=zokf", "zokprint --printer=zokfx80 ", {}},
      {"zokprint -P so", "zokprint -P socket://", {}},
      {"zokprint -P file:" + home_ / "out.p", "zokprint -P file:" + file + " ", {}},
      {"zokprint --send -P zokf", "zokprint --send -P zokfx80 ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const Completed done = complete(c.typed);
    EXPECT_EQ(done.line, c.line);
    EXPECT_EQ(done.offered, c.offered);
  }
  // Every option, the short ones too.
  const Completed options = complete("zokprint -");
  for (const char* option : {"-P", "-d", "--printer=", "--send", "--wait=", "--chirp", "--status", "--list",
                             "--printers", "--help", "--version"}) {
    EXPECT_NE(std::find(options.offered.begin(), options.offered.end(), option), options.offered.end()) << option;
  }
}

// A CUPS server is anyone's: a queue named like a command substitution is offered quoted, as
// the name it is, and nothing runs.
TEST_F(Completion, AQueueNameIsOfferedAsItIsAndNeverRun) {
  ASSERT_TRUE(cupsd_.run("lpadmin -p 'zok$(touch${IFS}ran)' -E -v socket://127.0.0.1:" +
                         std::to_string(printers_.front()->port())))
      << cupsd_.log();
  EXPECT_EQ(complete("zokprint -P cups:zok$").line, "zokprint -P cups:zok\\$\\(touch\\$\\{IFS\\}ran\\) ");
  EXPECT_EQ(complete("zokprint -d zok").offered,
            (std::vector<std::string>{"zok\\$\\(touch\\$\\{IFS\\}ran\\)", "zokfx80", "zoklaser"}));
  EXPECT_FALSE(fs::exists(home_ / "ran"));
}

}  // namespace
}  // namespace zok::test
