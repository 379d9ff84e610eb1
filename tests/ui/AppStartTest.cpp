/*
 * Checks the start-up helpers that choose folders and set the look of the program. The folder
 * tests work in a scratch directory and compare complete paths, converted to UTF-8 by N so that a
 * failure prints readable text.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QStyle>

#include "fakes/ScratchFolder.h"
#include "ui/CroamFolio_prjApp.h"

namespace btd {
namespace {

std::string N(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }

TEST(AppStart, DataRootIsMadeOnceAndEndsWithASlash) {
  testing::ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  std::u16string withSlash = folder.Wide("Documents/");
  EXPECT_EQ(N(withSlash), N(PrepareDataRoot(withSlash)));  // created, one level
  EXPECT_TRUE(folder.Exists("Documents"));
  // The folder exists by now, so this call also shows that an existing data root is accepted.
  EXPECT_EQ(N(withSlash), N(PrepareDataRoot(folder.Wide("Documents"))));  // a slash is appended
  folder.WriteFile("plain", "x");
  EXPECT_EQ("", N(PrepareDataRoot(folder.Wide("plain"))));            // a file is no data root
  EXPECT_EQ("", N(PrepareDataRoot(folder.Wide("no/such/deeper/"))));  // only one level is made
}

TEST(AppStart, DocumentsFolderEndsWithASlash) {
  std::u16string docs = GetDocumentsFolder();
  ASSERT_FALSE(docs.empty());
  EXPECT_EQ(u'/', docs.back());
}

TEST(AppStart, StringFolderBesideTheProgramWins) {
  testing::ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  folder.MakeDir("bin");
  // With no res/strings beside the program, the answer is built from the second folder, which need
  // not exist: "/src/res" gives "/src/res/strings".
  EXPECT_EQ("/src/res/strings", N(FindStringFolder(folder.Wide("bin"), u"/src/res")));
  folder.MakeDir("bin/res/strings");
  EXPECT_EQ(N(folder.Wide("bin/res/strings")), N(FindStringFolder(folder.Wide("bin"), u"/src/res")));
}

TEST(AppStart, ThemeIsFusionWithTheApplicationName) {
  // The test relies on a QApplication created before it runs; the cast gives null for a plain
  // QCoreApplication.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(nullptr, app);
  InitUiTheme(*app);
  EXPECT_EQ(QStringLiteral("fusion"), app->style()->name().toLower());
  EXPECT_EQ(QStringLiteral("Brenko Trail Desk"), QCoreApplication::applicationName());
}

}  // namespace
}  // namespace btd
