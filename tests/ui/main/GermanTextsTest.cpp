// Every window, message box and file dialog of the program opened in German and in English: no text
// that the user sees in German equals its English one, bar names (formats, sentences, model names),
// numbers and units. The windows are walked control by control, so a control or a message that is
// added later is checked without a change here.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/job/GPSDeviceJob.h"
#include "device/job/LogFormatDevice.h"
#include "device/job/gpsCmdObj.h"
#include "device/progress/DeviceProgress.h"
#include "device/records/DeviceInfo.h"
#include "fakes/DriveDialogFixture.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "ui/AnsweringLogger.h"
#include "ui/GridTestUtil.h"
#include "ui/UiProjectFixture.h"
#include "ui/common/CDlgDoubleCinfirm.h"
#include "ui/common/CDlgNumPad.h"
#include "ui/common/QtText.h"
#include "ui/common/QtTranslations.h"
#include "ui/common/UiPrompter.h"
#include "ui/drive/CDlgMsdReadLog.h"
#include "ui/drive/CDlgW36kSetting.h"
#include "ui/drive/Dlg5200KRConfig.h"
#include "ui/drive/Dlg5200MVConfig.h"
#include "ui/drive/Dlg5300LJConfig.h"
#include "ui/drive/Dlg640KRConfig.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/main/CAboutBrenkoDlg.h"
#include "ui/main/COptionsDlg.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/main/ReadFromFileCmd.h"
#include "ui/main/SaveToFileCmd.h"
#include "ui/progress/ProgressWindow.h"
#include "ui/serial/CCheckPasswordDlg.h"
#include "ui/serial/CGPSConfigDlg.h"
#include "ui/serial/CLogFormatSettingDlg.h"
#include "ui/serial/CSetPasswordDlg.h"
#include "ui/serial/dlgGPSModelSelect.h"

