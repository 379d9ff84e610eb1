// A standalone emulated serial logger for tools outside the test programs (gpsbabel, the download
// benchmark): serves a memory dump on a pseudo-terminal, its replies paced to the logger's line rate.
// Prints the pseudo-terminal's path on the first line of standard output, then serves until its
// standard input closes or it is told to stop (SIGTERM, SIGINT). Built with the tests, not installed.
//
//   emulated_logger_runner --dump FILE [--model BNV5200] [--family 5] [--firmware B-core_1.0]
//                          [--memory-used BYTES] [--records N] [--nmea-ms 1000] [--unpaced]
//
// Memory used defaults to the dump's length, the record count to 1000. Like a logger with its NMEA
// output on, it sends a position sentence every --nmea-ms milliseconds (0: none), as long as a client
// has set the line up (no line assembly, no echo) and has read what came before.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fakes/EmulatedLogger.h"
#include "fakes/LoggerEmulator.h"

namespace {

std::atomic<bool> stopRequested{false};

void OnSignal(int) { stopRequested = true; }

int Usage() {
  std::fprintf(stderr,
               "usage: emulated_logger_runner --dump FILE [--model NAME] [--family N] [--firmware TEXT]\n"
               "                              [--memory-used BYTES] [--records N] [--nmea-ms MS] [--unpaced]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dumpPath;
  std::string model = "BNV5200";
  std::string firmware = "B-core_1.0";
  int family = 5;
  long long memoryUsed = -1;
  long long records = 1000;
  bool paced = true;
  int nmeaMs = 1000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--unpaced") {
      paced = false;
      continue;
    }
    if ((v = value()) == nullptr) {
      return Usage();
    }
    if (arg == "--dump") {
      dumpPath = v;
    } else if (arg == "--model") {
      model = v;
    } else if (arg == "--family") {
      family = std::atoi(v);
    } else if (arg == "--firmware") {
      firmware = v;
    } else if (arg == "--memory-used") {
      memoryUsed = std::strtoll(v, nullptr, 0);
    } else if (arg == "--records") {
      records = std::strtoll(v, nullptr, 0);
    } else if (arg == "--nmea-ms") {
      nmeaMs = std::atoi(v);
    } else {
      return Usage();
    }
  }
  if (dumpPath.empty()) {
    return Usage();
  }
  std::ifstream in(dumpPath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", dumpPath.c_str());
    return 1;
  }
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  btd::testing::LoggerEmulator emu;
  if (!emu.ok()) {
    std::fprintf(stderr, "no pseudo-terminal\n");
    return 1;
  }
  btd::testing::EmulatedLogger logger(emu, family, model);
  logger.Edit([&](btd::testing::EmulatedLoggerState& s) {
    s.firmware = firmware;
    while (s.flashSize < image.size() && s.flashSize < (16u << 20)) {
      s.flashSize *= 2;
    }
  });
  logger.LoadFlash(image, static_cast<uint32_t>(memoryUsed >= 0 ? memoryUsed : static_cast<long long>(image.size())),
                   static_cast<uint32_t>(records));
  logger.PaceToLineRate(paced);

  // Without SA_RESTART, so that the signal ends the read below.
  struct sigaction stop {};
  stop.sa_handler = OnSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);
  std::printf("%s\n", emu.SlavePath().c_str());
  std::fflush(stdout);
  // Standard input closing (the caller has gone) ends the run too. The position sentences keep a
  // phase of their own, as a logger's fixes do: nothing ties them to the moment a client starts.
  char c;
  int wait = nmeaMs > 0 ? static_cast<int>((static_cast<unsigned>(getpid()) * 2654435761u) % nmeaMs) : -1;
  while (!stopRequested) {
    pollfd p{0, POLLIN, 0};
    const int ready = ::poll(&p, 1, wait);
    wait = nmeaMs > 0 ? nmeaMs : -1;
    if (ready == 0) {
      // A logger's bytes reach a client only while it has the port open and set up: what it sends
      // before then is lost on the way. The pseudo-terminal would keep it instead, turned into lines
      // with a CR read as an empty line and echoed back, for the next client to read first.
      const btd::testing::LoggerEmulator::LineState line = emu.HostLine();
      if (line.valid && !line.canonical && !line.echo && emu.HostUnreadBytes() == 0) {
        emu.SendSentence("GPRMC,120000.000,A,4807.0380,N,01131.0000,E,0.00,0.00,161226,,,A");
      }
      continue;
    }
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    const ssize_t n = ::read(0, &c, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) {
      break;
    }
  }
  return 0;
}
