#include "platform/WaitCursor.h"

#include <utility>

namespace btd {

namespace {
WaitCursorHook& CursorHook() {
  static WaitCursorHook hook;
  return hook;
}
}  // namespace

WaitCursorHook SetWaitCursorHook(WaitCursorHook hook) { return std::exchange(CursorHook(), std::move(hook)); }

WaitCursor::WaitCursor() : hook_(CursorHook()) {
  if (hook_) {
    hook_(true);
  }
}

WaitCursor::~WaitCursor() {
  if (hook_) {
    hook_(false);
  }
}

}  // namespace btd
