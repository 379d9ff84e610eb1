// Every window of the program in each of the fifteen UI languages: every caption shown (label,
// button, check box, radio button, group-box title) fits its widget, measured with the widget's own
// font, so no translation is drawn cut off, and no two controls are drawn over each other. The main
// window is checked at the size it opens in and at the smallest size the user can drag it to; a
// tabbed dialog on each of its pages.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGlyphRun>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextLayout>
#include <string>
#include <vector>

#include "device/job/GPSDeviceJob.h"
#include "device/job/LogFormatDevice.h"
#include "device/records/DeviceInfo.h"
#include "fakes/DriveDialogFixture.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "store/ProjectMgr.h"
#include "ui/AnsweringLogger.h"
#include "ui/GridTestUtil.h"
#include "ui/LanguageFont.h"
#include "ui/WindowChecks.h"
#include "ui/common/CDlgDoubleCinfirm.h"
#include "ui/common/CDlgNumPad.h"
#include "ui/common/UiLanguage.h"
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
#include "ui/main/CroamFolio_prjApp.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/progress/ProgressWindow.h"
#include "ui/serial/CCheckPasswordDlg.h"
#include "ui/serial/CGPSConfigDlg.h"
#include "ui/serial/CLogFormatSettingDlg.h"
#include "ui/serial/CSetPasswordDlg.h"
#include "ui/serial/dlgGPSModelSelect.h"

namespace btd {
namespace {

using testing::CutCaptions;
using testing::N;
using testing::OverlappingControls;

uint16_t g_language = kLangEnglishUs;
uint16_t CurrentLanguage() { return g_language; }

// Shows the window and reports what is cut or overlapping, and a title with more than its caption.
void ExpectReadable(QWidget& window, const std::string& what) {
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << what;
  for (const std::string& cut : CutCaptions(window)) {
    ADD_FAILURE() << what << ": " << cut;
  }
  for (const std::string& overlap : OverlappingControls(window)) {
    ADD_FAILURE() << what << ": " << overlap;
  }
  EXPECT_FALSE(window.windowTitle().contains(QString::fromUtf8(" \u2014 "))) << what;
  EXPECT_NE(QStringLiteral("Dialog"), window.windowTitle()) << what;
}

template <class Dialog>
void ExpectDriveDialogReadable(const char* what) {
  testing::DriveDialogFixture drive;
  UiResourceManager::Get().SetDesiredLanguage(CurrentLanguage());
  testing::ScriptedPrompter prompter;
  Dialog dialog;
  dialog.SetDriveAndLoadConfig(drive.Root());
  dialog.EnsureInitialized();
  ExpectReadable(dialog, what);
}

class TranslatedCaptionsFitTest : public ::testing::TestWithParam<UiLanguage> {
 protected:
  void SetUp() override {
    ASSERT_EQ(15, UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder()));
    UiResourceManager::Get().SetDesiredLanguage(GetParam().langId);
    g_language = GetParam().langId;
    ASSERT_TRUE(fx_.Open());
    GetProjectMgr()->project = fx_.project();
    // In the font a user of the language sees.
    appFont_ = QApplication::font();
    QApplication::setFont(testing::LanguageFont(GetParam()));
  }
  void TearDown() override {
    GetProjectMgr()->project = nullptr;
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    UiResourceManager::Get().Clear();
    QApplication::setFont(appFont_);
  }

