/*
 * Plays a serial device on the master side of a pseudo-terminal whose slave path the host opens.
 * One thread, Run, reads what the host wrote; ProcessInput cuts it into lines or gives it to a
 * binary handler, and HandleLine records a sentence, asks its handler and queues the framed
 * replies. Queued bytes carry a due time and leave through WriteNow, which adds them to the
 * transcript. Tests call in from other threads: the mutex guards handlers, queue, transcript and
 * received bytes, and changed_ wakes the Wait methods. Handlers and the receipt hook run with the
 * mutex free, because the built-in handler takes it itself.
 */
#include "LoggerEmulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace btd::testing {
namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// A speed outside this list reads as 0, which is also the value that means "no trigger" in
// noiseBaud_ and lateBaud_.
uint32_t BaudOf(speed_t s) {
  switch (s) {
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    case B230400:
      return 230400;
    case B460800:
      return 460800;
    case B921600:
      return 921600;
    default:
      return 0;
  }
}

}  // namespace

LoggerEmulator::LoggerEmulator(std::string modelName) : modelName_(std::move(modelName)) {
  startMs_ = SteadyMs();
  int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // A failure up to here returns before the path is set and the thread started, so nothing will
  // ever answer.
  if (m < 0) {
    return;
  }
  char name[128] = {0};
  if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
    ::close(m);
    return;
  }
  ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
  // Holding one slave descriptor keeps the line up between the host's opens (the master would read
  // EIO while no slave is open). The emulator never reads it, and leaves its settings alone, so the
  // host finds the pseudo-terminal as the kernel makes it: canonical, with echo.
  heldSlave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  master_ = m;
  slavePath_ = name;

  handlers_["PWQO000"] = [](const EmulatorCommand& cmd, LoggerEmulator& emu) -> std::vector<std::string> {
    // Only "PWQO000,WQO" is answered, with the model name as it is at that moment; another shape
    // gives an empty list, which HandleLine takes as no reply.
    if (cmd.fields.size() == 2 && cmd.fields[1] == "WQO") {
      std::lock_guard<std::mutex> lock(emu.mutex_);
      return {"PWQO001," + emu.modelName_};
    }
    return {};
  };
  // Started last, because Run uses the descriptors and handlers set above as soon as it runs.
  thread_ = std::thread([this] { Run(); });
}

LoggerEmulator::~LoggerEmulator() {
  // The thread must be gone before the descriptors are closed, since Run polls and writes them.
  // After CloseMaster both are -1 and are not closed twice.
  stop_ = true;
  if (thread_.joinable()) {
    thread_.join();
  }
  if (master_ >= 0) {
    ::close(master_);
  }
  if (heldSlave_ >= 0) {
    ::close(heldSlave_);
  }
}

int64_t LoggerEmulator::NowMs() const { return SteadyMs() - startMs_; }

void LoggerEmulator::SetModelName(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  modelName_ = name;
}

// HandleLine works on a copy of the handler, so replacing or removing one during a call leaves
// that call undisturbed and counts from the next sentence on.
void LoggerEmulator::SetHandler(const std::string& command, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handlers_[command] = std::move(handler);
}

void LoggerEmulator::RemoveHandler(const std::string& command) {
  std::lock_guard<std::mutex> lock(mutex_);
  handlers_.erase(command);
}

// The checksum is the XOR of the body's bytes, without "$" and "*", as two upper-case hex digits:
// "PMTK000" becomes "$PMTK000*32" and a line end.
std::string LoggerEmulator::Frame(const std::string& body) {
  static const char kHex[] = "0123456789ABCDEF";
  unsigned char x = 0;
  for (char c : body) {
    x ^= static_cast<unsigned char>(c);
  }
  std::string f = "$" + body + "*";
  f += kHex[x >> 4];
  f += kHex[x & 0xF];
  f += "\r\n";
  return f;
}

void LoggerEmulator::SendSentence(const std::string& body) { Queue(Frame(body), 0); }

void LoggerEmulator::SendNoiseUntilHostBaud(uint32_t baud, int maxMs) {
  // The time limit is stored before the baud, because a baud other than 0 is what makes Run start
  // the noise and look at the limit.
  noiseUntilMs_ = NowMs() + maxMs;
  noiseBaud_ = baud;
}

