#include "base/XmlEscape.h"

namespace btd {

void AppendXmlEscaped(std::u16string& out, std::u16string_view text, bool attribute) {
  for (char16_t c : text) {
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
  }
}

std::u16string XmlEscaped(std::u16string_view text, bool attribute) {
  std::u16string out;
  AppendXmlEscaped(out, text, attribute);
  return out;
}

void AppendCdata(std::u16string& out, std::u16string_view text) {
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
