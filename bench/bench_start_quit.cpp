// The program as a user starts and quits it: each run starts the real program in a fresh process
// with a home folder of its own, on an X server of its own (Xvfb), and measures from the start to
// the main window being mapped on the screen, then from the close box (the window manager's
// WM_DELETE_WINDOW message) to the end of the process. Targets: 200 ms to the window, 50 ms to the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCaption = "Brenko Trail Desk Version";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One Xvfb for the whole benchmark program.
class XServer {
 public:
  XServer() {
    for (int n = 90; n < 120 && display_.empty(); ++n) {
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
        continue;
      }
      const std::string name = ":" + std::to_string(n);
      pid_ = fork();
      if (pid_ == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", nullptr);
        _exit(127);
      }
      for (int i = 0; i < 200; ++i) {
        if (xcb_connection_t* c = xcb_connect(name.c_str(), nullptr); c && !xcb_connection_has_error(c)) {
          xcb_disconnect(c);
          display_ = name;
          break;
        } else if (c) {
          xcb_disconnect(c);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    }
  }
  ~XServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

XServer& Server() {
  static XServer server;
  return server;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : XCB_ATOM_NONE;
  free(r);
  return atom;
}

// The mapped top-level window whose name starts with the main window's caption, or 0.
xcb_window_t FindMainWindow(xcb_connection_t* c, xcb_window_t root) {
  xcb_window_t found = 0;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (!tree) {
    return 0;
  }
  xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
    xcb_get_property_reply_t* name = xcb_get_property_reply(
        c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    if (name) {
      const std::string text(static_cast<const char*>(xcb_get_property_value(name)),
                             static_cast<size_t>(xcb_get_property_value_length(name)));
      if (text.rfind(kCaption, 0) == 0) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) {
          found = children[i];
        }
        free(a);
      }
      free(name);
    }
  }
  free(tree);
  return found;
}

struct Run {
  double startToWindowMs = -1;
  double closeToExitMs = -1;
};

// One start and one quit of the program in a fresh home folder; tz null leaves TZ unset.
Run StartAndQuit(const char* tz) {
  Run run;
  const std::string& display = Server().display();
  char home[] = "/tmp/btd-bench-home.XXXXXX";
  if (display.empty() || !::mkdtemp(home)) {
    std::fprintf(stderr, "bench_start_quit: no X server (Xvfb) or no temporary folder\n");
    return run;
  }
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

  const Clock::time_point started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 2);
    ::setenv("HOME", home, 1);
    ::setenv("XDG_RUNTIME_DIR", home, 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (tz != nullptr) {
      ::setenv("TZ", tz, 1);
    } else {
      ::unsetenv("TZ");
    }
    ::execl(BTD_PROGRAM_PATH, BTD_PROGRAM_PATH, nullptr);
    _exit(127);
  }
  xcb_window_t window = 0;
  while (!window && Ms(Clock::now() - started) < 20000) {
    window = FindMainWindow(c, root);
    if (!window) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (window) {
    run.startToWindowMs = Ms(Clock::now() - started);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a user looks before closing

    // The close box: what a window manager sends when it is clicked.
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window;
    close.type = Atom(c, "WM_PROTOCOLS");
    close.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    const Clock::time_point closed = Clock::now();
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    xcb_flush(c);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0 && Ms(Clock::now() - closed) < 20000) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    run.closeToExitMs = Ms(Clock::now() - closed);
  }
  if (!window) {
    std::fprintf(stderr, "bench_start_quit: no main window on %s\n", display.c_str());
  }
  ::kill(pid, SIGKILL);  // nothing left behind when a step failed
  ::waitpid(pid, nullptr, 0);
  xcb_disconnect(c);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return run;
}

constexpr double kStartTargetMs = 200;
constexpr double kQuitTargetMs = 50;

void Report(benchmark::State& state, bool start, const char* tz) {
  std::vector<double> times;
  for (auto _ : state) {
    const Run run = StartAndQuit(tz);
    const double ms = start ? run.startToWindowMs : run.closeToExitMs;
    if (ms < 0) {
      state.SkipWithError("the program did not show its main window or did not end");
      break;
    }
    times.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  if (!times.empty()) {
    double worst = 0;
    for (double t : times) {
      worst = std::max(worst, t);
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_ms"] = start ? kStartTargetMs : kQuitTargetMs;
  }
}

void BM_StartToWindow(benchmark::State& state, const char* tz) { Report(state, true, tz); }
void BM_CloseToExit(benchmark::State& state, const char* tz) { Report(state, false, tz); }

// TZ=UTC names a zone by an alias the Windows-name table lacks: its start must not pay for the
// whole zone catalogue.
BENCHMARK_CAPTURE(BM_StartToWindow, tz_unset, nullptr)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_StartToWindow, tz_utc, "UTC")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_CloseToExit, tz_unset, nullptr)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_CloseToExit, tz_utc, "UTC")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
