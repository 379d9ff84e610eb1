#include "platform/UiYield.h"

#include <utility>

namespace btd {

namespace {
std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void UiYield() {
  if (Hook()) {
    Hook()();
  }
}

std::function<void()> SetUiYieldHook(std::function<void()> hook) {
  std::function<void()> old = std::move(Hook());
  Hook() = std::move(hook);
  return old;
}

}  // namespace btd
