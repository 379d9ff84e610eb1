// ClearUpperVectorState leaves the upper halves of the AVX registers unused, as code that needs
// them left set finds them.
#include <gtest/gtest.h>

#include "platform/TimeZones.h"
#include "platform/VectorState.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#include <stdlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// Qt's zone lookups may leave the upper halves in use (with TZ unset they do): every zone function
// returns with them cleared, whatever state it was called in.
TEST(VectorStateTest, ZoneLookupsReturnWithTheUpperHalvesUnused) {
  if (!CanReadStateInUse()) {
    GTEST_SKIP() << "this processor cannot tell which register state is in use";
  }
  const char* tz = std::getenv("TZ");
  const std::string saved = tz ? tz : "";
  const std::u16string berlin = u"W. Europe Standard Time";
  struct Lookup {
    const char* name;
    std::function<void()> call;
  };
  const std::vector<Lookup> lookups = {
      {"GetCurrentTimeZoneId", [] { GetCurrentTimeZoneId(); }},
      {"GetCurrentTimeZoneStandardName", [] { GetCurrentTimeZoneStandardName(); }},
      {"FindMachineTimeZoneTzi",
       [&] {
         uint8_t tzi[kTziSize];
         FindMachineTimeZoneTzi(berlin, tzi);
       }},
      {"GetZoneDaylightSpans",
       [&] {
         std::vector<ZoneDaylightSpan> spans;
         GetZoneDaylightSpans(berlin, &spans);
       }},
      {"GetMachineTimeZones", [] { GetMachineTimeZones(); }},
  };
  for (const char* zone : {static_cast<const char*>(nullptr), "UTC", "Europe/Berlin"}) {
    if (zone) {
      setenv("TZ", zone, 1);
    } else {
      unsetenv("TZ");
    }
    for (const Lookup& l : lookups) {
      SetUpperHalves();
      l.call();
      EXPECT_FALSE(UpperHalvesInUse()) << l.name << " with TZ " << (zone ? zone : "unset");
    }
  }
  if (tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

}  // namespace
}  // namespace btd
#endif
