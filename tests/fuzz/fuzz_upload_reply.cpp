// Page upload service replies: any bytes, decoded as the HTTP client decodes them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/HttpText.h"
#include "web/WebReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const btd::WideString text = btd::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  btd::WideString projectId;
  if (btd::ReadUploadReply(text, &projectId) && btd::IsPlainProjectId(projectId)) {
    // An id that may go into an address holds nothing that could change the address's shape.
    for (char16_t c : projectId.str()) {
      if (c == u'/' || c == u'.' || c == u'%' || c == u'?' || c == u'#' || c == u':' || c == u'@' || c > 0x7e) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
