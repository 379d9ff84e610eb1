#pragma once
// Growable wide text that exporters fill completely before saving it in one piece.
#include <filesystem>
#include <string_view>

#include "base/TextFile.h"

namespace btd {

constexpr int kTextBlock = 8192;

// (n / 8192 + 1) * 8192: always above n.
int RoundUpToTextBlock(int n);

class TextBuffer {
 public:
  explicit TextBuffer(int sizeHint = 0);
  ~TextBuffer();
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  void Free();
  // n characters of text; n = 0 takes its whole length. False for NULL or when the storage cannot grow
  // (the old text is then kept).
  bool Append(const char16_t* text, int n = 0);
  bool Append(std::u16string_view text);
  void Clear();
  // n = 0 doubles the capacity. Never shrinks below the text held. False when the storage cannot be had;
  // the buffer then stays as it was.
  bool Reserve(int n);

  // Writes the text with encoding 1 (UTF-8), 2 (UTF-8 with mark) or 3 (UTF-16LE with mark). True when at
  // least one character was written and the file was written and closed without error; an empty buffer
  // gives false but leaves the file with its mark.
  bool SaveToFile(const char16_t* path, int encoding) const;
  bool SaveToFile(const std::filesystem::path& path, int encoding) const;

  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  // The terminated text; never NULL.
  const char16_t* GetText() const { return items_ != nullptr ? items_ : u""; }
  std::u16string_view View() const { return std::u16string_view(GetText(), static_cast<size_t>(count_)); }

 private:
  bool Realloc(int capacity);
  int capacity_ = 0;
  int count_ = 0;
  char16_t* items_ = nullptr;
};

}  // namespace btd
