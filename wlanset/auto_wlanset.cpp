// AutoWlanset: choose the network, find the printer's port, check that the
// printer is idle, send the settings and confirm the printer on the network.
#include "auto_wlanset.h"

#include <strsafe.h>

#include <cstdio>
#include <iterator>

#include "port_lookup.h"
#include "reachability.h"
#include "tool_state.h"
#include "usb_config.h"
#include "usb_printer_state.h"
#include "wifi_profile.h"

namespace {

void Trace(const char* text) { OutputDebugStringA(text); }

// Lets each exit of AutoWlanset trace its banner and return its code in one statement.
int Outcome(int result, const char* banner) {
  Trace(banner);
  return result;
}

}  // namespace

int AutoWlanset(int mode, const std::u16string& port, const std::u16string& ssid, const std::u16string& password,
                bool keyArrived) {
  // Set before the port search below, which picks its lookup by this flag.
  bIPPFalg = IsSupportIPPOverUSB();

  std::u16string network = ssid, key = password;
  int security = mode;
  // Both parts are needed: a name with mode -1 still takes the computer's own connection, and the
  // passed name and password are then replaced.
  const bool given = !ssid.empty() && mode != -1;
  if (given) {
    Trace("==== manual input wifi ssid and password ====");
  } else {
    // The computer's own wireless connection gives the network.
    std::u16string profile = GetCurProfileName();
    if (profile.empty()) return Outcome(kAutoNoWifi, "===== AutoWlanset_NoConnectWIFI ===== ");
    // Cleared before the profile is read, so that the test further down cannot see a value left
    // from an earlier run.
    g_bProtectPassword = false;
    std::u16string xml = GetProfileXml(profile);
    key = GetProfileKey(xml);
    std::u16string fromXml = GetProfileSsid(xml);
    // A profile whose XML yields no SSID is used under its profile name.
    network = fromXml.empty() ? profile : fromXml;
    if (g_bProtectPassword) return Outcome(kAutoPasswordProtected, "===== AutoWlanset_PasswordProtected ===== ");
    security = GetSsidSecurity(network);
  }

  std::u16string usbPort = port;
  if (!usbPort.empty()) {
    Trace("====手动传入USB端口号进行配置=====");
  } else {
    // A null result leaves `usbPort` empty, which ends the run just below with kAutoNoUsb.
    const WCHAR* found = bIPPFalg ? GetPrinterPortName_IPP() : GetPrinterPortName();
    if (found) usbPort = found;
  }
  // The port and idle checks come before the key check, so a missing key with no printer found
  // reports kAutoNoUsb, not kAutoFail.
  if (usbPort.empty()) return Outcome(kAutoNoUsb, "===== AutoWlanset_NoConnectUSB ===== ");
  if (!IsCurrentPrinterIdle()) return Outcome(kAutoPrinterBusy, "===== AutoWlanset_PrinterBusy ===== ");

  WCHAR line[512];
  // Names too long for the 512 characters are cut off, not overrun; the key is left out of the
  // trace.
  StringCchPrintfW(line, std::size(line), u"AutoWlanset port: %s , ssid: %s , mode: %d\r\n", usbPort.c_str(),
                   network.c_str(), security);
  OutputDebugStringW(line);
  // Without its key the given network would be sent with a wrong one.
  if (given && !keyArrived) return Outcome(kAutoFail, "===== AutoWlanset_Fail(no network key) ===== ");
  if (!SetWifiCfgInfo(network, key, usbPort.c_str(), security))
    return Outcome(kAutoFail, "===== AutoWlanset_Fail ===== ");
  // The settings have been sent by now, so an unconfirmed printer gives kAutoOkNotConnected,
  // except that error 5 (access denied) counts as kAutoFail.
  if (PrtUserfulIPV6(usbPort.c_str())) return Outcome(kAutoOk, "===== AutoWlanset_OK ===== ");
  if (g_dwLastError == ERROR_ACCESS_DENIED)
    return Outcome(kAutoFail, "===== AutoWlanset_Fail(g_dwLastError == 5) ===== ");
  return Outcome(kAutoOkNotConnected, "===== AutoWlanset_OK_NOT_CONN ===== ");
}

void WriteAutoResult(HANDLE output) {
  DWORD written = 0;
  if (WriteFile(output, &g_WifiAutoResult, sizeof g_WifiAutoResult, &written, nullptr) &&
      written == sizeof g_WifiAutoResult) {
    Trace("AutoWlanset_WritePipeOK");
  } else {
    char line[64];
    snprintf(line, sizeof line, "WriteFile erro is %u", static_cast<unsigned>(GetLastError()));
    Trace(line);
  }
  // Closed on both paths, and only after GetLastError has been read, since closing could change
  // that value.
  CloseHandle(output);
}
