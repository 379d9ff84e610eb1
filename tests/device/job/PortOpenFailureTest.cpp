// A port of the scan that the user may not open, or that another program holds, is named in the
// message with what to do, and no model select is offered for it. The port is a real pseudo-terminal.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "device/job/GPSDeviceJob.h"
#include "device/job/gpsCmdObj.h"
#include "device/port/ComPortMap.h"
#include "device/records/DeviceInfo.h"
#include "fakes/FakeSysfsTree.h"
#include "fakes/RecordingPrompter.h"
#include "fakes/TempSettingsRoot.h"
#include "fakes/TestPaths.h"
#include "fakes/Unprivileged.h"
#include "platform/SerialPortPosix.h"
#include "platform/SysfsTtyList.h"
#include "platform/UiText.h"

namespace btd {
namespace {

// The English string table as the program ships it.
std::map<unsigned, std::u16string> EnglishTable() {
  std::map<unsigned, std::u16string> table;
  std::ifstream in(testing::SourcePath("res/strings/1033.txt"));
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) {
      continue;
    }
    table[static_cast<unsigned>(std::stoul(line.substr(0, tab)))] = Utf8ToUtf16(line.substr(tab + 1));
  }
  return table;
}

class PortOpenFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(0, ::grantpt(master_));
    ASSERT_EQ(0, ::unlockpt(master_));
    slave_ = ::ptsname(master_);
    SetSysfsRoot(tree_.SysRoot());
    SetDevRoot(tree_.DevRoot());
    setenv(kExtraSerialPortsEnv, ("COM7=" + slave_ + "|Silicon Labs CP210x USB to UART Bridge").c_str(), 1);
    const std::map<unsigned, std::u16string> table = EnglishTable();
    previous_ = SetUiTextLoader([table](unsigned id) {
      auto it = table.find(id);
      return it == table.end() ? std::u16string() : it->second;
    });
  }
  void TearDown() override {
    SetUiTextLoader(previous_);
    unsetenv(kExtraSerialPortsEnv);
    SetSysfsRoot("");
    SetDevRoot("");
    if (master_ >= 0) {
      ::close(master_);
    }
  }

  // Clear log on the scan: the messages it shows.
  static std::vector<std::string> ClearLogMessages() {
    testing::RecordingPrompter prompter;
    GetGpsCmdObj()->ClearLog(nullptr);
    std::vector<std::string> texts;
    for (const std::u16string& t : prompter.texts) {
      texts.push_back(Utf16ToUtf8(t));
    }
    return texts;
  }

  TempSettingsRoot settings_;
  testing::FakeSysfsTree tree_;
  int master_ = -1;
  std::string slave_;
  UiTextLoader previous_;
};

