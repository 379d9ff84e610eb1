// Every window the program shows, in each of the fifteen UI languages, on a 1366x768 laptop screen and
// in the font a user of the language sees (the one fontconfig gives a locale of it): its frame stays in
// the screen's available area, every button and field lies inside the window, every group box holds
// what it frames, the title bar has room for the whole title beside the frame's buttons, and no
// caption, list entry or grid column is cut while the window has room for it. The main window is judged
// at its first start and with a place or size given to it that the screen cannot hold. One test per
// family of windows and language, so that ctest runs them side by side. Each failure names the window,
// the language and the widget.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/GpsTime.h"
#include "device/job/GPSDeviceJob.h"
#include "device/records/DeviceInfo.h"
#include "fakes/DriveDialogFixture.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "platform/Prompter.h"
#include "store/ProjectMgr.h"
#include "ui/AnsweringLogger.h"
#include "ui/GridTestUtil.h"
#include "ui/LanguageFont.h"
#include "ui/WindowChecks.h"
#include "ui/agps/CAGPSDlg.h"
#include "ui/common/CDlgDoubleCinfirm.h"
#include "ui/common/CDlgNumPad.h"
#include "ui/common/StringTable.h"
#include "ui/common/UiLanguage.h"
#include "ui/common/UiPrompter.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/CDlgMsdReadLog.h"
#include "ui/drive/CDlgW36kSetting.h"
#include "ui/drive/Dlg5200KRConfig.h"
#include "ui/drive/Dlg5200KRConfigTest.h"
#include "ui/drive/Dlg5200MVConfig.h"
#include "ui/drive/Dlg5300LJConfig.h"
#include "ui/drive/Dlg640KRConfig.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/main/CAboutBrenkoDlg.h"
#include "ui/main/COptionsDlg.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/progress/ProgressWindow.h"
#include "ui/serial/CCheckPasswordDlg.h"
#include "ui/serial/CGPSConfigDlg.h"
#include "ui/serial/CLogFormatSettingDlg.h"
#include "ui/serial/CSetPasswordDlg.h"
#include "ui/serial/dlgGPSModelSelect.h"

namespace btd {
namespace {

using testing::ControlsOutsideTheirGroup;
using testing::CutCaptions;
using testing::N;
using testing::OverlappingControls;

// The frame an ordinary window manager draws: a title bar over the window and a border around it, and
// beside the title the window's icon and its three buttons.
constexpr int kTitleBar = 32;
constexpr int kBorder = 4;
constexpr int kTitleButtons = 150;

// The widest window seen in this process, for the summary line.
struct Widest {
  std::string what;
  int width = 0;
};

std::string FitName(QWidget* w) {
  QString text;
  if (auto* label = qobject_cast<QLabel*>(w)) {
    text = label->text();
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    text = button->text();
  }
  std::string name = w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : N(w->objectName());
  return text.isEmpty() ? name : name + " \"" + N(text) + "\"";
}

// Buttons, fields, lists, sliders and grids: what the user has to reach.
bool MustBeReached(QWidget* w) {
  return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
         qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTableView*>(w);
}

// The width the window has to leave its title: the title in the title bar's bold face and the buttons.
int TitleNeed(const QWidget& window) {
  QFont font = QApplication::font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + kTitleButtons;
}

// Every fault of the shown window, each naming the widget.
std::vector<std::string> ScreenFaults(QWidget& window) {
  std::vector<std::string> faults;
  const QRect area = window.screen()->availableGeometry();
  // The frame around the window: the title bar above it, a border on each side.
  const QRect frame = window.geometry().adjusted(-kBorder, -kTitleBar, kBorder, kBorder);
  if (frame.width() > area.width() || frame.height() > area.height()) {
    faults.push_back("the frame of " + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) +
                     " px leaves the screen's " + std::to_string(area.width()) + "x" + std::to_string(area.height()));
  } else if (!area.contains(frame)) {
    faults.push_back("the frame at " + std::to_string(frame.x()) + "," + std::to_string(frame.y()) +
                     " leaves the screen");
  }
  const QRect inside = window.rect();
  const int room = area.width() - 2 * kBorder;  // what the window could still grow to
  if (!window.windowTitle().isEmpty() && TitleNeed(window) > window.width()) {
    faults.push_back("title \"" + N(window.windowTitle()) + "\" needs " + std::to_string(TitleNeed(window)) +
                     " px, the window is " + std::to_string(window.width()));
  }
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window) || testing::IsPartOfAControl(w, &window) || w->isWindow()) {
      continue;
    }
    const QRect at(w->mapTo(&window, QPoint(0, 0)), w->size());
    if (MustBeReached(w) && !inside.contains(at)) {
      faults.push_back(FitName(w) + " lies outside the window");
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      QStyleOptionComboBox option;
      option.initFrom(combo);
      const int field =
          combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
      for (int i = 0; i < combo->count(); ++i) {
        const int lacking = combo->fontMetrics().horizontalAdvance(combo->itemText(i)) - field;
        if (lacking > 0 && window.width() + lacking <= room) {
          faults.push_back(FitName(w) + " cuts its entry \"" + N(combo->itemText(i)) + "\" by " +
                           std::to_string(lacking) + " px while the window has room");
          break;
        }
      }
    }
    if (auto* grid = qobject_cast<QTableView*>(w)) {
      QHeaderView* header = grid->horizontalHeader();
      const int spare = grid->viewport()->width() - header->length();
      for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c)) {
          continue;
        }
        const int need =
            std::max(header->sectionSizeHint(c), static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(c));
        const int lacking = need - header->sectionSize(c);
        if (lacking > 0 && (spare >= lacking || window.width() + lacking <= room)) {
          faults.push_back(FitName(w) + " column " + std::to_string(c) + " \"" +
                           N(grid->model()->headerData(c, Qt::Horizontal).toString()) + "\" cuts its text by " +
                           std::to_string(lacking) + " px while the window has room");
        }
      }
    }
  }
  for (const std::string& cut : CutCaptions(window)) {
    faults.push_back(cut);
  }
  for (const std::string& overlap : OverlappingControls(window)) {
    faults.push_back(overlap);
  }
  for (const std::string& outside : ControlsOutsideTheirGroup(window)) {
    faults.push_back(outside);
  }
  return faults;
}

