// What the tool reads of the computer's own wireless network: the current
// profile, its key and SSID, the security of a scanned network, and the raw
// SSID bytes of a scanned network.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// Set by GetProfileKey when the profile's key is protected and cannot be read.
extern bool g_bProtectPassword;

// The name of the profile of the current wireless connection; empty when
// the computer is on no wireless network.
std::u16string GetCurProfileName();
std::u16string GetProfileXml(const std::u16string& profileName);
std::u16string GetProfileKey(const std::u16string& profileXml);
std::u16string GetProfileSsid(const std::u16string& profileXml);
// The security code of the scanned network of exactly that name; -1 when
// there is no adapter or no such network.
int GetSsidSecurity(const std::u16string& ssid);
// The SSID bytes to send (at most `size` - 1, NUL-terminated): the raw bytes
// of the scanned network shown under that name, else the text in the ANSI
// code page. Returns the byte count.
size_t GetOriSSID(const std::u16string& ssid, BYTE* out, size_t size);
