// Read from file and Save to file on a real project of the project manager, answered by a scripted
// prompter; the saved files are checked by independent readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/NativePath.h"
#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "fakes/HostileFiles.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/ManagerProject.h"
#include "fakes/MtkDumpBuilder.h"
#include "fakes/ScratchFolder.h"
#include "fakes/ScriptedPrompter.h"
#include "fakes/SqliteCli.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/TestData.h"
#include "fakes/TestPaths.h"
#include "fakes/Unprivileged.h"
#include "log/MsdBinRecord.h"
#include "log/UnicsvRows.h"
#include "platform/FolderWrite.h"
#include "platform/UiText.h"
#include "store/ProjectMgr.h"
#include "store/krnLibDB_C.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "store/krnSQLiteDB_C.h"
#include "store/krnWayPoint_C.h"
#include "ui/GridTestUtil.h"
#include "ui/UiProjectFixture.h"
#include "ui/common/UiStrings.h"
#include "ui/grids/CSelectTrackDlg.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/CroamFolio_prjDlg.h"
#include "ui/main/QtCommandUi.h"
#include "ui/main/ReadFromFileCmd.h"
#include "ui/main/SaveToFileCmd.h"

namespace btd {
namespace {

using testing::N;

MsdBinRecord SessionRecord(int minute, int second) {
  MsdBinRecord r;
  r.reason = 'T';
  r.latitude = 4807.038 + minute * 0.01;
  r.longitude = 1131.0 + second * 0.01;
  r.utc = static_cast<uint32_t>(MakeTime64Utc(2020, 5, 17, 10, minute, second));
  r.milliseconds = 0;
  r.speed = 36.0f;
  r.height = 512.5f;
  r.heading = 90.0f;
  r.fixMode = 3;
  return r;
}

std::string FileSessionBytes(int count) {
  std::string s(static_cast<size_t>(count) * MsdBinRecord::kSize, '\0');
  for (int i = 0; i < count; ++i) {
    SessionRecord(i / 60, i % 60).Encode(reinterpret_cast<uint8_t*>(&s[i * MsdBinRecord::kSize]));
  }
  return s;
}

std::string FileReadBytes(const std::filesystem::path& path) { return testing::ReadFileBytes(path); }

std::vector<krnLine_C*> FileProjectLines() { return testing::ProjectLinesOf(GetProjectMgr()->project); }

int FilePointCount(krnLine_C* line, bool loggedOnly) {
  int n = 0;
  for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
    uint32_t h = 0, l = 0;
    double s = 0;
    n += (!loggedOnly || p->GetGpsLog(&h, &l, &s)) ? 1 : 0;
  }
  return n;
}

std::string Utf8(const std::u16string& s) { return N(s); }

class FileRoadTest : public testing::UiProjectFixture {
 protected:
  std::u16string Out(const std::string& name) { return root_.Wide("out/" + name); }
  std::string OutPath(const std::string& name) { return (root_ / ("out/" + name)).string(); }

  void Read(const std::u16string& path) {
    prompter_.AnswerFile({path});
    if (dlg_) {
      dlg_->Button(1008)->click();
    } else {
      ReadFromFile(pointGrid_, [this] { ++refreshes_; });
    }
  }
  // The next track selection: every row ticked (or as given) and the prompt checked.
  void AnswerSelection(const char* prompt, std::vector<bool> ticks = {}, int code = IDOK) {
    prompter_.AnswerDialog([prompt, ticks, code](BtdDialog& d) {
      auto& dlg = static_cast<CSelectTrackDlg&>(d);
      EXPECT_EQ(prompt, N(dlg.Control<QLabel>(1260)->text()));
      for (int r = 0; r < static_cast<int>(ticks.size()) && r < dlg.Grid()->RowCount(); ++r) {
        dlg.Grid()->SetRowChecked(r, ticks[r]);
      }
      return code;
    });
  }
  void Save(const std::u16string& path, int filterIndex, bool kml = false) {
    AnswerSelection("Please select tracks to export:");
    prompter_.AnswerFile({path}, filterIndex);
    if (kml) {
      prompter_.AnswerMessage(IDNO, LoadUiString(416));
    }
    prompter_.AnswerMessage(IDOK);
    if (dlg_) {
      ASSERT_TRUE(dlg_->Button(1018)->isEnabled());
      dlg_->Button(1018)->click();
    } else {
      SaveToFile(pointGrid_, false, nullptr);
    }
  }
  std::u16string LastMessage() const { return prompter_.messages.empty() ? u"" : prompter_.messages.back().text; }

