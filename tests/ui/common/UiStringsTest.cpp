/*
 * Checks UI texts from the table file up to the string a caller receives. A table parses lines of
 * id, tab and escaped text; the resource manager loads a folder of such tables named by language
 * id; the lookup functions then choose the desired language or fall back to English. The manager
 * is one shared object, so tests that load it also clear it. The last tests run the same parser
 * over the shipped tables.
 */
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "fakes/ScratchFolder.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TestText.h"
#include "ui/common/StringTable.h"
#include "ui/common/UiStrings.h"

namespace btd {
namespace {

// Turns UTF-16 into UTF-8 so that gtest shows readable text when a comparison fails.
std::string StringsN(const std::u16string& s) { return testing::Utf8(s); }

TEST(StringTable, ParsesEscapesCommentsAndCountsBadLines) {
  StringTable t;
  // The five bad lines are the one with no numeric id, the one without a tab, the unknown escape
  // \q, the id 70000 and the second 10. The byte order mark, the comment and the blank line don't
  // count as bad.
  int bad = t.Parse(
      "\xEF\xBB\xBF# comment\n"
      "\n"
      "10\tplain\r\n"
      "11\ttwo\\nlines\n"
      "12\ttab\\there\\s\n"
      "13\tback\\\\slash\n"
      "14\t\n"
      "15\t\xC3\x9C"
      "ber\n"  // UTF-8
      "abc\tno id\n"
      "16 no tab\n"
      "17\tbad \\q escape\n"
      "70000\tid too large\n"
      "10\trepeated id\n");
  EXPECT_EQ(5, bad);
  std::u16string s;
  ASSERT_TRUE(t.Find(10, &s));
  // The first text for an id wins; the repeated line is counted as bad and dropped.
  EXPECT_EQ(u"plain", s);
  ASSERT_TRUE(t.Find(11, &s));
  EXPECT_EQ(u"two\nlines", s);
  ASSERT_TRUE(t.Find(12, &s));
  // The escape \s keeps a space at the end of a line, where it would be hard to see in the file.
  EXPECT_EQ(u"tab\there ", s);
  ASSERT_TRUE(t.Find(13, &s));
  EXPECT_EQ(u"back\\slash", s);
  // An id with an empty text is still found; the English fallback for it happens later, in
  // LoadUiString.
  ASSERT_TRUE(t.Find(14, &s));
  EXPECT_EQ(u"", s);
  ASSERT_TRUE(t.Find(15, &s));
  EXPECT_EQ(u"\u00DCber", s);
  EXPECT_FALSE(t.Find(16, &s));
  EXPECT_FALSE(t.Find(17, &s));
  // Only ids 10 to 15 remain, so rejected lines leave no entry behind.
  EXPECT_EQ(6u, t.size());
}

TEST(StringTable, BlocksOfSixteen) {
  StringTable t;
  // Id 33 lies in the block that starts at 33 / 16 * 16 = 32 and ends at 47, so one entry makes
  // the whole range count as present.
  t.Parse("33\tx\n");
  EXPECT_TRUE(t.HasBlock(32));
  EXPECT_TRUE(t.HasBlock(47));
  EXPECT_FALSE(t.HasBlock(31));
  EXPECT_FALSE(t.HasBlock(48));
}

// A German table that lacks some entries of a block it has, and whole blocks.
class LoadUiStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    folder_.WriteFile("1033.txt",
                      "54\tLatitude or Longitude format is wrong or out of range.\\nPlease use a correct format.\n"
                      "230\tRead from device\n"
                      "231\tRead status ...\\s\n"
                      "232\tErase device\n"
                      "500\tThis Device is not supported\n");
    folder_.WriteFile("1031.txt",
                      "230\tVom Ger\xC3\xA4t lesen\n"
                      "231\t\n");  // 232 missing from the same block, 500's block missing
    folder_.WriteFile("notes.txt", "1\tnot a language\n");
    int bad = -1;
    // Two tables load from three files: notes.txt has no language id for a name and is skipped
    // without adding to the bad lines.
    EXPECT_EQ(2, UiResourceManager::Get().LoadFolder(folder_.Wide(), &bad));
    EXPECT_EQ(0, bad);
  }
  // The manager outlives each test, so its tables and chosen language would otherwise leak into
  // the next one.
  void TearDown() override {
    UiResourceManager::Get().Clear();
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
  }
  testing::ScratchFolder folder_;
};

