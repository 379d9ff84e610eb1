#pragma once
// The UI texts by string-table id for the layers below the windows (progress texts, message boxes of
// the logger link). The UI installs its string loader at start; without one every text is empty.
#include <functional>
#include <string>

namespace btd {

using UiTextLoader = std::function<std::u16string(unsigned id)>;

std::u16string LoadUiText(unsigned id);
// Installs the loader (an empty function removes it) and returns the one installed before.
UiTextLoader SetUiTextLoader(UiTextLoader loader);

}  // namespace btd
