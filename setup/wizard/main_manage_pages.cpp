// The install frame's operations behind the connection pages: device
// changes, the connection guide, the manual-install link, stopping the
// network search and the checks before an installation starts.
#include <strsafe.h>

#include <vector>

#include "config.h"
#include "gif_show_dialog.h"
#include "install_for_all.h"
#include "install_one_key.h"
#include "main_manage.h"
#include "printer_lists.h"
#include "select_printer.h"
#include "ui_text.h"
#include "usb_search.h"

namespace {

// The installation needs this much free space on the Windows drive.
constexpr ULONGLONG kNeededMiB = 200;

// The part of a configured path after its last backslash.
LPCWSTR FileNamePart(LPCWSTR path) {
  // The result points into the caller's string and lives only as long as it does. For
  // "inf\x64\a.inf" it is "a.inf"; without a backslash it is the whole text, and after a trailing
  // one it is empty.
  LPCWSTR name = path;
  for (LPCWSTR p = path; *p; ++p)
    if (*p == u'\\') name = p + 1;
  return name;
}

}  // namespace

// Only asks the search to stop. It does not wait for the search thread, so that thread may still
// be running when this returns.
void CDlg_MainManage::StopNetworkSearch() {
  m_bNetSearchRunning = 0;
  if (m_hStopSearchEvent) SetEvent(m_hStopSearchEvent);
}

BOOL CDlg_MainManage::OnDeviceChange(UINT eventType, DWORD_PTR) {
  WCHAR line[40];
  StringCchPrintfW(line, std::size(line), u"nEventType %x", eventType);
  OutputDebugStringW(line);
  // This event carries no details of the device that came or went, so the code below has to search
  // the USB printers again.
  if (eventType != DBT_DEVNODES_CHANGED) return TRUE;
  if (WizardState == kStateConnectionType && m_pInstallForAll && m_pInstallForAll->m_hWnd &&
      m_pInstallForAll->IsWindowVisible()) {
    std::vector<PrinterRecord> found;
    SearchUSBPrint(found, FALSE);
    // With no printer attached the user may pick a model by hand; otherwise the first find sets
    // the model.
    if (found.empty())
      m_pInstallForAll->m_cmbModel.EnableWindow(TRUE);
    else
      m_pInstallForAll->SelectModelByName(found.front().modelKey);
    return TRUE;
  }
  auto visible = [](CWnd* page) { return page && page->m_hWnd && page->IsWindowVisible(); };
  if (visible(reinterpret_cast<CWnd*>(m_pInstallOneKey)) || visible(m_pSelectPrinter)) {
    OutputDebugStringW(u"CDlg_InstallOneKey USB Device Change.");
    // The flag keeps a burst of device events from starting several searches. It is set before the
    // thread is created, and taken back here only when that creation fails.
    if (!m_bUsbSearchRunning && m_pInstallOneKey) {
      m_bUsbSearchRunning = 1;
      // The device settles before it is asked.
      Sleep(100);
      if (!m_pInstallOneKey->CreateSearchUSBThread()) m_bUsbSearchRunning = 0;
    }
  }
  return TRUE;
}

// Exactly one attached printer of a known model goes straight to the USB page. Anything else opens
// the connection page, where the model is preselected only if all finds share it: two printers of
// one model select it, two different ones leave the choice to the user.
void CDlg_MainManage::StartManualInstall() {
  std::vector<PrinterRecord> found;
  SearchUSBPrint(found, FALSE);
  if (found.size() == 1 && IsKnownUsbModel(found.front().modelKey, m_PackageModels)) {
    StringCchCopyNW(m_ModelKey, std::size(m_ModelKey), found.front().modelKey, 199);
    WizardState = kStateUsbOnly;
    ShowPage(kStateUsbOnly);
    return;
  }
  WizardState = kStateConnectionType;
  ShowPage(kStateConnectionType);
  if (found.empty() || !m_pInstallForAll || !m_pInstallForAll->m_hWnd) return;
  for (const PrinterRecord& r : found)
    if (wcscmp(r.modelKey, found.front().modelKey) != 0) return;
  CComboBox& models = m_pInstallForAll->m_cmbModel;
  models.SetCurSel(models.FindString(-1, found.front().modelKey));
  // SetCurSel sends no change notification, so the page's handler is called by hand to follow the
  // new selection.
  m_pInstallForAll->OnModelChange();
}

// A missing driver file is final: missing shows the message and ends the process, so the code
// after it does not run. Lack of disk space only returns false and leaves the wizard open.
bool CDlg_MainManage::CheckInstallPrerequisites() {
  WCHAR title[kUiTextWidth] = {};
  LoadUiText(156, title);
  auto missing = [&](LPCWSTR path) {
    WCHAR text[kUiTextWidth] = {}, tail[kUiTextWidth] = {};
    LoadUiText(201, tail);
    StringCchCopyW(text, std::size(text), FileNamePart(path));
    StringCchCatW(text, std::size(text), tail);
    MessageBoxW(m_hWnd, text, title, MB_ICONEXCLAMATION | BoxDirection());
    ExitProcess(1);
  };
  WCHAR inf[1024] = {};
  if (!CheckPrinterInf()) {
    ReadConfigAttr("/SERTUP_INFO/INF/Infinpackage", u"PRINTER", inf, std::size(inf));
    missing(inf);
  }
  // A missing scanner file matters only for a multi-function package; for others the failed check
  // is passed over.
  if (!CheckScannerInf(m_ModelKey) && IsMultiFuncPackage()) {
    inf[0] = 0;
    ReadConfigAttr("/SERTUP_INFO/SCINF/InfPath", m_ModelKey, inf, std::size(inf));
    missing(inf);
  }
  return CheckDiskSpace();
}

bool CDlg_MainManage::CheckDiskSpace() {
  WCHAR windows[MAX_PATH] = {};
  UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  // The check needs a path that starts with a drive letter. Without one, or when the call fails,
  // the installation goes on.
  if (length < 2 || length >= MAX_PATH || windows[1] != u':') return true;
  const WCHAR drive[3] = {windows[0], u':', 0};
  const WCHAR root[4] = {windows[0], u':', u'\\', 0};
  ULARGE_INTEGER caller{}, total{}, totalFree{};
  // Space that cannot be asked for does not stop the installation.
  if (!GetDiskFreeSpaceExW(root, &caller, &total, &totalFree)) return true;
  // The division drops fractions, so 199.9 MiB counts as 199 and is refused, while exactly 200
  // passes.
  if (totalFree.QuadPart / (1024 * 1024) >= kNeededMiB) return true;
  WCHAR title[kUiTextWidth] = {}, tail[kUiTextWidth] = {}, text[kUiTextWidth] = {};
  LoadUiText(156, title);
  LoadUiText(181, tail);
  StringCchCopyW(text, std::size(text), drive);
  StringCchCatW(text, std::size(text), tail);
  MessageBoxW(m_hWnd, text, title, MB_OK | BoxDirection());
  return false;
}