class ScreenFitTest : public ::testing::TestWithParam<UiLanguage> {
 protected:
  void SetUp() override {
    ASSERT_EQ(15, UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder()));
    UiResourceManager::Get().SetDesiredLanguage(GetParam().langId);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(QSize(1366, 768), screen.size()) << "the windows are judged on a laptop screen";
    // The windows in the font a user of the language has: the application's font family as fontconfig
    // resolves it for the language, found by Qt and drawing the language's texts with glyphs of its own.
    appFont_ = QApplication::font();
    const QFont font = testing::LanguageFont(GetParam());
    ASSERT_EQ(font.family(), QFontInfo(font).family()) << "Qt does not find the font fontconfig chose";
    QApplication::setFont(font);
    const QRawFont raw = QRawFont::fromFont(font);
    for (unsigned id : {230u, 233u, 282u, 435u, 61193u}) {
      for (const QChar c : UiText(id)) {
        if (c.isLetter() || c.isMark()) {
          ASSERT_TRUE(raw.supportsCharacter(c))
              << N(font.family()) << " has no glyph for U+" << std::hex << static_cast<unsigned>(c.unicode())
              << " of \"" << N(UiText(id)) << "\"";
        }
      }
    }
    ASSERT_TRUE(fx_.Open());
    GetProjectMgr()->project = fx_.project();
  }
  void TearDown() override {
    GetProjectMgr()->project = nullptr;
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    UiResourceManager::Get().Clear();
    QApplication::setFont(appFont_);
    std::cout << "widest window in " << GetParam().langId << ": " << widest_.what << ", " << widest_.width << " px\n";
  }
  std::string Where(const std::string& what) const { return what + " in " + std::to_string(GetParam().langId); }

  // Shows the window and reports each fault with the window's name and the language.
  void Judge(QWidget& window, const std::string& what) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << Where(what);
    JudgeShown(window, what);
    window.hide();
  }
  void JudgeShown(QWidget& window, const std::string& what) {
    if (window.width() > widest_.width) {
      widest_ = {what, window.width()};
    }
    for (const std::string& fault : ScreenFaults(window)) {
      ADD_FAILURE() << Where(what) << ": " << fault;
    }
  }

  template <class Dialog>
  void JudgeDriveDialog(const char* what, const std::string& record) {
    testing::DriveDialogFixture drive(record);
    UiResourceManager::Get().SetDesiredLanguage(GetParam().langId);
    testing::ScriptedPrompter prompter;
    Dialog dialog;
    dialog.SetDriveAndLoadConfig(drive.Root());
    dialog.EnsureInitialized();
    Judge(dialog, what);
  }

  TempSettingsRoot settings_;
  testing::ProjectFixture fx_;
  Widest widest_;
  QFont appFont_;
};