void LoggerEmulator::SendRaw(const std::string& bytes) { Queue(bytes, 0); }

void LoggerEmulator::SendRawAfter(int delayMs, const std::string& bytes) { Queue(bytes, delayMs); }

void LoggerEmulator::SendOnceAfterHostBaud(uint32_t baud, int delayMs, const std::string& bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lateBytes_ = bytes;
  }
  lateBytesSent_ = false;
  lateDelayMs_ = delayMs;
  // Stored last, since it arms the trigger: Run may read the bytes and the delay right after it.
  lateBaud_ = baud;
}

void LoggerEmulator::Queue(const std::string& bytes, int64_t delayMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Entries found due in the same pass of Run leave in the order they were queued, not by due
  // time.
  pending_.push_back(Pending{NowMs() + delayMs, bytes});
}

std::vector<LoggerEmulator::Entry> LoggerEmulator::Transcript() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return transcript_;
}

namespace {

std::string BodyOf(const std::string& frame) {
  size_t star = frame.find('*');
  size_t end = star != std::string::npos ? star : frame.find_first_of("\r\n");
  // The count is end - 1 because the leading "$" is skipped: in "$PMTK000*32" the star is at 8, so
  // 7 characters are taken from position 1.
  return frame.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

}  // namespace

std::vector<std::string> LoggerEmulator::ReceivedBodies() const {
  std::vector<std::string> bodies;
  for (const Entry& e : Transcript()) {
    if (e.fromHost) {
      bodies.push_back(BodyOf(e.text));
    }
  }
  return bodies;
}

// Counts over the whole transcript, not from the call on: to wait for a new sentence, pass the
// number already there plus one.
bool LoggerEmulator::WaitForBody(const std::string& body, size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return static_cast<size_t>(std::count_if(transcript_.begin(), transcript_.end(), [&](const Entry& e) {
             return e.fromHost && BodyOf(e.text) == body;
           })) >= count;
  });
}

// Writes a marker sentence into the slave behind whatever the host has written. The line keeps the
// order, so once the marker is in the transcript, each earlier sentence is there too and the list
// is complete. It needs the line mode, as a binary handler gets the bytes instead of HandleLine.
std::vector<std::string> LoggerEmulator::BodiesSentSince(size_t from) const {
  constexpr char kMarker[] = "PMTK000";
  std::vector<std::string> bodies = ReceivedBodies();
  const size_t markers = static_cast<size_t>(std::count(bodies.begin(), bodies.end(), kMarker));
  const std::string frame = Frame(kMarker);
  const int fd = ::open(SlavePath().c_str(), O_RDWR | O_NOCTTY);
  const bool sent = fd >= 0 && ::write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
  const bool came = sent && WaitForBody(kMarker, markers + 1);
  if (fd >= 0) {
    ::close(fd);
  }
  bodies = ReceivedBodies();
  // The cut comes before the markers are removed, because from counts entries of ReceivedBodies,
  // which include markers of earlier calls. A from past the end leaves an empty list.
  bodies.erase(bodies.begin(), bodies.begin() + static_cast<long>(std::min(from, bodies.size())));
  bodies.erase(std::remove(bodies.begin(), bodies.end(), kMarker), bodies.end());
  if (!came) {
    // Makes a comparison with the expected list fail visibly instead of passing on a list that may
    // be incomplete.
    bodies.push_back("(no marker)");
  }
  return bodies;
}

std::vector<std::string> LoggerEmulator::ReceivedBodiesOnce(size_t count, int timeoutMs) const {
  // The result is ignored on purpose: after a time-out the caller gets the shorter list and can
  // show what did arrive.
  WaitForFrames(count, timeoutMs);
  return ReceivedBodies();
}

bool LoggerEmulator::WaitForBytes(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= count; });
}

// Counts calls of WriteNow, not sentences: several replies to one command go out as one entry, and
// raw bytes and noise count as well.
bool LoggerEmulator::WaitForReplies(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return static_cast<size_t>(std::count_if(transcript_.begin(), transcript_.end(),
                                             [](const Entry& e) { return !e.fromHost; })) >= count;
  });
}

std::string LoggerEmulator::ReceivedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<size_t> LoggerEmulator::ReceivedChunkSizes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chunks_;
}

