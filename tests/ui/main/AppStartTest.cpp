#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QString>
#include <QStyle>

#include "base/SettingsStore.h"
#include "base/TimeZoneList.h"
#include "fakes/PinnedTimeZone.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TestText.h"
#include "platform/Registry.h"
#include "ui/main/CroamFolio_prjApp.h"

namespace btd {
namespace {

std::string StartN(const std::u16string& s) { return testing::Utf8(s); }

TEST(AppStart, DataRootIsMadeOnceAndEndsWithASlash) {
  testing::ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  std::u16string withSlash = folder.Wide("Documents/");
  EXPECT_EQ(StartN(withSlash), StartN(PrepareDataRoot(withSlash)));  // created, one level
  EXPECT_TRUE(folder.Exists("Documents"));
  EXPECT_EQ(StartN(withSlash), StartN(PrepareDataRoot(folder.Wide("Documents"))));  // a slash is appended
  folder.WriteFile("plain", "x");
  EXPECT_EQ("", StartN(PrepareDataRoot(folder.Wide("plain"))));            // a file is no data root
  EXPECT_EQ("", StartN(PrepareDataRoot(folder.Wide("no/such/deeper/"))));  // only one level is made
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
  EXPECT_EQ("/src/res/strings", StartN(FindStringFolder(folder.Wide("bin"), u"/src/res")));
  folder.MakeDir("bin/res/strings");
  EXPECT_EQ(StartN(folder.Wide("bin/res/strings")), StartN(FindStringFolder(folder.Wide("bin"), u"/src/res")));
}

TEST(AppStart, ThemeIsFusionWithTheApplicationName) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(nullptr, app);
  InitUiTheme(*app);
  EXPECT_EQ(QStringLiteral("fusion"), app->style()->name().toLower());
  EXPECT_EQ(QStringLiteral("Brenko Trail Desk"), QCoreApplication::applicationName());
}

// The window system appends a display name that was set to every window's title (" — Brenko Trail
// Desk"), cutting short dialogs' titles; left unset, the display name only follows the application
// name, and a dialog's title is its own caption.
TEST(AppStart, NoDisplayNameIsAppendedToTitles) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(nullptr, app);
  InitUiTheme(*app);
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("probe"));
  const QString display = QGuiApplication::applicationDisplayName();
  QCoreApplication::setApplicationName(name);
  EXPECT_EQ(QStringLiteral("probe"), display) << "a display name was set";
}

}  // namespace
}  // namespace btd

namespace btd {
namespace {

REG_TZI_FORMAT Tzi(int bias, int standardBias, int daylightBias) {
  REG_TZI_FORMAT t;
  t.Bias = bias;
  t.StandardBias = standardBias;
  t.DaylightBias = daylightBias;
  return t;
}

TEST(DisplayTimeZoneBias, BaseBiasPlusDaylightBiasWhenDaylightSavingIsOn) {
  TimeZoneList zones;
  zones.rows.resize(2);
  std::u16string perth = u"W. Australia Standard Time";
  std::u16string odd = u"Odd Standard Time";
  std::copy(perth.begin(), perth.end(), zones.rows[0].standardName);
  zones.rows[0].tzi = Tzi(-480, 0, -60);
  std::copy(odd.begin(), odd.end(), zones.rows[1].standardName);
  zones.rows[1].tzi = Tzi(300, 15, -60);
  struct Case {
    const char16_t* name;
    bool daylight;
    int bias;
  } cases[] = {
      {u"W. Australia Standard Time", false, -480},
      {u"W. Australia Standard Time", true, -540},
      {u"Odd Standard Time", false, 300},  // the standard bias is never added
      {u"Odd Standard Time", true, 240},
      {u"w. australia standard time", true, 0},  // names compare exactly
      {u"Nowhere Standard Time", true, 0},
      {u"", true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bias, ComputeDisplayTimeZoneBias(zones, WideString(c.name), c.daylight))
        << QString::fromUtf16(c.name).toStdString() << " " << c.daylight;
  }
}

// With the machine's own list, through the settings store.
TEST(DisplayTimeZoneBias, InitStoresTheBiasOfThePresetZone) {
  testing::ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  SetRegistryRoot(folder.path().string());
  TimeZoneList zones;
  ASSERT_TRUE(zones.Load());
  const TimeZoneEntry* withDaylight = nullptr;
  for (const TimeZoneEntry& row : zones.rows) {
    if (row.tzi.DaylightBias != 0 && row.tzi.Bias != 0) {
      withDaylight = &row;
      break;
    }
  }
  ASSERT_NE(nullptr, withDaylight);
  ASSERT_TRUE(SetPresetDispTimeZone(WideString(withDaylight->standardName)));
  ASSERT_TRUE(SetDaylightSaving(false));
  InitDisplayTimeZoneBias();
  EXPECT_EQ(withDaylight->tzi.Bias, GetTimeZoneBias());
  ASSERT_TRUE(SetDaylightSaving(true));
  InitDisplayTimeZoneBias();
  EXPECT_EQ(withDaylight->tzi.Bias + withDaylight->tzi.DaylightBias, GetTimeZoneBias());
  ASSERT_TRUE(SetPresetDispTimeZone(WideString(u"Nowhere Standard Time")));
  InitDisplayTimeZoneBias();
  EXPECT_EQ(0, GetTimeZoneBias());
  SetRegistryRoot(std::string());
}

// A first start in Berlin: the box follows the zone's summer time and the start-up's bias holds it.
TEST(DisplayTimeZoneBias, AFirstStartInBerlinStoresTheSummerBias) {
  testing::ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  SetRegistryRoot(folder.path().string());
  for (const auto& [zone, bias] : {std::pair<const char*, int>{"Europe/Berlin", -120}, {"Asia/Tokyo", -540}}) {
    SCOPED_TRACE(zone);
    testing::PinnedTimeZone pinned(zone);
    InitDisplayTimeZoneBias();
    EXPECT_EQ(bias, GetTimeZoneBias());
  }
  // The start-up stores no box: a later zone still decides until the user ticks or clears it.
  EXPECT_EQ(std::string::npos, folder.ReadFile("registry.reg").find("DaylightSaving"));
  SetRegistryRoot(std::string());
}

}  // namespace
}  // namespace btd