  testing::ScriptedPrompter prompter_;
  CWpGridListWnd pointGrid_;
  CroamFolio_prjDlg* dlg_ = nullptr;  // the commands go through its buttons when set
  int refreshes_ = 0;
};

TEST(FileRoadTables, ExtensionsAndFilters) {
  const std::pair<const char16_t*, ReadFileKind> reads[] = {
      {u".nmea", ReadFileKind::kNmea}, {u".NMEA", ReadFileKind::kNmea}, {u".Nmea", ReadFileKind::kNmea},
      {u".bin", ReadFileKind::kBin},   {u".BIN", ReadFileKind::kBin},   {u".Bin", ReadFileKind::kBin},
      {u".txt", ReadFileKind::kNone},  {u".gpx", ReadFileKind::kNone},  {u"", ReadFileKind::kNone},
  };
  for (const auto& r : reads) {
    EXPECT_EQ(ReadFileKindOf(r.first), r.second) << Utf8(r.first);
  }
  const std::pair<const char16_t*, SaveFormat> saves[] = {
      {u"gpx", SaveFormat::kGpx},  {u"nmea", SaveFormat::kNmea}, {u"kml", SaveFormat::kKml}, {u"csv", SaveFormat::kCsv},
      {u"bin", SaveFormat::kBin},  {u"GPX", SaveFormat::kGpx},   {u"BIN", SaveFormat::kBin}, {u"Kml", SaveFormat::kKml},
      {u"txt", SaveFormat::kNone}, {u"", SaveFormat::kNone},
  };
  for (const auto& s : saves) {
    EXPECT_EQ(SaveFormatOf(s.first), s.second) << Utf8(s.first);
  }
  EXPECT_EQ(FileExtensionWithDot(u"/a.b/track.nmea"), u".nmea");
  EXPECT_EQ(FileExtensionWithDot(u"/a.b/track"), u"");
  EXPECT_EQ(FileExtensionOf(u"/x/t.tar.GPX"), u"GPX");
  EXPECT_EQ(SplitFileFilter(SaveFileFilter(false)).size(), 4u);
  EXPECT_EQ(SplitFileFilter(SaveFileFilter(true)).size(), 5u);
  EXPECT_EQ(SaveFilterExtension(3, false), u"kml");
  EXPECT_EQ(SaveFilterExtension(5, true), u"bin");
  EXPECT_EQ(SaveFilterExtension(5, false), u"");
  const auto readTypes = SplitFileFilter(ReadFileFilter());
  ASSERT_EQ(readTypes.size(), 2u);
  EXPECT_EQ(readTypes[0].second, u"*.nmea;*.NMEA");
  EXPECT_EQ(readTypes[1].second, u"*.bin;*.BIN");
}

TEST_F(FileRoadTest, ReadTakesAnyLetterCaseAndSaysWhyAFileGivesNothing) {
  BTD_TEST_DATA(sample, "nmea/sample.nmea");
  std::filesystem::copy_file(sample, root_ / "in/SAMPLE.NMEA");
  root_.WriteFile("in/mixed.Bin", FileSessionBytes(3));
  Read(In("SAMPLE.NMEA"));
  EXPECT_EQ(FileProjectLines().size(), 1u);
  AnswerSelection("Please select tracks to add to current project:");
  Read(In("mixed.Bin"));
  EXPECT_EQ(FileProjectLines().size(), 2u);
  EXPECT_TRUE(prompter_.messages.empty()) << Utf8(LastMessage());

  const std::string in = (root_ / "in").string();
  root_.WriteFile("in/empty.bin", "");
  root_.WriteFile("in/notes.txt", "$GPGGA,hello\r\n");
  const struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"empty.bin", in + "/empty.bin is empty."},
      {"notes.txt",
       in + "/notes.txt cannot be read: it is neither an NMEA 0183 file (.nmea) nor a logger file (.bin)."},
      {"gone.nmea", in + "/gone.nmea was not found."},
      {"gone.BIN", in + "/gone.BIN was not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = prompter_.messages.size();
    prompter_.AnswerMessage(IDOK);
    ReadLogFile(pointGrid_, In(c.name), [this] { ++refreshes_; });
    ASSERT_EQ(prompter_.messages.size(), before + 1);
    EXPECT_EQ(Utf8(LastMessage()), c.message);
  }
  EXPECT_EQ(FileProjectLines().size(), 2u);
  EXPECT_EQ(refreshes_, 1);

  // The open dialog as the command asks for it.
  ASSERT_FALSE(prompter_.fileRequests.empty());
  const FileDialogRequest& request = prompter_.fileRequests.front();
  EXPECT_FALSE(request.save);
  EXPECT_EQ(request.filter, ReadFileFilter());
  EXPECT_EQ(request.flags, static_cast<unsigned>(OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT));

  // Cancelled, or several files: nothing.
  const size_t said = prompter_.messages.size();
  prompter_.CancelFile();
  ReadFromFile(pointGrid_, [this] { ++refreshes_; });
  prompter_.AnswerFile({In("empty.bin"), In("mixed.Bin")});
  ReadFromFile(pointGrid_, [this] { ++refreshes_; });
  EXPECT_EQ(prompter_.messages.size(), said);
}

TEST_F(FileRoadTest, AFileTheUserMayNotReadIsNamed) {
  // Files where nobody reaches them, so that only their own mode keeps nobody out.
  testing::ScratchFolder reachable(testing::TempFolderNobodyReaches());
  ASSERT_TRUE(reachable.ok());
  if (const std::string why = testing::WhyNobodyCannotReach(reachable.path().parent_path()); !why.empty()) {
    GTEST_SKIP() << why;
  }
  std::filesystem::permissions(reachable.path(), std::filesystem::perms::all);
  reachable.MakeDir("in");
  std::filesystem::permissions(reachable / "in", std::filesystem::perms::all);
  reachable.WriteFile("in/locked.bin", FileSessionBytes(3));
  reachable.WriteFile("in/locked.nmea",
                      "$GPGGA,032908.379,4231.8291,N,08807.3033,W,1,05,1.6,209.8,M,-34.2,M,0.0,0000*46\r\n");
  for (const char* name : {"locked.bin", "locked.nmea"}) {
    SCOPED_TRACE(name);
    std::filesystem::permissions(reachable / "in" / name, std::filesystem::perms::none);
    const std::u16string path = reachable.Wide(std::string("in/") + name);
    const std::string expected = "Access to " + Utf8(path) + " was denied.";
    const bool said = testing::RunUnprivileged([&] {
      prompter_.AnswerMessage(IDOK);
      ReadLogFile(pointGrid_, path, {});
      const bool ok = prompter_.messages.size() == 1 && Utf8(LastMessage()) == expected;
      if (!ok) {
        std::fprintf(stderr, "said: %s\n", Utf8(LastMessage()).c_str());
      }
      return ok && FileProjectLines().empty();
    });
    EXPECT_TRUE(said);
  }
}

