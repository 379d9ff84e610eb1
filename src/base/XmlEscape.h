#pragma once
// Text into XML: escaped character data and CDATA sections that cannot end early. Characters XML 1.0
// does not allow in a document (C0 controls other than TAB, LF and CR, U+FFFE, U+FFFF, unpaired
// surrogates) are left out, so that every reader takes the file.
#include <string>
#include <string_view>

namespace btd {

// Escapes & < > (and " in attribute values).
void AppendXmlEscaped(std::u16string& out, std::u16string_view text, bool attribute = false);
std::u16string XmlEscaped(std::u16string_view text, bool attribute = false);
// "<![CDATA[text]]>", with every "]]>" inside split across two sections.
void AppendCdata(std::u16string& out, std::u16string_view text);
std::u16string Cdata(std::u16string_view text);

}  // namespace btd
