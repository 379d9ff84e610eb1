#pragma once
// NULL-safe C string and memory helpers, Latin-1 accent folding and the per-thread conversion buffers.
#include <cstddef>
#include <cstdint>

namespace btd {

// Memory wrappers.
void* MemAlloc(size_t n, bool zeroFill);
void* MemRealloc(void* block, size_t n, bool zeroFill);
void MemFree(void* block);
void MemSet(void* dest, int value, size_t n);
void MemCopy(void* dest, const void* src, size_t n);

int StrLength(const char* s);
int WStrLength(const char16_t* s);
char* StrDup(const char* s);
char16_t* WStrDup(const char16_t* s);
void StrCopy(char* dest, const char* src);
void WStrCopy(char16_t* dest, const char16_t* src);
void StrNCopy(char* dest, const char* src, int count);
void WStrNCopy(char16_t* dest, const char16_t* src, int count);
void WStrCat(char16_t* dest, const char16_t* src);
void WStrNCat(char16_t* dest, const char16_t* src, int count);
bool StrEqual(const char* a, const char* b);
bool WStrEqual(const char16_t* a, const char16_t* b, bool ignoreCase);

const char* StrFindChar(const char* text, char ch);
const char16_t* WStrFindChar(const char16_t* text, char16_t ch);
const char* StrFindCharReverse(const char* text, const char* from, char ch);
const char16_t* WStrFindCharReverse(const char16_t* text, const char16_t* from, char16_t ch);
const char* StrFindStr(const char* text, const char* pattern);
const char16_t* WStrFindStr(const char16_t* text, const char16_t* pattern);
const char* StrFindStrReverse(const char* text, const char* pattern);
const char16_t* WStrFindStrReverse(const char16_t* text, const char16_t* pattern);
const char* StrFindBlank(const char* text, bool nonBlank);
inline const char* StrPrevChar(const char* p) { return p - 1; }
inline const char16_t* WStrPrevChar(const char16_t* p) { return p - 1; }
inline int CharToInt(char c) { return static_cast<signed char>(c); }
inline char16_t CharToWChar(char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); }

// Number parsers (locale-free; 0 for NULL; stop at the first character that does not fit).
long WStrToLong(const char16_t* s);
double WStrToDouble(const char16_t* s);
int SafeAtoi(const char* s);
double SafeAtof(const char* s);

// Latin-1 accent folding.
char16_t FoldLatin1Accent(char16_t c);
char16_t CharToLowerLetterOrSpace(char16_t c);
char WCharToChar(char16_t c);
inline char16_t ToLowerAsciiW(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Conversions into per-thread buffers of 1024 units: the result is a prefix of at most 1023 characters
// and stays valid until the next call on the same thread.
const char* WideToNarrowStatic(const char16_t* text);
const char16_t* FoldAccentsStatic(const char16_t* text);
const char16_t* NarrowToWideStatic(const char* text);

}  // namespace btd