// A name that stands for no regular file (a FIFO, a link to /dev/zero, a folder) is refused at once
// with the access message, whichever reader its extension picks, and adds nothing.
TEST_F(FileRoadTest, ANameOfNoRegularFileIsRefusedWithoutWaiting) {
  for (const char* name : {"log.bin", "log.nmea", "log.BIN"}) {
    for (const testing::HostileFile& h : testing::MakeHostileFiles(root_ / "in", name)) {
      SCOPED_TRACE(std::string(name) + ", " + h.what);
      const std::u16string path = WidePath(h.path.string());
      prompter_.messages.clear();
      prompter_.AnswerMessage(IDOK);
      testing::FifoWatchdog watchdog(h.path);
      ReadLogFile(pointGrid_, path, {});
      EXPECT_TRUE(watchdog.Stop());
      ASSERT_EQ(1u, prompter_.messages.size());
      EXPECT_EQ("Access to " + Utf8(path) + " was denied.", Utf8(LastMessage()));
      EXPECT_TRUE(FileProjectLines().empty());
    }
  }
}

// A dump of a logger family that writes 4-byte positions (mask bit 31): a well-formed sector header
// whose records this decoder does not read.
std::string LowPrecisionDump() {
  fakes::MtkDumpBuilder b;
  b.BeginSector(0x8000001Fu);
  const uint32_t start = static_cast<uint32_t>(MakeTime64Utc(2015, 6, 1, 8, 0, 0));
  for (uint32_t i = 0; i < 400; ++i) {
    std::vector<uint8_t> r(4 + 2 + 4 + 4 + 3);
    const uint16_t valid = 2;
    const float lat = 48.1f + static_cast<float>(i) * 1e-4f, lon = 11.5f;
    const uint32_t utc = start + i;
    std::memcpy(&r[0], &utc, 4);
    std::memcpy(&r[4], &valid, 2);
    std::memcpy(&r[6], &lat, 4);
    std::memcpy(&r[10], &lon, 4);
    r[14] = 0x20;  // 3-byte height
    const uint8_t sum = fakes::MtkDumpBuilder::Xor(r, r.size());
    r.push_back('*');
    r.push_back(sum);
    b.AddRaw(r);
  }
  b.EndSector();
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

TEST_F(FileRoadTest, ABinFileOfNoKnownFormatIsRefusedAndAddsNoTrack) {
  auto noise = [](unsigned seed, size_t size) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
      c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
  };
  auto text = [](const std::string& line, size_t size) {
    std::string t;
    while (t.size() < size) {
      t += line;
    }
    return t.substr(0, size);
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"noise.bin", noise(17, 8192)},
      {"noise2.bin", noise(4711, 64 * 1000)},
      {"noise3.bin", noise(99, 65536)},
      {"text.bin", text("This is a plain text file, not a log; its lines are long enough.\n", 6400)},
      {"csv.bin", text("2021-10-05,12:30:01,48.1173,11.5167,545.4,22.4\r\n", 64 * 200)},
      {"other_family.BIN", LowPrecisionDump()},
  };
  const std::filesystem::path working(N(mgr_->workingFolder.str()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root_.WriteFile(std::string("in/") + c.name, c.bytes);
    // Named, with its warning icon.
    const std::u16string said = In(c.name) + u" is not a logger file that this program can read.";
    prompter_.AnswerMessage(IDOK, said);
    const size_t before = prompter_.messages.size();
    Read(In(c.name));
    ASSERT_EQ(prompter_.messages.size(), before + 1);
    EXPECT_EQ(LastMessage(), said);
    EXPECT_EQ(static_cast<unsigned>(MB_ICONWARNING), prompter_.messages.back().style & MB_ICONMASK);
    EXPECT_TRUE(FileProjectLines().empty());
    EXPECT_TRUE(pointGrid_.NewTrackList.IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(working / c.name));
    EXPECT_EQ(refreshes_, 0);
  }
}

// A dump cut one byte short (a copy or download that stopped) is still a dump: its last, partial
// sector gives every record that ends before the cut, here all of them. A dump the builder makes, and
// the real logger's where the reference data has it.
TEST_F(FileRoadTest, ADumpCutShortKeepsItsWholeRecords) {
  const std::vector<uint8_t> made = fakes::OneSectorLog(1201439002u, 600, 48.0);
  std::vector<std::pair<std::string, std::string>> dumps = {{"made", std::string(made.begin(), made.end())}};
  if (const std::string real = testing::TestDataIfPresent("mtk/mtk_logger.bin"); !real.empty()) {
    dumps.emplace_back("real", FileReadBytes(real));
  }
  for (const auto& [source, whole] : dumps) {
    SCOPED_TRACE(source);
    ASSERT_EQ(whole.size(), 65536u);
    root_.WriteFile("in/" + source + "_whole.bin", whole);
    root_.WriteFile("in/" + source + "_cut_dump.bin", whole.substr(0, 65535));
    std::vector<int> points;
    for (const std::string& name : {source + "_whole.bin", source + "_cut_dump.bin"}) {
      SCOPED_TRACE(name);
      AnswerSelection("Please select tracks to add to current project:");
      const size_t before = FileProjectLines().size();
      Read(In(name));
      EXPECT_TRUE(prompter_.messages.empty()) << Utf8(LastMessage());
      const std::vector<krnLine_C*> lines = FileProjectLines();
      ASSERT_GT(lines.size(), before);
      int n = 0;
      for (size_t i = before; i < lines.size(); ++i) {
        n += FilePointCount(lines[i], false);
      }
      points.push_back(n);
    }
    EXPECT_GT(points[0], 0);
    EXPECT_EQ(points[1], points[0]);
  }
}

