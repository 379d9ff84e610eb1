#pragma once
// Web calls that a dialog makes on the GUI thread, run under the progress window: it starts with the
// first transfer and shows once the calls have taken 500 ms, the windows stay live while the transfers wait, and its
// Cancel stops the transfer under way and fails every later one of the calls at once. Each transfer keeps its own
// deadlines.
#include <functional>

namespace btd {

// Runs the calls; true when the user cancelled them.
bool RunWebCallsUnderProgress(const std::function<void()>& calls);

}  // namespace btd
