/*
 * Drives the Options dialog through its controls, found by number, and compares the outcome with
 * the stored settings, the events listeners receive and the texts on screen. A typical test stores
 * values first, then builds the dialog and calls EnsureInitialized, since the controls are filled
 * from what is stored at that time; it then works the controls and ends with OnOK or reject. A
 * picked language takes effect at once and survives Cancel, while units, minutes and zone are
 * checked after OnOK. The language tables, main window pointer and project are global to the
 * process, so what a test puts there has to be taken out again.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/SettingsStore.h"
#include "base/TimeZoneList.h"
#include "fakes/ScopedHook.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "log/PointGridColumns.h"
#include "platform/UiText.h"
#include "store/ProjectFixture.h"
#include "store/ProjectListener.h"
#include "store/ProjectMgr.h"
#include "ui/common/QtText.h"
#include "ui/common/QtTranslations.h"
#include "ui/common/UiLanguage.h"
#include "ui/common/UiStrings.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/COptionsDlg.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/main/OptionsService.h"

namespace btd {
namespace {

std::string OptionsN(const QString& s) { return s.toStdString(); }

// Reads the settings file from disk, so a test can prove that a value was written out and not
// merely remembered by its getter. A file that cannot be opened gives an empty string, which makes
// the searches for a setting fail.
std::string HiveText(const TempSettingsRoot& root) {
  std::ifstream in(root.HiveFile(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every event with its sender and the int its payload points to.
struct EventLog {
  struct Entry {
    int sender;
    int code;
    // 0 when the event is not one of the two known to carry an int, or when its payload is null,
    // so a 0 alone does not prove that a value was sent.
    int value;
  };
  std::vector<Entry> entries;
  int id;
  // Registration hands out the address of this object, so a log must stay where it was built: a
  // copy would not receive events, and its destructor would unregister the same id a second time.
  EventLog() {
    id = RegisterProjectListener(
        [](int sender, int code, void* payload, void* user) {
          // The payload is an untyped pointer whose meaning depends on the code. It is read as an
          // int for these two events only; reading another event's payload that way could misread
          // memory.
          const bool hasInt = code == PEV_UNITS_CHANGED || code == PEV_TIMEZONE_CHANGED;
          static_cast<EventLog*>(user)->entries.push_back(
              {sender, code, hasInt && payload ? *static_cast<int*>(payload) : 0});
        },
        this);
  }
  // Has to happen before the entries go away, because the listener would otherwise write through a
  // dangling pointer at the next event.
  ~EventLog() { UnregisterProjectListener(id); }
  // Keeps the order of arrival, so comparing the result with a list checks the sequence of events
  // as well as their number.
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const Entry& e : entries) {
      codes.push_back(e.code);
    }
    return codes;
  }
};

class OptionsDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    SetDisplayLanguage(kLangEnglishUs);
    // A fatal failure in SetUp keeps the test body from running, so the tests can index the zones
    // without checking them again.
    ASSERT_TRUE(zones_.Load());
    ASSERT_GE(zones_.GetSize(), 2);
  }
  void TearDown() override {
    // The resource manager outlives the test, and tables replaced by one test would otherwise show
    // up in the next.
    UiResourceManager::Get().Clear();
    SwitchUiLanguage(kLangEnglishUs);  // Qt's own texts too
  }
  // A zone whose base bias differs from the first row's.
  const TimeZoneEntry& OtherZone() {
    // The reference returned points into zones_, so it stays good for as long as the fixture lives
    // and the list is not reloaded.
    for (const TimeZoneEntry& row : zones_.rows) {
      if (row.tzi.Bias != zones_[0].tzi.Bias) {
        return row;
      }
    }
    // Reached when the rows all share one bias. Row 1 exists because SetUp insists on at least
    // two.
    return zones_[1];
  }
  static void SelectZone(COptionsDlg& dlg, const char16_t* standardName) {
    auto* combo = dlg.Control<QComboBox>(1145);
    // Looks the zone up by the standard name kept as item data, since the visible text changes
    // with the language. An unknown name gives -1, which clears the selection and trips the
    // assertion below; that assertion leaves only this helper, and the calling test runs on.
    combo->setCurrentIndex(combo->findData(Qs(standardName)));
    ASSERT_GE(combo->currentIndex(), 0);
  }

  // Built before SetUp and destroyed after TearDown, so it is in place for the settings either of
  // them writes.
  TempSettingsRoot settings_;
  TimeZoneList zones_;
};

TEST_F(OptionsDlgTest, OpensWithTheStoredValues) {
  SetDistanceUnit(1);
  SetLatLongUnit(1);
  SetSeparateTrackMinute(25);
  // A zone other than the first row, so that a dialog which merely showed its first entry would
  // not pass.
  SetPresetDispTimeZone(WideString(OtherZone().standardName));
  SetDaylightSaving(true);
  COptionsDlg dlg;
  dlg.EnsureInitialized();
  EXPECT_EQ(QStringLiteral("Options"), dlg.windowTitle());
  auto* unit = dlg.Control<QComboBox>(1138);
  ASSERT_EQ(2, unit->count());
  EXPECT_EQ(QStringLiteral("Imperial"), unit->currentText());
  EXPECT_FALSE(dlg.Control<QRadioButton>(1139)->isChecked());
  EXPECT_TRUE(dlg.Control<QRadioButton>(1140)->isChecked());
  EXPECT_EQ(QStringLiteral("25"), dlg.Control<QLineEdit>(1175)->text());
  auto* zone = dlg.Control<QComboBox>(1145);
  EXPECT_EQ(zones_.GetSize(), zone->count());
  EXPECT_EQ(Qs(OtherZone().standardName), zone->currentData().toString());
  // The rows are sorted by their visible text without regard to case, so a row number in the combo
  // is not an index into zones_.
  for (int i = 1; i < zone->count(); ++i) {
    EXPECT_LE(QString::compare(zone->itemText(i - 1), zone->itemText(i), Qt::CaseInsensitive), 0) << i;
  }
  EXPECT_TRUE(dlg.Control<QCheckBox>(1425)->isChecked());
  auto* language = dlg.Control<QComboBox>(1232);
  ASSERT_EQ(15, language->count());
  EXPECT_EQ(QStringLiteral("English"), language->itemText(0));
  EXPECT_EQ(QString::fromUtf8("Русский язык / Russian"), language->itemText(13));
  EXPECT_EQ(3082, language->itemData(14).toInt());
  EXPECT_EQ(0, language->currentIndex());
  EXPECT_EQ(UiText(143), dlg.Control<QGroupBox>(1141)->title());
}

TEST_F(OptionsDlgTest, PickingALanguageThenCancelKeepsItAndRetitlesTheMainWindow) {
  StringTable german;
  // A tiny table in place of the shipped one, each line an id, a tab and the text. Id 61194
  // supplies both the dialog's title and the caption of button 1017, which is how one word can be
  // checked in both places.
  german.Parse("61194\tOptionen\n61195\tJa\n143\tEinheiten\n93\tMetrisch\n94\tZöllig\n");
  UiResourceManager::Get().SetTable(1031, german);
  StringTable italian;
  italian.Parse("61194\tOpzioni\n93\tMetrico\n94\tImperiale\n");
  UiResourceManager::Get().SetTable(1040, italian);
  // Selects the second unit row. The item list is refilled at each pick, and a refill that lost
  // the selection would not leave index 1.
  SetDistanceUnit(1);
  CroamFolio_prjDlg main;
  main.EnsureInitialized();
  // A global pointer to a local window: it is cleared after the click, before the window is
  // destroyed.
  SetMainWindow(&main);
  testing::ScriptedPrompter prompter;
  QString titleAfterPick;
  QStringList germanUnits, italianUnits;
  int unitSelected = -1;
  auto itemsOf = [](QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
      items << list->itemText(i);
    }
    return items;
  };
  // Stands in for the user while the dialog is open. It runs inside the click on button 1017, so
  // the captured variables are filled by the time that click returns. Italian comes between two
  // picks of German to show that already translated items are replaced again, and German is last
  // because the checks afterwards expect 1031.
  prompter.AnswerDialog([&](BtdDialog& d) {
    auto* language = d.Control<QComboBox>(1232);
    language->setCurrentIndex(language->findData(1031));
    titleAfterPick = d.windowTitle();
    germanUnits = itemsOf(d.Control<QComboBox>(1138));
    language->setCurrentIndex(language->findData(1040));
    italianUnits = itemsOf(d.Control<QComboBox>(1138));
    unitSelected = d.Control<QComboBox>(1138)->currentIndex();
    language->setCurrentIndex(language->findData(1031));
    // Leaves by the Cancel path, so the language found in the settings afterwards can only have
    // been stored by the pick itself.
    d.reject();
    return d.result();
  });
  main.Button(1017)->click();
  SetMainWindow(nullptr);
  EXPECT_EQ(std::vector<std::string>{"btd::COptionsDlg"}, prompter.dialogClasses);
  EXPECT_EQ(QStringLiteral("Optionen"), titleAfterPick);
  // The unit items follow each language picked, the selection staying where it was.
  EXPECT_EQ(QStringList({QStringLiteral("Metrisch"), QString::fromUtf8("Zöllig")}), germanUnits);
  EXPECT_EQ(QStringList({QStringLiteral("Metrico"), QStringLiteral("Imperiale")}), italianUnits);
  EXPECT_EQ(1, unitSelected);
  EXPECT_EQ(QStringLiteral("Optionen"), main.Button(1017)->text());
  EXPECT_EQ(1031, GetDisplayLanguage());
  EXPECT_EQ(1031, UiResourceManager::Get().GetDesiredLanguage());
  EXPECT_NE(std::string::npos, HiveText(settings_).find("\"DisplayLanguage\"=\"1031\"")) << HiveText(settings_);
}

// A language picked in Options re-titles every column of both grids of the main window at once, the
// point grid's with its unit suffixes.
TEST_F(OptionsDlgTest, PickingALanguageRetitlesEveryColumnOfBothGrids) {
  testing::ProjectFixture fx;
  ASSERT_TRUE(fx.Open());
  // Set before the main window is built, so that its grids start with a project to show.
  GetProjectMgr()->project = fx.project();
  fx.MakeLine(u"Morning", 4);
  CroamFolio_prjDlg main;
  main.EnsureInitialized();
  SetMainWindow(&main);
  // The models are fetched before the language changes and read after it, so the headers must
  // change in these same models. Both stay usable because the main window lives to the end of the
  // test.
  QAbstractItemModel* tracks = main.TrackGrid()->model();
  QAbstractItemModel* points = main.PointGrid()->model();
  ASSERT_EQ(11, tracks->columnCount());
  ASSERT_GT(points->columnCount(), 10);
  {
    testing::ScriptedPrompter prompter;
    prompter.AnswerDialog([](BtdDialog& d) {
      auto* language = d.Control<QComboBox>(1232);
      language->setCurrentIndex(language->findData(1031));
      d.reject();
      return d.result();
    });
    main.Button(1017)->click();
  }
  SetMainWindow(nullptr);
  // The project comes from the fixture object, which goes away at the end of the test; the global
  // pointer must not outlast it.
  GetProjectMgr()->project = nullptr;

  StringTable german;
  // The expected words are read straight from the German file and not through the current UI
  // language, so a switch that did nothing cannot make both sides agree in English.
  ASSERT_TRUE(german.LoadFile(testing::SourcePathU16("res/strings/1031.txt")));
  auto germanText = [&german](unsigned id) {
    std::u16string text;
    german.Find(id, &text);
    return text;
  };
  const unsigned trackTitles[] = {234, 235, 236, 249, 237, 505, 346, 248, 253, 506};
  // Column 0 has no entry in the list, hence the shift by one: column 6 takes trackTitles[5], id
  // 505, and column 9 takes trackTitles[8], id 253.
  for (int c = 1; c < 11; ++c) {
    EXPECT_EQ(Qs(germanText(trackTitles[c - 1])), tracks->headerData(c, Qt::Horizontal).toString()) << c;
  }
  // Maps a visible position to the column it shows. Titles must be looked up through it, because
  // position i need not be column i.
  const std::vector<int>& shown = main.PointGrid()->Model()->Columns();
  ASSERT_EQ(static_cast<size_t>(points->columnCount()), shown.size());
  for (int i = 0; i < points->columnCount(); ++i) {
    EXPECT_EQ(Qs(PointColumnTitle(shown[i], main.PointGrid()->Model()->Settings().units, germanText)),
              points->headerData(i, Qt::Horizontal).toString())
        << i;
  }
  // Spot checks against the table's own words.
  EXPECT_EQ(QStringLiteral("POI-Anzahl"), tracks->headerData(6, Qt::Horizontal).toString());
  // Literal words catch what the loops above cannot, such as expected and actual texts that are
  // both empty.
  EXPECT_EQ(QStringLiteral("Linienbreite"), tracks->headerData(9, Qt::Horizontal).toString());
  EXPECT_EQ(QStringLiteral("Ortszeit"), points->headerData(3, Qt::Horizontal).toString());
}

// The zones carry their names in the UI language, from the system's zone data and, for the fixed
// offsets, the string table; picking a language renames them at once and keeps the chosen zone.
TEST_F(OptionsDlgTest, ZoneNamesFollowTheLanguage) {
  testing::ScopedHook texts(SetUiTextLoader, [](unsigned id) { return LoadUiString(id); });  // as at start
  SetPresetDispTimeZone(WideString(u"W. Europe Standard Time"));
  COptionsDlg dlg;
  dlg.EnsureInitialized();
  auto* zone = dlg.Control<QComboBox>(1145);
  // Searches afresh at each call, because renaming the zones also sorts them again and an earlier
  // row number would point at another zone. A zone that is missing yields an empty text.
  auto textOf = [zone](const char16_t* name) { return zone->itemText(zone->findData(Qs(name))); };
  ASSERT_GE(zone->findData(QStringLiteral("W. Europe Standard Time")), 0);
  ASSERT_GE(zone->findData(QStringLiteral("UTC")), 0);
  EXPECT_EQ(QStringLiteral("(UTC) Coordinated Universal Time"), textOf(u"UTC"));
  const QString english = textOf(u"W. Europe Standard Time");
  EXPECT_TRUE(english.startsWith(QStringLiteral("(UTC+01:00) "))) << OptionsN(english);
  EXPECT_EQ(QStringLiteral("W. Europe Standard Time"), zone->currentData().toString());
  auto* language = dlg.Control<QComboBox>(1232);
  language->setCurrentIndex(language->findData(1031));
  EXPECT_EQ(QStringLiteral("(UTC) Koordinierte Weltzeit"), textOf(u"UTC"));
  const QString german = textOf(u"W. Europe Standard Time");
  EXPECT_TRUE(german.startsWith(QStringLiteral("(UTC+01:00) "))) << OptionsN(german);
  EXPECT_NE(english, german);
  EXPECT_TRUE(german.contains(QString::fromUtf8("Mitteleuropäische"))) << OptionsN(german);
  // The cities too are the language's own, and a zone without a name of its own is named by its country.
  const QString warsaw = textOf(u"Central European Standard Time");
  EXPECT_TRUE(warsaw.endsWith(QStringLiteral(" (Warschau)"))) << OptionsN(warsaw);
  const QString istanbul = textOf(u"Turkey Standard Time");
  EXPECT_TRUE(istanbul.contains(QString::fromUtf8("Türkei"))) << OptionsN(istanbul);
  language->setCurrentIndex(language->findData(1041));
  const QString tokyo = textOf(u"Tokyo Standard Time");
  EXPECT_TRUE(tokyo.contains(QString::fromUtf8("(東京)"))) << OptionsN(tokyo);
  EXPECT_FALSE(tokyo.contains(QStringLiteral("Tokyo"))) << OptionsN(tokyo);
  // Back from Japanese to German, so the selection and the sort order are checked after three
  // renamings and not just one.
  language->setCurrentIndex(language->findData(1031));
  EXPECT_EQ(QStringLiteral("W. Europe Standard Time"), zone->currentData().toString());
  for (int i = 1; i < zone->count(); ++i) {
    EXPECT_LE(QString::compare(zone->itemText(i - 1), zone->itemText(i), Qt::CaseInsensitive), 0) << i;
  }
}

TEST_F(OptionsDlgTest, OkWithAChangedZoneSends17Then13AndStoresTheBias) {
  SetPresetDispTimeZone(WideString(zones_[0].standardName));
  SetDaylightSaving(false);
  const TimeZoneEntry& target = OtherZone();
  EventLog log;
  // Daylight saving gets ticked below, so the daylight part is added to the base. Biases are
  // minutes to add to local time to reach UTC: a zone with -60 and a daylight part of -60 gives
  // -120.
  const int bias = target.tzi.Bias + target.tzi.DaylightBias;
  {
    COptionsDlg dlg;
    dlg.EnsureInitialized();
    SelectZone(dlg, target.standardName);
    dlg.Control<QCheckBox>(1425)->setChecked(true);
    dlg.OnOK();
    EXPECT_EQ(IDOK, dlg.result());
    // Fatal on a mismatch because the next lines index both entries. The dialog reports the zone
    // first, then the options service reports the units, and the inner block keeps the dialog
    // alive while its listener id is compared.
    ASSERT_EQ((std::vector<int>{PEV_TIMEZONE_CHANGED, PEV_UNITS_CHANGED}), log.Codes());
    EXPECT_EQ(dlg.GetListenerId(), log.entries[0].sender);
    EXPECT_EQ(bias, log.entries[0].value);
    EXPECT_EQ(GetOptionsService()->GetListenerId(), log.entries[1].sender);
  }
  EXPECT_EQ(bias, GetTimeZoneBias());
  EXPECT_EQ(std::u16string(target.standardName), std::u16string(GetPresetDispTimeZone().GetBuffer()));
  EXPECT_TRUE(GetDaylightSaving());
  const std::string hive = HiveText(settings_);
  EXPECT_NE(std::string::npos, hive.find("\"TimeZoneBias\"=\"" + std::to_string(bias) + "\"")) << hive;
}

TEST_F(OptionsDlgTest, OkWithoutAZoneChangeOrWithoutASelectionSendsOnly13) {
  SetPresetDispTimeZone(WideString(zones_[0].standardName));
  SetDaylightSaving(false);
  // A marker that differs from any real zone's bias: if it is still there after OK, the bias was
  // not worked out again.
  SetTimeZoneBias(12345);
  // Neither pass is meant to change the stored zone, so the second starts from the same state as
  // the first. The log is new in each pass and holds that pass's events alone.
  for (bool clearSelection : {false, true}) {
    EventLog log;
    COptionsDlg dlg;
    dlg.EnsureInitialized();
    if (clearSelection) {
      // Leaves the combo with no row chosen. OK must then keep the stored zone name instead of
      // replacing it with an empty one.
      dlg.Control<QComboBox>(1145)->setCurrentIndex(-1);
    }
    dlg.OnOK();
    EXPECT_EQ(std::vector<int>{PEV_UNITS_CHANGED}, log.Codes()) << clearSelection;
    EXPECT_EQ(12345, GetTimeZoneBias());
    EXPECT_EQ(std::u16string(zones_[0].standardName), std::u16string(GetPresetDispTimeZone().GetBuffer()));
  }
}

TEST_F(OptionsDlgTest, OkStoresUnitFormatAndMinutes) {
  struct Case {
    int unitIndex;
    bool degrees;
    const char* minutes;
    int storedMinutes;
  } cases[] = {{1, true, "45", 45}, {0, false, "12min", 12}, {1, false, "abc", 0}, {0, true, " 7", 7}};
  for (const Case& c : cases) {
    EventLog log;
    COptionsDlg dlg;
    dlg.EnsureInitialized();
    dlg.Control<QComboBox>(1138)->setCurrentIndex(c.unitIndex);
    dlg.Control<QRadioButton>(c.degrees ? 1140 : 1139)->click();
    dlg.Control<QLineEdit>(1175)->setText(QString::fromLatin1(c.minutes));
    dlg.OnOK();
    EXPECT_EQ(c.unitIndex, GetDistanceUnit()) << c.minutes;
    EXPECT_EQ(c.degrees ? 1 : 0, GetLatLongUnit()) << c.minutes;
    EXPECT_EQ(c.storedMinutes, GetSeparateTrackMinute()) << c.minutes;
    // The zone is left alone here, so one event is expected, and its int is the unit's row index,
    // the same number that is stored.
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ(c.unitIndex, log.entries[0].value);
    EXPECT_TRUE(dlg.Control<QRadioButton>(c.degrees ? 1140 : 1139)->isChecked());
    EXPECT_FALSE(dlg.Control<QRadioButton>(c.degrees ? 1139 : 1140)->isChecked());
  }
}

TEST_F(OptionsDlgTest, ClickingTheTickedRadioKeepsItTicked) {
  SetLatLongUnit(0);
  COptionsDlg dlg;
  dlg.EnsureInitialized();
  // A click on a button that is already on must not act as a toggle, which would leave neither
  // format chosen.
  dlg.Control<QRadioButton>(1139)->click();
  EXPECT_TRUE(dlg.Control<QRadioButton>(1139)->isChecked());
  EXPECT_FALSE(dlg.Control<QRadioButton>(1140)->isChecked());
  EXPECT_EQ(0, dlg.GetLatLongUnitValue());
}

TEST_F(OptionsDlgTest, OtherLatLongValuesLeaveBothRadiosAsTheyAre) {
  // The two radios stand for 0 and 1. Any other stored number ticks neither, so the dialog does
  // not pretend that one of them is in force.
  SetLatLongUnit(5);
  COptionsDlg dlg;
  dlg.EnsureInitialized();
  EXPECT_FALSE(dlg.Control<QRadioButton>(1139)->isChecked());
  EXPECT_FALSE(dlg.Control<QRadioButton>(1140)->isChecked());
}

TEST_F(OptionsDlgTest, AnUnlistedStoredLanguageShowsEnglishAndOkKeepsIt) {
  SetDisplayLanguage(2057);
  COptionsDlg dlg;
  dlg.EnsureInitialized();
  EXPECT_EQ(0, dlg.Control<QComboBox>(1232)->currentIndex());
  dlg.OnOK();
  EXPECT_EQ(2057, GetDisplayLanguage());
}

TEST_F(OptionsDlgTest, WithoutAStoredLanguageTheSystemLanguagePicksTheRow) {
  struct Case {
    uint16_t system;
    // The row the dialog should select. Variants can share one, as 2052 and 1028 both give 1028
    // and 1034 gives 3082, while 2057, 1046 and 1042 fall back to English, 1033.
    uint16_t preferred;
  } cases[] = {{2052, 1028}, {1028, 1028}, {1031, 1031}, {3082, 3082}, {1034, 3082},
               {2057, 1033}, {1046, 1033}, {1042, 1033}, {1054, 1054}, {1049, 1049}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.preferred, OptionsLanguageForSystem(c.system)) << c.system;
  }
  // The system language is fixed for the process: the dialog must pick the row it maps to.
  SetDisplayLanguage(0);
  {
    COptionsDlg dlg;
    dlg.EnsureInitialized();
    EXPECT_EQ(OptionsLanguageForSystem(GetSystemUiLanguage()), dlg.Control<QComboBox>(1232)->currentData().toInt());
  }
  // Showing a row suggested by the system is not a choice: opening and closing the dialog without
  // OK leaves the setting at zero.
  EXPECT_EQ(0, GetDisplayLanguage());
}

TEST_F(OptionsDlgTest, ApplySwitchesTheLanguageOnlyWhenItDiffers) {
  OptionsService* service = GetOptionsService();
  OptionsValues values;
  values.distanceUnit = 1;
  values.latLongUnit = 0;
  values.separateTrackMinutes = 30;
  values.displayLanguage = 1031;
  CommandResult* result = service->Apply(values);
  EXPECT_EQ(1, result->status);
  EXPECT_EQ(u"true", result->ReturnText());
  EXPECT_EQ(1031, GetDisplayLanguage());
  EXPECT_EQ(1031, UiResourceManager::Get().GetDesiredLanguage());
  // The second call passes the language already in force and returns the very same result object.
  // The service reuses it, so a caller should read a result before applying again.
  EXPECT_EQ(result, service->Apply(values));
  EXPECT_EQ(30, GetSeparateTrackMinute());
}

}  // namespace
}  // namespace btd
