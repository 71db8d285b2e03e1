// The one-click page's network search thread, the network-change monitor,
// the aging of the network lists and the PC's own network state.
#include <iphlpapi.h>
#include <sensapi.h>

#include <cstdio>
#include <cstring>

#include "config.h"
#include "install_one_key.h"
#include "net_search.h"
#include "printer_list_lock.h"

namespace {

constexpr char kCleanNetPrinterInfoName[] = "CDlg_InstallOneKey::CleanNetPrinterInfo";
constexpr char kClearRepeatPrinterUsbName[] = "CDlg_InstallOneKey::ClearRepeatPrinterUsb";
constexpr char kCheckPcNetStateName[] = "CDlg_InstallOneKey::CheckPcNetState";
constexpr char kMonitorName[] = "LocalNetMonitor_THREAD";
constexpr WCHAR kAddrChangeEventName[] = u"IPChange.data";
constexpr DWORD kFailedSearchPauseMs = 2000;

// Both texts non-empty and equal: an empty host name or address says
// nothing about which printer it is.
bool SameText(const WCHAR* a, const WCHAR* b) { return a[0] != 0 && wcscmp(a, b) == 0; }

// Seen entries stay, unmarked; the others are dropped.
void Age(std::vector<NetPrintInfo>& list) {
  std::erase_if(list, [](NetPrintInfo& e) {
    if (e.seen != 1) return true;
    e.seen = 0;
    return false;
  });
}

}  // namespace

DWORD WINAPI SearchNetThread(LPVOID argument) {
  auto* page = static_cast<CDlg_InstallOneKey*>(argument);
  while (page->m_pFrame->m_bNetSearchRunning) {
    OutputDebugStringA("Start IPV4 Search.....\r\n");
    page->SearchNetOnce();
    page->CleanNetPrinterInfo();
    page->CheckUsbPrinterConfigWifi();
    for (WPARAM w : {8, 9, 10}) ::PostMessageW(page->m_hWnd, WM_NET_SEARCH_UPDATE, w, 0);
    Sleep(100);
  }
  return 0;
}

void CDlg_InstallOneKey::SearchNetOnce() {
  WCHAR netType[64] = {};
  ReadConfigText("/SERTUP_INFO/NETPLATFORM/Nettype", netType, std::size(netType));
  if (wcscmp(netType, u"1") == 0) {
    if (SnmpSearch() == 0) Sleep(kFailedSearchPauseMs);
    return;
  }
  int v4 = SlpSearchIPv4();
  int v6 = SlpSearchIPv6();
  if (v4 == 0 && v6 == 0) Sleep(kFailedSearchPauseMs);
}

void CDlg_InstallOneKey::CleanNetPrinterInfo() {
  PrinterListLock lock(m_hPrinterListMutex, kCleanNetPrinterInfoName);
  Age(m_pFrame->m_NetIPInfo);
  Age(m_pFrame->m_WifiIPInfo);
}

