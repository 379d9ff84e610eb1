/*
 * Checks the used-memory percentage and the W36k settings dialog on a scratch drive, with the
 * volume query, the message boxes and the web replaced by fakes. Files and fakes have to be in
 * place before EnsureInitialized, which reads the version, model and name, queries the volume and
 * may fetch the assisted GPS file. The version and model are not displayed, but they decide which
 * of two files is fetched. OK then saves a changed name, and the dialog stays open if that fails.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/ProductSettings.h"
#include "config/DriveUsedPercent.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/web/WebFake.h"
#include "fakes/web/WebFakeHosts.h"
#include "platform/Prompter.h"
#include "platform/VolumeSpace.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/drive/CDlgW36kSetting.h"

namespace btd {
namespace {

using testing::ScratchFolder;
using testing::ScriptedPrompter;
using testing::WebFake;
using testing::WebFakeReply;

using testing::ReplyOf;

// A drive of `total` clusters of 4096 bytes with `free` of them free.
class FakeVolume {
 public:
  // Replaces the process-wide space source and keeps the one it found. The lambda copies its
  // values, so it stays usable after the constructor returns. It fills in the sizes even when ok
  // is false, so a caller that ignores the return value would get a plausible number.
  FakeVolume(uint64_t total, uint64_t free, bool ok = true)
      : previous_(SetVolumeSpaceSource([=](const std::string&, VolumeSpace* space) {
          space->total = total * 4096;
          space->freeAvailable = free * 4096;
          return ok;
        })) {}
  // Puts the earlier source back, so fakes that overlap must end in the reverse order of their
  // creation.
  ~FakeVolume() { SetVolumeSpaceSource(previous_); }

 private:
  VolumeSpaceSource previous_;
};

class W36kSettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    // Without a working folder, later reads would look like missing files, which some tests
    // expect.
    ASSERT_TRUE(drive_.ok());
  }
  void TearDown() override { UiResourceManager::Get().Clear(); }

  TempSettingsRoot settings_;
  ScriptedPrompter prompter_;
  ScratchFolder drive_;
};

TEST(DriveUsedPercent, WholePercentOfTheVolume) {
  struct Case {
    uint64_t total;
    uint64_t free;
    bool ok;
    int percent;
  };
  // The percentage is rounded down: 2 used of 3 is 66.6 and gives 66. An empty volume or a failed
  // query gives -1, though the sizes 1000 and 10 alone would give 99. The last row is 2^62 bytes,
  // where used bytes times 100 no longer fits in 64 bits, and must still give 50.
  const Case cases[] = {
      {1000, 630, true, 37},
      {1000, 0, true, 100},
      {1000, 1000, true, 0},
      {3, 1, true, 66},
      {0, 0, true, -1},
      {1000, 10, false, -1},
      {uint64_t{1} << 50, uint64_t{1} << 49, true, 50},
  };
  for (const Case& c : cases) {
    FakeVolume volume(c.total, c.free, c.ok);
    // The fake ignores the path, so this folder need not exist.
    EXPECT_EQ(c.percent, GetDriveUsedPercent(u"/media/logger/")) << c.total << " " << c.free;
  }
}

TEST_F(W36kSettingTest, OpensWithTheNameTheMemoryAndTheTexts) {
  // Two lines could mislead the parser: "FW Version:2.0" comes first and also contains "Version:",
  // and one identification line has no model before it. The expected values come from the lines
  // after them.
  drive_.WriteFile("CONFIG/DEVICE.SYS",
                   "FW Version:2.0\r\nVersion:1.05.07\r\n for identification\r\nHW-W3600C2 for identification\r\n");
  drive_.WriteFile("CONFIG/DeviceName.txt", "A\r\nB\r\n");
  const std::string record(96, '\x5A');  // not a record of this family: never read nor written
  drive_.WriteFile("CONFIG/SYSTEM.CFG", record);
  FakeVolume volume(1000, 630);
  CDlgW36kSetting dlg;
  dlg.SetDriveRoot(drive_.Wide());
  dlg.EnsureInitialized();
  EXPECT_EQ(u"1.05.07", dlg.FirmwareVersion());
  EXPECT_EQ(u"HW-W3600C2", dlg.ModelName());
  EXPECT_EQ(QStringLiteral("B"), dlg.Control<QLineEdit>(1065)->text());
  EXPECT_EQ(37, dlg.Control<QProgressBar>(1068)->value());
  EXPECT_EQ(100, dlg.Control<QProgressBar>(1068)->maximum());
  EXPECT_EQ(QStringLiteral("37 % Memory Used"), dlg.Control<QLabel>(1067)->text());
  EXPECT_EQ(Qs(LoadUiString(151)), dlg.windowTitle());
  EXPECT_EQ(Qs(LoadUiString(391)), dlg.Control<QLabel>(1064)->text());
  EXPECT_EQ(Qs(LoadUiString(269)), dlg.Control<QLabel>(1066)->text());
  EXPECT_EQ(QStringLiteral("OK"), dlg.Control<QPushButton>(IDOK)->text());
  EXPECT_EQ(QStringLiteral("Cancel"), dlg.Control<QPushButton>(IDCANCEL)->text());
  // Neither the version nor the model is shown anywhere.
  for (QLabel* label : dlg.findChildren<QLabel*>()) {
    EXPECT_FALSE(label->text().contains(QStringLiteral("1.05.07")));
    EXPECT_FALSE(label->text().contains(QStringLiteral("W3600")));
  }

  // OK with the name unchanged leaves the file as it was.
  dlg.Control<QPushButton>(IDOK)->click();
  EXPECT_EQ(IDOK, dlg.result());
  // A rewrite would show here, since a saved name is written as UTF-16LE with a mark, as the next
  // test checks, and not as two plain lines.
  EXPECT_EQ("A\r\nB\r\n", drive_.ReadFile("CONFIG/DeviceName.txt"));
  EXPECT_EQ(record, drive_.ReadFile("CONFIG/SYSTEM.CFG"));
}

TEST_F(W36kSettingTest, MissingFilesAndAFailedQuery) {
  // The folder exists but is empty, so the reads find nothing while the save below has a place for
  // its file.
  drive_.MakeDir("CONFIG");
  FakeVolume volume(1000, 0, false);
  CDlgW36kSetting dlg;
  dlg.SetDriveRoot(drive_.Wide());
  dlg.EnsureInitialized();
  EXPECT_EQ(u"", dlg.FirmwareVersion());
  EXPECT_EQ(u"", dlg.ModelName());
  EXPECT_EQ(QString(), dlg.Control<QLineEdit>(1065)->text());
  // The label prints the -1 of the failed query as it is, while the bar stands at 0.
  EXPECT_EQ(QStringLiteral("-1 % Memory Used"), dlg.Control<QLabel>(1067)->text());
  EXPECT_EQ(0, dlg.Control<QProgressBar>(1068)->value());
  // A new name creates the file as UTF-16LE with its mark and no line end.
  dlg.Control<QLineEdit>(1065)->setText(QStringLiteral("Kit"));
  dlg.Control<QPushButton>(IDOK)->click();
  EXPECT_EQ(IDOK, dlg.result());
  // The length is given because the text contains zero bytes, at which a plain literal would end:
  // 2 bytes of mark and 3 characters of 2 bytes make 8.
  EXPECT_EQ(std::string("\xFF\xFEK\0i\0t\0", 8), drive_.ReadFile("CONFIG/DeviceName.txt"));
  EXPECT_TRUE(prompter_.messages.empty());
}

TEST_F(W36kSettingTest, NameThatCannotBeWrittenKeepsTheDialogOpen) {
  drive_.MakeDir("CONFIG/DeviceName.txt/blocked");  // a folder where the file would go
  FakeVolume volume(1000, 500);
  CDlgW36kSetting dlg;
  dlg.SetDriveRoot(drive_.Wide());
  dlg.EnsureInitialized();
  // Sets a known value that differs from IDOK, so finding it unchanged after the click shows that
  // the dialog was not accepted.
  dlg.setResult(0);
  dlg.Control<QLineEdit>(1065)->setText(QStringLiteral("Kit"));
  // Queued before the click, because the message box is raised and answered while the click is
  // still being handled.
  prompter_.AnswerMessage(IDOK);
  dlg.Control<QPushButton>(IDOK)->click();
  EXPECT_EQ(0, dlg.result());
  ASSERT_EQ(1u, prompter_.messages.size());
  EXPECT_NE(std::u16string::npos, prompter_.messages[0].text.find(u"DeviceName.txt"));
  EXPECT_EQ(unsigned(MB_OK | MB_ICONSTOP), prompter_.messages[0].style);
}

TEST_F(W36kSettingTest, OpeningUpdatesTheAssistedGpsFileOfTheModelRead) {
  WebFake fake;
  fake.On("/API/EpoStatus.php", ReplyOf(200, "{\"b7dEpoAlive\":1}"));
  // Both files are on offer in each round, so the text that lands on the drive tells which address
  // was chosen.
  fake.On("/public/AGPS/EPO/MTK7d.EPO", ReplyOf(200, "standard epo"));
  fake.On("/public/AGPS/EPO2/MTK7d.EPO", ReplyOf(200, "second generation epo"));
  BTD_START_WEB_FAKE(fake);
  testing::UseWebFakeHosts(fake, true);
  FakeVolume volume(1000, 500);
  struct Case {
    const char* deviceSys;
    const char* epo;  // nullptr: no file fetched
  };
  // The second generation file needs both the C2 model and version 1.05.08. The other two rows
  // change one of these each and fall back to the standard file.
  const Case cases[] = {
      {"Version:1.05.08\r\nHW-W3600C2 for identification\r\n", "second generation epo"},
      {"Version:1.05.07\r\nHW-W3600C2 for identification\r\n", "standard epo"},
      {"Version:1.05.08\r\nHW-W3600C for identification\r\n", "standard epo"},
  };
  for (const Case& c : cases) {
    // A new drive for each case, since a file fetched in an earlier round would stop the next
    // download.
    ScratchFolder drive;
    drive.WriteFile("CONFIG/DEVICE.SYS", c.deviceSys);
    CDlgW36kSetting dlg;
    dlg.SetDriveRoot(drive.Wide());
    dlg.EnsureInitialized();
    EXPECT_EQ(c.epo, drive.ReadFile("MTK7d.EPO")) << c.deviceSys;
  }
  // A drive that holds its file already is left alone.
  const size_t requests = fake.Requests().size();
  // The same version and model that fetched a file in the first case, so only the file already
  // present can hold the download back.
  drive_.WriteFile("CONFIG/DEVICE.SYS", "Version:1.05.08\r\nHW-W3600C2 for identification\r\n");
  drive_.WriteFile("MTK7d.EPO", "kept");
  CDlgW36kSetting dlg;
  dlg.SetDriveRoot(drive_.Wide());
  dlg.EnsureInitialized();
  EXPECT_EQ("kept", drive_.ReadFile("MTK7d.EPO"));
  // An equal count means that no request went out at all, not even one for the status.
  EXPECT_EQ(requests, fake.Requests().size());
}

}  // namespace
}  // namespace btd
