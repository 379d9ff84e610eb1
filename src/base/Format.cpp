/*
 * Turns printf-style formats and numbers into text, and text back into numbers, without consulting
 * the C locale. The engine reads one directive at a time into a Spec, pulls the matching argument
 * from the va_list, and hands both to an integer, float or text writer that appends to the
 * caller's string. Fixed notation first tries exact integer arithmetic and falls back to
 * std::to_chars. The direct append functions skip format parsing for ordinary input and return to
 * the engine for cases such as NaN or a negative width. Output and parsing code is templated, so
 * char and char16_t share the same rules.
 */
#include "base/Format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace btd {
namespace {

// One parsed directive. A fresh one is made per '%', so flags never carry over to the next
// directive.
struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  // -1 means no precision was given, which differs from 0: "%f" prints six decimals, "%.0f" none.
  int precision = -1;
  // Decides which type va_arg reads, so it must match what the caller passed; "I64" is stored as
  // kLL.
  enum Len { kNone, kHH, kH, kL, kLL, kBigL, kZ, kJ, kT } len = kNone;
  char conv = 0;
};

// Appends text (narrow ASCII) as either char or char16_t.
template <class Ch>
void AppendAscii(std::basic_string<Ch>& out, const char* s, size_t n) {
  // The single-byte case can append in bulk; the wide case converts unit by unit, going through
  // unsigned char so that a byte above 0x7F is not sign-extended.
  if constexpr (sizeof(Ch) == 1) {
    out.append(s, n);
  } else {
    const size_t at = out.size();
    out.resize(at + n);
    for (size_t i = 0; i < n; ++i) {
      out[at + i] = static_cast<Ch>(static_cast<unsigned char>(s[i]));
    }
  }
}

// A zero or negative count appends nothing.
template <class Ch>
void Pad(std::basic_string<Ch>& out, int count, Ch c) {
  for (int i = 0; i < count; ++i) {
    out.push_back(c);
  }
}

// Lays out sign/prefix + digits within the field width.
template <class Ch>
void EmitNumber(std::basic_string<Ch>& out, const Spec& sp, const char* prefix, const char* digits, size_t ndigits,
                bool allowZeroPad) {
  // The prefix (sign, "0x") is kept apart from the digits because zero padding has to go between
  // the two. "%+06d" of 42 has total 3 and padding 3, giving "+00042", while blanks would go
  // before the sign.
  size_t plen = std::strlen(prefix);
  int total = static_cast<int>(plen + ndigits);
  int padding = sp.width > total ? sp.width - total : 0;
  // Tested first, so '-' overrides '0' when both flags are given.
  if (sp.left) {
    AppendAscii(out, prefix, plen);
    AppendAscii(out, digits, ndigits);
    Pad(out, padding, static_cast<Ch>(' '));
  } else if (sp.zero && allowZeroPad) {
    AppendAscii(out, prefix, plen);
    Pad(out, padding, static_cast<Ch>('0'));
    AppendAscii(out, digits, ndigits);
  } else {
    Pad(out, padding, static_cast<Ch>(' '));
    AppendAscii(out, prefix, plen);
    AppendAscii(out, digits, ndigits);
  }
}

