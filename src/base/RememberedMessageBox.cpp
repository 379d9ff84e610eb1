#include "base/RememberedMessageBox.h"

#include "base/CRegistry.h"
#include "base/Format.h"
#include "base/SettingsStore.h"
#include "platform/UiText.h"

namespace btd {

namespace {

constexpr unsigned kDontShowAgainText = 330;

bool IsAnswer(uint32_t value) { return value >= IDOK && value <= IDNO; }

}  // namespace

std::u16string DontShowAgainKey() { return std::u16string(kOptionsSettingKey) + u"\\DontShowAgain"; }

std::u16string RememberedAnswerName(std::u16string_view module, int line, int id) {
  return std::u16string(module) + FormatWide(u"_%d_%d", line, id);
}

bool FindRememberedAnswer(std::u16string_view name, int* answer) {
  CRegistry reg(0);
  if (!reg.Open(DontShowAgainKey().c_str(), HKEY_CURRENT_USER, KEY_QUERY_VALUE)) {
    return false;
  }
  const std::u16string valueName(name);
  CRegEntry* entry = reg[valueName.c_str()];
  if (!entry->exists || entry->type != REG_DWORD) {
    return false;
  }
  const uint32_t value = entry->GetNumber();
  if (!IsAnswer(value)) {
    return false;  // a damaged value shows the box again rather than give a made-up answer
  }
  *answer = static_cast<int>(value);
  return true;
}

bool RememberAnswer(std::u16string_view name, int answer) {
  CRegistry reg(RegCreate);
  const std::u16string valueName(name);
  return IsAnswer(static_cast<uint32_t>(answer)) &&
         reg.Open(DontShowAgainKey().c_str(), HKEY_CURRENT_USER, KEY_QUERY_VALUE | KEY_SET_VALUE) &&
         reg[valueName.c_str()]->SetNumber(static_cast<uint32_t>(answer));
}

int ShowRememberedMessageBox(std::u16string_view name, MessageBoxRequest request) {
  int answer = 0;
  if (FindRememberedAnswer(name, &answer)) {
    return answer;
  }
  if (request.checkText.empty()) {
    request.checkText = LoadUiText(kDontShowAgainText);
  }
  bool ticked = false;
  request.checked = &ticked;
  RunBeforeMessageHook();
  answer = GetPrompter().MessageBox(request);
  if (ticked) {
    RememberAnswer(name, answer);
  }
  return answer;
}

}  // namespace btd
