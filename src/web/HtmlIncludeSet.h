#pragma once
// What a page adds to its head or body: style sheets, scripts, script variables and raw HTML, each
// kept in insertion order.
#include <memory>
#include <vector>

#include "base/JsonValue.h"
#include "base/WideString.h"

namespace btd {

struct HtmlIncludeEntry {
  WideString path;     // path or URL
  bool embed = false;  // copy the file into the page instead of linking it
};

struct HtmlScriptVariable {
  WideString name;  // without a value: a whole script statement
  std::unique_ptr<JsonValue> value;
};

class HtmlIncludeSet {
 public:
  HtmlIncludeSet() = default;
  ~HtmlIncludeSet() { Clear(); }
  HtmlIncludeSet(const HtmlIncludeSet&) = delete;
  HtmlIncludeSet& operator=(const HtmlIncludeSet&) = delete;

  void AddStyleSheet(const WideString& path, bool embed);
  void AddScript(const WideString& path, bool embed);
  // "name = <value as JSON>;" on the page; the set takes the value over.
  void AddVariable(const WideString& name, std::unique_ptr<JsonValue> value);
  // A raw statement, written as it is.
  void AddStatement(const WideString& statement);
  void AppendRawHtml(const WideString& html) { rawHtml_.Append(html); }
  void SetRawHtml(const WideString& html) { rawHtml_ = html; }
  // Removes every entry and empties the raw HTML.
  void Clear();

  const std::vector<HtmlIncludeEntry>& GetStyleSheets() const { return styleSheets_; }
  const std::vector<HtmlIncludeEntry>& GetScripts() const { return scripts_; }
  const std::vector<HtmlScriptVariable>& GetVariables() const { return variables_; }
  const WideString& GetRawHtml() const { return rawHtml_; }

 private:
  std::vector<HtmlIncludeEntry> styleSheets_;
  std::vector<HtmlIncludeEntry> scripts_;
  std::vector<HtmlScriptVariable> variables_;
  WideString rawHtml_;
};

}  // namespace btd
