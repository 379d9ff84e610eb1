/*
 * Passes the borrowed lists, the project and three of the options' strings on to ExportKmlOfLists
 * and returns its result.
 */
#include "web/krnProjExportKML_C.h"

#include "base/PtrList.h"
#include "log/KmlProjectExport.h"
#include "web/PointDescription.h"

namespace btd {

krnProjExportKML_C::krnProjExportKML_C(krnProject_C* project, const ExportOptions* options, PtrList* lines,
                                       PtrList* pois, PtrList* photoSet)
    : krnProjExport_C(options, lines, pois, photoSet), project_(project) {}

bool krnProjExportKML_C::Export() {
  if (!options_) {
    return false;
  }
  // Stands in for a missing list, because the lists are passed by dereferencing; it has to outlive
  // the call.
  PtrList none;
  return ExportKmlOfLists(project_, options_->path.GetBuffer(), options_->second.GetBuffer(),
                          options_->third.GetBuffer(), markers_ ? *markers_ : none, lines_ ? *lines_ : none,
                          FormatPointDescriptionHtml, photoSet_);
}

}  // namespace btd
