#pragma once
// Opens a web address or a file with the desktop's default program for it (xdg-open), without
// waiting for that program. Tests install a recorder in its place.
#include <functional>
#include <string>

namespace btd {

// target: an "http://", "https://" or "file://" address, or an absolute path. True when the opener
// started.
using DesktopOpenFn = std::function<bool(const std::string& target)>;

// Installs an opener (empty: xdg-open) and returns the one installed before.
DesktopOpenFn SetDesktopOpener(DesktopOpenFn opener);

// Hands the target to the installed opener. Anything but the targets above is refused, so that no
// text can reach the opener's command line as an option.
bool OpenWithDesktop(const std::string& target);

}  // namespace btd