// Only one of sv and uv counts, chosen by isSigned; callers pass 0 for the other. 'p' arrives here
// as an unsigned value.
template <class Ch>
void FormatInteger(std::basic_string<Ch>& out, const Spec& sp, bool isSigned, long long sv, unsigned long long uv) {
  // Ample for any base used here: 64 bits take at most 22 digits in octal.
  char buf[80];
  bool negative = false;
  unsigned long long mag = uv;
  if (isSigned) {
    negative = sv < 0;
    // Negated as unsigned because the smallest long long has no positive counterpart; modulo 2^64
    // the subtraction yields exactly 2^63.
    mag = negative ? 0ULL - static_cast<unsigned long long>(sv) : static_cast<unsigned long long>(sv);
  }
  int base = 10;
  if (sp.conv == 'o') {
    base = 8;
  } else if (sp.conv == 'x' || sp.conv == 'X' || sp.conv == 'p') {
    base = 16;
  }
  size_t n = 0;
  // Zero with an explicit precision of 0 has no digits at all, so "%.0d" of 0 adds only sign and
  // padding.
  if (!(sp.precision == 0 && mag == 0)) {
    auto r = std::to_chars(buf, buf + sizeof buf, mag, base);
    n = static_cast<size_t>(r.ptr - buf);
  }
  if (sp.conv == 'X') {
    for (size_t i = 0; i < n; ++i) {
      if (buf[i] >= 'a' && buf[i] <= 'f') {
        buf[i] = static_cast<char>(buf[i] - 32);
      }
    }
  }
  // The digits with their leading zeros; a precision too long for the stack takes the heap.
  const size_t zeros = sp.precision > static_cast<int>(n) ? static_cast<size_t>(sp.precision) - n : 0;
  char local[128];
  std::string heap;
  char* digits = local;
  // The extra 1 is the spare slot for the octal zero. "%.5d" of 42 has n = 2 and zeros = 3, and
  // the buffer becomes "0" + "000" + "42".
  if (zeros + n + 1 > sizeof local) {
    heap.resize(zeros + n + 1);
    digits = heap.data();
  }
  size_t ndigits = 0;
  // '#' with 'o' needs a leading 0: room is kept for it in front.
  digits[ndigits++] = '0';
  std::memset(digits + ndigits, '0', zeros);
  std::memcpy(digits + ndigits + zeros, buf, n);
  ndigits += zeros + n;
  // Skips the spare zero; the octal branch below takes it back by stepping one to the left.
  const char* first = digits + 1;
  size_t count = ndigits - 1;
  // Signs occur only for signed decimals and "0x" only for unsigned calls, so at most two
  // characters are used and the zero fill keeps the terminator that EmitNumber's strlen needs.
  char prefix[4] = {0};
  int pl = 0;
  if (negative) {
    prefix[pl++] = '-';
  } else if (isSigned && sp.plus) {
    prefix[pl++] = '+';
  } else if (isSigned && sp.space) {
    prefix[pl++] = ' ';
  }
  if (sp.alt || sp.conv == 'p') {
    // The zero is added only when the digits do not already start with one: "%#o" of 8 gives
    // "010", and "%#.3o" of 8 is "010" from its precision alone. It also turns the empty digits of
    // "%#.0o" of 0 into "0".
    if (sp.conv == 'o' && (count == 0 || first[0] != '0')) {
      --first;
      ++count;
    } else if ((sp.conv == 'x' || sp.conv == 'p') && (mag != 0 || sp.conv == 'p')) {
      prefix[pl++] = '0';
      prefix[pl++] = 'x';
    } else if (sp.conv == 'X' && mag != 0) {
      prefix[pl++] = '0';
      prefix[pl++] = 'X';
    }
  }
  // An explicit precision disables the '0' flag for integers: "%05.2d" of 7 is "   07".
  EmitNumber(out, sp, prefix, first, count, sp.precision < 0);
}

// The index is the exponent. The table serves both as the scale for a number of decimals and as
// the thresholds for counting whole digits.
constexpr uint64_t kPowersOfTen[] = {1ULL,
                                     10ULL,
                                     100ULL,
                                     1000ULL,
                                     10000ULL,
                                     100000ULL,
                                     1000000ULL,
                                     10000000ULL,
                                     100000000ULL,
                                     1000000000ULL,
                                     10000000000ULL,
                                     100000000000ULL,
                                     1000000000000ULL,
                                     10000000000000ULL,
                                     100000000000000ULL,
                                     1000000000000000ULL,
                                     10000000000000000ULL,
                                     100000000000000000ULL,
                                     1000000000000000000ULL,
                                     10000000000000000000ULL};
constexpr int kMaxExactPrecision = 19;  // 10^19 is the last power of ten below 2^64

// The two digits of k stand at offset 2k, so 37 is copied from offset 74. Each division by 100
// then yields two characters.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of v, written backwards so that they end just before end.
template <class U>
void PutDigitsBefore(char* end, U v) {
  // 12345 writes "45", then "23", then the single "1". There is no bounds check: the caller must
  // have counted the digits exactly, or the text will not start where expected.
  while (v >= 100) {
    const size_t pair = static_cast<size_t>(v % 100) * 2;
    v /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + pair, 2);
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + static_cast<size_t>(v) * 2, 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
}

// Exactly count digits of v (v below 10^count), leading zeros kept, ending just before end.
template <class U>
void PutPaddedDigitsBefore(char* end, U v, int count) {
  // 7 with count 3 writes "07" and then "0", giving "007". A value with more than count digits
  // would leave a remainder that is no single digit.
  for (; count >= 2; count -= 2) {
    const size_t pair = static_cast<size_t>(v % 100) * 2;
    v /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + pair, 2);
  }
  if (count == 1) {
    *--end = static_cast<char>('0' + v);
  }
}

