/*
 * Holds one process-wide atomic flag that threads may set and read without a lock.
 */
#include "ui/common/QuitRequest.h"

#include <atomic>

namespace btd {

namespace {
std::atomic<bool> g_quitRequested{false};
}  // namespace

void RequestQuit() { g_quitRequested = true; }

bool QuitRequested() { return g_quitRequested; }

}  // namespace btd
