#include "web/HttpClient.h"

#include "platform/CurlTransfer.h"
#include "web/CHttpMethod.h"

namespace btd {

int32_t HttpClient::Execute(CHttpMethod& request) {
  CurlTransfer* handle = request.Prepare();
  if (handle == nullptr) {
    return 1;
  }
  if (handle->Perform()) {
    return 0;
  }
  // No caller may judge a piece of a reply that grew past the limit.
  if (handle->BodyTooLarge()) {
    request.ClearResponse();
  }
  return 1;
}

}  // namespace btd
