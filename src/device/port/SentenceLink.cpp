/*
 * Frames and sends outgoing sentences while a reader thread takes incoming ones from the same port
 * and passes them to virtual dispatchers. AttachPort resets the framing and starts the reader;
 * DetachPort and ClosePort stop it before they touch the port pointer, which has no lock of its
 * own. Each handled sentence raises a count under a mutex, and that lets WaitForSentence return
 * early on the command side. A stop is signalled by flag, stop token and event descriptor
 * together, so that it reaches the reader in either of its waits.
 */
#include "device/port/SentenceLink.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/UiYield.h"

namespace btd {
namespace {

// Lets the receive machine read from the port and notes the time whenever bytes arrive. It holds
// references only and lives for one ReadSentence call.
class PortSource : public SentenceByteSource {
 public:
  PortSource(CSerialPort& port, std::atomic<int64_t>& lastInputMs) : port_(port), lastInputMs_(lastInputMs) {}
  int InQueueCount() override { return port_.InQueueCount(); }
  uint32_t Read(void* buffer, uint32_t count) override {
    const uint32_t n = port_.Read(buffer, count);
    if (n > 0) {
      lastInputMs_.store(SentenceLink::NowMs());
    }
    return n;
  }

 private:
  CSerialPort& port_;
  std::atomic<int64_t>& lastInputMs_;
};

bool StartsWith(const NarrowString& text, std::string_view prefix) {
  return std::string_view(text).substr(0, prefix.size()) == prefix;
}

}  // namespace

// Non-blocking, so that the read in StopReader that empties the counter can't hang when there is
// nothing in it.
SentenceLink::SentenceLink() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SentenceLink::~SentenceLink() {
  // The reader must be joined before the descriptor is closed, because it waits on it.
  ClosePort();
  if (wakeFd_ >= 0) {
    close(wakeFd_);
  }
}

const char* SentenceLink::BuildSentence(const char* body) {
  static const char kHex[] = "0123456789ABCDEF";
  // This also supplies the terminating zero: the longest body, 505 bytes, makes a frame of 511 in
  // the 512-byte buffer.
  std::memset(frame_, 0, sizeof frame_);
  size_t n = std::strlen(body);
  if (n > static_cast<size_t>(kMaxBodyLength)) {
    return frame_;
  }
  // The XOR covers the body only, without '$' and '*': "PMTK000" gives 0x32 and so the frame
  // "$PMTK000*32".
  uint8_t x = 0;
  char* out = frame_;
  *out++ = '$';
  for (size_t i = 0; i < n; ++i) {
    x ^= static_cast<uint8_t>(body[i]);
    *out++ = body[i];
  }
  *out++ = '*';
  *out++ = kHex[x >> 4];
  *out++ = kHex[x & 0xF];
  *out++ = '\r';
  *out++ = '\n';
  return frame_;
}

void SentenceLink::SendSentence(const char* frame) {
  size_t n = std::strlen(frame);
  // The empty frame that BuildSentence returns for an overlong body ends here.
  if (n == 0 || !port_ || !port_->IsOpen()) {
    return;
  }
  try {
    if (fastMode_ == 1 && n > static_cast<size_t>(kFastPieceBytes)) {
      // At a raised baud rate the logger takes commands only in small pieces.
      for (size_t at = 0; at < n; at += kFastPieceBytes) {
        // A frame of 20 bytes goes out as 6, 6, 6 and 2.
        size_t piece = std::min<size_t>(kFastPieceBytes, n - at);
        if (!WriteWhole(frame + at, piece)) {
          return;
        }
        UiYieldFor(fastPiecePauseMs_);
      }
    } else {
      WriteWhole(frame, n);
    }
  } catch (const CSerialException&) {
    // Not reported: the command's own time-out covers a lost frame.
  }
}

bool SentenceLink::WriteWhole(const char* data, size_t size) {
  const int stallMs = ScaledMs(kOutputStallMs);
  size_t at = 0;
  int queued = 0;
  int64_t movedAt = NowMs();
  bool restarted = false;
  for (;;) {
    if (at < size) {
      // The port may take fewer bytes than offered; at moves on by what it took and the next round
      // offers the rest.
      const uint32_t n = port_->WriteAvailable(data + at, static_cast<uint32_t>(size - at));
      if (n > 0) {
        at += n;
        movedAt = NowMs();
      }
    }
    // Bytes that leave the driver's queue count as moving output too.
    const int nowQueued = port_->OutQueueCount();
    if (nowQueued < queued) {
      movedAt = NowMs();
    }
    queued = nowQueued;
    if (at == size && queued == 0) {
      return true;
    }
    // The limit runs from the last movement, not from the start, so a slow but moving line is
    // never cut off. At time scale 1 output that stands still is restarted after 500 ms and given
    // up after about 500 more.
    if (NowMs() - movedAt > stallMs) {
      if (restarted) {
        return false;
      }
      // No XON came: the XOFF was noise, not a logger asking for a pause.
      RestartOutput();
      restarted = true;
      movedAt = NowMs();
    }
    UiYieldFor(1);
  }
}

void SentenceLink::ResendSentence(const char* frame) {
  if (!port_ || !port_->IsOpen()) {
    return;
  }
  try {
    // Purged before output is restarted, or the XON would let the stale bytes out ahead of the new
    // frame.
    port_->PurgeTxClear();
  } catch (const CSerialException&) {
    // A port that has gone has nothing queued; the send below is dropped as well.
  }
  RestartOutput();
  std::string fresh = "\r\n";
  fresh += frame;
  SendSentence(fresh.c_str());
}

void SentenceLink::RestartOutput() {
  if (!port_ || !port_->IsOpen()) {
    return;
  }
  try {
    port_->SetXon();
  } catch (const CSerialException&) {
    // A port that has gone has no output to restart.
  }
}

int SentenceLink::ReadSentence() {
  if (!port_) {
    return 0;
  }
  PortSource source(*port_, lastInputMs_);
  return receiver_.ReadSentence(source);
}

void SentenceLink::PumpInput() {
  if (stopFlag_.load() != 0 || !port_ || !port_->IsOpen()) {
    return;
  }
  for (;;) {
    int count = ReadSentence();
    if (count == 0) {
      return;
    }
    // Handled before the count goes up, so that a woken WaitForSentence finds the reply already
    // published.
    HandleSentence(count);
    {
      std::lock_guard<std::mutex> lock(sentenceMutex_);
      ++sentenceCount_;
    }
    sentenceCv_.notify_all();
    if (stopFlag_.load() != 0) {
      return;
    }
  }
}

void SentenceLink::HandleSentence(int fieldCount) {
  // Field 0 is there because PumpInput calls this only for a sentence with a non-zero field count.
  const NarrowString& name = CurrentFields()[0];
  // Tested before "PWQO", which is a prefix of it and would take these sentences as well.
  if (StartsWith(name, "PWQOW5300B")) {
    if (fieldCount >= 2) {
      DispatchModelSentence();
    }
  } else if (StartsWith(name, "PWQO")) {
    DispatchPwqoSentence();
  } else if (StartsWith(name, "PMTK")) {
    DispatchPmtkSentence();
  }
}

void SentenceLink::MoveFieldsToReply() {
  savedReply_.clear();
  std::vector<NarrowString>& fields = receiver_.Fields();
  for (NarrowString& f : fields) {
    savedReply_.push_back(std::move(f));
  }
  // Moving leaves the emptied strings in the list, so they have to be removed as well.
  fields.clear();
}

bool SentenceLink::AttachPort(std::unique_ptr<CSerialPort> port) {
  // Checked before ClosePort, so a refused port leaves the present link running; the refused port
  // itself is freed on return.
  if (!port || !port->IsOpen()) {
    return false;
  }
  ClosePort();
  port_ = std::move(port);
  // Belongs between stopping the old reader and starting the new one, since the receive machine is
  // the reader's while it runs.
  ResetFraming();
  StartReader();
  return true;
}

std::unique_ptr<CSerialPort> SentenceLink::DetachPort() {
  StopReader();
  return std::move(port_);
}

void SentenceLink::ClosePort() {
  StopReader();
  if (port_) {
    port_->Close();
    port_.reset();
  }
}

void SentenceLink::SetTimeScale(double scale) {
  timeScale_ = scale;
  // This replaces a pause set by SetFastPiecePauseMs, so a caller who wants both must set the
  // scale first.
  fastPiecePauseMs_ = ScaledMs(kFastPiecePauseMs);
}

int SentenceLink::ScaledMs(int ms) const {
  if (ms <= 0) {
    return 0;
  }
  const double scaled = std::round(ms * timeScale_);
  // A short wait never shrinks to none: 100 ms at scale 0.001 would be 0.1 and becomes 1, while
  // 500 ms at 0.01 becomes 5.
  return scaled < 1.0 ? 1 : static_cast<int>(scaled);
}

bool SentenceLink::PortLost() const {
  if (!port_ || !port_->IsOpen()) {
    return true;
  }
  try {
    // The count itself is not needed; the call is made for the exception a failed port throws.
    port_->InQueueCount();
  } catch (const CSerialException&) {
    return true;
  }
  return false;
}

int64_t SentenceLink::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SentenceLink::ResetFraming() {
  receiver_.Reset();
  savedReply_.clear();
}

void SentenceLink::WaitForSentence(int ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Called before the mutex is taken, so the hook can't hold up the reader when it counts a
    // sentence.
    UiYield();
    const Clock::time_point now = Clock::now();
    std::unique_lock<std::mutex> lock(sentenceMutex_);
    // Comparing counts also catches a sentence that came in before this wait began. With ms at 0
    // the hook still runs once.
    if (sentenceCount_ != sentenceCountSeen_ || now >= end) {
      sentenceCountSeen_ = sentenceCount_;
      return;
    }
    // Slices of at most 5 ms keep the hook running: a wait of 12 ms sleeps up to 5, 5 and 2.
    sentenceCv_.wait_for(lock, std::min<Clock::duration>(end - now, std::chrono::milliseconds(5)),
                         [this] { return sentenceCount_ != sentenceCountSeen_; });
  }
}

