#include "base/Utf8TextBuffer.h"

#include <cstdarg>

#include "base/Format.h"
#include "base/TextFile.h"

namespace btd {
namespace {

template <class Path>
bool Save(const Path& path, bool withMark, std::string_view bytes) {
  UniFile file;
  if (!file.Open(path, kUniFileWrite, withMark ? kEncodingUtf8Bom : kEncodingUtf8)) {
    return false;
  }
  const bool written = file.WriteBytes(bytes);
  const bool closed = file.Close();
  return written && !bytes.empty() && closed;
}

}  // namespace

void Utf8TextBuffer::Append(std::string_view bytes) {
  if (bytes.empty()) {
    return;
  }
  // Any character after a lone high half drops it, as in a file.
  pendingHigh_ = 0;
  bytes_.append(bytes);
}

void Utf8TextBuffer::Append(std::u16string_view text) {
  unsigned char out[4];
  for (char16_t c : text) {
    if (c < 0x80 && c != 0) {
      pendingHigh_ = 0;
      bytes_.push_back(static_cast<char>(c));
      continue;
    }
    const size_t n = EncodeUtf8Unit(c, pendingHigh_, out);
    bytes_.append(reinterpret_cast<const char*>(out), n);
  }
}

void Utf8TextBuffer::AppendFormat(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AppendFormatV(fmt, ap);
  va_end(ap);
}

void Utf8TextBuffer::AppendFormatV(const char* fmt, va_list args) {
  const size_t before = bytes_.size();
  btd::AppendFormatV(bytes_, fmt, args);
  if (bytes_.size() != before) {
    pendingHigh_ = 0;
  }
}

void Utf8TextBuffer::Reserve(size_t bytes) {
  if (bytes <= bytes_.capacity()) {
    return;
  }
  const size_t doubled = bytes_.capacity() <= bytes_.max_size() / 2 ? bytes_.capacity() * 2 : bytes_.max_size();
  bytes_.reserve(bytes > doubled ? bytes : doubled);
}

void Utf8TextBuffer::Clear() {
  bytes_.clear();
  pendingHigh_ = 0;
}

bool Utf8TextBuffer::SaveToFile(const char16_t* path, bool withMark) const {
  return path != nullptr && Save(path, withMark, bytes_);
}

bool Utf8TextBuffer::SaveToFile(const std::filesystem::path& path, bool withMark) const {
  return Save(path, withMark, bytes_);
}

}  // namespace btd
