#pragma once
// Configure's road for a serial logger: identify it under the progress window (the user may pick the
// model group and scan again while no logger answers), then open the settings dialog of its model
// with the record read.
class QWidget;

namespace btd {

class DeviceInfo;

void ConfigureSerialLogger(QWidget* parent);

// The settings dialog of the model, shown modally over the record (the dialog's result is not used).
void OpenSerialConfigDialog(DeviceInfo& info);

}  // namespace btd
