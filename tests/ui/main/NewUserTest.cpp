// What a new user meets on the file road with the real windows: a bad file's message on top of
// everything and answered by the mouse, files that give no track saying so, Escape in the colour
// dialog, the raw dump offered after reading one, a cancelled read, and the file dialogs' folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Format.h"
#include "base/ProductSettings.h"
#include "base/PtrList.h"
#include "device/job/gpsCmdObj.h"
#include "device/progress/CommandUi.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/ManagerProject.h"
#include "fakes/QuietProgress.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/TestData.h"
#include "fakes/Unprivileged.h"
#include "platform/UiText.h"
#include "store/ProjectMgr.h"
#include "store/VStyle.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "ui/GridTestUtil.h"
#include "ui/UiProjectFixture.h"
#include "ui/common/UiPrompter.h"
#include "ui/common/UiStrings.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/CroamFolio_prjApp.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/main/FileDialogFolder.h"
#include "ui/main/QtCommandUi.h"
#include "ui/main/ReadFromFileCmd.h"
#include "ui/main/SaveToFileCmd.h"
#include "ui/progress/ProgressWindow.h"

namespace btd {
namespace {

using testing::N;

std::string Rmc(int second) {
  return testing::LoggerEmulator::Frame(FormatNarrow("GPRMC,1235%02d,A,4807.0380,N,01131.0000,E,0,0,230309,,", second));
}

std::vector<krnLine_C*> NewUserProjectLines() { return testing::ProjectLinesOf(GetProjectMgr()->project); }

// A progress window visible anywhere in the program.
bool AnyProgressWindowShown() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<CPDlg*>(w) && w->isVisible()) {
      return true;
    }
  }
  return false;
}

QMessageBox* ShownMessageBox() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
      return box;
    }
  }
  return nullptr;
}

// Qt's own message boxes, with the file dialogs answered from a list.
class RealMessagesPrompter : public QtPrompter {
 public:
  RealMessagesPrompter() : previous_(SetUiPrompter(this)) {}
  ~RealMessagesPrompter() override { SetUiPrompter(previous_); }
  bool FileDialog(const FileDialogRequest&, FileDialogResult* out) override {
    if (files.empty()) {
      return false;
    }
    out->paths = {files.front()};
    files.pop_front();
    return true;
  }
  std::deque<std::u16string> files;

 private:
  UiPrompter* previous_;
};

class NewUserTest : public testing::UiProjectFixture {};

// The fault this guards against: the progress window came up 500 ms into the message box's own
// loop, modal and on top of it, so that neither its Cancel nor the message's OK took the mouse.
TEST_F(NewUserTest, AnUnreadableFilesMessageIsOnTopAndTheProgramGoesOnAfterOk) {
  const std::filesystem::path loop = root_ / "in/loop.nmea";
  std::filesystem::create_symlink(loop, loop);  // exists as a name, cannot be opened
  root_.WriteFile("in/good.nmea", Rmc(1) + Rmc(2) + Rmc(3));
  RealMessagesPrompter prompter;
  prompter.files = {In("loop.nmea")};
  CroamFolio_prjDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

  QString text;
  bool coveredByProgress = true;
  bool wasMessageOnTop = false;
  // Well after the progress window's 500 ms delay, as a user would look.
  QTimer::singleShot(1200, [&] {
    QMessageBox* box = ShownMessageBox();
    wasMessageOnTop = box && QApplication::activeModalWidget() == box;
    coveredByProgress = AnyProgressWindowShown();
    if (box) {
      text = box->text();
      if (wasMessageOnTop) {
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
      } else {
        box->done(QMessageBox::Ok);  // the mouse would not reach it: end it so the test can fail
      }
    }
  });
  QTest::mouseClick(dlg.Button(1008), Qt::LeftButton);
  EXPECT_TRUE(wasMessageOnTop);
  EXPECT_FALSE(coveredByProgress);
  EXPECT_EQ(QStringLiteral("%1 was not found.").arg(QString::fromStdU16String(In("loop.nmea"))), text);
  EXPECT_EQ(nullptr, QApplication::activeModalWidget());
  EXPECT_FALSE(AnyProgressWindowShown());
  EXPECT_TRUE(NewUserProjectLines().empty());

  // The program answers again: the next read works.
  prompter.files = {In("good.nmea")};
  QTest::mouseClick(dlg.Button(1008), Qt::LeftButton);
  ASSERT_EQ(1u, NewUserProjectLines().size());
  EXPECT_EQ(1, dlg.TrackGrid()->model()->rowCount());
  EXPECT_EQ(3, dlg.PointGrid()->model()->rowCount());
}

