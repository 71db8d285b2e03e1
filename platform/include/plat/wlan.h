// The simulated machine's wireless networking, as tests set it up: adapters,
// the networks in their range, stored profiles and each adapter's current
// connection. Kept under <root>/wlan so that every process of the machine
// sees the same state at its next call.
#pragma once

#include <win/base.h>
#include <wzcsapi.h>

#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct WlanBss {
  BYTE mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  LONG rssi = -60;  // dBm
  ULONG frequencyKhz = 2437000;
};

struct WlanNetwork {
  std::string ssid;     // raw bytes, 0 to 32 (more scripts a record with a bad length)
  DWORD bssType = 1;    // dot11_BSS_type_infrastructure, 2 ad hoc
  bool hidden = false;  // does not broadcast its SSID
  std::vector<WlanBss> bss = {WlanBss{}};
  ULONG quality = 80;  // 0-100
  std::vector<DWORD> phyTypes = {7};
  DWORD auth = 7;               // DOT11_AUTH_ALGO_RSNA_PSK
  DWORD cipher = 4;             // DOT11_CIPHER_ALGO_CCMP
  std::string key;              // the passphrase or key that joins it; empty for an open network
  DWORD connectDelayMs = 1500;  // machine-clock time from WlanConnect to the outcome
};

struct WlanAdapter {
  std::string guid;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
  std::u16string description;
  bool radioOn = true;
  // Ciphers the adapter can use (DOT11_CIPHER_ALGORITHM); a profile with
  // another one is refused with ERROR_NO_MATCH.
  std::vector<DWORD> ciphers = {0x00, 0x01, 0x02, 0x04, 0x05, 0x101};
  std::vector<WlanNetwork> networks;
};

// The current connection of one adapter. `state` is a WLAN_INTERFACE_STATE.
struct WlanConnectionState {
  DWORD state = 4;             // wlan_interface_state_disconnected
  std::u16string profileName;  // may be empty
  std::string ssid;
  BYTE bssid[6] = {};
  ULONG quality = 0;
  DWORD auth = 0;
  DWORD cipher = 0;
  DWORD bssType = 1;
  DWORD phyType = 0;
  DWORD reason = 0;  // why the last attempt ended disconnected (WLAN_REASON_CODE)
};

// Replaces every adapter with its networks; stored profiles and connections of
// adapters that stay are kept. A fresh machine has no adapter.
void SetWlanAdapters(const std::vector<WlanAdapter>& adapters);
// Replaces the networks in range of one adapter.
void SetWlanNetworks(const std::string& guid, const std::vector<WlanNetwork>& networks);
void SetWlanRadio(const std::string& guid, bool on);
// The adapter goes away: enumerations no longer list it and every call on it fails.
void UnplugWlanAdapter(const std::string& guid);

// Stores a profile as WlanSetProfile would (false when the XML is refused).
bool AddWlanProfile(const std::string& guid, std::u16string_view xml, bool perUser = false);
// Marks a stored profile's key as unreadable in plain text for everyone.
void SetWlanProfileKeyUnreadable(const std::string& guid, std::u16string_view name, bool unreadable = true);
// Profile names of one adapter, in order.
std::vector<std::u16string> WlanProfileNames(const std::string& guid);

// Sets an adapter's current connection directly (a machine that is already on a network).
void SetWlanConnection(const std::string& guid, const WlanConnectionState& connection);
// The adapter's connection now, an attempt whose time has come settled first.
WlanConnectionState WlanConnectionOf(const std::string& guid);

// Buffers the API returned to this process and not yet freed; client handles open in it.
size_t WlanOutstandingAllocations();
size_t WlanOpenClientHandles();

// ---- Older interfaces ----------------------------------------------------------------
// The Wireless Zero Configuration client library is absent from a fresh
// machine: this copies the library the layer builds into the system folder
// as "wzcsapi.dll" (false when it cannot). It answers from the same state.
bool InstallWzcsapi();
// What the library's entry points do (the library forwards to these). The
// machine setting "WzcRecordHeader" set to "long" makes the library answer
// as a service version whose record keeps the SSID and the BSSID list eight
// bytes further in (kIntfRecordShift).
DWORD WzcEnumInterfaces(PINTFS_KEY_TABLE table);
DWORD WzcQueryInterface(DWORD inFlags, PINTF_ENTRY entry, LPDWORD outFlags);

// Replaces the machine's answer to a BSSID list query with raw bytes (empty
// bytes restore the answer from the state): `what` is "wzc-bssid-list" (the
// data of a WZC query, the record's length being its size less four) or
// "ndisuio-bssid-list" (the reply of OID_802_11_BSSID_LIST on any adapter).
void SetWlanRawReply(std::string_view what, const std::string& bytes);

}  // namespace plat
