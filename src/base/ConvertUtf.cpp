#include "base/ConvertUtf.h"

#include <vector>

namespace btd {
namespace {

constexpr UTF32 kReplacement = 0xFFFD;
constexpr UTF32 kMaxLegal = 0x10FFFF;
constexpr UTF32 kSurHighStart = 0xD800, kSurHighEnd = 0xDBFF, kSurLowStart = 0xDC00, kSurLowEnd = 0xDFFF;

// Number of continuation bytes a lead byte announces (5- and 6-byte forms are recognised so that they
// can be rejected as illegal with the right length).
int TrailingBytes(UTF8 b) {
  if (b < 0xC0) {
    return 0;
  }
  if (b < 0xE0) {
    return 1;
  }
  if (b < 0xF0) {
    return 2;
  }
  if (b < 0xF8) {
    return 3;
  }
  if (b < 0xFC) {
    return 4;
  }
  return 5;
}

bool IsHigh(UTF32 c) { return c >= kSurHighStart && c <= kSurHighEnd; }
bool IsLow(UTF32 c) { return c >= kSurLowStart && c <= kSurLowEnd; }
bool IsSurrogate(UTF32 c) { return c >= kSurHighStart && c <= kSurLowEnd; }

int Utf8Length(UTF32 c) {
  if (c < 0x80) {
    return 1;
  }
  if (c < 0x800) {
    return 2;
  }
  if (c < 0x10000) {
    return 3;
  }
  return 4;
}

void PutUtf8(UTF32 c, int n, UTF8* t) {
  static const UTF8 kFirst[5] = {0, 0x00, 0xC0, 0xE0, 0xF0};
  for (int i = n - 1; i > 0; --i) {
    t[i] = static_cast<UTF8>((c & 0x3F) | 0x80);
    c >>= 6;
  }
  t[0] = static_cast<UTF8>(c | kFirst[n]);
}

UTF32 DecodeUtf8(const UTF8* s, int extra) {
  UTF32 c = s[0] & (0x7F >> (extra == 0 ? 0 : extra + 1));
  for (int i = 1; i <= extra; ++i) {
    c = (c << 6) | (s[i] & 0x3F);
  }
  return c;
}

// Decodes the sequence at s without moving past it; extra is its number of continuation bytes.
ConversionResult PeekUtf8(const UTF8* s, const UTF8* end, UTF32* c, int* extra) {
  *extra = TrailingBytes(*s);
  if (*extra >= end - s) {
    return sourceExhausted;
  }
  if (!IsLegalUTF8(s, *extra + 1)) {
    return sourceIllegal;
  }
  *c = DecodeUtf8(s, *extra);
  return conversionOK;
}

// Reads one code point from UTF-16; the surrogate checks are shared by the UTF-8 and UTF-32 targets.
ConversionResult ReadUtf16(const UTF16*& s, const UTF16* end, ConversionFlags flags, UTF32& out) {
  UTF32 c = *s++;
  if (IsHigh(c)) {
    if (s < end) {
      UTF32 c2 = *s;
      if (IsLow(c2)) {
        c = ((c - kSurHighStart) << 10) + (c2 - kSurLowStart) + 0x10000;
        ++s;
      } else if (flags == strictConversion) {
        --s;
        return sourceIllegal;
      }
    } else {
      --s;
      return sourceExhausted;
    }
  } else if (flags == strictConversion && IsLow(c)) {
    --s;
    return sourceIllegal;
  }
  out = c;
  return conversionOK;
}

}  // namespace

bool IsLegalUTF8(const UTF8* source, int length) {
  if (length < 1 || length > 4) {
    return false;
  }
  const UTF8* p = source + length;
  UTF8 a;
  switch (length) {
    case 4:
      if ((a = *--p) < 0x80 || a > 0xBF) {
        return false;
      }
      [[fallthrough]];
    case 3:
      if ((a = *--p) < 0x80 || a > 0xBF) {
        return false;
      }
      [[fallthrough]];
    case 2:
      if ((a = *--p) > 0xBF) {
        return false;
      }
      switch (*source) {
        case 0xE0:
          if (a < 0xA0) {
            return false;
          }
          break;
        case 0xED:  // U+D800..U+DFFF are surrogates, not characters
          if (a < 0x80 || a > 0x9F) {
            return false;
          }
          break;
        case 0xF0:
          if (a < 0x90) {
            return false;
          }
          break;
        case 0xF4:  // nothing above U+10FFFF
          if (a < 0x80 || a > 0x8F) {
            return false;
          }
          break;
        default:
          if (a < 0x80) {
            return false;
          }
      }
      [[fallthrough]];
    case 1:
      if (*source >= 0x80 && *source < 0xC2) {
        return false;
      }
  }
  return *source <= 0xF4;
}

bool IsLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd) {
  int length = TrailingBytes(*source) + 1;
  if (length > sourceEnd - source) {
    return false;
  }
  return IsLegalUTF8(source, length);
}

ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const UTF16* s = *sourceStart;
  UTF8* t = *targetStart;
  while (s < sourceEnd) {
    const UTF16* before = s;
    UTF32 c = 0;
    result = ReadUtf16(s, sourceEnd, flags, c);
    if (result != conversionOK) {
      break;
    }
    int n = Utf8Length(c);
    if (t + n > targetEnd) {
      s = before;
      result = targetExhausted;
      break;
    }
    PutUtf8(c, n, t);
    t += n;
  }
  *sourceStart = s;
  *targetStart = t;
  return result;
}