TEST_F(LoadUiStringTest, TextsByLanguageWithEnglishFallback) {
  struct Case {
    uint16_t lang;
    unsigned id;
    const char16_t* expected;
  } cases[] = {
      {1031, 230, u"Vom Ger\u00E4t lesen"},          // present in the language
      {1031, 231, u"Read status ... "},              // empty in the language
      {1031, 232, u"Erase device"},                  // missing from a block the language has
      {1031, 500, u"This Device is not supported"},  // block missing in the language
      {1032, 230, u"Read from device"},              // a language without tables
      {1033, 230, u"Read from device"},
      {1031, 9999, u""},                                                      // unknown id
      {1033, 233, u""},                                                       // a hole in an English block
      {1033, 54, u"Latitude or Longitude format is wrong or out of range."},  // first line only
      {1031, 54, u"Latitude or Longitude format is wrong or out of range."},
  };
  for (const Case& c : cases) {
    UiResourceManager::Get().SetDesiredLanguage(c.lang);
    // The old content shows that an unknown id empties the output instead of leaving it alone.
    std::u16string out = u"stale";
    LoadUiString(c.id, out);
    // Id 231 is empty in German, so the English text is used. Id 54 holds two lines in the table,
    // but only the part before the line break comes back.
    EXPECT_EQ(StringsN(c.expected), StringsN(out)) << "lang " << c.lang << " id " << c.id;
  }
}

TEST_F(LoadUiStringTest, WideStringAndQStringForms) {
  UiResourceManager::Get().SetDesiredLanguage(1031);
  WideString w(u"stale");
  LoadUiString(232, w);
  EXPECT_EQ(u"Erase device", w.str());
  EXPECT_EQ(QStringLiteral("Vom Ger\u00E4t lesen"), UiText(230));
  EXPECT_TRUE(UiText(9999).isEmpty());
}

// The shipped tables parse cleanly, and the English one holds the texts the program relies on.
TEST(ShippedStringTables, EnglishTableIsCleanAndComplete) {
  StringTable en;
  // Starts at -1 so that the check for 0 also proves the count was written.
  int bad = -1;
  ASSERT_TRUE(en.LoadFile(testing::SourcePathU16("res/strings/1033.txt"), &bad));
  EXPECT_EQ(0, bad);
  EXPECT_GE(en.size(), 180u);
  struct Case {
    unsigned id;
    const char16_t* text;
  } cases[] = {
      {58, u"Build Date: "},
      {125, u"Connecting to GPS module..."},
      {149, u"About"},
      {173, u"Select Track"},
      {228, u"Creating line %d ... "},
      {234, u"Track Name"},
      {237, u"Total Distance"},
      {238, u"Please select tracks to add to current project:"},
      {256, u"Please select tracks to add to current project:"},
      {257, u"Please select tracks to export:"},
      {345, u"Please select two or more tracks to merge into one track:"},
      {408, u"Log every   5 seconds when speed above %d km/h"},
      {512,
       u"There is a newer firmware version for the device. Please click \"Update Firmware\" to start the "
       u"update process. "},
      {529, u"Used Memory:   %3.0f %%"},
      {57665, u"Exit"},
      {61194, u"Options"},
      {61195, u"OK"},
      {61196, u"Cancel"},
  };
  for (const Case& c : cases) {
    std::u16string s;
    ASSERT_TRUE(en.Find(c.id, &s)) << c.id;
    EXPECT_EQ(StringsN(c.text), StringsN(s)) << c.id;
  }
  std::u16string two;
  ASSERT_TRUE(en.Find(54, &two));
  // The table itself keeps both lines of text 54; the cut to the first line belongs to
  // LoadUiString.
  EXPECT_NE(std::u16string::npos, two.find(u'\n'));
}

TEST(ShippedStringTables, EveryTableParsesCleanly) {
  int bad = -1;
  UiResourceManager& m = UiResourceManager::Get();
  // Asks for at least one table, so adding a language doesn't break the test.
  EXPECT_GE(m.LoadFolder(testing::ShippedStringsFolder(), &bad), 1);
  EXPECT_EQ(0, bad);
  EXPECT_TRUE(m.HasTable(kLangEnglishUs));
  m.Clear();
}

}  // namespace
}  // namespace btd
