// Putting the printer on a wireless network through its USB cable: the
// settings command (FF 80), the information-page command (FF 84) and the
// address read (FF 0F) over the device command channel, and the USB worker
// of the wizard's progress page.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <string>

#include "acl_command.h"
#include "usb_query.h"
#include "wifi_key_text.h"

// The 208-byte payload of the settings command.
constexpr size_t kSetWifiPayload = 208;
constexpr size_t kSsidField = 0;          // 33 bytes: SSID, at most 32, then NUL
constexpr size_t kSsidMax = 32;
constexpr size_t kModeField = 33;         // the security mode's low byte
constexpr size_t kPassphraseField = 34;   // 65 bytes: WPA passphrase, at most 64, then NUL
constexpr size_t kPassphraseMax = kWifiPassphraseBytes;
constexpr size_t kWepKeyField = 100;      // 27 bytes: WEP key, at most 26, then NUL
constexpr size_t kWepKeyMax = kWifiWepKeyBytes;
// A reply loop gives up after this many blocks that do not end it.
constexpr unsigned kMaxReplyBlocks = 60;

std::array<BYTE, kSetWifiPayload> BuildSetWifiPayload(const std::u16string& ssid, const std::u16string& password,
                                                      int mode);

// The poll for the answer to the settings command: the big-endian status of
// the FF 80 block, or -1 when none came.
int PollSetWifiReply(AclChannel& channel);
// The reply loop of the address read, from the pause after the request on,
// the installer's (ReadIpInfoReply): 1 with both texts copied (cut to 15 and
// 63 characters) when an FF 0F block and its answer came; 0 otherwise. Sets
// g_dwLastError.
int ReadToolAddressReply(AclChannel& channel, char (&ipv4)[16], char (&ipv6)[64]);

// 1 when the printer accepted the settings (status 1), else 0. A negative
// mode is never sent.
int SetWifiCfgInfo(const std::u16string& ssid, const std::u16string& password, const WCHAR* port, int mode);
// 1 when the request was written to an opened device.
int PrintWifiCfgInfo(const WCHAR* port);
// The printer's address texts into the buffers and into g_WifiAutoResult:
// 1 when read. 0 for an unusable port, an unopened device (g_dwLastError 5),
// a failed read (g_dwLastError the error) or no address answer.
int GetPrinterIP(const WCHAR* port, char (&ipv4)[16], char (&ipv6)[64]);

// The worker thread of the progress page: 0 configured and reachable, 1 not
// reachable, 2 failed, 3 no USB printer, 4 a 5 GHz network.
DWORD WINAPI UsbConfigWorker(LPVOID page);
