#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fakes/ScratchFolder.h"
#include "platform/FileLock.h"

namespace btd {
namespace {

TEST(FileLock, OneHolderAtATimeAndTheProbeSeesIt) {
  testing::ScratchFolder dir;
  const std::string path = (dir / "x.lock").string();
  EXPECT_FALSE(FileLock::IsHeldElsewhere(path));  // no file yet
  FileLock first;
  ASSERT_TRUE(first.Lock(path));
  EXPECT_TRUE(first.IsLocked());
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(FileLock::IsHeldElsewhere(path));

  FileLock second;
  EXPECT_FALSE(second.Lock(path, 3));
  EXPECT_FALSE(second.IsLocked());

  first.Unlock();
  EXPECT_FALSE(first.IsLocked());
  EXPECT_FALSE(FileLock::IsHeldElsewhere(path));
  EXPECT_TRUE(second.Lock(path));
  {
    FileLock scoped;
    EXPECT_FALSE(scoped.Lock(path));
  }
  second.Unlock();
  {
    FileLock scoped;
    EXPECT_TRUE(scoped.Lock(path));
  }
  EXPECT_FALSE(FileLock::IsHeldElsewhere(path));  // the lock went with the object
  EXPECT_FALSE(FileLock().Lock((dir / "no/such/x.lock").string()));
}

// The probe never waits on what stands in a lock file's place, nor takes a link to a held lock for one.
TEST(FileLock, TheProbeTakesOnlyALockFileOfItsOwn) {
  testing::ScratchFolder dir;
  const std::string held = (dir / "held.lock").string();
  FileLock holder;
  ASSERT_TRUE(holder.Lock(held));
  ASSERT_TRUE(FileLock::IsHeldElsewhere(held));
  const std::string fifo = (dir / "fifo.lock").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(FileLock::IsHeldElsewhere(fifo));  // returns at once: no writer ever comes
  const std::string link = (dir / "link.lock").string();
  std::filesystem::create_symlink(held, link);
  EXPECT_FALSE(FileLock::IsHeldElsewhere(link));
  EXPECT_FALSE(FileLock::IsHeldElsewhere(dir.path().string()));  // a folder
}

}  // namespace
}  // namespace btd
