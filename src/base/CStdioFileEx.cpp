/*
 * Reads and writes text files line by line, converting between UTF-16 in memory and either a code
 * page or UTF-16LE on disk. OpenPath sets up the stream and the state that the later calls depend
 * on: whether a byte order mark was found, whether line ends are translated and which code page
 * applies. ReadString then takes the wide or the narrow path, while WriteString chooses by the
 * open flags. The free conversion functions share DecodeBytes and EncodeText with the class, so
 * buffers and files convert alike.
 */
#include "base/CStdioFileEx.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/CodePage1252.h"
#include "base/ConvertUtf.h"
#include "platform/NamedFile.h"

namespace btd {

namespace {

// Capacity for one narrow line with its NUL; ReadString returns a longer line in pieces of at most
// 4095 bytes.
constexpr int kLineBytes = 4096;

// Paths go to the file system as UTF-8 bytes.
std::filesystem::path StdioFsPath(const char16_t* path) {
  return std::filesystem::path(Utf16ToUtf8(std::u16string_view(path)));
}

// -1 stands for the fixed ANSI code page; it is also what each successful open sets.
int ResolveCodePage(int codePage) { return codePage == -1 ? kAnsiCodePage : codePage; }

// iconv's name for a Windows code page number.
std::string IconvName(int codePage) {
  // 28591 gives ISO-8859-1 and 28599 gives ISO-8859-9. Parts 13 and 15 lie outside this range and
  // are listed below.
  if (codePage >= 28591 && codePage <= 28599) {
    return "ISO-8859-" + std::to_string(codePage - 28590);
  }
  switch (codePage) {
    case 20127:
      return "ASCII";
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    case 28603:
      return "ISO-8859-13";
    case 28605:
      return "ISO-8859-15";
    case 51932:
      return "EUC-JP";
    case 51949:
      return "EUC-KR";
    case 54936:
      return "GB18030";
    case 65000:
      return "UTF-7";
    default:
      return "CP" + std::to_string(codePage);
  }
}

// Owns one conversion descriptor. Copying is disabled because two owners would close it twice;
// ok() must hold before get() is used.
class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (ok()) {
      iconv_close(cd_);
    }
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Bytes (up to their terminator) to UTF-16; bytes the code page cannot read become U+FFFD.
bool DecodeBytes(const char* bytes, int codePage, std::u16string& out) {
  // Everything after the first NUL is ignored.
  size_t length = std::strlen(bytes);
  out.clear();
  if (codePage == 1252) {
    for (size_t i = 0; i < length; ++i) {
      out.push_back(NarrowToWideTable[static_cast<unsigned char>(bytes[i])]);
    }
    return true;
  }
  if (codePage == kUtf8CodePage) {
    out = Utf8ToUtf16(std::string_view(bytes, length));
    return true;
  }
  // The byte order is named explicitly, since plain UTF-16 may make iconv put a byte order mark in
  // front of the text.
  Iconv cd("UTF-16LE", IconvName(codePage));
  if (!cd.ok()) {
    return false;
  }
  char* in = const_cast<char*>(bytes);
  size_t inLeft = length;
  // The size is only a working size: if it fills up, iconv reports E2BIG, the units so far are
  // already in out, and the next round reuses the buffer for the rest.
  std::vector<char> buffer(length * 4 + 16);
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    size_t rc = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
    size_t produced = buffer.size() - outLeft;
    for (size_t i = 0; i + 1 < produced; i += 2) {
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buffer[i]) |
                                          (static_cast<unsigned char>(buffer[i + 1]) << 8)));
    }
    if (rc == static_cast<size_t>(-1)) {
      // Skips exactly one byte and tries again from the next, so a single bad byte costs one
      // replacement character and not the rest of the text.
      if (errno == EILSEQ) {
        out.push_back(0xFFFD);
        ++in;
        --inLeft;
      } else if (errno == EINVAL) {
        out.push_back(0xFFFD);  // a sequence cut off at the end
        break;
      } else if (errno != E2BIG) {
        return false;
      }
    }
  }
  return true;
}

