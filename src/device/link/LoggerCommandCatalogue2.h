#pragma once
// The commands of the variant-2 logger command set (the WQO_571C): the same commands as the
// variant-1 set under the same names, with their own pending numbers, the logger-memory commands
// with the PWQO talker (PWQO182,2,9 / 2,8 / 2,10, PWQO182,6,1, PWQO182,7) and shorter waits for
// the firmware text. A row with pending number 0 is a command this set does not have: the link
// refuses it without sending.
#include <span>

#include "device/link/LoggerCommandCatalogue.h"

namespace btd {

std::span<const LoggerCommandRow> GetLoggerCommandCatalogue2();
const LoggerCommandRow& GetLoggerCommand2(LoggerCommand command);
const LoggerCommandRow* FindLoggerCommand2ByPending(int pending);

}  // namespace btd