  TempSettingsRoot settings_;
  testing::ProjectFixture fx_;
  QFont appFont_;
};

// The fonts that draw these languages are installed, so the widths measured are those of real
// glyphs and not of the empty boxes drawn for missing ones (glyph 0).
TEST_P(TranslatedCaptionsFitTest, EveryCharacterHasAGlyph) {
  for (unsigned id : {282u, 61193u, 283u}) {
    const QString sample = UiText(id);
    ASSERT_FALSE(sample.isEmpty()) << id;
    QTextLayout layout(sample, QApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty()) << id;
    for (const QGlyphRun& run : runs) {
      for (quint32 glyph : run.glyphIndexes()) {
        EXPECT_NE(0u, glyph) << N(sample) << " has a character without a glyph in " << N(run.rawFont().familyName());
      }
    }
  }
}

TEST_P(TranslatedCaptionsFitTest, MainWindowCaptionsAreNotCut) {
  CroamFolio_prjDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  if (GetParam().langId != kLangEnglishUs) {
    EXPECT_NE(QStringLiteral("Read from file..."), dlg.Button(1008)->text()) << "the texts are not translated";
  }
  for (const std::string& cut : CutCaptions(dlg)) {
    ADD_FAILURE() << "opened: " << cut;
  }
  for (const std::string& overlap : OverlappingControls(dlg)) {
    ADD_FAILURE() << "opened: " << overlap;
  }
  dlg.resize(100, 100);  // as small as the user can drag it
  QTest::qWait(20);
  for (const std::string& cut : CutCaptions(dlg)) {
    ADD_FAILURE() << "minimum: " << cut;
  }
  for (const std::string& overlap : OverlappingControls(dlg)) {
    ADD_FAILURE() << "minimum: " << overlap;
  }
}

TEST_P(TranslatedCaptionsFitTest, OptionsDialogCaptionsAreNotCut) {
  COptionsDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_EQ(UiText(61194), dlg.windowTitle());
  ExpectReadable(dlg, "options");
}

TEST_P(TranslatedCaptionsFitTest, SmallDialogsAreReadable) {
  testing::ScriptedPrompter prompter;
  {
    CAboutBrenkoDlg dlg;
    dlg.EnsureInitialized();
    ExpectReadable(dlg, "about");
  }
  {
    CDlgDoubleCinfirm dlg;
    dlg.EnsureInitialized();
    ExpectReadable(dlg, "restore question");
  }
  {
    CDlgNumPad dlg;
    dlg.EnsureInitialized();
    ExpectReadable(dlg, "number pad");
  }
  {
    SelectTrackRowList rows;
    SelectTrackRow row;
    row.name = u"Evening ride along the lake shore";
    row.distance = u"12.3 km";
    rows.rows.push_back(row);
    CSelectTrackDlg dlg(&rows, nullptr);
    dlg.EnsureInitialized();
    ExpectReadable(dlg, "track selection");
  }
  {
    CTrackColorDlg dlg(QColor(10, 20, 30), nullptr);
    dlg.EnsureInitialized();
    ExpectReadable(dlg, "track colour");
  }
  {
    dlgGPSModelSelect dlg;
    dlg.EnsureInitialized();
    ExpectReadable(dlg, "model select");
  }
  {
    CPDlg dlg;
    dlg.EnsureInitialized();
    ExpectReadable(dlg, "progress window");
  }
}

TEST_P(TranslatedCaptionsFitTest, SessionPickersAreReadable) {
  testing::ScratchFolder drive;
  drive.WriteFile("SESSION/GPSLOG/220825_101530.BIN", "data");
  for (int model : {0, 4, 7}) {
    for (bool erase : {false, true}) {
      CDlgMsdReadLog dlg(model);
      std::vector<std::u16string> out;
      dlg.SetSessionFolder(drive.Wide("SESSION/"));
      dlg.SetEraseMode(erase);
      dlg.SetOutputList(&out);
      dlg.EnsureInitialized();
      ExpectReadable(dlg, "session picker " + std::to_string(model) + (erase ? " erase" : ""));
    }
  }
}

TEST_P(TranslatedCaptionsFitTest, DriveSettingsDialogsAreReadable) {
  ExpectDriveDialogReadable<Dlg5200KRConfig>("RK-5200KR");
  ExpectDriveDialogReadable<Dlg5200MVConfig>("RK-5200MV");
  ExpectDriveDialogReadable<Dlg5300LJConfig>("DM-5300C");
  ExpectDriveDialogReadable<Dlg640KRConfig>("RK-640KR");
  ExpectDriveDialogReadable<CDlgW36kSetting>("HW-W3600");
  ExpectDriveDialogReadable<Dlg5200KRConfigTest>("full settings editor");
}

TEST_P(TranslatedCaptionsFitTest, SerialDialogsAreReadable) {
  testing::OpenSerialSettingsDialogs([](QWidget& dlg, const std::string& what) { ExpectReadable(dlg, what); });
  // The tabbed per-model hosts are left out: no model of the shipped table opens them.
  testing::ScriptedPrompter prompter;
  AnsweringLogger logger;
  CLogFormatSettingDlg dlg;
  dlg.EnsureInitialized();
  ExpectReadable(dlg, "log format");
  dlg.hide();
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, TranslatedCaptionsFitTest, ::testing::ValuesIn(UiLanguages()),
                         [](const ::testing::TestParamInfo<UiLanguage>& info) {
                           return std::to_string(info.param.langId);
                         });

}  // namespace
}  // namespace btd
