#include "device/link/LoggerSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "device/link/LoggerReplyDispatch.h"
#include "device/link/LoggerReplyValues.h"
#include "device/records/DeviceModelRow.h"
#include "device/records/EpoValidity.h"
#include "device/records/HexField.h"
#include "device/records/LogCriteria.h"
#include "platform/UiYield.h"

namespace btd {

namespace {
// After a rate change, the time the line is given to carry off bytes sent at the other rate.
constexpr int kRateSettleMs = 60;
// After PMTK182,14, the pause before the host follows the logger to the new rate.
constexpr int kBaudSwitchSettleMs = 250;
// How long AwaitLogger waits for one answer before it asks again.
constexpr int kAwaitStepMs = 400;
// How often a command's wait looks whether the port is still there.
constexpr int kLostCheckMs = 200;
}  // namespace

LoggerSession::LoggerSession(int family, int comPort, int baud) : LoggerSession(family, comPort, baud, kChunkSize) {}

LoggerSession::LoggerSession(int family, int comPort, int baud, int chunkSize)
    : family_(family), comPort_(comPort), baud_(baud), window_(chunkSize) {}

LoggerSession::~LoggerSession() { Close(); }

int LoggerSession::Attach(std::unique_ptr<CSerialPort> port, int modelId) {
  if (!port || !port->IsOpen() || modelId < 0) {
    return 1;
  }
  modelId_ = modelId;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.store(0);
  }
  sendCount_ = 0;
  return AttachPort(std::move(port)) ? 0 : 1;
}

void LoggerSession::Close() { ClosePort(); }

const DeviceModelRow* LoggerSession::ModelRow() const { return FindDeviceModel(family_, modelId_); }

bool LoggerSession::Has(int capability) const {
  const DeviceModelRow* row = ModelRow();
  return row != nullptr && row->Has(capability);
}

void LoggerSession::SleepScaled(int ms) { UiYieldFor(ScaledMs(ms)); }

bool LoggerSession::PortUsable() const { return Port() != nullptr && Port()->IsOpen(); }

void LoggerSession::Finish(DeviceProgress& progress, int code) {
  progress.pos = progress.max;
  progress.Report(code);
}

int LoggerSession::SetHostBaud(int baud) {
  StopReader();
  if (!PortUsable()) {
    return 1;
  }
  try {
    DCB dcb;
    Port()->GetLineSettings(dcb);
    dcb.BaudRate = static_cast<uint32_t>(baud);
    dcb.fDsrSensitivity = false;
    dcb.fOutxDsrFlow = false;
    if (baud == 921600) {
      dcb.fOutxCtsFlow = true;
      dcb.fDtrControl = DTR_CONTROL_DISABLE;
      dcb.fOutX = false;
      dcb.fInX = false;
      dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
      dcb.XonLim = 0;
      dcb.XoffLim = 0;
      dcb.XonChar = 0;
      dcb.XoffChar = 0;
    } else {
      dcb.fOutxCtsFlow = false;
      dcb.fDtrControl = DTR_CONTROL_DISABLE;
      dcb.fRtsControl = RTS_CONTROL_DISABLE;
      dcb.fOutX = true;
      dcb.fInX = true;
      dcb.XonLim = 0x8000;
      dcb.XoffLim = 0x2000;
      dcb.XonChar = 0x11;
      dcb.XoffChar = 0x13;
    }
    // The rate first, without XON/XOFF: what is still on its way from the other rate is dropped
    // before a received XOFF may stop our output again; output a stray XOFF stopped goes on.
    DCB settle = dcb;
    settle.fOutX = false;
    settle.fInX = false;
    Port()->SetLineSettings(settle);
    Port()->SetXon();
    if (dcb.fOutX || dcb.fInX) {
      UiYieldFor(ScaledMs(kRateSettleMs));
    }
    Port()->PurgeRxClear();
    Port()->SetLineSettings(dcb);
    Port()->SetXon();
    COMMTIMEOUTS timeouts;
    timeouts.ReadTotalTimeoutConstant = 500;
    timeouts.WriteTotalTimeoutConstant = 50;
    Port()->SetPortTimeouts(timeouts);
    Port()->SetQueueSizes(8194, 1024);
  } catch (const CSerialException&) {
    return 1;
  }
  ResetFraming();
  StartReader();
  return 0;
}

void LoggerSession::BeginCommand(int pending) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearSavedReply();
  pending_.store(pending);
}