bool LoggerEmulator::WaitForFrames(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return static_cast<size_t>(std::count_if(transcript_.begin(), transcript_.end(),
                                             [](const Entry& e) { return e.fromHost; })) >= count;
  });
}

LoggerEmulator::LineState LoggerEmulator::HostLine() const {
  LineState s;
  std::lock_guard<std::mutex> lock(mutex_);
  termios t{};
  // The master reports the settings the host made on the slave. The lock keeps Run from closing
  // the descriptor in between; with the line closed, the state comes back with valid not set.
  if (closed_ || master_ < 0 || tcgetattr(master_, &t) != 0) {
    return s;
  }
  s.valid = true;
  s.baud = BaudOf(cfgetospeed(&t));
  // Raw here also asks for VMIN and VTIME of 0, so that a host's read returns at once with what
  // there is.
  s.raw = !(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN)) &&
          !(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | BRKINT)) && !(t.c_oflag & OPOST) && t.c_cc[VMIN] == 0 &&
          t.c_cc[VTIME] == 0;
  s.crtscts = (t.c_cflag & CRTSCTS) != 0;
  s.ixon = (t.c_iflag & IXON) != 0;
  s.ixoff = (t.c_iflag & IXOFF) != 0;
  s.vstart = t.c_cc[VSTART];
  s.vstop = t.c_cc[VSTOP];
  s.clocal = (t.c_cflag & CLOCAL) != 0;
  s.cread = (t.c_cflag & CREAD) != 0;
  s.canonical = (t.c_lflag & ICANON) != 0;
  s.echo = (t.c_lflag & ECHO) != 0;
  return s;
}

int LoggerEmulator::HostUnreadBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  // The held slave shares its input queue with the host's descriptor, so this counts what the host
  // has not read yet. A closed line gives 0 too.
  if (closed_ || heldSlave_ < 0 || ::ioctl(heldSlave_, FIONREAD, &n) != 0) {
    return 0;
  }
  return n;
}

// Only asks for the close and waits up to 5 s; Run does it, so that no descriptor vanishes under
// its poll. Called from a handler it would wait in vain, as the handler occupies that same thread.
void LoggerEmulator::CloseMaster() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (master_ < 0 || closed_) {
    return;
  }
  closeRequested_ = true;
  changed_.wait_for(lock, std::chrono::seconds(5), [&] { return closed_; });
}

void LoggerEmulator::WriteNow(const std::string& bytes) {
  size_t at = 0;
  const int rate = lineRate_.load();
  // Paced: the bytes may leave no earlier than the line would carry them, and no earlier than the
  // bytes before them have left (a line carries one byte after the other); the time-out grows with
  // what the line needs.
  const auto now = std::chrono::steady_clock::now();
  const auto begin = rate > 0 && lineFreeAt_ > now ? lineFreeAt_ : now;
  // A byte takes ten bits on the line: 960 bytes at 9600 take 1000 ms, which gives 3 s to write
  // them when the line is free. A rate of 0 means unpaced.
  const int64_t lineMs = rate > 0 ? static_cast<int64_t>(bytes.size()) * 10 * 1000 / rate : 0;
  int64_t end = NowMs() + 2000 + lineMs + std::chrono::duration_cast<std::chrono::milliseconds>(begin - now).count();
  if (rate > 0) {
    lineFreeAt_ = begin + std::chrono::microseconds(static_cast<int64_t>(bytes.size()) * 10 * 1000000 / rate);
  }
  while (at < bytes.size() && NowMs() < end) {
    size_t allowed = bytes.size() - at;
    if (rate > 0) {
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      // The bytes the line could have begun by now: at 9600, 10 ms after begin, 9.6 is cut to 9
      // and one is added for the byte under way, so 10.
      const size_t due = elapsed <= 0 ? 0 : std::min(bytes.size(), static_cast<size_t>(elapsed * rate / 10.0) + 1);
      if (due <= at) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        continue;
      }
      allowed = due - at;
    }
    ssize_t n = ::write(master_, bytes.data() + at, allowed);
    if (n > 0) {
      at += static_cast<size_t>(n);
      continue;
    }
    // The master does not block, so a full buffer ends up here; the short wait is repeated until
    // there is space or the time is over.
    pollfd p{master_, POLLOUT, 0};
    ::poll(&p, 1, 10);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    transcript_.push_back(Entry{false, bytes, NowMs()});
  }
  changed_.notify_all();
}

