// The one-click page's USB search: the pass and its worker thread.
#include "install_one_key.h"

#include <cstdio>

#include "printer_list_lock.h"

namespace {
constexpr char kSearchUsbDeviceName[] = "CDlg_InstallOneKey::SearchUSBDevice";
}

// The mutex is named, so when one of that name already exists this opens it, and all users of the
// name share one lock.
CDlg_InstallOneKey::CDlg_InstallOneKey(CDlg_MainManage* frame)
    : CDialog(IDD_INSTALL_ONE_KEY), m_pFrame(frame),
      m_hPrinterListMutex(CreateMutexW(nullptr, FALSE, kPrinterListMutexName)) {}

CDlg_InstallOneKey::~CDlg_InstallOneKey() {
  // The wait comes first because the thread still uses this page and its mutex.
  if (m_hSearchUsbThread) {
    WaitForSingleObject(m_hSearchUsbThread, INFINITE);
    CloseHandle(m_hSearchUsbThread);
  }
  if (m_hPrinterListMutex) CloseHandle(m_hPrinterListMutex);
}

void CDlg_InstallOneKey::SearchUSBDevice() {
  OutputDebugStringA("---Start Search USB Device----\r\n");
  if (IsSupportIPPOverUSB()) JudgeCurrentPrinterCode();
  std::vector<PrinterRecord> found;
  // The search fills a local list without the lock; the mutex is held only while the finished list
  // is moved into the frame.
  SearchUSBPrint(found, TRUE);
  {
    PrinterListLock lock(m_hPrinterListMutex, kSearchUsbDeviceName);
    m_pFrame->m_UsbPrinters = std::move(found);
  }
  CheckUsbPrinterConfigWifi();
  OutputDebugStringA("---Finish Search USB Device----\r\n");
}

BOOL CDlg_InstallOneKey::CreateSearchUSBThread() {
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, SearchUSBThread, this, 0, &id);
  // On failure the handle of the earlier pass stays in place.
  if (!thread) return FALSE;
  // A handle of an earlier pass that its result handler has not closed yet.
  if (m_hSearchUsbThread) CloseHandle(m_hSearchUsbThread);
  // Kept for the destructor, which waits on it: the thread holds a bare pointer to this page.
  m_hSearchUsbThread = thread;
  char line[128];
  snprintf(line, sizeof line, "%s: Search USB Thread ID is %u.\n", "CDlg_InstallOneKey", static_cast<unsigned>(id));
  OutputDebugStringA(line);
  return TRUE;
}

DWORD WINAPI SearchUSBThread(LPVOID argument) {
  auto* page = static_cast<CDlg_InstallOneKey*>(argument);
  page->SearchUSBDevice();
  // Runs on the worker thread, after the new list is stored and before the result message is
  // posted.
  if (!::IsWindowVisible(page->m_hWnd)) page->m_pFrame->m_bUsbSearchRunning = 0;
  ::PostMessageW(page->m_hWnd, WM_USB_SEARCH_DONE, 0, 0);
  return 0;
}