// The message a user who may not open the port gets: the port's group and mode, and the group to
// join only when joining it would help. As root, each case runs as the user nobody (in the given
// groups) on a port of root's with the given group; any other user owns the pseudo-terminal it
// made and may only change its mode, so it takes the modes that keep even their owner out.
TEST_F(PortOpenFailureTest, APortTheUserMayNotOpenIsNamedWithItsGroupAndModeAndJoinAdviceOnlyWhereItHelps) {
  const bool root = ::geteuid() == 0;
  const std::string port = "You may not open the port COM7 (" + slave_ + "): it belongs to the group ";
  const std::string join = ". Add your user to the group ";
  const std::string noJoin =
      ". Joining a group does not give your user access to it; ask whoever administers this computer to let a "
      "group of yours read and write the port (for example with a udev rule).";
  struct Case {
    std::string what;
    gid_t portGroup;
    mode_t mode;
    std::vector<gid_t> userGroups;
    std::string expected;
  };
  std::vector<Case> cases;
  if (root) {
    // getgrnam answers in a buffer of its own that the next call overwrites.
    const group* dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr) << "no group dialout on this machine";
    const gid_t dialoutGid = dialout->gr_gid;
    const group* uucp = ::getgrnam("uucp");
    ASSERT_NE(uucp, nullptr) << "no group uucp on this machine";
    const gid_t uucpGid = uucp->gr_gid;
    cases = {
        {"root:root 600, the user in dialout", 0, 0600, {dialoutGid}, port + "root with the mode 600" + noJoin},
        {"root:dialout 660, the user in no group",
         dialoutGid,
         0660,
         {},
         port + "dialout with the mode 660" + join +
             "dialout (sudo adduser $USER dialout), then log out and log in again."},
        {"root:uucp 660, the user in dialout",
         uucpGid,
         0660,
         {dialoutGid},
         port + "uucp with the mode 660" + join + "uucp (sudo adduser $USER uucp), then log out and log in again."},
        {"root:dialout 600, the user in no group", dialoutGid, 0600, {}, port + "dialout with the mode 600" + noJoin},
        {"root:dialout 640, the group may only read",
         dialoutGid,
         0640,
         {},
         port + "dialout with the mode 640" + noJoin},
        {"root:dialout 000", dialoutGid, 0, {}, port + "dialout with the mode 000" + noJoin},
    };
  } else {
    struct stat st {};
    ASSERT_EQ(0, ::stat(slave_.c_str(), &st));
    const group* own = ::getgrgid(st.st_gid);
    const std::string name = own != nullptr ? std::string(own->gr_name) : std::to_string(st.st_gid);
    cases = {
        {"the user's own port, 000", st.st_gid, 0, {}, port + name + " with the mode 000" + noJoin},
        {"the user's own port, 400: its owner may only read",
         st.st_gid,
         0400,
         {},
         port + name + " with the mode 400" + noJoin},
    };
  }
  for (const Case& c : cases) {
    if (root) {
      ASSERT_EQ(0, ::chown(slave_.c_str(), 0, c.portGroup)) << c.what;
    }
    ASSERT_EQ(0, ::chmod(slave_.c_str(), c.mode)) << c.what;
    const bool ok = testing::RunUnprivileged(
        [&] {
          GPSDeviceJob job;
          job.timeScale = 0.01;
          DeviceInfo info;
          const int result = job.ReadDeviceInfo(info);
          const PortOpenFailure& failure = LastPortOpenFailure();
          if (result != kDevicePortFailed || failure.port != 7 || failure.devicePath != slave_ || !failure.Denied()) {
            std::fprintf(stderr, "result %d port %d path %s error %d\n", result, failure.port,
                         failure.devicePath.c_str(), failure.error);
            return false;
          }
          const std::vector<std::string> said = ClearLogMessages();
          for (const std::string& s : said) {
            std::fprintf(stderr, "said: %s\n", s.c_str());
          }
          // Only the reason: no model select round, no plain "Failed to connect GPS module!".
          return said == std::vector<std::string>{c.expected};
        },
        c.userGroups);
    EXPECT_TRUE(ok) << c.what << "\nexpected: " << c.expected;
  }
}

// Another program has the port open and locked, as this program locks the ports it opens; or another
// copy of this program, which also sets the kernel's exclusive mode: that one answers a user who is
// not root (EBUSY) before the lock does (EWOULDBLOCK), and root meets the lock.
TEST_F(PortOpenFailureTest, APortAnotherProgramHoldsIsNamedWithWhatToDo) {
  for (const bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "locked and in exclusive mode" : "locked");
    int other = -1;
    SerialPortPosix copy;
    if (exclusive) {
      ASSERT_EQ(0, copy.Open(slave_));
    } else {
      other = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(other, 0);
      ASSERT_EQ(0, ::flock(other, LOCK_EX | LOCK_NB));
    }
    const std::vector<std::string> said = ClearLogMessages();
    EXPECT_TRUE(LastPortOpenFailure().Busy()) << LastPortOpenFailure().error;
    EXPECT_EQ(std::vector<std::string>{"The port COM7 (" + slave_ +
                                       ") is in use by another program. Close that program, then try again."},
              said);
    if (other >= 0) {
      ::close(other);
    }
    copy.Close();

    // Free again: the scan opens it (no logger answers on it) and the held port is forgotten.
    GPSDeviceJob job;
    job.timeScale = 0.01;
    DeviceInfo info;
    EXPECT_EQ(kDeviceNotIdentified, job.ReadDeviceInfo(info));
    EXPECT_EQ(0, LastPortOpenFailure().error);
  }
}

}  // namespace
}  // namespace btd
