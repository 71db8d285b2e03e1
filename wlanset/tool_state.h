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

// The record automatic mode writes to its standard output. It crosses into
// the installer's process, so its layout is fixed: little-endian, no padding.
struct WifiAutoResult {
  int32_t result;        // AutoWlanset's code, 0-6 (the installer adds 7: no record)
  int32_t reachability;  // 0 not confirmed, 1 answered SNMP, 2 found by SLP
  char ipv4[16];         // the IPv4 text the printer reported over USB, NUL-terminated
  char ipv6[64];         // its IPv6 text, NUL-terminated
};
static_assert(sizeof(WifiAutoResult) == 88, "the result record is 88 bytes");
static_assert(offsetof(WifiAutoResult, result) == 0 && offsetof(WifiAutoResult, reachability) == 4 &&
                  offsetof(WifiAutoResult, ipv4) == 8 && offsetof(WifiAutoResult, ipv6) == 24,
              "the result record's fields lie where the installer reads them");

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
