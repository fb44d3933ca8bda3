/*
 * Runs lpoptions_default over whole lpoptions texts and compares the queue it picks, with an empty
 * string where no line names one.
 */
#include "pc/linux/printers/lpoptions.h"

#include <gtest/gtest.h>

namespace zok {
namespace {

TEST(Lpoptions, DefaultIsTheNameOnTheFirstDefaultLine) {
  struct Case {
    const char* text;
    const char* queue;
  };
  // The keyword matches in any case but only as a whole word; the name ends at a blank or slash,
  // and a Default without one is passed over.
  const Case cases[] = {
      {"Default epson\n", "epson"},
      {"Default epson", "epson"},
      {"default epson/draft sides=one-sided\n", "epson"},
      {"DEFAULT Epson_FX-80 cpi=17\n", "Epson_FX-80"},
      {"Dest laser media=a4\nDefault fx80\nDefault other\n", "fx80"},
      {"  \tDefault\tfx80\r\n", "fx80"},
      {"# Default old\nDefault new\n", "new"},
      {"Dest epson\n", ""},
      {"Defaults epson\n", ""},
      {"Default\nDefault fx80\n", "fx80"},
      {"Default /draft\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lpoptions_default(c.text), c.queue) << c.text;
}

}  // namespace
}  // namespace zok