#if defined(__SIZEOF_INT128__)
// |v| in fixed notation in one pass, without the general converter: the exact binary value
// m * 2^e times 10^precision, rounded half to even, as printf rounds. 128 bits hold every product
// (m below 2^53, 10^19 below 2^64). False, nothing written, for a precision above 19 or |v| of 2^64
// or more; buf holds at least 41 bytes.
bool ExactFixedDigits(double v, int precision, char* buf, size_t* n) {
  using U128 = unsigned __int128;
  // Also keeps the index into kPowersOfTen within the table.
  if (precision < 0 || precision > kMaxExactPrecision) {
    return false;
  }
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  // The mask drops the sign bit, so the result is always the magnitude; callers write the minus
  // themselves.
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0x7ff) {
    return false;  // not finite
  }
  // Zero and subnormals have no implicit leading bit and share this fixed exponent.
  int e = -1074;
  if (biased != 0) {
    // A normal number gets its implicit bit back; 1075 is the bias 1023 plus the 52 fraction bits.
    // For 1.0, biased is 1023, so e = -52 and m = 2^52.
    m |= uint64_t{1} << 52;
    e = biased - 1075;
  }
  const uint64_t scale = kPowersOfTen[precision];
  uint64_t whole = 0, fraction = 0;  // the digits before and after the point
  if (m != 0 && e >= 0) {
    // With e >= 0 the value is normal and m is at least 2^52, so a shift of 12 would reach 2^64; a
    // shift of 11 still fits.
    if (e > 11) {
      return false;
    }
    whole = m << e;  // an integer below 2^64
  } else if (m != 0) {
    const int s = -e;  // v = m / 2^s
    U128 scaled = 0;   // the part below the point times 10^precision, over 2^s
    // For 2.5 without decimals s is 51: whole is 2, the remainder 2^50 is exactly half, and since
    // 2 is even the result stays "2". 3.5 has the odd whole part 3 and becomes "4".
    if (s < 64) {
      whole = m >> s;
      scaled = static_cast<U128>(m & ((uint64_t{1} << s) - 1)) * scale;
    } else {
      // m is below 2^53, so the whole part is zero here; shifting a 64-bit value by 64 or more
      // would be undefined.
      scaled = static_cast<U128>(m) * scale;
    }
    // Rounded up when the rest past the last digit is above half its unit, or half and the last digit
    // (the fraction's, or the whole part's without decimals) odd.
    auto roundsUp = [&](auto rest, auto half) {
      return rest > half || (rest == half && ((precision == 0 ? whole : fraction) & 1) != 0);
    };
    bool up = false;
    // A shift by 128 or more would be undefined as well; fraction then keeps its 0.
    if (s < 128) {
      fraction = static_cast<uint64_t>(scaled >> s);
    }
    if (s < 64) {
      // The usual case (|v| of 2^-11 and more): the rest fits 64 bits.
      up = roundsUp(static_cast<uint64_t>(scaled) & ((uint64_t{1} << s) - 1), uint64_t{1} << (s - 1));
    } else if (s < 128) {
      // From 2^-128 the value is below 2^-11 of the last digit's unit (scaled < 2^117): it rounds to 0.
      up = roundsUp(scaled & ((U128{1} << s) - 1), U128{1} << (s - 1));
    }
    // A round-up can run over into the whole part: 9.996 with two decimals has fraction 99, which
    // becomes 100, equals scale, and turns into 10.00. Without decimals scale is 1, so every
    // round-up carries this way.
    if (up && ++fraction == scale) {
      fraction = 0;
      ++whole;
    }
  }
  // Starts at 1 so that zero still prints one digit. The index test comes first because a 20-digit
  // whole part would otherwise read past the table.
  int wholeDigits = 1;
  while (wholeDigits <= kMaxExactPrecision && whole >= kPowersOfTen[wholeDigits]) {
    ++wholeDigits;
  }
  // 32-bit division is the cheaper where the numbers fit (most whole parts, up to nine decimals).
  if (whole <= UINT32_MAX) {
    PutDigitsBefore(buf + wholeDigits, static_cast<uint32_t>(whole));
  } else {
    PutDigitsBefore(buf + wholeDigits, whole);
  }
  size_t at = static_cast<size_t>(wholeDigits);
  if (precision > 0) {
    buf[at++] = '.';
    at += static_cast<size_t>(precision);
    // Nine decimals stay below 10^9 and so fit 32 bits.
    if (precision <= 9) {
      PutPaddedDigitsBefore(buf + at, static_cast<uint32_t>(fraction), precision);
    } else if (precision <= 17) {
      // Two 32-bit halves are cheaper than 64-bit division (coordinates have ten decimals).
      PutPaddedDigitsBefore(buf + at, static_cast<uint32_t>(fraction % 100000000u), 8);
      // The leading digits end eight places before the end. With 17 decimals nine of them remain,
      // the most that 32 bits can hold for certain, hence the limit of 17.
      PutPaddedDigitsBefore(buf + at - 8, static_cast<uint32_t>(fraction / 100000000u), precision - 8);
    } else {
      PutPaddedDigitsBefore(buf + at, fraction, precision);
    }
  }
  *n = at;
  return true;
}
#else
// Without a 128-bit type this always declines, and the callers go on to std::to_chars.
bool ExactFixedDigits(double, int, char*, size_t*) { return false; }
#endif

