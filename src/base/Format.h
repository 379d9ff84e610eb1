#pragma once
// Locale-free printf engine. Every number that reaches a file, SQL text, URL or protocol sentence is
// formatted here, never through the C library's locale-dependent printf.
//
// Conversions: d i u o x X c s f F e E g G a A p %, flags "-+ #0", width and precision (also '*'),
// length modifiers hh h l ll L z j t and I64. In a wide format "%s" and "%ls" take char16_t text and
// "%S" / "%hs" take narrow (Latin-1) text; in a narrow format "%s" / "%hs" take narrow text and
// "%ls" / "%S" take char16_t text. "%c" in a wide format takes a char16_t promoted to int.
#include <cstdarg>
#include <string>
#include <string_view>

namespace btd {

void AppendFormatV(std::string& out, const char* fmt, va_list args);
void AppendFormatV(std::u16string& out, const char16_t* fmt, va_list args);
// Appends to the text in place, saving the temporary string of FormatNarrow.
void AppendFormat(std::string& out, const char* fmt, ...);

// Fast forms of the writers' hot conversions, byte for byte what the engine gives for the format named
// (to_chars without parsing a format or passing arguments through va_list):
void AppendInt(std::string& out, long long v);                                     // "%lld"
void AppendZeroPadded(std::string& out, long long v, int width);                   // "%0*lld"
void AppendSpacePadded(std::string& out, long long v, int width);                  // "%*lld"
void AppendFixed(std::string& out, double v, int precision);                       // "%.*f"
void AppendFixedZeroPadded(std::string& out, double v, int width, int precision);  // "%0*.*f"

std::string FormatNarrowV(const char* fmt, va_list args);
std::u16string FormatWideV(const char16_t* fmt, va_list args);
std::string FormatNarrow(const char* fmt, ...);
std::u16string FormatWide(const char16_t* fmt, ...);
// A string-table text with its first "%1" (or the marker given) replaced by the value; the text as it
// is when it holds no marker.
std::u16string FillArgument(std::u16string text, std::u16string_view value, std::u16string_view marker = u"%1");

// Locale-free number parsing: leading blanks, optional sign, digits; stops at the first character that
// does not fit (like atoi / atof in the C locale). 0 when nothing parses.
long long ParseInt64(const char* text, const char** end = nullptr);
long long ParseInt64(const char16_t* text, const char16_t** end = nullptr);
double ParseDouble(const char* text, const char** end = nullptr);
double ParseDouble(const char16_t* text, const char16_t** end = nullptr);

}  // namespace btd
