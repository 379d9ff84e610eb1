#pragma once
// The user name and password texts of the logger's log-in, as both log-in dialogs treat them: one
// upper-casing (ASCII letters only, so that what one dialog sets the other verifies whatever the
// locale), one test of what may travel in a sentence, and one message for each way a log-in job
// can fail. The texts live only in the dialogs' masked edits and members: they are never logged or
// stored.
#include <string>
#include <string_view>

class QWidget;

namespace btd {

// The text with a to z made A to Z; every other character stays.
std::u16string UpperLoginText(std::u16string_view text);

// True when the text can be sent as a log-in field: 8-bit characters only, none of the sentence's
// own characters (",", "*", "$") and no control characters.
bool IsSendableLoginText(std::u16string_view text);

// The refusal of a text that cannot be sent: "User name and password may not contain commas, ..."
inline constexpr unsigned kLoginTextRefused = 4446;
// What a refused log-in shows: "The username or password you entered is incorrect."
inline constexpr unsigned kLoginIncorrect = 4447;

// The message of a failed log-in job: a refused log-in (result 2, the logger answered no) or a model
// without log-in (18) says so, a link failure shows its device error text, a cancelled job nothing.
void ShowLoginFailure(int result, QWidget* parent);

}  // namespace btd