template <class Ch>
void FormatFloat(std::basic_string<Ch>& out, const Spec& sp, double v) {
  char prefix[2] = {0};
  // signbit rather than v < 0, so that negative zero keeps its minus, as in "-0.000000".
  bool negative = std::signbit(v);
  double mag = std::fabs(v);
  if (negative) {
    prefix[0] = '-';
  } else if (sp.plus) {
    prefix[0] = '+';
  } else if (sp.space) {
    prefix[0] = ' ';
  }
  bool upper = sp.conv == 'F' || sp.conv == 'E' || sp.conv == 'G' || sp.conv == 'A';
  if (std::isnan(v) || std::isinf(v)) {
    const char* t = std::isnan(v) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    // Zero padding is refused for these words: "%06f" of infinity is "   inf".
    EmitNumber(out, sp, prefix, t, 3, false);
    return;
  }
  int prec = sp.precision < 0 ? 6 : sp.precision;
  std::chars_format fmt = std::chars_format::fixed;
  // Setting this bit lower-cases an ASCII letter, so each conversion is tested once and upper
  // decides the case at the end.
  char lower = static_cast<char>(sp.conv | 0x20);
  if (lower == 'e') {
    fmt = std::chars_format::scientific;
  } else if (lower == 'g') {
    fmt = std::chars_format::general;
    // For 'g' the precision counts significant digits, and 0 is taken as 1.
    if (prec == 0) {
      prec = 1;
    }
  } else if (lower == 'a') {
    fmt = std::chars_format::hex;
  }
  // At most 309 + 1 + 64 = 374 characters, below the size of local. '#' is left to the slower path
  // because it may have to add a point or zeros.
  if (!sp.alt && (lower == 'f' || lower == 'e') && prec <= 64) {
    // The writers' hot case: plain fixed or exponent notation, laid out from the stack. 309 digits of
    // DBL_MAX, the point and the precision fit.
    char local[400];
    size_t n = 0;
    std::to_chars_result fast{local, std::errc()};
    // The exact form declines magnitudes of 2^64 or more and precisions above 19, having written
    // nothing, so the converter can reuse the same buffer.
    if (lower == 'f' && ExactFixedDigits(mag, prec, local, &n)) {
      fast.ptr = local + n;
    } else {
      fast = std::to_chars(local, local + sizeof local, mag, fmt, prec);
    }
    if (fast.ec == std::errc()) {
      n = static_cast<size_t>(fast.ptr - local);
      if (upper) {
        for (size_t i = 0; i < n; ++i) {
          if (local[i] >= 'a' && local[i] <= 'z') {
            local[i] = static_cast<char>(local[i] - 32);
          }
        }
      }
      EmitNumber(out, sp, prefix, local, n, true);
      return;
    }
  }
  // Large enough for fixed notation of DBL_MAX with a long precision.
  std::string buf(static_cast<size_t>(330 + prec), '\0');
  std::to_chars_result r;
  // Hex without a precision means as many digits as the exact value needs, which only the overload
  // without a precision gives; the default of 6 must not apply.
  if (lower == 'a' && sp.precision < 0) {
    r = std::to_chars(buf.data(), buf.data() + buf.size(), mag, fmt);
  } else {
    r = std::to_chars(buf.data(), buf.data() + buf.size(), mag, fmt, prec);
  }
  if (r.ec != std::errc()) {
    buf.assign(1, '0');
  } else {
    buf.resize(static_cast<size_t>(r.ptr - buf.data()));
  }
  if (lower == 'g' && sp.alt) {
    // '#' keeps trailing zeros: redo with the significant-digit count made explicit.
    bool hasExp = buf.find('e') != std::string::npos;
    // The exponent is set aside so that the zeros go onto the mantissa: "1e+10" becomes "1.", is
    // filled to six digits, and ends as "1.00000e+10".
    std::string mant = hasExp ? buf.substr(0, buf.find('e')) : buf;
    std::string exp = hasExp ? buf.substr(buf.find('e')) : std::string();
    if (mant.find('.') == std::string::npos) {
      mant += '.';
    }
    int sig = 0;
    bool started = false;
    for (char c : mant) {
      if (c >= '0' && c <= '9') {
        if (c != '0') {
          started = true;
        }
        // Leading zeros are not significant: 0.001 counts as one digit and is filled to
        // "0.00100000".
        if (started) {
          ++sig;
        }
      }
    }
    // Zero has no significant digit of its own, so its "0" counts as the first and "%#g" gives
    // "0.00000".
    if (!started) {
      sig = 1;
    }
    while (sig < prec) {
      mant += '0';
      ++sig;
    }
    buf = mant + exp;
  } else if (sp.alt && buf.find('.') == std::string::npos && lower != 'a') {
    size_t e = buf.find('e');
    if (e == std::string::npos) {
      buf += '.';
    } else {
      // The point belongs before the exponent: "%#.0e" of 5 gives "5.e+00".
      buf.insert(e, 1, '.');
    }
  }
  if (lower == 'a') {
    buf.insert(0, "0x");
  }
  if (upper) {
    for (char& c : buf) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 32);
      }
    }
  }
  EmitNumber(out, sp, prefix, buf.data(), buf.size(), true);
}

