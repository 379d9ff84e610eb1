#pragma once
// The framing half of every serial logger link (the identification probe, the command links): the
// owned port, outgoing frames, the receive machine, the reader thread that pumps incoming sentences
// to the dispatchers by talker, and the field lists the dispatchers hand replies over in.
//
// Threads. The command thread builds and sends frames and owns the frame buffer; the reader thread owns
// the receive machine and the current fields. The saved reply is written by a dispatcher on the reader
// thread before it publishes a new pending state (an atomic of the derived link, stored with release
// order) and read by the command thread only after it has seen that state. The stop flag is atomic.
// The port is attached, detached or closed, and its settings changed, only while the reader is stopped.
//
// A derived link overrides HandleSentence (every complete sentence) or the three dispatchers (the
// default HandleSentence dispatches by talker) and must call ClosePort() or StopReader() in its own
// destructor, so that the reader never runs into a half-destroyed object.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/NarrowString.h"
#include "device/port/CSerialPort.h"
#include "device/port/SentenceReceiver.h"

namespace btd {

class SentenceLink {
 public:
  static constexpr int kFrameBufferSize = 512;
  // '$', '*', two digits, CR, LF and the terminating zero leave this much for the body.
  static constexpr int kMaxBodyLength = kFrameBufferSize - 7;
  static constexpr int kReaderSleepMs = 50;
  static constexpr int kFastPieceBytes = 6;
  static constexpr int kFastPiecePauseMs = 100;
  // Output that has not moved for this long was stopped by an XOFF that no XON follows (a logger
  // pacing the host sends its XON well within it).
  static constexpr int kOutputStallMs = 500;

  SentenceLink();
  virtual ~SentenceLink();
  SentenceLink(const SentenceLink&) = delete;
  SentenceLink& operator=(const SentenceLink&) = delete;

  // "$" body "*" two upper-case hex digits of the XOR of the body bytes, CR LF, in the frame buffer
  // (valid until the next build). A body longer than kMaxBodyLength gives an empty frame, which sends
  // nothing, so a long user or device name can never overrun the buffer.
  const char* BuildSentence(const char* body);
  // Writes the frame; in fast mode a frame longer than 6 bytes goes in 6-byte pieces with a 100 ms
  // pause after each (the pause calls the UI yield hook). Returns once the bytes have left the port
  // (calling the UI yield hook meanwhile): output that stands still for kOutputStallMs is restarted
  // once, and when it still does not move the rest is dropped. A failed write is dropped too: the
  // waiting command runs into its time-out.
  void SendSentence(const char* frame);
  // A resend after a time-out: what is still queued of the frame before is discarded, output is
  // restarted, and the frame goes on a fresh line (CR LF first), so that the logger never reads a
  // half frame joined to a whole one.
  void ResendSentence(const char* frame);

  // Output that a received XOFF stopped goes on again (a stray XOFF in line noise would otherwise
  // hold back every frame after it). Harmless without a port.
  void RestartOutput();

  // One step of the receive machine over the port (see SentenceReceiver::ReadSentence).
  int ReadSentence();
  // Reads and hands on every sentence complete now; returns at once when stopping or without a port.
  virtual void PumpInput();

  // Stops the reader, closes a port already attached, takes this one, resets the framing and the
  // field lists and starts the reader. False (nothing changes) for a port that is absent or closed.
  bool AttachPort(std::unique_ptr<CSerialPort> port);
  // Stops the reader and hands the port over; null when there is none.
  std::unique_ptr<CSerialPort> DetachPort();
  // Stops the reader, then closes and frees the port. Harmless twice.
  void ClosePort();
  CSerialPort* Port() const { return port_.get(); }
  // No port, a closed one, or one whose device has gone (the cable was pulled).
  bool PortLost() const;
  // A monotonic clock in milliseconds.
  static int64_t NowMs();
  // When the reader last took bytes from the port (NowMs); 0 before any.
  int64_t LastInputMs() const { return lastInputMs_.load(); }
  // Waits up to that long on the GUI thread, calling the UI yield hook every few milliseconds, and
  // ends as soon as the reader has handed on a sentence since the last such wait ended, so that a
  // command sees its reply the moment it is in.
  void WaitForSentence(int ms);

  // The reader: pumps, then waits up to 50 ms (ended early by a stop or by input), until stopped.
  void StartReader();
  // Asks the reader to end, joins it and clears the stop flag again.
  void StopReader();
  bool ReaderRunning() const { return reader_.joinable(); }
  int StopFlag() const { return stopFlag_.load(); }

  // Receive state 0, nothing buffered, both field lists empty. Only while the reader is stopped.
  void ResetFraming();
  int ReceiveState() const { return receiver_.State(); }

  // Every wait, time-out and fixed sleep of a link is multiplied by this (tests lower it to run
  // resends and time-outs in milliseconds), the fast mode's piece pause too.
  void SetTimeScale(double scale);
  double TimeScale() const { return timeScale_; }
  // 0 for no wait, else at least 1 ms.
  int ScaledMs(int ms) const;

  void SetFastMode(bool on) { fastMode_ = on ? 1 : 0; }
  // The pause after each piece in fast mode (tests shorten it).
  void SetFastPiecePauseMs(int ms) { fastPiecePauseMs_ = ms; }
  bool FastMode() const { return fastMode_ != 0; }

 protected:
  // Reader-thread side.
  const std::vector<NarrowString>& CurrentFields() const { return receiver_.Fields(); }
  void ClearCurrentFields() { receiver_.Fields().clear(); }
  // The saved reply is cleared, then takes over every current field in order; the current list is
  // left empty.
  void MoveFieldsToReply();
  void ClearSavedReply() { savedReply_.clear(); }
  const std::vector<NarrowString>& SavedReply() const { return savedReply_; }

  // Every complete sentence with at least one field. The default dispatches on field 0: beginning
  // "PWQOW5300B" → DispatchModelSentence, but only with at least 2 fields (else ignored); else "PWQO" →
  // DispatchPwqoSentence; else "PMTK" → DispatchPmtkSentence; anything else is ignored.
  virtual void HandleSentence(int fieldCount);
  // Each answers whether it accepted the sentence; the defaults accept nothing.
  virtual bool DispatchModelSentence() { return false; }
  virtual bool DispatchPwqoSentence() { return false; }
  virtual bool DispatchPmtkSentence() { return false; }

 private:
  void ReaderLoop(std::stop_token stop);
  // Writes the bytes whole (see SendSentence); false when output stood still after a restart.
  bool WriteWhole(const char* data, size_t size);

  std::unique_ptr<CSerialPort> port_;
  std::atomic<int> stopFlag_{0};
  std::atomic<int64_t> lastInputMs_{0};
  SentenceReceiver receiver_;
  std::vector<NarrowString> savedReply_;
  char frame_[kFrameBufferSize] = {};
  uint8_t fastMode_ = 0;
  int fastPiecePauseMs_ = kFastPiecePauseMs;
  double timeScale_ = 1.0;
  std::mutex sleepMutex_;
  std::condition_variable_any sleepCv_;
  // Readable while a stop is asked for: it ends the reader's wait for input at once.
  int wakeFd_ = -1;
  std::mutex sentenceMutex_;
  std::condition_variable sentenceCv_;
  uint64_t sentenceCount_ = 0;      // guarded by sentenceMutex_
  uint64_t sentenceCountSeen_ = 0;  // the waiting thread's own
  std::jthread reader_;
};

}  // namespace btd