bool IsSurrogateUnit(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// One character (a code point given as one or two units) in a code page other than UTF-8; false when
// the page lacks it.
class NarrowEncoder {
 public:
  explicit NarrowEncoder(int codePage) : codePage_(codePage) {
    // Code page 1252 uses the built-in table and leaves cd_ null, which is why ok() tests the page
    // number first.
    if (codePage != 1252) {
      cd_ = std::make_unique<Iconv>(IconvName(codePage), "UTF-16LE");
    }
  }
  bool ok() const { return codePage_ == 1252 || cd_->ok(); }

  // count must be 1 or 2, as the input array holds two units. Nothing is appended to out on
  // failure, so the caller can try another form or write a substitute.
  bool Encode(const char16_t* units, size_t count, std::string& out) {
    if (codePage_ == 1252) {
      // A surrogate pair lies outside this page, so two units fail without a lookup.
      int b = count == 1 ? WideToCp1252(units[0]) : -1;
      if (b < 0) {
        return false;
      }
      out.push_back(static_cast<char>(b));
      return true;
    }
    char in[4];
    for (size_t i = 0; i < count; ++i) {
      in[2 * i] = static_cast<char>(units[i] & 0xFF);
      in[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    char* inPtr = in;
    size_t inLeft = count * 2;
    char buffer[16];
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(cd_->get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      iconv(cd_->get(), nullptr, nullptr, nullptr, nullptr);
      return false;
    }
    out.append(buffer, sizeof buffer - outLeft);
    return true;
  }

  // Needed once after the last character: encodings with shift states, such as UTF-7, may still
  // owe closing bytes. For stateless pages this adds nothing.
  void Finish(std::string& out) {
    if (cd_ && cd_->ok()) {
      char buffer[16];
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      iconv(cd_->get(), nullptr, nullptr, &outPtr, &outLeft);  // back to the initial shift state
      out.append(buffer, sizeof buffer - outLeft);
    }
  }

 private:
  int codePage_;
  std::unique_ptr<Iconv> cd_;
};

// UTF-16 (up to its terminator) to code-page bytes. A letter and a following combining mark are joined
// when the page has the composed character; what the page lacks becomes '#'.
bool EncodeText(const char16_t* text, int codePage, std::string& out) {
  out.clear();
  std::u16string_view view(text);
  if (codePage == kUtf8CodePage) {
    out = Utf16ToUtf8(view);
    return true;
  }
  NarrowEncoder encoder(codePage);
  if (!encoder.ok()) {
    return false;
  }
  for (size_t i = 0; i < view.size(); ++i) {
    char16_t c = view[i];
    if (i + 1 < view.size()) {
      // The joined form is tried first because the letter alone would encode and leave the mark to
      // become '#'. For e followed by U+0301, the composed U+00E9 becomes the single byte 0xE9 in
      // page 1252. If the page lacks the composed character, both units are encoded separately
      // below.
      char16_t composed = ComposeLatin(c, view[i + 1]);
      if (composed != 0 && encoder.Encode(&composed, 1, out)) {
        ++i;
        continue;
      }
    }
    size_t count = 1;
    // A valid pair is handled as one character, so U+1F600 (D83D DE00) becomes one '#' in page
    // 1252, not two. A lone surrogate is replaced without asking the encoder.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < view.size() && view[i + 1] >= 0xDC00 && view[i + 1] <= 0xDFFF) {
      count = 2;
    }
    if (IsSurrogateUnit(c) && count == 1) {
      out.push_back('#');
    } else if (!encoder.Encode(&view[i], count, out)) {
      out.push_back('#');
    }
    i += count - 1;
  }
  encoder.Finish(out);
  return true;
}

}  // namespace

// Returns the number of units without the NUL. 0 stands for failure as well as for empty text, and
// the buffer then holds an empty string.
int MultiByteToWide(const char* bytes, char16_t* buffer, int bufferSize, int codePage) {
  if (bytes == nullptr || buffer == nullptr || bufferSize <= 0) {
    return 0;
  }
  // Clearing the whole buffer also supplies the terminator, as the copy below leaves at least one
  // unit free.
  std::memset(buffer, 0, static_cast<size_t>(bufferSize) * sizeof(char16_t));
  std::u16string wide;
  // A result that does not fit is refused, not cut: "abc" needs a bufferSize of at least 4.
  if (!DecodeBytes(bytes, ResolveCodePage(codePage), wide) || wide.size() + 1 > static_cast<size_t>(bufferSize)) {
    return 0;
  }
  std::memcpy(buffer, wide.data(), wide.size() * sizeof(char16_t));
  return static_cast<int>(wide.size());
}

int WideToMultiByte(const char16_t* text, char* buffer, int bufferSize, int codePage) {
  if (text == nullptr || buffer == nullptr || bufferSize <= 0) {
    return 0;
  }
  std::memset(buffer, 0, static_cast<size_t>(bufferSize));
  std::string bytes;
  if (!EncodeText(text, ResolveCodePage(codePage), bytes) || bytes.size() + 1 > static_cast<size_t>(bufferSize)) {
    return 0;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

// Counts the NUL, so the result can serve as bufferSize for WideToMultiByte: "abc" in page 1252
// gives 4 and empty text gives 1. 0 means null text or an unknown code page.
int GetRequiredMultiByteLength(const char16_t* text, int codePage) {
  if (text == nullptr) {
    return 0;
  }
  std::string bytes;
  if (!EncodeText(text, ResolveCodePage(codePage), bytes)) {
    return 0;
  }
  return static_cast<int>(bytes.size()) + 1;
}

// The ANSI code page is fixed (Windows-1252), so a file reads the same under every user locale.
int GetCurrentLocaleCodePage() { return kAnsiCodePage; }

bool IsFileUnicode(const std::filesystem::path& path) {
  FILE* f = OpenNamedFile(path.string());
  if (f == nullptr) {
    return false;
  }
  unsigned char mark[2] = {0, 0};
  // A file with fewer than two bytes does not count as Unicode.
  bool unicode = std::fread(mark, 1, 2, f) == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
  std::fclose(f);
  return unicode;
}

bool IsFileUnicode(const char16_t* path) { return path != nullptr && IsFileUnicode(StdioFsPath(path)); }

// Unlike Open, which reports failure by its result, this throws a FileException.
CStdioFileEx::CStdioFileEx(const char16_t* path, unsigned flags) {
  FileError error;
  if (!Open(path, flags, &error)) {
    throw FileException(error, "cannot open " + Utf16ToUtf8(error.fileName) + ": " + std::strerror(error.osError));
  }
}

CStdioFileEx::~CStdioFileEx() { Close(); }

unsigned CStdioFileEx::PrepareOpenFlags(const std::filesystem::path& path, unsigned& flags) {
  isUnicode_ = false;
  // Only an explicit typeText open without modeCreate or modeWrite looks for the mark. With
  // neither typeText nor typeBinary the file is still in text mode, but is read as narrow text.
  if ((flags & typeText) != 0 && (flags & (modeCreate | modeWrite)) == 0 && IsFileUnicode(path)) {
    isUnicode_ = true;
    // UTF-16 data must not go through line-end translation, so the caller's flags are switched to
    // binary; OpenPath derives textMode_ from the changed flags.
    flags = (flags & ~static_cast<unsigned>(typeText)) | typeBinary;
  }
  openFlags_ = flags;
  return flags;
}

bool CStdioFileEx::Open(const char16_t* path, unsigned flags, FileError* error) {
  if (path == nullptr) {
    if (error != nullptr) {
      error->osError = EINVAL;
      error->fileName.clear();
    }
    return false;
  }
  return OpenPath(StdioFsPath(path), path, flags, error);
}

bool CStdioFileEx::Open(const std::filesystem::path& path, unsigned flags, FileError* error) {
  return OpenPath(path, path.u16string(), flags, error);
}

// Both Open overloads end here. A null error is allowed and only the result tells then. shownName
// is the name reported to the caller, path the one opened.
bool CStdioFileEx::OpenPath(const std::filesystem::path& path, std::u16string_view shownName, unsigned flags,
                            FileError* error) {
  auto fail = [&](int err) {
    if (error != nullptr) {
      error->osError = err;
      error->fileName = std::u16string(shownName);
    }
    return false;
  };
  // Must come before PrepareOpenFlags, which would overwrite the flags and Unicode state of the
  // file still open.
  if (file_ != nullptr) {
    return fail(EBUSY);
  }
  PrepareOpenFlags(path, flags);
  int access = static_cast<int>(flags & 3);
  int oflags = O_CLOEXEC;
  const char* mode;
  if (access == modeWrite) {
    oflags |= O_WRONLY;
    // With fdopen, "w" does not truncate; only O_TRUNC below does, so modeNoTruncate keeps the old
    // content.
    mode = "w";
  } else if (access == modeReadWrite) {
    oflags |= O_RDWR;
    mode = "r+";
  } else {
    oflags |= O_RDONLY;
    mode = "r";
  }
  if ((flags & modeCreate) != 0) {
    oflags |= O_CREAT;
    if ((flags & modeNoTruncate) == 0) {
      oflags |= O_TRUNC;
    }
  }
  // A file only read is one a user or a drive named: a FIFO or a device must not block it.
  const bool readOnly = (oflags & O_ACCMODE) == O_RDONLY && (oflags & O_CREAT) == 0;
  int fd = readOnly ? OpenNamedFileDescriptor(path.string()) : ::open(path.c_str(), oflags, 0666);
  if (fd < 0) {
    return fail(errno);
  }
  struct stat st;
  // A directory can be opened for reading without an error, so it has to be turned away here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return fail(err);
  }
  FILE* f = fdopen(fd, mode);
  if (f == nullptr) {
    // Saved first because close may change errno.
    int err = errno;
    ::close(fd);
    return fail(err);
  }
  file_ = f;
  textMode_ = (flags & typeBinary) == 0;
  writeError_ = false;
  // Each open goes back to the default, so another code page has to be chosen after opening.
  codePage_ = -1;
  return true;
}

// Also reports earlier failures: false if any write since the open failed or if flushing the
// buffered rest fails here. Closing when nothing is open succeeds.
bool CStdioFileEx::Close() {
  if (file_ == nullptr) {
    return true;
  }
  bool ok = !writeError_;
  if (std::fclose(file_) != 0) {
    ok = false;
  }
  // Cleared even when fclose fails, since the stream may not be used after that call.
  file_ = nullptr;
  return ok;
}

uint64_t CStdioFileEx::GetLength() const {
  if (file_ == nullptr) {
    return 0;
  }
  // Buffered writes are not yet in the size the system reports, so they are flushed first.
  std::fflush(file_);
  struct stat st;
  if (fstat(fileno(file_), &st) != 0) {
    return 0;
  }
  return static_cast<uint64_t>(st.st_size);
}

uint64_t CStdioFileEx::GetPosition() const {
  if (file_ == nullptr) {
    return 0;
  }
  long pos = std::ftell(file_);
  // ftell gives -1 on failure, which becomes 0 here. Positions count bytes, also in Unicode files.
  return pos > 0 ? static_cast<uint64_t>(pos) : 0;
}

uint64_t CStdioFileEx::GetCharCount() const {
  if (file_ == nullptr) {
    return 0;
  }
  uint64_t length = GetLength();
  if (isUnicode_) {
    // Leaves out the two-byte mark: 12 bytes give (12 - 2) / 2 = 5. These are UTF-16 units, so a
    // surrogate pair counts as two; in narrow files the result is the byte count.
    return length >= 2 ? (length - 2) / 2 : 0;
  }
  return length;
}

// Like fgets on a text-mode stream: CR LF reads as LF, so files written with either line end read alike.
bool CStdioFileEx::ReadNarrowLine(char* buffer, int capacity) {
  int n = 0;
  // Leaves room for the NUL. When the buffer fills before a line feed, the next call goes on with
  // the same line.
  while (n < capacity - 1) {
    int c = std::getc(file_);
    if (c == EOF) {
      break;
    }
    if (c == '\r' && textMode_) {
      // Looks one byte ahead. If no LF follows, the byte is put back and the CR stays in the text
      // as an ordinary character.
      int next = std::getc(file_);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, file_);
      }
    }
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') {
      break;
    }
  }
  buffer[n] = 0;
  return n > 0;
}

