#pragma once
// The service host settings pointed at a running web fake, whose certificate is then the only one
// trusted, and a reply made of a status and a body.
#include <string>
#include <string_view>

#include "base/ConvertUtf.h"
#include "base/ProductSettings.h"
#include "base/WideString.h"
#include "fakes/web/WebFake.h"

namespace btd::testing {

inline WideString WideSetting(const std::string& text) { return WideString(std::u16string_view(Utf8ToUtf16(text))); }

// The maker's file host (firmware and assisted-GPS files) and, when asked, the EPO status service.
inline void UseWebFakeHosts(const WebFake& fake, bool epoStatus = false) {
  SetMakerFileHost(WideSetting(fake.HttpsHost()));
  if (epoStatus) {
    SetEpoStatusHost(WideSetting(fake.HttpsHost()));
  }
  SetHttpCaFile(WideSetting(fake.CertFile()));
}

inline WebFakeReply ReplyOf(int status, std::string body) {
  WebFakeReply r;
  r.status = status;
  r.body = std::move(body);
  r.headers = {{"Content-Type", "application/octet-stream"}};
  return r;
}

}  // namespace btd::testing
