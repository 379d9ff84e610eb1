#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/ProductSettings.h"
#include "config/AgpsValidityText.h"
#include "config/AutoUpdateEpo.h"
#include "config/SerialEpoJobs.h"
#include "fakes/ScopedHook.h"
#include "fakes/ScratchFolder.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/web/WebFake.h"
#include "fakes/web/WebFakeHosts.h"
#include "platform/UiText.h"
#include "web/WebReplies.h"

namespace btd {
namespace {

using testing::ReplyOf;
using testing::ScratchFolder;
using testing::UseWebFakeHosts;
using testing::WebFake;
using testing::WebFakeReply;
using testing::WideSetting;

TEST(EpoStatusReply, OnlyANonZeroNumberIsAlive) {
  struct Case {
    const char16_t* reply;
    bool alive;
  };
  const Case cases[] = {
      {u"{\"b7dEpoAlive\":1}", true},
      {u"{\"b7dEpoAlive\":7}", true},
      {u"{\"b7dEpoAlive\":true}", true},
      {u"{\"b7dEpoAlive\":0}", false},
      {u"{\"b7dEpoAlive\":\"1\"}", false},
      {u"{\"other\":1}", false},
      {u"[1]", false},
      {u"<html>502</html>", false},
      {u"", false},
      {u"{\"b7dEpoAlive\":1,}", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadEpoStatusReply(WideString(c.reply)), c.alive) << Utf16ToUtf8(c.reply);
  }
}

TEST(DecideEpoUpdate, ModelVersionAliveAndFilesGiveTheAction) {
  using A = EpoUpdateAction;
  struct Case {
    const char16_t* model;
    const char16_t* firmware;
    bool alive;
    bool epoFile;
    bool ubxFile;
    A action;
  };
  const Case cases[] = {
      {u"RK-640KR", u"0.0.87", false, false, false, A::kSecondGenerationFile},
      {u"RK-640KR", u"0.0.86", false, false, false, A::kNone},
      {u"RK-640KR", u"0.0.86", true, false, false, A::kStandardFile},
      {u"RK-640KR", u"0.0.87", true, true, false, A::kNone},
      {u"RK-5200KR", u"0.0.88", true, false, false, A::kStandardFile},
      {u"RK-5200KR", u"0.0.89", false, false, false, A::kSecondGenerationFile},
      {u"RK-5200MV", u"0.0.89", true, true, false, A::kNone},
      {u"RK-5200MV", u"0.0.88", false, false, false, A::kNone},
      {u"HW-W3600C", u"9.9.9", true, false, false, A::kStandardFile},
      {u"HW-W3600C", u"9.9.9", false, false, false, A::kNone},
      {u"HW-W3600C2", u"1.5.8", false, false, false, A::kSecondGenerationFile},
      {u"HW-W3600C2", u"1.5.7", true, false, false, A::kStandardFile},
      {u"HW-W3600", u"1.5.8", true, true, false, A::kNone},
      {u"HW-7400KR", u"", false, false, false, A::kUbloxOfflineFile},
      {u"HW-7400KR", u"", true, false, true, A::kNone},
      {u"HW-7400KR", u"", true, true, false, A::kUbloxOfflineFile},
      {u"RK-CA01", u"1.0", true, false, false, A::kSerialUpload},
      {u"RK-CA01", u"1.0", false, false, false, A::kNone},
      {u"rk-640kr", u"0.0.87", true, false, false, A::kSerialUpload},  // names compare exactly
  };
  for (const Case& c : cases) {
    int asked = 0;
    const A got = DecideEpoUpdate(c.model, c.firmware, c.epoFile, c.ubxFile, [&] {
      ++asked;
      return c.alive;
    });
    EXPECT_EQ(got, c.action) << Utf16ToUtf8(c.model) << " " << Utf16ToUtf8(c.firmware);
    EXPECT_LE(asked, 1);
  }
}

class AutoUpdateEpoTest : public ::testing::Test {
 protected:
  bool Start(const std::string& status) {
    fake.On("/API/EpoStatus.php", ReplyOf(200, status));
    fake.On("/public/AGPS/EPO/MTK7d.EPO", ReplyOf(200, "standard epo"));
    fake.On("/public/AGPS/EPO2/MTK7d.EPO", ReplyOf(200, "second generation epo"));
    fake.On("/public/AGPS/UBX/mgaoffline.ubx", ReplyOf(200, "ubx"));
    std::string why;
    if (!fake.Start(&why)) {
      return false;
    }
    UseWebFakeHosts(fake, /*epoStatus=*/true);
    return true;
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const auto& r : fake.Requests()) {
      paths.push_back(r.method + " " + r.scheme + " " + r.path);
    }
    return paths;
  }
  TempSettingsRoot settings;
  ScratchFolder drive;
  WebFake fake;
};

TEST_F(AutoUpdateEpoTest, AliveServiceBringsTheStandardFile) {
  if (!Start("{\"b7dEpoAlive\":1}")) {
    GTEST_SKIP() << "web fake not available";
  }
  AutoUpdateEpo(u"0.0.88", u"RK-5200KR", drive.Wide());
  EXPECT_EQ(Paths(),
            (std::vector<std::string>{"POST https /API/EpoStatus.php", "GET https /public/AGPS/EPO/MTK7d.EPO"}));
  EXPECT_EQ(drive.ReadFile("MTK7d.EPO"), "standard epo");
}

TEST_F(AutoUpdateEpoTest, SecondGenerationNeedsNoStatus) {
  if (!Start("not json")) {
    GTEST_SKIP() << "web fake not available";
  }
  AutoUpdateEpo(u"1.5.8", u"HW-W3600C2", drive.Wide());
  EXPECT_EQ(Paths(), (std::vector<std::string>{"GET https /public/AGPS/EPO2/MTK7d.EPO"}));
  EXPECT_EQ(drive.ReadFile("MTK7d.EPO"), "second generation epo");
}

TEST_F(AutoUpdateEpoTest, AnExistingFileGetsNoRequest) {
  if (!Start("{\"b7dEpoAlive\":1}")) {
    GTEST_SKIP() << "web fake not available";
  }
  drive.WriteFile("mtk7d.epo", "old data");  // the drive's own spelling counts too
  AutoUpdateEpo(u"0.0.99", u"RK-640KR", drive.Wide());
  AutoUpdateEpo(u"0.0.1", u"HW-W3600", drive.Wide());
  EXPECT_TRUE(Paths().empty());
  EXPECT_EQ(drive.Listing(), (std::vector<std::string>{"mtk7d.epo"}));
}

TEST_F(AutoUpdateEpoTest, DeadServiceOrMissingFileLeavesTheDriveEmpty) {
  if (!Start("{\"b7dEpoAlive\":0}")) {
    GTEST_SKIP() << "web fake not available";
  }
  AutoUpdateEpo(u"0.0.86", u"RK-640KR", drive.Wide());
  EXPECT_TRUE(drive.Listing().empty());
  // An alive service whose file host answers 404 leaves no broken file to block the next try.
  WebFake other;
  other.On("/API/EpoStatus.php", ReplyOf(200, "{\"b7dEpoAlive\":1}"));
  other.On("/public/AGPS/EPO/MTK7d.EPO", ReplyOf(404, "gone"));
  BTD_START_WEB_FAKE(other);
  UseWebFakeHosts(other, /*epoStatus=*/true);
  AutoUpdateEpo(u"0.0.86", u"RK-640KR", drive.Wide());
  EXPECT_EQ(other.Requests().size(), 2u);
  EXPECT_TRUE(drive.Listing().empty());
}

class RecordingJobs : public SerialEpoJobs {
 public:
  int QueryEpoStatus(GPSDeviceJob&, EpoValidity&) override { return 0; }
  int UpdateEpo(GPSDeviceJob& job, EpoValidity&) override {
    ++updates;
    family = job.family;
    baud = job.baud;
    callbackIsAgps = job.progress.callback == AgpsProgress && job.progress.user != nullptr;
    return 0;
  }
  int ClearEpo(GPSDeviceJob&) override { return 0; }
  int updates = 0;
  int family = 0;
  int baud = 0;
  bool callbackIsAgps = false;
};

TEST_F(AutoUpdateEpoTest, SerialLoggerUploadsOnlyWhenAlive) {
  if (!Start("{\"b7dEpoAlive\":1}")) {
    GTEST_SKIP() << "web fake not available";
  }
  RecordingJobs jobs;
  SerialEpoJobs* previous = SetSerialEpoJobs(&jobs);
  AutoUpdateEpo(u"1.0", u"RK-CA01", u"");
  EXPECT_EQ(jobs.updates, 1);
  EXPECT_EQ(jobs.family, 5);
  EXPECT_EQ(jobs.baud, 115200);
  EXPECT_TRUE(jobs.callbackIsAgps);
  SetEpoStatusHost(WideString());
  AutoUpdateEpo(u"1.0", u"RK-CA01", u"");
  EXPECT_EQ(jobs.updates, 1);
  SetSerialEpoJobs(previous);
}

class Target : public DeviceProgressTarget {
 public:
  bool IsCancelled() override { return cancelled; }
  void SetLabel(int line, const std::u16string& text) override {
    labelLine = line;
    label = text;
  }
  void SetPos(int position) override { pos = position; }
  bool cancelled = false;
  int labelLine = 0;
  std::u16string label = u"untouched";
  int pos = -1;
};

TEST(AgpsProgress, TextsByCodeEmptyHotStartAndCancel) {
  testing::ScopedHook previous(SetUiTextLoader, [](unsigned id) {
    return id == 279 ? std::u16string(u"read %d of %d") : u"text " + Utf8ToUtf16(std::to_string(id));
  });
  Target t;
  DeviceProgressArgs args;
  args.first = 10;
  args.second = 20;
  EXPECT_TRUE(AgpsProgress(40, &t, kProgressBytesRead, args));
  EXPECT_EQ(t.labelLine, 2);
  EXPECT_EQ(t.label, u"read 10 of 20");
  EXPECT_EQ(t.pos, 40);
  EXPECT_TRUE(AgpsProgress(50, &t, kProgressReadStatus, args));
  EXPECT_EQ(t.label, u"text 231");
  EXPECT_TRUE(AgpsProgress(60, &t, kProgressHotStart, args));
  EXPECT_EQ(t.label, u"");
  EXPECT_EQ(t.pos, 60);
  EXPECT_FALSE(AgpsProgress(70, &t, 99, args));
  t.cancelled = true;
  EXPECT_FALSE(AgpsProgress(80, &t, kProgressReadStatus, args));
  EXPECT_EQ(t.pos, 60);
}

// Drive-mode validity as the assisted-GPS dialog shows it; TZ is pinned so that local time is known.
class AgpsValidityTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (hadTz_) {
      oldTz_ = tz;
    }
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    previous_ = SetUiTextLoader([](unsigned id) {
      switch (id) {
        case 235:
          return std::u16string(u"Start Time");
        case 236:
          return std::u16string(u"End Time");
        case 396:
          return std::u16string(u"Expired in %d day %d hour");
        case 397:
          return std::u16string(u"AGPS Data Expired!");
        case 398:
          return std::u16string(u"No AGPS Data");
        default:
          return std::u16string();
      }
    });
  }
  void TearDown() override {
    SetUiTextLoader(previous_);
    if (hadTz_) {
      setenv("TZ", oldTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  bool hadTz_ = false;
  std::string oldTz_;
  UiTextLoader previous_;
};

TEST_F(AgpsValidityTextTest, DriveLinesFromTheVersionFile) {
  ScratchFolder drive;
  drive.WriteFile("Config/Device.sys", "BL:Ver1.0.3\r\nAGPS:0000,000000\r\n");
  AgpsDriveValidity none = ReadDriveAgpsValidity(drive.Wide());
  EXPECT_TRUE(none.supported);
  EXPECT_FALSE(none.hasData);
  AgpsValidityLines lines = FormatAgpsValidity(none.hasData, none.start, none.end, 0);
  EXPECT_EQ(lines.start, u"Start Time: --");
  EXPECT_EQ(lines.end, u"End Time: --");
  EXPECT_EQ(lines.state, u"No AGPS Data");

  drive.WriteFile("Config/Device.sys", "BL:Ver1.0.3\r\nAGPS:2200,345600\r\n");
  AgpsDriveValidity v = ReadDriveAgpsValidity(drive.Wide());
  ASSERT_TRUE(v.hasData);
  EXPECT_EQ(v.start, 1646870400);  // 2022-03-10 00:00:00 UTC
  EXPECT_EQ(v.end - v.start, 604800);
  lines = FormatAgpsValidity(true, v.start, v.end, v.end - (86400 + 5 * 3600 + 59 * 60));
  EXPECT_EQ(lines.start, u"Start Time: 2022/3/10 01:00");
  EXPECT_EQ(lines.end, u"End Time: 2022/3/17 01:00");
  EXPECT_EQ(lines.state, u"Expired in 1 day 5 hour");
  EXPECT_EQ(FormatAgpsValidity(true, v.start, v.end, v.end).state, u"AGPS Data Expired!");

  // Damaged numbers are no data, never an overflowing time.
  for (const char16_t* value : {u"99999999999999999999,0", u"-1,0", u"65536,0", u"2200,1000000", u"2200,-5"}) {
    AgpsDriveValidity damaged = ParseAgpsValue(value);
    EXPECT_TRUE(damaged.supported);
    EXPECT_FALSE(damaged.hasData) << Utf16ToUtf8(value);
  }
  EXPECT_TRUE(ParseAgpsValue(u"65535,999999").hasData);

  drive.WriteFile("Config/Device.sys", "BL:Ver1.0.3\r\n");
  EXPECT_FALSE(ReadDriveAgpsValidity(drive.Wide()).supported);
  ScratchFolder bare;
  AgpsDriveValidity missing = ReadDriveAgpsValidity(bare.Wide());
  EXPECT_TRUE(missing.supported);
  EXPECT_FALSE(missing.hasData);
}

}  // namespace
}  // namespace btd
