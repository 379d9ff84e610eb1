#pragma once
// The exporter base of the project's page and file exports: the caller's options and its lists of
// lines, POIs and photo files, and the two work arrays an export walks.
#include <cstdint>
#include <vector>

#include "base/WideString.h"

namespace btd {

class PtrList;
class krnLine_C;
class krnPOI_C;

struct ExportOptions {
  // Photo link mode of the photo records: 2 picture and thumbnail files beside the page, 3 the photo's
  // social-network ids, any other value the photo's description text.
  int32_t kind = 0;
  WideString path;    // the file to write
  WideString second;  // photo folder put in front of photo file names
  WideString third;   // icon folder of the KML export
  uint8_t reserved = 0;
  bool chinaMap = false;   // every position goes through the China-map shift first
  bool levelMode = false;  // lines carry 'lev' in place of 'pathAry'
};

class krnProjExport_C {
 public:
  // Borrows all four; photoSet may be NULL (then every photo of a POI counts).
  krnProjExport_C(const ExportOptions* options, PtrList* lines, PtrList* markers, PtrList* photoSet);
  // Virtual so that deleting through the base also frees what a derived export owns.
  virtual ~krnProjExport_C();
  krnProjExport_C(const krnProjExport_C&) = delete;
  krnProjExport_C& operator=(const krnProjExport_C&) = delete;

  virtual bool Export() = 0;

  const ExportOptions* GetOptions() const { return options_; }
  PtrList* GetLines() const { return lines_; }
  PtrList* GetMarkers() const { return markers_; }
  PtrList* GetPhotoSet() const { return photoSet_; }

 protected:
  const ExportOptions* options_;
  PtrList* lines_;
  PtrList* markers_;
  PtrList* photoSet_;
  // The list items followed by a NULL entry; empty while there is no array.
  std::vector<krnPOI_C*> markerArray_;
  std::vector<krnLine_C*> lineArray_;
};

}  // namespace btd
