// The computer's own wireless networking as the tool uses it: the current
// profile, its key and SSID, profiles the tool builds and connects with, and
// the UTF-8 check that decides how an SSID's bytes are shown.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// Set by GetProfileKey when the profile's key is protected and cannot be read.
extern bool g_bProtectPassword;
// The Native Wi-Fi library while it is bound; start-up frees it at the end.
extern HMODULE g_hWlanDll;
void FreeWlanLibrary();

// The name of the profile of the current wireless connection; empty when
// the computer is on no wireless network.
std::u16string GetCurProfileName();
// The profile's XML with its key in plain text where the system allows it;
// empty when no interface knows the profile.
std::u16string GetProfileXml(const std::u16string& profileName);
// The key of a profile XML (entities decoded); empty, with
// g_bProtectPassword set, when the key is stored protected.
std::u16string GetProfileKey(const std::u16string& profileXml);
// The SSID name of a profile XML (entities decoded), or empty.
std::u16string GetProfileSsid(const std::u16string& profileXml);
// The name of the profile BuildWlanProfileXml makes for a network: the SSID
// text with every character an XML document cannot hold or give back as
// itself (control characters but the tab, lone surrogates, U+FFFE and
// U+FFFF) replaced by "_".
std::u16string WlanProfileName(const std::u16string& ssid);
// A WPA2-personal (AES) profile for the network: its octets as the SSID's
// hex, WlanProfileName as the profile's and the SSID's name, and the key,
// written as element text: a network key when it is 64 hexadecimal digits,
// else a passphrase.
std::u16string BuildWlanProfileXml(const std::u16string& ssid, const std::u16string& passphrase);
// Disconnects, stores the profile (when `profileXml` is not empty) and asks
// to connect with it, all on one interface: the connected one, else the
// first. 1 when the connection request was taken, else 0.
int ConnectWlanProfile(const std::u16string& profileName, const std::u16string& profileXml);

// -1 when the bytes are well-formed UTF-8; otherwise the offset of the first
// ill-formed sequence, with its reason and the position (1-4) of the byte at
// which it failed.
int IsValidUtf8(const BYTE* bytes, size_t length, const char** reason, int* position);

// The text of SSID bytes (NUL-terminated, at most 32): UTF-8 when they are
// valid UTF-8, else the ANSI code page.
std::u16string SsidToText(const BYTE* ssid);
// The security code of the scanned network of exactly that name; -1 when
// there is no adapter or no such network.
int GetSsidSecurity(const std::u16string& ssid);
// The most octets a network name has.
inline constexpr size_t kSsidOctets = 32;
// The octets of a network name as the network has them, the same the
// printer and the computer's profile are given: the raw bytes of the scanned
// network shown under that name (one chosen from the list), else the name
// in UTF-8 (one typed). False, with `octets` empty, for a name the printer's
// field cannot carry: empty, over kSsidOctets octets, or holding a NUL.
bool SsidFieldOctets(const std::u16string& ssid, std::string* octets);
// The SSID bytes to send (at most `size` - 1, NUL-terminated), as
// SsidFieldOctets gives them. Returns the byte count, 0 (the field all
// zero) for a name the field cannot carry.
size_t GetOriSSID(const std::u16string& ssid, BYTE* out, size_t size);
// The SSID's octets for a profile, as SsidFieldOctets gives them (at most
// kSsidOctets bytes).
std::string ProfileSsidOctets(const std::u16string& ssid);
