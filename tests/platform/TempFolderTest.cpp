#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fakes/ScopedEnv.h"
#include "fakes/ScratchFolder.h"
#include "platform/TempFolder.h"

namespace btd {
namespace {

namespace fs = std::filesystem;

using testing::ScopedEnv;

TEST(TempFolder, RuntimeFolderFirstThenTheTempFolder) {
  testing::ScratchFolder runtime, temp;
  ScopedEnv t("TMPDIR", temp.path().string());
  {
    ScopedEnv r("XDG_RUNTIME_DIR", runtime.path().string());
    const fs::path made = MakeTempFolder("btd-x-", TempFolderBase::kRuntimeOrTemp);
    EXPECT_EQ(made.parent_path(), runtime.path());
    EXPECT_EQ(made.filename().string().rfind("btd-x-", 0), 0u);
    EXPECT_EQ(made.filename().string().size(), 12u);
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
    // The temp base never looks at the runtime folder.
    EXPECT_EQ(fs::path(MakeTempFolder("T", TempFolderBase::kTemp)).parent_path(), temp.path());
  }
  ScopedEnv r("XDG_RUNTIME_DIR", (runtime / "missing").string());
  EXPECT_EQ(fs::path(MakeTempFolder("a", TempFolderBase::kRuntimeOrTemp)).parent_path(), temp.path());
}

TEST(TempFolder, FreshFoldersAndRefusals) {
  testing::ScratchFolder temp;
  ScopedEnv t("TMPDIR", temp.path().string() + "//");
  const std::string a = MakeTempFolder("HTM", TempFolderBase::kTemp);
  const std::string b = MakeTempFolder("HTM", TempFolderBase::kTemp);
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(fs::path(a).parent_path(), temp.path());  // the trailing slashes go
  EXPECT_EQ(MakeTempFolder("a/b", TempFolderBase::kTemp), "");
  ScopedEnv missing("TMPDIR", (temp / "missing").string());
  EXPECT_EQ(MakeTempFolder("HTM", TempFolderBase::kTemp), "");  // an absent $TMPDIR is not replaced
}

}  // namespace
}  // namespace btd
