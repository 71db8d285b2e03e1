// The one-click page's searches: the USB pass and its worker thread, the
// start and pause of both searches with the page's visibility, and the
// handling of their result messages.
#include "install_one_key.h"

#include <winsock2.h>

#include <cstdio>

#include "gif_show_dialog.h"
#include "net_search.h"
#include "printer_list_lock.h"
#include "select_printer.h"
#include "show_wait.h"
#include "ui_text.h"

namespace {
constexpr char kSearchUsbDeviceName[] = "CDlg_InstallOneKey::SearchUSBDevice";
constexpr char kNetResultName[] = "CDlg_InstallOneKey::OnNetSearchUpdate";
constexpr char kHelpCloseName[] = "CDlg_InstallOneKey::CloseHelpAfterPass";

void WaitAndClose(HANDLE& thread) {
  if (!thread) return;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  thread = nullptr;
}

bool Visible(CWnd* page) { return page && page->m_hWnd && page->IsWindowVisible(); }
}  // namespace

CDlg_InstallOneKey::CDlg_InstallOneKey(CDlg_MainManage* frame)
    : CDialog(IDD_INSTALL_ONE_KEY), m_pFrame(frame),
      m_hPrinterListMutex(CreateMutexW(nullptr, FALSE, kPrinterListMutexName)) {
  WSADATA data{};
  WSAStartup(MAKEWORD(2, 2), &data);
}

CDlg_InstallOneKey::~CDlg_InstallOneKey() {
  // The frame may close while the searches run: they are stopped and waited
  // for here, so that no thread touches the page or the frame's lists after.
  m_pFrame->StopNetworkSearch();
  CollectNetThreads();
  for (HANDLE& older : m_OlderUsbThreads) WaitAndClose(older);
  m_OlderUsbThreads.clear();
  if (m_hSearchUsbThread) OutputDebugStringA("CDlg_InstallOneKey::Close Search_USB_Thread.");
  WaitAndClose(m_hSearchUsbThread);
  // No search runs any more: the neighbour-table readers it used are let go.
  UnbindNeighbourTableReaders();
  if (m_hIpHelper) FreeLibrary(m_hIpHelper);
  m_hIpHelper = nullptr;
  if (m_hPrinterListMutex) CloseHandle(m_hPrinterListMutex);
  if (m_GdiplusToken) {
    Gdiplus::GdiplusShutdown(m_GdiplusToken);
    DeleteSharedFonts();
  }
  WSACleanup();
}

void CDlg_InstallOneKey::CollectNetThreads() {
  if (m_hSearchNetThread) OutputDebugStringA("CDlg_InstallOneKey::Close Search_Net_Printer_Thread.");
  WaitAndClose(m_hSearchNetThread);
  WaitAndClose(m_hNetMonitorThread);
}

bool CDlg_InstallOneKey::NetThreadsStopping(DWORD graceMs) const {
  for (HANDLE thread : {m_hSearchNetThread, m_hNetMonitorThread})
    if (thread && WaitForSingleObject(thread, graceMs) == WAIT_TIMEOUT) return true;
  return false;
}

void CDlg_InstallOneKey::OnTimer(UINT_PTR id) {
  if (id != kNetRestartTimer) {
    CDialog::OnTimer(id);
    return;
  }
  if (NetThreadsStopping(0)) return;
  KillTimer(kNetRestartTimer);
  if (!m_bNetRestartPending) return;
  m_bNetRestartPending = 0;
  if (!m_pFrame->m_bNetSearchRunning && IsWindowVisible()) StartNetSearch();
}

void CDlg_InstallOneKey::StartNetSearch() {
  CDlg_MainManage& f = *m_pFrame;
  // Only ended threads are collected here: one search thread and one
  // monitor at a time, no handle lost.
  CollectNetThreads();
  f.m_bNetSearchRunning = 1;
  if (f.m_hStopSearchEvent) ResetEvent(f.m_hStopSearchEvent);
  if (!CreateSearchNetThread()) f.m_bNetSearchRunning = 0;
}

void CDlg_InstallOneKey::SearchUSBDevice() {
  OutputDebugStringA("---Start Search USB Device----\r\n");
  if (IsSupportIPPOverUSB()) JudgeCurrentPrinterCode();
  std::vector<PrinterRecord> found;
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
  if (!thread) return FALSE;
  // An earlier thread whose result has not been handled yet keeps its
  // handle until then.
  if (m_hSearchUsbThread) m_OlderUsbThreads.push_back(m_hSearchUsbThread);
  m_hSearchUsbThread = thread;
  char line[128];
  snprintf(line, sizeof line, "%s: Search USB Thread ID is %u.\n", "CDlg_InstallOneKey", static_cast<unsigned>(id));
  OutputDebugStringA(line);
  return TRUE;
}