TEST_F(NewUserTest, EmptyAndFixlessNmeaFilesSaySoNamingTheFile) {
  testing::ScriptedPrompter prompter;
  root_.WriteFile("in/empty.nmea", "");
  root_.WriteFile("in/nofix.nmea", "$GPRMC,123519,V,,,,,,,230309,,*33\r\n$GPGSA,A,1,,,,,,,,,,,,,,,*1E\r\n");
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  prompter.AnswerFile({In("empty.nmea")});
  prompter.AnswerMessage(IDOK, FillArgument(LoadUiString(kNmeaEmptyText), In("empty.nmea")));
  dlg.Button(1008)->click();
  prompter.AnswerFile({In("nofix.nmea")});
  prompter.AnswerMessage(IDOK, FillArgument(LoadUiString(kNmeaNoFixText), In("nofix.nmea")));
  dlg.Button(1008)->click();
  ASSERT_EQ(2u, prompter.messages.size());
  EXPECT_EQ(u"The file " + In("empty.nmea") + u" is empty: no track was read.", prompter.messages[0].text);
  EXPECT_EQ(u"The file " + In("nofix.nmea") + u" holds no usable GPS fix: no track was read.",
            prompter.messages[1].text);
  EXPECT_TRUE(NewUserProjectLines().empty());
  EXPECT_FALSE(AnyProgressWindowShown());
}

// A command UI whose progress window reports Cancel from the first question on.
class CancellingUi : public CommandUi {
 public:
  class Progress : public testing::QuietProgress {
   public:
    explicit Progress(int* asked) : asked_(asked) {}
    bool IsCancelled() override { return ++*asked_ >= 3; }

   private:
    int* asked_;
  };
  std::unique_ptr<CommandProgress> MakeProgress() override { return std::make_unique<Progress>(&asked); }
  void SetBusyCursor(bool) override {}
  int asked = 0;
};

TEST_F(NewUserTest, ACancelledReadLeavesNoTrack) {
  std::string text;
  for (int i = 0; i < 50; ++i) {
    text += Rmc(i);
  }
  root_.WriteFile("in/long.nmea", text);
  testing::ScriptedPrompter prompter;
  CancellingUi ui;
  SetCommandUi(&ui);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  prompter.AnswerFile({In("long.nmea")});
  dlg.Button(1008)->click();
  EXPECT_EQ(3, ui.asked);  // the read stopped at the Cancel
  EXPECT_TRUE(NewUserProjectLines().empty());
  EXPECT_EQ(0, dlg.TrackGrid()->model()->rowCount());
  EXPECT_TRUE(prompter.messages.empty());  // the user asked for it: nothing to say
  EXPECT_FALSE(GetGpsCmdObj()->ImportNmeaFiles(In("long.nmea").c_str())->ReturnText() == u"true");
}

TEST_F(NewUserTest, EscapeInTheColourDialogKeepsTheColourOkTakesTheNewOne) {
  root_.WriteFile("in/one.nmea", Rmc(1) + Rmc(2));
  testing::ScriptedPrompter prompter;
  CroamFolio_prjDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  prompter.AnswerFile({In("one.nmea")});
  dlg.Button(1008)->click();
  ASSERT_EQ(1u, NewUserProjectLines().size());
  VStyle* style = GetOwnStyle(NewUserProjectLines()[0]);
  ASSERT_NE(nullptr, style);
  uint8_t r0 = 0, g0 = 0, b0 = 0, a0 = 0;
  style->GetFillColour(&r0, &g0, &b0, &a0);

  CTrackObjGridListWnd* grid = dlg.TrackGrid();
  auto doubleClickColour = [&] {
    const QRect cell = grid->visualRect(grid->model()->index(0, TrackGridModel::kColor));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  };
  bool pickerHiddenAlone = false;
  prompter.AnswerDialog([&](BtdDialog& d) {
    auto& colour = static_cast<CTrackColorDlg&>(d);
    d.show();
    colour.Picker()->setCurrentColor(QColor(10, 200, 30));  // picked, then thought better of it
    QTest::keyClick(colour.Picker(), Qt::Key_Escape);
    pickerHiddenAlone = !colour.Picker()->isVisible() && d.isVisible();
    return d.result();
  });
  doubleClickColour();
  ASSERT_EQ(1u, prompter.dialogClasses.size());
  EXPECT_FALSE(pickerHiddenAlone);  // no empty frame left open
  uint8_t r = 0, g = 0, b = 0, a = 0;
  style->GetFillColour(&r, &g, &b, &a);
  EXPECT_EQ(std::make_tuple(r0, g0, b0), std::make_tuple(r, g, b));

  prompter.AnswerDialog([&](BtdDialog& d) {
    auto& colour = static_cast<CTrackColorDlg&>(d);
    colour.Picker()->setCurrentColor(QColor(10, 200, 30));
    colour.Control<QPushButton>(IDOK)->click();
    return d.result();
  });
  doubleClickColour();
  style = GetOwnStyle(NewUserProjectLines()[0]);
  style->GetFillColour(&r, &g, &b, &a);
  EXPECT_EQ(std::make_tuple(uint8_t{10}, uint8_t{200}, uint8_t{30}), std::make_tuple(r, g, b));
}

