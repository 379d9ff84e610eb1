#include "web/HtmlIncludeSet.h"

#include <utility>

namespace btd {

void HtmlIncludeSet::AddStyleSheet(const WideString& path, bool embed) { styleSheets_.push_back({path, embed}); }

void HtmlIncludeSet::AddScript(const WideString& path, bool embed) { scripts_.push_back({path, embed}); }

void HtmlIncludeSet::AddVariable(const WideString& name, std::unique_ptr<JsonValue> value) {
  variables_.push_back({name, std::move(value)});
}

void HtmlIncludeSet::AddStatement(const WideString& statement) { variables_.push_back({statement, nullptr}); }

void HtmlIncludeSet::Clear() {
  std::vector<HtmlIncludeEntry>().swap(styleSheets_);
  std::vector<HtmlIncludeEntry>().swap(scripts_);
  std::vector<HtmlScriptVariable>().swap(variables_);
  rawHtml_.FreeBuffer();
}

}  // namespace btd
