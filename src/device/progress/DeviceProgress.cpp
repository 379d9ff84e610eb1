/*
 * Turns a job's numeric progress reports into text and shows them in a window. GpsCmdProgress is
 * the callback: it asks the target about cancellation, has FormatDeviceProgressText build the line
 * from the string table, then updates label and bar. MakeImportProgress wraps such a callback for
 * the importer, whose reports carry a single number.
 */
#include "device/progress/DeviceProgress.h"

#include <charconv>

#include "platform/UiText.h"

namespace btd {

DeviceProgressTarget::~DeviceProgressTarget() = default;

unsigned DeviceProgressStringId(int code) {
  switch (code) {
    case kProgressFirmwareHint:
    case kProgressLogEntry:
    case kProgressLogSector:
    case kProgressCreatingLine:
    case kProgressScanPort:
    case kProgressReadDevice:
    case kProgressReadStatus:
    case kProgressErase:
    case kProgressConfigure:
      // These nine codes are consecutive, as are their string ids, so an offset is enough:
      // kProgressScanPort is 105 and gives 225 + 4 = 229.
      return static_cast<unsigned>(225 + (code - kProgressFirmwareHint));
    case kProgressInitLogger:
      return 286;
    case kProgressBytesRead:
      return 279;
    case kProgressHotStart:
      return 290;
    case kProgressUploadDestination:
      return 312;
    case kProgressNoAnswer:
      return 4160;
    case kProgressNoAnswerResume:
      return 4161;
    default:
      return 0;
  }
}

namespace {

// The table's text is not used as a printf format: only "%d" (the numbers in turn) and "%%" are
// replaced, so a text that asks for anything else cannot read arguments that are not there.
std::u16string FillNumbers(const std::u16string& format, const int* numbers, int count) {
  std::u16string out;
  int next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char16_t c = format[i];
    if (c == u'%' && i + 1 < format.size()) {
      if (format[i + 1] == u'd') {
        char digits[16];
        // A "%d" beyond the supplied numbers prints 0 instead of reading past the array.
        auto r = std::to_chars(digits, digits + sizeof digits, next < count ? numbers[next] : 0);
        out.append(digits, r.ptr);
        ++next;
        ++i;
        continue;
      }
      if (format[i + 1] == u'%') {
        out += u'%';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace

bool FormatDeviceProgressText(int code, const DeviceProgressArgs& args, std::u16string* text) {
  if (code == kProgressText) {
    text->clear();
    for (const char* p = args.text; p && *p; ++p) {
      // Going through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
      // U+00E9, not U+FFE9.
      text->push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    }
    return true;
  }
  unsigned id = DeviceProgressStringId(code);
  if (id == 0) {
    return false;
  }
  const int numbers[2] = {args.first, args.second};
  *text = FillNumbers(LoadUiText(id), numbers, 2);
  return true;
}

bool GpsCmdProgress(int position, void* user, int code, const DeviceProgressArgs& args) {
  // The void pointer must have been made from a DeviceProgressTarget*; passing a derived pointer
  // directly could give a wrong address here. Null is allowed and shows nothing.
  auto* target = static_cast<DeviceProgressTarget*>(user);
  if (target && target->IsCancelled()) {
    return false;
  }
  std::u16string text;
  if (!FormatDeviceProgressText(code, args, &text)) {
    return false;
  }
  if (target) {
    target->SetLabel(2, text);
    target->SetPos(position);
  }
  return true;
}

ImportProgressFn MakeImportProgress(DeviceProgressFn callback, void* user) {
  if (!callback) {
    return {};
  }
  // The user pointer is captured as it is, so its object must live as long as the returned
  // function is called. The second number stays 0.
  return [callback, user](int percent, int code, int argument) {
    DeviceProgressArgs args;
    args.first = argument;
    return callback(percent, user, code, args);
  };
}

}  // namespace btd
