// The dump decoder against an independent reader: gpsbabel's decoding of a real logger dump, and
// gpsbabel run on dumps that the builder makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "LogTestFiles.h"
#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "fakes/MtkDumpBuilder.h"
#include "fakes/TestData.h"
#include "log/MTKChunkReader.h"
#include "log/MTKDumpReader.h"
#include "log/MTKLogList.h"
#include "log/TrackLogArray.h"

namespace btd {
namespace {

struct CsvTable {
  std::vector<std::string> header;
  std::vector<std::map<std::string, std::string>> rows;
};

std::vector<std::string> SplitComma(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t comma = line.find(',', start);
    out.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  return out;
}

bool ReadCsv(const std::string& path, CsvTable& table) {
  std::ifstream in(path);
  if (!in) {
    return false;
  }
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty()) {
      continue;
    }
    std::vector<std::string> cells = SplitComma(line);
    if (first) {
      table.header = cells;
      first = false;
      continue;
    }
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < cells.size() && i < table.header.size(); ++i) {
      if (!table.header[i].empty()) {
        row[table.header[i]] = cells[i];
      }
    }
    table.rows.push_back(row);
  }
  return !first;
}

double Number(const std::string& cell) { return ParseDouble(cell.c_str()); }

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return s;
}

// Compares one decoded point with gpsbabel's row, column by column as far as the file has them.
void ExpectRowMatches(const std::map<std::string, std::string>& row, const CMTKLog& p, int index) {
  SCOPED_TRACE("row " + std::to_string(index + 1));
  auto has = [&row](const char* name) { return row.count(name) != 0; };
  auto cell = [&row](const char* name) { return row.at(name); };
  ASSERT_EQ(Number(cell("INDEX")), index + 1);
  ASSERT_TRUE(has("RCR") && has("DATE") && has("VALID") && has("LATITUDE") && has("HEIGHT"));
  if (has("RCR")) {
    WideString rcr;
    p.FormatRcr(rcr);
    EXPECT_EQ(Utf16ToUtf8(rcr.str()), cell("RCR"));
  }
  if (has("DATE")) {
    WideString date, time;
    ASSERT_TRUE(p.FormatUtcDateTime(date, time));
    EXPECT_EQ(Utf16ToUtf8(date.str()), cell("DATE"));
    EXPECT_EQ(Utf16ToUtf8(time.str()) + FormatNarrow(".%03d", p.GetMillisecond()), cell("TIME"));
  }
  if (has("VALID")) {
    WideString valid;
    p.FormatValid(valid);
    EXPECT_EQ(Upper(Utf16ToUtf8(valid.str())), Upper(cell("VALID")));
  }
  if (has("LATITUDE")) {
    const double lat = Number(cell("LATITUDE")) * (cell("N/S") == "S" ? -1 : 1);
    const double lon = Number(cell("LONGITUDE")) * (cell("E/W") == "W" ? -1 : 1);
    EXPECT_NEAR(p.GetLatitude(), lat, 1e-6);
    EXPECT_NEAR(p.GetLongitude(), lon, 1e-6);
  }
  if (has("HEIGHT")) {
    EXPECT_NEAR(p.GetHeight(), Number(cell("HEIGHT")), 0.0006);
  }
  if (has("SPEED")) {
    EXPECT_NEAR(p.GetSpeed(), Number(cell("SPEED")), 0.0006);
  }
  if (has("HEADING")) {
    EXPECT_NEAR(p.GetHeading(), Number(cell("HEADING")), 1e-6);
  }
  if (has("DSTA")) {
    EXPECT_EQ(p.GetDsta(), Number(cell("DSTA")));
  }
  if (has("DAGE")) {
    EXPECT_NEAR(p.GetDage(), Number(cell("DAGE")), 1e-6);
  }
  if (has("PDOP")) {
    EXPECT_NEAR(p.GetPdop(), Number(cell("PDOP")), 0.0051);
    EXPECT_NEAR(p.GetHdop(), Number(cell("HDOP")), 0.0051);
    EXPECT_NEAR(p.GetVdop(), Number(cell("VDOP")), 0.0051);
  }
  if (has("NSAT (USED/VIEW)")) {
    EXPECT_EQ(FormatNarrow("%d(%d)", p.GetNsatUsed(), p.GetNsatInView()), cell("NSAT (USED/VIEW)"));
  }
  if (has("SAT INFO (SID-ELE-AZI-SNR)")) {
    WideString sats;
    p.FormatSatelliteList(sats, true, true, true, true);
    EXPECT_EQ(Utf16ToUtf8(sats.str()), cell("SAT INFO (SID-ELE-AZI-SNR)"));
  }
  if (has("DISTANCE")) {
    EXPECT_NEAR(p.GetDistance(), Number(cell("DISTANCE")), 0.0051);
  }
}

