#include <gtest/gtest.h>

#include "app/program.h"
#include "pc/keys.h"
#include "pc/sim/sim_pc.h"
#include "support/screen_fixture.h"

namespace zok {
namespace {

TEST(MainScreen, Smoke) {
  SimPc pc;
  std::string shown;
  pc.keys({key::esc});
  pc.on_key_wait = [&] { shown = test::screen_text(pc.video(), 0, 24); };
  EXPECT_EQ(run_program(pc), 0);
  std::cout << shown << "\n";
}

}  // namespace
}  // namespace zok
