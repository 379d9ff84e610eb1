/*
 * Checks how a UI language id is picked, first from a locale name, then from the process
 * environment, then from a stored setting. Locale names and environment values both end up as ids
 * from the language table, with English (1033) for unknown ones. A stored id is different: it is
 * kept even when the table lacks it. The environment test changes process-wide variables and a
 * gtest flag, so it must put both back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "ui/common/UiLanguage.h"

namespace btd {
namespace {

// The region counts only for Chinese: zh_TW, zh_HK and zh-Hant give 1028, other zh names 2052,
// while pt_PT shares 1046 with pt_BR. Both separators, '_' and '-', must work.
TEST(UiLanguage, LocaleNamesMapToTheFifteenLanguages) {
  struct Case {
    const char* name;
    uint16_t langId;
  } cases[] = {
      {"de_DE.UTF-8", 1031}, {"de_AT", 1031}, {"en_US.UTF-8", 1033}, {"en_GB", 1033},       {"cs_CZ", 1029},
      {"fr_FR@euro", 1036},  {"fr_CA", 1036}, {"it_IT", 1040},       {"ja_JP.UTF-8", 1041}, {"ko_KR", 1042},
      {"nl_NL", 1043},       {"nl_BE", 1043}, {"pl_PL", 1045},       {"pt_BR", 1046},       {"pt_PT", 1046},
      {"ru_RU", 1049},       {"th_TH", 1054}, {"zh_CN", 2052},       {"zh_SG", 2052},       {"zh", 2052},
      {"zh_TW", 1028},       {"zh_HK", 1028}, {"zh-Hant", 1028},     {"zh-Hans-CN", 2052},  {"es_ES", 3082},
      {"es_MX", 3082},       {"pt-BR", 1046}, {"C", 1033},           {"POSIX", 1033},       {"", 1033},
      {"C.UTF-8", 1033},     {"el_GR", 1033}, {"sv_SE", 1033},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.langId, LangIdFromLocaleName(c.name)) << c.name;
    EXPECT_TRUE(IsUiLanguage(LangIdFromLocaleName(c.name))) << c.name;
  }
}

TEST(UiLanguage, TableHoldsFifteenDistinctLanguages) {
  EXPECT_EQ(15u, UiLanguages().size());
  // Strictly rising neighbours prove the table both sorted and free of duplicates.
  for (size_t i = 1; i < UiLanguages().size(); ++i) {
    EXPECT_LT(UiLanguages()[i - 1].langId, UiLanguages()[i].langId);
  }
  EXPECT_FALSE(IsUiLanguage(1032));
}

// The system's language follows the environment's locale settings; unknown ones read as English.
// Qt reads the system locale once per process, so each case runs in a fresh one.
TEST(UiLanguage, SystemLanguageFollowsTheEnvironment) {
  // Saves the flag before it is changed below and restores it on every way out of the test.
  struct RestoreStyle {
    std::string style = GTEST_FLAG_GET(death_test_style);
    ~RestoreStyle() { GTEST_FLAG_SET(death_test_style, style); }
  } restore;
  // The threadsafe style runs the test binary anew for the child, so no locale already read by Qt
  // in this process carries over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* locale;
    int langId;
  } cases[] = {{"ja_JP.UTF-8", 1041}, {"de_DE.UTF-8", 1031}, {"pt_BR.UTF-8", 1046}, {"sv_SE.UTF-8", 1033}};
  // All four are set for each case, so a value left from the caller's shell cannot outrank the one
  // under test.
  const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  // An empty optional means the variable was unset, which differs from set but empty and needs
  // unsetenv afterwards.
  std::optional<std::string> saved[4];
  for (int i = 0; i < 4; ++i) {
    if (const char* v = std::getenv(names[i])) {
      saved[i] = v;
    }
  }
  for (const auto& c : cases) {
    // The fresh process starts with these settings (it inherits them when it starts).
    for (const char* name : names) {
      setenv(name, c.locale, 1);
    }
    // The child reports through its exit code; the printed id only helps to read a failure.
    EXPECT_EXIT(
        {
          const int got = GetSystemUiLanguage();
          std::fprintf(stderr, "language %d\n", got);
          std::exit(got == c.langId && IsUiLanguage(static_cast<uint16_t>(got)) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.locale;
  }
  for (int i = 0; i < 4; ++i) {
    if (saved[i]) {
      setenv(names[i], saved[i]->c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

TEST(UiLanguage, StoredZeroTakesTheSystemLanguageAndWritesItBack) {
  // Stays empty unless the write callback runs, so a missing call can't pass for a written value.
  std::optional<int> written;
  uint16_t lang = ChooseUiLanguage([] { return 0; }, [&](int v) { written = v; }, 1049);
  EXPECT_EQ(1049, lang);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(1049, *written);
}

TEST(UiLanguage, StoredChoiceWinsAndIsNotRewritten) {
  bool wrote = false;
  EXPECT_EQ(1031, ChooseUiLanguage([] { return 1031; }, [&](int) { wrote = true; }, 1033));
  EXPECT_FALSE(wrote);
  // A stored language without tables is kept as chosen; the texts fall back to English.
  EXPECT_EQ(1032, ChooseUiLanguage([] { return 1032; }, [&](int) { wrote = true; }, 1033));
  EXPECT_FALSE(wrote);
}

}  // namespace
}  // namespace btd
