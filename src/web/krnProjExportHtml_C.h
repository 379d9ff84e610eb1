#pragma once
// The web-map page: one XHTML file that carries the chosen POIs and tracks as inline script data
// (gvoaMarkers, gvoaLines) and loads the map scripts named in its include sets.
#include "web/HtmlIncludeSet.h"
#include "web/krnProjExport_C.h"

namespace btd {

class TextBuffer;

class krnProjExportHtml_C : public krnProjExport_C {
 public:
  krnProjExportHtml_C(const ExportOptions* options, PtrList* lines, PtrList* markers, PtrList* photoSet);
  ~krnProjExportHtml_C() override;

  // Writes the page to the options' path as UTF-8 with a byte-order mark; true when it was written.
  bool Export() override;

  HtmlIncludeSet& GetHeadIncludes() { return head_; }
  HtmlIncludeSet& GetBodyIncludes() { return body_; }

  // The marker list's items in list order and a closing NULL; NULL for an empty list.
  krnPOI_C** BuildMarkerArray();
  // The line list's items sorted by start time, earliest first (lines without one after those that
  // have one, in list order), and a closing NULL; NULL for an empty list.
  krnLine_C** BuildLineArray();

  static void WriteCssIncludes(TextBuffer* page, const HtmlIncludeSet& set);
  static void WriteJsIncludes(TextBuffer* page, const HtmlIncludeSet& set);
  static void WriteScriptVariables(TextBuffer* page, const HtmlIncludeSet& set);

 private:
  HtmlIncludeSet head_;
  HtmlIncludeSet body_;
};

// Appends the text of a UTF-16LE file (with its byte-order mark) without its line feeds; any other
// file, or one that does not open, gives "<!-- can not open file! -->\r\n".
void EmbedTextFile(TextBuffer* page, const char16_t* path);

}  // namespace btd
