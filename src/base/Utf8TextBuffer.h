#pragma once
// Growable UTF-8 text that exporters fill completely before saving it in one write. Wide text is
// encoded as UniFile writes it, so a document built here is byte for byte the one a wide buffer
// saved as UTF-8 would give, at half the memory and without a conversion at save.
#include <cstdarg>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace btd {

class Utf8TextBuffer {
 public:
  // Bytes already in UTF-8 (the writers' ASCII markup and numbers).
  void Append(std::string_view bytes);
  // Wide text; a surrogate pair split over two calls still joins.
  void Append(std::u16string_view text);
  // Through the locale-free formatter (base/Format.h).
  void AppendFormat(const char* fmt, ...);
  void AppendFormatV(const char* fmt, va_list args);
  // Room for at least that many bytes in all; a growth at least doubles the room, so reserving piece by
  // piece does not copy the text each time. Room never written costs no memory.
  void Reserve(size_t bytes);
  void Clear();

  // UTF-8, with the byte-order mark when withMark. True when at least one byte was written and the file
  // was written and closed without error; an empty buffer gives false but leaves the file (with its mark).
  bool SaveToFile(const char16_t* path, bool withMark) const;
  bool SaveToFile(const std::filesystem::path& path, bool withMark) const;

  size_t GetCount() const { return bytes_.size(); }
  std::string_view View() const { return bytes_; }

 private:
  std::string bytes_;
  char16_t pendingHigh_ = 0;
};

}  // namespace btd
