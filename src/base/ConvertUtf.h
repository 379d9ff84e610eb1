#pragma once
// UTF-8 / UTF-16 / UTF-32 conversions with the cursor-and-result interface of the Unicode consortium's
// classic conversion routines.
#include <cstdint>
#include <string>
#include <string_view>

namespace btd {

enum ConversionResult { conversionOK = 0, sourceExhausted = 1, targetExhausted = 2, sourceIllegal = 3 };
enum ConversionFlags { strictConversion = 0, lenientConversion = 1 };

using UTF8 = unsigned char;
using UTF16 = char16_t;
using UTF32 = char32_t;

ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                                    UTF16* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF16toUTF32(const UTF16** sourceStart, const UTF16* sourceEnd, UTF32** targetStart,
                                     UTF32* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF32toUTF16(const UTF32** sourceStart, const UTF32* sourceEnd, UTF16** targetStart,
                                     UTF16* targetEnd, ConversionFlags flags);
bool IsLegalUTF8(const UTF8* source, int length);
bool IsLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd);

// Whole-string conveniences (lenient: bad input becomes U+FFFD).
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
// Latin-1 widening / narrowing (each byte is the code point of the same value; above 0xFF gives '?').
std::u16string Latin1ToUtf16(std::string_view text);
std::string Utf16ToLatin1(std::u16string_view text);

}  // namespace btd
