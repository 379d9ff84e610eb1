#pragma once
// What the serial settings dialogs share: the device-name rule and its refusal, the memory text,
// and the connection and progress set-up of their jobs.
#include <string>
#include <string_view>

#include "device/progress/DeviceProgress.h"

class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QWidget;

namespace btd {

class BtdDialog;
class GPSDeviceJob;
class ProgressSink;
class ProgressWindow;

inline constexpr int kDeviceNameMaxLength = 32;

// At most 32 characters, none above U+00FF, none of the sentence's own characters (",", "*", "$"
// and control characters), and no blank unless blanks are allowed.
bool IsValidDeviceName(std::u16string_view name, bool blanksAllowed);
// Message 374 with 32, then the edit's whole text selected, scrolled into view and focused.
void RejectDeviceName(BtdDialog& dialog, QLineEdit* edit);

// Text 263 with the percentage and "%"; without a good read every "0" of it becomes "??".
std::u16string MemoryUsedText(int percent, bool known);

// Caption and first line 125 "Connecting to GPS module...", Cancel 61196, range 0..100.
void PrepareConnecting(ProgressWindow& window);
void PrepareConnecting(ProgressSink& sink);

// Family 5 at 115200 baud over the stored connection (GPSAutoScan, GPSComPort), progress 0..100
// reported to the callback with the target.
void PrepareStoredConnectionJob(GPSDeviceJob& job, DeviceProgressFn callback, DeviceProgressTarget* target);

// The "Data Log Memory" group: memory text 1283, bar 1282 (0..100), label 1296 and the memory-full
// radios 1295 "Overwrite" and 1298 "Stop log", which the dialog keeps exclusive itself.
QGroupBox* BuildMemoryGroup(QWidget* owner);
// Checks the radio of the memory-full mode (0 overwrite, 1 stop log) and clears the other.
void ShowMemoryFullMode(const BtdDialog& dialog, int mode);

// A row with OK (the default button) and Cancel at its right end.
QHBoxLayout* BuildOkCancelRow(QWidget* owner);
// Texts 61195 "OK" and 61196 "Cancel" on the two buttons.
void SetOkCancelTexts(const BtdDialog& dialog);

// The caption of a read logger: text 151, ": " and the model name; text 151 alone for none.
std::u16string ConfigCaption(std::u16string_view modelName);

}  // namespace btd
