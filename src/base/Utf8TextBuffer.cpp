#include "base/Utf8TextBuffer.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/TextFile.h"
#include "platform/VectorState.h"

namespace btd {
namespace {

template <class Path>
bool Save(const Path& path, bool withMark, std::string_view bytes) {
  if (bytes.empty()) {
    return false;  // nothing to save: a file standing there stays as it is
  }
  UniFile file;
  if (!file.Open(path, kUniFileWrite, withMark ? kEncodingUtf8Bom : kEncodingUtf8)) {
    return false;
  }
  const bool written = file.WriteBytes(bytes);
  const bool closed = file.Close();
  return written && closed;
}

}  // namespace

Utf8TextBuffer::Utf8TextBuffer() = default;

// A file still open was abandoned: closed, and its result goes nowhere.
Utf8TextBuffer::~Utf8TextBuffer() = default;

void Utf8TextBuffer::Append(std::string_view bytes) {
  if (bytes.empty()) {
    return;
  }
  // Any character after a lone high half drops it, as in a file.
  pendingHigh_ = 0;
  bytes_.append(bytes);
  FlushIfFull();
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
  FlushIfFull();
}

void AppendLatin1AsUtf8(std::string& out, std::string_view text) {
  // ASCII without the character 0, the usual text, is already UTF-8.
  size_t plain = 0;
  constexpr uint64_t kLow = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  for (uint64_t w = 0; plain + 8 <= text.size(); plain += 8) {
    std::memcpy(&w, text.data() + plain, 8);
    if (((w | ((w - kLow) & ~w)) & kHigh) != 0) {
      break;  // a byte of 0x80 or above, or a 0
    }
  }
  while (plain < text.size() && static_cast<unsigned char>(text[plain] - 1) < 0x7F) {
    ++plain;
  }
  out.append(text.data(), plain);
  text.remove_prefix(plain);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) {
      continue;  // dropped, as a file drops it
    }
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

void Utf8TextBuffer::AppendLatin1(std::string_view text) {
  if (text.empty()) {
    return;
  }
  pendingHigh_ = 0;  // any character after a lone high half drops it
  AppendLatin1AsUtf8(bytes_, text);
  FlushIfFull();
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
  FlushIfFull();
}

void Utf8TextBuffer::AppendFixed(double v, int precision) {
  pendingHigh_ = 0;
  btd::AppendFixed(bytes_, v, precision);
  FlushIfFull();
}

void Utf8TextBuffer::AppendZeroPadded(long long v, int width) {
  pendingHigh_ = 0;
  btd::AppendZeroPadded(bytes_, v, width);
  FlushIfFull();
}

void Utf8TextBuffer::AppendInt(long long v) {
  pendingHigh_ = 0;
  btd::AppendInt(bytes_, v);
  FlushIfFull();
}

void Utf8TextBuffer::Reserve(size_t bytes) {
  if (file_ || bytes <= bytes_.capacity()) {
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

bool Utf8TextBuffer::OpenFile(const char16_t* path, bool withMark, size_t flushBytes) {
  return path != nullptr &&
         OpenFile(std::filesystem::path(Utf16ToUtf8(std::u16string_view(path))), withMark, flushBytes);
}

bool Utf8TextBuffer::OpenFile(const std::filesystem::path& path, bool withMark, size_t flushBytes) {
  if (file_) {
    return false;
  }
  auto file = std::make_unique<UniFile>();
  if (!file->Open(path, kUniFileWrite, withMark ? kEncodingUtf8Bom : kEncodingUtf8)) {
    return false;
  }
  file_ = std::move(file);
  flushBytes_ = flushBytes > 0 ? flushBytes : 1;
  written_ = 0;
  failed_ = false;
  // One allocation for the whole file; a piece appended past the flush size still fits.
  if (bytes_.capacity() < flushBytes_ + flushBytes_ / 8) {
    bytes_.reserve(flushBytes_ + flushBytes_ / 8);
  }
  FlushIfFull();
  // A file is written in one long run of formatting, begun after whatever the windows did.
  ClearUpperVectorState();
  return true;
}

void Utf8TextBuffer::Flush() {
  if (!failed_ && !bytes_.empty()) {
    if (file_->WriteBytes(bytes_)) {
      written_ += bytes_.size();
    } else {
      failed_ = true;
    }
  }
  bytes_.clear();
}

bool Utf8TextBuffer::CloseFile() {
  if (!file_) {
    return false;
  }
  Flush();
  if (failed_ || written_ == 0) {
    file_.reset();  // dropped: the target stays as it was
    return false;
  }
  const bool closed = file_->Close();
  file_.reset();
  return closed;
}

bool Utf8TextBuffer::Finish(const char16_t* path, bool withMark) {
  return IsStreaming() ? CloseFile() : SaveToFile(path, withMark);
}

}  // namespace btd
