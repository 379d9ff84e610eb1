#include "base/XmlEscape.h"

namespace btd {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Calls emit for each character XML 1.0 allows (a surrogate pair as its two halves), in order.
template <class Emit>
void ForEachXmlChar(std::u16string_view text, Emit emit) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c)) {
      if (i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        emit(c);
        emit(text[++i]);
      }
      continue;
    }
    if (IsLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')) {
      continue;
    }
    emit(c);
  }
}

std::u16string XmlCharsOnly(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  ForEachXmlChar(text, [&](char16_t c) { out.push_back(c); });
  return out;
}

}  // namespace

void AppendXmlEscaped(std::u16string& out, std::u16string_view text, bool attribute) {
  ForEachXmlChar(text, [&](char16_t c) {
    switch (c) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'"':
        if (attribute) {
          out += u"&quot;";
        } else {
          out.push_back(c);
        }
        break;
      default:
        out.push_back(c);
    }
  });
}

std::u16string XmlEscaped(std::u16string_view text, bool attribute) {
  std::u16string out;
  AppendXmlEscaped(out, text, attribute);
  return out;
}

void AppendCdata(std::u16string& out, std::u16string_view raw) {
  // Left-out characters first: taking one out of "]]\x01>" makes a "]]>".
  const std::u16string kept = XmlCharsOnly(raw);
  const std::u16string_view text(kept);
  out += u"<![CDATA[";
  size_t from = 0;
  for (size_t p = text.find(u"]]>"); p != std::u16string_view::npos; p = text.find(u"]]>", from)) {
    // Close the section between "]]" and ">" and reopen it.
    out.append(text.substr(from, p + 2 - from));
    out += u"]]><![CDATA[";
    from = p + 2;
  }
  out.append(text.substr(from));
  out += u"]]>";
}

std::u16string Cdata(std::u16string_view text) {
  std::u16string out;
  AppendCdata(out, text);
  return out;
}

}  // namespace btd