void LoggerEmulator::HandleLine(const std::string& line) {
  // Bytes before the "$" are dropped, and a line without one leaves no trace in the transcript,
  // only in the received bytes.
  size_t dollar = line.find('$');
  if (dollar == std::string::npos) {
    return;
  }
  std::string frame = line.substr(dollar);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before any check, so sentences with a wrong checksum, and those that get no answer,
    // show up in ReceivedBodies too.
    transcript_.push_back(Entry{true, frame, NowMs()});
  }
  changed_.notify_all();

  EmulatorCommand cmd;
  std::string text = frame.substr(1, frame.find_first_of("\r\n") - 1);
  size_t star = text.find('*');
  cmd.body = text.substr(0, star);
  // Two characters must follow the star. Without them the sentence counts as having no checksum,
  // and is answered like one that is correct.
  if (star != std::string::npos && text.size() >= star + 3) {
    int hi = HexDigit(text[star + 1]);
    int lo = HexDigit(text[star + 2]);
    unsigned char x = 0;
    for (char c : cmd.body) {
      x ^= static_cast<unsigned char>(c);
    }
    cmd.hadChecksum = true;
    cmd.checksumOk = hi >= 0 && lo >= 0 && (hi * 16 + lo) == x;
  }
  size_t start = 0;
  for (;;) {
    size_t comma = cmd.body.find(',', start);
    // Empty fields are kept: "A,,B" gives "A", "" and "B". An empty body still gives one field, so
    // fields[0] below exists.
    cmd.fields.push_back(cmd.body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hook = receiptHook_;
  }
  // Runs ahead of the silence and checksum tests, so it hears of each sentence, answered or not.
  if (hook) {
    hook(cmd.body);
  }
  if (silent_ || (cmd.hadChecksum && !cmd.checksumOk)) {
    return;
  }
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handlers_.find(cmd.fields[0]);
    if (it == handlers_.end()) {
      return;
    }
    handler = it->second;
  }
  std::vector<std::string> replies = handler(cmd, *this);
  if (replies.empty()) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto drop = dropFor_.find(cmd.body);
    // The handler has already run, so whatever it changed stays changed: the command took effect
    // and only its reply is lost. A reply dropped here does not use up one of dropNext_.
    if (drop != dropFor_.end() && drop->second != 0) {
      if (drop->second > 0) {
        --drop->second;
      }
      return;
    }
  }
  if (dropNext_ > 0) {
    --dropNext_;
    return;
  }
  // The extra delay is taken and cleared in one step, so it holds for a single reply.
  int64_t delay = replyDelayMs_ + lateNextMs_.exchange(0);
  std::string out;
  for (const std::string& body : replies) {
    std::string f = Frame(body);
    if (corruptNext_ > 0) {
      --corruptNext_;
      // Searched from the end, because the frame's own star is the last one even if the body
      // contains another.
      size_t star = f.rfind('*');
      f[star + 2] = f[star + 2] == '0' ? '1' : '0';  // a checksum that cannot match
    }
    out += f;
  }
  Queue(out, delay);
}

void LoggerEmulator::SetReceiptHook(std::function<void(const std::string& body)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  receiptHook_ = std::move(hook);
}

// The key is the whole body with its fields, not just the command name. A negative number drops
// the replies without end, a positive one is counted down, and 0 lets them through.
void LoggerEmulator::DropRepliesTo(const std::string& body, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  dropFor_[body] = times;
}

void LoggerEmulator::SetBinaryHandler(BinaryHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  binaryHandler_ = std::move(handler);
}

void LoggerEmulator::ProcessInput() {
  for (;;) {
    // Asked anew in each round, because a handler may switch the mode; the bytes left in line_ are
    // then read the new way.
    if (binaryMode_) {
      std::string input;
      BinaryHandler handler;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        input = line_;
        handler = binaryHandler_;
      }
      if (!handler || input.empty()) {
        return;
      }
      // The handler gets all waiting bytes and returns how many it used. With 0 they stay for the
      // next read, when it sees them again with the new ones behind them.
      const size_t used = std::min(handler(input, *this), input.size());
      if (used == 0) {
        return;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      // Only this thread changes line_, so the bytes at its front are still those the handler was
      // given.
      line_.erase(0, used);
      continue;
    }
    std::string line;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const size_t nl = line_.find('\n');
      if (nl == std::string::npos) {
        return;
      }
      line = line_.substr(0, nl + 1);
      line_.erase(0, nl + 1);
    }
    HandleLine(line);
  }
}

