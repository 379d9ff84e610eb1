#pragma once
// Message boxes with a "Don't show again" check box: a box whose box was ticked is not shown again,
// its answer is given at once, in this run and the next ones. The answers live in the settings store,
// one value per box under the options key's DontShowAgain subkey, named by the asking module and the
// box's number.
#include <string>
#include <string_view>

#include "platform/Prompter.h"

namespace btd {

// The key of the answers, below HKEY_CURRENT_USER.
std::u16string DontShowAgainKey();

// The value name of a box: "<module>_<line>_<id>".
std::u16string RememberedAnswerName(std::u16string_view module, int line, int id);
// False when the box's answer was not remembered (or the stored value is no answer).
bool FindRememberedAnswer(std::u16string_view name, int* answer);
bool RememberAnswer(std::u16string_view name, int answer);

// The remembered answer, or the box shown with the check box (the text of string 330 when checkText
// is empty); a ticked box's answer is remembered. The request's own checked pointer is left alone.
int ShowRememberedMessageBox(std::u16string_view name, MessageBoxRequest request);

}  // namespace btd
