#pragma once
// Text files with byte-order marks: UTF-16LE (FF FE), UTF-8 with mark (EF BB BF) and UTF-8 without mark.
// Only UTF-16LE files are read back; a UTF-8 file opens but reads as empty.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace btd {

class AtomicFileWriter;

enum UniFileMode { kUniFileRead = 1, kUniFileWrite = 2 };
enum UniFileEncoding { kEncodingDetect = 0, kEncodingUtf8 = 1, kEncodingUtf8Bom = 2, kEncodingUtf16Le = 3 };

class UniFile {
 public:
  UniFile();
  ~UniFile();
  UniFile(const UniFile&) = delete;
  UniFile& operator=(const UniFile&) = delete;

  // Mode 1 reads, any other mode writes. Fails when already open, for writing without an encoding,
  // when the file cannot be opened, or when the detected encoding differs from a requested one.
  // A written file goes to a temporary sibling and replaces the target only at a clean Close, so a
  // failed or interrupted write leaves the old file as it was.
  bool Open(const char16_t* path, int mode, int encoding);
  bool Open(const std::filesystem::path& path, int mode, int encoding);
  // True when nothing went wrong: for a written file every byte reached the disk and the file took
  // the target's place. After a failed write the target stays as it was. Closing a closed file is true.
  bool Close();
  // A file open for writing is dropped, the target left as it was (also what the destructor does);
  // a file open for reading is closed.
  void Abandon();

  bool IsOpen() const { return open_; }
  int GetMode() const { return mode_; }
  int GetEncoding() const { return encoding_; }
  unsigned GetSize() const { return size_; }
  // A write to the open file has failed since it was opened.
  bool HasWriteError() const { return writeError_; }
  // The errno of the last failure of an open, write or close for writing; 0 when none.
  int GetError() const { return error_; }

  // One UTF-16 code unit; 0 at the end of the file (and for UTF-8 files); 0xFFFF when not open for reading.
  char16_t ReadChar();
  // Reads up to a line feed (not stored; a CR before it stays) or a 0 unit, at most 8191 characters.
  // The text lives in a per-thread buffer until the next call. -1 and NULL when not open for reading.
  int ReadLine(const char16_t** text);

  // Count written; -1 when not open for writing or when the file refused the bytes. UTF-16LE writes LF as CR LF; UTF-8
  // writes a surrogate pair as one four-byte sequence and drops unpaired halves and the character 0.
  int Write(const char16_t* text, int count);
  int WriteChar(char16_t c);
  // Bytes already encoded as UTF-8, written as they stand; false for a UTF-16LE file, when not open for
  // writing or when the file refused them.
  bool WriteBytes(std::string_view bytes);

 private:
  bool OpenRead(const std::filesystem::path& path, int encoding);
  bool OpenWrite(const std::filesystem::path& path, int encoding);
  bool PutBytes(const unsigned char* bytes, size_t n);
  size_t EncodeChar(char16_t c, unsigned char* out);

  bool open_ = false;
  int mode_ = 0;
  int encoding_ = 0;
  unsigned size_ = 0;
  FILE* file_ = nullptr;
  std::unique_ptr<AtomicFileWriter> writer_;
  bool writeError_ = false;
  int error_ = 0;
  char16_t pendingHigh_ = 0;  // high surrogate waiting for its low half (UTF-8 output)
};

// The errno of the last file write of this thread that failed (a UniFile open, write or close for
// writing, or what a writer records with SetLastFileWriteError); 0 when cleared and nothing failed
// since. Lets a command name the system's reason for a writer that reports only false.
int GetLastFileWriteError();
void SetLastFileWriteError(int error);

// One UTF-16 code unit as UTF-8 into out (room for 4 bytes), the way UniFile writes it: a high half
// waits in pendingHigh for its low half, unpaired halves and the character 0 give nothing. The bytes
// written.
size_t EncodeUtf8Unit(char16_t c, char16_t& pendingHigh, unsigned char* out);

}  // namespace btd
