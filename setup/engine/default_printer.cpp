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
    // The port of the USB search's first printer, which the one-click route
    // installs; then the port the older install route made its printer on
    // ("USB001" when it was installed without a connected device).
    const LPCWSTR ports[] = {frame.m_UsbPrinters.empty() ? u"" : frame.m_UsbPrinters.front().portName,
                             frame.m_UsbPortName};
    for (LPCWSTR port : ports) {
      if (!port[0]) continue;
      FindInstalledPrinterName(name, frame.m_ModelKey, port);
      if (name[0]) return true;
    }
    return false;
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