// Each source unit yields exactly one output unit, so the count n serves for the padding even when
// source and output widths differ.
template <class Ch, class SrcCh>
void EmitText(std::basic_string<Ch>& out, const Spec& sp, const SrcCh* s) {
  static const SrcCh kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
  // A null pointer is shown as "(null)"; precision and width apply to it as to other text.
  if (!s) {
    s = kNull;
  }
  size_t n = 0;
  while (s[n] && (sp.precision < 0 || n < static_cast<size_t>(sp.precision))) {
    ++n;
  }
  int padding = sp.width > static_cast<int>(n) ? sp.width - static_cast<int>(n) : 0;
  if (!sp.left) {
    Pad(out, padding, static_cast<Ch>(' '));
  }
  for (size_t i = 0; i < n; ++i) {
    if constexpr (sizeof(Ch) == 1 && sizeof(SrcCh) == 2) {
      char16_t c = s[i];
      // Units up to 0xFF pass through as Latin-1 bytes, others become '?'. A surrogate pair is two
      // units and gives two question marks.
      out.push_back(c <= 0xFF ? static_cast<Ch>(c) : static_cast<Ch>('?'));
    } else if constexpr (sizeof(Ch) == 2 && sizeof(SrcCh) == 1) {
      // Through unsigned char, so that byte 0xE9 becomes U+00E9 and not 0xFFE9 where char is
      // signed.
      out.push_back(static_cast<Ch>(static_cast<unsigned char>(s[i])));
    } else {
      out.push_back(static_cast<Ch>(s[i]));
    }
  }
  if (sp.left) {
    Pad(out, padding, static_cast<Ch>(' '));
  }
}