// The main window as the program starts it (the size its template takes in the language's font) and as
// it comes with a place and size given before it shows, as a place kept from another screen would be:
// larger than the screen, on a screen that is gone, both at once.
TEST_P(ScreenFitTest, MainWindow) {
  testing::ScriptedPrompter prompter;
  struct Start {
    const char* what;
    QRect given;
  } starts[] = {
      {"main window at its first start", QRect()},
      {"main window given a size larger than the screen", QRect(40, 20, 1600, 1000)},
      {"main window given a place on a screen that is gone", QRect(1900, 800, 900, 712)},
      {"main window given a place above and left of the screen", QRect(-3000, -2000, 2400, 1500)},
  };
  for (const Start& start : starts) {
    CroamFolio_prjDlg dlg;
    if (start.given.isValid()) {
      dlg.setGeometry(start.given);
    }
    Judge(dlg, start.what);
    if (!start.given.isValid()) {
      std::cout << "main window in " << GetParam().langId << ": " << dlg.width() << "x" << dlg.height() << " at "
                << dlg.x() << "," << dlg.y() << "\n";
    }
  }
}

TEST_P(ScreenFitTest, DriveSettingsDialogs) {
  JudgeDriveDialog<Dlg5200KRConfig>("RK-5200KR settings", "5200KR-ok.CFG");
  JudgeDriveDialog<Dlg5200MVConfig>("RK-5200MV settings", "5200MV-ok.CFG");
  JudgeDriveDialog<Dlg5300LJConfig>("DM-5300C settings", "5300C-ok.CFG");
  JudgeDriveDialog<Dlg640KRConfig>("RK-640KR settings", "640KR-ok.CFG");
  JudgeDriveDialog<CDlgW36kSetting>("HW-W3600 settings", "input.CFG");
  JudgeDriveDialog<Dlg5200KRConfigTest>("full settings editor", "5200KR-editor-ok.CFG");
  testing::ScratchFolder drive;
  drive.WriteFile("CONFIG/Device.sys", "AGPS:2200,345600\r\n");
  testing::ScriptedPrompter prompter;
  CAGPSDlg agps;
  agps.SetDriveMode(drive.Wide());
  agps.EnsureInitialized();
  Judge(agps, "assisted-GPS");
}

TEST_P(ScreenFitTest, PickersAfterARead) {
  testing::ScratchFolder drive;
  for (const char* folder : {"GPSLOG", "CIRCUIT"}) {
    drive.WriteFile(std::string("SESSION/") + folder + "/220825_101530.BIN", "data");
    drive.WriteFile(std::string("SESSION/") + folder + "/260716_081530.BIN", "data");
  }
  for (int model : {0, 4, 5, 7}) {
    for (bool erase : {false, true}) {
      CDlgMsdReadLog dlg(model);
      std::vector<std::u16string> out;
      dlg.SetSessionFolder(drive.Wide("SESSION/"));
      dlg.SetEraseMode(erase);
      dlg.SetOutputList(&out);
      dlg.EnsureInitialized();
      Judge(dlg, "session picker of model " + std::to_string(model) + (erase ? " to erase" : " to read"));
    }
  }
}

// The track selection as a read brings it up: many sessions of a drive logger named after the logger
// (a long name the user gave it), and the few tracks of a serial download or a file named "Track" with their start.
TEST_P(ScreenFitTest, TrackSelectionAfterARead) {
  struct Read {
    const char* what;
    const char16_t* name;
    int tracks;
  } reads[] = {
      {"track selection after a drive read", u"Radtouren Logger Schwarzwald", 40},
      {"track selection after a serial or file read", u"Track", 2},
  };
  for (const Read& read : reads) {
    SelectTrackRowList rows;
    for (int i = 0; i < read.tracks; ++i) {
      SelectTrackRow row;
      row.name = std::u16string(read.name) + u" 2026/07/" + Utf8ToUtf16(std::to_string(10 + i % 20)) + u" 08:15";
      const int64_t start = MakeTime64Utc(2026, 7, 10 + i % 20, 6, 15, 30);
      row.hasStart = row.start.SetFromTime64(start, 0);
      row.hasEnd = row.end.SetFromTime64(start + 12582, 0);
      row.distance = i % 2 ? u"1234.5 km" : u"3.2 km";
      rows.rows.push_back(row);
    }
    testing::ScriptedPrompter prompter;
    CSelectTrackDlg dlg(&rows, nullptr);
    dlg.m_promptId = 256;
    dlg.EnsureInitialized();
    Judge(dlg, read.what);
  }
}

