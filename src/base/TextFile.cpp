#include "base/TextFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "base/ConvertUtf.h"
#include "platform/AtomicFile.h"
#include "platform/NamedFile.h"

namespace btd {

namespace {

constexpr int kLineBufferSize = 8192;

thread_local int g_lastWriteError = 0;

std::filesystem::path ToFsPath(const char16_t* path) {
  return std::filesystem::path(Utf16ToUtf8(std::u16string_view(path)));
}

}  // namespace

int GetLastFileWriteError() { return g_lastWriteError; }

void SetLastFileWriteError(int error) { g_lastWriteError = error; }

UniFile::UniFile() = default;

UniFile::~UniFile() { Abandon(); }

bool UniFile::Open(const char16_t* path, int mode, int encoding) {
  if (path == nullptr) {
    return false;
  }
  return Open(ToFsPath(path), mode, encoding);
}

bool UniFile::Open(const std::filesystem::path& path, int mode, int encoding) {
  if (open_) {
    return false;
  }
  if (mode == kUniFileRead) {
    return OpenRead(path, encoding);
  }
  if (encoding != kEncodingUtf8 && encoding != kEncodingUtf8Bom && encoding != kEncodingUtf16Le) {
    return false;
  }
  return OpenWrite(path, encoding);
}

bool UniFile::OpenRead(const std::filesystem::path& path, int encoding) {
  FILE* f = OpenNamedFile(path.string());
  if (f == nullptr) {
    return false;
  }
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return false;
  }
  std::fseek(f, 0, SEEK_END);
  long length = std::ftell(f);
  size_ = length > 0 ? static_cast<unsigned>(length) : 0;
  std::fseek(f, 0, SEEK_SET);

  unsigned char mark[3] = {0, 0, 0};
  size_t got = std::fread(mark, 1, 2, f);
  int detected;
  if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
    detected = kEncodingUtf16Le;
    if (encoding != kEncodingDetect && encoding != kEncodingUtf16Le) {
      std::fclose(f);
      return false;
    }
  } else if (got == 2 && mark[0] == 0xEF && mark[1] == 0xBB) {
    if (std::fread(mark + 2, 1, 1, f) != 1 || mark[2] != 0xBF) {
      std::fseek(f, 0, SEEK_SET);
    }
    if (encoding != kEncodingDetect && encoding != kEncodingUtf8Bom) {
      std::fclose(f);
      return false;
    }
    detected = kEncodingUtf8Bom;
  } else {
    if (encoding != kEncodingDetect && encoding != kEncodingUtf8Bom) {
      std::fclose(f);
      return false;
    }
    std::fseek(f, 0, SEEK_SET);
    detected = kEncodingUtf8Bom;
  }
  file_ = f;
  open_ = true;
  mode_ = kUniFileRead;
  encoding_ = detected;
  writeError_ = false;
  pendingHigh_ = 0;
  return true;
}

bool UniFile::OpenWrite(const std::filesystem::path& path, int encoding) {
  auto writer = std::make_unique<AtomicFileWriter>(path.native());
  if (!writer->Open()) {
    error_ = errno;
    g_lastWriteError = error_;
    return false;
  }
  writer_ = std::move(writer);
  error_ = 0;
  open_ = true;
  mode_ = kUniFileWrite;
  encoding_ = encoding;
  size_ = 0;
  writeError_ = false;
  pendingHigh_ = 0;
  if (encoding == kEncodingUtf16Le) {
    static const unsigned char kMark[] = {0xFF, 0xFE};
    PutBytes(kMark, sizeof kMark);
  } else if (encoding == kEncodingUtf8Bom) {
    static const unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
    PutBytes(kMark, sizeof kMark);
  }
  return true;
}

bool UniFile::Close() {
  if (!open_) {
    return true;
  }
  bool ok = true;
  if (writer_) {
    if (writeError_) {
      writer_->Abandon();
      ok = false;
    } else if (!writer_->Commit()) {
      error_ = errno;
      g_lastWriteError = error_;
      ok = false;
    }
    writer_.reset();
  } else if (std::fclose(file_) != 0) {
    ok = false;
  }
  file_ = nullptr;
  open_ = false;
  mode_ = 0;
  pendingHigh_ = 0;
  return ok;
}