// Appends behind whatever out already holds. Arguments are taken from ap strictly in the order of
// the directives, '*' values before the value they modify; va_end stays with the function that
// called va_start.
template <class Ch>
void FormatImpl(std::basic_string<Ch>& out, const Ch* f, va_list ap) {
  if (!f) {
    return;
  }
  constexpr bool kWide = sizeof(Ch) == 2;
  while (*f) {
    if (*f != '%') {
      // A run of plain text in one append.
      const Ch* run = f;
      while (*f && *f != '%') {
        ++f;
      }
      out.append(run, static_cast<size_t>(f - run));
      continue;
    }
    ++f;
    if (*f == '%') {
      out.push_back(*f++);
      continue;
    }
    Spec sp;
    // Flags may come in any order and repeat. A leading '0' is consumed here, so the width digits
    // below never start with it.
    for (;; ++f) {
      if (*f == '-') {
        sp.left = true;
      } else if (*f == '+') {
        sp.plus = true;
      } else if (*f == ' ') {
        sp.space = true;
      } else if (*f == '#') {
        sp.alt = true;
      } else if (*f == '0') {
        sp.zero = true;
      } else {
        break;
      }
    }
    if (*f == '*') {
      sp.width = va_arg(ap, int);
      // A negative '*' width means left alignment: -8 acts like "%-8".
      if (sp.width < 0) {
        sp.left = true;
        sp.width = -sp.width;
      }
      ++f;
    } else {
      while (*f >= '0' && *f <= '9') {
        sp.width = sp.width * 10 + (*f++ - '0');
      }
    }
    if (*f == '.') {
      ++f;
      // A point without digits means precision 0, not the default.
      sp.precision = 0;
      if (*f == '*') {
        sp.precision = va_arg(ap, int);
        // A negative '*' precision counts as not given.
        if (sp.precision < 0) {
          sp.precision = -1;
        }
        ++f;
      } else {
        while (*f >= '0' && *f <= '9') {
          sp.precision = sp.precision * 10 + (*f++ - '0');
        }
      }
    }
    bool narrowText = false, wideText = false;
    // The two-letter forms are tested before the one-letter ones; otherwise "hh" would match as
    // 'h' and its second letter would be taken for the conversion.
    if (f[0] == 'h' && f[1] == 'h') {
      sp.len = Spec::kHH;
      f += 2;
    } else if (f[0] == 'h') {
      sp.len = Spec::kH;
      // Matters only for text and characters, as in "%hs"; integers look at sp.len instead.
      narrowText = true;
      ++f;
    } else if (f[0] == 'l' && f[1] == 'l') {
      sp.len = Spec::kLL;
      f += 2;
    } else if (f[0] == 'l') {
      sp.len = Spec::kL;
      wideText = true;
      ++f;
    } else if (f[0] == 'L') {
      sp.len = Spec::kBigL;
      ++f;
    } else if (f[0] == 'z') {
      sp.len = Spec::kZ;
      ++f;
    } else if (f[0] == 'j') {
      sp.len = Spec::kJ;
      ++f;
    } else if (f[0] == 't') {
      sp.len = Spec::kT;
      ++f;
    } else if (f[0] == 'I' && f[1] == '6' && f[2] == '4') {
      sp.len = Spec::kLL;
      f += 3;
    }
    // The format ended inside a directive: the unfinished part is dropped and the loop ends, so
    // "100%" gives "100".
    if (!*f) {
      break;
    }
    sp.conv = static_cast<char>(*f++);
    switch (sp.conv) {
      case 'd':
      case 'i': {
        long long v;
        switch (sp.len) {
          case Spec::kLL:
          case Spec::kJ:
            v = va_arg(ap, long long);
            break;
          case Spec::kL:
            v = va_arg(ap, long);
            break;
          case Spec::kZ:
          case Spec::kT:
            v = static_cast<long long>(va_arg(ap, ptrdiff_t));
            break;
          case Spec::kHH:
            // Small types arrive promoted to int, so they are read as int and then cut back: 300
            // under "%hhd" prints 44.
            v = static_cast<signed char>(va_arg(ap, int));
            break;
          case Spec::kH:
            v = static_cast<short>(va_arg(ap, int));
            break;
          default:
            v = va_arg(ap, int);
        }
        FormatInteger(out, sp, true, v, 0);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        unsigned long long v;
        switch (sp.len) {
          case Spec::kLL:
          case Spec::kJ:
            v = va_arg(ap, unsigned long long);
            break;
          case Spec::kL:
            v = va_arg(ap, unsigned long);
            break;
          case Spec::kZ:
          case Spec::kT:
            v = va_arg(ap, size_t);
            break;
          case Spec::kHH:
            // Cutting back to the unsigned type makes -1 print as 255 under "%hhu".
            v = static_cast<unsigned char>(va_arg(ap, unsigned int));
            break;
          case Spec::kH:
            v = static_cast<unsigned short>(va_arg(ap, unsigned int));
            break;
          default:
            v = va_arg(ap, unsigned int);
        }
        FormatInteger(out, sp, false, 0, v);
        break;
      }
      case 'p': {
        void* p = va_arg(ap, void*);
        FormatInteger(out, sp, false, 0, reinterpret_cast<uintptr_t>(p));
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        // A long double must be read as one to keep the argument list in step, but it is formatted
        // with the precision of double.
        double v = sp.len == Spec::kBigL ? static_cast<double>(va_arg(ap, long double)) : va_arg(ap, double);
        FormatFloat(out, sp, v);
        break;
      }
      case 'c':
      case 'C': {
        int c = va_arg(ap, int);
        Spec t = sp;
        // Precision has no meaning for a character; left in place, "%.0c" would print nothing.
        t.precision = -1;
        if constexpr (kWide) {
          char16_t s[2] = {static_cast<char16_t>(narrowText ? (c & 0xFF) : c), 0};
          // EmitText stops at a zero unit, so a zero character is appended directly and takes up
          // one column of the width.
          if (s[0] == 0) {
            Pad(out, sp.width > 1 ? sp.width - 1 : 0, static_cast<Ch>(' '));
            out.push_back(0);
          } else {
            EmitText(out, t, s);
          }
        } else {
          char s[2] = {static_cast<char>(c), 0};
          if (s[0] == 0) {
            Pad(out, sp.width > 1 ? sp.width - 1 : 0, static_cast<Ch>(' '));
            out.push_back(0);
          } else {
            EmitText(out, t, s);
          }
        }
        break;
      }
      case 's':
      case 'S': {
        bool wide;
        // 'S' means the width opposite to the format's own and is decided before the h and l
        // modifiers, which therefore do not affect it.
        if (sp.conv == 'S') {
          wide = !kWide;
        } else if (narrowText) {
          wide = false;
        } else if (wideText) {
          wide = true;
        } else {
          wide = kWide;
        }
        if (wide) {
          EmitText(out, sp, va_arg(ap, const char16_t*));
        } else {
          EmitText(out, sp, va_arg(ap, const char*));
        }
        break;
      }
      case 'n': {
        int* p = va_arg(ap, int*);
        if (p) {
          *p = static_cast<int>(out.size());
        }
        break;
      }
      // No argument is consumed here, so later directives still line up with theirs.
      default:
        // Unknown conversion: written back as it stood.
        out.push_back('%');
        out.push_back(static_cast<Ch>(sp.conv));
        break;
    }
  }
}