TEST_F(FileRoadTest, ASessionFileMostlyWithoutFixStillImportsItsFixes) {
  // A logger that waited indoors: most records hold no position, the rest are real fixes.
  std::string session(40 * MsdBinRecord::kSize, '\0');
  for (int i = 0; i < 40; ++i) {
    MsdBinRecord r = SessionRecord(0, i);
    if (i < 30) {
      r.latitude = r.longitude = 0;
      r.fixMode = 0;
    }
    r.Encode(reinterpret_cast<uint8_t*>(&session[i * MsdBinRecord::kSize]));
  }
  root_.WriteFile("in/indoor.bin", session);
  AnswerSelection("Please select tracks to add to current project:");
  Read(In("indoor.bin"));
  EXPECT_TRUE(prompter_.messages.empty()) << Utf8(LastMessage());
  const std::vector<krnLine_C*> lines = FileProjectLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(FilePointCount(lines[0], true), 10);
}

TEST_F(FileRoadTest, ADumpWhoseTracksAreAllUntickedEndsQuietly) {
  BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
  prompter_.AnswerDialog([](BtdDialog& d) {
    auto& dlg = static_cast<CSelectTrackDlg&>(d);
    dlg.Grid()->SetHeaderChecked(false);
    return IDOK;
  });
  Read(std::u16string(dump.begin(), dump.end()));
  EXPECT_TRUE(FileProjectLines().empty());
  EXPECT_TRUE(prompter_.messages.empty());  // no session-file attempt, no message
  EXPECT_EQ(refreshes_, 0);
  EXPECT_TRUE(mgr_->FindBinLog().IsEmpty());
}

TEST_F(FileRoadTest, SaveEndsQuietlyOrSaysWhyNot) {
  // No track: nothing at all.
  SaveToFile(pointGrid_, false, nullptr);
  EXPECT_TRUE(prompter_.dialogClasses.empty());

  testing::PointSpec p{8, 47};
  p.time = testing::UtcTime(2022, 1, 1, 0, 0, 0);
  krnLine_C* line = CreateLine(mgr_->project, u"T", GetRouteType(), nullptr, nullptr);
  ASSERT_NE(line, nullptr);
  CreateWaypointWithLog(mgr_->project, line, GridPoint(), GeoPoint(8, 47, 100), nullptr, p.time.high, p.time.low, 5,
                        nullptr, 0, 0, 0, 0, -6, 0, 0, 0, 0, 0, 0);

  // Selection cancelled, then the file dialog cancelled.
  AnswerSelection("Please select tracks to export:", {}, IDCANCEL);
  SaveToFile(pointGrid_, false, nullptr);
  AnswerSelection("Please select tracks to export:");
  prompter_.CancelFile();
  SaveToFile(pointGrid_, false, nullptr);
  EXPECT_TRUE(prompter_.messages.empty());
  ASSERT_EQ(prompter_.fileRequests.size(), 1u);
  const FileDialogRequest& request = prompter_.fileRequests[0];
  EXPECT_TRUE(request.save);
  EXPECT_EQ(SplitFileFilter(request.filter).size(), 4u);  // no dump in the working folder
  EXPECT_EQ(request.defaultExt, u"gpx nmea kml csv");
  EXPECT_EQ(request.flags, static_cast<unsigned>(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST));

  // An upper-case extension chooses its writer like a lower-case one.
  Save(Out("UPPER.GPX"), 1);
  EXPECT_EQ(LastMessage(), u"Successfully exported track(s)!");
  const std::string gpx = FileReadBytes(root_ / "out/UPPER.GPX");
  EXPECT_NE(gpx.find("<gpx "), std::string::npos);
  EXPECT_NE(gpx.find("<trkpt lat=\"47"), std::string::npos);
  // An extension of no format is said to fail, and writes nothing.
  Save(Out("t.txt"), 1);
  EXPECT_EQ(LastMessage(), u"Failed to export track(s)!");
  EXPECT_FALSE(std::filesystem::exists(root_ / "out/t.txt"));
  // "bin" without a dump.
  Save(Out("t.bin"), 1);
  EXPECT_EQ(LastMessage(), u"Failed to export track(s)!");
  // A name without an extension takes the chosen type's.
  Save(Out("plain"), 3, true);
  EXPECT_EQ(LastMessage(), u"Successfully exported track(s)!");
  EXPECT_TRUE(std::filesystem::exists(root_ / "out/plain.kml"));
  // Nothing ticked: the writers get an empty list.
  AnswerSelection("Please select tracks to export:", {false});
  prompter_.AnswerFile({Out("none.csv")}, 4);
  prompter_.AnswerMessage(IDOK, u"Failed to export track(s)!");
  SaveToFile(pointGrid_, false, nullptr);
  EXPECT_FALSE(std::filesystem::exists(root_ / "out/none.csv"));
}

TEST_F(FileRoadTest, APointGridTooLongToShowOffersSaveToFile) {
  krnLine_C* line = CreateLine(mgr_->project, u"T", GetRouteType(), nullptr, nullptr);
  ASSERT_NE(line, nullptr);
  const GpsTime t = testing::UtcTime(2022, 1, 1, 0, 0, 0);
  CreateWaypointWithLog(mgr_->project, line, GridPoint(), GeoPoint(8, 47, 100), nullptr, t.high, t.low, 5, nullptr, 0,
                        0, 0, 0, -6, 0, 0, 0, 0, 0, 0);
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  ASSERT_TRUE(dlg.PointGrid()->onExportInstead);
  AnswerSelection("Please select tracks to export:", {}, IDCANCEL);
  dlg.PointGrid()->onExportInstead();
  EXPECT_EQ(prompter_.dialogClasses.size(), 1u);
}