// The whole line up to and including LF, as two-byte units; the text ends at a 0 unit.
bool CStdioFileEx::ReadWideLine(std::u16string& line) {
  std::u16string units;
  bool any = false;
  for (;;) {
    unsigned char b[2];
    // A single leftover byte at the end of the file is dropped.
    if (std::fread(b, 1, 2, file_) != 2) {
      break;
    }
    any = true;
    char16_t c = static_cast<char16_t>(b[0] | (b[1] << 8));
    units.push_back(c);
    if (c == u'\n') {
      break;
    }
  }
  // The cut comes after reading on to the line feed, so the next call starts at the following line
  // and not behind the NUL.
  size_t nul = units.find(char16_t(0));
  if (nul != std::u16string::npos) {
    units.resize(nul);
  }
  if (!any) {
    return false;
  }
  line = std::move(units);
  return true;
}

// Returns false at the end of the file or when none is open. A blank line returns true with an
// empty text, because its line feed is still there during conversion and is removed only
// afterwards.
bool CStdioFileEx::ReadString(std::u16string& line) {
  if (file_ == nullptr) {
    return false;
  }
  bool read;
  bool converted = false;
  if (isUnicode_) {
    // Steps over the byte order mark, which would otherwise become the first character of the
    // first line.
    if (std::ftell(file_) == 0) {
      std::fseek(file_, 2, SEEK_SET);
    }
    read = ReadWideLine(line);
    converted = read;
  } else {
    std::vector<char> bytes(kLineBytes, 0);
    read = ReadNarrowLine(bytes.data(), kLineBytes);
    if (read) {
      std::vector<char16_t> wide(kLineBytes, 0);
      int n = MultiByteToWide(bytes.data(), wide.data(), kLineBytes, codePage_);
      if (n > 0) {
        line.assign(wide.data(), static_cast<size_t>(n));
        converted = true;
      }
    }
  }
  if (converted) {
    size_t len = line.size();
    // Removes one line end. CR LF can still be seen here because the Unicode and binary paths do
    // not translate it.
    if (len >= 2 && line[len - 2] == u'\r' && line[len - 1] == u'\n') {
      line.resize(len - 2);
    } else if (len >= 1 && (line[len - 1] == u'\r' || line[len - 1] == u'\n')) {
      line.resize(len - 1);
    }
  }
  return read;
}

