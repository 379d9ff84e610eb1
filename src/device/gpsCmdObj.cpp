#include "device/gpsCmdObj.h"

#include <memory>

#include "base/Format.h"
#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "device/CommandUi.h"
#include "device/DeviceProgress.h"
#include "device/GPSDeviceJob.h"
#include "log/NmeaImport.h"
#include "platform/Prompter.h"
#include "platform/UiText.h"
#include "store/ProjectListener.h"

namespace btd {
namespace {

constexpr unsigned kConnectingCaption = 125;  // "Connecting to GPS module..."
constexpr unsigned kCancelText = 61196;       // "Cancel"

void IgnoreEvent(int, int, void*, void*) {}

// Event 2 to every listener but the sender; the payload points to a null pointer.
void NotifyTracksAdded(int senderId) {
  void* none = nullptr;
  NotifyProjectListeners(senderId, PEV_TRACKS_ADDED, &none);
}

}  // namespace

std::u16string CommandResult::ReturnText() const {
  JsonValue copy(value);
  const JsonValue* member = copy.GetMember(u"return");
  const std::u16string* text = member ? member->GetString() : nullptr;
  return text ? *text : std::u16string();
}

void CommandResult::Begin() {
  status = 0;
  value = JsonValue();
}

void CommandResult::Finish(bool ok) {
  status = ok ? 1 : 2;
  value.SetObject();
  value.Insert(u"return", new JsonValue(JsonValue::JsonValueFromText(ok ? u"true" : u"false")));
}

gpsCmdObj::gpsCmdObj() : listenerId_(RegisterProjectListener(&IgnoreEvent, this)) {}

gpsCmdObj::~gpsCmdObj() { UnregisterProjectListener(listenerId_); }

CommandResult* gpsCmdObj::ImportNmeaFiles(const char16_t* path) {
  static CommandResult result;
  result.Begin();

  CommandBusyCursor busy;
  std::unique_ptr<CommandProgress> progress = GetCommandUi().MakeProgress();
  const std::u16string caption = LoadUiText(kConnectingCaption);
  progress->SetCaption(caption);
  progress->SetLabel(1, caption);
  progress->SetCancelText(LoadUiText(kCancelText));
  progress->SetPosRange(0, 100);
  progress->Start();

  PtrList created;
  const NmeaImportOutcome outcome = ImportNmeaFile(
      path, created, MakeImportProgress(&GpsCmdProgress, static_cast<DeviceProgressTarget*>(progress.get())));

  progress->EndAndWait();
  // Said once the progress window has gone, so that nothing covers the message.
  if (outcome == NmeaImportOutcome::kEmpty) {
    ShowMessageBox(FormatWide(kNmeaEmptyText, path ? path : u""), MB_OK);
  } else if (outcome == NmeaImportOutcome::kNoFix) {
    ShowMessageBox(FormatWide(kNmeaNoFixText, path ? path : u""), MB_OK);
  }
  NotifyTracksAdded(listenerId_);
  // A file that gave no track is a failed import, not a success.
  result.Finish(!created.IsEmpty());
  return &result;
}

bool DeviceErrorMessage(int result, unsigned* stringId, unsigned* style) {
  const unsigned id = DeviceResultStringId(result);
  if (id == 0) {
    return false;
  }
  *stringId = id;
  *style = result == kDeviceNoData ? MB_ICONWARNING : MB_ICONERROR;
  return true;
}

unsigned ShowDeviceError(int result) {
  unsigned id = 0;
  unsigned style = 0;
  if (!DeviceErrorMessage(result, &id, &style)) {
    return 0;
  }
  ShowMessageBox(LoadUiText(id), MB_OK | style);
  return id;
}

CommandResult* gpsCmdObj::ResetDevice(bool autoScan, int comPort, bool* succeeded) {
  static CommandResult result;
  result.Begin();
  SetGPSAutoScan(autoScan);
  if (!autoScan) {
    SetGPSComPort(comPort);
  }
  const int code = ResetOverSerialLink();
  *succeeded = code == kDeviceOk;
  if (code != kDeviceOk) {
    ShowDeviceError(code);
  }
  result.Finish(code == kDeviceOk);
  return &result;
}

int gpsCmdObj::ResetOverSerialLink() { return kDevicePortFailed; }

gpsCmdObj* GetGpsCmdObj() {
  static gpsCmdObj object;
  return &object;
}

}  // namespace btd
