// The wireless tool's process-wide state: the UI language and its reading
// direction, the run mode, which USB interface drives the printer, the
// result record automatic mode hands the installer, the error the last
// address read left, and the supported printers of "wifi.ini".
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wifi_auto_result.h"

// Result codes of AutoWlanset.
enum AutoWlansetResult : int32_t {
  kAutoOk = 0,
  kAutoOkNotConnected = 1,
  kAutoFail = 2,
  kAutoNoUsb = 3,
  kAutoNoWifi = 4,
  kAutoPrinterBusy = 5,
  kAutoPasswordProtected = 6,
};

extern WifiAutoResult g_WifiAutoResult;
extern int UiLanguageIndex;
extern bool RightToLeftUi;
extern bool AutomaticMode;
// Set when the printer is driven through its IPP-over-USB interface.
extern bool bIPPFalg;
// 5 when the last address read could not open the printer, 0 after a reply
// block was read, else the system error of the failed read.
extern DWORD g_dwLastError;

// A two-token line of "wifi.ini": the first token starts the USB instance
// id of a supported printer; the second is kept but not used.
struct SupportedDeviceId {
  std::u16string prefix;
  std::u16string second;
};
extern std::vector<SupportedDeviceId> SupportedDeviceIds;
