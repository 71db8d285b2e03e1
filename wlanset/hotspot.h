// The exchange with the printer's hotspot (192.168.223.1, port 80): the
// link request that hands the printer a network, the status query, and the
// Base64 form of the key.
#pragma once

#include <windows.h>

#include <string>

// 1 when the link request was sent and answered (any HTTP status), else 0.
int SendWifiControlRequest(const std::u16string& owner, const std::u16string& ssid, const std::u16string& key);
// 0 when the printer reports this owner and SSID "connected", else 2.
int GetWifiConnectionStatus(const std::u16string& owner, const std::u16string& ssid);
// Standard Base64 (with "=" padding) of the low bytes of the first `n` characters.
std::u16string Base64Encode(const std::u16string& text, size_t n);
// "wlanset" and the local hour, minute and second, two digits each.
std::u16string LinkOwnerTag();
// The link request's body in the printer's layout, in the ANSI code page;
// empty when a character has no exact form there (the request is not sent).
std::string BuildLinkRequest(const std::u16string& owner, const std::u16string& ssid, const std::u16string& key64);
// Whether a status answer names this owner and SSID with the status "connected".
bool LinkStatusConfirms(const std::string& reply, const std::u16string& owner, const std::u16string& ssid);
