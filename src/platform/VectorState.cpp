#include "platform/VectorState.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace btd {

#if defined(__x86_64__) || defined(__i386__)
namespace {

__attribute__((target("avx"))) void ZeroUpper() { _mm256_zeroupper(); }

// Checks the system's AVX state as well as the processor's.
bool HasAvx() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
  }();
  return has;
}

}  // namespace

void ClearUpperVectorState() {
  if (HasAvx()) {
    ZeroUpper();
  }
}
#else
void ClearUpperVectorState() {}
#endif

}  // namespace btd
