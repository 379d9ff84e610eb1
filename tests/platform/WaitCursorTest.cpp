#include <gtest/gtest.h>

#include <string>

#include "fakes/ScopedHook.h"
#include "platform/WaitCursor.h"

namespace btd {
namespace {

TEST(WaitCursor, BeginsAndEndsThroughTheHookAndNests) {
  std::string calls;
  {
    testing::ScopedHook hook(SetWaitCursorHook, [&calls](bool busy) { calls += busy ? '+' : '-'; });
    {
      WaitCursor outer;
      EXPECT_EQ(calls, "+");
      {
        WaitCursor inner;
        EXPECT_EQ(calls, "++");
      }
      EXPECT_EQ(calls, "++-");
    }
    EXPECT_EQ(calls, "++--");
  }
  WaitCursor none;  // without a hook nothing is called
  EXPECT_EQ(calls, "++--");
}

TEST(WaitCursor, TheHookThatBeganItEndsIt) {
  std::string first, second;
  testing::ScopedHook a(SetWaitCursorHook, [&first](bool busy) { first += busy ? '+' : '-'; });
  {
    WaitCursor busy;
    testing::ScopedHook b(SetWaitCursorHook, [&second](bool on) { second += on ? '+' : '-'; });
  }
  EXPECT_EQ(first, "+-");
  EXPECT_EQ(second, "");
}

}  // namespace
}  // namespace btd
