#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fakes/HostileFiles.h"
#include "fakes/ScratchFolder.h"
#include "platform/FileStamp.h"
#include "platform/NamedFile.h"
#include "platform/OwnedCopy.h"

namespace btd {
namespace {

TEST(NamedFile, ARegularFileOpensAndReadsBlocking) {
  testing::ScratchFolder dir;
  dir.WriteFile("log.nmea", "$GPGGA\r\n");
  std::FILE* f = OpenNamedFile((dir / "log.nmea").string());
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(0, ::fcntl(fileno(f), F_GETFL) & O_NONBLOCK);
  EXPECT_NE(0, ::fcntl(fileno(f), F_GETFD) & FD_CLOEXEC);
  char text[16] = {};
  EXPECT_EQ(8u, std::fread(text, 1, sizeof text, f));
  EXPECT_STREQ("$GPGGA\r\n", text);
  std::fclose(f);
  // A link to a regular file is that file.
  std::filesystem::create_symlink(dir / "log.nmea", dir / "link.nmea");
  const int fd = OpenNamedFileDescriptor((dir / "link.nmea").string());
  EXPECT_GE(fd, 0);
  ::close(fd);
}

TEST(NamedFile, NoRegularFileIsRefusedWithoutWaiting) {
  testing::ScratchFolder dir;
  const std::vector<testing::HostileFile> hostile = testing::MakeHostileFiles(dir.path(), "log.bin");
  ASSERT_EQ(3u, hostile.size());
  for (const testing::HostileFile& h : hostile) {
    SCOPED_TRACE(h.what);
    int fd = 0;
    int error = 0;
    std::FILE* file = reinterpret_cast<std::FILE*>(1);
    EXPECT_TRUE(testing::FinishesInTime(
        [&] {
          fd = OpenNamedFileDescriptor(h.path.string());
          error = errno;
          file = OpenNamedFile(h.path.string());
        },
        dir / "fifo-log.bin"));
    EXPECT_EQ(-1, fd);
    EXPECT_EQ(std::string(h.what) == "a folder" ? EISDIR : EINVAL, error);
    EXPECT_EQ(nullptr, file);
  }
  errno = 0;
  EXPECT_EQ(-1, OpenNamedFileDescriptor((dir / "missing").string()));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(-1, OpenNamedFileDescriptor(""));
}

// ext4 holds modification times up to 15,032,385,535 s (the year 2446): in nanoseconds that is more
// than a signed 64-bit number holds, so seconds and nanoseconds stay apart.
TEST(FileStamp, AFileTimeAsLateAsExt4HoldsIsKeptWhole) {
  testing::ScratchFolder dir;
  dir.WriteFile("late.bin", std::string(100, 'x'));
  const std::filesystem::path path = dir / "late.bin";
  constexpr time_t kLatest = 15032385535;
  const struct timespec times[2] = {{kLatest, 999999999}, {kLatest, 999999999}};
  struct stat st {};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 || ::stat(path.c_str(), &st) != 0 ||
      st.st_mtim.tv_sec != kLatest) {
    GTEST_SKIP() << "the file system here does not keep a time of 15,032,385,535 s";
  }
  FileStamp late;
  ASSERT_TRUE(ReadFileStamp(path.string(), &late));
  EXPECT_EQ(100u, late.size);
  EXPECT_EQ(kLatest, late.writtenSeconds);
  EXPECT_EQ(st.st_mtim.tv_nsec, late.writtenNanoseconds);
  std::FILE* f = OpenNamedFile(path.string());
  ASSERT_NE(nullptr, f);
  FileStamp open;
  EXPECT_TRUE(ReadFileStamp(f, &open));
  std::fclose(f);
  EXPECT_EQ(late, open);
  // Another nanosecond of the same second is another stamp.
  const long other = st.st_mtim.tv_nsec == 1 ? 2 : 1;
  const struct timespec earlier[2] = {{kLatest, other}, {kLatest, other}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), earlier, 0));
  FileStamp now;
  ASSERT_TRUE(ReadFileStamp(path.string(), &now));
  if (now.writtenNanoseconds != late.writtenNanoseconds) {
    EXPECT_NE(late, now);
  }
  EXPECT_FALSE(ReadFileStamp(dir.path().string(), &now));
}

// The copy is a file of its own: the source deleted or rewritten in place leaves it as it was made.
TEST(OwnedCopy, TheCopyOutlivesTheSourceAndItsRewrites) {
  testing::ScratchFolder dir;
  std::string bytes(256 * 1024 + 17, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i * 131 + i / 4099);
  }
  dir.WriteFile("user.bin", bytes);
  dir.MakeDir("work");
  dir.WriteFile("work/Dump1.raw", "taken");
  const int fd = OpenNamedFileDescriptor((dir / "user.bin").string());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(1, ::lseek(fd, 1, SEEK_SET));  // the copy starts at the start, wherever the file stands
  OwnedCopyKind kind = OwnedCopyKind::kNone;
  const std::string copy = CopyToOwnedFile(fd, (dir / "work").string() + "/", "Dump", ".raw", &kind);
  ::close(fd);
  ASSERT_EQ((dir / "work/Dump2.raw").string(), copy);
  EXPECT_NE(OwnedCopyKind::kNone, kind);
  EXPECT_EQ("taken", dir.ReadFile("work/Dump1.raw"));
  EXPECT_EQ(bytes, dir.ReadFile("work/Dump2.raw"));
  // Rewritten in place, as "wb" does: the same inode, other bytes.
  {
    std::FILE* f = std::fopen((dir / "user.bin").c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    std::fputs("rewritten", f);
    std::fclose(f);
  }
  EXPECT_EQ(bytes, dir.ReadFile("work/Dump2.raw"));
  std::filesystem::remove(dir / "user.bin");
  EXPECT_EQ(bytes, dir.ReadFile("work/Dump2.raw"));
  EXPECT_TRUE(CopyToOwnedFile(-1, (dir / "work").string() + "/", "Dump", ".raw").empty());
  const int again = OpenNamedFileDescriptor(copy);
  ASSERT_GE(again, 0);
  EXPECT_TRUE(CopyToOwnedFile(again, (dir / "missing").string() + "/", "Dump", ".raw").empty());
  ::close(again);
}

}  // namespace
}  // namespace btd