// The road of the program: three kinds of log read, then every format saved and checked.
TEST_F(FileRoadTest, ReadThreeLogsAndSaveEveryFormat) {
  BTD_TEST_DATA(sample, "nmea/sample.nmea");
  BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
  CroamFolio_prjDlg dlg;
  dlg.EnsureInitialized();
  dlg_ = &dlg;
  auto shownTracks = [&] { return dlg.TrackGrid()->model()->rowCount(); };

  Read(std::u16string(sample.begin(), sample.end()));
  ASSERT_EQ(FileProjectLines().size(), 1u);
  EXPECT_EQ(shownTracks(), 1);  // refreshed on the import's event
  EXPECT_GT(dlg.PointGrid()->model()->rowCount(), 100);

  AnswerSelection("Please select tracks to add to current project:");
  Read(std::u16string(dump.begin(), dump.end()));
  const size_t afterDump = FileProjectLines().size();
  ASSERT_GT(afterDump, 1u);
  EXPECT_EQ(shownTracks(), static_cast<int>(afterDump));
  EXPECT_TRUE(mgr_->FindBinLog().IsEmpty());  // a dump is not copied

  const std::string session = FileSessionBytes(120);
  root_.WriteFile("in/S0001.BIN", session);
  AnswerSelection("Please select tracks to add to current project:");
  Read(In("S0001.BIN"));
  ASSERT_EQ(FileProjectLines().size(), afterDump + 1);
  EXPECT_EQ(shownTracks(), static_cast<int>(afterDump + 1));
  const std::filesystem::path copied = std::filesystem::path(N(mgr_->workingFolder.str())) / "S0001.BIN";
  EXPECT_EQ(FileReadBytes(copied), session);
  EXPECT_EQ(N(mgr_->FindBinLog().str()), copied.string());
  EXPECT_TRUE(prompter_.messages.empty());

  int allPoints = 0, loggedPoints = 0;
  for (krnLine_C* line : FileProjectLines()) {
    allPoints += FilePointCount(line, false);
    loggedPoints += FilePointCount(line, true);
  }
  EXPECT_GT(loggedPoints, 817 + 120);  // the dump's points, the session's and the NMEA file's

  // The focused row's "Waypoint Icon" box goes to the KML writer.
  TrackGridModel* rows = dlg.TrackGrid()->Model();
  ASSERT_TRUE(rows->setData(rows->index(0, TrackGridModel::kWaypointIcon), Qt::Checked, Qt::CheckStateRole));
  ASSERT_TRUE(dlg.TrackGrid()->GetWaypointIconFlag());

  Save(Out("all.gpx"), 1);
  Save(Out("all.nmea"), 2);
  Save(Out("all.kml"), 3, true);
  Save(Out("all.csv"), 4);
  // BIN is the file the ticked tracks came from: the session's track alone (the dump's tracks came
  // from another file).
  std::vector<bool> onlySession(FileProjectLines().size(), false);
  onlySession.back() = true;
  AnswerSelection("Please select tracks to export:", onlySession);
  prompter_.AnswerFile({Out("all.bin")}, 5);
  prompter_.AnswerMessage(IDOK);
  dlg.Button(1018)->click();
  ASSERT_EQ(prompter_.messages.size(), 6u);  // the KML question and five successes
  for (const MessageBoxRequest& m : prompter_.messages) {
    if (m.text != LoadUiString(416)) {
      EXPECT_EQ(m.text, u"Successfully exported track(s)!");
    }
  }
  EXPECT_EQ(SplitFileFilter(prompter_.fileRequests.back().filter).size(), 5u);

  // BIN: the session file in the working folder, byte for byte.
  EXPECT_EQ(FileReadBytes(root_ / "out/all.bin"), session);

  // Byte-order marks and line ends.
  const std::string gpx = FileReadBytes(root_ / "out/all.gpx");
  const std::string nmea = FileReadBytes(root_ / "out/all.nmea");
  const std::string kml = FileReadBytes(root_ / "out/all.kml");
  const std::string csv = FileReadBytes(root_ / "out/all.csv");
  EXPECT_EQ(gpx.compare(0, 3, "\xEF\xBB\xBF"), 0);
  EXPECT_EQ(kml.compare(0, 3, "\xEF\xBB\xBF"), 0);
  EXPECT_EQ(csv.compare(0, 3, "\xEF\xBB\xBF"), 0);
  EXPECT_EQ(nmea.compare(0, 1, "$"), 0);
  EXPECT_NE(kml.find("<name>WayPointsRCRIcon</name>"), std::string::npos);

  // CSV: every line ends with CR LF and has as many fields as the header before it.
  ASSERT_GE(csv.size(), 5u);
  EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
  size_t headerFields = 0, headers = 0, pointLines = 0;
  std::stringstream lines(csv.substr(3));
  for (std::string line; std::getline(lines, line);) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    const size_t fields = static_cast<size_t>(std::count(line.begin(), line.end(), ','));
    if (line.rfind("INDEX,", 0) == 0) {
      headerFields = fields;
      ++headers;
    } else {
      EXPECT_EQ(fields, headerFields) << line;
      ++pointLines;
    }
  }
  EXPECT_EQ(headers, afterDump + 1);
  EXPECT_EQ(pointLines, static_cast<size_t>(allPoints));
  // NMEA: every sentence ends with CR LF.
  EXPECT_EQ(nmea.find("\n"), nmea.find("\r\n") + 1);
  EXPECT_EQ(std::count(nmea.begin(), nmea.end(), '\n'), std::count(nmea.begin(), nmea.end(), '$'));

  const std::string xsd = testing::TestDataIfPresent("schema/gpx11.xsd");
  const std::string xmllint = testing::FindProgram("xmllint");
  if (!xmllint.empty()) {
    // Against the GPX schema where the reference data has it, else as well-formed XML.
    EXPECT_EQ(xsd.empty() ? testing::RunProgram({xmllint, "--noout", OutPath("all.gpx")})
                          : testing::RunProgram({xmllint, "--noout", "--schema", xsd, OutPath("all.gpx")}),
              0);
    EXPECT_EQ(testing::RunProgram({xmllint, "--noout", OutPath("all.kml")}), 0);
  }
  const std::string gpsbabel = testing::FindProgram("gpsbabel");
  if (gpsbabel.empty()) {
    GTEST_SKIP() << "gpsbabel not installed";
  }
  // The points each writer holds, in the order it writes them: GPX and NMEA in the selection's (the
  // project's) order, KML by start time; NMEA only the points with a log.
  // unicsv writes six decimals.
  struct Position {
    double lat, lon;
  };
  auto positions = [](const std::vector<krnLine_C*>& lines, bool loggedOnly) {
    std::vector<Position> out;
    for (krnLine_C* line : lines) {
      for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
        uint32_t h = 0, l = 0;
        double speed = 0;
        if (!loggedOnly || p->GetGpsLog(&h, &l, &speed)) {
          out.push_back({p->GetLatitude(), p->GetLongitude()});
        }
      }
    }
    return out;
  };
  PtrList byStart;
  for (krnLine_C* line : FileProjectLines()) {
    byStart.AddTail(line);
  }
  SortByStartTime(byStart);
  std::vector<krnLine_C*> sorted;
  for (krnLine_C* line : byStart.As<krnLine_C>()) {
    sorted.push_back(line);
  }
  struct ReadBack {
    const char* file;
    const char* format;
    std::vector<Position> points;
    double tolerance;
  } readBacks[] = {{"all.gpx", "gpx", positions(FileProjectLines(), false), 1e-6},
                   {"all.nmea", "nmea,gpgga=0", positions(FileProjectLines(), true), 2e-6},
                   {"all.kml", "kml", positions(sorted, false), 1e-6}};
  for (const ReadBack& r : readBacks) {
    const std::string csvOut = OutPath(std::string(r.file) + ".unicsv");
    ASSERT_TRUE(testing::GpsbabelToUnicsv(gpsbabel, {"-t"}, r.format, OutPath(r.file), csvOut)) << r.file;
    std::vector<testing::UnicsvRow> rows = testing::ReadUnicsv(csvOut);
    ASSERT_EQ(rows.size(), r.points.size()) << r.file;
    for (size_t k = 0; k < rows.size(); ++k) {
      ASSERT_NEAR(testing::Num(rows[k], "Latitude"), r.points[k].lat, r.tolerance) << r.file << " " << k;
      ASSERT_NEAR(testing::Num(rows[k], "Longitude"), r.points[k].lon, r.tolerance) << r.file << " " << k;
    }
  }
}

