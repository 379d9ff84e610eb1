#pragma once
// Runs a request once. The HTTP status is not judged here: an error page is a completed exchange whose
// body the caller reads like any other reply.
#include <cstdint>

namespace btd {

class CHttpMethod;

class HttpClient {
 public:
  HttpClient() = default;

  // 0 when the exchange completed, 1 when nothing could be sent or the transfer failed (whatever part
  // of the body arrived stays in the request's response), was cancelled or stalled. A reply body past
  // the limit of the settings' transfer limits (kServiceReplyLimitBytes) fails too and leaves the
  // response empty.
  int32_t Execute(CHttpMethod& request);
};

}  // namespace btd
