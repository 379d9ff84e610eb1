/*
 * Checks that format flags and their bit mask convert both ways, for single flags, presets and
 * full masks. A flag's index is not its bit number, so the tests go through kFlagBits or the named
 * getters.
 */
#include <gtest/gtest.h>

#include "log/LogFormatFlags.h"

namespace btd {
namespace {

TEST(LogFormatFlags, MaskRoundTripKeepsMsOnBit18) {
  LogFormatFlags f(0);
  // Bits 0 to 5 are the six fields from UTC to speed. With bit 18 that makes seven fields.
  const uint32_t mask = 0x3F | (1u << 18);
  f.SetFromMask(mask);
  EXPECT_EQ(f.GetUtc(), 1);
  EXPECT_EQ(f.GetValid(), 1);
  EXPECT_EQ(f.GetLat(), 1);
  EXPECT_EQ(f.GetLon(), 1);
  EXPECT_EQ(f.GetHeight(), 1);
  EXPECT_EQ(f.GetSpeed(), 1);
  EXPECT_EQ(f.GetMs(), 1);
  EXPECT_EQ(f.GetFlag(1), 1);  // MS is the second flag
  EXPECT_EQ(f.GetHeading(), 0);
  EXPECT_EQ(f.GetRcr(), 0);
  EXPECT_EQ(f.CountFields(), 7);
  EXPECT_EQ(f.GetMask(), mask);
}

TEST(LogFormatFlags, Presets) {
  struct Case {
    int preset;
    uint32_t mask;
    int fields;
  };
  // Preset 2 sets bits 0 to 18, hence 19 fields without distance, which is bit 19. Numbers without
  // a preset give an empty mask.
  const Case cases[] = {
      {1, 0x3Fu | (1u << 17), 7},
      {2, 0x7FFFFu, 19},
      {0, 0u, 0},
      {3, 0u, 0},
  };
  for (const Case& c : cases) {
    LogFormatFlags f(c.preset);
    EXPECT_EQ(f.GetMask(), c.mask) << c.preset;
    EXPECT_EQ(f.CountFields(), c.fields) << c.preset;
    EXPECT_EQ(f.GetDistance(), 0) << c.preset;
  }
}

TEST(LogFormatFlags, ApplyPresetClearsFirstAndHighBitsAreIgnored) {
  LogFormatFlags f(1);
  f.SetFromMask(0xFFFFFFFFu);
  // Twenty flags exist, so bits 20 to 31 are dropped.
  EXPECT_EQ(f.GetMask(), 0xFFFFFu);
  EXPECT_EQ(f.CountFields(), 20);
  f.ApplyPreset(1);
  EXPECT_EQ(f.GetMask(), 0x3Fu | (1u << 17));
  f.SetDistance(1);
  f.SetUtc(0);
  EXPECT_EQ(f.GetMask(), 0x3Eu | (1u << 17) | (1u << 19));
}

TEST(LogFormatFlags, EveryFlagHasItsOwnBit) {
  for (int i = 0; i < LogFormatFlags::kFieldCount; ++i) {
    LogFormatFlags f(0);
    f.SetFlag(i, 1);
    EXPECT_EQ(f.GetMask(), LogFormatFlags::kFlagBits[i]);
    LogFormatFlags g(0);
    g.SetFromMask(LogFormatFlags::kFlagBits[i]);
    EXPECT_EQ(g.CountFields(), 1);
    EXPECT_EQ(g.GetFlag(i), 1);
  }
}

}  // namespace
}  // namespace btd
