#include <gtest/gtest.h>

#include <QPushButton>
#include <random>
#include <string>

#include "fakes/DriveDialogFixture.h"
#include "fakes/ScriptedPrompter.h"
#include "platform/Prompter.h"
#include "ui/drive/Dlg5200KRConfig.h"
#include "ui/drive/Dlg5200KRConfigTest.h"
#include "ui/drive/Dlg640KRConfig.h"

namespace btd {
namespace {

template <class Dialog>
void OpenAndOk(const testing::DriveDialogFixture& drive) {
  testing::ScriptedPrompter prompter;
  Dialog dialog;
  dialog.SetDriveAndLoadConfig(drive.Root());
  dialog.EnsureInitialized();
  dialog.template Control<QPushButton>(IDOK)->click();
  EXPECT_EQ(IDOK, dialog.result());
}

// Records a damaged or foreign file may hold: every byte 0xFF (NaN speeds, -1 intervals, the largest
// times), the largest finite floats, and random bytes. Each dialog must open on them and write a whole
// record back whose range-checked fields hold only values their setters take.
TEST(DriveDialogHostileRecord, EveryDialogOpensAndWritesAWholeRecord) {
  std::vector<std::string> records;
  records.push_back(std::string(96, '\xFF'));
  std::string big(96, '\0');
  for (size_t at = 40; at < 80; at += 4) {
    const unsigned char maxFloat[4] = {0xFF, 0xFF, 0x7F, 0x7F};
    big.replace(at, 4, reinterpret_cast<const char*>(maxFloat), 4);
  }
  records.push_back(big);
  std::mt19937 random(27);
  for (int i = 0; i < 8; ++i) {
    std::string bytes(96, '\0');
    for (char& c : bytes) {
      c = static_cast<char>(random() & 0xFF);
    }
    records.push_back(bytes);
  }
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    for (int which = 0; which < 3; ++which) {
      testing::DriveDialogFixture drive;
      drive.Drive().WriteFile("CONFIG/SYSTEM.CFG", records[i]);
      if (which == 0) {
        OpenAndOk<Dlg5200KRConfig>(drive);
      } else if (which == 1) {
        OpenAndOk<Dlg640KRConfig>(drive);
      } else {
        OpenAndOk<Dlg5200KRConfigTest>(drive);
      }
      ASSERT_EQ(96u, drive.Bytes().size());
      SystemCfg out = drive.Record();
      EXPECT_EQ(out.ComputeCheckByte(), out.GetCheckByte());
      const SystemCfg in = SystemCfg::FromBytes(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(records[i].data()), records[i].size()));
      // The time zone and the delay either keep their bytes or hold a value in range.
      EXPECT_TRUE(out.GetTimeZone() == in.GetTimeZone() || (out.GetTimeZone() >= -12 && out.GetTimeZone() <= 14));
      EXPECT_TRUE(out.GetSleepDelay() == in.GetSleepDelay() ||
                  (out.GetSleepDelay() >= 10 && out.GetSleepDelay() <= 9999));
    }
  }
}

}  // namespace
}  // namespace btd
