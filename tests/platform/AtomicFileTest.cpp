#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/FileSizeLimit.h"
#include "fakes/ScratchFolder.h"
#include "platform/AtomicFile.h"
#include "platform/VolumeSpace.h"

namespace btd {
namespace {

using testing::ScratchFolder;

int Entries(const std::filesystem::path& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) {
    ++n;
  }
  return n;
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ReplaceFileAtomically, CreatesAndReplacesWithoutLeavingATemporary) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  std::string path = (dir / "SYSTEM.CFG").string();
  std::string bytes("\x00\x01\xFF zero and high bytes", 22);
  ASSERT_TRUE(ReplaceFileAtomically(path, bytes));
  EXPECT_EQ(bytes, dir.ReadFile("SYSTEM.CFG"));
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(0666 & ~mask, ModeOf(path));

  chmod(path.c_str(), 0640);
  ASSERT_TRUE(ReplaceFileAtomically(path, "second"));
  EXPECT_EQ("second", dir.ReadFile("SYSTEM.CFG"));
  EXPECT_EQ(0640u, ModeOf(path));  // a replaced file keeps its permission
  ASSERT_TRUE(ReplaceFileAtomically(path, ""));
  EXPECT_EQ("", dir.ReadFile("SYSTEM.CFG"));
  EXPECT_EQ(1, Entries(dir.path()));

  ASSERT_TRUE(ReplaceFileAtomically((dir / "private").string(), "x", 0600));
  EXPECT_EQ(0600u, ModeOf(dir / "private"));
}

TEST(ReplaceFileAtomically, FailuresReportErrnoAndKeepTheOldState) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  int error = 0;
  EXPECT_FALSE(ReplaceFileAtomically((dir / "missing/SYSTEM.CFG").string(), "x", 0666, &error));
  EXPECT_EQ(ENOENT, error);
  dir.MakeDir("folder");
  dir.WriteFile("folder/inner", "kept");
  EXPECT_FALSE(ReplaceFileAtomically((dir / "folder").string(), "x", 0666, &error));
  EXPECT_EQ(EISDIR, error);
  EXPECT_EQ("kept", dir.ReadFile("folder/inner"));
  EXPECT_FALSE(ReplaceFileAtomically("", "x", 0666, &error));
  EXPECT_EQ(1, Entries(dir.path()));
  EXPECT_EQ(1, Entries(dir / "folder"));
}

TEST(VolumeSpace, StatvfsAndAnInjectedSource) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.ok());
  VolumeSpace real;
  ASSERT_TRUE(QueryVolumeSpace(dir.path().string(), &real));
  EXPECT_GT(real.total, 0u);
  EXPECT_LE(real.freeAvailable, real.total);
  EXPECT_FALSE(QueryVolumeSpace((dir / "no-such-folder").string(), &real));

  VolumeSpaceSource previous = SetVolumeSpaceSource([](const std::string& path, VolumeSpace* space) {
    space->total = path.size();
    space->freeAvailable = 1;
    return path != "refuse";
  });
  VolumeSpace injected;
  EXPECT_TRUE(QueryVolumeSpace("/media/x", &injected));
  EXPECT_EQ(8u, injected.total);
  EXPECT_EQ(1u, injected.freeAvailable);
  EXPECT_FALSE(QueryVolumeSpace("refuse", &injected));
  SetVolumeSpaceSource(previous);
  EXPECT_FALSE(QueryVolumeSpace("refuse", &injected));  // statvfs again: no such path
}

TEST(AtomicFileWriter, CommitReplacesWithTheGivenMode) {
  testing::ScratchFolder folder;
  folder.WriteFile("SYSTEM.CFG", "old");
  for (unsigned mode : {0644u, 0600u}) {
    AtomicFileWriter file((folder / "SYSTEM.CFG").string(), mode);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("new ", 4));
    ASSERT_TRUE(file.Write(std::string("content")));
    EXPECT_EQ(folder.ReadFile("SYSTEM.CFG"), "old") << "nothing shows before the commit";
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(folder.ReadFile("SYSTEM.CFG"), "new content");
    struct stat st {};
    ASSERT_EQ(stat((folder / "SYSTEM.CFG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode);
    EXPECT_EQ(folder.Listing(), std::vector<std::string>{"SYSTEM.CFG"});
    folder.WriteFile("SYSTEM.CFG", "old");
  }
}

// A file of many megabytes, written in pieces of odd sizes while its first part is already on its way
// to the disk, comes out whole.
TEST(AtomicFileWriter, ALargeFileInOddPiecesComesOutWhole) {
  testing::ScratchFolder folder;
  folder.WriteFile("track.csv", "old");
  std::string expected;
  AtomicFileWriter file((folder / "track.csv").string());
  ASSERT_TRUE(file.Open());
  uint32_t seed = 7;
  for (size_t piece = 1; expected.size() < (size_t{13} << 20); piece = piece * 7 % 300007 + 1) {
    std::string bytes(piece, '\0');
    for (char& c : bytes) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 16);
    }
    ASSERT_TRUE(file.Write(bytes));
    expected += bytes;
  }
  EXPECT_EQ(folder.ReadFile("track.csv"), "old");
  ASSERT_TRUE(file.Commit());
  EXPECT_TRUE(folder.ReadFile("track.csv") == expected) << "the file differs from what was written";
  EXPECT_EQ(folder.Listing(), std::vector<std::string>{"track.csv"});
}