// Every row the imports leave in the store, table by table in id order, as the sqlite3 program
// reads it.
std::string DumpStore(const testing::SqliteCli& cli, const std::string& db) {
  bool ok = false;
  const std::string tables = cli.Query(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;", &ok);
  EXPECT_TRUE(ok);
  std::string dump = cli.Query(db, "SELECT type, name, sql FROM sqlite_master ORDER BY name;", &ok);
  std::stringstream names(tables);
  for (std::string name; std::getline(names, name);) {
    const std::string order = name == "HV_KRNLib" ? "fUserType" : "fID";
    dump += "-- " + name + "\n";
    dump += cli.QueryQuoted(db, "SELECT * FROM " + name + " ORDER BY " + order + ";", &ok);
    EXPECT_TRUE(ok) << name;
  }
  return dump;
}

// The store's contents after a fixed set of imports are pinned row for row: a change that makes the
// store faster must not change what it holds. To regenerate the expected file after an intended
// change of the stored data, run this test with BTD_WRITE_STORE_GOLDEN=1.
TEST_F(FileRoadTest, ImportsLeaveTheSameRowsInTheStore) {
  BTD_TEST_DATA(sample, "nmea/sample.nmea");
  BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
  testing::SqliteCli cli;
  ASSERT_TRUE(cli.Available());
  Read(std::u16string(sample.begin(), sample.end()));
  AnswerSelection("Please select tracks to add to current project:");
  Read(std::u16string(dump.begin(), dump.end()));
  root_.WriteFile("in/S0001.BIN", FileSessionBytes(120));
  AnswerSelection("Please select tracks to add to current project:");
  Read(In("S0001.BIN"));
  ASSERT_GT(FileProjectLines().size(), 2u);
  // A deleted track leaves its rows as deleted ones with their ids free.
  FileProjectLines()[1]->Delete(true);
  ASSERT_TRUE(mgr_->project->Commit());

  const std::string actual = DumpStore(cli, N(mgr_->workingFolder.str()) + "hvuser.poi");
  const std::string golden = testing::TestSourcePath("ui/fixtures/import_store.txt");
  if (std::getenv("BTD_WRITE_STORE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << actual;
  }
  const std::string expected = FileReadBytes(golden);
  ASSERT_FALSE(expected.empty()) << golden;
  if (actual != expected) {
    std::ofstream(OutPath("import_store.txt"), std::ios::binary) << actual;
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
      ++at;
    }
    const size_t from = actual.rfind('\n', at) == std::string::npos ? 0 : actual.rfind('\n', at) + 1;
    FAIL() << "store differs at byte " << at << ": " << actual.substr(from, 200)
           << "\nexpected: " << expected.substr(from, 200);
  }
}

// Last in the file: the NMEA import counts its palette colours process-wide, and the store golden
// above pins them.
// The working copy's store takes no more pages (SQLite's own page limit stands for a full disk): each
// read stops, says why and that nothing of the file was added, and Save then has no track to write.
TEST_F(FileRoadTest, AWorkingFolderThatFillsUpStopsTheReadAndSaysWhy) {
  fakes::MtkDumpBuilder b;
  b.BeginSector(fakes::MtkDumpBuilder::kFullMask);
  for (int i = 0; i < 12000; ++i) {
    fakes::MtkPoint p = fakes::SamplePoint(i, 0);
    p.valid = 0x0002;
    p.utc += static_cast<uint32_t>(i / 400) * 3600u;
    if (!b.AddPoint(p)) {
      b.BeginSector(fakes::MtkDumpBuilder::kFullMask);
      b.AddPoint(p);
    }
  }
  b.EndSector();
  ASSERT_TRUE(b.WriteFile((root_ / "in/full.bin").string()));
  std::string nmea;
  for (int i = 0; i < 12000; ++i) {
    char body[96];
    std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.000,A,4807.%03d,N,01131.%03d,E,12.5,90.0,170520,,", i / 3600,
                  i / 60 % 60, i % 60, i % 1000, (i * 7) % 1000);
    nmea += testing::LoggerEmulator::Frame(body);
  }
  root_.WriteFile("in/full.nmea", nmea);

  krnSQLiteDB_C* db = mgr_->project->GetLibrary()->GetDB()->GetConnection();
  bool row = false;
  ASSERT_TRUE(db->Prepare(u"PRAGMA page_count;") && db->Step(&row) && row);
  const int pages = db->ColumnInt(1);
  db->Finalize();
  ASSERT_TRUE(db->Prepare(FormatWide(u"PRAGMA max_page_count = %d;", pages + 40)) && db->Step(&row));
  db->Finalize();

  std::u16string folder = mgr_->workingFolder.str();
  folder.pop_back();
  for (const char* name : {"full.bin", "full.nmea"}) {
    SCOPED_TRACE(name);
    const size_t before = prompter_.messages.size();
    prompter_.AnswerMessage(IDOK);
    Read(In(name));  // no track selection is scripted: none may be shown
    ASSERT_EQ(prompter_.messages.size(), before + 1);
    EXPECT_EQ(LastMessage(), u"Reading " + In(name) + u" stopped: the working folder " + folder +
                                 u" cannot be written (" + Utf8ToUtf16(SystemErrorText(ENOSPC)) +
                                 u"). Nothing of the file was added to "
                                 u"the project.");
    EXPECT_TRUE(FileProjectLines().empty());
    EXPECT_EQ(refreshes_, 0);
  }
  // Nothing to save: the command ends without a word, never with "Successfully exported".
  const size_t before = prompter_.messages.size();
  SaveToFile(pointGrid_, false, nullptr);
  EXPECT_EQ(prompter_.messages.size(), before);
}

