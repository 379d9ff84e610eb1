#pragma once
// Where the open and save dialogs start: the open dialog in the folder of the last file opened, the
// save dialog in that of the last file saved (each kept in the settings), else the Documents folder.
// A folder read from (a logger's drive, a CD) is often one that cannot be written.
#include <string>

namespace btd {

// The folder to start in, ending with '/'.
std::u16string FileDialogStartFolder();
// Remembers the folder of a chosen file for the next dialog.
void RememberFileDialogFolder(const std::u16string& chosenPath);
std::u16string SaveDialogStartFolder();
// Remembers the folder of a file saved.
void RememberSaveFolder(const std::u16string& savedPath);

}  // namespace btd