ConversionResult ConvertUTF16toUTF32(const UTF16** sourceStart, const UTF16* sourceEnd, UTF32** targetStart,
                                     UTF32* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const UTF16* s = *sourceStart;
  UTF32* t = *targetStart;
  while (s < sourceEnd) {
    const UTF16* before = s;
    UTF32 c = 0;
    result = ReadUtf16(s, sourceEnd, flags, c);
    if (result != conversionOK) {
      break;
    }
    if (t >= targetEnd) {
      s = before;
      result = targetExhausted;
      break;
    }
    *t++ = c;
  }
  *sourceStart = s;
  *targetStart = t;
  return result;
}

ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                                    UTF16* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const UTF8* s = *sourceStart;
  UTF16* t = *targetStart;
  while (s < sourceEnd) {
    int extra = 0;
    UTF32 c = 0;
    result = PeekUtf8(s, sourceEnd, &c, &extra);
    if (result != conversionOK) {
      break;
    }
    if (t >= targetEnd) {
      result = targetExhausted;
      break;
    }
    if (c <= 0xFFFF) {
      if (IsSurrogate(c)) {
        if (flags == strictConversion) {
          result = sourceIllegal;
          break;
        }
        *t++ = static_cast<UTF16>(kReplacement);
      } else {
        *t++ = static_cast<UTF16>(c);
      }
    } else if (c > kMaxLegal) {
      if (flags == strictConversion) {
        result = sourceIllegal;
        break;
      }
      *t++ = static_cast<UTF16>(kReplacement);
    } else {
      if (t + 1 >= targetEnd) {
        result = targetExhausted;
        break;
      }
      c -= 0x10000;
      *t++ = static_cast<UTF16>((c >> 10) + kSurHighStart);
      *t++ = static_cast<UTF16>((c & 0x3FF) + kSurLowStart);
    }
    s += extra + 1;
  }
  *sourceStart = s;
  *targetStart = t;
  return result;
}

ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const UTF8* s = *sourceStart;
  UTF32* t = *targetStart;
  while (s < sourceEnd) {
    int extra = 0;
    UTF32 c = 0;
    result = PeekUtf8(s, sourceEnd, &c, &extra);
    if (result != conversionOK) {
      break;
    }
    if (t >= targetEnd) {
      result = targetExhausted;
      break;
    }
    if (c <= kMaxLegal) {
      if (IsSurrogate(c)) {
        if (flags == strictConversion) {
          result = sourceIllegal;
          break;
        }
        *t++ = kReplacement;
      } else {
        *t++ = c;
      }
    } else {
      result = sourceIllegal;
      *t++ = kReplacement;
    }
    s += extra + 1;
  }
  *sourceStart = s;
  *targetStart = t;
  return result;
}

ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const UTF32* s = *sourceStart;
  UTF8* t = *targetStart;
  while (s < sourceEnd) {
    UTF32 c = *s++;
    if (flags == strictConversion && IsSurrogate(c)) {
      --s;
      result = sourceIllegal;
      break;
    }
    int n;
    if (c <= kMaxLegal) {
      n = Utf8Length(c);
    } else {
      n = 3;
      c = kReplacement;
      result = sourceIllegal;
    }
    if (t + n > targetEnd) {
      --s;
      result = targetExhausted;
      break;
    }
    PutUtf8(c, n, t);
    t += n;
  }
  *sourceStart = s;
  *targetStart = t;
  return result;
}

