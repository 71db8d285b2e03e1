// The hardware-wizard closer thread: Windows opens its new-hardware wizard
// for the scanner and fax functions a multifunction device shows; the
// driver package installs those, so the wizard's windows are closed.
#include "config.h"
#include "install_page.h"
#include "sysutil.h"

namespace {

constexpr int kAttempts = 50;
constexpr DWORD kAttemptPauseMs = 150;
// A multifunction device makes the wizard appear twice.
constexpr int kMultiFuncWizardWindows = 2;

}  // namespace

LPCWSTR NewHardwareWizardTitle(LPCWSTR uiLanguage) {
  if (wcscmp(uiLanguage, u"Simplified_Chinese") == 0) return u"找到新的硬件向导";
  if (wcscmp(uiLanguage, u"Russian") == 0) return u"Мастер установки нового оборудования";
  return u"Found New Hardware Wizard";
}

DWORD WINAPI CloseNewHardwareWizard(LPVOID page) {
  if (!page) return 1;
  WCHAR language[128] = {};
  UiLanguageName(language);
  LPCWSTR title = NewHardwareWizardTitle(language);
  int left = IsMultiFuncPackage() ? kMultiFuncWizardWindows : 0;
  for (int attempt = 0; attempt < kAttempts && left > 0; ++attempt) {
    if (HWND wizard = FindWindowW(nullptr, title)) {
      SendMessageW(wizard, WM_CLOSE, 0, 0);
      --left;
    }
    Sleep(kAttemptPauseMs);
  }
  return 0;
}
