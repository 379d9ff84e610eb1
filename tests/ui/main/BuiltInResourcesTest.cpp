// The program carries its string tables inside itself: started from any folder, with the source tree
// out of its reach, it shows its texts.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <fstream>
#include <iterator>
#include <string>

#include "fakes/ScratchFolder.h"
#include "fakes/TestPaths.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/main/CroamFolio_prjApp.h"

namespace btd {
namespace {

QByteArray ReadWhole(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(BuiltInResources, AProgramFolderWithoutResourcesGetsTheBuiltInTables) {
  testing::ScratchFolder program;
  ASSERT_TRUE(program.ok());
  const std::u16string folder = FindStringFolder(program.Wide(), kBuiltInResources);
  EXPECT_EQ(u":/strings", folder);

  // Each built-in table is the source tree's file byte for byte, and every one of them is there.
  const QDir source(QString::fromStdString(testing::SourcePath("res/strings")));
  const QStringList names = source.entryList(QStringList() << QStringLiteral("*.txt"), QDir::Files, QDir::Name);
  ASSERT_EQ(15, names.size());
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray shipped = ReadWhole(source.filePath(name));
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_EQ(shipped, ReadWhole(QDir(Qs(folder)).filePath(name)));
  }

  // The main window's buttons read through the tables loaded from there, as the source files have them.
  UiResourceManager manager;
  EXPECT_EQ(15, manager.LoadFolder(folder));
  for (uint16_t lang : {uint16_t{1033}, uint16_t{1031}}) {
    StringTable table;
    ASSERT_TRUE(table.LoadFile(U16(source.filePath(QString::number(lang) + QStringLiteral(".txt")))));
    for (unsigned id : {367u, 412u}) {  // "Save to file", "Read from file..."
      std::u16string expected;
      std::u16string got;
      ASSERT_TRUE(table.Find(id, &expected)) << lang << " " << id;
      ASSERT_FALSE(expected.empty()) << lang << " " << id;
      ASSERT_TRUE(manager.LoadString(id, lang, &got)) << lang << " " << id;
      EXPECT_EQ(expected, got) << lang << " " << id;
    }
  }
}

TEST(BuiltInResources, TheProgramNamesNoFolderOfTheSourceTreesResources) {
  std::ifstream in(testing::ProgramPath(), std::ios::binary);
  ASSERT_TRUE(in.good());
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 100000u);
  EXPECT_EQ(std::string::npos, bytes.find(testing::SourcePath("res"))) << "a path into the source tree is compiled in";
}

}  // namespace
}  // namespace btd
