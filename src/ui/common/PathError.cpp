/*
 * Builds the message by filling the path into the string-table text first and the system's error
 * text, converted from UTF-8, into %2 second. ShowPathError shows that same text with an OK
 * button.
 */
#include "ui/common/PathError.h"

#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "platform/FolderWrite.h"
#include "platform/Prompter.h"
#include "ui/common/UiStrings.h"

namespace btd {

std::u16string PathErrorText(unsigned id, const std::u16string& path, int error) {
  return FillArgument(FillArgument(LoadUiString(id), path), Utf8ToUtf16(SystemErrorText(error)), u"%2");
}

void ShowPathError(unsigned id, const std::u16string& path, int error, QWidget* parent) {
  ShowMessageBox(PathErrorText(id, path, error), MB_OK | MB_ICONWARNING, parent);
}

}  // namespace btd