TEST(MtkOracle, RealDumpMatchesGpsbabelPointForPoint) {
  BTD_TEST_DATA(dump, "mtk/mtk_logger.bin");
  BTD_TEST_DATA(decoded, "mtk/mtk_logger.csv");
  CsvTable table;
  ASSERT_TRUE(ReadCsv(decoded, table));
  std::FILE* f = std::fopen(dump.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  MTKLogList list;
  const int n = list.LoadDumpFile(f);
  ASSERT_EQ(n, static_cast<int>(table.rows.size()));
  ASSERT_EQ(n, 817);
  for (int i = 0; i < n; ++i) {
    ExpectRowMatches(table.rows[i], list.GetAt(i), i);
  }

  // The download decoder sees the same points.
  TrackLogArray array(false);
  MTKDumpReader reader(f, 0);
  ASSERT_EQ(reader.ReadAllToTrackLog(array), n);
  EXPECT_EQ(reader.GetFormatMask(), 0x000E107Fu);
  int buttons = 0;
  for (int i = 0; i < n; ++i) {
    const CMTKLog& p = list.GetAt(i);
    const TrackLogRecord& r = array.GetAt(i);
    EXPECT_EQ(r.time, static_cast<int64_t>(p.GetUtc()));
    EXPECT_EQ(r.milliseconds, p.GetMillisecond());
    EXPECT_EQ(r.latitude, p.GetLatitude());
    EXPECT_EQ(r.fix, (p.GetValid() & 1) ? 0u : p.GetValid());
    EXPECT_EQ(r.temperature, static_cast<float>(p.GetRcr()));
    buttons += r.kind == TrackLogRecord::kButtonPoint ? 1 : 0;
  }
  EXPECT_EQ(buttons, 4);  // the four "B" rows

  // The checksum-driven reader finds the same records.
  MTKLogList chunked;
  MTKChunkReader chunk(f);
  ASSERT_EQ(chunk.ReadAllToMTKLog(chunked), n);
  for (int i = 0; i < n; ++i) {
    ExpectRowMatches(table.rows[i], chunked.GetAt(i), i);
  }
  std::fclose(f);
}

// A dump cut short at several lengths, as a copy or a download that stopped leaves it: its partial
// last sector gives every record whose checksum byte lies before the cut, as gpsbabel reads it. The
// real logger's dump where the reference data has it, and always one the builder makes with its mask;
// the lengths cut inside records and right after one (the real dump's first '*' at 576, its checksum
// byte at 577).
TEST(MtkOracle, ACutDumpKeepsTheWholeRecordsGpsbabelReads) {
  const std::string gpsbabel = testing::FindProgram("gpsbabel");
  if (gpsbabel.empty()) {
    GTEST_SKIP() << "gpsbabel is not installed (a developer machine)";
  }
  struct Case {
    size_t length;
    int atLeast;  // a floor that shows the case reads something (or nothing)
    bool exact;   // the floor is the count itself
  };
  struct Source {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<Case> cases;
  };
  std::vector<Source> sources;
  if (const std::string real = testing::TestDataIfPresent("mtk/mtk_logger.bin"); !real.empty()) {
    std::ifstream in(real, std::ios::binary);
    std::vector<uint8_t> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(whole.size(), 65536u);
    sources.push_back({"the real logger's dump",
                       std::move(whole),
                       {{65536, 817, true},
                        {65535, 817, true},
                        {65534, 817, true},
                        {60000, 817, true},
                        {40000, 700, false},
                        {20000, 300, false},
                        {1000, 9, false},
                        {578, 1, true},
                        {577, 0, true},
                        {576, 0, true},
                        {512, 0, true},
                        {511, 0, true}}});
  }
  {
    fakes::MtkDumpBuilder b;
    b.BeginSector(0x000E107F);
    std::vector<size_t> ends;  // where each record's checksum byte ends, from the sector's start
    for (int i = 0; i < 400; ++i) {
      ASSERT_TRUE(b.AddPoint(fakes::SamplePoint(i, i % 15)));
      ends.push_back(b.Position());
    }
    b.EndSector();
    Source made{"a dump the builder makes", b.Bytes(), {}};
    const size_t lengths[] = {65536,       65535, ends.back(), ends.back() - 1, ends[200], ends[200] - 1, ends[0],
                              ends[0] - 1, 512,   511};
    for (size_t length : lengths) {
      const int whole =
          static_cast<int>(std::count_if(ends.begin(), ends.end(), [&](size_t e) { return e <= length; }));
      made.cases.push_back({length, whole, true});
    }
    sources.push_back(std::move(made));
  }
  testing::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    const std::vector<uint8_t>& whole = source.bytes;
    for (const Case& c : source.cases) {
      SCOPED_TRACE("cut at " + std::to_string(c.length));
      const std::string bin = dir.File("cut.bin");
      const std::string csv = dir.File("cut.csv");
      {
        std::ofstream out(bin, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(c.length));
      }
      std::remove(csv.c_str());
      ASSERT_EQ(testing::RunProgram(
                    {gpsbabel, "-i", "mtk-bin,csv=" + csv, "-f", bin, "-o", "unicsv", "-F", dir.File("u.csv")}),
                0);
      CsvTable table;
      ReadCsv(csv, table);  // gpsbabel may write no table at all for a file without a record
      std::FILE* f = std::fopen(bin.c_str(), "rb");
      ASSERT_NE(f, nullptr);
      MTKLogList list;
      const int n = list.LoadDumpFile(f);
      TrackLogArray array(false);
      MTKDumpReader reader(f, 0);
      EXPECT_EQ(reader.ReadAllToTrackLog(array), n) << "the download decoder sees the same records";
      std::fclose(f);
      ASSERT_EQ(n, static_cast<int>(table.rows.size()));
      EXPECT_GE(n, c.atLeast);
      if (c.exact) {
        EXPECT_EQ(n, c.atLeast);
      }
      for (int i = 0; i < n; ++i) {
        ExpectRowMatches(table.rows[i], list.GetAt(i), i);
      }
    }
  }
}