void LoggerSession::EndCommand(std::vector<NarrowString>* reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (reply != nullptr) {
    *reply = SavedReply();
  }
  ClearSavedReply();
  pending_.store(0);
}

int LoggerSession::RunCommand(LoggerCommand command, std::vector<NarrowString>* reply) {
  return RunCommand(command, CommandRow(command).body, reply);
}

int LoggerSession::RunCommandWhile(LoggerCommand command, const std::function<bool()>& goOn) {
  bool stopped = false;
  std::function<bool()> previous = std::move(waitGoOn_);
  waitGoOn_ = [&] {
    stopped = !goOn();
    return !stopped;
  };
  const int result = RunCommand(command);
  waitGoOn_ = std::move(previous);
  return stopped ? 12 : result;
}

int LoggerSession::RunCommand(LoggerCommand command, const std::string& body, std::vector<NarrowString>* reply) {
  const LoggerCommandRow& row = CommandRow(command);
  if (reply != nullptr) {
    reply->clear();
  }
  if (!PortUsable()) {
    return 1;
  }
  if (row.pending == 0) {
    return 2;
  }
  // The frame is copied: a resend must not depend on the frame buffer staying untouched.
  const std::string frame = BuildSentence(body.c_str());
  if (frame.empty()) {
    return 2;
  }
  if (row.pending < 0 || row.timeoutMs == 0) {
    SendSentence(frame.c_str());
    ++sendCount_;
    SleepScaled(row.sleepAfterMs);
    return 0;
  }
  const int n = row.pending;
  BeginCommand(n);
  SendSentence(frame.c_str());
  ++sendCount_;
  int64_t sentAt = NowMs();
  int resendsLeft = sendOnce_ ? 0 : (row.sends > 0 ? row.sends : 1) - 1;
  const int timeout = ScaledMs(row.timeoutMs);
  const int poll = ScaledMs(row.pollMs > 0 ? row.pollMs : 5);
  int64_t goOnAt = 0;
  int64_t lostCheckAt = NowMs();
  while (pending_.load(std::memory_order_acquire) != n + 1) {
    if (waitGoOn_ && NowMs() >= goOnAt) {
      goOnAt = NowMs() + kGoOnAskMs;
      if (!waitGoOn_()) {
        break;
      }
    }
    // A pulled cable ends the wait at once: nothing answers through a port that has gone.
    if (NowMs() - lostCheckAt >= kLostCheckMs) {
      lostCheckAt = NowMs();
      if (PortLost()) {
        break;
      }
    }
    if (NowMs() - sentAt > timeout) {
      // A Cancel during the wait may have made this command one that goes once.
      if (resendsLeft == 0 || sendOnce_) {
        break;
      }
      --resendsLeft;
      ResendSentence(frame.c_str());
      ++sendCount_;
      sentAt = NowMs();
    }
    WaitForSentence(poll);
  }
  std::vector<NarrowString> saved;
  const bool answered = pending_.load(std::memory_order_acquire) == n + 1;
  EndCommand(&saved);
  if (!answered || !row.ReplyFits(static_cast<int>(saved.size()))) {
    return 2;
  }
  if (reply != nullptr) {
    *reply = std::move(saved);
  }
  return 0;
}

bool LoggerSession::Take(const ReplyDispatch& d, int seen) {
  if (!d.accepted) {
    return false;
  }
  if (d.logChunk) {
    chunkSinceRequest_ = true;
    if (window_.AcceptChunk(CurrentFields()) && CompletesOnFullWindow() && window_.Complete()) {
      pending_.compare_exchange_strong(seen, seen + 1, std::memory_order_acq_rel);
    }
    return true;
  }
  // The late acknowledgement of the block before (whose window filled before it came) must not
  // make this block be asked for again.
  if (window_.Active() && d.newPending == seen + 2 && !chunkSinceRequest_) {
    return true;
  }
  if (!pending_.compare_exchange_strong(seen, d.newPending, std::memory_order_acq_rel)) {
    return false;
  }
  if (d.saveReply) {
    MoveFieldsToReply();
  }
  return true;
}

bool LoggerSession::DispatchModelSentence() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int seen = pending_.load();
  return Take(btd::DispatchModelSentence(CurrentFields(), seen), seen);
}

bool LoggerSession::DispatchPwqoSentence() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int seen = pending_.load();
  return Take(btd::DispatchPwqoSentence(CurrentFields(), seen), seen);
}

bool LoggerSession::DispatchPmtkSentence() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int seen = pending_.load();
  return Take(btd::DispatchPmtkSentence(CurrentFields(), seen, window_.Complete()), seen);
}

