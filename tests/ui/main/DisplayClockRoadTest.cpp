// One clock: a dump and a drive session read while the system's zone keeps summer time and the Options
// zone is UTC+1 show and write every local time in the Options zone: track names, the track selection,
// the track grid, the point grid and the CSV export.
#include <gtest/gtest.h>

#include <QLabel>
#include <filesystem>
#include <string>
#include <vector>

#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "fakes/MtkDumpBuilder.h"
#include "fakes/PinnedTimeZone.h"
#include "fakes/ScriptedPrompter.h"
#include "log/MsdBinRecord.h"
#include "log/PointGridColumns.h"
#include "store/krnLine_C.h"
#include "ui/GridTestUtil.h"
#include "ui/UiProjectFixture.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/ReadFromFileCmd.h"

namespace btd {
namespace {

using testing::N;

// 2023-07-14 10:53:26 UTC: 12:53:26 in Berlin's summer time, 11:53:26 at UTC+1.
const int64_t kFirst = MakeTime64Utc(2023, 7, 14, 10, 53, 26);

std::string DumpBytes() {
  fakes::MtkDumpBuilder b;
  b.BeginSector(fakes::MtkDumpBuilder::kFullMask);
  for (int i = 0; i < 30; ++i) {
    fakes::MtkPoint p = fakes::SamplePoint(i, 4);
    p.utc = static_cast<uint32_t>(kFirst + i);
    p.valid = 0x0002;
    p.rcr = 0x01;
    b.AddPoint(p);
  }
  b.EndSector();
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

std::string ClockSessionBytes() {
  std::string s(20 * MsdBinRecord::kSize, '\0');
  for (int i = 0; i < 20; ++i) {
    MsdBinRecord r;
    r.reason = 'T';
    r.latitude = 4807.038 + i * 0.01;
    r.longitude = 1131.0;
    r.utc = static_cast<uint32_t>(kFirst + 86400 + i);  // a day later
    r.speed = 36.0f;
    r.height = 512.5f;
    r.fixMode = 3;
    r.Encode(reinterpret_cast<uint8_t*>(&s[i * MsdBinRecord::kSize]));
  }
  return s;
}

class DisplayClockRoadTest : public testing::UiProjectFixture {
 protected:
  void SetUp() override {
    UiProjectFixture::SetUp();
    // What the Options store for "(UTC+01:00) West Central Africa", no summer time.
    ASSERT_TRUE(SetPresetDispTimeZone(WideString(u"W. Central Africa Standard Time")));
    ASSERT_TRUE(SetDaylightSaving(false));
    ASSERT_TRUE(SetTimeZoneBias(-60));
  }

  // Reads the file; the track selection shows its start time, and every track is kept.
  void ReadKeepingAll(const std::string& name, const std::string& bytes, std::vector<std::string>* pickerStarts) {
    root_.WriteFile("in/" + name, bytes);
    prompter_.AnswerDialog([pickerStarts](BtdDialog& d) {
      auto& dlg = static_cast<CSelectTrackDlg&>(d);
      for (int r = 0; r < dlg.Grid()->RowCount(); ++r) {
        pickerStarts->push_back(N(dlg.Grid()->model()->index(r, 2).data().toString()));
      }
      return IDOK;
    });
    ReadLogFile(pointGrid_, In(name), [] {});
  }

  testing::PinnedTimeZone summer_{"Europe/Berlin"};
  testing::ScriptedPrompter prompter_;
  CWpGridListWnd pointGrid_;
};

TEST_F(DisplayClockRoadTest, EveryTimeOfARealDumpAndSessionIsInTheOptionsZone) {
  std::vector<std::string> picker;
  ReadKeepingAll("july.bin", DumpBytes(), &picker);
  ReadKeepingAll("S0001.BIN", ClockSessionBytes(), &picker);
  EXPECT_TRUE(prompter_.messages.empty()) << N(prompter_.messages.back().text);
  EXPECT_EQ((std::vector<std::string>{"2023/07/14 11:53:26", "2023/07/15 11:53:26"}), picker);

  const std::vector<krnLine_C*> lines = testing::ProjectLinesOf(mgr_->project);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("Track 2023/07/14 11:53", N(lines[0]->GetName()));
  EXPECT_EQ("Track 2023/07/15 11:53", N(lines[1]->GetName()));

  CTrackObjGridListWnd tracks;
  tracks.Fill(mgr_->project);
  ASSERT_EQ(2, tracks.model()->rowCount());
  EXPECT_EQ("2023/07/14 11:53:26", N(tracks.model()->index(0, 2).data().toString()));
  EXPECT_EQ("2023/07/14 11:53:55", N(tracks.model()->index(0, 3).data().toString()));
  EXPECT_EQ("2023/07/15 11:53:26", N(tracks.model()->index(1, 2).data().toString()));

  pointGrid_.ShowTrack(lines[0]);
  EXPECT_EQ("2023/07/14 10:53:26", N(pointGrid_.Model()->CellText(0, kPtUtc)));
  EXPECT_EQ("2023/07/14 11:53:26", N(pointGrid_.Model()->CellText(0, kPtLocalTime)));

  PtrList both;
  both.AddTail(lines[0]);
  both.AddTail(lines[1]);
  const std::u16string csv = root_.Wide("out/both.csv");
  ASSERT_TRUE(pointGrid_.ExportCsv(csv.c_str(), both, 0));
  const std::string text = root_.ReadFile("out/both.csv");
  EXPECT_NE(std::string::npos, text.find("2023/7/14,11:53:26")) << text.substr(0, 400);
  EXPECT_NE(std::string::npos, text.find("2023/7/15,11:53:26"));
  EXPECT_EQ(std::string::npos, text.find("12:53:26"));
}

}  // namespace
}  // namespace btd