namespace btd {
namespace {

using testing::N;

// The Windows language identifier of German as written in Germany, 0x0407.
constexpr uint16_t kGerman = 1031;

// One text as the user sees it, with where it stands.
struct Shown {
  // The key that pairs an English text with its German one, so it is built from object names,
  // class names and positions and not from a translated text.
  std::string where;
  QString text;
};
using ShownTexts = std::vector<Shown>;

// Words that are the same in both languages because they are names: formats, sentences, fields of
// the logger's records, units, the program's and the makers' names, and the few words German writes
// as English does.
bool IsNameWord(const QString& word) {
  // The lookup takes the whole word and minds the case. An entry clears that word in every window,
  // but not the words beside it: "GPX" passes alone, while "GPX File" still fails on "File".
  static const std::set<QString> kNames = {
      QStringLiteral("GPX"),   QStringLiteral("NMEA"),   QStringLiteral("KML"),        QStringLiteral("CSV"),
      QStringLiteral("UTC"),   QStringLiteral("GPS"),    QStringLiteral("AGPS"),       QStringLiteral("A"),
      QStringLiteral("POI"),   QStringLiteral("RCR"),    QStringLiteral("DSTA"),       QStringLiteral("DAGE"),
      QStringLiteral("DOP"),   QStringLiteral("PDOP"),   QStringLiteral("HDOP"),       QStringLiteral("VDOP"),
      QStringLiteral("NSAT"),  QStringLiteral("SID"),    QStringLiteral("SNR"),        QStringLiteral("GGA"),
      QStringLiteral("GLL"),   QStringLiteral("GSA"),    QStringLiteral("GSV"),        QStringLiteral("RMC"),
      QStringLiteral("VTG"),   QStringLiteral("ZDA"),    QStringLiteral("OK"),         QStringLiteral("COM"),
      QStringLiteral("km"),    QStringLiteral("h"),      QStringLiteral("mph"),        QStringLiteral("m"),
      QStringLiteral("ft"),    QStringLiteral("Brenko"), QStringLiteral("Trail"),      QStringLiteral("Desk"),
      QStringLiteral("N"),     QStringLiteral("S"),      QStringLiteral("E"),          QStringLiteral("W"),
      QStringLiteral("X"),     QStringLiteral("Y"),      QStringLiteral("Z"),          QStringLiteral("Bluetooth"),
      QStringLiteral("Track"), QStringLiteral("Index"),  QStringLiteral("Navigation"), QStringLiteral("Imperial"),
      QStringLiteral("Smart"), QStringLiteral("Log"),    QStringLiteral("Version"),    QStringLiteral("English"),
      QStringLiteral("Hz"),    QStringLiteral("G"),      QStringLiteral("Info"),       QStringLiteral("Status"),
      QStringLiteral("FW"),    QStringLiteral("BLE"),    QStringLiteral("SN"),         QStringLiteral("Bootloader"),
  };
  // A word with a digit in it is a model name or a number ("RK-5200KR", "5Hz", "COM7").
  static const QRegularExpression digit(QStringLiteral("[0-9]"));
  return kNames.count(word) != 0 || word.contains(digit);
}

// True when a text needs no translation: nothing in it but names, numbers, printf conversions and
// signs. A word in capitals is an abbreviation or a model's name ("GPS", "DN", "C").
bool IsOnlyNames(QString text) {
  // Conversions go first, or their letter would be read as a word: "%d km/h" becomes " km/h",
  // whose words "km" and "h" are both in the list.
  static const QRegularExpression conversions(QStringLiteral("%[-+0-9.]*[a-zA-Z%]"));
  text.remove(conversions);
  // Unicode properties make umlauts count as letters, so "für" stays one word and does not fall
  // apart at the "ü". The hyphen belongs to a word here; the loop below splits at it.
  static const QRegularExpression words(QStringLiteral("[\\w-]+"), QRegularExpression::UseUnicodePropertiesOption);
  // The second comparison demands at least one letter that has a case. Without it a word of signs
  // or of a script without capitals would equal its own upper case and pass as an abbreviation.
  auto isName = [](const QString& word) {
    return IsNameWord(word) || (word == word.toUpper() && word != word.toLower());
  };
  for (auto it = words.globalMatch(text); it.hasNext();) {
    const QString word = it.next().captured();
    // Starts as true so that a lone hyphen, which splits into no parts, passes as a sign.
    bool allNames = true;
    // In "RK-5200KR" the part "RK" passes by its capitals and "5200KR" by its digits.
    for (const QString& part : word.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
      allNames = allNames && isName(part);
    }
    // The unsplit word gets a second chance: in "Mini-2" the part "Mini" is no name, but the word
    // as a whole has a digit and passes.
    if (!allNames && !isName(word)) {
      return false;
    }
  }
  // Also reached when the text has no words, as with ">>" or an empty caption.
  return true;
}

// A time zone that the system's zone data names by its place alone, "(UTC+03:00) Amman": the place's
// name, the same in both languages.
bool IsZoneNamedByPlace(const QString& text) {
  // The pattern is anchored at both ends and allows no brackets after the offset, so "(UTC+01:00)
  // Central European Standard Time (Berlin)" does not match and has to be translated. An entry
  // without an offset, "(UTC) London", does not match either.
  static const QRegularExpression place(QStringLiteral("^\\(UTC[+-][0-9][0-9]:[0-9][0-9]\\) [\\w' -]+$"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  return place.match(text).hasMatch();
}

// Gives a caption as Qt paints it: a single & marks the shortcut key and is not drawn, a double
// one is drawn as one &. The doubles are parked as \x01 while the singles are removed, or they
// would be lost too: "Save && &Exit" becomes "Save & Exit".
QString Drawn(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// Every text of the window that the user can see: its title, the captions of its labels, buttons and
// group boxes, the items of its lists, its tab titles and the column titles of its grids.
ShownTexts TextsOf(QWidget& window) {
  ShownTexts out;
  out.push_back({"title", window.windowTitle()});
  // Counts the controls without an object name per class, giving keys such as "QLabel#0". The keys
  // of two walks match only if both windows create these controls in the same order and show the
  // same ones, as hidden controls are skipped before the count.
  std::map<std::string, int> unnamed;
  // findChildren goes down through all levels, so controls inside group boxes and tab pages are
  // found as well.
  for (QWidget* w : window.findChildren<QWidget*>()) {
    // Asks whether the control would show if the window did, so it does not depend on the window
    // being on screen. Controls on a tab page that is not in front count as hidden; the title of
    // that tab is still read from the QTabWidget.
    if (!w->isVisibleTo(&window)) {
      continue;
    }
    std::string where = N(w->objectName());
    if (where.empty()) {
      where = std::string(w->metaObject()->className()) + "#" + std::to_string(unnamed[w->metaObject()->className()]++);
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
      // A label holds either a picture or a text, so one with a picture has nothing to translate.
      if (label->pixmap().isNull()) {
        out.push_back({where, Drawn(label->text())});
      }
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      out.push_back({where, Drawn(button->text())});
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      out.push_back({where, Drawn(group->title())});
    } else if (auto* list = qobject_cast<QComboBox*>(w)) {
      // Reads the closed list too, entry by entry. Entries are paired by position, so both
      // languages need the same order of items.
      for (int i = 0; i < list->count(); ++i) {
        out.push_back({where + " item " + std::to_string(i), list->itemText(i)});
      }
    } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) {
        out.push_back({where + " tab " + std::to_string(i), Drawn(tabs->tabText(i))});
      }
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      // The content of an edit is a value, not a caption, so just the hint shown in an empty one
      // is taken.
      out.push_back({where + " placeholder", edit->placeholderText()});
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
      // A view may have no model yet, and then it has no column titles. Cells are not read, so
      // track names and other data never enter the comparison.
      if (QAbstractItemModel* model = view->model()) {
        for (int c = 0; c < model->columnCount(); ++c) {
          out.push_back({where + " column " + std::to_string(c), model->headerData(c, Qt::Horizontal).toString()});
        }
      }
    }
  }
  return out;
}

// The texts of the message boxes and file dialogs a prompter was asked for.
ShownTexts TextsOf(const testing::ScriptedAnswers& prompter) {
  ShownTexts out;
  // Boxes are keyed by the order in which they came up, so a scenario has to raise the same boxes
  // in the same order in both languages. Empty captions and check box texts are recorded as well
  // and dropped later by ExpectGerman.
  for (size_t i = 0; i < prompter.messages.size(); ++i) {
    const MessageBoxRequest& m = prompter.messages[i];
    const std::string where = "message " + std::to_string(i);
    out.push_back({where + " text", Qs(m.text)});
    out.push_back({where + " caption", Qs(m.caption)});
    out.push_back({where + " check box", Qs(m.checkText)});
  }
  for (size_t i = 0; i < prompter.fileRequests.size(); ++i) {
    const FileDialogRequest& f = prompter.fileRequests[i];
    const std::string where = "file dialog " + std::to_string(i);
    out.push_back({where + " title", Qs(f.title)});
    // File types are keyed by position as well. The patterns are left out, as a pattern like
    // "*.gpx" is not language.
    int n = 0;
    for (const auto& [name, patterns] : SplitFileFilter(f.filter)) {
      out.push_back({where + " type " + std::to_string(n++), Qs(name)});
    }
  }
  return out;
}

// Fails for every German text that is its English one, and when the two walks saw different controls.
void ExpectGerman(const ShownTexts& english, const ShownTexts& german, const std::string& what) {
  // A later text with the same key replaces an earlier one, so keys have to be unique within a
  // walk for each control to meet its own English text.
  std::map<std::string, QString> englishAt;
  for (const Shown& s : english) {
    englishAt[s.where] = s.text;
  }
  std::set<std::string> seen;
  for (const Shown& s : german) {
    // Noted before any text is skipped, so that a blank or exempt German text still counts as
    // present in the reverse check at the end.
    seen.insert(s.where);
    auto it = englishAt.find(s.where);
    if (it == englishAt.end()) {
      ADD_FAILURE() << what << ": " << s.where << " is shown only in German";
      continue;
    }
    // The language list names each language in its own words, in every language alike.
    if (s.text.trimmed().isEmpty() || IsOnlyNames(s.text) || s.where.rfind("c1232 item", 0) == 0 ||
        IsZoneNamedByPlace(s.text)) {
      continue;
    }
    // The exemptions above look at the German text alone. This check shows that the text differs
    // from the English one, not that it is good German. It does not end the function, so one run
    // lists all the texts left in English.
    EXPECT_TRUE(it->second != s.text) << what << ": " << s.where << " \"" << N(s.text) << "\" stays English";
  }
  for (const Shown& s : english) {
    EXPECT_TRUE(seen.count(s.where)) << what << ": " << s.where << " is shown only in English";
  }
}

// Each Walk helper hands Walk a function that builds its window or scenario from scratch, because
// Walk calls it twice, with the language switched in between. State that a test prepares outside
// that function is shared by both calls.
class GermanTextsTest : public testing::UiProjectFixture {
 protected:
  // The language outlives the test, so it is put back here even when a test ends in the middle of
  // a walk.
  void TearDown() override {
    SwitchUiLanguage(kLangEnglishUs);
    UiProjectFixture::TearDown();
  }

  // The texts that open(...) shows, once in English and once in German, compared.
  void Walk(const std::string& what, const std::function<ShownTexts()>& open) {
    SwitchUiLanguage(kLangEnglishUs);
    const ShownTexts english = open();
    SwitchUiLanguage(kGerman);
    const ShownTexts german = open();
    SwitchUiLanguage(kLangEnglishUs);
    // Two empty lists would compare as equal and the walk would prove nothing. Checking the
    // English one is enough: if just the German one were empty, ExpectGerman would report each
    // English key as missing.
    ASSERT_FALSE(english.empty()) << what;
    ExpectGerman(english, german, what);
  }

  // The arguments are passed on as lvalues and not forwarded, since the dialog is constructed
  // twice: a moved argument would already be spent when the German one is built.
  template <class Dialog, class... Args>
  void WalkDialog(const std::string& what, Args&&... args) {
    Walk(what, [&] {
      // Declared before the dialog, so it is in place while the dialog is built and outlives it.
      testing::ScriptedPrompter prompter;
      Dialog dialog(args...);
      dialog.EnsureInitialized();
      dialog.show();
      return TextsOf(dialog);
    });
  }

  // As WalkDialog, for the dialogs that edit the settings kept on a logger's drive. Each language
  // gets a new drive, so what the first dialog does to its drive cannot reach the second.
  template <class Dialog>
  void WalkDriveDialog(const std::string& what) {
    Walk(what, [&] {
      // The language that Walk chose is read before the drive fixture is made and set again after
      // it, together with the shipped strings. The dialog then takes its texts from those strings
      // in that language, whatever the fixture leaves in the resource manager.
      const uint16_t language = UiResourceManager::Get().GetDesiredLanguage();
      testing::DriveDialogFixture drive;
      UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
      UiResourceManager::Get().SetDesiredLanguage(language);
      testing::ScriptedPrompter prompter;
      Dialog dialog;
      dialog.SetDriveAndLoadConfig(drive.Root());
      dialog.EnsureInitialized();
      dialog.show();
      return TextsOf(dialog);
    });
  }

  // A scenario's message boxes and file dialogs, answered by the script that script() sets up.
  void WalkMessages(const std::string& what, const std::function<void(testing::ScriptedPrompter&)>& run) {
    // Each language has its own prompter, so run has to queue its answers afresh on each call, and
    // the numbering of the boxes starts at zero both times.
    Walk(what, [&] {
      testing::ScriptedPrompter prompter;
      run(prompter);
      return TextsOf(prompter);
    });
  }
};

// Checks the checker: were its exemptions too wide, the other tests would pass without proving
// anything.
TEST_F(GermanTextsTest, TheCheckerTellsNamesFromWords) {
  EXPECT_TRUE(IsOnlyNames(QStringLiteral("GPX")));
  EXPECT_TRUE(IsOnlyNames(QStringLiteral("RK-5200KR")));
  EXPECT_TRUE(IsOnlyNames(QStringLiteral("%d km/h")));
  EXPECT_TRUE(IsOnlyNames(QStringLiteral(">>")));
  EXPECT_FALSE(IsOnlyNames(QStringLiteral("GPX File")));
  // The numbers pass, but "Aug" is a word, so a date spelled out in English is caught.
  EXPECT_FALSE(IsOnlyNames(QStringLiteral("Aug 25 2022")));
  EXPECT_FALSE(IsOnlyNames(QStringLiteral("Satellite Info")));
  EXPECT_TRUE(IsZoneNamedByPlace(QStringLiteral("(UTC-03:00) Punta Arenas")));
  EXPECT_FALSE(IsZoneNamedByPlace(QStringLiteral("(UTC+01:00) Central European Standard Time (Berlin)")));
  ShownTexts english = {{"a", QStringLiteral("Select all")}, {"b", QStringLiteral("GPX")}};
  ShownTexts german = {{"a", QStringLiteral("Select all")}, {"b", QStringLiteral("GPX")}};
  int failures = 0;
  {
    ::testing::TestPartResultArray results;
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // Of the two equal pairs "GPX" is exempt and "Select all" is not, hence one failure. The
    // reporter catches it so that it does not fail this test.
    ExpectGerman(english, german, "sample");
    failures = results.size();
  }
  // Stands after the block because the reporter would swallow a failure of this check too.
  EXPECT_EQ(1, failures);
}

TEST_F(GermanTextsTest, MainWindowWithATrack) {
  testing::ProjectFixture fx;
  ASSERT_TRUE(fx.Open());
  // Both windows are built while the manager holds this project, so they are walked with a track
  // present.
  GetProjectMgr()->project = fx.project();
  fx.MakeLine(u"Morning", 3);
  Walk("main window", [] {
    testing::ScriptedPrompter prompter;
    CroamFolio_prjDlg dialog;
    dialog.EnsureInitialized();
    dialog.show();
    return TextsOf(dialog);
  });
  GetProjectMgr()->project = mgr_->project;
}

TEST_F(GermanTextsTest, SmallDialogs) {
  WalkDialog<COptionsDlg>("options");
  WalkDialog<CAboutBrenkoDlg>("about");
  WalkDialog<CDlgDoubleCinfirm>("restore question");
  WalkDialog<CDlgNumPad>("number pad");
  WalkDialog<dlgGPSModelSelect>("model select");
  WalkDialog<CPDlg>("progress window");
  // nullptr keeps its own type through the template's arguments, where a plain 0 would arrive as
  // an int and not convert to a pointer.
  WalkDialog<CTrackColorDlg>("track colour", QColor(10, 20, 30), nullptr);
  Walk("track selection", [] {
    testing::ScriptedPrompter prompter;
    // The dialog takes the address of the rows, so they are declared before it and outlive it.
    SelectTrackRowList rows;
    SelectTrackRow row;
    row.name = u"Lake";
    row.distance = u"12.3 km";
    rows.rows.push_back(row);
    CSelectTrackDlg dialog(&rows, nullptr);
    dialog.EnsureInitialized();
    dialog.show();
    return TextsOf(dialog);
  });
  Walk("progress window of a command", [] {
    // As the device commands set it up: caption and first line 125, Cancel 61196.
    testing::ScriptedPrompter prompter;
    CPDlg dialog;
    // The strings are loaded inside the function given to Walk, once per language. Loaded outside,
    // they would be the same text in both walks.
    dialog.caption = LoadUiString(125);
    dialog.line1 = LoadUiString(125);
    dialog.buttonText = LoadUiString(61196);
    dialog.EnsureInitialized();
    dialog.show();
    return TextsOf(dialog);
  });
}

TEST_F(GermanTextsTest, SessionPickers) {
  root_.WriteFile("SESSION/GPSLOG/220825_101530.BIN", "data");
  root_.WriteFile("SESSION/CIRCUIT/22082501.BIN", "data");
  for (int model : {0, 4, 5}) {
    for (bool erase : {false, true}) {
      // Three models in two modes make six walks, each opening the dialog twice. Model and mode
      // are part of the name so that a failure tells which picker it was.
      Walk("session picker " + std::to_string(model) + (erase ? " erase" : ""), [&] {
        testing::ScriptedPrompter prompter;
        CDlgMsdReadLog dialog(model);
        std::vector<std::u16string> out;
        dialog.SetSessionFolder(root_.Wide("SESSION/"));
        dialog.SetEraseMode(erase);
        dialog.SetOutputList(&out);
        dialog.EnsureInitialized();
        dialog.show();
        return TextsOf(dialog);
      });
    }
  }
}

TEST_F(GermanTextsTest, DriveSettingsDialogs) {
  WalkDriveDialog<Dlg5200KRConfig>("RK-5200KR");
  WalkDriveDialog<Dlg5200MVConfig>("RK-5200MV");
  WalkDriveDialog<Dlg5300LJConfig>("DM-5300C");
  WalkDriveDialog<Dlg640KRConfig>("RK-640KR");
  WalkDriveDialog<CDlgW36kSetting>("HW-W3600");
}

TEST_F(GermanTextsTest, SerialDialogs) {
  DeviceInfo info;
  info.criteria.present = 1;
  info.criteria.Append(120, 300, 250, 1, 50, 600, 1, 2, 3, 1, 1);
  info.criteria.Append(70, 0, 400, 1, 90, 1100, 4, 5, 6, 1, 1);
  info.deviceNameFlag = 1;
  info.deviceName = NarrowString("Bike");
  info.memoryUsedPercent = 40;
  for (bool passwords : {false, true}) {
    // Opened both with and without the log-in, because TextsOf sees just the controls that are
    // visible in the state at hand.
    WalkDialog<CGPSConfigDlg>(passwords ? "serial settings with log-in" : "serial settings", info, kDeviceOk, passwords,
                              u"", u"");
  }
  {
    // The block keeps this logger up for both languages of the one walk and takes it down before
    // the log-in dialogs are opened.
    AnsweringLogger logger;
    WalkDialog<CLogFormatSettingDlg>("log format");
  }
  GPSDeviceJob job;
  job.family = 3;
  WalkDialog<CCheckPasswordDlg>("log-in check", job, true);
  WalkDialog<CSetPasswordDlg>("log-in setting", job);
}

TEST_F(GermanTextsTest, MessagesOfTheFileCommands) {
  root_.WriteFile("in/empty.nmea", "");
  // A GSV sentence lists satellites and holds no position, and the second line is no sentence at
  // all, so the log can be read but gives no point.
  root_.WriteFile("in/nofix.nmea", "$GPGSV,3,3,09,19,16,054,00*4E\r\nhello\r\n");
  root_.WriteFile("in/unknown.bin", std::string(600, '\x5a'));
  root_.WriteFile("in/empty.bin", "");
  root_.WriteFile("in/notes.txt", "notes");
  CWpGridListWnd grid;
  WalkMessages("read from file", [&](testing::ScriptedPrompter& prompter) {
    // Cancelling still leaves the request with the prompter, so the title and the file types of
    // the dialog are compared without a file being read.
    prompter.CancelFile();
    ReadFromFile(grid, {});
    // Each file is a different way to fail; gone.nmea is never written and stands for a missing
    // one. One OK is queued ahead of each read.
    for (const char* name : {"empty.nmea", "nofix.nmea", "unknown.bin", "empty.bin", "notes.txt", "gone.nmea"}) {
      prompter.AnswerMessage(IDOK);
      ReadLogFile(grid, In(name), {});
    }
  });
  // Takes the file types straight from the filter, with no dialog and no track to save.
  Walk("save dialog types", [] {
    ShownTexts out;
    int n = 0;
    for (const auto& [name, patterns] : SplitFileFilter(SaveFileFilter(true))) {
      out.push_back({"type " + std::to_string(n++), Qs(name)});
    }
    return out;
  });
}

TEST_F(GermanTextsTest, MessagesOfTheLoggerCommands) {
  WalkMessages("device errors", [](testing::ScriptedPrompter& prompter) {
    for (int code = 0; code <= 20; ++code) {
      unsigned id = 0, style = 0;
      // Codes without a message are passed over before an answer is queued, or that answer would
      // be left waiting for the next box.
      if (DeviceErrorMessage(code, &id, &style)) {
        prompter.AnswerMessage(IDOK);
        ShowDeviceError(code);
      }
    }
  });
  // The two boxes are built and shown directly, so their texts are reached without a logger that
  // is unplugged or nearly full.
  WalkMessages("reminders", [](testing::ScriptedPrompter& prompter) {
    prompter.AnswerMessage(IDOK);
    GetPrompter().MessageBox(ConnectReminderBox(nullptr));
    prompter.AnswerMessage(IDOK);
    GetPrompter().MessageBox(MemoryNearlyFullBox(85));
  });
}

}  // namespace
}  // namespace btd
