/*
 * Opens a serial port, listens briefly for traffic, then sends an identification query and turns
 * the answer into a model id. The waiting side in Identify and the receiving side in
 * HandleSentence meet in pending_: 0 idle, 1 awaiting an answer, 2 answer saved. mutex_ guards the
 * saved reply, and Identify reads its fields after it has seen 2.
 */
#include "device/link/DeviceProbe.h"

#include "device/records/DeviceModelRow.h"
#include "platform/UiYield.h"

namespace btd {
DeviceProbe::DeviceProbe(int family, int comPort, int baud) : family_(family), comPort_(comPort), baud_(baud) {}

DeviceProbe::~DeviceProbe() { ClosePort(); }

std::vector<NarrowString> DeviceProbe::ReplyFields() {
  std::lock_guard<std::mutex> lock(mutex_);
  return SavedReply();
}

int DeviceProbe::Open(DeviceProgress& progress) {
  ClosePort();
  if (progress.callback != nullptr) {
    progress.Report(kProgressScanPort, {comPort_, 0, nullptr});
  }
  int result = 0;
  auto port = std::make_unique<CSerialPort>();
  openError_ = 0;
  try {
    port->Open(comPort_, static_cast<uint32_t>(baud_), CSerialPort::NoParity, 8, CSerialPort::OneStopBit,
               CSerialPort::NoFlowControl, false);
    openError_ = port->OpenError();
    triedPath_ = port->TriedPath();
    if (port->IsOpen()) {
      COMMTIMEOUTS timeouts;
      timeouts.ReadTotalTimeoutConstant = 500;
      timeouts.WriteTotalTimeoutConstant = 50;
      port->SetPortTimeouts(timeouts);
      port->SetQueueSizes(8194, 1024);
    }
  } catch (const CSerialException&) {
    port->Close();
  }
  if (!port->IsOpen()) {
    result = 1;
  } else {
    // Zero in lastReceiveMs_ means nothing heard yet and ends the listening loop once it changes;
    // pending_ at 0 keeps sentences heard meanwhile from being saved as the answer.
    pending_.store(0);
    lastReceiveMs_.store(0);
    modelId_ = -1;
    stopped_ = false;
    nextGoOnCheckMs_ = 0;
    if (!AttachPort(std::move(port))) {
      result = 1;
    } else {
      // The logger may be sending already; a sentence, or a second of quiet, and then we ask.
      const int64_t end = NowMs() + ScaledMs(kListenMs);
      while (lastReceiveMs_.load() == 0 && NowMs() < end && GoOn()) {
        WaitForSentence(ScaledMs(50));
      }
      if (beforeFirstSend_ && !stopped_) {
        // Moved out and cleared before the call, so a later Open on the same probe does not run
        // the hook again.
        std::function<void()> hook = std::move(beforeFirstSend_);
        beforeFirstSend_ = nullptr;
        hook();
      }
      int id = -1;
      if (!stopped_ && Identify(&id)) {
        modelId_ = id;
      } else {
        ClosePort();
        result = stopped_ ? 12 : 14;
      }
    }
  }
  progress.pos = progress.max;
  if (progress.callback != nullptr) {
    progress.Report(kProgressScanPort, {comPort_, 0, nullptr});
  }
  return result;
}

bool DeviceProbe::Identify(int* modelId) {
  if (Port() == nullptr) {
    return false;
  }
  {
    // Clearing the old reply and setting 1 under one lock keeps HandleSentence from saving an
    // answer between the two steps.
    std::lock_guard<std::mutex> lock(mutex_);
    ClearSavedReply();
    pending_.store(1);
  }
  const std::string frame = BuildSentence("PWQO000,WQO");
  bool answered = false;
  for (int send = 0; send < kSends && !answered && GoOn(); ++send) {
    SendSentence(frame.c_str());
    const int64_t end = NowMs() + ScaledMs(kAnswerTimeoutMs);
    while (NowMs() < end) {
      if (pending_.load(std::memory_order_acquire) == 2) {
        answered = true;
        break;
      }
      if (!GoOn()) {
        break;
      }
      WaitForSentence(ScaledMs(5));
    }
  }
  if (!answered) {
    pending_.store(0);
    return false;
  }
  std::vector<NarrowString> fields = ReplyFields();
  const int id = IdentifyFromAnswer(family_, fields);
  if (id < 0) {
    return false;
  }
  if (modelId != nullptr) {
    *modelId = id;
  }
  return true;
}

bool DeviceProbe::GoOn() {
  if (stopped_ || !goOn_) {
    return !stopped_;
  }
  const int64_t now = NowMs();
  if (now < nextGoOnCheckMs_) {
    return true;
  }
  // With a check at 1000 ms, calls before 1050 ms return true without asking the callback again.
  nextGoOnCheckMs_ = now + kGoOnCheckMs;
  stopped_ = !goOn_();
  return !stopped_;
}

void DeviceProbe::HandleSentence(int /*fieldCount*/) {
  lastReceiveMs_.store(NowMs());
  std::lock_guard<std::mutex> lock(mutex_);
  int expected = 1;
  // Once pending_ is 2, further identification answers are ignored, so the first one stays the
  // saved reply.
  if (pending_.load() == 1 && IsIdentificationAnswer(CurrentFields())) {
    MoveFieldsToReply();
    pending_.compare_exchange_strong(expected, 2, std::memory_order_acq_rel);
  }
}

}  // namespace btd