uint32_t LoggerSession::FlashSizeOfId(const std::string& id) const { return FlashSizeFromId(id); }

int LoggerSession::DetectFlashSize() {
  std::vector<NarrowString> reply;
  int result = RunCommand(LoggerCommand::kDetectFlashSize, &reply);
  std::string id = result == 0 && reply.size() == 4 ? reply[3].str() : std::string();
  if (result == 0 && reply.size() != 4) {
    result = 2;
  }
  flashSize_ = FlashSizeOfId(id);
  return result;
}

int LoggerSession::SetLogging(int on) {
  return RunCommand(LoggerCommand::kSetLogging, Body(LoggerCommand::kSetLogging, on != 0 ? 1 : 0));
}

bool LoggerSession::ResumeLogging(const std::function<bool(int, int)>& tryStarts) {
  for (int i = 0; i < kResumeTries && !PortLost(); ++i) {
    if (tryStarts && !tryStarts(i + 1, kResumeTries)) {
      break;
    }
    SetLogging(1);
    std::vector<NarrowString> reply;
    if (RunCommand(LoggerCommand::kLogStatusQuery, &reply) == 0) {
      const int status = DecimalFieldValue(reply[3]);
      if (status >= 0 && (status & 2) != 0) {
        return true;
      }
    }
  }
  return false;
}

int LoggerSession::ReadLogFormat(int* mask) {
  std::vector<NarrowString> reply;
  int result = RunCommand(LoggerCommand::kReadLogFormat, &reply);
  if (result == 0 && mask != nullptr) {
    *mask = HexFieldToInt(reply[3]);
  }
  return result;
}

int LoggerSession::WriteLogFormat(unsigned mask) {
  return RunCommand(LoggerCommand::kWriteLogFormat,
                    Body(LoggerCommand::kWriteLogFormat, FormatLogFormatMask(mask).c_str()));
}

int LoggerSession::ReadFirmwareRelease(NarrowString* text) {
  std::vector<NarrowString> reply;
  int result = RunCommand(LoggerCommand::kReadFirmwareRelease, &reply);
  if (result == 0 && text != nullptr) {
    std::string joined;
    for (size_t i = 1; i < reply.size(); ++i) {
      if (i > 1) {
        joined += ',';
      }
      joined += reply[i].str();
    }
    *text = NarrowString(joined);
  }
  return result;
}

int LoggerSession::QueryEpoStatus(EpoValidity* validity) {
  std::vector<NarrowString> reply;
  int result = RunCommand(LoggerCommand::kQueryEpoStatus, &reply);
  if (result == 0 && validity != nullptr && !ParseEpoStatusReply(reply, validity)) {
    result = 2;
  }
  return result;
}

int LoggerSession::QueryModelStatus(std::vector<NarrowString>* reply) {
  return RunCommand(LoggerCommand::kW5300Query, reply);
}

int LoggerSession::QueryModelCriteria(int* time, int* distance, int* speed) {
  std::vector<NarrowString> reply;
  int result = RunCommand(LoggerCommand::kModelCriteriaQuery, &reply);
  if (result == 0) {
    *time = DecimalFieldValue(reply[2]);
    *distance = DecimalFieldValue(reply[3]);
    *speed = DecimalFieldValue(reply[4]);
    if (*time < 0 || *distance < 0 || *speed < 0) {
      result = 2;
    }
  }
  return result;
}

int LoggerSession::WriteLogCriteria(const LogCriteriaList& profiles, bool buzzerGroup, bool vibrationGroup) {
  std::string groups = FormatLogCriteriaGroups(profiles, buzzerGroup, vibrationGroup);
  return RunCommand(LoggerCommand::kWriteLogCriteria, Body(LoggerCommand::kWriteLogCriteria, groups.c_str()));
}

int LoggerSession::RestoreDefaults() { return RunCommand(LoggerCommand::kRestoreDefaults); }

int LoggerSession::SetDeviceBaud(int baud) { return SetDeviceBaud(baud, false); }

void LoggerSession::SendDeviceBaud(int baud) {
  if (!PortUsable()) {
    return;
  }
  // From the moment the logger takes the command until the host follows, the two sides run at
  // different rates: what arrives is noise, and a noise byte that looks like XOFF must not stop our
  // output. XON/XOFF is off until SetHostBaud sets it again.
  SetFlowControl(false);
  const std::string frame = BuildSentence(Body(LoggerCommand::kSetDeviceBaud, baud).c_str());
  SendSentence(frame.c_str());
  ++sendCount_;
}

