#include "pc/linux/printers/lpoptions_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace zok {
namespace {

using test::TempDir;

// The bound, from both sides: a file of 64 KiB is read whole, its last line too; a byte more
// and it is not read at all. A missing file is no news.
TEST(LpoptionsFile, IsReadWholeUpTo64KibAndNotAtAllBeyond) {
  TempDir dir;
  const std::string last_line = "Default epson\n";
  struct Case {
    std::size_t size;
    bool read;
  };
  for (const Case c : {Case{64 * 1024, true}, Case{64 * 1024 + 1, false}}) {
    SCOPED_TRACE(c.size);
    const std::string path = dir / ("lpoptions" + std::to_string(c.size));
    const std::string text = std::string(c.size - last_line.size(), '#') + last_line;
    std::ofstream(path) << text;
    std::string skipped;
    EXPECT_EQ(read_lpoptions(path, skipped), c.read ? text : "");
    EXPECT_EQ(skipped, c.read ? "" : "it is larger than 64 KiB");
  }
  std::string skipped = "before";
  EXPECT_EQ(read_lpoptions(dir / "missing", skipped), "");
  EXPECT_EQ(skipped, "");
}

}  // namespace
}  // namespace zok
