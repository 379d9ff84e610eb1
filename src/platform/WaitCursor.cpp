#include "platform/WaitCursor.h"

#include <utility>

namespace btd {

namespace {
WaitCursorHook& Hook() {
  static WaitCursorHook hook;
  return hook;
}
}  // namespace

WaitCursorHook SetWaitCursorHook(WaitCursorHook hook) { return std::exchange(Hook(), std::move(hook)); }

WaitCursor::WaitCursor() : hook_(Hook()) {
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
