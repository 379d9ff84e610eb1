#pragma once
// The progress callback of the logger commands: the progress codes of a job, the texts they show in
// the second line of the progress window and the callback that shows them.
#include <string>

#include "log/NmeaImport.h"

namespace btd {

enum DeviceProgressCode : int {
  kProgressFirmwareHint = 101,       // 225
  kProgressLogEntry = 102,           // 226, entry number
  kProgressLogSector = 103,          // 227, sector number
  kProgressCreatingLine = 104,       // 228, running track counter
  kProgressScanPort = 105,           // 229, COM port number
  kProgressReadDevice = 106,         // 230
  kProgressReadStatus = 107,         // 231
  kProgressErase = 108,              // 232
  kProgressConfigure = 109,          // 233
  kProgressText = 110,               // the argument's 8-bit text itself
  kProgressInitLogger = 111,         // 286
  kProgressBytesRead = 112,          // 279, bytes read, total bytes
  kProgressHotStart = 113,           // 290
  kProgressUploadDestination = 114,  // 312
  kProgressNoAnswer = 115,           // 4160, request number, requests in all
  kProgressNoAnswerResume = 116      // 4161, try number, tries in all
};

// The further arguments of a report, by code: up to two numbers or one 8-bit text.
struct DeviceProgressArgs {
  int first = 0;
  int second = 0;
  const char* text = nullptr;
};

// (position 0..100, the caller's user data, progress code, further arguments); false asks the job
// to stop.
using DeviceProgressFn = bool (*)(int position, void* user, int code, const DeviceProgressArgs& args);

// The progress block of a job: the running step may advance pos up to max.
struct DeviceProgress {
  int pos = 0;
  int max = 100;
  DeviceProgressFn callback = nullptr;
  void* user = nullptr;

  // Reports pos with the code; true (go on) when there is no callback.
  bool Report(int code, const DeviceProgressArgs& args = {}) const {
    return callback == nullptr || callback(pos, user, code, args);
  }
};

// The string-table id of a code's text; 0 for 110 (its text is the argument) and unknown codes.
unsigned DeviceProgressStringId(int code);
// The code's text with its arguments in place of the "%d"s (110: the argument's text, Latin-1); false
// for an unknown code.
bool FormatDeviceProgressText(int code, const DeviceProgressArgs& args, std::u16string* text);

// What the callback needs of the progress window in its user data.
class DeviceProgressTarget {
 public:
  virtual ~DeviceProgressTarget();
  virtual bool IsCancelled() = 0;
  virtual void SetLabel(int line, const std::u16string& text) = 0;
  virtual void SetPos(int position) = 0;
};

// The callback of the command functions; user is a DeviceProgressTarget. False once the user has
// cancelled (nothing shown) and for unknown codes; else the code's text goes to the second line,
// the bar to the position, and the answer is true.
bool GpsCmdProgress(int position, void* user, int code, const DeviceProgressArgs& args);

// An import's progress reports handed on to a device callback with its user data.
ImportProgressFn MakeImportProgress(DeviceProgressFn callback, void* user);

}  // namespace btd
