#include "base/CStr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/Format.h"

namespace btd {

void* MemAlloc(size_t n, bool zeroFill) {
  if (n == 0) {
    return nullptr;
  }
  return zeroFill ? std::calloc(1, n) : std::malloc(n);
}

void* MemRealloc(void* block, size_t n, bool zeroFill) {
  if (!block) {
    return MemAlloc(n, zeroFill);
  }
  if (n == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, n);
}

void MemFree(void* block) { std::free(block); }

void MemSet(void* dest, int value, size_t n) {
  if (dest) {
    std::memset(dest, value, n);
  }
}

void MemCopy(void* dest, const void* src, size_t n) {
  if (dest && src) {
    std::memmove(dest, src, n);
  }
}

int StrLength(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

int WStrLength(const char16_t* s) {
  if (!s) {
    return 0;
  }
  int n = 0;
  while (s[n]) {
    ++n;
  }
  return n;
}

char* StrDup(const char* s) {
  if (!s) {
    return nullptr;
  }
  size_t n = std::strlen(s) + 1;
  char* d = static_cast<char*>(MemAlloc(n, false));
  if (d) {
    std::memcpy(d, s, n);
  }
  return d;
}

char16_t* WStrDup(const char16_t* s) {
  if (!s) {
    return nullptr;
  }
  size_t n = static_cast<size_t>(WStrLength(s)) + 1;
  auto* d = static_cast<char16_t*>(MemAlloc(n * sizeof(char16_t), false));
  if (d) {
    std::memcpy(d, s, n * sizeof(char16_t));
  }
  return d;
}

void StrCopy(char* dest, const char* src) {
  if (!dest) {
    return;
  }
  if (!src) {
    *dest = 0;
    return;
  }
  std::strcpy(dest, src);
}

void WStrCopy(char16_t* dest, const char16_t* src) {
  if (!dest) {
    return;
  }
  if (!src) {
    *dest = 0;
    return;
  }
  while ((*dest++ = *src++)) {
  }
}

void StrNCopy(char* dest, const char* src, int count) {
  if (!dest) {
    return;
  }
  if (!src) {
    *dest = 0;
    return;
  }
  std::strncpy(dest, src, static_cast<size_t>(count < 0 ? 0 : count));
}

void WStrNCopy(char16_t* dest, const char16_t* src, int count) {
  if (!dest) {
    return;
  }
  if (!src || count <= 0) {
    *dest = 0;
    return;
  }
  int i = 0;
  for (; i < count && src[i]; ++i) {
    dest[i] = src[i];
  }
  for (; i < count; ++i) {
    dest[i] = 0;
  }
}

void WStrCat(char16_t* dest, const char16_t* src) {
  if (!dest || !src) {
    return;
  }
  WStrCopy(dest + WStrLength(dest), src);
}

void WStrNCat(char16_t* dest, const char16_t* src, int count) {
  if (!dest || !src) {
    return;
  }
  char16_t* d = dest + WStrLength(dest);
  int i = 0;
  for (; i < count && src[i]; ++i) {
    d[i] = src[i];
  }
  d[i] = 0;
}

bool StrEqual(const char* a, const char* b) {
  if (!a || !b) {
    return false;
  }
  size_t n = std::strlen(a);
  return n == std::strlen(b) && std::memcmp(a, b, n) == 0;
}

bool WStrEqual(const char16_t* a, const char16_t* b, bool ignoreCase) {
  if (!a || !b) {
    return false;
  }
  int n = WStrLength(a);
  if (n != WStrLength(b)) {
    return false;
  }
  for (int i = 0; i < n; ++i) {
    char16_t x = a[i], y = b[i];
    if (ignoreCase) {
      x = ToLowerAsciiW(x);
      y = ToLowerAsciiW(y);
    }
    if (x != y) {
      return false;
    }
  }
  return true;
}

namespace {

template <class Ch>
const Ch* FindChar(const Ch* text, Ch ch, int len) {
  if (!text) {
    return nullptr;
  }
  for (int i = 0; i < len; ++i) {
    if (text[i] == ch) {
      return text + i;
    }
  }
  return nullptr;
}

template <class Ch>
int Len(const Ch* s) {
  int n = 0;
  while (s && s[n]) {
    ++n;
  }
  return n;
}

template <class Ch>
const Ch* FindCharReverse(const Ch* text, const Ch* from, Ch ch) {
  if (!text || !*text || !from) {
    return nullptr;
  }
  for (const Ch* p = from; p >= text; --p) {
    if (*p == ch) {
      return p;
    }
  }
  return nullptr;
}

template <class Ch>
const Ch* FindStr(const Ch* text, const Ch* pattern) {
  if (!text || !pattern || !*text || !*pattern) {
    return nullptr;
  }
  int tl = Len(text), pl = Len(pattern);
  if (pl == 1) {
    return FindChar(text, pattern[0], tl);
  }
  Ch last = pattern[pl - 1];
  for (int i = 0; i + pl <= tl; ++i) {
    if (text[i] != pattern[0]) {
      continue;
    }
    // Stop once the pattern's last character no longer occurs after the candidate.
    if (!FindChar(text + i + 1, last, tl - i - 1)) {
      return nullptr;
    }
    if (std::equal(pattern, pattern + pl, text + i)) {
      return text + i;
    }
  }
  return nullptr;
}

template <class Ch>
const Ch* FindStrReverse(const Ch* text, const Ch* pattern) {
  if (!text || !pattern || !*text || !*pattern) {
    return nullptr;
  }
  int tl = Len(text), pl = Len(pattern);
  for (int i = tl - pl; i >= 0; --i) {
    if (text[i] == pattern[0] && std::equal(pattern, pattern + pl, text + i)) {
      return text + i;
    }
  }
  return nullptr;
}

}  // namespace

const char* StrFindChar(const char* text, char ch) { return FindChar(text, ch, Len(text)); }
const char16_t* WStrFindChar(const char16_t* text, char16_t ch) { return FindChar(text, ch, Len(text)); }
const char* StrFindCharReverse(const char* text, const char* from, char ch) { return FindCharReverse(text, from, ch); }
const char16_t* WStrFindCharReverse(const char16_t* text, const char16_t* from, char16_t ch) {
  return FindCharReverse(text, from, ch);
}
const char* StrFindStr(const char* text, const char* pattern) { return FindStr(text, pattern); }
const char16_t* WStrFindStr(const char16_t* text, const char16_t* pattern) { return FindStr(text, pattern); }
const char* StrFindStrReverse(const char* text, const char* pattern) { return FindStrReverse(text, pattern); }
const char16_t* WStrFindStrReverse(const char16_t* text, const char16_t* pattern) {
  return FindStrReverse(text, pattern);
}

const char* StrFindBlank(const char* text, bool nonBlank) {
  if (!text) {
    return nullptr;
  }
  for (const char* p = text; *p; ++p) {
    bool blank = static_cast<signed char>(*p) <= 32;
    if (blank != nonBlank) {
      return p;
    }
  }
  return nullptr;
}

long WStrToLong(const char16_t* s) { return s ? static_cast<long>(ParseInt64(s)) : 0; }
double WStrToDouble(const char16_t* s) { return s ? ParseDouble(s) : 0.0; }
int SafeAtoi(const char* s) { return s ? static_cast<int>(ParseInt64(s)) : 0; }
double SafeAtof(const char* s) { return s ? ParseDouble(s) : 0.0; }

char16_t FoldLatin1Accent(char16_t c) {
  if (c >= 192 && c <= 197) {
    return u'A';
  }
  if (c == 199) {
    return u'C';
  }
  if (c >= 200 && c <= 203) {
    return u'E';
  }
  if (c >= 204 && c <= 207) {
    return u'I';
  }
  if (c == 209) {
    return u'N';
  }
  if (c >= 210 && c <= 214) {
    return u'O';
  }
  if (c >= 217 && c <= 220) {
    return u'U';
  }
  if (c == 221) {
    return u'Y';
  }
  if (c >= 224 && c <= 229) {
    return u'a';
  }
  if (c == 231) {
    return u'c';
  }
  if (c >= 232 && c <= 235) {
    return u'e';
  }
  if (c >= 236 && c <= 239) {
    return u'i';
  }
  if (c == 241) {
    return u'n';
  }
  if (c >= 242 && c <= 246) {
    return u'o';
  }
  if (c >= 249 && c <= 252) {
    return u'u';
  }
  if (c == 253 || c == 255) {
    return u'y';
  }
  return c;
}

char16_t CharToLowerLetterOrSpace(char16_t c) {
  c = ToLowerAsciiW(FoldLatin1Accent(c));
  return (c >= u'a' && c <= u'z') ? c : u' ';
}

char WCharToChar(char16_t c) { return static_cast<char>(FoldLatin1Accent(c) & 0xFF); }

namespace {
constexpr int kStaticUnits = 1024;
thread_local char tNarrowBuf[kStaticUnits];
thread_local char16_t tWideBuf[kStaticUnits];
}  // namespace

const char* WideToNarrowStatic(const char16_t* text) {
  int i = 0;
  if (text) {
    for (; i < kStaticUnits - 1 && text[i]; ++i) {
      tNarrowBuf[i] = WCharToChar(text[i]);
    }
  }
  tNarrowBuf[i] = 0;
  return tNarrowBuf;
}

const char16_t* FoldAccentsStatic(const char16_t* text) {
  int i = 0;
  if (text) {
    for (; i < kStaticUnits - 1 && text[i]; ++i) {
      tWideBuf[i] = FoldLatin1Accent(text[i]);
    }
  }
  tWideBuf[i] = 0;
  return tWideBuf;
}

const char16_t* NarrowToWideStatic(const char* text) {
  int i = 0;
  if (text) {
    for (; i < kStaticUnits - 1 && text[i]; ++i) {
      tWideBuf[i] = CharToWChar(text[i]);
    }
  }
  tWideBuf[i] = 0;
  return tWideBuf;
}

}  // namespace btd
