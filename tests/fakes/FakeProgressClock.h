#pragma once
// A clock for the progress window that only moves when the test says so (sleeping moves it too).
#include <cstdint>

#include "ui/progress/ProgressWindow.h"

namespace btd::testing {

class FakeProgressClock : public ProgressClock {
 public:
  FakeProgressClock() : previous_(SetProgressClock(this)) {}
  ~FakeProgressClock() override { SetProgressClock(previous_); }
  FakeProgressClock(const FakeProgressClock&) = delete;
  FakeProgressClock& operator=(const FakeProgressClock&) = delete;

  int64_t NowMs() override { return now_; }
  void SleepMs(int ms) override { now_ += ms; }
  void Advance(int64_t ms) { now_ += ms; }

 private:
  int64_t now_ = 1000000;
  ProgressClock* previous_;
};

}  // namespace btd::testing
