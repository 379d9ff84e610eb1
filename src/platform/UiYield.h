#pragma once
// One hook through which long jobs on the GUI thread let the windows breathe: the progress callback
// and every wait loop of the logger link call UiYield(). The UI layer installs the hook; without one
// it does nothing.
#include <functional>

namespace btd {

void UiYield();
// Installs the hook (an empty function removes it) and returns the one installed before.
std::function<void()> SetUiYieldHook(std::function<void()> hook);

}  // namespace btd
