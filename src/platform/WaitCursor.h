#pragma once
// The busy cursor for the length of a long step on the GUI thread, for every layer: the UI installs how
// it is shown (without a hook nothing shows). Nested cursors stack.
#include <functional>

namespace btd {

// Called with true when a busy cursor begins and false when it ends.
using WaitCursorHook = std::function<void(bool busy)>;
// Installs the hook (an empty function removes it) and returns the one installed before.
WaitCursorHook SetWaitCursorHook(WaitCursorHook hook);

class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  WaitCursorHook hook_;  // the one that began it ends it
};

}  // namespace btd
