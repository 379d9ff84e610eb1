#pragma once
// A web request: its URL, the transfer handle its Prepare builds and the reply body as received. One
// request serves one call: built, filled, executed once by HttpClient, read and destroyed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/WideString.h"

namespace btd {

class CurlTransfer;

// libcurl write callback: appends size × count bytes to the target; no target takes nothing.
size_t CurlWriteToString(const char* data, size_t size, size_t count, std::string* target);

class CHttpMethod {
 public:
  // flag: 1 for https URLs, 0 for http ones; kept for the caller, the transfer is the same. The first
  // request of the process initialises libcurl.
  CHttpMethod(const WideString& url, int32_t flag);
  virtual ~CHttpMethod();
  CHttpMethod(const CHttpMethod&) = delete;
  CHttpMethod& operator=(const CHttpMethod&) = delete;

  // A fresh handle for the URL with the reply collected into the response; a previous handle and
  // response are dropped first. Null when libcurl could not make one.
  CurlTransfer* CreateHandle();
  void Reset();
  // Empties the response only (a reply cut at the size limit is no reply).
  void ClearResponse() { response_.clear(); }
  // Empty for an empty reply, else the UTF-8 reply decoded.
  WideString GetResponseText() const;
  const std::string& GetResponse() const { return response_; }
  CurlTransfer* GetHandle() const { return handle_.get(); }
  const WideString& GetUrl() const { return url_; }
  int32_t GetFlag() const { return flag_; }

  // Builds the handle for the transfer; null when it cannot be sent.
  virtual CurlTransfer* Prepare() = 0;

 private:
  int32_t flag_;
  WideString url_;
  std::unique_ptr<CurlTransfer> handle_;
  std::string response_;
};

}  // namespace btd
