#include "platform/QuitRequest.h"

#include <atomic>

namespace btd {

namespace {
std::atomic<bool> g_quitRequested{false};
}  // namespace

void RequestQuit() { g_quitRequested = true; }

bool QuitRequested() { return g_quitRequested; }

void ClearQuitRequest() { g_quitRequested = false; }

}  // namespace btd
