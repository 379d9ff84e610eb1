#pragma once
// The main window's logger commands: Read from device, Erase device and Reset Device. Each first looks
// for a drive logger and works on its files; without one it takes the serial road through the command
// functions.
#include <functional>
#include <string>

class QWidget;

namespace btd {

class CWpGridListWnd;

// Read from device: a drive logger's chosen session files are imported (headed by its device name),
// copied into the working folder and offered for selection; a serial logger's log is downloaded and the
// raw records of the dump are attached to the points of the project's tracks. Both grids are refilled.
void ReadFromDeviceCommand(CWpGridListWnd& pointGrid, QWidget* parent, const std::function<void()>& refreshGrids,
                           const std::function<void()>& updateButtons);

// The raw records of a dump attached to the points of every track of the active project, each track
// matched on its own (so the tracks of the same memory read twice all get theirs); each track is also
// appended to the grid's NewTrackList. A dump that does not open or holds no record attaches nothing.
void AttachDumpRecords(CWpGridListWnd& pointGrid, const std::u16string& dumpPath);

// Erase device: chosen session files of a drive logger with their companions, or, after the question,
// the whole log memory of a serial logger.
void EraseDeviceCommand(QWidget* parent);

// Reset Device: asks first (string 280); a drive logger loses every session file of its kind's folders
// and its device name; a serial logger is reset over the link and then stops logging heading and
// satellite count. "Successfully reset device" on success.
void ResetDeviceCommand(QWidget* parent);

// The first line of the drive's CONFIG/DeviceName.txt; empty when it cannot be read.
std::u16string ReadDeviceNameFirstLine(const std::u16string& root);

}  // namespace btd
