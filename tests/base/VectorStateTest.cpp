// ClearUpperVectorState leaves the upper halves of the AVX registers unused, as code that needs
// them left set finds them.
#include <gtest/gtest.h>

#include "base/VectorState.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>

namespace btd {
namespace {

// XGETBV with ECX = 1 tells which state components are in use; bit 2 is the AVX upper halves.
bool CanReadStateInUse() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __builtin_cpu_supports("avx") && __get_cpuid_count(0xD, 1, &a, &b, &c, &d) && (a & 4u) != 0;
}

__attribute__((target("xsave"))) bool UpperHalvesInUse() { return (_xgetbv(1) & 4u) != 0; }

// A 256-bit register of all ones, left so (no vzeroupper after it).
void SetUpperHalves() { asm volatile("vpcmpeqd %%ymm1, %%ymm1, %%ymm1" ::: "xmm1"); }

TEST(VectorStateTest, ClearingLeavesTheUpperHalvesUnused) {
  if (!CanReadStateInUse()) {
    GTEST_SKIP() << "this processor cannot tell which register state is in use";
  }
  for (int round = 0; round < 3; ++round) {
    SetUpperHalves();
    ASSERT_TRUE(UpperHalvesInUse()) << round;
    ClearUpperVectorState();
    EXPECT_FALSE(UpperHalvesInUse()) << round;
  }
}

}  // namespace
}  // namespace btd
#endif