void LoggerEmulator::Run() {
  char buf[4096];
  while (!stop_) {
    // At most 10 ms pass before stop_, new queue entries and the triggers are looked at again; an
    // entry due in 4 ms shortens the wait to 4, an overdue one to 0.
    int64_t wait = 10;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closeRequested_ && !closed_) {
        ::close(master_);
        if (heldSlave_ >= 0) {
          ::close(heldSlave_);
        }
        master_ = -1;
        heldSlave_ = -1;
        closed_ = true;
        changed_.notify_all();
      }
      if (closed_) {
        return;
      }
      for (const Pending& p : pending_) {
        wait = std::min(wait, std::max<int64_t>(0, p.dueMs - NowMs()));
      }
    }
    pollfd p{master_, POLLIN, 0};
    int rc = ::poll(&p, 1, static_cast<int>(wait));
    if (rc > 0 && (p.revents & POLLIN)) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          received_.append(buf, static_cast<size_t>(n));
          chunks_.push_back(static_cast<size_t>(n));
          line_.append(buf, static_cast<size_t>(n));
        }
        changed_.notify_all();
        ProcessInput();
      }
    } else if (rc > 0) {
      ::poll(nullptr, 0, 5);  // no slave open: nothing to read yet
    }
    // Due entries are moved out under the lock and written without it: WriteNow takes the mutex
    // itself and can last as long as a slow line needs.
    std::vector<std::string> due;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      int64_t now = NowMs();
      for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->dueMs <= now) {
          due.push_back(it->bytes);
          it = pending_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (const std::string& bytes : due) {
      WriteNow(bytes);
    }
    if (noiseBaud_.load() != 0) {
      const int64_t now = NowMs();
      // The noise ends for good when the host has set the awaited speed or the time is up,
      // whichever comes first.
      if (now >= noiseUntilMs_.load() || HostLine().baud == noiseBaud_.load()) {
        noiseBaud_ = 0;
      } else if (now >= nextNoiseMs_) {
        nextNoiseMs_ = now + 20;
        std::string bytes = "\x13";
        // The generator depends on its seed alone, so the same seed repeats the same bytes. With
        // the fixed ones around them a burst has 28, sent at most once in 20 ms.
        for (int i = 0; i < 24; ++i) {
          noiseSeed_ ^= noiseSeed_ << 13;
          noiseSeed_ ^= noiseSeed_ >> 17;
          noiseSeed_ ^= noiseSeed_ << 5;
          bytes += static_cast<char>(noiseSeed_ & 0xFF);
        }
        bytes += "\x13\x11\x13";
        WriteNow(bytes);
        noiseBytes_ += static_cast<int>(bytes.size());
      }
    }
    if (lateBaud_.load() != 0) {
      const int64_t now = NowMs();
      if (HostLine().baud != lateBaud_.load()) {
        // The speed must hold without a break: another one seen in between starts the delay over.
        // With a delay of 300, a speed first seen at 1000 releases the bytes from 1300 on.
        lateBaudSinceMs_ = -1;
      } else if (lateBaudSinceMs_ < 0) {
        lateBaudSinceMs_ = now;
      } else if (now - lateBaudSinceMs_ >= lateDelayMs_.load()) {
        std::string bytes;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          bytes = lateBytes_;
        }
        // Cleared first so that the bytes go out once; lateBytesSent_ follows the write, so
        // whoever sees it true knows the writing is over.
        lateBaud_ = 0;
        WriteNow(bytes);
        lateBytesSent_ = true;
      }
    }
    if (closeWhenDrained_) {
      std::lock_guard<std::mutex> lock(mutex_);
      // What was taken from the queue in this pass has been written by now, so an empty queue
      // means nothing is outstanding; the next pass closes the line.
      if (pending_.empty()) {
        closeRequested_ = true;
        closeWhenDrained_ = false;
      }
    }
  }
}

}  // namespace btd::testing
