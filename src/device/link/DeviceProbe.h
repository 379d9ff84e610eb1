#pragma once
// The identification link: opens a candidate port, listens for the logger, asks PWQO000,WQO up to
// three times and looks the reported name up in the model table of the job's family. The port is then
// handed to a command link (DetachPort) or closed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/NarrowString.h"
#include "device/port/SentenceLink.h"
#include "device/progress/DeviceProgress.h"

namespace btd {

class DeviceProbe : public SentenceLink {
 public:
  static constexpr int kListenMs = 1000;
  static constexpr int kAnswerTimeoutMs = 3000;
  static constexpr int kSends = 3;

  DeviceProbe(int family, int comPort, int baud);
  ~DeviceProbe() override;

  // 0 identified, 1 the port did not open or refused its settings, 14 no known model answered, 12
  // the go-on check said stop (the port is then closed). Reports code 105 with the port number.
  int Open(DeviceProgress& progress);
  // Asked while the probe listens and waits for the answer (at most every kGoOnCheckMs): false stops
  // it at once, before the next sentence goes out. The scan's Cancel comes this way.
  void SetGoOn(std::function<bool()> goOn) { goOn_ = std::move(goOn); }
  static constexpr int kGoOnCheckMs = 50;
  // Called once, after the listening and before the first sentence is sent (the caller may hold
  // back what goes to the logger until then).
  void SetBeforeFirstSend(std::function<void()> hook) { beforeFirstSend_ = std::move(hook); }
  bool Identify(int* modelId);
  void Close() { ClosePort(); }

  int ModelId() const { return modelId_; }
  // After an Open that gave 1: the system's reason the port did not open (0 when it opened but
  // refused its settings) and the device path tried.
  int OpenError() const { return openError_; }
  const std::string& TriedPath() const { return triedPath_; }
  int Family() const { return family_; }
  // The fields of the accepted answer.
  std::vector<NarrowString> ReplyFields();

 protected:
  void HandleSentence(int fieldCount) override;

 private:
  int family_;
  int comPort_;
  int baud_;
  int modelId_ = -1;
  int openError_ = 0;
  std::string triedPath_;
  std::function<void()> beforeFirstSend_;
  std::function<bool()> goOn_;
  int64_t nextGoOnCheckMs_ = 0;
  bool stopped_ = false;
  // The go-on check, throttled; once it said stop it keeps saying so.
  bool GoOn();
  std::atomic<int> pending_{0};
  std::atomic<int64_t> lastReceiveMs_{0};
  std::mutex mutex_;
};

}  // namespace btd
