#include "store/krnProject_C.h"

#include "store/SegmentBlock.h"

namespace btd {

krnProject_C::krnProject_C(TextBuffer* logText) : logText_(logText) { blockPool_.Init(sizeof(SegmentBlock), 64); }

krnProject_C::~krnProject_C() {
  if (library_) {
    library_->Close();
    library_.reset();
  }
  // The blocks go with the pool.
  blockRoot_ = nullptr;
  blockPool_.Destroy();
}

void krnProject_C::SetLibrary(std::unique_ptr<krnLib_C> library) {
  if (library_) {
    library_->Close();
  }
  library_ = std::move(library);
}

krnObj_C* krnProject_C::GetObject(uint8_t typeId, int32_t id) const {
  return state_ == kOpen && library_ ? library_->GetObject(typeId, id) : nullptr;
}

SegmentBlock* krnProject_C::AllocSegmentBlock() { return static_cast<SegmentBlock*>(blockPool_.Alloc()); }

void krnProject_C::FreeSegmentBlock(SegmentBlock* block) {
  if (block) {
    if (block == blockRoot_) {
      blockRoot_ = nullptr;
    }
    blockPool_.Free(block);
  }
}

SegmentBlock* krnProject_C::EnsureBlockRoot() {
  if (!blockRoot_) {
    blockRoot_ = AllocSegmentBlock();
    if (blockRoot_) {
      blockRoot_->Init(true, false);
    }
  }
  return blockRoot_;
}

void krnProject_C::InvalidateExtent() {
  if (blockRoot_) {
    blockRoot_->extentValid = 0;
  }
}

}  // namespace btd
