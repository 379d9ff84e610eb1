#pragma once
// Growable UTF-8 text for the exporters. Wide text is encoded as UniFile writes it, so a document built
// here is byte for byte the one a wide buffer saved as UTF-8 would give, at half the memory and without
// a conversion at save. Held in memory and saved in one write, or streamed: the file is opened first
// and the text is written whenever a few MiB of it have gathered, so a large file never sits in memory
// whole.
#include <cstdarg>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace btd {

class UniFile;

// Latin-1 text as UTF-8, appended to out as Utf8TextBuffer::AppendLatin1 writes it (the character 0
// dropped); for text made apart from the buffer, on another thread.
void AppendLatin1AsUtf8(std::string& out, std::string_view text);

class Utf8TextBuffer {
 public:
  // What a streamed buffer gathers before it writes: small enough that the buffer and the writer's
  // copy of it stay in the processor's cache and take few fresh pages of memory.
  static constexpr size_t kFlushBytes = size_t{256} << 10;

  Utf8TextBuffer();
  ~Utf8TextBuffer();
  Utf8TextBuffer(const Utf8TextBuffer&) = delete;
  Utf8TextBuffer& operator=(const Utf8TextBuffer&) = delete;

  // Bytes already in UTF-8 (the writers' ASCII markup and numbers).
  void Append(std::string_view bytes);
  // Wide text; a surrogate pair split over two calls still joins.
  void Append(std::u16string_view text);
  // Latin-1 text (the base library's narrow text): each byte is the code point of the same value.
  void AppendLatin1(std::string_view text);
  // Through the locale-free formatter (base/Format.h).
  void AppendFormat(const char* fmt, ...);
  void AppendFormatV(const char* fmt, va_list args);
  // Its fast forms of "%.*f", "%0*lld" and "%lld".
  void AppendFixed(double v, int precision);
  void AppendZeroPadded(long long v, int width);
  void AppendInt(long long v);
  // Room for at least that many bytes in all; a growth at least doubles the room, so reserving piece by
  // piece does not copy the text each time. Room never written costs no memory. A streamed buffer never
  // holds more than its flush size: there it reserves nothing more.
  void Reserve(size_t bytes);
  void Clear();

  // UTF-8, with the byte-order mark when withMark. True when at least one byte was written and the file
  // was written and closed without error. The file replaces the target only then: an empty buffer or a
  // failed write gives false and leaves a file standing there as it was.
  bool SaveToFile(const char16_t* path, bool withMark) const;
  bool SaveToFile(const std::filesystem::path& path, bool withMark) const;

  // Streams the text into the file from now on: opened (and its mark written) at once, the text held
  // and all that follows written whenever flushBytes have gathered. False when the file cannot be
  // opened or the buffer already streams; the text then stays in memory.
  bool OpenFile(const char16_t* path, bool withMark, size_t flushBytes = kFlushBytes);
  bool OpenFile(const std::filesystem::path& path, bool withMark, size_t flushBytes = kFlushBytes);
  // Writes the rest and closes the file. The result is SaveToFile's for the whole text: false when
  // nothing was written or any write or the close failed (after a failed write nothing more is
  // written), and then the target stays as it was. False when not streaming.
  bool CloseFile();
  // The end of a document: CloseFile when streaming, else SaveToFile(path, withMark).
  bool Finish(const char16_t* path, bool withMark);
  bool IsStreaming() const { return file_ != nullptr; }
  // A write of the stream has failed: a writer may stop formatting, the close will fail. A buffer
  // dropped while it streams leaves the target as it was.
  bool HasWriteError() const { return failed_; }

  // The text held: the whole document in memory, the part not yet written when streaming.
  size_t GetCount() const { return bytes_.size(); }
  std::string_view View() const { return bytes_; }

 private:
  void FlushIfFull() {
    if (file_ && bytes_.size() >= flushBytes_) {
      Flush();
    }
  }
  void Flush();

  std::string bytes_;
  char16_t pendingHigh_ = 0;
  std::unique_ptr<UniFile> file_;
  size_t flushBytes_ = kFlushBytes;
  size_t written_ = 0;
  bool failed_ = false;
};

}  // namespace btd