template <class Ch>
long long ParseIntImpl(const Ch* s, const Ch** end) {
  const Ch* p = s;
  if (!p) {
    if (end) {
      *end = s;
    }
    return 0;
  }
  // The range from tab to carriage return also covers newline, vertical tab and form feed.
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
    ++p;
  }
  bool neg = false;
  if (*p == '+' || *p == '-') {
    neg = *p == '-';
    ++p;
  }
  // Remembered to tell a number from a lone sign or no digits at all, where end goes back to s,
  // before the skipped blanks.
  const Ch* digits = p;
  // The magnitude saturates one beyond INT64_MIN's, so that neither the sum nor the sign can overflow.
  constexpr unsigned long long kMinMagnitude = 1ULL << 63;
  unsigned long long v = 0;
  while (*p >= '0' && *p <= '9') {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    // Once above 2^63 the value stays at 2^63 + 1, and the remaining digits are still consumed so
    // that end lands behind the whole number. For "9223372036854775808" the last step has v equal
    // to the limit 922337203685477580, so exactly 2^63 is still reached.
    v = v > (kMinMagnitude - digit) / 10 ? kMinMagnitude + 1 : v * 10 + digit;
    ++p;
  }
  if (p == digits) {
    if (end) {
      *end = s;
    }
    return 0;
  }
  if (end) {
    *end = p;
  }
  if (neg) {
    // 2^63 itself is the magnitude of INT64_MIN but cannot be converted and negated as a long
    // long, so it is returned directly along with everything larger.
    return v >= kMinMagnitude ? INT64_MIN : -static_cast<long long>(v);
  }
  return v > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<long long>(v);
}

template <class Ch>
double ParseDoubleImpl(const Ch* s, const Ch** end) {
  // Set first, so that each early return leaves end at the start of the text, meaning that nothing
  // was parsed.
  if (end) {
    *end = s;
  }
  if (!s) {
    return 0.0;
  }
  const Ch* p = s;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
    ++p;
  }
  // Collect the longest prefix that looks like a decimal number, then let from_chars decide.
  std::string buf;
  const Ch* q = p;
  if (*q == '+' || *q == '-') {
    buf.push_back(static_cast<char>(*q++));
  }
  const Ch* numStart = q;
  // Deliberately loose: "1.2.3" is collected whole and from_chars stops after "1.2". A sign is
  // accepted only right after an exponent letter, so "1-2" ends at the minus. Only ASCII gets in,
  // so narrowing loses nothing.
  while ((*q >= '0' && *q <= '9') || *q == '.' || *q == 'e' || *q == 'E' ||
         ((*q == '+' || *q == '-') && q > numStart && (q[-1] == 'e' || q[-1] == 'E'))) {
    buf.push_back(static_cast<char>(*q++));
    if (buf.size() > 400) {
      break;
    }
  }
  const char* b = buf.data();
  const char* e = b + buf.size();
  bool neg = false;
  // from_chars does not accept a leading '+', so the sign is taken off here and applied to the
  // result.
  if (b < e && (*b == '+' || *b == '-')) {
    neg = *b == '-';
    ++b;
  }
  double v = 0.0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument || r.ptr == b) {
    return 0.0;
  }
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves v untouched here; classify by the exponent sign.
    bool tiny = false;
    for (const char* c = b; c < r.ptr; ++c) {
      if ((*c == 'e' || *c == 'E') && c + 1 < r.ptr && c[1] == '-') {
        tiny = true;
      }
    }
    v = tiny ? 0.0 : HUGE_VAL;
  }
  // buf mirrors the text from p one for one, sign included, so an offset in buf is also the offset
  // from p.
  if (end) {
    *end = p + (r.ptr - buf.data());
  }
  return neg ? -v : v;
}

}  // namespace

void AppendFormatV(std::string& out, const char* fmt, va_list args) { FormatImpl(out, fmt, args); }
void AppendFormatV(std::u16string& out, const char16_t* fmt, va_list args) { FormatImpl(out, fmt, args); }

void AppendFormat(std::string& out, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  FormatImpl(out, fmt, ap);
  va_end(ap);
}

void AppendInt(std::string& out, long long v) {
  // Dates, times and counts: most numbers the writers give are below 100.
  if (v >= 0 && v < 100) {
    if (v >= 10) {
      const char two[2] = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
      out.append(two, 2);
    } else {
      out.push_back(static_cast<char>('0' + v));
    }
    return;
  }
  // The longest value, the smallest long long, takes 20 characters with its sign.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

void AppendSpacePadded(std::string& out, long long v, int width) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  const int n = static_cast<int>(r.ptr - buf);
  // The sign counts towards the width: -5 in width 4 gives "  -5".
  if (width > n) {
    out.append(static_cast<size_t>(width - n), ' ');
  }
  out.append(buf, static_cast<size_t>(n));
}

