#pragma once
// Buffered text file that reads UTF-16LE files with mark (FF FE) and 8-bit files in a code page, and
// writes either UTF-16LE with mark or code-page text. Used for the small text files on a drive logger
// and beside the program. The ANSI code page is Windows-1252; UTF-8 (65001) goes through the UTF
// conversions and other code pages through iconv.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace btd {

// The code page that -1 stands for.
constexpr int kAnsiCodePage = 1252;
constexpr int kUtf8CodePage = 65001;

struct FileError {
  int osError = 0;  // errno of the failed call
  std::u16string fileName;
};

class FileException : public std::runtime_error {
 public:
  FileException(const FileError& error, const std::string& what) : std::runtime_error(what), error_(error) {}
  const FileError& Error() const { return error_; }

 private:
  FileError error_;
};

class CStdioFileEx {
 public:
  // The file flags of the framework, and the class's own write-Unicode flag.
  enum : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    modeWriteUnicode = 0x20000,
  };

  CStdioFileEx() = default;
  // Opens at once; throws FileException when that fails.
  CStdioFileEx(const char16_t* path, unsigned flags);
  virtual ~CStdioFileEx();
  CStdioFileEx(const CStdioFileEx&) = delete;
  CStdioFileEx& operator=(const CStdioFileEx&) = delete;

  // Share flags have no meaning here and are ignored.
  virtual bool Open(const char16_t* path, unsigned flags, FileError* error = nullptr);
  bool Open(const std::filesystem::path& path, unsigned flags, FileError* error = nullptr);
  // One line without its line end; false at the end of the file. Long 8-bit lines come in pieces of at
  // most 4095 bytes. When the bytes cannot be converted the line is left as it was (and true returned).
  virtual bool ReadString(std::u16string& line);
  // False when the file is not open, the code page is unknown (nothing is written) or the file refused
  // the bytes.
  virtual bool WriteString(std::u16string_view text);
  bool WriteString(const char16_t* text) { return text != nullptr && WriteString(std::u16string_view(text)); }
  // False when buffered bytes could not be written.
  bool Close();

  bool IsOpen() const { return file_ != nullptr; }
  bool IsUnicode() const { return isUnicode_; }
  unsigned GetOpenFlags() const { return openFlags_; }
  uint64_t GetLength() const;
  uint64_t GetPosition() const;
  // Length in characters: (bytes - 2) / 2 for a Unicode file, bytes otherwise; 0 when not open.
  uint64_t GetCharCount() const;
  void SetCodePage(int codePage) { codePage_ = codePage; }
  int GetCodePage() const { return codePage_; }

  // Tests a file opened for text reading for the mark and switches it to binary when present.
  unsigned PrepareOpenFlags(const std::filesystem::path& path, unsigned& flags);

 private:
  bool OpenPath(const std::filesystem::path& path, std::u16string_view shownName, unsigned flags, FileError* error);
  bool ReadNarrowLine(char* buffer, int capacity);
  bool ReadWideLine(std::u16string& line);

  FILE* file_ = nullptr;
  bool isUnicode_ = false;
  bool textMode_ = false;
  bool writeError_ = false;
  unsigned openFlags_ = 0;
  int codePage_ = -1;
};

// Whether the file starts with FF FE.
bool IsFileUnicode(const std::filesystem::path& path);
bool IsFileUnicode(const char16_t* path);

// Terminated byte text to UTF-16 in a zero-filled buffer; the characters without the terminator, 0 for
// NULL arguments, a failed conversion or a buffer too small. Code page -1 is the ANSI code page.
int MultiByteToWide(const char* bytes, char16_t* buffer, int bufferSize, int codePage);
// UTF-16 text to bytes in a zero-filled buffer; the bytes without the terminator. Characters the code
// page lacks become '#' (not for UTF-8). 0 when the size is not positive, for NULL arguments or failure.
int WideToMultiByte(const char16_t* text, char* buffer, int bufferSize, int codePage);
// The bytes that conversion needs, terminator included; 0 on failure.
int GetRequiredMultiByteLength(const char16_t* text, int codePage);
// The user's default ANSI code page.
int GetCurrentLocaleCodePage();

}  // namespace btd
