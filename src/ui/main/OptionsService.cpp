/*
 * Applies the options in a fixed order: the settings are stored first, then the unit event goes
 * out, and a changed language is switched and stored before the main window takes its texts again.
 */
#include "ui/main/OptionsService.h"

#include "base/SettingsStore.h"
#include "store/ProjectListener.h"
#include "ui/common/QtTranslations.h"
#include "ui/common/UiStrings.h"
#include "ui/main/CroamFolio_prjDlg.h"

namespace btd {

namespace {

void ServiceIgnoreEvent(int, int, void*, void*) {}

}  // namespace

OptionsService::OptionsService() : listenerId_(RegisterProjectListener(&ServiceIgnoreEvent, this)) {}

OptionsService::~OptionsService() { UnregisterProjectListener(listenerId_); }

CommandResult* OptionsService::Apply(const OptionsValues& values) {
  static CommandResult result;
  result.Begin();
  SetDistanceUnit(values.distanceUnit);
  SetLatLongUnit(values.latLongUnit);
  SetSeparateTrackMinute(values.separateTrackMinutes);
  // The event carries the address of this local, so a listener must copy the number and not keep
  // the pointer.
  int unit = GetDistanceUnit();
  NotifyProjectListeners(listenerId_, PEV_UNITS_CHANGED, &unit);
  if (values.displayLanguage != GetDisplayLanguage()) {
    SwitchUiLanguage(values.displayLanguage);
    SetDisplayLanguage(values.displayLanguage);
    RefreshMainWindowTexts();
  }
  result.Finish(true);
  return &result;
}

OptionsService* GetOptionsService() {
  static OptionsService service;
  return &service;
}

}  // namespace btd
