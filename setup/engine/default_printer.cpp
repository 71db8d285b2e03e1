// The printer just installed becomes the user's default printer.
#include <strsafe.h>
#include <winspool_setup.h>

#include <vector>

#include "config.h"
#include "install_page.h"

namespace {

// The printer name the installation made; false when there is none.
bool NewPrinterName(const CDlg_MainManage& frame, WCHAR* name /*260*/) {
  name[0] = 0;
  if (frame.ConnectionKind == kConnectionUsb) {
    // The port the printer was installed on: the USB search's, or "USB001"
    // when the printer was installed without a connected device.
    FindInstalledPrinterName(name, frame.m_ModelKey, frame.m_UsbPortName);
    return name[0] != 0;
  }
  if (frame.m_NetInstallTargets.empty()) return false;
  // A name that does not fit is refused rather than cut to another printer's.
  return SUCCEEDED(StringCchCopyW(name, 128, frame.m_NetInstallTargets.front().printerName));
}

}  // namespace

void SetNewPrinterDefault(CDlg_Install* page) {
  const CDlg_MainManage& frame = *page->m_pFrame;
  if (frame.m_bNoPrinterInstall) return;
  WCHAR name[260];
  if (!NewPrinterName(frame, name)) return;

  DWORD chars = 0;
  GetDefaultPrinterW(nullptr, &chars);
  std::vector<WCHAR> old(chars ? chars : 1, 0);
  bool oldRead = chars && GetDefaultPrinterW(old.data(), &chars);

  if (!SetDefaultPrinterW(name) && oldRead) SetDefaultPrinterW(old.data());
}
