// Every shipped string table against the English one: the same ids, and in each text the same
// format specifiers in the same order, the same line breaks, the accelerator and the trailing blank
// where English has them. A translation that drops a %d or reorders two %s crashes or garbles a
// printf-style call, so these are checked per id, not per file.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <map>
#include <string>

#include "fakes/ShippedFiles.h"
#include "ui/common/StringTable.h"
#include "ui/common/UiLanguage.h"
#include "ui/common/UiStrings.h"

namespace btd {
namespace {

const std::u16string kFolder = testing::ShippedStringsFolder();

std::u16string TablePath(uint16_t langId) { return kFolder + u"/" + QString::number(langId).toStdU16String(); }

// The entries of a table by id (ids fit in 16 bits, so every id is tried).
std::map<unsigned, QString> Entries(const StringTable& table) {
  std::map<unsigned, QString> out;
  std::u16string text;
  for (unsigned id = 0; id <= 0xFFFF; ++id) {
    if (table.Find(id, &text)) {
      out[id] = QString::fromStdU16String(text);
    }
  }
  return out;
}

// printf conversions (%d, %3.0f, %s, %%) and the positional %1..%9 of the message-box texts. A blank
// is not taken as a printf flag, so "50 % e" in running text is no conversion.
QStringList Specifiers(const QString& text) {
  static const QRegularExpression re(QStringLiteral("%%|%[-+0#]*[0-9]*(?:\\.[0-9]+)?[hlL]*[diouxXfFeEgGcsp]|%[1-9]"));
  QStringList out;
  for (auto it = re.globalMatch(text); it.hasNext();) {
    out << it.next().captured();
  }
  return out;
}

// Accelerator marks: an '&' that is not doubled.
int Accelerators(const QString& text) {
  int count = 0;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
        ++i;
      } else {
        ++count;
      }
    }
  }
  return count;
}

std::string TablesN(const QString& s) { return s.toStdString(); }

TEST(TranslationTables, TheCheckerSeesWhatItMustCatch) {
  EXPECT_EQ(QStringList({QStringLiteral("%d"), QStringLiteral("%s")}), Specifiers(QStringLiteral("(%d%s used)")));
  EXPECT_EQ(QStringList({QStringLiteral("%3.0f"), QStringLiteral("%%")}),
            Specifiers(QStringLiteral("Used Memory:   %3.0f %%")));
  EXPECT_EQ(QStringList({QStringLiteral("%1")}), Specifiers(QStringLiteral("%1 was not found.")));
  EXPECT_TRUE(Specifiers(QStringLiteral("charge to 50 % before, 50% b")).isEmpty());
  EXPECT_EQ(1, Accelerators(QStringLiteral("&About")));
  EXPECT_EQ(1, Accelerators(QStringLiteral("Info (&A) && more")));
  EXPECT_EQ(0, Accelerators(QStringLiteral("Tom && Jerry")));
}

TEST(TranslationTables, EveryLanguageHasATableThatParsesCleanly) {
  for (const UiLanguage& lang : UiLanguages()) {
    StringTable table;
    int bad = -1;
    ASSERT_TRUE(table.LoadFile(TablePath(lang.langId) + u".txt", &bad)) << lang.englishName;
    EXPECT_EQ(0, bad) << lang.englishName;
    EXPECT_GT(table.size(), 100u) << lang.englishName;
  }
  UiResourceManager& manager = UiResourceManager::Get();
  int bad = -1;
  EXPECT_EQ(15, manager.LoadFolder(kFolder, &bad));
  EXPECT_EQ(0, bad);
  manager.Clear();
}

TEST(TranslationTables, EachTextKeepsTheShapeOfTheEnglishOne) {
  StringTable englishTable;
  ASSERT_TRUE(englishTable.LoadFile(TablePath(kLangEnglishUs) + u".txt"));
  const std::map<unsigned, QString> english = Entries(englishTable);
  ASSERT_GT(english.size(), 100u);

  for (const UiLanguage& lang : UiLanguages()) {
    if (lang.langId == kLangEnglishUs) {
      continue;
    }
    SCOPED_TRACE(lang.englishName);
    StringTable table;
    ASSERT_TRUE(table.LoadFile(TablePath(lang.langId) + u".txt"));
    const std::map<unsigned, QString> texts = Entries(table);
    for (const auto& [id, text] : texts) {
      EXPECT_TRUE(english.count(id)) << "id " << id << " is not an English id";
    }
    for (const auto& [id, en] : english) {
      auto found = texts.find(id);
      if (found == texts.end()) {
        ADD_FAILURE() << "id " << id << " is missing";
        continue;
      }
      const QString& text = found->second;
      EXPECT_FALSE(text.trimmed().isEmpty()) << "id " << id << " is empty";
      EXPECT_EQ(Specifiers(en), Specifiers(text)) << "id " << id << ": " << TablesN(text);
      EXPECT_EQ(en.count(QLatin1Char('\n')), text.count(QLatin1Char('\n'))) << "id " << id << ": " << TablesN(text);
      EXPECT_EQ(Accelerators(en), Accelerators(text)) << "id " << id << ": " << TablesN(text);
      EXPECT_EQ(en.endsWith(QLatin1Char(' ')), text.endsWith(QLatin1Char(' '))) << "id " << id << ": " << TablesN(text);
    }
  }
}

// Most texts are really translated: a table that copies English wholesale passes the shape checks
// but not this one. Short terms that many languages keep (UTC, km/h, OK, Index, Track) are allowed.
TEST(TranslationTables, MostTextsDifferFromEnglish) {
  StringTable englishTable;
  ASSERT_TRUE(englishTable.LoadFile(TablePath(kLangEnglishUs) + u".txt"));
  const std::map<unsigned, QString> english = Entries(englishTable);
  for (const UiLanguage& lang : UiLanguages()) {
    if (lang.langId == kLangEnglishUs) {
      continue;
    }
    StringTable table;
    ASSERT_TRUE(table.LoadFile(TablePath(lang.langId) + u".txt"));
    int same = 0;
    for (const auto& [id, text] : Entries(table)) {
      auto en = english.find(id);
      if (en != english.end() && en->second == text) {
        ++same;
      }
    }
    EXPECT_LE(same, 15) << lang.englishName << " keeps " << same << " English texts";
  }
}

}  // namespace
}  // namespace btd