void AppendZeroPadded(std::string& out, long long v, int width) {
  // A negative width means left alignment with blanks, which the engine handles.
  if (width < 0) {
    AppendFormat(out, "%0*lld", width, v);
    return;
  }
  // The digits are written behind room filled with zeros, and the padded text goes in by one
  // append: a filling append is a call of its own in the library, once per number of an export.
  constexpr int kRoom = 40;
  char buf[kRoom + 24];
  std::memset(buf, '0', kRoom);
  const auto r = std::to_chars(buf + kRoom, buf + sizeof buf, v);
  const int n = static_cast<int>(r.ptr - (buf + kRoom));
  const int zeros = width > n ? width - n : 0;
  // More zeros than the prepared room holds: sign, zeros and digits go in one after another, with
  // the minus moved ahead of the zeros.
  if (zeros > kRoom) {
    const char* digits = buf + kRoom;
    if (v < 0) {
      out.push_back('-');
      ++digits;
    }
    out.append(static_cast<size_t>(zeros), '0');
    out.append(digits, static_cast<size_t>(r.ptr - digits));
    return;
  }
  char* start = buf + kRoom - zeros;
  // -5 in width 4 has n = 2 and zeros = 2. The text starts two places before "-5"; the first
  // becomes '-', the old sign becomes '0', and the result is "-005".
  if (v < 0 && zeros > 0) {
    // The sign goes before the zeros; the zero in its place is the last of them.
    *start = '-';
    buf[kRoom] = '0';
  }
  out.append(start, static_cast<size_t>(r.ptr - start));
}

namespace {

// A finite value's fixed digits after its sign; false when the fast form does not apply.
bool FixedDigits(double v, int precision, char* buf, size_t size, size_t* n) {
  // Precision 64 is the same limit as in FormatFloat, so the callers' 400 bytes hold even the
  // largest double. The exact form gets no size and relies on at least 41 bytes.
  if (!std::isfinite(v) || precision < 0 || precision > 64) {
    return false;
  }
  if (ExactFixedDigits(v, precision, buf, n)) {
    return true;
  }
  const auto r = std::to_chars(buf, buf + size, std::fabs(v), std::chars_format::fixed, precision);
  if (r.ec != std::errc()) {
    return false;
  }
  *n = static_cast<size_t>(r.ptr - buf);
  return true;
}

}  // namespace

void AppendFixed(std::string& out, double v, int precision) {
  char buf[400];
  size_t n = 0;
  // NaN, infinity and precisions below 0 or above 64 end up in the engine, which does not call
  // back into this function.
  if (!FixedDigits(v, precision, buf, sizeof buf, &n)) {
    AppendFormat(out, "%.*f", precision, v);
    return;
  }
  // Taken from the sign bit, so a small negative that rounds to zero still prints as "-0.00", as
  // the engine does.
  if (std::signbit(v)) {
    out.push_back('-');
  }
  out.append(buf, n);
}

void AppendFixedZeroPadded(std::string& out, double v, int width, int precision) {
  char buf[400];
  size_t n = 0;
  // The engine takes over for left alignment and for NaN and infinity, which are padded with
  // blanks instead of zeros.
  if (width < 0 || !FixedDigits(v, precision, buf, sizeof buf, &n)) {
    AppendFormat(out, "%0*.*f", width, precision, v);
    return;
  }
  const bool negative = std::signbit(v);
  if (negative) {
    out.push_back('-');
  }
  // The minus uses one column: -3.14159 in width 8 with two decimals has n = 4 and used = 5, so
  // three zeros follow the sign, giving "-0003.14".
  const size_t used = n + (negative ? 1 : 0);
  if (width > 0 && static_cast<size_t>(width) > used) {
    out.append(static_cast<size_t>(width) - used, '0');
  }
  out.append(buf, n);
}

std::string FormatNarrowV(const char* fmt, va_list args) {
  std::string out;
  FormatImpl(out, fmt, args);
  return out;
}

std::u16string FormatWideV(const char16_t* fmt, va_list args) {
  std::u16string out;
  FormatImpl(out, fmt, args);
  return out;
}

// va_start and va_end bracket the call here; the V form only reads the list and can be called by
// other variadic functions.
std::string FormatNarrow(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = FormatNarrowV(fmt, ap);
  va_end(ap);
  return out;
}

std::u16string FormatWide(const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string out = FormatWideV(fmt, ap);
  va_end(ap);
  return out;
}

long long ParseInt64(const char* text, const char** end) { return ParseIntImpl(text, end); }
long long ParseInt64(const char16_t* text, const char16_t** end) { return ParseIntImpl(text, end); }
double ParseDouble(const char* text, const char** end) { return ParseDoubleImpl(text, end); }
double ParseDouble(const char16_t* text, const char16_t** end) { return ParseDoubleImpl(text, end); }

// text is taken by value and edited as the function's own copy. The replacement happens once and
// is not searched again, so a value that itself contains the marker is inserted as it is.
std::u16string FillArgument(std::u16string text, std::u16string_view value, std::u16string_view marker) {
  const size_t at = text.find(marker);
  if (at != std::u16string::npos) {
    text.replace(at, marker.size(), value);
  }
  return text;
}

}  // namespace btd
