#pragma once
// Id index of one record table, which is also where its records live: the record of id k is row
// k - 1 of a chunked array, so finding it is arithmetic and no pointer per record is kept. Chunks
// never move (records keep their addresses until Clear); the first ones are small so that a type of
// few records costs little, the later ones hold kChunkRows rows each.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace btd {

class krnObj_C;

class krnObjIndex_C {
 public:
  static constexpr uint32_t kFirstRows = 64;    // rows of chunks 0 and 1; each later chunk doubles
  static constexpr uint32_t kChunkRows = 1024;  // up to this many

  krnObjIndex_C() = default;
  ~krnObjIndex_C() { Clear(); }
  krnObjIndex_C(const krnObjIndex_C&) = delete;
  krnObjIndex_C& operator=(const krnObjIndex_C&) = delete;

  // Empties the index and sets the row size (rounded up to 8 bytes); capacity is the number of rows
  // expected (the type's stored count), a hint for the chunk list only.
  void Init(uint32_t rowSize, uint32_t capacity);
  bool IsInitialised() const { return rowSize_ != 0; }
  // Zeroed room for the record of the next id (the highest id + 1); NULL when memory runs out.
  void* Append();
  // Gives back the room the last Append handed out (its record could not be made).
  void DropLast();
  // The record of the id, NULL for 0 or an id above the highest.
  krnObj_C* Get(int32_t id) const {
    if (id <= 0 || static_cast<uint32_t>(id) > rows_) {
      return nullptr;
    }
    size_t chunk = 0, row = 0;
    Locate(static_cast<uint32_t>(id) - 1, &chunk, &row);
    return reinterpret_cast<krnObj_C*>(chunks_[chunk] + row * rowSize_);
  }
  uint32_t GetHighestId() const { return rows_; }
  uint32_t GetRowSize() const { return rowSize_; }
  // Rows the chunks taken so far can hold.
  uint32_t GetCapacity() const;
  // Frees every chunk: every record handed out becomes invalid.
  void Clear();

  // The chunk and the row in it of a 0-based row index.
  static void Locate(uint32_t index, size_t* chunk, size_t* row) {
    if (index < kFirstRows) {
      *chunk = 0;
      *row = index;
    } else if (index < kChunkRows) {
      const int width = std::bit_width(index);  // kFirstRows .. kChunkRows - 1: 7 .. 10
      *chunk = static_cast<size_t>(width) - 6;
      *row = index - (1u << (width - 1));
    } else {
      *chunk = 4 + index / kChunkRows;
      *row = index % kChunkRows;
    }
  }
  static uint32_t RowsOfChunk(size_t chunk) {
    return chunk == 0 ? kFirstRows : chunk < 5 ? (kFirstRows << (chunk - 1)) : kChunkRows;
  }

 private:
  std::vector<unsigned char*> chunks_;
  uint32_t rowSize_ = 0;
  uint32_t rows_ = 0;
};

}  // namespace btd