// Writes the text as given and adds no line end. True means the stream accepted the bytes; an
// error on flushing them may show up only in Close.
bool CStdioFileEx::WriteString(std::u16string_view text) {
  if (file_ == nullptr) {
    return false;
  }
  std::string bytes;
  if ((openFlags_ & modeWriteUnicode) != 0) {
    // The mark belongs only at the start of the file: writing "A" there gives FF FE 41 00, later
    // just 41 00.
    if (std::ftell(file_) == 0) {
      bytes = "\xFF\xFE";
    }
    for (char16_t c : text) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
  } else {
    // EncodeText needs a terminated string, which a view does not promise. It stops at a NUL, so
    // narrow output ends there, while the Unicode path above writes the whole view.
    std::u16string terminated(text);
    std::string narrow;
    if (!EncodeText(terminated.c_str(), ResolveCodePage(codePage_), narrow)) {
      return false;  // the code page is unknown: nothing is written
    }
    for (char c : narrow) {
      // Text mode expands LF: "a\nb" in page 1252 is written as 61 0D 0A 62.
      if (c == '\n' && textMode_) {
        bytes.push_back('\r');
      }
      bytes.push_back(c);
    }
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    // Remembered until the next open, so a caller that ignores this result still learns of the
    // failure from Close.
    writeError_ = true;
    return false;
  }
  return true;
}

}  // namespace btd
