#pragma once
// The project's own files the tests load, as the program's wide paths.
#include <string>
#include <string_view>

#include "base/ConvertUtf.h"
#include "fakes/TestPaths.h"

namespace btd::testing {

inline std::u16string SourcePathU16(std::string_view relative) { return Utf8ToUtf16(SourcePath(relative)); }

// The shipped UI texts of every language.
inline std::u16string ShippedStringsFolder() { return SourcePathU16("res/strings"); }

}  // namespace btd::testing
