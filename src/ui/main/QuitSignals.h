#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, kill, Ctrl+C) end the run the way the close box does, so that
// the project manager still closes the project and removes its working folder.
namespace btd {

void InstallQuitSignalHandlers();

}  // namespace btd
