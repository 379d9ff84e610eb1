#pragma once
// Set once the program has been told to end (SIGTERM, SIGINT, SIGHUP): from then on no modal loop
// opens, each one that runs ends as its cancel does, and a running job reads it as a Cancel.
namespace btd {

void RequestQuit();
bool QuitRequested();

}  // namespace btd
