#pragma once
// Where the open and save dialogs start: the folder of the last file opened or saved (kept in the
// settings), else the Documents folder.
#include <string>

namespace btd {

// The folder to start in, ending with '/'.
std::u16string FileDialogStartFolder();
// Remembers the folder of a chosen file for the next dialog.
void RememberFileDialogFolder(const std::u16string& chosenPath);

}  // namespace btd