DWORD WINAPI SearchUSBThread(LPVOID argument) {
  auto* page = static_cast<CDlg_InstallOneKey*>(argument);
  page->SearchUSBDevice();
  if (!::IsWindowVisible(page->m_hWnd)) page->m_pFrame->m_bUsbSearchRunning = 0;
  ::PostMessageW(page->m_hWnd, WM_USB_SEARCH_DONE, 0, 0);
  return 0;
}

void CDlg_InstallOneKey::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (!show) {
    for (CToolTipCtrl* tip : {&m_ttUsb, &m_ttNet, &m_ttWifi, &m_ttHelp})
      if (tip->m_hWnd) tip->Pop();
    m_bNetRestartPending = 0;
    KillTimer(kNetRestartTimer);
    return;
  }
  CDlg_MainManage& f = *m_pFrame;
  if (!f.m_bUsbSearchRunning) {
    f.m_bUsbSearchRunning = 1;
    // A thread that cannot be made leaves the search to the next showing.
    if (!CreateSearchUSBThread()) f.m_bUsbSearchRunning = 0;
  }
  if (!f.m_bNetSearchRunning) {
    // A stopped thread may still be in a pass that waits for silent
    // printers: the page does not wait for it, the search starts again at
    // that pass's end.
    if (NetThreadsStopping(kNetStopGraceMs)) {
      OutputDebugStringA("Network search still stopping, restarted when it has ended.");
      m_bNetRestartPending = 1;
      SetTimer(kNetRestartTimer, kNetRestartPollMs, nullptr);
    } else {
      StartNetSearch();
    }
  }
}

LRESULT CDlg_InstallOneKey::OnUsbSearchDone(WPARAM, LPARAM) {
  OutputDebugStringA("------Handle Search USB Result-----");
  UpdateUsbButton();
  UpdateWifiButton();
  m_pFrame->m_bUsbSearchRunning = 0;
  if (Visible(m_pFrame->m_pSelectPrinter)) m_pFrame->m_pSelectPrinter->RefreshPrinterLists();
  if (m_bNoUsbAtHelp && m_pFrame->m_pGifDialog) {
    bool found;
    {
      PrinterListLock lock(m_hPrinterListMutex, "CDlg_InstallOneKey::OnUsbSearchDone");
      found = !m_pFrame->m_UsbPrinters.empty();
    }
    if (found) m_pFrame->CloseGifGuide();
  }
  // Each thread posts one result, the oldest first.
  OutputDebugStringA("CDlg_InstallOneKey::Close Search_USB_Thread.");
  if (!m_OlderUsbThreads.empty()) {
    WaitAndClose(m_OlderUsbThreads.front());
    m_OlderUsbThreads.erase(m_OlderUsbThreads.begin());
  } else {
    WaitAndClose(m_hSearchUsbThread);
  }
  return 0;
}

LRESULT CDlg_InstallOneKey::OnNetSearchUpdate(WPARAM wParam, LPARAM) {
  CDlg_MainManage& f = *m_pFrame;
  auto traceList = [&](const char* heading, const std::vector<NetPrintInfo>& list) {
    PrinterListLock lock(m_hPrinterListMutex, kNetResultName);
    OutputDebugStringA(heading);
    for (const NetPrintInfo& p : list) OutputDebugStringW(p.address);
  };
  switch (wParam) {
    case 8:
      traceList("Print Current m_NetIPInfo:", f.m_NetIPInfo);
      UpdateNetButton();
      if (Visible(f.m_pSelectPrinter)) f.m_pSelectPrinter->RefreshPrinterLists();
      break;
    case 9:
      traceList("Print Current m_WifiIPInfo:", f.m_WifiIPInfo);
      UpdateWifiButton();
      if (Visible(f.m_pSelectPrinter)) f.m_pSelectPrinter->RefreshPrinterLists();
      break;
    case 10: {
      if (!f.m_bNetSearchRunning && m_hSearchNetThread) CollectNetThreads();
      if (m_bNoNetAtHelp && f.m_pGifDialog) {
        bool found;
        {
          PrinterListLock lock(m_hPrinterListMutex, kHelpCloseName);
          found = !f.m_NetIPInfo.empty() || !f.m_WifiIPInfo.empty();
        }
        if (found) f.CloseGifGuide();
      }
      m_bNetPassDone = 1;
      if (m_bWifiClickPending) {
        OutputDebugStringA("Close Wait Dialog and Send Push Wifi Button Message.");
        m_bWifiClickPending = 0;
        if (f.m_pShowWait && f.m_pShowWait->m_hWnd) f.m_pShowWait->ShowWindow(SW_HIDE);
        PostMessage(WM_COMMAND, IDC_OK_WIFI_BUTTON, 0);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}
