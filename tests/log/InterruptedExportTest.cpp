// Exports written over an older file by a process that is killed part-way, and exports on a full disk
// (a file size limit): the older file stands whole until the new one is complete, a failure gives the
// system's reason, and a killed writer's temporary file goes at the next write into the folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/PtrList.h"
#include "base/ShellFileOps.h"
#include "base/TextFile.h"
#include "fakes/FileSizeLimit.h"
#include "fakes/OpenProject.h"
#include "fakes/ScratchFolder.h"
#include "fakes/Unprivileged.h"
#include "log/ExportGpx.h"
#include "log/PointGridWriters.h"
#include "log/RawLogMap.h"
#include "platform/AtomicFile.h"
#include "store/krnLine_C.h"

namespace btd {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TrackPointSpec;

constexpr int kInterruptedPoints = 10000;
const std::string kOlder = "an older export of this name, kept until the new one is whole\n";

struct Format {
  const char* name;
  const char* extension;
};
const Format kFormats[] = {{"GPX", "gpx"}, {"KML", "kml"}, {"CSV", "csv"}, {"NMEA", "nmea"}, {"BIN", "bin"}};

// Where a writer in a child process stopped for good.
struct Stopped {
  pid_t pid = -1;
  uint64_t bytes = 0;
  std::string temp;
};

// Runs write in a child process that, once the writer's temporary file holds at least threshold bytes
// (as the writer's hook sees it), tells the parent and stops there for good. Nothing when the child
// ended first.
std::optional<Stopped> StopWriterAt(uint64_t threshold, const std::function<bool()>& write) {
  int fds[2];
  if (::pipe(fds) != 0) {
    return std::nullopt;
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const int out = fds[1];
    SetAtomicWriteHook([threshold, out](const std::string& temp, uint64_t bytes) {
      if (bytes < threshold) {
        return;
      }
      const std::string line = std::to_string(bytes) + " " + temp + "\n";
      (void)!::write(out, line.data(), line.size());
      for (;;) {
        ::pause();
      }
    });
    ::_exit(write() ? 0 : 1);
  }
  ::close(fds[1]);
  std::string said;
  char c = 0;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') {
    said.push_back(c);
  }
  ::close(fds[0]);
  if (said.empty()) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::nullopt;
  }
  const size_t blank = said.find(' ');
  return Stopped{pid, std::stoull(said.substr(0, blank)), said.substr(blank + 1)};
}

void KillAndReap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

class InterruptedExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(project_.Open());
    std::vector<TrackPointSpec> points;
    const int64_t t0 = 1625735411;  // 2021-07-08 09:10:11 UTC
    for (int i = 0; i < kInterruptedPoints; ++i) {
      points.push_back({11.5 + i * 0.0001, 48.1 + i * 0.00007, 500.0 + (i % 50), t0 + i});
    }
    krnLine_C* line = project_.AddTrack(u"Long ride", points);
    ASSERT_NE(line, nullptr);
    tracks_.AddTail(line);
    std::string dump(size_t{3} << 20, '\0');
    for (size_t i = 0; i < dump.size(); ++i) {
      dump[i] = static_cast<char>((i * 131) >> 7);
    }
    out_.WriteFile("source/dump.bin", dump);
    options_.clock = [] { return int64_t{1717243200}; };
  }

  std::u16string Wide(const fs::path& p) const {
    const std::string s = p.string();
    return std::u16string(s.begin(), s.end());
  }

  bool Write(const Format& format, const fs::path& target) {
    const std::u16string path = Wide(target);
    const std::string kind = format.extension;
    if (kind == "gpx") {
      return ExportGpx(path.c_str(), tracks_, PtrList(), nullptr, nullptr, 0, 0, false, 0, options_);
    }
    if (kind == "kml") {
      return WritePointGridKml(path.c_str(), tracks_, logs_, false, false, {});
    }
    if (kind == "csv") {
      return WritePointGridCsv(
          path.c_str(), tracks_, logs_,
          [](krnLine_C*) {
            return std::vector<int>{kPtIndex, kPtUtc, kPtLocalTime, kPtLatitude, kPtLongitude, kPtSpeed};
          },
          settings_);
    }
    if (kind == "nmea") {
      return WritePointGridNmea(path.c_str(), tracks_, logs_);
    }
    return CopyFiles(Wide(out_ / "source/dump.bin").c_str(), path.c_str(), true);
  }

  // The errno a failed write left: the file operations keep their own.
  static int ErrorOf(const Format& format) {
    return std::string(format.extension) == "bin" ? static_cast<int>(GetFileOpLastError()) : GetLastFileWriteError();
  }

  std::vector<std::string> Listing(const std::string& folder) const { return out_.Listing(folder); }

  testing::OpenProject project_;
  // Where the user nobody may reach it, for the part of a test that runs as nobody.
  testing::ScratchFolder out_{testing::TempFolderNobodyReaches()};
  PtrList tracks_;
  RawLogMap logs_;
  PointGridSettings settings_;
  GpxWriterOptions options_;
};