void SentenceLink::StartReader() {
  if (reader_.joinable()) {
    return;
  }
  // Cleared before the thread starts, as ReaderLoop would end at once on a set flag.
  stopFlag_.store(0);
  reader_ = std::jthread([this](std::stop_token stop) { ReaderLoop(stop); });
}

void SentenceLink::StopReader() {
  if (reader_.joinable()) {
    stopFlag_.store(1);
    reader_.request_stop();
    if (wakeFd_ >= 0) {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
    }
    // Must not be reached from a dispatcher, because that runs on the reader thread and a thread
    // can't join itself.
    reader_.join();
    reader_ = std::jthread();
    if (wakeFd_ >= 0) {
      // Empties the counter; left readable, it would end every input wait of the next reader at
      // once.
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = read(wakeFd_, &count, sizeof count);
    }
  }
  stopFlag_.store(0);
}

void SentenceLink::ReaderLoop(std::stop_token stop) {
  while (stopFlag_.load() == 0 && !stop.stop_requested()) {
    try {
      PumpInput();
    } catch (const CSerialException&) {
      // Tried again after the pause.
    }
    // The pause ends as soon as input arrives: at high line rates 50 ms of bytes outgrow the kernel's
    // queue of a pseudo-terminal or USB-serial driver, and the sender would stall on it.
    bool waited = false;
    if (stopFlag_.load() == 0 && port_ && port_->IsOpen()) {
      try {
        port_->WaitForReceive(kReaderSleepMs, wakeFd_);
        waited = true;
      } catch (const CSerialException&) {
        // A failing port is polled at the plain pace.
      }
    }
    // Without a usable port nothing above has paused, and this wait keeps the loop from spinning.
    // The stop token ends it early.
    if (!waited) {
      std::unique_lock<std::mutex> lock(sleepMutex_);
      sleepCv_.wait_for(lock, stop, std::chrono::milliseconds(kReaderSleepMs),
                        [this] { return stopFlag_.load() != 0; });
    }
  }
}

}  // namespace btd
