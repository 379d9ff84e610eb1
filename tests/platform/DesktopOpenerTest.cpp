// The desktop opener: xdg-open started without waiting, the targets it accepts, and the test seam.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fakes/ScratchFolder.h"
#include "platform/DesktopOpener.h"

namespace btd {
namespace {

using testing::ScratchFolder;

// A stand-in xdg-open first on the PATH: it writes its arguments, one a line, to a file and then
// keeps running a moment, as a browser started in the foreground would.
class FakeXdgOpen {
 public:
  FakeXdgOpen() {
    bin_.WriteFile("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + (bin_ / "args.tmp").string() +
                                   "\"\nmv \"" + (bin_ / "args.tmp").string() + "\" \"" + (bin_ / "args").string() +
                                   "\"\nsleep 1\n");
    ::chmod((bin_ / "xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    ::setenv("PATH", ((bin_ / "").string() + ":" + savedPath_).c_str(), 1);
  }
  ~FakeXdgOpen() { ::setenv("PATH", savedPath_.c_str(), 1); }
  // The arguments it was given, once it has written them (empty after the time-out).
  std::string WaitForArgs() const {
    for (int i = 0; i < 800; ++i) {  // twenty seconds: the machine may be loaded
      if (bin_.Exists("args")) {
        return bin_.ReadFile("args");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return std::string();
  }
  bool Ran() const { return bin_.Exists("args") || bin_.Exists("args.tmp"); }

 private:
  ScratchFolder bin_;
  std::string savedPath_;
};

TEST(DesktopOpener, StartsXdgOpenWithTheTargetAsItsOnlyArgumentAndDoesNotWait) {
  FakeXdgOpen fake;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(OpenWithDesktop("https://pages.test/Relaymark/userData/KRN/trailDesk/p1.html"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the opener is not waited for";
  EXPECT_EQ(fake.WaitForArgs(), "1\nhttps://pages.test/Relaymark/userData/KRN/trailDesk/p1.html\n");
}

TEST(DesktopOpener, RefusesTargetsThatAreNeitherAddressesNorAbsolutePaths) {
  FakeXdgOpen fake;
  std::vector<std::string> seen;
  for (const std::string& bad :
       {std::string(), std::string("--help"), std::string("-x"), std::string("relative.kml"),
        std::string("javascript:alert(1)"), std::string("ftp://host/file"), std::string("/path\0with-nul", 14)}) {
    EXPECT_FALSE(OpenWithDesktop(bad)) << bad;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fake.Ran());
}

TEST(DesktopOpener, AnInstalledOpenerTakesThePlaceOfTheDesktop) {
  FakeXdgOpen fake;
  std::vector<std::string> seen;
  DesktopOpenFn previous = SetDesktopOpener([&](const std::string& target) {
    seen.push_back(target);
    return target.back() != 'x';
  });
  EXPECT_TRUE(OpenWithDesktop("/tmp/track.kml"));
  EXPECT_FALSE(OpenWithDesktop("file:///tmp/track.kmx"));
  EXPECT_FALSE(OpenWithDesktop("-not-a-target"));
  EXPECT_EQ(seen, (std::vector<std::string>{"/tmp/track.kml", "file:///tmp/track.kmx"}));
  SetDesktopOpener(previous);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fake.Ran());
}

}  // namespace
}  // namespace btd
