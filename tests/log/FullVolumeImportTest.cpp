// Imports into a working copy whose volume takes no more bytes: a file size limit (RLIMIT_FSIZE, with
// SIGXFSZ ignored) in a child process of its own stands for the full disk. The import stops, leaves
// nothing of the file in the project and names the system's reason; it never reports a part as whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/PtrList.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/ManagerProject.h"
#include "fakes/MtkDumpBuilder.h"
#include "fakes/ScratchFolder.h"
#include "log/LogImport.h"
#include "log/NmeaImport.h"
#include "store/ProjectMgr.h"
#include "store/StoreCommand.h"
#include "store/krnLibDB_C.h"
#include "store/krnLib_C.h"
#include "store/krnProject_C.h"

namespace btd {
namespace {

namespace fs = std::filesystem;
using btd::fakes::MtkDumpBuilder;

constexpr int kPoints = 40000;
constexpr int kPointsPerTrack = 400;

// A serial dump of kPoints fixes in tracks of kPointsPerTrack, an hour apart.
std::string WriteDump(const testing::ScratchFolder& root) {
  MtkDumpBuilder b;
  b.BeginSector(MtkDumpBuilder::kFullMask);
  for (int i = 0; i < kPoints; ++i) {
    fakes::MtkPoint p = fakes::SamplePoint(i, 0);
    p.valid = 0x0002;
    p.utc += static_cast<uint32_t>(i / kPointsPerTrack) * 3600u;
    if (!b.AddPoint(p)) {
      b.BeginSector(MtkDumpBuilder::kFullMask);
      b.AddPoint(p);
    }
  }
  b.EndSector();
  const std::string path = (root / "in/big.bin").string();
  return b.WriteFile(path) ? path : std::string();
}

// An NMEA log of kPoints RMC fixes, one second apart.
std::string WriteNmea(const testing::ScratchFolder& root) {
  std::string text;
  for (int i = 0; i < kPoints; ++i) {
    char body[128];
    std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.000,A,4807.%03d,N,01131.%03d,E,12.5,90.0,170520,,", i / 3600,
                  i / 60 % 60, i % 60, i % 1000, (i * 7) % 1000);
    text += testing::LoggerEmulator::Frame(body);
  }
  root.WriteFile("in/big.nmea", text);
  return (root / "in/big.nmea").string();
}

struct Outcome {
  int result = -1;        // the import's own result
  int created = -1;       // tracks handed to the caller
  int listed = -1;        // tracks the project lists afterwards
  int error = -1;         // the store's reason
  unsigned failures = 0;  // refused writes the store counted
};

// Runs import in a child with the project's store limited to its size now plus a few hundred KiB.
Outcome RunOnFullVolume(testing::ScratchFolder& root, const std::function<int(krnProject_C*, int*)>& import) {
  Outcome out;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    return out;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    return out;
  }
  if (pid == 0) {
    close(pipeFds[0]);
    Outcome child;
    ProjectMgr* mgr = testing::OpenManagerProject(root);
    if (mgr && mgr->project) {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {};
      getrlimit(RLIMIT_FSIZE, &limit);
      const auto store = fs::file_size(Utf16ToUtf8(mgr->workingFolder.str()) + "hvuser.poi");
      limit.rlim_cur = static_cast<rlim_t>(store + 400 * 1024);
      setrlimit(RLIMIT_FSIZE, &limit);
      child.result = import(mgr->project, &child.created);
      PtrList lines;
      child.listed = mgr->project->ListLines(lines, nullptr, true);
      child.error = StoreWriteError(mgr->project);
      child.failures = mgr->project->GetLibrary()->GetDB()->GetWriteFailures();
    }
    (void)!write(pipeFds[1], &child, sizeof child);
    _exit(0);
  }
  close(pipeFds[1]);
  if (read(pipeFds[0], &out, sizeof out) != static_cast<ssize_t>(sizeof out)) {
    out = Outcome();
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

class FullVolumeImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    root_.MakeDir("in");
  }
  testing::ScratchFolder root_;
};

TEST_F(FullVolumeImportTest, ADumpStopsAndLeavesNothing) {
  const std::string dump = WriteDump(root_);
  ASSERT_FALSE(dump.empty());
  const Outcome o = RunOnFullVolume(root_, [&](krnProject_C* project, int* created) {
    std::FILE* f = std::fopen(dump.c_str(), "rb");
    PtrList made;
    std::vector<DumpPointPlace> places;
    const DumpImportResult r = ImportDumpTracks(f, project, GetRouteType(), 30, made, &places);
    std::fclose(f);
    *created = made.GetCount();
    return static_cast<int>(r);
  });
  EXPECT_EQ(o.result, static_cast<int>(DumpImportResult::kStoreFailed));
  EXPECT_EQ(o.created, 0);
  EXPECT_EQ(o.listed, 0) << "nothing of a partial import stays";
  EXPECT_GT(o.failures, 0u);
  EXPECT_EQ(o.error, EFBIG);
}

TEST_F(FullVolumeImportTest, AnNmeaFileStopsAndLeavesNothing) {
  const std::string nmea = WriteNmea(root_);
  const Outcome o = RunOnFullVolume(root_, [&](krnProject_C*, int* created) {
    PtrList made;
    const NmeaImportOutcome r = ImportNmeaFile(Utf8ToUtf16(nmea).c_str(), made, {});
    *created = made.GetCount();
    return static_cast<int>(r);
  });
  EXPECT_EQ(o.result, static_cast<int>(NmeaImportOutcome::kStoreFailed));
  EXPECT_EQ(o.created, 0);
  EXPECT_EQ(o.listed, 0);
  EXPECT_EQ(o.error, EFBIG);
}

// Without the limit the same files import whole: the limit, not the files, stops the imports above.
TEST_F(FullVolumeImportTest, TheSameFilesImportWholeWithRoom) {
  const std::string dump = WriteDump(root_);
  ProjectMgr* mgr = testing::OpenManagerProject(root_);
  ASSERT_NE(mgr, nullptr);
  std::FILE* f = std::fopen(dump.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  PtrList made;
  EXPECT_EQ(ImportDumpTracks(f, mgr->project, GetRouteType(), 30, made, nullptr), DumpImportResult::kTracks);
  std::fclose(f);
  EXPECT_EQ(made.GetCount(), kPoints / kPointsPerTrack);
  EXPECT_EQ(mgr->project->GetLibrary()->GetDB()->GetWriteFailures(), 0u);
  mgr->CloseProject(false);
}

}  // namespace
}  // namespace btd