void UniFile::Abandon() {
  if (writer_) {
    writer_.reset();  // the temporary file goes, the target stays
    open_ = false;
    mode_ = 0;
    pendingHigh_ = 0;
    return;
  }
  Close();
}

bool UniFile::PutBytes(const unsigned char* bytes, size_t n) {
  if (n == 0) {
    return true;
  }
  if (writeError_ || !writer_->Write(reinterpret_cast<const char*>(bytes), n)) {
    if (!writeError_) {
      error_ = errno;
      g_lastWriteError = error_;
    }
    writeError_ = true;
    return false;
  }
  return true;
}

char16_t UniFile::ReadChar() {
  if (!open_ || mode_ != kUniFileRead) {
    return 0xFFFF;
  }
  if (encoding_ != kEncodingUtf16Le) {
    return 0;
  }
  unsigned char b[2];
  if (std::fread(b, 1, 2, file_) != 2) {
    return 0;
  }
  return static_cast<char16_t>(b[0] | (b[1] << 8));
}

int UniFile::ReadLine(const char16_t** text) {
  thread_local char16_t line[kLineBufferSize];
  if (!open_ || mode_ != kUniFileRead) {
    if (text != nullptr) {
      *text = nullptr;
    }
    return -1;
  }
  int n = 0;
  while (n < kLineBufferSize - 1) {
    char16_t c = ReadChar();
    if (c == 0 || c == u'\n') {
      break;
    }
    line[n++] = c;
  }
  line[n] = 0;
  if (text != nullptr) {
    *text = line;
  }
  return n;
}

// Bytes of one character in the file's encoding; 0 when nothing is written for it (yet).
size_t UniFile::EncodeChar(char16_t c, unsigned char* out) {
  if (encoding_ == kEncodingUtf16Le) {
    size_t n = 0;
    if (c == u'\n') {
      out[n++] = 0x0D;
      out[n++] = 0x00;
    }
    out[n++] = static_cast<unsigned char>(c & 0xFF);
    out[n++] = static_cast<unsigned char>(c >> 8);
    return n;
  }
  return EncodeUtf8Unit(c, pendingHigh_, out);
}

size_t EncodeUtf8Unit(char16_t c, char16_t& pendingHigh, unsigned char* out) {
  char32_t cp;
  if (c >= 0xD800 && c <= 0xDBFF) {
    pendingHigh = c;  // a second high half replaces an unpaired first one
    return 0;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) {
    if (pendingHigh == 0) {
      return 0;
    }
    cp = 0x10000 + ((static_cast<char32_t>(pendingHigh) - 0xD800) << 10) + (c - 0xDC00);
    pendingHigh = 0;
  } else {
    pendingHigh = 0;
    if (c == 0) {
      return 0;
    }
    cp = c;
  }
  if (cp < 0x80) {
    out[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  return 4;
}

int UniFile::WriteChar(char16_t c) { return Write(&c, 1); }

bool UniFile::WriteBytes(std::string_view bytes) {
  if (!open_ || mode_ != kUniFileWrite || encoding_ == kEncodingUtf16Le) {
    return false;
  }
  pendingHigh_ = 0;
  return PutBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

int UniFile::Write(const char16_t* text, int count) {
  if (!open_ || mode_ != kUniFileWrite) {
    return -1;
  }
  if (text == nullptr || count <= 0) {
    return 0;
  }
  // Encoded in chunks so that a large buffer costs few stdio calls.
  unsigned char chunk[16384];
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    if (used + 4 > sizeof chunk) {
      if (!PutBytes(chunk, used)) {
        return -1;
      }
      used = 0;
    }
    used += EncodeChar(text[i], chunk + used);
  }
  if (!PutBytes(chunk, used)) {
    return -1;
  }
  return count;
}

}  // namespace btd
