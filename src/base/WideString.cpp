#include "base/WideString.h"

#include <cstdarg>

#include "base/CStr.h"
#include "base/Format.h"
#include "base/StringTwins.h"

namespace btd {
namespace {

// Boundaries are kept as start/end pairs in a table of 8192 entries, so at most 4095 pieces come back.
constexpr int kMaxPieces = 4095;

bool IsIn(char16_t c, const char16_t* set) {
  for (const char16_t* p = set; *p; ++p) {
    if (*p == c) {
      return true;
    }
  }
  return false;
}

}  // namespace

WideString WideString::WideStringFromNarrow(const char* text) { return WideString(NarrowToWideStatic(text)); }

char16_t WideString::GetAt(int index) const { return twins::ClampedAt(s_, index); }

void WideString::AssignText(const char16_t* text) {
  if (!text) {
    s_.clear();
  } else {
    s_.assign(text);
  }
}

void WideString::AssignCount(const char16_t* text, int count) {
  if (!text || count <= 0) {
    s_.clear();
  } else {
    s_.assign(text, static_cast<size_t>(count));
  }
}

void WideString::AppendChar(char16_t c) {
  if (c != 0) {
    s_.push_back(c);
  }
}

void WideString::AppendText(const char16_t* text) {
  if (text) {
    s_.append(text);
  }
}

int WideString::Format(const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  s_ = FormatWideV(fmt, ap);
  va_end(ap);
  return GetLength();
}

int WideString::AppendFormat(const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AppendFormatV(s_, fmt, ap);
  va_end(ap);
  return GetLength();
}

int WideString::Find(const char16_t* text, int start) const { return twins::FindFrom(s_, text, start); }

WideString WideString::Mid(int start, int count) const { return WideString(twins::Mid(s_, start, count)); }

void WideString::Trim(char16_t c) {
  TrimRight(c);
  TrimLeft(c);
}

void WideString::TrimLeft(char16_t c) {
  size_t i = 0;
  while (i < s_.size() && s_[i] == c) {
    ++i;
  }
  s_.erase(0, i);
}

void WideString::TrimRight(char16_t c) {
  while (!s_.empty() && s_.back() == c) {
    s_.pop_back();
  }
}

void WideString::MakeLower() {
  for (char16_t& c : s_) {
    c = ToLowerAsciiW(c);
  }
}

void WideString::MakeLetterKey() {
  for (char16_t& c : s_) {
    c = CharToLowerLetterOrSpace(c);
  }
}

void WideString::Replace(const char16_t* pattern, const char16_t* replacement) {
  if (!pattern || !*pattern || s_.empty()) {
    return;
  }
  std::u16string_view pat(pattern);
  std::u16string_view rep(replacement ? replacement : u"");
  size_t pos = s_.find(pat);
  if (pos == std::u16string::npos) {
    return;
  }
  std::u16string out;
  size_t from = 0;
  while (pos != std::u16string::npos) {
    out.append(s_, from, pos - from);
    out.append(rep);
    from = pos + pat.size();
    pos = s_.find(pat, from);
  }
  out.append(s_, from, std::u16string::npos);
  s_.swap(out);
}

int WideString::SplitAny(std::vector<WideString>& out, const char16_t* delimiters) const {
  if (s_.empty() || !delimiters || !*delimiters) {
    return 0;
  }
  return twins::SplitAny(
      s_, out, [delimiters](char16_t c) { return IsIn(c, delimiters); }, kMaxPieces);
}

long WideString::ToInt() const { return s_.empty() ? 0 : WStrToLong(s_.c_str()); }

int WideString::EscapeHtmlLength() const {
  int n = 0;
  bool change = false;
  for (char16_t c : s_) {
    switch (c) {
      case u'\n':
        n += 6;
        change = true;
        break;
      case u'<':
      case u'>':
        n += 4;
        change = true;
        break;
      case u'&':
      case u'\'':
        n += 5;
        change = true;
        break;
      case u'"':
        n += 6;
        change = true;
        break;
      case u'\r':
        change = true;
        break;
      default:
        n += 1;
    }
  }
  return change ? n : 0;
}

int WideString::EscapeHtml() {
  if (s_.find_first_of(u"\n<>&\r\"'") == std::u16string::npos) {
    return 0;
  }
  std::u16string out;
  out.reserve(s_.size() + 16);
  for (char16_t c : s_) {
    switch (c) {
      case u'\n':
        out += u"<br />";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      // A bare ampersand would start an entity of the text's own making.
      case u'&':
        out += u"&amp;";
        break;
      // The text may stand in an attribute value (a rating picture's file name): no quote may end it.
      case u'"':
        out += u"&quot;";
        break;
      case u'\'':
        out += u"&#39;";
        break;
      case u'\r':
        break;
      default:
        out.push_back(c);
    }
  }
  s_.swap(out);
  return GetLength();
}

int WideString::EscapeJsLength() const {
  int n = 0;
  bool change = false;
  for (char16_t c : s_) {
    switch (c) {
      case u'"':
      case u'\'':
      case u'\\':
      case u'\t':
      case u'\n':
      case u'\r':
        n += 2;
        change = true;
        break;
      case u'<':
        n += 4;
        change = true;
        break;
      default:
        n += 1;
    }
  }
  return change ? n : 0;
}

int WideString::EscapeJs() {
  TrimRight(u'\n');
  TrimRight(u'\r');
  if (EscapeJsLength() == 0) {
    return 0;
  }
  std::u16string out;
  out.reserve(s_.size() + 8);
  for (char16_t c : s_) {
    switch (c) {
      case u'"':
      case u'\'':
      case u'\\':
        out.push_back(u'\\');
        out.push_back(c);
        break;
      case u'\t':
        out += u"\\t";
        break;
      case u'\n':
        out += u"\\n";
        break;
      case u'\r':
        out += u"\\r";
        break;
      // Inside an inline script block "</script" ends it and "<!--" with "<script" makes the browser
      // swallow the block's own end tag; no '<' at all leaves neither.
      case u'<':
        out += u"\\x3C";
        break;
      default:
        out.push_back(c);
    }
  }
  s_.swap(out);
  return GetLength();
}

int WideString::StripTagsLength() const {
  if (s_.find(u'>') == std::u16string::npos) {
    return 0;
  }
  int n = 0;
  bool inTag = false;
  for (char16_t c : s_) {
    if (c == u'>') {
      n += 2;
      inTag = false;
    } else if (c == u'<') {
      inTag = true;
    } else if (!inTag) {
      ++n;
    }
  }
  return n;
}

int WideString::StripTags() {
  if (StripTagsLength() == 0) {
    return 0;
  }
  std::u16string out;
  bool inTag = false;
  for (char16_t c : s_) {
    if (c == u'>') {
      out += u"\r\n";
      inTag = false;
    } else if (c == u'<') {
      inTag = true;
    } else if (!inTag) {
      out.push_back(c);
    }
  }
  s_.swap(out);
  return GetLength();
}

void WideString::Reserve(int n, bool keep) {
  if (!keep) {
    s_.clear();
  }
  if (n > 0) {
    s_.reserve(static_cast<size_t>(n));
  }
}

}  // namespace btd
