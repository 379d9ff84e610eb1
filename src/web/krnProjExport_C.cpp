/*
 * Keeps the four borrowed pointers unchecked and uncopied; destruction empties the work arrays and
 * leaves the caller's lists alone.
 */
#include "web/krnProjExport_C.h"

namespace btd {

krnProjExport_C::krnProjExport_C(const ExportOptions* options, PtrList* lines, PtrList* markers, PtrList* photoSet)
    : options_(options), lines_(lines), markers_(markers), photoSet_(photoSet) {}

krnProjExport_C::~krnProjExport_C() {
  markerArray_.clear();
  lineArray_.clear();
}

}  // namespace btd