// A large file is written by the writer's own thread: what the disk refuses there still fails the
// commit with the system's reason, leaves the old file and no temporary; Flush hands every byte to
// the file first.
TEST(AtomicFileWriter, ALargeFileRefusedByTheDiskFailsItsCommit) {
  testing::ScratchFolder folder;
  folder.WriteFile("big.gpx", "old");
  const std::string piece(size_t{3} << 19, 'x');  // 1.5 MiB
  {
    AtomicFileWriter file((folder / "big.gpx").string());
    ASSERT_TRUE(file.Open());
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(file.Write(piece));
      ASSERT_TRUE(file.Write("y", 1));
    }
    ASSERT_TRUE(file.Flush());
    struct stat st {};
    ASSERT_EQ(stat(file.TempPath().c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), 4 * (piece.size() + 1));
  }  // dropped while large: the old file stays
  EXPECT_EQ(folder.ReadFile("big.gpx"), "old");
  EXPECT_EQ(folder.Listing(), std::vector<std::string>{"big.gpx"});

  for (const bool flushFirst : {false, true}) {
    const int code = testing::RunUnderFileSizeLimit(size_t{5} << 20, [&] {
      AtomicFileWriter file((folder / "big.gpx").string());
      if (!file.Open()) {
        return 91;
      }
      bool refused = false;
      for (int i = 0; i < 6 && !refused; ++i) {
        refused = !file.Write(piece);
      }
      if (flushFirst && file.Flush()) {
        return 92;  // the flush must tell of the refusal
      }
      return file.Commit() ? 93 : (errno == EFBIG ? 0 : 94);
    });
    EXPECT_EQ(code, 0) << "flush first: " << flushFirst;
    EXPECT_EQ(folder.ReadFile("big.gpx"), "old");
    EXPECT_EQ(folder.Listing(), std::vector<std::string>{"big.gpx"});
  }
}

TEST(AtomicFileWriter, AbandonedOrFailedWritesLeaveTheOldFile) {
  testing::ScratchFolder folder;
  folder.WriteFile("a.bin", "old");
  {
    AtomicFileWriter file((folder / "a.bin").string());
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("partial", 7));
  }  // dropped without a commit
  EXPECT_EQ(folder.ReadFile("a.bin"), "old");
  EXPECT_EQ(folder.Listing(), std::vector<std::string>{"a.bin"});

  // A folder in the target's place is refused before anything is written.
  folder.MakeDir("dir/inner");
  AtomicFileWriter onFolder((folder / "dir").string());
  EXPECT_FALSE(onFolder.Open());
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(onFolder.Write("x", 1));
  EXPECT_FALSE(onFolder.Commit());
  EXPECT_EQ(folder.Listing(), (std::vector<std::string>{"a.bin", "dir"}));
  EXPECT_EQ(folder.Listing("dir"), std::vector<std::string>{"inner"});

  AtomicFileWriter nowhere((folder / "missing" / "b.bin").string());
  EXPECT_FALSE(nowhere.Open());
  EXPECT_FALSE(nowhere.Write("x", 1));
  EXPECT_FALSE(nowhere.Commit());
}

