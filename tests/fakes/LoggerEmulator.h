#pragma once
// A serial GPS logger on the master side of a pseudo-terminal, for tests of the logger link. The host
// opens SlavePath() as its port (usually through an extra-port entry "COM7=<slave path>|name"); the
// emulator's thread reads the host's frames, answers through a handler table keyed by command name
// (field 0, e.g. "PWQO000"), and keeps a transcript of both directions.
//
// Built in: the identification sentence PWQO000,WQO is answered PWQO001,<model name>. Later tests add
// commands with SetHandler; a handler may keep its own state in its closure and reply with any number
// of sentence bodies (framed with correct checksums here) or raw bytes through SendRaw.
//
// Fault knobs: stay silent, drop the next replies, corrupt the checksum of the next replies, delay
// every reply, or hold back only the next one (a late reply). Unsolicited sentences and raw bytes go
// out with SendSentence and SendRaw. HostLine() reads the line settings the host made, through
// tcgetattr on the master.
#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace btd::testing {

struct EmulatorCommand {
  std::string body;                 // between '$' and '*'
  std::vector<std::string> fields;  // the body split at ','
  bool hadChecksum = false;
  bool checksumOk = false;
};

class LoggerEmulator {
 public:
  // Reply bodies (without '$', checksum and line end); an empty list answers nothing.
  using Handler = std::function<std::vector<std::string>(const EmulatorCommand&, LoggerEmulator&)>;

  struct Entry {
    bool fromHost = false;
    std::string text;  // a whole frame as sent or received, line end included
    int64_t ms = 0;    // since the emulator started
  };

  struct LineState {
    bool valid = false;
    uint32_t baud = 0;  // 0 when the speed is none of the usual ones
    bool raw = false;   // no canonical mode, echo, signals, CR/NL translation or output processing; VMIN=VTIME=0
    bool crtscts = false;
    bool ixon = false;
    bool ixoff = false;
    unsigned char vstart = 0;
    unsigned char vstop = 0;
    bool clocal = false;
    bool cread = false;
    // The line as the kernel makes a pseudo-terminal, before any client set it up: lines assembled
    // (CR read as NL) and every byte echoed back to the logger.
    bool canonical = false;
    bool echo = false;
  };