// gpsbabel reads a whole dump with the first sector's mask, so every generated dump keeps one mask.
TEST(MtkOracle, GeneratedDumpsMatchGpsbabel) {
  const std::string gpsbabel = testing::FindProgram("gpsbabel");
  if (gpsbabel.empty()) {
    GTEST_SKIP() << "gpsbabel is not installed";
  }
  struct Case {
    const char* name;
    uint32_t mask;
    int sectors;
    int perSector;
  };
  const Case cases[] = {
      {"full mask, satellites", fakes::MtkDumpBuilder::kFullMask, 3, 300},
      {"the real logger's mask", 0x000E107F, 2, 500},
      {"satellites without details", 0x3F | 0x1000 | 0x2000 | (1u << 17) | (1u << 18), 2, 200},
  };
  testing::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::MtkDumpBuilder b;
    int i = 0;
    for (int s = 0; s < c.sectors; ++s) {
      b.BeginSector(c.mask);
      for (int k = 0; k < c.perSector; ++k, ++i) {
        ASSERT_TRUE(b.AddPoint(fakes::SamplePoint(i, i % 15)));
      }
    }
    const std::string bin = dir.File("gen.bin");
    const std::string csv = dir.File("gen.csv");
    ASSERT_TRUE(b.WriteFile(bin));
    std::remove(csv.c_str());
    ASSERT_EQ(testing::RunProgram(
                  {gpsbabel, "-i", "mtk-bin,csv=" + csv, "-f", bin, "-o", "unicsv", "-F", dir.File("gen.u.csv")}),
              0);
    CsvTable table;
    ASSERT_TRUE(ReadCsv(csv, table));
    std::FILE* f = std::fopen(bin.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    MTKLogList list;
    ASSERT_EQ(list.LoadDumpFile(f), i);
    std::fclose(f);
    ASSERT_EQ(static_cast<int>(table.rows.size()), i);
    for (int k = 0; k < i; ++k) {
      ExpectRowMatches(table.rows[k], list.GetAt(k), k);
    }
  }
}