// A process id that is no longer alive: a child that has ended and been reaped.
pid_t DeadPid() {
  const pid_t pid = fork();
  if (pid == 0) {
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

TEST(AtomicFileWriter, TheTemporarySiblingIsNamedForItsProcess) {
  testing::ScratchFolder folder;
  AtomicFileWriter file((folder / "track.gpx").string());
  ASSERT_TRUE(file.Open());
  const std::filesystem::path temp = file.TempPath();
  EXPECT_EQ(temp.parent_path(), folder.path());
  EXPECT_EQ(temp.filename().string(), ".track.gpx.tmp-" + std::to_string(getpid()));
  pid_t pid = 0;
  EXPECT_TRUE(IsTemporarySiblingName(temp.filename().string(), &pid));
  EXPECT_EQ(pid, getpid());
  // A second writer of the same target in the same process takes another name.
  AtomicFileWriter second((folder / "track.gpx").string());
  ASSERT_TRUE(second.Open());
  EXPECT_EQ(std::filesystem::path(second.TempPath()).filename().string(),
            ".track.gpx.tmp-" + std::to_string(getpid()) + "-1");
  ASSERT_TRUE(second.Write("second"));
  ASSERT_TRUE(second.Commit());
  file.Abandon();
  EXPECT_EQ(folder.Listing(), std::vector<std::string>{"track.gpx"});

  // Only the names a writer makes: a number with a leading zero or a sign, or a follower past the
  // last attempt, is the user's.
  for (const char* other :
       {"track.gpx", ".track.gpx", ".track.gpx.tmp-", ".track.gpx.tmp-12x", ".a.tmp-0", ".a.tmp-12-", "a.tmp-12",
        ".track.gpx.tmp-099999", ".a.tmp-12-03", ".a.tmp-12-0", ".a.tmp-+12", ".a.tmp-12-+3", ".a.tmp-12-100"}) {
    EXPECT_FALSE(IsTemporarySiblingName(other, nullptr)) << other;
  }
  EXPECT_TRUE(IsTemporarySiblingName(".registry.reg.tmp-4242-3", &pid));
  EXPECT_EQ(pid, 4242);
}

// A writer removes only what a writer of the same target left: siblings of its own name, of the
// user's processes no longer alive. Those of live processes, of other names (the user's own files that
// only look like one), of another user, and folders stay.
TEST(AtomicFileWriter, OnlyStaleSiblingsOfTheTargetGoAtTheNextWrite) {
  testing::ScratchFolder folder;
  const std::string dead = std::to_string(DeadPid());
  const std::string alive = std::to_string(getppid());
  struct Entry {
    std::string name;
    bool removed;
  };
  std::vector<Entry> entries = {
      {".SYSTEM.CFG.tmp-" + dead, true},   {".SYSTEM.CFG.tmp-" + dead + "-2", true},
      {".SYSTEM.CFG.tmp-" + alive, false}, {".DeviceName.txt.tmp-" + dead + "-2", false},
      {".notes.txt.tmp-99999", false},     {".thesis.odt.tmp-4000000-2", false},
      {".SYSTEM.tmp-" + dead, false},      {"..SYSTEM.CFG.tmp-" + dead, false},
      {".SYSTEM.CFG.tmp-0" + dead, false}, {".SYSTEM.CFG.tmp-" + dead + "-07", false},
      {"notes.tmp-" + dead, false},
  };
  for (const Entry& e : entries) {
    folder.WriteFile(e.name, "someone's bytes");
  }
  folder.MakeDir(".SYSTEM.CFG.tmp-" + dead + "-3");
  std::vector<std::string> kept = {".SYSTEM.CFG.tmp-" + dead + "-3", "SYSTEM.CFG"};
  if (geteuid() == 0) {
    // Root can make a file of another user: it stays, its process is not ours to judge.
    const std::string foreign = ".SYSTEM.CFG.tmp-" + dead + "-4";
    folder.WriteFile(foreign, "another user's");
    ASSERT_EQ(chown((folder / foreign).c_str(), 65534, 65534), 0);
    kept.push_back(foreign);
  } else {
    std::printf("not root: a sibling of another user is not tried\n");
  }
  for (const Entry& e : entries) {
    if (!e.removed) {
      kept.push_back(e.name);
    }
  }
  std::sort(kept.begin(), kept.end());
  ASSERT_TRUE(ReplaceFileAtomically((folder / "SYSTEM.CFG").string(), "new"));
  EXPECT_EQ(folder.Listing(), kept);
  EXPECT_EQ(folder.ReadFile(".notes.txt.tmp-99999"), "someone's bytes");

  // A name too long for a sibling of its own: the shortened name's siblings are the target's too.
  testing::ScratchFolder longFolder;
  const std::string name(250, 'n');
  const std::string shortened = "." + name.substr(0, 125) + ".tmp-" + dead;
  longFolder.WriteFile(shortened, "cut short");
  longFolder.WriteFile(".n.tmp-" + dead, "the user's");
  ASSERT_TRUE(ReplaceFileAtomically((longFolder / name).string(), "long"));
  EXPECT_EQ(longFolder.Listing(), (std::vector<std::string>{".n.tmp-" + dead, name}));
}

// On a file system shared with other machines a sibling's process id is not this machine's to test.
TEST(AtomicFileWriter, SharedFileSystemsAreToldFromLocalOnes) {
  for (const unsigned long shared : {0x6969ul, 0x517Bul, 0xFF534D42ul, 0xFE534D42ul, 0x65735546ul}) {
    EXPECT_FALSE(IsLocalFileSystemType(shared)) << std::hex << shared;
  }
  for (const unsigned long local : {0xEF53ul, 0x01021994ul, 0x9123683Eul, 0x58465342ul, 0x4d44ul}) {
    EXPECT_TRUE(IsLocalFileSystemType(local)) << std::hex << local;
  }
}

// A name near the file system's limit still has a sibling that fits; a symbolic link to a file
// stays a link, and the file it names is replaced.
TEST(AtomicFileWriter, LongNamesAndLinks) {
  testing::ScratchFolder folder;
  const std::string name(250, 'n');
  ASSERT_TRUE(ReplaceFileAtomically((folder / name).string(), "long"));
  EXPECT_EQ(folder.ReadFile(name), "long");
  EXPECT_EQ(folder.Listing(), std::vector<std::string>{name});

  testing::ScratchFolder other;
  other.WriteFile("real.gpx", "old");
  std::filesystem::create_symlink(other / "real.gpx", folder / "link.gpx");
  ASSERT_TRUE(ReplaceFileAtomically((folder / "link.gpx").string(), "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.gpx"));
  EXPECT_EQ(other.ReadFile("real.gpx"), "new");
  EXPECT_EQ(other.Listing(), std::vector<std::string>{"real.gpx"});
}

}  // namespace
}  // namespace btd
