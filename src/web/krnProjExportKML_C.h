#pragma once
// The KML step of a KMZ export: the styles of the project, the export's POIs and lines, with the
// POIs' HTML descriptions showing only the photos of the export's photo set.
#include "web/krnProjExport_C.h"

namespace btd {

class krnProject_C;

class krnProjExportKML_C : public krnProjExport_C {
 public:
  // project supplies the styles; the rest is borrowed as by the base.
  krnProjExportKML_C(krnProject_C* project, const ExportOptions* options, PtrList* lines, PtrList* pois,
                     PtrList* photoSet);

  // Writes the options' path with the second text as photo folder and the third as icon folder; the
  // save result.
  bool Export() override;

 private:
  krnProject_C* project_;
};

}  // namespace btd
