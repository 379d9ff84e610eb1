#pragma once
// Windows code page 1252, the ANSI code page of the logger's small text files and of narrow JSON text.

namespace btd {

// Byte to UTF-16 as code page 1252 maps it (0x80 -> U+20AC and so on).
extern const char16_t NarrowToWideTable[256];

// The byte for a character, or -1 when the code page lacks it.
int WideToCp1252(char16_t c);

// The precomposed form of a Latin letter followed by a combining mark, or 0 when there is none.
char16_t ComposeLatin(char16_t base, char16_t mark);

}  // namespace btd