// A wrapped flash whose erased write sector stands anywhere (sectors before it the newest, those after
// it the older lap): its points are gpsbabel's decoding of the same sectors laid out oldest first,
// row for row; gpsbabel given the flash itself reads every record too. So with a write sector that
// holds only the start of its header. A sector whose marker is damaged is left out wherever it stands
// (sector 0 too): the rest are gpsbabel's decoding of the sectors in time order without it. So in a
// flash whose erased write sector is its last (no seam to see), in a log that never wrapped (erased
// sectors behind its last) and in a whole flash of closed sectors in time order.
TEST(MtkOracle, AWrappedFlashWithAnErasedWriteSectorMatchesGpsbabelInTimeOrder) {
  const std::string gpsbabel = testing::FindProgram("gpsbabel");
  if (gpsbabel.empty()) {
    GTEST_SKIP() << "gpsbabel is not installed";
  }
  constexpr uint32_t kMask = 0x000E107F;  // the real logger's
  constexpr int kPerSector = 25;
  struct Case {
    int sectors;
    int erased;
    size_t cutHeader = 0;  // the write sector holds the first bytes of its header
    int damaged = -1;      // a sector whose marker differs in one byte
    int written = 0;       // when set, the sectors from here to the erased one are erased too
  };
  // erased -1: no erased sector, every sector closed in time order.
  const Case cases[] = {{16, 0},         {16, 3},        {32, 1},        {32, 5},
                        {32, 31},        {64, 10},       {32, 0, 3},     {32, 5, 508},
                        {32, 5, 0, 6},   {32, 5, 0, 20}, {16, 3, 0, 15}, {32, 5, 0, 0},
                        {32, 16, 0, 0},  {64, 10, 0, 0}, {16, 15, 0, 2}, {16, 15, 0, 4, 10},
                        {32, -1, 0, 20}, {16, -1, 0, 0}};
  testing::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  // The gpsbabel rows of a dump.
  auto babel = [&](const std::vector<uint8_t>& bytes, CsvTable& table) {
    const std::string bin = dir.File("wrap.bin");
    const std::string csv = dir.File("wrap.csv");
    std::ofstream(bin, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::remove(csv.c_str());
    return testing::RunProgram(
               {gpsbabel, "-i", "mtk-bin,csv=" + csv, "-f", bin, "-o", "unicsv", "-F", dir.File("wrap.u.csv")}) == 0 &&
           ReadCsv(csv, table);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sectors / 16) + " MiB, sector " + std::to_string(c.erased) + " erased, header " +
                 std::to_string(c.cutHeader) + ", damaged " + std::to_string(c.damaged) + ", written " +
                 std::to_string(c.written));
    // Sector n holds lap rank (n - erased - 1) mod sectors; the sectors in time order are laid out
    // alike for gpsbabel.
    auto sector = [&](fakes::MtkDumpBuilder& b, int rank) {
      b.BeginSector(kMask);
      for (int k = 0; k < kPerSector; ++k) {
        ASSERT_TRUE(b.AddPoint(fakes::SamplePoint(rank * kPerSector + k, 0)));
      }
      b.Poke(0, {static_cast<uint8_t>(kPerSector), 0});
    };
    fakes::MtkDumpBuilder flash, inTime, open;
    open.BeginSector(kMask);
    const int erasedCount = c.erased < 0 ? 0 : c.written > 0 ? c.erased - c.written + 1 : 1;
    for (int n = 0; n < c.sectors; ++n) {
      if (n == c.erased || (c.written > 0 && n >= c.written)) {
        flash.AppendTail(fakes::MtkDumpBuilder::kSector);
        std::copy(open.Bytes().begin(), open.Bytes().begin() + static_cast<long>(c.cutHeader),
                  flash.Bytes().end() - static_cast<long>(fakes::MtkDumpBuilder::kSector));
      } else {
        sector(flash, (n - c.erased - 1 + c.sectors) % c.sectors);
        if (n == c.damaged) {
          flash.Poke(508, {0xBB, 0xBA});
        }
      }
    }
    flash.EndSector();
    const int damagedRank = c.damaged < 0 ? -1 : (c.damaged - c.erased - 1 + c.sectors) % c.sectors;
    for (int rank = 0; rank + erasedCount < c.sectors; ++rank) {
      if (rank != damagedRank) {
        sector(inTime, rank);
      }
    }
    inTime.EndSector();
    const int records = (c.sectors - erasedCount - (c.damaged < 0 ? 0 : 1)) * kPerSector;
    CsvTable ordered, whole;
    ASSERT_TRUE(babel(inTime.Bytes(), ordered));
    ASSERT_TRUE(babel(flash.Bytes(), whole));
    ASSERT_EQ(static_cast<int>(ordered.rows.size()), records);
    // gpsbabel reads a damaged sector's records as well.
    EXPECT_EQ(static_cast<int>(whole.rows.size()), (c.sectors - erasedCount) * kPerSector);
    std::FILE* f = testing::TempFileWith(flash.Bytes());
    ASSERT_NE(f, nullptr);
    MTKLogList list;
    ASSERT_EQ(list.LoadDumpFile(f), records);
    std::fclose(f);
    for (int k = 0; k < records; ++k) {
      ExpectRowMatches(ordered.rows[static_cast<size_t>(k)], list.GetAt(k), k);
    }
  }
}

}  // namespace
}  // namespace btd
