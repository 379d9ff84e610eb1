#pragma once
// Where a log download writes the logger's flash content: a file on disk or, when none could be made,
// memory. Written in address order; the wrap test reads back what was written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace btd {

class DumpSink {
 public:
  virtual ~DumpSink();
  // False when not every byte was written.
  virtual bool Write(const uint8_t* data, size_t size) = 0;
  virtual uint64_t Length() const = 0;
  // Reads size bytes at offset; false when they are not all there.
  virtual bool ReadAt(uint64_t offset, uint8_t* data, size_t size) const = 0;
};

class MemoryDumpSink : public DumpSink {
 public:
  bool Write(const uint8_t* data, size_t size) override;
  uint64_t Length() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, uint8_t* data, size_t size) const override;
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class FileDumpSink : public DumpSink {
 public:
  FileDumpSink() = default;
  ~FileDumpSink() override;
  FileDumpSink(const FileDumpSink&) = delete;
  FileDumpSink& operator=(const FileDumpSink&) = delete;

  // Creates (or truncates) the file for reading and writing; false when it cannot be made.
  bool Create(const std::string& path);
  // Creates the file only when no file of that name exists (nothing is ever overwritten or followed
  // through a link); false when it exists or cannot be made.
  bool CreateNew(const std::string& path);
  // Flushes to the disk and closes; false when the flush failed (WriteError then says why).
  bool Close();
  // The system's reason of the first write or flush the file refused (ENOSPC on a full volume); 0
  // while none was.
  int WriteError() const { return writeError_; }
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

  bool Write(const uint8_t* data, size_t size) override;
  uint64_t Length() const override { return length_; }
  bool ReadAt(uint64_t offset, uint8_t* data, size_t size) const override;

 private:
  // mode: O_TRUNC or O_EXCL.
  bool Open(const std::string& path, int mode);

  int fd_ = -1;
  uint64_t length_ = 0;
  int writeError_ = 0;
  std::string path_;
};

}  // namespace btd
