#include "web/krnProjExportHtml_C.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "base/PtrList.h"
#include "base/TextBuffer.h"
#include "base/TextFile.h"
#include "store/krnLine_C.h"
#include "store/krnPOI_C.h"
#include "web/LineRecords.h"
#include "web/MarkerRecords.h"

namespace btd {

namespace {

constexpr const char16_t* kScriptStart = u"<script type=\"text/javascript\">\r\n";
constexpr const char16_t* kCdataStart = u"//<![CDATA[\r\n";
constexpr const char16_t* kCdataEnd = u"//]]>\r\n";
constexpr const char16_t* kScriptEnd = u"</script>\r\n";
constexpr const char16_t* kStyleStart = u"<style type=\"text/css\">  \r\n";
constexpr const char16_t* kStyleEnd = u"</style> \r\n";

}  // namespace

krnProjExportHtml_C::krnProjExportHtml_C(const ExportOptions* options, PtrList* lines, PtrList* markers,
                                         PtrList* photoSet)
    : krnProjExport_C(options, lines, markers, photoSet) {}

krnProjExportHtml_C::~krnProjExportHtml_C() {
  body_.Clear();
  head_.Clear();
}

krnPOI_C** krnProjExportHtml_C::BuildMarkerArray() {
  markerArray_.clear();
  if (!markers_ || markers_->IsEmpty()) {
    return nullptr;
  }
  markerArray_.reserve(static_cast<size_t>(markers_->GetCount()) + 1);
  for (krnPOI_C* poi : markers_->As<krnPOI_C>()) {
    if (poi) {  // a NULL item would end the array early
      markerArray_.push_back(poi);
    }
  }
  markerArray_.push_back(nullptr);
  return markerArray_.data();
}

krnLine_C** krnProjExportHtml_C::BuildLineArray() {
  lineArray_.clear();
  if (!lines_ || lines_->IsEmpty()) {
    return nullptr;
  }
  struct Keyed {
    krnLine_C* line;
    bool hasTime;
    uint64_t ticks;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(static_cast<size_t>(lines_->GetCount()));
  for (krnLine_C* line : lines_->As<krnLine_C>()) {
    if (!line) {
      continue;
    }
    uint32_t high = 0;
    uint32_t low = 0;
    const bool has = line->GetStartTime(&high, &low);
    keyed.push_back({line, has, (static_cast<uint64_t>(high) << 32) | low});
  }
  if (keyed.size() > 1) {
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      if (a.hasTime != b.hasTime) {
        return a.hasTime;
      }
      return a.hasTime && a.ticks < b.ticks;
    });
  }
  lineArray_.reserve(keyed.size() + 1);
  for (const Keyed& k : keyed) {
    lineArray_.push_back(k.line);
  }
  lineArray_.push_back(nullptr);
  return lineArray_.data();
}

void EmbedTextFile(TextBuffer* page, const char16_t* path) {
  UniFile file;
  if (!path || !file.Open(path, kUniFileRead, kEncodingDetect) || file.GetEncoding() != kEncodingUtf16Le) {
    page->Append(u"<!-- can not open file! -->\r\n");
    return;
  }
  // Line by line without the line feeds; an empty line does not end the file.
  std::u16string text;
  for (char16_t c = file.ReadChar(); c != 0; c = file.ReadChar()) {
    if (c != u'\n') {
      text.push_back(c);
    }
  }
  file.Close();
  page->Append(text);
}

void krnProjExportHtml_C::WriteCssIncludes(TextBuffer* page, const HtmlIncludeSet& set) {
  for (const HtmlIncludeEntry& e : set.GetStyleSheets()) {
    if (e.embed) {
      page->Append(u"<!-- embedded CSS file from \"");
      page->Append(e.path.str());
      page->Append(u"\" -->\r\n");
      page->Append(u"<!-- START HERE -->\r\n");
      page->Append(kStyleStart);
      EmbedTextFile(page, e.path.GetBuffer());
      page->Append(kStyleEnd);
      page->Append(u"<!-- END HERE -->\r\n");
    } else {
      page->Append(kStyleStart);
      page->Append(u"\t@import url(\"");
      page->Append(e.path.str());
      page->Append(u"\"); \r\n");
      page->Append(kStyleEnd);
    }
  }
}