  explicit LoggerEmulator(std::string modelName = "WQO_318PLUS");
  ~LoggerEmulator();
  LoggerEmulator(const LoggerEmulator&) = delete;
  LoggerEmulator& operator=(const LoggerEmulator&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& SlavePath() const { return slavePath_; }

  // While binary mode is on, the host's bytes go to the binary handler instead of the sentence reader:
  // it gets everything buffered and answers how many bytes it used (0: it needs more). A handler may
  // reply with SendRaw and switch binary mode off again.
  using BinaryHandler = std::function<size_t(const std::string& input, LoggerEmulator&)>;
  void SetBinaryHandler(BinaryHandler handler);
  void SetBinaryMode(bool on) { binaryMode_ = on; }
  bool BinaryMode() const { return binaryMode_; }

  void SetModelName(const std::string& name);
  void SetHandler(const std::string& command, Handler handler);
  void RemoveHandler(const std::string& command);

  // Called on the emulator's thread with the body of each frame of the host, before it is answered
  // (so that DelayNextReply then holds back the answer to that frame); nullptr removes it.
  void SetReceiptHook(std::function<void(const std::string& body)> hook);

  void SetSilent(bool silent) { silent_ = silent; }
  void DropNextReplies(int count) { dropNext_ = count; }
  // The replies to the next `times` frames with exactly this body are dropped (its handler still
  // runs); a negative count drops every one.
  void DropRepliesTo(const std::string& body, int times = -1);
  void CorruptNextReplies(int count) { corruptNext_ = count; }
  void SetReplyDelayMs(int ms) { replyDelayMs_ = ms; }
  void DelayNextReply(int ms) { lateNextMs_ = ms; }
  // Replies go out no faster than a line at this baud carries them (10 bits a byte); 0 is unpaced.
  void SetLineRate(int baud) { lineRate_ = baud; }
  // Line noise (random bytes with XON and XOFF among them) every 20 ms until the host's line runs
  // at this baud or maxMs have passed; the bytes sent so far are counted.
  void SendNoiseUntilHostBaud(uint32_t baud, int maxMs);
  int NoiseBytesSent() const { return noiseBytes_.load(); }
  // Sends the bytes once, when the host's line has run at this baud for delayMs (a stray XOFF in
  // noise after the rate switch has settled, for instance). SentAfterHostBaud tells whether they went.
  void SendOnceAfterHostBaud(uint32_t baud, int delayMs, const std::string& bytes);
  bool SentAfterHostBaud() const { return lateBytesSent_.load(); }
  // The logger is unplugged as soon as the replies queued now have gone out.
  void CloseAfterQueuedReplies() { closeWhenDrained_ = true; }

  // "$body*HH\r\n" with the XOR checksum in upper case.
  static std::string Frame(const std::string& body);
  void SendSentence(const std::string& body);
  void SendRaw(const std::string& bytes);
  // The bytes go out that long from now (an XON that ends a logger's pause, for instance).
  void SendRawAfter(int delayMs, const std::string& bytes);

  std::vector<Entry> Transcript() const;
  // Milliseconds since the emulator started: the clock of the transcript's entries.
  int64_t ElapsedMs() const { return NowMs(); }
  // The bodies of the host's frames, in order.
  std::vector<std::string> ReceivedBodies() const;
  // Every byte the host sent, and the sizes of the pieces the reads returned.
  std::string ReceivedBytes() const;
  std::vector<size_t> ReceivedChunkSizes() const;
  // The emulator's thread reads what the host wrote a while after the host's write returned, and a
  // frame the host sends without awaiting a reply may not be read when the host's call ends: a test
  // waits for the frames it expects before it reads the transcript. The deadline is generous on
  // purpose: a loaded machine may leave the emulator's thread unscheduled for a long time.
  static constexpr int kWaitMs = 20000;
  // Waits until the host has sent at least count frames; false at the time-out.
  bool WaitForFrames(size_t count, int timeoutMs = kWaitMs) const;
  // Waits until the host has sent the frame with this body count times in all; false at the time-out.
  bool WaitForBody(const std::string& body, size_t count = 1, int timeoutMs = kWaitMs) const;
  // The bodies of the host's frames from its from'th on, once a marker that a second client sends now
  // has come: it comes after whatever the host sent last. The markers are left out; where the marker
  // does not come, the list ends in "(no marker)".
  std::vector<std::string> BodiesSentSince(size_t from) const;
  // The bodies of the host's frames once there are at least count of them (or at the time-out).
  std::vector<std::string> ReceivedBodiesOnce(size_t count, int timeoutMs = kWaitMs) const;
  // Waits until the host has sent at least count bytes; false at the time-out.
  bool WaitForBytes(size_t count, int timeoutMs = kWaitMs) const;
  // Waits until the emulator has written at least count replies (whole queued writes); false at the
  // time-out. A reply is recorded once written, so the host may have read it before.
  bool WaitForReplies(size_t count, int timeoutMs = kWaitMs) const;

  LineState HostLine() const;
  // Bytes the logger sent that no client has read yet (they wait in the pseudo-terminal).
  int HostUnreadBytes() const;

  // The logger is unplugged: the master side closes, the host's next read fails.
  void CloseMaster();

 private:
  struct Pending {
    int64_t dueMs;
    std::string bytes;
  };

  void Run();
  void HandleLine(const std::string& line);
  // Hands on what the host sent so far: whole lines, or binary packets while binary mode is on.
  void ProcessInput();
  void Queue(const std::string& bytes, int64_t delayMs);
  void WriteNow(const std::string& bytes);
  int64_t NowMs() const;

  int master_ = -1;
  int heldSlave_ = -1;
  std::string slavePath_;
  int64_t startMs_ = 0;

  std::atomic<bool> silent_{false};
  std::atomic<int> dropNext_{0};
  std::atomic<int> corruptNext_{0};
  std::atomic<int> replyDelayMs_{0};
  std::atomic<int> lateNextMs_{0};
  std::atomic<int> lineRate_{0};
  std::atomic<bool> closeWhenDrained_{false};
  std::atomic<uint32_t> noiseBaud_{0};
  std::atomic<int64_t> noiseUntilMs_{0};
  std::atomic<int> noiseBytes_{0};
  int64_t nextNoiseMs_ = 0;
  std::atomic<uint32_t> lateBaud_{0};
  std::atomic<int> lateDelayMs_{0};
  std::atomic<bool> lateBytesSent_{false};
  std::string lateBytes_;         // guarded by mutex_
  int64_t lateBaudSinceMs_ = -1;  // emulator thread only
  // When the paced line has carried everything written so far (emulator thread only).
  std::chrono::steady_clock::time_point lineFreeAt_{};
  uint32_t noiseSeed_ = 0x2545F491u;
  std::atomic<bool> binaryMode_{false};
  BinaryHandler binaryHandler_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string modelName_;
  std::map<std::string, Handler> handlers_;
  std::function<void(const std::string&)> receiptHook_;  // guarded by mutex_
  std::map<std::string, int> dropFor_;                   // body -> replies still to drop (negative: all)
  std::vector<Entry> transcript_;
  std::string received_;
  std::vector<size_t> chunks_;
  std::vector<Pending> pending_;
  std::string line_;
  bool closeRequested_ = false;
  bool closed_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace btd::testing
