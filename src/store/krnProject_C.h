#pragma once
// The open project as the rest of the program sees it: it owns the object library of the project's
// store file, knows the current map (the global map "GLOBAL") and owns the root of the segment-block
// tree with the pool every segment block comes from. The operations of the object kinds (lines,
// track points, styles, ...) take the project as their first argument and read these directly.
#include <cstdint>
#include <memory>

#include "base/BlockPool.h"
#include "store/krnLib_C.h"

namespace btd {

class TextBuffer;
class SegmentBlock;
class Map;
class PtrList;
struct PtrListNode;
class krnType_C;
class StoreCommand;

class krnProject_C {
 public:
  enum State : uint32_t { kNotOpened = 0, kOpen = 1, kOpenFailed = 2 };

  // logText: the descriptor's log buffer, kept and not written here.
  explicit krnProject_C(TextBuffer* logText = nullptr);
  // Closes and deletes the library (which commits the store) and frees every segment block.
  ~krnProject_C();
  krnProject_C(const krnProject_C&) = delete;
  krnProject_C& operator=(const krnProject_C&) = delete;

  uint32_t GetState() const { return state_; }
  void SetState(uint32_t state) { state_ = state; }
  TextBuffer* GetLogText() const { return logText_; }

  // The library, NULL before one is attached.
  krnLib_C* GetLibrary() const { return library_.get(); }
  // Takes ownership of the library (the project opening creates and opens it); the old one is
  // closed and deleted.
  void SetLibrary(std::unique_ptr<krnLib_C> library);
  Map* GetCurrentMap() const { return currentMap_; }
  void SetCurrentMap(Map* map) { currentMap_ = map; }

  // The root container of the segment-block tree: one chain header per line below it.
  SegmentBlock* GetBlockRoot() const { return blockRoot_; }
  // The root, made (an empty container) when there is none yet.
  SegmentBlock* EnsureBlockRoot();
  // Marks the root's cached extent stale (objects were added, moved or removed).
  void InvalidateExtent();
  BlockPool* GetBlockPool() { return &blockPool_; }

  // The outermost store command open on the project: a command begun meanwhile is part of it.
  StoreCommand* GetOpenCommand() const { return openCommand_; }
  void SetOpenCommand(StoreCommand* command) { openCommand_ = command; }

  // The object of a type and id; NULL while the project is not open or when there is none.
  krnObj_C* GetObject(uint8_t typeId, int32_t id) const;
  template <class T>
  T* Get(uint8_t typeId, int32_t id) const {
    krnObj_C* o = GetObject(typeId, id);
    return o ? o->As<T>() : nullptr;
  }
  static uint8_t TypeOf(const krnObj_C* obj) { return obj ? obj->GetType() : 0; }
  static bool IsOfType(const krnObj_C* obj, uint8_t typeId) { return obj && obj->GetType() == typeId; }

  // A zeroed block from the project's pool / a block back to it.
  SegmentBlock* AllocSegmentBlock();
  void FreeSegmentBlock(SegmentBlock* block);

  // ---- Opening, lists, box queries and extent (each list appends and returns the count; 0 while
  // the project is not open)
  // Opens (creates, upgrades) the store, finds or makes the global map and builds the segment
  // blocks: state kOpen; else kOpenFailed.
  bool Open(const char16_t* path);
  bool Commit();
  Map* FindGlobalMap() const;
  Map* CreateGlobalMap();
  // Offered and always false.
  bool CheckObject(const krnObj_C* obj) const;
  // Every line (all) or only group lines, in table order; name filters by substring.
  int ListLines(PtrList& list, const char16_t* name, bool all) const;
  // Type definitions of the parent (root types for NULL), ordered by fOrder.
  int ListChildTypes(PtrList& list, const krnType_C* parent) const;
  int ListTags(PtrList& list) const;
  // File objects of a kind (0: all), in id order.
  int ListFiles(PtrList& list, uint8_t kind) const;
  int ListStyles(PtrList& list) const;
  // Maps of the parent (any parent for NULL): only the global map or only the others; with
  // calibratedOnly only calibrated ones; ordered by fOrder.
  int ListMaps(PtrList& list, const Map* parent, bool calibratedOnly, bool global) const;
  int ListMapsOverlapping(PtrList& list, const GeoBox& box) const;
  // POIs of the map (all for NULL), when the box / rectangle has area only those inside it.
  int ListPOIs(PtrList& list, const Map* map, const GeoBox& box) const;
  int ListPOIsInRect(PtrList& list, const Map* map, const GridRect& rect) const;
  int ListSystemPOIs(PtrList& list) const;
  // Lines, POIs, control points and track points of the map (flags by type id, see HasTypeFlag) in
  // the box; track points with a level 0..17 only when shown at that level.
  int ListObjectsInBox(PtrList& list, const Map* map, const GeoBox& box, const uint8_t* flags, const char16_t* name,
                       int level) const;
  int ListObjectsInRect(PtrList& list, const Map* map, const GridRect& rect, const uint8_t* flags,
                        const char16_t* name) const;
  // The cached extent of maps, lines and POIs (recomputed when stale); true when it has area.
  bool GetExtent(GeoBox* box);
  void RecomputeExtent();
  // A chain of blocks for every line, each line generalised, then the extent.
  bool BuildSegmentBlocks();

 private:
  TextBuffer* logText_ = nullptr;
  uint32_t state_ = kNotOpened;
  std::unique_ptr<krnLib_C> library_;
  Map* currentMap_ = nullptr;
  SegmentBlock* blockRoot_ = nullptr;
  BlockPool blockPool_;
  StoreCommand* openCommand_ = nullptr;
};

// Sort callbacks (each argument points to an object pointer): earliest first, objects without a
// time last.
int CompareLinesByStartTime(const void* a, const void* b);
int ComparePOIsByTime(const void* a, const void* b);
int CompareWaypointsByTime(const void* a, const void* b);
// The value of the node under the cursor, which moves on to the next node; NULL at the end.
void* PopNodeValue(PtrListNode** cursor);

}  // namespace btd