int LoggerSession::SetDeviceBaud(int baud, bool sentAlready) {
  if (!PortUsable()) {
    return 1;
  }
  if (!sentAlready) {
    SendDeviceBaud(baud);
  }
  // The reader stays stopped until SetHostBaud: what comes now is noise.
  StopReader();
  // A short pause for the logger to take the command; AwaitLogger, after the host has followed,
  // waits for it to answer at the new rate instead of a fixed wait for the slowest switch. A command
  // the logger read behind a block it was sending has been waiting there: it is taken at once.
  SleepScaled(sentAlready ? kDrainedSwitchSettleMs : kBaudSwitchSettleMs);
  DropInput();
  return 0;
}

bool LoggerSession::AwaitLogger() {
  const LoggerCommandRow& row = CommandRow(LoggerCommand::kRecordCountQuery);
  if (!PortUsable() || row.pending <= 0) {
    return false;
  }
  const std::string frame = BuildSentence(row.body);
  // The longest a logger takes to switch its rate.
  const int64_t end = NowMs() + ScaledMs(CommandRow(LoggerCommand::kSetDeviceBaud).sleepAfterMs);
  bool first = true;
  bool goOn = true;
  while (goOn && NowMs() < end && !PortLost()) {
    BeginCommand(row.pending);
    if (first) {
      RestartOutput();
      SendSentence(frame.c_str());
    } else {
      ResendSentence(frame.c_str());
    }
    first = false;
    ++sendCount_;
    // Asked once in a clean-up after a Cancel, with the whole switch time to answer.
    const int64_t until = sendOnce_ ? end : std::min(end, NowMs() + ScaledMs(kAwaitStepMs));
    int64_t goOnAt = 0;
    int64_t lostCheckAt = NowMs();
    while (pending_.load(std::memory_order_acquire) != row.pending + 1 && NowMs() < until) {
      if (waitGoOn_ && NowMs() >= goOnAt) {
        goOnAt = NowMs() + kGoOnAskMs;
        if (!waitGoOn_()) {
          goOn = false;
          break;
        }
      }
      if (NowMs() - lostCheckAt >= kLostCheckMs) {
        lostCheckAt = NowMs();
        if (PortLost()) {
          break;
        }
      }
      WaitForSentence(static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(ScaledMs(5), until - NowMs()))));
    }
    const bool answered = pending_.load(std::memory_order_acquire) == row.pending + 1;
    EndCommand(nullptr);
    if (answered) {
      return true;
    }
    if (sendOnce_) {
      break;
    }
  }
  return false;
}

bool LoggerSession::AskLoggerOnce() {
  const LoggerCommandRow& row = CommandRow(LoggerCommand::kRecordCountQuery);
  if (!PortUsable() || row.pending <= 0) {
    return false;
  }
  const std::string frame = BuildSentence(row.body);
  BeginCommand(row.pending);
  RestartOutput();
  SendSentence(frame.c_str());
  ++sendCount_;
  const int64_t end = NowMs() + ScaledMs(row.timeoutMs);
  int64_t lostCheckAt = NowMs();
  while (pending_.load(std::memory_order_acquire) != row.pending + 1 && NowMs() < end) {
    if (NowMs() - lostCheckAt >= kLostCheckMs) {
      lostCheckAt = NowMs();
      if (PortLost()) {
        break;
      }
    }
    WaitForSentence(static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(ScaledMs(5), end - NowMs()))));
  }
  const bool answered = pending_.load(std::memory_order_acquire) == row.pending + 1;
  EndCommand(nullptr);
  return answered;
}

void LoggerSession::SetFlowControl(bool xonXoff) {
  if (!PortUsable()) {
    return;
  }
  try {
    DCB dcb;
    Port()->GetLineSettings(dcb);
    const bool hardware = dcb.fOutxCtsFlow;
    dcb.fOutX = xonXoff && !hardware;
    dcb.fInX = xonXoff && !hardware;
    Port()->SetLineSettings(dcb);
    // Output a stray XOFF stopped goes on again.
    Port()->SetXon();
  } catch (const CSerialException&) {
    // A port that refuses is left as it is; the commands after it time out.
  }
}

void LoggerSession::DropInput() {
  if (!PortUsable()) {
    return;
  }
  try {
    Port()->PurgeRxClear();
  } catch (const CSerialException&) {
    // Nothing to drop on a port that has gone.
  }
}

}  // namespace btd