// A dump read while the working folder takes no copy of it has no BIN to offer: the user's file,
// rewritten in place since with the same size and time, is never saved in its stead.
TEST_F(FileRoadTest, ADumpWithoutAnOwnedCopyOffersNoBin) {
  auto dumpOf = [](double north) {
    fakes::MtkDumpBuilder b;
    b.BeginSector(fakes::MtkDumpBuilder::kFullMask);
    for (int i = 0; i < 12; ++i) {
      fakes::MtkPoint p = fakes::SamplePoint(i, 0);
      p.valid = 0x0002;
      p.lat += north;
      b.AddPoint(p);
    }
    b.EndSector();
    return std::string(b.Bytes().begin(), b.Bytes().end());
  };
  const std::string original = dumpOf(0.0);
  const std::string rewrite = dumpOf(0.5);
  ASSERT_EQ(original.size(), rewrite.size());
  root_.WriteFile("in/user.bin", original);
  root_.WriteFile("plain", "a file where the working folder was");
  const WideString working = mgr_->workingFolder;
  mgr_->workingFolder = WideString(std::u16string_view(root_.Wide("plain/")));
  AnswerSelection("Please select tracks to add to current project:");
  prompter_.AnswerMessage(IDOK);
  Read(In("user.bin"));
  mgr_->workingFolder = working;
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_NE(LastMessage().find(u"come in without their raw fields"), std::u16string::npos) << Utf8(LastMessage());
  ASSERT_EQ(FileProjectLines().size(), 1u);

  const std::filesystem::path user = root_ / "in/user.bin";
  struct stat st {};
  ASSERT_EQ(::stat(user.c_str(), &st), 0);
  root_.WriteFile("in/user.bin", rewrite);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, user.c_str(), times, 0), 0);

  Save(Out("t.bin"), 1);
  EXPECT_EQ(SplitFileFilter(prompter_.fileRequests.back().filter).size(), 4u) << "no BIN type offered";
  EXPECT_EQ(LastMessage(), u"Failed to export track(s)!");
  EXPECT_FALSE(std::filesystem::exists(root_ / "out/t.bin"));
  // The tracks themselves are saved in the other formats.
  Save(Out("t.gpx"), 1);
  EXPECT_EQ(LastMessage(), u"Successfully exported track(s)!");
  EXPECT_NE(FileReadBytes(root_ / "out/t.gpx").find("<trkpt lat=\"57.7"), std::string::npos);
}

// With no project (the start could not make its working copy) a read says so instead of nothing.
TEST_F(FileRoadTest, ReadWithoutAProjectSaysWhy) {
  root_.WriteFile("in/a.nmea", "$GPRMC,101010.000,A,4807.038,N,01131.000,E,0.0,0.0,170520,,*3A\r\n");
  ASSERT_EQ(mgr_->CloseProject(false), 0);
  prompter_.AnswerMessage(IDOK);
  Read(In("a.nmea"));
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(LastMessage(), In("a.nmea") +
                               u" cannot be read: no project is open, because the program could not make "
                               u"its working folder at start.");
}

