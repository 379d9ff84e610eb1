#pragma once
// Readers of the web services' JSON replies. Replies are outside input: anything but the expected
// shape is refused, never taken as a partial success.
#include "base/WideString.h"

namespace btd {

// One firmware image of the device-version reply: known only when both its version and its checksum
// are texts.
struct RemoteImageVersion {
  bool known = false;
  WideString version;
  WideString checksum;
};

struct DeviceVersionReply {
  RemoteImageVersion firmware;    // "FW_Ver", "FW_Chk"
  RemoteImageVersion bootloader;  // "BL_Ver", "BL_Chk"
  RemoteImageVersion bluetooth;   // "BE_Ver", "BE_Chk"
};

// False when the reply does not parse as a JSON object without errors; the images it does not describe
// stay unknown.
bool ReadDeviceVersionReply(const WideString& reply, DeviceVersionReply* out);

// True when the page upload stored the page: an object whose "error_type" is the text "0" and whose
// "project_id" is a text, which goes to projectId.
bool ReadUploadReply(const WideString& reply, WideString* projectId);
// True when a project id of that reply may name the stored page in an address: one or more ASCII
// letters, digits, '_' and '-', nothing else.
bool IsPlainProjectId(const WideString& projectId);

// True when the assisted-GPS status reply says the seven-day data set is available: an object whose
// "b7dEpoAlive" is a number (or literal) other than 0. Anything else, a text "1" included, is false.
bool ReadEpoStatusReply(const WideString& reply);

}  // namespace btd
