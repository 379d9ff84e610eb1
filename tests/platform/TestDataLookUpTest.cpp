// The look-up of the shared reference data: a test that needs a file the data lacks is skipped, with
// what is missing, and never fails for it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fakes/ScratchFolder.h"
#include "fakes/TestData.h"

namespace btd {
namespace {

namespace fs = std::filesystem;

// Names another data folder while it lives, as BTD_TESTDATA_DIR does for a run.
class NamedDataFolder {
 public:
  explicit NamedDataFolder(const std::string& folder) {
    if (const char* before = std::getenv("BTD_TESTDATA_DIR")) {
      before_ = before;
    }
    setenv("BTD_TESTDATA_DIR", folder.c_str(), 1);
  }
  ~NamedDataFolder() {
    if (before_) {
      setenv("BTD_TESTDATA_DIR", before_->c_str(), 1);
    } else {
      unsetenv("BTD_TESTDATA_DIR");
    }
  }
  NamedDataFolder(const NamedDataFolder&) = delete;
  NamedDataFolder& operator=(const NamedDataFolder&) = delete;

 private:
  std::optional<std::string> before_;
};

// A test body that needs the dump: what it was given, when it went on past the look-up.
void NeedsTheDump(std::optional<std::string>* reached) {
  BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
  *reached = dump;
}

TEST(TestDataLookUp, AFileTheDataLacksSkipsTheTestNamingWhatIsMissing) {
  testing::ScratchFolder root;
  ASSERT_TRUE(root.ok());
  root.MakeDir("data/mtk/mtk_logger.bin");  // a folder where the file should be
  root.WriteFile("whole/mtk/mtk_logger.bin", "dump");
  root.MakeDir("empty");
  const struct {
    const char* what;
    std::string folder;
    const char* reason;  // in the skip's message; null when the test goes on
  } cases[] = {
      {"a data folder that does not exist", (root / "hidden").string(), "does not exist"},
      {"a data folder without the file", (root / "empty").string(), "is missing"},
      {"a folder in the file's place", (root / "data").string(), "is missing"},
      {"the file there", (root / "whole").string(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NamedDataFolder named(c.folder);
    EXPECT_EQ(testing::TestDataFolder(), c.folder);
    std::optional<std::string> reached;
    ::testing::TestPartResultArray results;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      NeedsTheDump(&reached);
    }
    if (c.reason == nullptr) {
      EXPECT_EQ(results.size(), 0);
      ASSERT_TRUE(reached.has_value());
      EXPECT_EQ(*reached, c.folder + "/mtk/mtk_logger.bin");
      continue;
    }
    EXPECT_FALSE(reached.has_value()) << "the test went on without its data";
    ASSERT_EQ(results.size(), 1);
    const ::testing::TestPartResult& result = results.GetTestPartResult(0);
    EXPECT_TRUE(result.skipped()) << result.message();
    EXPECT_FALSE(result.failed());
    EXPECT_NE(std::string(result.message()).find(c.folder), std::string::npos) << result.message();
    EXPECT_NE(std::string(result.message()).find(c.reason), std::string::npos) << result.message();
    // Where the data come from and how to name another folder, for a clone on its own.
    for (const char* says : {"gpsbabel", "README.md", "BTD_TESTDATA_DIR"}) {
      EXPECT_NE(std::string(result.message()).find(says), std::string::npos) << result.message();
    }
  }
}

TEST(TestDataLookUp, FilterPatternsMatchAsGtestsDo) {
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"Suite.Test", "Suite.Test", true},
      {"Suite.Test", "Suite.Tes", false},
      {"Suite.TestMore", "Suite.Test", false},
      {"Inst/Suite.Test/0", "*/Suite.Test/*", true},
      {"Inst/Suite.Test/0", "Suite.Test", false},
      {"Inst/OtherSuite.Test/0", "*/Suite.Test/*", false},
      {"Typed/3.Test", "Typed/*.Test", true},
      {"Suite.Test", "S?ite.*", true},
      {"", "*", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testing::MatchesTestPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

}  // namespace
}  // namespace btd
