#pragma once
// Local time pinned to one zone for a test's lifetime (TZ set and re-read), then given back.
#include <stdlib.h>
#include <time.h>

#include <string>

namespace btd::testing {

class PinnedTimeZone {
 public:
  explicit PinnedTimeZone(const char* zone = "Europe/Berlin") {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) {
      old_ = old;
    }
    setenv("TZ", zone, 1);
    tzset();
  }
  ~PinnedTimeZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  PinnedTimeZone(const PinnedTimeZone&) = delete;
  PinnedTimeZone& operator=(const PinnedTimeZone&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace btd::testing
