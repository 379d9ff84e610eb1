#pragma once
// Milliseconds since a steady-clock point, for the generous upper bounds of the serial tests.
#include <chrono>
#include <cstdint>
#include <thread>

namespace btd::testing {

using SteadyClock = std::chrono::steady_clock;

inline int64_t MsSince(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

// What a test allows another thread (the emulator, a reader, a server) to do a thing it waits for:
// generous, because a loaded machine may leave that thread unscheduled for seconds.
constexpr int kGenerousWaitMs = 20000;

// Polls until the condition holds or the deadline passes; the condition's last value.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = kGenerousWaitMs) {
  const SteadyClock::time_point start = SteadyClock::now();
  while (!condition()) {
    if (MsSince(start) >= timeoutMs) {
      return condition();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace btd::testing
