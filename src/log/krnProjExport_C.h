#pragma once
// The base of the project exporters (the KML export here, the web-map page above): the caller's
// options, its line and marker lists and the photo set whose photos a description may show.
#include <cstdint>
#include <string>
#include <vector>

#include "base/PtrList.h"

namespace btd {

class krnLine_C;
class krnPOI_C;

struct ExportOptions {
  int32_t kind = 0;       // photo link mode of the page's photo records
  std::u16string path;    // the file to write
  std::u16string second;  // photo folder
  std::u16string third;   // icon folder
  uint8_t reserved = 0;
  bool chinaMap = false;   // positions through the China-map offset
  bool levelMode = false;  // lines by display level instead of a path
};

class krnProjExport_C {
 public:
  // Borrows all four; photoSet may be null.
  krnProjExport_C(const ExportOptions& options, const PtrList& lines, const PtrList& markers, const PtrList* photoSet)
      : options_(options), lines_(lines), markers_(markers), photoSet_(photoSet) {}
  virtual ~krnProjExport_C() = default;
  krnProjExport_C(const krnProjExport_C&) = delete;
  krnProjExport_C& operator=(const krnProjExport_C&) = delete;

  virtual bool Export() = 0;

  const ExportOptions& Options() const { return options_; }
  const PtrList& Lines() const { return lines_; }
  const PtrList& Markers() const { return markers_; }
  const PtrList* PhotoSet() const { return photoSet_; }

 protected:
  const ExportOptions& options_;
  const PtrList& lines_;
  const PtrList& markers_;
  const PtrList* photoSet_;
  // Work arrays of the list items that an export builds (none until then).
  std::vector<krnPOI_C*> markerArray_;
  std::vector<krnLine_C*> lineArray_;
};

}  // namespace btd
