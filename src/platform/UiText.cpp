#include "platform/UiText.h"

#include <utility>

namespace btd {

namespace {
UiTextLoader& Loader() {
  static UiTextLoader loader;
  return loader;
}
}  // namespace

std::u16string LoadUiText(unsigned id) { return Loader() ? Loader()(id) : std::u16string(); }

UiTextLoader SetUiTextLoader(UiTextLoader loader) {
  UiTextLoader old = std::move(Loader());
  Loader() = std::move(loader);
  return old;
}

}  // namespace btd