TEST_P(ScreenFitTest, MainCommandDialogs) {
  testing::ScriptedPrompter prompter;
  {
    COptionsDlg dlg;
    dlg.EnsureInitialized();
    Judge(dlg, "Options");
  }
  {
    AnsweringLogger logger;
    CLogFormatSettingDlg dlg;
    dlg.EnsureInitialized();
    Judge(dlg, "Log Format Setting");
  }
  {
    CAboutBrenkoDlg dlg;
    dlg.EnsureInitialized();
    Judge(dlg, "About");
  }
  {
    dlgGPSModelSelect dlg;
    dlg.EnsureInitialized();
    Judge(dlg, "model select");
  }
  {
    CPDlg dlg;
    dlg.EnsureInitialized();
    Judge(dlg, "progress window");
  }
  {
    CDlgNumPad dlg;
    dlg.EnsureInitialized();
    Judge(dlg, "number pad");
  }
  {
    CDlgDoubleCinfirm dlg;
    dlg.EnsureInitialized();
    Judge(dlg, "restore question");
  }
  {
    CTrackColorDlg dlg(QColor(10, 20, 30), nullptr);
    dlg.EnsureInitialized();
    Judge(dlg, "track colour");
  }
}

// Qt's file dialog as Read from file and Save to file open it, judged while it runs and then closed.
TEST_P(ScreenFitTest, FileDialogs) {
  testing::ScratchFolder folder;
  folder.WriteFile("Radtouren Logger Schwarzwald 2026-07-10.gpx", "<gpx/>");
  for (bool save : {false, true}) {
    const std::string what = save ? "save file dialog" : "open file dialog";
    FileDialogRequest request;
    request.save = save;
    request.title = LoadUiString(save ? 367 : 412);
    request.filter = u"GPX File(*.gpx)|*.gpx|KML File(*.kml)|*.kml||";
    request.defaultExt = u"gpx";
    request.initialDir = folder.Wide();
    bool judged = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) {
        return;
      }
      poll.stop();
      JudgeShown(*dialog, what);
      judged = true;
      dialog->reject();
    });
    poll.start();
    FileDialogResult out;
    QtPrompter prompter;
    EXPECT_FALSE(prompter.FileDialog(request, &out)) << Where(what);
    EXPECT_TRUE(judged) << Where(what);
  }
}

TEST_P(ScreenFitTest, SerialSettingsDialogs) {
  testing::OpenSerialSettingsDialogs([this](QWidget& dlg, const std::string& what) { Judge(dlg, what); });
}

// Any text of the table may be a message: each one in a plain box, and the connect prompt with its
// check box, the questions with their buttons.
TEST_P(ScreenFitTest, MessageBoxes) {
  const std::string file = testing::SourcePath("res/strings/") + std::to_string(GetParam().langId) + ".txt";
  StringTable table;
  ASSERT_TRUE(table.LoadFile(Utf8ToUtf16(file)));
  std::ifstream lines(file);
  int shown = 0;
  for (std::string line; std::getline(lines, line);) {
    MessageBoxRequest request;
    const unsigned id = static_cast<unsigned>(std::strtoul(line.c_str(), nullptr, 10));
    if (line.empty() || line[0] == '#' || !table.Find(id, &request.text) || request.text.empty()) {
      continue;
    }
    ++shown;
    request.style = MB_OK | MB_ICONINFORMATION;
    std::unique_ptr<QMessageBox> box = MakeMessageBox(request);
    Judge(*box, "message " + std::to_string(id));
  }
  EXPECT_GT(shown, 100);
  MessageBoxRequest connect;
  connect.text = LoadUiString(125) + u"\n" + LoadUiString(168);
  connect.style = MB_OKCANCEL | MB_ICONINFORMATION;
  connect.checkText = LoadUiString(330);
  Judge(*MakeMessageBox(connect), "connect prompt");
  MessageBoxRequest question;
  question.text = LoadUiString(458);
  question.style = MB_YESNOCANCEL | MB_ICONQUESTION;
  Judge(*MakeMessageBox(question), "question");
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, ScreenFitTest, ::testing::ValuesIn(UiLanguages()),
                         [](const ::testing::TestParamInfo<UiLanguage>& info) {
                           return std::to_string(info.param.langId);
                         });

}  // namespace
}  // namespace btd