// A flash for the left-out table: each sector by its place in time (-1: erased), with records a
// second apart from an hour per place on; a damaged sector's marker differs in one byte.
struct LeftOutFlashSector {
  int rank = -1;
  int records = 4;
  bool damaged = false;
  bool open = false;  // its record count still erased
};

std::string LeftOutFlash(const std::vector<LeftOutFlashSector>& sectors) {
  constexpr uint32_t kT0 = 1714521600;  // 2024-05-01
  fakes::MtkDumpBuilder b;
  for (const LeftOutFlashSector& sector : sectors) {
    if (sector.rank < 0) {
      b.AppendTail(fakes::MtkDumpBuilder::kSector);
      continue;
    }
    b.BeginSector(0x3F);
    for (int i = 0; i < sector.records; ++i) {
      fakes::MtkPoint p;
      p.utc = kT0 + static_cast<uint32_t>(sector.rank) * 3600u + static_cast<uint32_t>(i);
      p.valid = 2;
      p.lat = 47.0 + sector.rank * 1e-3 + i * 1e-5;
      p.lon = 8.0;
      p.speed = 10.0f;
      EXPECT_TRUE(b.AddPoint(p));
    }
    if (!sector.open) {
      b.Poke(0, {static_cast<uint8_t>(sector.records), static_cast<uint8_t>(sector.records >> 8)});
    }
    if (sector.damaged) {
      b.Poke(509, {0xBA});
    }
  }
  b.EndSector();
  return std::string(b.Bytes().begin(), b.Bytes().end());
}

// A dump whose decode leaves records out says so before its tracks are offered: from which file, how
// many records were read and the sectors left out; the records it could read become the tracks. A
// whole dump says nothing.
TEST_F(FileRoadTest, ADumpWhoseDecodeLeavesRecordsOutSaysWhichSectors) {
  // Wrapped: the write sector erased, the sectors after it the older lap.
  auto wrapped = [](int sectors, int erased) {
    std::vector<LeftOutFlashSector> flash(static_cast<size_t>(sectors));
    for (int n = 0; n < sectors; ++n) {
      flash[static_cast<size_t>(n)].rank = n == erased ? -1 : (n - erased - 1 + sectors) % sectors;
    }
    return flash;
  };
  // Never wrapped: the first sectors written, the rest erased.
  auto written = [](int sectors, int count) {
    std::vector<LeftOutFlashSector> flash(static_cast<size_t>(sectors));
    for (int n = 0; n < count; ++n) {
      flash[static_cast<size_t>(n)].rank = n;
    }
    return flash;
  };
  struct Case {
    const char* name;
    std::vector<LeftOutFlashSector> flash;
    std::vector<int> damaged;
    int erasedAt = -1;    // a written sector erased
    const char* sectors;  // as the message names them; empty: no message
  };
  std::vector<Case> cases = {
      {"wrapped_damaged.bin", wrapped(32, 5), {7}, -1, "7"},
      {"never_wrapped_damaged.bin", written(16, 10), {3}, -1, "3"},
      {"erased_inside.bin", written(16, 10), {}, 3, "4\u20139"},
      {"several_damaged.bin", written(16, 12), {3, 7, 8, 9}, -1, "3, 7\u20139"},
      {"first_damaged.bin", written(16, 2), {0}, -1, "0"},
      {"wrapped_whole.bin", wrapped(32, 5), {}, -1, ""},
      {"never_wrapped_whole.bin", written(16, 10), {}, -1, ""},
  };
  // Sector 0 closed and damaged, sector 1 begun with many records.
  cases[4].flash[1].records = 500;
  cases[4].flash[1].open = true;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    int read = 0;
    for (size_t n = 0; n < c.flash.size(); ++n) {
      const bool damaged = std::find(c.damaged.begin(), c.damaged.end(), static_cast<int>(n)) != c.damaged.end();
      c.flash[n].damaged = damaged;
      if (c.erasedAt >= 0 && static_cast<int>(n) >= c.erasedAt) {
        if (static_cast<int>(n) == c.erasedAt) {
          c.flash[n].rank = -1;
        }
        continue;  // behind the erased sector: not read
      }
      read += c.flash[n].rank >= 0 && !damaged ? c.flash[n].records : 0;
    }
    root_.WriteFile(std::string("in/") + c.name, LeftOutFlash(c.flash));
    const std::u16string path = In(c.name);
    const std::string said = std::string(c.sectors).empty()
                                 ? std::string()
                                 : "From " + N(path) + ", " + std::to_string(read) +
                                       " records were read. Records in these sectors of the file are left out, as "
                                       "they could not be read or lie behind an erased sector: " +
                                       c.sectors + ".";
    const size_t before = prompter_.messages.size();
    if (!said.empty()) {
      prompter_.AnswerMessage(IDOK, Utf8ToUtf16(said));
    }
    size_t shownBeforeSelection = 0;
    prompter_.AnswerDialog([&](BtdDialog&) {
      shownBeforeSelection = prompter_.messages.size() - before;
      return IDOK;
    });
    const size_t lines = FileProjectLines().size();
    Read(path);
    ASSERT_EQ(prompter_.messages.size(), before + (said.empty() ? 0 : 1));
    if (!said.empty()) {
      EXPECT_EQ(shownBeforeSelection, 1u);
      EXPECT_EQ(Utf16ToUtf8(LastMessage()), said);
      EXPECT_EQ(static_cast<unsigned>(MB_ICONWARNING), prompter_.messages.back().style & MB_ICONMASK);
    }
    // Every record read is a point of the tracks kept.
    const std::vector<krnLine_C*> all = FileProjectLines();
    int points = 0;
    for (size_t i = lines; i < all.size(); ++i) {
      points += FilePointCount(all[i], false);
    }
    EXPECT_EQ(points, read);
  }
}

}  // namespace
}  // namespace btd
