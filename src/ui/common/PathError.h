#pragma once
// How a path that could not be written or kept is said to the user: the message names the path and
// gives the system's reason in its own words.
#include <string>

class QWidget;

namespace btd {

// The text of the string-table id with the path for %1 and the system's text of the error number for
// %2 ("Permission denied").
std::u16string PathErrorText(unsigned id, const std::u16string& path, int error);
// Shows that text as a warning over the parent.
void ShowPathError(unsigned id, const std::u16string& path, int error, QWidget* parent);

}  // namespace btd
