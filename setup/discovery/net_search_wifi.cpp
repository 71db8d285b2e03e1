// The frame's query of the PC's current wireless network. It runs on the
// search threads as well as on the UI thread, so the Native Wi-Fi library
// is bound once per process, from the system folder, and stays loaded.
#include <strsafe.h>
#include <wlanapi.h>

#include <cstdio>
#include <mutex>

#include "install_one_key.h"
#include "printer_list_lock.h"
#include "main_manage.h"
#include "net_search.h"

namespace {

struct WlanFunctions {
  decltype(&WlanOpenHandle) open = nullptr;
  decltype(&WlanCloseHandle) close = nullptr;
  decltype(&WlanFreeMemory) freeMemory = nullptr;
  decltype(&WlanEnumInterfaces) enumInterfaces = nullptr;
  decltype(&WlanGetProfile) getProfile = nullptr;
  decltype(&WlanQueryInterface) query = nullptr;
};

std::mutex g_wlanLock;
HMODULE g_hWlanDll = nullptr;
WlanFunctions g_wlan;

// The bound functions; false (after its trace) when the library or one of
// them is missing. A failed attempt is tried again at the next call.
bool BindWlan(WlanFunctions* out) {
  std::lock_guard<std::mutex> g(g_wlanLock);
  if (!g_hWlanDll) {
    WCHAR path[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    HMODULE module = nullptr;
    if (n > 0 && n < MAX_PATH - 16) {
      StringCchCatW(path, MAX_PATH, u"\\wlanapi.dll");
      module = LoadLibraryW(path);
    }
    if (!module) {
      OutputDebugStringA("LoadLibrary(wlanapi.dll) = NULL\r\n");
      return false;
    }
    WlanFunctions f;
    f.open = reinterpret_cast<decltype(f.open)>(GetProcAddress(module, "WlanOpenHandle"));
    f.close = reinterpret_cast<decltype(f.close)>(GetProcAddress(module, "WlanCloseHandle"));
    f.freeMemory = reinterpret_cast<decltype(f.freeMemory)>(GetProcAddress(module, "WlanFreeMemory"));
    f.enumInterfaces = reinterpret_cast<decltype(f.enumInterfaces)>(GetProcAddress(module, "WlanEnumInterfaces"));
    f.getProfile = reinterpret_cast<decltype(f.getProfile)>(GetProcAddress(module, "WlanGetProfile"));
    f.query = reinterpret_cast<decltype(f.query)>(GetProcAddress(module, "WlanQueryInterface"));
    if (!f.open || !f.close || !f.freeMemory || !f.enumInterfaces || !f.getProfile || !f.query) {
      OutputDebugStringA("GetProcAddress(g_hWlanDll, WlanOpenHandle) = NULL\r\n");
      FreeLibrary(module);
      return false;
    }
    g_hWlanDll = module;
    g_wlan = f;
  }
  *out = g_wlan;
  return true;
}

}  // namespace

std::u16string CDlg_MainManage::GetPcWifiProfileName() {
  WlanFunctions f;
  if (!BindWlan(&f)) return {};
  HANDLE client = nullptr;
  DWORD version = 0;
  if (f.open(2, nullptr, &version, &client) != ERROR_SUCCESS) return {};
  PWLAN_INTERFACE_INFO_LIST list = nullptr;
  if (f.enumInterfaces(client, nullptr, &list) != ERROR_SUCCESS || !list) {
    f.close(client, nullptr);
    return {};
  }
  if (list->dwNumberOfItems == 0) {
    // The search threads read and write the page's state under "PrinterList"
    // (a thread that holds it already takes it again at once).
    if (m_pInstallOneKey) {
      PrinterListLock lock(m_pInstallOneKey->m_hPrinterListMutex, "CDlg_MainManage::GetPcWifiProfileName");
      m_pInstallOneKey->m_bNetStateKnown = 0;
    }
    OutputDebugStringA("PC does not have wlan interface.\r\n");
  }
  std::u16string result;
  for (DWORD i = 0; i < list->dwNumberOfItems && result.empty(); ++i) {
    const WLAN_INTERFACE_INFO& info = list->InterfaceInfo[i];
    if (info.isState != wlan_interface_state_connected) continue;
    DWORD size = 0;
    PWLAN_CONNECTION_ATTRIBUTES connection = nullptr;
    DWORD r = f.query(client, &info.InterfaceGuid, wlan_intf_opcode_current_connection, nullptr, &size,
                      reinterpret_cast<PVOID*>(&connection), nullptr);
    if (r != ERROR_SUCCESS || !connection) {
      char line[80];
      snprintf(line, sizeof line, "WlanQueryInterface failed with error: %u\n", static_cast<unsigned>(r));
      OutputDebugStringA(line);
      continue;
    }
    WCHAR profile[WLAN_MAX_NAME_LENGTH + 1] = {};
    StringCchCopyNW(profile, std::size(profile), connection->strProfileName, WLAN_MAX_NAME_LENGTH);
    std::string traced = "Profile name used: " + TraceText(profile) + "\r\n";
    OutputDebugStringA(traced.c_str());
    if (profile[0]) {
      result = profile;
    } else {
      const DOT11_SSID& ssid = connection->wlanAssociationAttributes.dot11Ssid;
      ULONG n = std::min<ULONG>(ssid.uSSIDLength, DOT11_SSID_MAX_LENGTH);
      if (n != 0) {
        WCHAR wide[DOT11_SSID_MAX_LENGTH + 1] = {};
        int got = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(ssid.ucSSID), static_cast<int>(n), wide,
                                      DOT11_SSID_MAX_LENGTH);
        result.assign(wide, got > 0 ? static_cast<size_t>(got) : 0);
        traced = "SSID: " + TraceText(result.c_str()) + "\r\n";
        OutputDebugStringA(traced.c_str());
      }
    }
    f.freeMemory(connection);
  }
  f.freeMemory(list);
  f.close(client, nullptr);
  return result;
}