void CDlg_InstallOneKey::ClearRepeatPrinterUsb() {
  PrinterListLock lock(m_hPrinterListMutex, kClearRepeatPrinterUsbName);
  std::vector<PrinterRecord>& usb = m_pFrame->usbPrintWifi_Vec;
  for (size_t i = 0; i < usb.size();) {
    const char* same = nullptr;
    for (const NetPrintInfo& net : m_pFrame->m_WifiIPInfo) {
      if (SameText(usb[i].hostName, net.hostName))
        same = "the usb printer(hostName) and the net printer is same one.\r\n";
      else if (SameText(usb[i].ipv4, net.address))
        same = "the usb printer(ipv4) and the net printer is same one.\r\n";
      else if (SameText(usb[i].ipv6, net.address))
        same = "the usb printer(ipv6) and the net printer is same one.\r\n";
      if (same) break;
    }
    if (!same) {
      ++i;
      continue;
    }
    OutputDebugStringA(same);
    usb.erase(usb.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

bool CDlg_InstallOneKey::CheckPcNetState() {
  PrinterListLock lock(m_hPrinterListMutex, kCheckPcNetStateName);
  m_bNetworkAlive = m_bOnWifi = m_bOnPrinterHotspot = 0;
  m_bNetStateKnown = 1;
  DWORD flags = 0;
  if (IsNetworkAlive(&flags)) {
    m_bNetworkAlive = 1;
    OutputDebugStringA("PC connect to Net.\r\n");
  } else {
    OutputDebugStringA("PC does not connect to Net.\r\n");
  }
  // The PC's own network: m_WifiSsid is the one the user chose for the printer.
  std::u16string ssid = m_pFrame->GetPcWifiProfileName();
  m_pFrame->m_PcWifiSsid = ssid;
  if (ssid.empty()) {
    m_pFrame->m_bPcOnWifi = 0;
    OutputDebugStringA("PC does not connect to wifi\r\n");
  } else {
    m_bOnWifi = 1;
    m_pFrame->m_bPcOnWifi = 1;
    OutputDebugStringA("PC connect to wifi.\r\n");
    if (ssid.find(u"Veltrix-AP-") != std::u16string::npos || ssid.find(u"DIRECT-") != std::u16string::npos) {
      m_bOnPrinterHotspot = 1;
      OutputDebugStringA("PC connect to Printer's wifi.\r\n");
    }
  }
  return m_bNetworkAlive != 0;
}

BOOL CDlg_InstallOneKey::CreateSearchNetThread() {
  // The readers are bound before the thread that uses them starts.
  BindNeighbourTableReaders();
  // Threads of an earlier showing end before new ones take their handles.
  CollectNetThreads();
  DWORD searchId = 0, monitorId = 0;
  HANDLE search = CreateThread(nullptr, 0, SearchNetThread, this, 0, &searchId);
  if (!search) return FALSE;
  HANDLE monitor = CreateThread(nullptr, 0, LocalNetMonitor_THREAD, this, 0, &monitorId);
  m_hSearchNetThread = search;
  m_hNetMonitorThread = monitor;
  char line[128];
  snprintf(line, sizeof line, "%s: Search Net Thread ID is %u.\n", "CDlg_InstallOneKey", static_cast<unsigned>(searchId));
  OutputDebugStringA(line);
  snprintf(line, sizeof line, "%s: LocalNet Monitor THREAD ID is %u.\n", "CDlg_InstallOneKey",
           static_cast<unsigned>(monitorId));
  OutputDebugStringA(line);
  return monitor != nullptr;
}

namespace {

// One armed address-change notification. The request may complete into its
// OVERLAPPED until it has finished, also after a cancel: Disarm waits for that.
struct AddrChangeRequest {
  OVERLAPPED ov{};
  HANDLE event = nullptr;
  HANDLE done = nullptr;  // signalled when the request has finished

  // A fresh event of the name, with the notification armed on it.
  void Arm() {
    event = CreateEventW(nullptr, FALSE, FALSE, kAddrChangeEventName);
    memset(&ov, 0, sizeof ov);
    ov.hEvent = event;
    OutputDebugStringA("Set Notify Addr Change\r\n");
    done = nullptr;
    if (NotifyAddrChange(&done, &ov) != ERROR_IO_PENDING && done) {
      CloseHandle(done);
      done = nullptr;
    }
  }
  void Disarm() {
    if (done) {
      CancelIPChangeNotify(&ov);
      WaitForSingleObject(done, INFINITE);
      CloseHandle(done);
      done = nullptr;
    }
    if (event) CloseHandle(event);
    event = nullptr;
  }
};

}  // namespace

DWORD WINAPI LocalNetMonitor_THREAD(LPVOID argument) {
  auto* page = static_cast<CDlg_InstallOneKey*>(argument);
  CDlg_MainManage* frame = page->m_pFrame;
  AddrChangeRequest request;
  request.Arm();
  for (;;) {
    HANDLE waits[2] = {request.event, frame->m_hStopSearchEvent};
    DWORD r = WaitForMultipleObjectsEx(2, waits, FALSE, INFINITE, TRUE);
    if (r != WAIT_OBJECT_0) break;
    OutputDebugStringA("PC Network Has Changed.\n");
    if (!page->CheckPcNetState()) {
      OutputDebugStringA("PC does not have network.\r\n");
      {
        PrinterListLock lock(page->m_hPrinterListMutex, kMonitorName);
        OutputDebugStringA("Clear Printer List.\n");
        frame->m_NetIPInfo.clear();
        frame->m_WifiIPInfo.clear();
        frame->usbPrintWifi_Vec.clear();
      }
      ::PostMessageW(page->m_hWnd, WM_NET_SEARCH_UPDATE, 8, 0);
      ::PostMessageW(page->m_hWnd, WM_NET_SEARCH_UPDATE, 9, 0);
    }
    request.Disarm();
    request.Arm();
  }
  request.Disarm();
  return 0;
}
