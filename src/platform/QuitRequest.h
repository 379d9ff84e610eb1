#pragma once
// Set once the program has been told to end (SIGTERM, SIGINT, SIGHUP): from then on no modal loop
// opens, each one that runs ends as its cancel does, and a running job reads it as a Cancel. A
// logger download told to end does not wait for a block that is still coming.
namespace btd {

void RequestQuit();
bool QuitRequested();
// Takes the request back (a test that asked for it).
void ClearQuitRequest();

}  // namespace btd