void krnProjExportHtml_C::WriteJsIncludes(TextBuffer* page, const HtmlIncludeSet& set) {
  for (const HtmlIncludeEntry& e : set.GetScripts()) {
    if (e.embed) {
      page->Append(u"<!-- embedded JSS file from \"");
      page->Append(e.path.str());
      page->Append(u"\" -->\r\n");
      page->Append(u"<!-- START HERE -->\r\n");
      page->Append(u"<script  type=\"text/javascript\">\r\n");
      EmbedTextFile(page, e.path.GetBuffer());
      page->Append(kScriptEnd);
      page->Append(u"<!-- END HERE -->\r\n");
    } else {
      page->Append(u"<script src=\"");
      page->Append(e.path.str());
      page->Append(u"\" type=\"text/javascript\"></script>\r\n");
    }
  }
}

void krnProjExportHtml_C::WriteScriptVariables(TextBuffer* page, const HtmlIncludeSet& set) {
  for (const HtmlScriptVariable& v : set.GetVariables()) {
    page->Append(v.name.str());
    if (v.value) {
      page->Append(u" = ");
      page->Append(v.value->ToText(u"null", true));
      page->Append(u";");
    }
    page->Append(u"\n");
  }
}

bool krnProjExportHtml_C::Export() {
  if (!options_) {
    return false;
  }
  const bool china = options_->chinaMap;
  TextBuffer page;
  page.Append(
      u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"  "
      u"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\r\n");
  page.Append(u"<!-- saved from url=(0014)about:internet -->\r\n");
  page.Append(
      u"<html xmlns=\"http://www.w3.org/1999/xhtml\" "
      u"xmlns:v=\"urn:schemas-microsoft-com:vml\">\r\n");
  page.Append(u"<head>\r\n");
  page.Append(
      u"<meta http-equiv=\"content-type\" content=\"text/html; "
      u"charset=utf-8\"/>\r\n");
  page.Append(u"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=11,chrome=1\">\r\n");
  page.Append(
      u"<meta http-equiv=\"X-UA-Compatible\" "
      u"content=\"IE=edge,chrome=1\">\r\n");
  page.Append(u"<title></title>\r\n");
  WriteCssIncludes(&page, head_);
  WriteJsIncludes(&page, head_);
  page.Append(kScriptStart);
  page.Append(kCdataStart);

  page.Append(u"var gvoaMarkers = [");
  if (krnPOI_C** markers = BuildMarkerArray()) {
    WideString record;
    for (krnPOI_C** m = markers; *m; ++m) {
      if (FormatMarkerJson(*m, &record, options_->second.GetBuffer(), china, options_->kind, photoSet_)) {
        page.Append(u"\n");
        page.Append(record.str());
        if (m[1]) {
          page.Append(u",");
        }
      }
    }
  }
  page.Append(u"];\r\n");

  page.Append(u"var gvoaLines = [");
  if (krnLine_C** lines = BuildLineArray()) {
    for (krnLine_C** l = lines; *l; ++l) {
      if (!(*l)->GetFirstWaypoint()) {
        continue;
      }
      page.Append(u"\r\n");
      if (AppendLineRecord(&page, *l, china, options_->levelMode) && l[1]) {
        page.Append(u",");
      }
    }
  }
  page.Append(u"];\r\n");

  WriteScriptVariables(&page, head_);
  page.Append(kCdataEnd);
  page.Append(kScriptEnd);
  page.Append(u"</head>\r\n");
  page.Append(u"<body>\r\n");
  WriteCssIncludes(&page, body_);
  WriteJsIncludes(&page, body_);
  if (!body_.GetVariables().empty()) {
    page.Append(kScriptStart);
    page.Append(kCdataStart);
    WriteScriptVariables(&page, body_);
    page.Append(kCdataEnd);
    page.Append(kScriptEnd);
  }
  if (!body_.GetRawHtml().IsEmpty()) {
    page.Append(body_.GetRawHtml().str());
  }
  page.Append(u"</body>\r\n");
  return page.SaveToFile(options_->path.GetBuffer(), kEncodingUtf8Bom);
}

}  // namespace btd