// Killed right after it began, a third of the way and two thirds of the way (by the bytes it had
// written): the older file is there whole each time; the next write takes the killed writers'
// temporary files away and leaves the new file whole.
TEST_F(InterruptedExportTest, AKilledWriterLeavesTheOlderFileWhole) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string folder = format.extension;
    const std::string name = std::string("track.") + format.extension;
    out_.MakeDir("reference/" + folder);
    ASSERT_TRUE(Write(format, out_ / "reference" / folder / name)) << "the whole file, to compare with";
    const std::string whole = ReadFileBytes(out_ / "reference" / folder / name);
    ASSERT_GT(whole.size(), 250000u) << "bigger than the size limit below, in several runs of bytes";
    out_.WriteFile(folder + "/" + name, kOlder);
    const fs::path target = out_ / folder / name;

    for (const uint64_t threshold : {uint64_t{0}, uint64_t{whole.size() / 3}, uint64_t{whole.size() * 2 / 3}}) {
      SCOPED_TRACE(threshold);
      const std::optional<Stopped> stopped = StopWriterAt(threshold, [&] { return Write(format, target); });
      ASSERT_TRUE(stopped.has_value()) << "the writer ended before " << threshold << " bytes";
      EXPECT_GE(stopped->bytes, threshold);
      EXPECT_EQ(fs::path(stopped->temp).parent_path(), target.parent_path()) << "a sibling of the target";
      EXPECT_EQ(ReadFileBytes(target), kOlder) << "while the writer stands";
      KillAndReap(stopped->pid);
      EXPECT_EQ(ReadFileBytes(target), kOlder) << "after the kill";
      pid_t pid = 0;
      EXPECT_TRUE(IsTemporarySiblingName(fs::path(stopped->temp).filename().string(), &pid));
      EXPECT_EQ(pid, stopped->pid);
      EXPECT_TRUE(fs::exists(stopped->temp)) << "a kill leaves its temporary file";
    }
    ASSERT_TRUE(Write(format, target));
    EXPECT_EQ(ReadFileBytes(target), whole);
    EXPECT_EQ(Listing(folder), std::vector<std::string>{name}) << "the killed writers' files are gone";
  }
}

// A disk that fills up (a file size limit in a child process): the write fails with the system's
// reason, the older file stands as it was, and no temporary or empty file is left behind.
TEST_F(InterruptedExportTest, AFullDiskKeepsTheOlderFileAndSaysWhy) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string folder = std::string("full-") + format.extension;
    const std::string name = std::string("track.") + format.extension;
    const fs::path target = out_ / folder / name;
    out_.WriteFile(folder + "/" + name, kOlder);
    auto write = [&] { return Write(format, target) ? 0 : (ErrorOf(format) != 0 ? ErrorOf(format) : 1); };
    EXPECT_EQ(testing::RunUnderFileSizeLimit(200 << 10, write), EFBIG);
    EXPECT_EQ(ReadFileBytes(target), kOlder);
    EXPECT_EQ(Listing(folder), std::vector<std::string>{name});

    // A new file: nothing at all, not even an empty one.
    const fs::path fresh = out_ / folder / (std::string("new.") + format.extension);
    auto writeFresh = [&] { return Write(format, fresh) ? 0 : (ErrorOf(format) != 0 ? ErrorOf(format) : 1); };
    EXPECT_EQ(testing::RunUnderFileSizeLimit(200 << 10, writeFresh), EFBIG);
    EXPECT_EQ(Listing(folder), std::vector<std::string>{name});
  }
}

// A folder the user may not write, holding a file the user may: the file is not replaced (its
// temporary sibling cannot be made), the failure gives the system's reason and the file stays.
TEST_F(InterruptedExportTest, AFolderTheUserMayNotWriteKeepsItsFile) {
  if (const std::string why = testing::WhyNobodyCannotReach(out_.path().parent_path()); !why.empty()) {
    GTEST_SKIP() << why;
  }
  out_.WriteFile("locked/track.gpx", kOlder);
  fs::permissions(out_.path(), fs::perms::all);
  fs::permissions(out_ / "locked/track.gpx", fs::perms::all);
  fs::permissions(out_ / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const fs::path target = out_ / "locked/track.gpx";
  EXPECT_TRUE(testing::RunUnprivileged([&] {
    SetLastFileWriteError(0);
    const bool written = Write(kFormats[0], target) || Write(kFormats[4], target);
    return !written && GetLastFileWriteError() == EACCES && GetFileOpLastError() == EACCES;
  }));
  EXPECT_EQ(ReadFileBytes(target), kOlder);
  fs::permissions(out_ / "locked", fs::perms::owner_all);
  EXPECT_EQ(Listing("locked"), std::vector<std::string>{"track.gpx"});
}

}  // namespace
}  // namespace btd
