#pragma once
// The bounds and the trust of every web transfer, from the user's settings; the reply body is held to
// kServiceReplyLimitBytes (a download sets the limit of its kind of file).
#include "platform/CurlTransfer.h"

namespace btd {

HttpTransferLimits HttpLimitsFromSettings();

}  // namespace btd