ConversionResult ConvertUTF32toUTF16(const UTF32** sourceStart, const UTF32* sourceEnd, UTF16** targetStart,
                                     UTF16* targetEnd, ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const UTF32* s = *sourceStart;
  UTF16* t = *targetStart;
  while (s < sourceEnd) {
    if (t >= targetEnd) {
      result = targetExhausted;
      break;
    }
    UTF32 c = *s++;
    if (c <= 0xFFFF) {
      if (IsSurrogate(c)) {
        if (flags == strictConversion) {
          --s;
          result = sourceIllegal;
          break;
        }
        *t++ = static_cast<UTF16>(kReplacement);
      } else {
        *t++ = static_cast<UTF16>(c);
      }
    } else if (c > kMaxLegal) {
      if (flags == strictConversion) {
        --s;
        result = sourceIllegal;
        break;
      }
      *t++ = static_cast<UTF16>(kReplacement);
    } else {
      if (t + 1 >= targetEnd) {
        --s;
        result = targetExhausted;
        break;
      }
      c -= 0x10000;
      *t++ = static_cast<UTF16>((c >> 10) + kSurHighStart);
      *t++ = static_cast<UTF16>((c & 0x3FF) + kSurLowStart);
    }
  }
  *sourceStart = s;
  *targetStart = t;
  return result;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  size_t i = 0;
  while (i < text.size()) {
    UTF32 c = text[i++];
    if (IsHigh(c) && i < text.size() && IsLow(text[i])) {
      c = ((c - kSurHighStart) << 10) + (text[i++] - kSurLowStart) + 0x10000;
    } else if (IsSurrogate(c)) {
      c = kReplacement;
    }
    UTF8 buf[4];
    int n = Utf8Length(c);
    PutUtf8(c, n, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const UTF8* s = reinterpret_cast<const UTF8*>(text.data());
  const UTF8* end = s + text.size();
  while (s < end) {
    int extra = TrailingBytes(*s);
    if (extra >= end - s || !IsLegalUTF8(s, extra + 1)) {
      // One bad byte becomes one replacement character; resynchronise at the next byte.
      out.push_back(static_cast<char16_t>(kReplacement));
      ++s;
      continue;
    }
    UTF32 c = DecodeUtf8(s, extra);
    s += extra + 1;
    if (c > 0xFFFF) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>((c >> 10) + kSurHighStart));
      out.push_back(static_cast<char16_t>((c & 0x3FF) + kSurLowStart));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::u16string Latin1ToUtf16(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  }
  return out;
}

std::string Utf16ToLatin1(std::u16string_view text) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    out[i] = text[i] <= 0xFF ? static_cast<char>(text[i]) : '?';
  }
  return out;
}

}  // namespace btd
