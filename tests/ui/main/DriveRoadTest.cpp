// Read from device and Erase device on a drive logger: fake mounted drives (mount table and sysfs
// stand-ins) with real session files, a real project of the project manager, the main window's
// buttons, answered by a scripted prompter.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/NativePath.h"
#include "base/PtrList.h"
#include "config/MassStorageLogger.h"
#include "fakes/FakeDriveTree.h"
#include "fakes/ScriptedPrompter.h"
#include "log/MsdBinRecord.h"
#include "store/ProjectMgr.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "ui/GridTestUtil.h"
#include "ui/UiProjectFixture.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/CDlgMsdReadLog.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/main/DeviceCommands.h"

namespace btd {
namespace {

using testing::FakeDriveTree;
using testing::N;

// Builds a session file of count records, one second apart from 10:00:00 UTC on the given day of
// August 2022. The loop index is also the seconds value: SessionBytes(25, 5) ends at 10:00:04 on
// the 25th. The string gets its full size first because Encode writes each record in place.
std::string SessionBytes(int day, int count) {
  std::string s(static_cast<size_t>(count) * MsdBinRecord::kSize, '\0');
  for (int i = 0; i < count; ++i) {
    MsdBinRecord r;
    r.reason = 'T';
    r.latitude = 4807.038 + i * 0.01;
    r.longitude = 1131.0 + i * 0.01;
    r.utc = static_cast<uint32_t>(MakeTime64Utc(2022, 8, day, 10, 0, i));
    r.speed = 36.0f;
    r.height = 512.5f;
    r.fixMode = 3;
    r.Encode(reinterpret_cast<uint8_t*>(&s[static_cast<size_t>(i) * MsdBinRecord::kSize]));
  }
  return s;
}

// A file that can't be opened reads as an empty string, so a missing copy fails a comparison with
// real contents.
std::string ReadAll(const std::u16string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> TrackNames() {
  std::vector<std::string> names;
  for (krnLine_C* l : testing::ProjectLinesOf(GetProjectMgr()->project)) {
    names.push_back(N(std::u16string(l->GetName())));
  }
  return names;
}

// Runs on a real project with a fake drive tree in place of mounted drives. A test queues its
// answers on the prompter before it clicks a button, in the order in which the dialogs will open.
class DriveRoadTest : public testing::UiProjectFixture {
 protected:
  void SetUp() override {
    UiProjectFixture::SetUp();
    tree.Install();
  }

  // The model stands on the second line of DEVICE.SYS here, after a version line, so detection
  // can't rely on the first line alone.
  std::string AddLogger(const std::string& model) {
    const std::string root = tree.AddDrive("LOGGER", "sdb", 1, true);
    tree.WriteDriveFile("LOGGER", "CONFIG/DEVICE.SYS", "Version:1.0\r\n" + model + " logger for identification\r\n");
    return root;
  }
  std::u16string DrivePath(const std::string& relative) { return tree.Folder().Wide("mnt/LOGGER/" + relative); }
  std::u16string Working() { return GetProjectMgr()->workingFolder.str(); }

  // The next session picker: the rows ticked as given, then OK (or Cancel).
  void AnswerPicker(std::vector<bool> ticks, bool erase, bool ok = true) {
    // The answer runs later, when the dialog opens, so the ticks and flags are captured by value;
    // references to these parameters would dangle by then.
    prompter.AnswerDialog([ticks, erase, ok](BtdDialog& d) {
      auto& picker = static_cast<CDlgMsdReadLog&>(d);
      EXPECT_EQ(erase, picker.TrackType()->isHidden());
      // The erase picker says what OK does; the read picker keeps the program's name.
      EXPECT_EQ(erase ? "The ticked sessions will be deleted" : "", N(picker.windowTitle()));
      EXPECT_EQ(static_cast<int>(ticks.size()), picker.Grid()->RowCount());
      // Bounded by both counts, so a picker with too few rows fails the check above without a row
      // being touched that isn't there.
      for (int r = 0; r < static_cast<int>(ticks.size()) && r < picker.Grid()->RowCount(); ++r) {
        picker.Grid()->SetRowChecked(r, ticks[r]);
      }
      if (!ok) {
        return IDCANCEL;
      }
      // The answer stands in for the user and no button is clicked, so the picker's OK handler is
      // called by hand before IDOK is returned.
      picker.OnOK();
      return IDOK;
    });
  }
  void AnswerSelection(std::vector<bool> ticks) {
    prompter.AnswerDialog([ticks](BtdDialog& d) {
      auto& dlg = static_cast<CSelectTrackDlg&>(d);
      EXPECT_EQ("Please select tracks to add to current project:", N(dlg.Control<QLabel>(1260)->text()));
      EXPECT_EQ(static_cast<int>(ticks.size()), dlg.Grid()->RowCount());
      for (int r = 0; r < static_cast<int>(ticks.size()) && r < dlg.Grid()->RowCount(); ++r) {
        dlg.Grid()->SetRowChecked(r, ticks[r]);
      }
      return IDOK;
    });
  }

  FakeDriveTree tree;
  testing::ScriptedPrompter prompter;
};

// Two choices follow each other: the first picker takes both sessions off the drive, then the
// track selection keeps only the one of 26 August. The checks after the click cover the track's
// name, the copied session file and what became of the session that was not kept.
TEST_F(DriveRoadTest, PickedSessionsAreImportedUnderTheDeviceNameAndCopiedIntoTheWorkingFolder) {
  AddLogger("RK-5200MV");
  tree.WriteDriveFile("LOGGER", "SESSION/GPSLOG/220825_100000.BIN", SessionBytes(25, 5));
  tree.WriteDriveFile("LOGGER", "SESSION/GPSLOG/220826_100000.BIN", SessionBytes(26, 4));
  // UTF-16 with its mark: the first line names the tracks.
  const std::u16string name = u"\uFEFFTrail\r\nOld name\r\n";
  // The length is passed explicitly, two bytes for each UTF-16 unit, because the zero bytes within
  // the text would end a plain C string early.
  tree.WriteDriveFile("LOGGER", "CONFIG/DeviceName.txt",
                      std::string(reinterpret_cast<const char*>(name.data()), name.size() * 2));
  // A file of the same name in the working folder is never replaced: it may be another track's BIN.
  std::filesystem::create_directories(FsPath(Working()));
  {
    std::ofstream stale(FsPath(Working() + u"220825_100000.BIN"), std::ios::binary);
    stale << "stale";
  }

  // Starts at a value the check below doesn't accept, so the detection must have written the kind
  // itself.
  int kind = -5;
  std::u16string root;
  FindMassStorageLogger(&kind, &root);
  ASSERT_EQ(1, kind) << N(root) << tree.Folder().ReadFile("mountinfo");
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  AnswerPicker({true, true}, false);
  AnswerSelection({true, false});  // the rows follow the files: 26 August first
  dlg.Button(1014)->click();

  EXPECT_EQ((std::vector<std::string>{"Trail 2022/08/26 10:00"}), TrackNames()) << "times are local; TZ is pinned";
  EXPECT_EQ(1, dlg.TrackGrid()->model()->rowCount());
  // The kept track's session file is copied under its own name; the copy of the other, which no kept
  // track needs, goes with the read.
  EXPECT_EQ(tree.Folder().ReadFile("mnt/LOGGER/SESSION/GPSLOG/220826_100000.BIN"),
            ReadAll(Working() + u"220826_100000.BIN"));
  EXPECT_EQ("stale", ReadAll(Working() + u"220825_100000.BIN"));
  // With the plain name taken, -2 is the suffix a copy of the 25 August session would get; that
  // track was not kept, so no such file may remain.
  EXPECT_FALSE(std::filesystem::exists(FsPath(Working() + u"220825_100000-2.BIN")));
  EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(DriveRoadTest, CancelledPickerAndRk640KrChangeNothing) {
  AddLogger("RK-5200KR");
  tree.WriteDriveFile("LOGGER", "SESSION/GPSLOG/220825_100000.BIN", SessionBytes(25, 5));
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  // The row is ticked, but the last argument makes the answer return IDCANCEL before OnOK is
  // called, so the tick must have no effect.
  AnswerPicker({true}, false, false);
  dlg.Button(1014)->click();
  AnswerPicker({false}, false);  // OK with nothing ticked
  dlg.Button(1014)->click();
  EXPECT_TRUE(TrackNames().empty());
  EXPECT_FALSE(std::filesystem::exists(FsPath(Working() + u"220825_100000.BIN")));

  // Turns the same drive into another model under the open main window. Reading and erasing must
  // both refuse it with the same message, and no picker answer is queued for either.
  tree.WriteDriveFile("LOGGER", "CONFIG/DEVICE.SYS", "RK-640KR for identification\n");
  prompter.AnswerMessage(IDOK, u"This Device is not supported ... [RK-640KR]");
  dlg.Button(1014)->click();
  prompter.AnswerMessage(IDOK, u"This Device is not supported ... [RK-640KR]");
  dlg.Button(1015)->click();
  EXPECT_TRUE(TrackNames().empty());
  EXPECT_TRUE(tree.Folder().Exists("mnt/LOGGER/SESSION/GPSLOG/220825_100000.BIN"));
}

// Each model has its own set of companion files. Erasing the 25 August session takes the .BIN and
// .DAT on both, but the .POI only on the RK-5200MV; the HW-7400KR leaves it in place. Files of 26
// August must survive in both cases.
TEST_F(DriveRoadTest, EraseRemovesTheChosenSessionsWithTheirCompanionsPerKind) {
  struct Case {
    const char* model;
    std::vector<const char*> gone;
    std::vector<const char*> kept;
  } cases[] = {
      {"RK-5200MV",
       {"220825_100000.BIN", "220825_100000.DAT", "220825_100000.POI"},
       {"220826_100000.BIN", "220826_100000.DAT", "220826_100000.POI"}},
      {"HW-7400KR", {"220825_100000.BIN", "220825_100000.DAT"}, {"220825_100000.POI", "220826_100000.BIN"}},
  };
  for (const Case& c : cases) {
    // A fresh tree for each case, so files erased for one model are there again for the next.
    FakeDriveTree drives;
    drives.Install();
    drives.AddDrive("BIN DRIVE", "sdc", 2, true);  // the mount point holds "BIN": only names change
    drives.WriteDriveFile("BIN DRIVE", "CONFIG/DEVICE.SYS", std::string(c.model) + " x for identification\n");
    for (const char* f : {"220825_100000", "220826_100000"}) {
      for (const char* ext : {".BIN", ".DAT", ".POI"}) {
        // The contents are no session records; this erase is expected to work on files whose text
        // is just a placeholder.
        drives.WriteDriveFile("BIN DRIVE", std::string("SESSION/GPSLOG/") + f + ext, "data");
      }
    }
    CroamFolio_prjDlg dlg;
    dlg.EnsureInitialized();
    const bool racing = std::string(c.model) == "HW-7400KR";
    prompter.AnswerDialog([racing](BtdDialog& d) {
      auto& picker = static_cast<CDlgMsdReadLog&>(d);
      EXPECT_TRUE(picker.TrackType()->isHidden());
      EXPECT_EQ("The ticked sessions will be deleted", N(picker.windowTitle()));
      if (racing) {
        picker.RacingType()->setCurrentIndex(picker.RacingType()->count() - 1);  // Data Log
      }
      EXPECT_EQ(2, picker.Grid()->RowCount());
      // The newer session is in row 0, so row 1 is the older one.
      picker.Grid()->SetRowChecked(1, true);  // 25 August
      picker.OnOK();
      return IDOK;
    });
    dlg.Button(1015)->click();
    for (const char* f : c.gone) {
      EXPECT_FALSE(drives.Folder().Exists(std::string("mnt/BIN DRIVE/SESSION/GPSLOG/") + f)) << c.model << " " << f;
    }
    for (const char* f : c.kept) {
      EXPECT_TRUE(drives.Folder().Exists(std::string("mnt/BIN DRIVE/SESSION/GPSLOG/") + f)) << c.model << " " << f;
    }
    EXPECT_TRUE(prompter.messages.empty());
  }
}

TEST_F(DriveRoadTest, EraseStopsAtAMissingCompanionAndNamesIt) {
  AddLogger("DM-5300C");
  tree.WriteDriveFile("LOGGER", "SESSION/GPSLOG/220825_100000.BIN", "data");
  tree.WriteDriveFile("LOGGER", "SESSION/GPSLOG/220826_100000.BIN", "data");
  tree.WriteDriveFile("LOGGER", "SESSION/GPSLOG/220826_100000.POI", "data");
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  AnswerPicker({true, true}, true);
  const std::u16string missing = DrivePath("SESSION/GPSLOG/220826_100000.DAT");
  prompter.AnswerMessage(IDOK, missing + u" was not found.");
  dlg.Button(1015)->click();
  ASSERT_EQ(1u, prompter.messages.size());
  // The style also carries button bits; the mask leaves just the icon to compare.
  EXPECT_EQ(static_cast<unsigned>(MB_ICONSTOP), prompter.messages[0].style & MB_ICONMASK);
  EXPECT_FALSE(tree.Folder().Exists("mnt/LOGGER/SESSION/GPSLOG/220826_100000.BIN"));
  EXPECT_TRUE(tree.Folder().Exists("mnt/LOGGER/SESSION/GPSLOG/220826_100000.POI"));  // after the stop
  EXPECT_TRUE(tree.Folder().Exists("mnt/LOGGER/SESSION/GPSLOG/220825_100000.BIN"));  // a later choice
}

// No drive is added here, so the command takes the serial way. Answering No must end it after this
// single question, with no further message.
TEST_F(DriveRoadTest, SerialEraseAsksFirst) {
  prompter.AnswerMessage(IDNO, u"Are you sure you want to clear all data?");
  EraseDeviceCommand(nullptr);
  ASSERT_EQ(1u, prompter.messages.size());
  EXPECT_EQ(static_cast<unsigned>(MB_YESNO), prompter.messages[0].style & MB_TYPEMASK);
  EXPECT_EQ(IDNO, testing::EnterAnswer(prompter.messages[0].style));  // Enter keeps the log
}

}  // namespace
}  // namespace btd