TEST_F(NewUserTest, SaveToFileOffersTheDumpJustReadFromABinFile) {
  BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
  testing::ScriptedPrompter prompter;
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  prompter.AnswerFile({std::u16string(dump.begin(), dump.end())});
  prompter.AnswerDialog([](BtdDialog&) { return IDOK; });  // every track kept
  dlg.Button(1008)->click();
  ASSERT_FALSE(NewUserProjectLines().empty());
  EXPECT_TRUE(mgr_->FindBinLog().IsEmpty());  // the dump stays where it is

  prompter.AnswerDialog([](BtdDialog&) { return IDOK; });
  const std::u16string target = root_.Wide("out/copy.bin");
  prompter.AnswerFile({target}, 5);
  prompter.AnswerMessage(IDOK, LoadUiString(531));
  dlg.Button(1018)->click();
  ASSERT_FALSE(prompter.fileRequests.empty());
  EXPECT_EQ(SaveFileFilter(true), prompter.fileRequests.back().filter);
  std::ifstream a(dump, std::ios::binary), b(root_ / "out/copy.bin", std::ios::binary);
  const std::string dumpBytes((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
  const std::string copy((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
  EXPECT_EQ(dumpBytes, copy);
}

TEST_F(NewUserTest, OpenAndSaveDialogsEachStartInTheirLastFolderElseDocuments) {
  testing::ScriptedPrompter prompter;
  root_.WriteFile("in/one.nmea", Rmc(1));
  prompter.CancelFile();
  CWpGridListWnd grid;
  ReadFromFile(grid, [] {});
  ASSERT_EQ(1u, prompter.fileRequests.size());
  EXPECT_EQ(GetDocumentsFolder(), prompter.fileRequests[0].initialDir);

  prompter.AnswerFile({In("one.nmea")});
  ReadFromFile(grid, [] {});
  EXPECT_EQ(root_.Wide("in/"), GetLastFileFolder().str());
  prompter.AnswerDialog([](BtdDialog&) { return IDOK; });
  prompter.AnswerFile({root_.Wide("out/t.gpx")});
  prompter.AnswerMessage(IDOK, LoadUiString(531));
  SaveToFile(grid, false, nullptr);
  ASSERT_EQ(3u, prompter.fileRequests.size());
  // The folder read from may be one that cannot be written: the first save starts in Documents.
  EXPECT_EQ(GetDocumentsFolder(), prompter.fileRequests[2].initialDir);
  prompter.CancelFile();
  ReadFromFile(grid, [] {});
  EXPECT_EQ(root_.Wide("in/"), prompter.fileRequests[3].initialDir);
  prompter.AnswerDialog([](BtdDialog&) { return IDOK; });
  prompter.CancelFile();
  SaveToFile(grid, false, nullptr);
  EXPECT_EQ(root_.Wide("out/"), prompter.fileRequests[4].initialDir);

  // A folder that has gone since: Documents again.
  std::filesystem::remove_all(root_ / "out");
  EXPECT_EQ(GetDocumentsFolder(), SaveDialogStartFolder());
  std::filesystem::remove_all(root_ / "in");
  EXPECT_EQ(GetDocumentsFolder(), FileDialogStartFolder());
}

TEST_F(NewUserTest, SavingIntoAFolderThatCannotBeWrittenSaysWhyAndKeepsTheSelection) {
  testing::ScriptedPrompter prompter;
  root_.WriteFile("in/one.nmea", Rmc(1) + Rmc(2));
  prompter.AnswerFile({In("one.nmea")});
  CWpGridListWnd grid;
  ReadFromFile(grid, [] {});
  ASSERT_EQ(1u, NewUserProjectLines().size());
  // A "folder" that is a regular file: nothing can be made in it, not even by root.
  root_.WriteFile("in/notes", "x");
  int selections = 0;
  prompter.AnswerDialog([&selections](BtdDialog&) {
    ++selections;
    return IDOK;
  });
  prompter.AnswerFile({root_.Wide("in/notes/t.gpx")});
  prompter.AnswerMessage(IDOK);
  prompter.AnswerFile({root_.Wide("out/t.gpx")});
  prompter.AnswerMessage(IDOK, LoadUiString(531));
  SaveToFile(grid, false, nullptr);
  ASSERT_EQ(2u, prompter.messages.size());
  EXPECT_EQ("Cannot write into the folder " + N(root_.Wide("in/notes")) + ": " + std::strerror(ENOTDIR),
            N(prompter.messages[0].text));
  EXPECT_EQ(1, selections);  // the dialog came again for the same tracks
  ASSERT_EQ(3u, prompter.fileRequests.size());
  // where it was refused, with the name as typed
  EXPECT_EQ(root_.Wide("in/notes/"), prompter.fileRequests[2].initialDir);
  EXPECT_EQ(u"t.gpx", prompter.fileRequests[2].fileName);
  EXPECT_NE(std::string::npos, testing::ReadFileBytes(root_ / "out/t.gpx").find("<trkpt "));

  // A folder whose mode lets no one write, not even its owner: an ordinary user running the test
  // owns it, and root is kept out by running the check as nobody.
  // The folder where nobody reaches it, so that only its own mode keeps nobody out.
  testing::ScratchFolder reachable(testing::TempFolderNobodyReaches());
  ASSERT_TRUE(reachable.ok());
  if (const std::string why = testing::WhyNobodyCannotReach(reachable.path().parent_path()); !why.empty()) {
    GTEST_SKIP() << why;
  }
  std::filesystem::permissions(reachable.path(), std::filesystem::perms::all);
  reachable.MakeDir("locked");
  std::filesystem::permissions(reachable / "locked",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                   std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  const std::string expected =
      "Cannot write into the folder " + N(reachable.Wide("locked")) + ": " + std::strerror(EACCES);
  EXPECT_TRUE(testing::RunUnprivileged([&] {
    prompter.AnswerMessage(IDOK);
    const size_t before = prompter.messages.size();
    const bool writable = CheckSaveFolder(reachable.Wide("locked/t.gpx"), nullptr);
    const bool said = prompter.messages.size() == before + 1 && N(prompter.messages.back().text) == expected;
    if (!said) {
      std::fprintf(stderr, "said: %s\n", N(prompter.messages.back().text).c_str());
    }
    return !writable && said;
  }));
  EXPECT_TRUE(CheckSaveFolder(root_.Wide("out/t.gpx"), nullptr));
}

// Qt's open dialog as the user sees it: each type's pattern once, all files at the end.
TEST_F(NewUserTest, TheOpenDialogListsEachPatternOnceAndAllFiles) {
  QtPrompter qt;
  FileDialogRequest request;
  request.filter = ReadFileFilter();
  request.flags = OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
  request.initialDir = root_.Wide("in/");
  QStringList filters;
  QString directory;
  QTimer::singleShot(100, [&] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      filters = dialog->nameFilters();
      directory = dialog->directory().absolutePath();
      dialog->reject();
    }
  });
  FileDialogResult out;
  EXPECT_FALSE(qt.FileDialog(request, &out));
  EXPECT_EQ((QStringList{QStringLiteral("NMEA0183 File (*.nmea *.NMEA)"), QStringLiteral("Bin File (*.bin *.BIN)"),
                         QStringLiteral("All files (*)")}),
            filters);
  EXPECT_EQ(QString::fromStdString((root_ / "in").string()), directory);
}

}  // namespace
}  // namespace btd
