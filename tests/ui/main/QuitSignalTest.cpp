// A logout (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP) ends the program whatever modal
// window is open, as Exit does: the program in a child process of its own, a window opened by a click,
// then the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/port/ComPortMap.h"
#include "fakes/EmulatedLogger.h"
#include "fakes/LoggerEmulator.h"
#include "fakes/MtkDumpBuilder.h"
#include "fakes/ScratchFolder.h"
#include "fakes/Stopwatch.h"
#include "fakes/TestPaths.h"

namespace btd {
namespace {

namespace fs = std::filesystem;

// The environment of a user's first run in a home of its own: no serial ports but the ones listed.
std::vector<std::string> ProgramEnvironment(const fs::path& home, const std::string& ports) {
  std::vector<std::string> env;
  const char* dropped[] = {"HOME=", "XDG_", "TMPDIR=", "QT_QPA_PLATFORM=", "LC_", "LANG=", "LANGUAGE=", "BTD_", "TZ="};
  for (char** e = environ; *e != nullptr; ++e) {
    bool keep = true;
    for (const char* prefix : dropped) {
      keep = keep && std::strncmp(*e, prefix, std::strlen(prefix)) != 0;
    }
    if (keep) {
      env.emplace_back(*e);
    }
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
  env.push_back("TMPDIR=" + (home / "tmp").string());
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("LC_ALL=C.UTF-8");
  env.push_back("TZ=UTC");
  env.push_back("BTD_SYSFS_ROOT=" + (home / "sys").string());
  if (!ports.empty()) {
    env.push_back(std::string(kExtraSerialPortsEnv) + "=" + ports);
  }
  return env;
}

// When the signal comes in a download.
enum class Moment {
  kNone,        // no logger job runs
  kDownload,    // some time into it
  kBlockStart,  // as the logger reads a block request (a block takes 5.8 s at 115200)
  kSilence      // the logger went quiet mid-block and its block has been asked for again
};

struct Case {
  const char* what;
  int button;         // the main window's button that opens it
  const char* shown;  // the class of the window that is open when the signal comes
  int signal;
  Moment moment;
};

class QuitSignalTest : public ::testing::TestWithParam<Case> {};

TEST_P(QuitSignalTest, EndsTheProgramAsExitDoes) {
  const Case c = GetParam();
  testing::ScratchFolder scratch;
  ASSERT_TRUE(scratch.ok());
  const fs::path home = scratch.path();
  for (const char* dir : {"run", "tmp", "sys/class/tty"}) {
    fs::create_directories(home / dir);
  }
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);

  // A logger with 1 MiB of records, paced at 115200: its download runs for more than a minute.
  testing::LoggerEmulator emu;
  ASSERT_TRUE(emu.ok());
  testing::EmulatedLogger logger(emu, 5, "BNV5200");
  logger.Edit([](testing::EmulatedLoggerState& s) { s.firmware = "B-core_1.0,0001"; });
  fakes::MtkDumpBuilder b;
  int records = 0;
  for (int sector = 0; sector < 16; ++sector) {
    b.BeginSector(0x0002003F);
    while (b.AddPoint(fakes::SamplePoint(records, 0))) {
      ++records;
    }
  }
  const std::vector<uint8_t> flash = b.Bytes();
  logger.LoadFlash(flash, static_cast<uint32_t>(flash.size()), static_cast<uint32_t>(records));
  const bool silence = c.moment == Moment::kSilence;
  // A logger that goes quiet is not paced: a paced block would outlast the shortened time-out.
  logger.PaceToLineRate(!silence);
  if (silence) {
    logger.FallSilentAfterChunks(20);
  }
  const testing::EmulatedLoggerState before = logger.State();
  const std::string ports = "COM7=" + emu.SlavePath() + "|Silicon Labs CP210x USB to UART Bridge";

  const std::string ready = (home / "ready").string();
  std::vector<std::string> args = {
      testing::DialogRunnerPath(), "--click", std::to_string(c.button), "--wait", c.shown, "--ready", ready};
  if (silence) {
    // The block's time-out is 3 s instead of 12 s.
    args.insert(args.end(), {"--time-scale", "0.25"});
  }
  const std::vector<std::string> env = ProgramEnvironment(home, ports);
  std::vector<char*> argv, envp;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  for (const std::string& e : env) {
    envp.push_back(const_cast<char*>(e.c_str()));
  }
  envp.push_back(nullptr);
  const std::string folder = home.string();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(folder.c_str()) == 0) {
      execve(argv[0], argv.data(), envp.data());
    }
    _exit(127);
  }
  int status = 0;
  bool ended = false;
  auto reap = [&] {
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
    }
    return ended;
  };
  // Start-up, the click and (for the job) the identification take their time on a loaded machine.
  const bool opened = testing::WaitUntil([&] { return reap() || fs::exists(ready); }, 60000) && !ended;
  if (!opened) {
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    FAIL() << c.what << ": the window did not open";
  }
  // The run's working copy of the project is there until the end.
  const fs::path active = home / "Documents/ActiveProject";
  auto workingCopies = [&] {
    std::error_code ec;
    int n = 0;
    for (fs::directory_iterator it(active, ec), end; !ec && it != end; it.increment(ec)) {
      ++n;
    }
    return n;
  };
  EXPECT_TRUE(testing::WaitUntil([&] { return workingCopies() > 0; })) << c.what;
  switch (c.moment) {
    case Moment::kNone:
      break;
    case Moment::kDownload:
      EXPECT_TRUE(testing::WaitUntil([&] { return !logger.BlockRequests().empty(); })) << c.what;
      break;
    case Moment::kBlockStart:
      EXPECT_TRUE(testing::WaitUntil([&] { return logger.BlockRequests().size() >= 2; }, 60000)) << c.what;
      break;
    case Moment::kSilence:
      // Asked again from its first missing chunk after the first time-out.
      EXPECT_TRUE(emu.WaitForBody("PMTK182,7,A000,6000", 1, 60000)) << c.what;
      break;
  }
  const size_t framesBefore = emu.ReceivedBodies().size();

  ASSERT_EQ(0, kill(pid, c.signal));
  const testing::SteadyClock::time_point sent = testing::SteadyClock::now();
  // The program ends within seconds; the deadline only tells that from a program that goes on.
  const bool quit = testing::WaitUntil(reap, 30000);
  const double seconds = static_cast<double>(testing::MsSince(sent)) / 1000.0;
  if (!quit) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << c.what << ": still running 30 s after the signal";
  }
  std::printf("%s: ended %.2f s after the signal\n", c.what, seconds);
  EXPECT_LT(seconds, 5.0) << c.what;
  ASSERT_TRUE(WIFEXITED(status)) << c.what << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(0, WEXITSTATUS(status)) << c.what;
  EXPECT_EQ(0, workingCopies()) << c.what << ": the working copy is left behind";

  {
    // What the logger got after the signal only leaves it logging: no setting, no erase, no restart,
    // and no further block than the one it was sending. It reads the resume once that block is out.
    if (!silence) {
      EXPECT_TRUE(testing::WaitUntil([&] { return logger.State().logging == 1; })) << c.what;
    }
    const std::vector<std::string> bodies = emu.ReceivedBodies();
    int blocks = 0;
    for (size_t i = framesBefore; i < bodies.size(); ++i) {
      const std::string& b = bodies[i];
      const bool harmless = b.rfind("PMTK182,2,", 0) == 0 || b.rfind("PWQO182,LOG,1,1", 0) == 0 ||
                            b.rfind("PMTK182,14,", 0) == 0 || b.rfind("PWQO000", 0) == 0;
      blocks += b.rfind("PMTK182,7,", 0) == 0 ? 1 : 0;
      EXPECT_TRUE(harmless || b.rfind("PMTK182,7,", 0) == 0) << c.what << ": sent " << b;
    }
    EXPECT_LE(blocks, 1) << c.what;
    const testing::EmulatedLoggerState state = logger.State();
    // A logger that went quiet heard nothing (it would read the resume it was sent once awake).
    EXPECT_EQ(silence ? 0 : 1, state.logging) << c.what;
    EXPECT_EQ(before.deviceBaud, state.deviceBaud) << c.what;
    EXPECT_EQ(before.memoryUsed, state.memoryUsed) << c.what;
    EXPECT_EQ(before.mask, state.mask) << c.what;
    EXPECT_EQ(before.criteriaProfiles, state.criteriaProfiles) << c.what;
    EXPECT_TRUE(before.flash == state.flash) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    WindowOpen, QuitSignalTest,
    ::testing::Values(Case{"LogFormatSetting", 1023, "btd::CLogFormatSettingDlg", SIGTERM, Moment::kNone},
                      Case{"Options", 1017, "btd::COptionsDlg", SIGTERM, Moment::kNone},
                      Case{"About", 1020, "btd::CAboutBrenkoDlg", SIGINT, Moment::kNone},
                      Case{"MessageBox", 1014, "QMessageBox", SIGHUP, Moment::kNone},
                      Case{"ProgressWindowOfADownload", 1014, "btd::CPDlg", SIGTERM, Moment::kDownload},
                      Case{"ABlockRequestOfADownload", 1014, "btd::CPDlg", SIGHUP, Moment::kBlockStart},
                      Case{"ASilentLoggerInADownload", 1014, "btd::CPDlg", SIGTERM, Moment::kSilence}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace btd
