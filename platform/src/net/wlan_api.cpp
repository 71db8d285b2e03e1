// The Native Wi-Fi functions over the machine's wireless state.
//
// Each call on a client handle first takes a failure a test scripted for it
// (plat::FailCall with the function's name), then checks the handle, the
// reserved argument and the "WlanSvc" service, in that order.
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/services.h>
#include <wlanapi.h>

#include <algorithm>
#include <cstring>

#include "wlan_client.h"
#include "wlan_internal.h"

namespace plat {
namespace {

bool ServiceRunning() {
  DWORD state = ServiceState(u"WlanSvc");
  return state == 0 || state == SERVICE_RUNNING;  // a machine nobody set up runs it
}

// Both settings have to read "1". WlanGetProfile uses this for plaintext keys and for the access
// it reports.
bool ElevatedAdministrator() {
  return MachineSetting("UserIsAdmin", "1") == "1" && MachineSetting("Elevated", "1") == "1";
}

// Lets a call be journalled even when it was refused for want of a GUID.
std::string GuidOrEmpty(const GUID* guid) { return guid ? GuidText8(*guid) : std::string(); }

// A refusal goes to the journal with the call's name; success passes quietly.
DWORD Result(const char* call, const GUID* guid, DWORD rc, std::u16string_view profile = {}, DWORD reason = 0) {
  // The code is handed back unchanged, so a caller can journal and return in one statement.
  if (rc != ERROR_SUCCESS) JournalWlan(call, GuidOrEmpty(guid), profile, {}, rc, reason);
  return rc;
}

// The order decides which error wins: a closed handle together with a reserved argument gives
// ERROR_INVALID_HANDLE. ERROR_SUCCESS is 0, which lets callers treat any nonzero result as a
// refusal.
DWORD Enter(const char* call, HANDLE client, const void* reserved) {
  CallFailure f;
  if (CallFails(call, &f)) return f.code;
  if (!WlanClientOpen(client)) return ERROR_INVALID_HANDLE;
  if (reserved) return ERROR_INVALID_PARAMETER;
  if (!ServiceRunning()) return ERROR_SERVICE_NOT_ACTIVE;
  return ERROR_SUCCESS;
}

// Runs `work` on the adapter behind `guid`; an adapter the machine does not
// have (or no longer has) is an invalid parameter.
template <class F>
DWORD OnAdapter(const GUID* guid, F&& work) {
  if (!guid) return ERROR_INVALID_PARAMETER;
  // This value stands when Find has no such adapter, since `work` does not run then.
  DWORD rc = ERROR_INVALID_PARAMETER;
  std::string key = GuidText8(*guid);
  WithWlanMachine([&](WlanMachine& m) {
    WlanAdapterState* s = m.Find(key);
    if (!s) return false;
    // `work` has to set this whenever it alters the adapter; it is passed on as the callback's
    // result. Read-only callers leave it alone.
    bool changed = false;
    rc = work(*s, &changed);
    return changed;
  });
  return rc;
}

// A pending attempt outranks the stored state, so the interface shows as associating until
// `pending` is cleared.
DWORD InterfaceState(const WlanAdapterState& s) {
  return s.pending.active ? static_cast<DWORD>(wlan_interface_state_associating) : s.connection.state;
}

// SSID bytes into a record; a length above 32 (a scripted faulty record) is
// reported as it is, with the first 32 bytes.
void FillSsid(DOT11_SSID* out, const std::string& ssid) {
  // Bytes after a short SSID are not written, so the record must come in zeroed, as it does from
  // the callers here.
  out->uSSIDLength = static_cast<ULONG>(ssid.size());
  memcpy(out->ucSSID, ssid.data(), std::min<size_t>(ssid.size(), DOT11_SSID_MAX_LENGTH));
}

// Cuts a long name to leave room for the terminator: with the 256 units of WLAN_MAX_NAME_LENGTH,
// at most 255 are kept.
void CopyName(WCHAR* out, std::u16string_view name) {
  size_t n = std::min<size_t>(name.size(), WLAN_MAX_NAME_LENGTH - 1);
  memcpy(out, name.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

// Either part is enough: open authentication with a WEP cipher counts as secured, open with no
// cipher does not.
bool SecurityEnabled(DWORD auth, DWORD cipher) {
  return auth != DOT11_AUTH_ALGO_80211_OPEN || cipher != DOT11_CIPHER_ALGO_NONE;
}

// WEP ciphers stand in for one another: an adapter listing one WEP variant accepts a profile that
// names another. Other ciphers must match exactly.
bool AdapterHasCipher(const WlanAdapter& a, DWORD cipher) {
  return std::any_of(a.ciphers.begin(), a.ciphers.end(),
                     [&](DWORD c) { return c == cipher || (IsWepCipher(c) && IsWepCipher(cipher)); });
}

// Stored profiles that do not parse are left out, so positions here can differ from those in
// s.profiles. `perUser` grows in step with the result and must come in empty; index i then means
// the same profile in both.
std::vector<WlanProfile> ParsedProfiles(const WlanAdapterState& s, std::vector<bool>* perUser) {
  std::vector<WlanProfile> out;
  for (const WlanStoredProfile& stored : s.profiles) {
    WlanProfile p;
    DWORD reason;
    if (ParseWlanProfile(stored.xml, &p, &reason) != ERROR_SUCCESS) continue;
    out.push_back(std::move(p));
    perUser->push_back(stored.perUser);
  }
  return out;
}

// The SSID alone does not identify a network, as an ad hoc and an infrastructure network may share
// one. During a pending attempt nothing counts as connected.
bool ConnectedTo(const WlanAdapterState& s, const WlanNetwork& n) {
  return s.connection.state == wlan_interface_state_connected && !s.pending.active && s.connection.ssid == n.ssid &&
         s.connection.bssType == n.bssType;
}

// The SSID to show is passed apart from the network, because a hidden network shows an empty one
// in its bare entry and the real one in a profile's entry.
void FillNetwork(WLAN_AVAILABLE_NETWORK* e, const WlanNetwork& n, const std::string& shownSsid) {
  FillSsid(&e->dot11Ssid, shownSsid);
  e->dot11BssType = static_cast<DOT11_BSS_TYPE>(n.bssType);
  e->uNumberOfBssids = static_cast<ULONG>(n.bss.size());
  e->bNetworkConnectable = TRUE;
  // The record has room for WLAN_MAX_PHY_TYPE_NUMBER types, which is 8. A network with 10 gets the
  // first 8 and bMorePhyTypes set.
  e->uNumberOfPhyTypes = static_cast<ULONG>(std::min<size_t>(n.phyTypes.size(), WLAN_MAX_PHY_TYPE_NUMBER));
  for (ULONG i = 0; i < e->uNumberOfPhyTypes; ++i) e->dot11PhyTypes[i] = static_cast<DOT11_PHY_TYPE>(n.phyTypes[i]);
  e->bMorePhyTypes = n.phyTypes.size() > WLAN_MAX_PHY_TYPE_NUMBER;
  e->wlanSignalQuality = std::min<ULONG>(n.quality, 100);
  e->bSecurityEnabled = SecurityEnabled(n.auth, n.cipher);
  e->dot11DefaultAuthAlgorithm = static_cast<DOT11_AUTH_ALGORITHM>(n.auth);
  e->dot11DefaultCipherAlgorithm = static_cast<DOT11_CIPHER_ALGORITHM>(n.cipher);
}

// The entries of WlanGetAvailableNetworkList in their order: per network one
// without a profile name, then one per matching profile; with the ad hoc flag,
// ad hoc profiles of networks out of range at the end.
std::vector<WLAN_AVAILABLE_NETWORK> AvailableNetworks(const WlanAdapterState& s, DWORD flags) {
  // A network that matches two profiles gives three entries: the bare one and one for each
  // profile. When connected through one of them, just the entry with that profile's name carries
  // the connected flag.
  std::vector<bool> perUser;
  std::vector<WlanProfile> profiles = ParsedProfiles(s, &perUser);
  std::vector<bool> matched(profiles.size(), false);
  std::vector<WLAN_AVAILABLE_NETWORK> out;
  for (const WlanNetwork& n : s.adapter.networks) {
    WLAN_AVAILABLE_NETWORK bare{};
    FillNetwork(&bare, n, n.hidden ? std::string() : n.ssid);
    // A connection without a profile name has no profile entry to be marked on, so the bare entry
    // takes the flag.
    if (ConnectedTo(s, n) && s.connection.profileName.empty()) bare.dwFlags |= WLAN_AVAILABLE_NETWORK_CONNECTED;
    out.push_back(bare);
    for (size_t i = 0; i < profiles.size(); ++i) {
      const WlanProfile& p = profiles[i];
      if (p.ssid != n.ssid || p.bssType != n.bssType) continue;
      // Remembered for the second loop, which must not list a profile again whose network is in
      // range.
      matched[i] = true;
      WLAN_AVAILABLE_NETWORK e{};
      FillNetwork(&e, n, p.ssid);
      CopyName(e.strProfileName, p.name);
      e.dwFlags = WLAN_AVAILABLE_NETWORK_HAS_PROFILE;
      if (perUser[i]) e.dwFlags |= WLAN_AVAILABLE_NETWORK_CONSOLE_USER_PROFILE;
      if (ConnectedTo(s, n) && s.connection.profileName == p.name) e.dwFlags |= WLAN_AVAILABLE_NETWORK_CONNECTED;
      out.push_back(e);
    }
  }
  if (!(flags & WLAN_AVAILABLE_NETWORK_INCLUDE_ALL_ADHOC_PROFILES)) return out;
  for (size_t i = 0; i < profiles.size(); ++i) {
    const WlanProfile& p = profiles[i];
    // Infrastructure profiles out of range stay out of the list whatever the flags say.
    if (matched[i] || p.bssType != dot11_BSS_type_independent) continue;
    WLAN_AVAILABLE_NETWORK e{};
    CopyName(e.strProfileName, p.name);
    FillSsid(&e.dot11Ssid, p.ssid);
    e.dot11BssType = dot11_BSS_type_independent;
    // The zeroed entry already says not connectable, with no stations and no signal; this adds the
    // reason.
    e.wlanNotConnectableReason = WLAN_REASON_CODE_NETWORK_NOT_AVAILABLE;
    e.bSecurityEnabled = SecurityEnabled(p.auth, p.cipher);
    e.dot11DefaultAuthAlgorithm = static_cast<DOT11_AUTH_ALGORITHM>(p.auth);
    e.dot11DefaultCipherAlgorithm = static_cast<DOT11_CIPHER_ALGORITHM>(p.cipher);
    e.dwFlags = WLAN_AVAILABLE_NETWORK_HAS_PROFILE | (perUser[i] ? WLAN_AVAILABLE_NETWORK_CONSOLE_USER_PROFILE : 0);
    out.push_back(e);
  }
  return out;
}

// Signal strength and frequency come from the station, while quality, type and security come from
// the network it belongs to. So the stations of one network differ in RSSI but share one quality.
void FillBss(WLAN_BSS_ENTRY* e, const WlanNetwork& n, const WlanBss& b) {
  FillSsid(&e->dot11Ssid, n.hidden ? std::string() : n.ssid);
  memcpy(e->dot11Bssid, b.mac, 6);
  e->dot11BssType = static_cast<DOT11_BSS_TYPE>(n.bssType);
  // The network's first PHY type stands for all its stations; a network without any reports 0.
  e->dot11BssPhyType = static_cast<DOT11_PHY_TYPE>(n.phyTypes.empty() ? 0 : n.phyTypes.front());
  e->lRssi = b.rssi;
  e->uLinkQuality = std::min<ULONG>(n.quality, 100);
  e->bInRegDomain = TRUE;
  // A fixed value, in the 1024-microsecond units of 802.11. The capability word below combines two
  // bits: 0x0011 for a secured infrastructure network, 0x0002 for an open ad hoc one.
  e->usBeaconPeriod = 100;
  // ESS or IBSS capability bit, and the privacy bit of a secured network.
  e->usCapabilityInformation = static_cast<USHORT>((n.bssType == dot11_BSS_type_independent ? 0x0002 : 0x0001) |
                                                   (SecurityEnabled(n.auth, n.cipher) ? 0x0010 : 0));
  e->ulChCenterFrequency = b.frequencyKhz;
}

// Refuses with ERROR_INVALID_STATE, leaving `a` untouched, unless a connection is fully made.
// WlanQueryInterface relies on this for both the connection and the RSSI. `a` must come in zeroed.
DWORD CurrentConnection(const WlanAdapterState& s, WLAN_CONNECTION_ATTRIBUTES* a) {
  const WlanConnectionState& c = s.connection;
  if (s.pending.active || c.state != wlan_interface_state_connected) return ERROR_INVALID_STATE;
  a->isState = wlan_interface_state_connected;
  // The mode is not stored but derived: a connection without a profile name is reported as made
  // with a temporary profile.
  a->wlanConnectionMode = c.profileName.empty() ? wlan_connection_mode_temporary_profile : wlan_connection_mode_profile;
  CopyName(a->strProfileName, c.profileName);
  WLAN_ASSOCIATION_ATTRIBUTES& assoc = a->wlanAssociationAttributes;
  FillSsid(&assoc.dot11Ssid, c.ssid);
  assoc.dot11BssType = static_cast<DOT11_BSS_TYPE>(c.bssType);
  memcpy(assoc.dot11Bssid, c.bssid, 6);
  assoc.dot11PhyType = static_cast<DOT11_PHY_TYPE>(c.phyType);
  assoc.wlanSignalQuality = c.quality;
  assoc.ulRxRate = assoc.ulTxRate = 54000;  // kbps
  a->wlanSecurityAttributes.bSecurityEnabled = SecurityEnabled(c.auth, c.cipher);
  a->wlanSecurityAttributes.dot11AuthAlgorithm = static_cast<DOT11_AUTH_ALGORITHM>(c.auth);
  a->wlanSecurityAttributes.dot11CipherAlgorithm = static_cast<DOT11_CIPHER_ALGORITHM>(c.cipher);
  return ERROR_SUCCESS;
}

// A list record: its header, then `items` copied from `count` entries at `offset`.
template <class T>
void* NewList(size_t offset, const std::vector<T>& items, size_t minimum, DWORD* size) {
  // `minimum` is the size of the list type, which already contains one entry, so even an empty
  // list is a whole record. For interfaces the header takes 8 bytes and an entry 532: none or one
  // gives 540 bytes, two give 1072. The caller still has to write the header.
  size_t bytes = std::max(offset + items.size() * sizeof(T), minimum);
  auto* p = static_cast<BYTE*>(WlanAlloc(bytes));
  if (!p) return nullptr;
  if (!items.empty()) memcpy(p + offset, items.data(), items.size() * sizeof(T));
  if (size) *size = static_cast<DWORD>(bytes);
  return p;
}

// Copies a local value into memory the caller of the API can release with WlanFreeMemory. Null
// when the allocation fails.
void* NewValue(const void* value, DWORD bytes) {
  void* p = WlanAlloc(bytes);
  if (p) memcpy(p, value, bytes);
  return p;
}

}  // namespace
}  // namespace plat

using namespace plat;

extern "C" {

// Does not go through Enter, since there is no client handle to check yet. Arguments are checked
// before the service, so a bad version is reported even when the service is stopped.
DWORD WINAPI WlanOpenHandle(DWORD version, PVOID reserved, PDWORD negotiated, PHANDLE client) {
  CallFailure f;
  if (CallFails("WlanOpenHandle", &f)) return Result("WlanOpenHandle", nullptr, f.code);
  if (reserved || !negotiated || !client || (version != 1 && version != 2))
    return Result("WlanOpenHandle", nullptr, ERROR_INVALID_PARAMETER);
  if (!ServiceRunning()) return Result("WlanOpenHandle", nullptr, ERROR_SERVICE_NOT_ACTIVE);
  *negotiated = version;
  *client = OpenWlanClient(version);
  return ERROR_SUCCESS;
}

// The service is not consulted, so a client can still give back its handle after the service has
// stopped.
DWORD WINAPI WlanCloseHandle(HANDLE client, PVOID reserved) {
  CallFailure f;
  if (CallFails("WlanCloseHandle", &f)) return Result("WlanCloseHandle", nullptr, f.code);
  if (reserved) return Result("WlanCloseHandle", nullptr, ERROR_INVALID_PARAMETER);
  return Result("WlanCloseHandle", nullptr, CloseWlanClient(client) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
}

PVOID WINAPI WlanAllocateMemory(DWORD bytes) {
  void* p = WlanAlloc(bytes);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

// The lists, values and profile texts returned by the calls below come from WlanAlloc as well, so
// this releases them too.
VOID WINAPI WlanFreeMemory(PVOID memory) {
  if (memory) WlanFree(memory);
}

DWORD WINAPI WlanEnumInterfaces(HANDLE client, PVOID reserved, PWLAN_INTERFACE_INFO_LIST* list) {
  if (DWORD rc = Enter("WlanEnumInterfaces", client, reserved)) return Result("WlanEnumInterfaces", nullptr, rc);
  if (!list) return Result("WlanEnumInterfaces", nullptr, ERROR_INVALID_PARAMETER);
  // Entries are gathered while the machine state is at hand; the caller's block is built from this
  // copy afterwards.
  std::vector<WLAN_INTERFACE_INFO> infos;
  WithWlanMachine([&](WlanMachine& m) {
    for (const WlanAdapterState& s : m.adapters) {
      WLAN_INTERFACE_INFO info{};
      ParseGuidText(s.adapter.guid, &info.InterfaceGuid);
      CopyName(info.strInterfaceDescription, s.adapter.description);
      info.isState = static_cast<WLAN_INTERFACE_STATE>(InterfaceState(s));
      infos.push_back(info);
    }
    // Nothing was altered.
    return false;
  });
  auto* out = static_cast<PWLAN_INTERFACE_INFO_LIST>(
      NewList(offsetof(WLAN_INTERFACE_INFO_LIST, InterfaceInfo), infos, sizeof(WLAN_INTERFACE_INFO_LIST), nullptr));
  if (!out) return Result("WlanEnumInterfaces", nullptr, ERROR_NOT_ENOUGH_MEMORY);
  // A machine without adapters gives success and a list of zero items, not an error.
  out->dwNumberOfItems = static_cast<DWORD>(infos.size());
  *list = out;
  return ERROR_SUCCESS;
}

DWORD WINAPI WlanQueryInterface(HANDLE client, const GUID* guid, WLAN_INTF_OPCODE opcode, PVOID reserved,
                                PDWORD dataSize, PVOID* data, PWLAN_OPCODE_VALUE_TYPE valueType) {
  const char* call = "WlanQueryInterface";
  if (DWORD rc = Enter(call, client, reserved)) return Result(call, guid, rc);
  if (!dataSize || !data) return Result(call, guid, ERROR_INVALID_PARAMETER);
  void* out = nullptr;
  // Doubles as a marker: nonzero means that a case has built its own record, zero that the answer
  // is the plain DWORD in `value`.
  DWORD bytes = 0;
  DWORD rc = OnAdapter(guid, [&](WlanAdapterState& s, bool*) -> DWORD {
    DWORD value = 0;
    switch (opcode) {
      case wlan_intf_opcode_current_connection: {
        WLAN_CONNECTION_ATTRIBUTES a{};
        if (DWORD err = CurrentConnection(s, &a)) return err;
        // The size is assigned within the call, so it is set even if the allocation fails. The
        // DWORD fallback is then skipped, and the null `out` turns into ERROR_NOT_ENOUGH_MEMORY.
        out = NewValue(&a, bytes = sizeof a);
        break;
      }
      case wlan_intf_opcode_interface_state:
        value = InterfaceState(s);
        break;
      case wlan_intf_opcode_bss_type:
        value = dot11_BSS_type_infrastructure;
        break;
      case wlan_intf_opcode_autoconf_enabled:
      case wlan_intf_opcode_background_scan_enabled:
        value = TRUE;
        break;
      case wlan_intf_opcode_rssi: {
        WLAN_CONNECTION_ATTRIBUTES a{};
        if (DWORD err = CurrentConnection(s, &a)) return err;
        // Quality 0 to 100 maps to -100 to -50 dBm in whole steps: 80 gives -60, and so does 81,
        // as the division drops the remainder.
        LONG rssi = static_cast<LONG>(a.wlanAssociationAttributes.wlanSignalQuality / 2) - 100;
        out = NewValue(&rssi, bytes = sizeof rssi);
        break;
      }
      default:
        return ERROR_NOT_SUPPORTED;
    }
    // Shared end of the cases that just set `value`.
    if (!bytes) out = NewValue(&value, bytes = sizeof value);
    return out ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
  });
  // Results are written after this point, so a refused call leaves the caller's variables as they
  // were.
  if (rc != ERROR_SUCCESS) return Result(call, guid, rc);
  *dataSize = bytes;
  *data = out;
  if (valueType) *valueType = wlan_opcode_value_type_query_only;
  return ERROR_SUCCESS;
}

DWORD WINAPI WlanScan(HANDLE client, const GUID* guid, const PDOT11_SSID ssid, const PWLAN_RAW_DATA, PVOID reserved) {
  if (DWORD rc = Enter("WlanScan", client, reserved)) return Result("WlanScan", guid, rc);
  // The SSID is checked for its length and otherwise has no effect on the scan.
  if (ssid && ssid->uSSIDLength > DOT11_SSID_MAX_LENGTH) return Result("WlanScan", guid, ERROR_INVALID_PARAMETER);
  // The list is always current: a scan only has to be accepted.
  DWORD rc = OnAdapter(guid, [](WlanAdapterState& s, bool*) -> DWORD {
    return s.adapter.radioOn ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_NDIS_DOT11_POWER_STATE_INVALID);
  });
  return Result("WlanScan", guid, rc);
}

DWORD WINAPI WlanGetAvailableNetworkList(HANDLE client, const GUID* guid, DWORD flags, PVOID reserved,
                                         PWLAN_AVAILABLE_NETWORK_LIST* list) {
  const char* call = "WlanGetAvailableNetworkList";
  if (DWORD rc = Enter(call, client, reserved)) return Result(call, guid, rc);
  // The two lowest bits are the flags Windows defines for this call. AvailableNetworks acts on the
  // ad hoc one; the other is accepted without effect.
  if (!list || (flags & ~3u)) return Result(call, guid, ERROR_INVALID_PARAMETER);
  std::vector<WLAN_AVAILABLE_NETWORK> entries;
  DWORD rc = OnAdapter(guid, [&](WlanAdapterState& s, bool*) -> DWORD {
    // A radio that is off is an error, which tells it apart from an empty list with no network in
    // range.
    if (!s.adapter.radioOn) return static_cast<DWORD>(ERROR_NDIS_DOT11_POWER_STATE_INVALID);
    entries = AvailableNetworks(s, flags);
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return Result(call, guid, rc);
  auto* out = static_cast<PWLAN_AVAILABLE_NETWORK_LIST>(
      NewList(offsetof(WLAN_AVAILABLE_NETWORK_LIST, Network), entries, sizeof(WLAN_AVAILABLE_NETWORK_LIST), nullptr));
  if (!out) return Result(call, guid, ERROR_NOT_ENOUGH_MEMORY);
  out->dwNumberOfItems = static_cast<DWORD>(entries.size());
  *list = out;
  return ERROR_SUCCESS;
}

DWORD WINAPI WlanGetNetworkBssList(HANDLE client, const GUID* guid, const PDOT11_SSID ssid, DOT11_BSS_TYPE bssType,
                                   BOOL securityEnabled, PVOID reserved, PWLAN_BSS_LIST* list) {
  const char* call = "WlanGetNetworkBssList";
  if (DWORD rc = Enter(call, client, reserved)) return Result(call, guid, rc);
  if (!list || (ssid && ssid->uSSIDLength > DOT11_SSID_MAX_LENGTH)) return Result(call, guid, ERROR_INVALID_PARAMETER);
  std::vector<WLAN_BSS_ENTRY> entries;
  DWORD rc = OnAdapter(guid, [&](WlanAdapterState& s, bool*) -> DWORD {
    if (!s.adapter.radioOn) return static_cast<DWORD>(ERROR_NDIS_DOT11_POWER_STATE_INVALID);
    for (const WlanNetwork& n : s.adapter.networks) {
      // dot11_BSS_type_any turns this filter off.
      if (bssType != dot11_BSS_type_any && n.bssType != static_cast<DWORD>(bssType)) continue;
      if (ssid) {
        // Built from the stated length, because an SSID has no terminator and may contain zero
        // bytes.
        std::string wanted(reinterpret_cast<const char*>(ssid->ucSSID), ssid->uSSIDLength);
        // The security argument counts only together with an SSID; without one, secured and open
        // networks are both listed. Comparing with FALSE first makes any nonzero BOOL mean true. A
        // hidden network is found by its real SSID, though its entries show an empty one.
        if (n.ssid != wanted || SecurityEnabled(n.auth, n.cipher) != (securityEnabled != FALSE)) continue;
      }
      for (const WlanBss& b : n.bss) {
        WLAN_BSS_ENTRY e{};
        FillBss(&e, n, b);
        entries.push_back(e);
      }
    }
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return Result(call, guid, rc);
  DWORD total = 0;
  // `total` receives the size of the whole block, header included, for dwTotalSize.
  auto* out = static_cast<PWLAN_BSS_LIST>(
      NewList(offsetof(WLAN_BSS_LIST, wlanBssEntries), entries, sizeof(WLAN_BSS_LIST), &total));
  if (!out) return Result(call, guid, ERROR_NOT_ENOUGH_MEMORY);
  out->dwTotalSize = total;
  out->dwNumberOfItems = static_cast<DWORD>(entries.size());
  *list = out;
  return ERROR_SUCCESS;
}

DWORD WINAPI WlanGetProfile(HANDLE client, const GUID* guid, LPCWSTR name, PVOID reserved, LPWSTR* xml, DWORD* flags,
                            DWORD* grantedAccess) {
  const char* call = "WlanGetProfile";
  if (DWORD rc = Enter(call, client, reserved)) return Result(call, guid, rc);
  if (!name || !xml) return Result(call, guid, ERROR_INVALID_PARAMETER);
  std::u16string wanted = name;
  // `flags` carries the request in and the profile's kind out, so the plaintext bit has to be read
  // before the end of the call overwrites it.
  bool askPlain = flags && (*flags & WLAN_PROFILE_GET_PLAINTEXT_KEY);
  LPWSTR text = nullptr;
  bool perUser = false;
  DWORD rc = OnAdapter(guid, [&](WlanAdapterState& s, bool*) -> DWORD {
    for (const WlanStoredProfile& stored : s.profiles) {
      if (stored.name != wanted) continue;  // profile names are case-sensitive
      WlanProfile p;
      DWORD reason;
      if (ParseWlanProfile(stored.xml, &p, &reason) != ERROR_SUCCESS) return ERROR_BAD_PROFILE;
      // If the caller is not elevated or the key is unreadable, the call still succeeds but
      // returns the protected form. A caller cannot take success as proof of a plaintext key.
      bool plain = askPlain && ElevatedAdministrator() && !stored.keyUnreadable;
      // The stored XML is not handed out as it is: WlanSetProfile keeps the key in plain form, so
      // the text is written anew in the form chosen above.
      std::u16string wide = Utf16(WriteWlanProfile(p, plain ? WlanKeyForm::Plain : WlanKeyForm::Protected));
      text = static_cast<LPWSTR>(WlanAlloc((wide.size() + 1) * sizeof(WCHAR)));
      if (!text) return ERROR_NOT_ENOUGH_MEMORY;
      memcpy(text, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
      perUser = stored.perUser;
      return ERROR_SUCCESS;
    }
    return ERROR_NOT_FOUND;
  });
  // `text` is still null on every failure, so there is nothing to release here.
  if (rc != ERROR_SUCCESS) return Result(call, guid, rc, wanted);
  *xml = text;
  if (flags) *flags = perUser ? WLAN_PROFILE_USER : 0;
  if (grantedAccess)
    *grantedAccess = ElevatedAdministrator() ? WLAN_WRITE_ACCESS : (WLAN_READ_ACCESS | WLAN_EXECUTE_ACCESS);
  return ERROR_SUCCESS;
}

DWORD WINAPI WlanSetProfile(HANDLE client, const GUID* guid, DWORD flags, LPCWSTR xml, LPCWSTR, BOOL overwrite,
                            PVOID reserved, DWORD* reasonCode) {
  const char* call = "WlanSetProfile";
  DWORD reason = WLAN_REASON_CODE_SUCCESS;
  // Set before any check, so the caller reads a defined reason even when the call is refused
  // early.
  if (reasonCode) *reasonCode = reason;
  if (DWORD rc = Enter(call, client, reserved)) return Result(call, guid, rc);
  // The GUID is checked here and not left to OnAdapter, because the journal line at the end
  // dereferences it.
  if (!xml || !guid || (flags & ~WLAN_PROFILE_USER)) return Result(call, guid, ERROR_INVALID_PARAMETER);
  WlanProfile p;
  // Parsing comes before the adapter is looked up, so broken XML is reported as a bad profile even
  // for an unknown adapter.
  if (ParseWlanProfile(Utf8(xml), &p, &reason) != ERROR_SUCCESS) {
    if (reasonCode) *reasonCode = reason;
    return Result(call, guid, ERROR_BAD_PROFILE, {}, reason);
  }
  DWORD rc = OnAdapter(guid, [&](WlanAdapterState& s, bool* changed) -> DWORD {
    // Comes before the name check: a profile the adapter cannot use gives ERROR_NO_MATCH even if
    // one of that name exists.
    if (!AdapterHasCipher(s.adapter, p.cipher)) return ERROR_NO_MATCH;
    // What is stored is the parsed profile written out again, not the caller's text, with the key
    // in plain so that WlanGetProfile can later produce either form.
    WlanStoredProfile stored{p.name, WriteWlanProfile(p, WlanKeyForm::Plain), (flags & WLAN_PROFILE_USER) != 0, false};
    auto it = std::find_if(s.profiles.begin(), s.profiles.end(),
                           [&](const WlanStoredProfile& o) { return o.name == p.name; });
    if (it != s.profiles.end() && !overwrite) return ERROR_ALREADY_EXISTS;
    // Replacing in place keeps the profile's position, and with it the order of entries in the
    // network list. A new profile goes to the end.
    if (it != s.profiles.end()) {
      *it = std::move(stored);
    } else {
      s.profiles.push_back(std::move(stored));
    }
    *changed = true;
    return ERROR_SUCCESS;
  });
  // Unlike calls that go through Result, this journals success as well, since the call changes the
  // machine.
  JournalWlan(call, GuidText8(*guid), p.name, p.ssid, rc);
  return rc;
}

DWORD WINAPI WlanDeleteProfile(HANDLE client, const GUID* guid, LPCWSTR name, PVOID reserved) {
  const char* call = "WlanDeleteProfile";
  if (DWORD rc = Enter(call, client, reserved)) return Result(call, guid, rc);
  if (!name) return Result(call, guid, ERROR_INVALID_PARAMETER);
  std::u16string wanted = name;
  DWORD rc = OnAdapter(guid, [&](WlanAdapterState& s, bool* changed) -> DWORD {
    auto it = std::find_if(s.profiles.begin(), s.profiles.end(),
                           [&](const WlanStoredProfile& o) { return o.name == wanted; });
    if (it == s.profiles.end()) return ERROR_NOT_FOUND;
    // `it` is invalid from here on, so the check that follows compares with `wanted`, a copy made
    // before.
    s.profiles.erase(it);
    // A connection made with the profile ends with it.
    if (s.connection.profileName == wanted && InterfaceState(s) != wlan_interface_state_disconnected)
      s.connection = WlanConnectionState{}, s.pending = WlanPending{};
    *changed = true;
    return ERROR_SUCCESS;
  });
  // A null GUID gets past the checks above and is refused by OnAdapter, so it must not be
  // dereferenced here.
  if (guid) JournalWlan(call, GuidText8(*guid), wanted, {}, rc);
  return rc;
}

// Success means that the attempt was recorded, not that the connection stands: the adapter is left
// associating with a pending entry. Until that entry is cleared, queries for the current
// connection give ERROR_INVALID_STATE.
DWORD WINAPI WlanConnect(HANDLE client, const GUID* guid, const PWLAN_CONNECTION_PARAMETERS params, PVOID reserved) {
  const char* call = "WlanConnect";
  if (DWORD rc = Enter(call, client, reserved)) return Result(call, guid, rc);
  if (!params || !guid) return Result(call, guid, ERROR_INVALID_PARAMETER);
  if (params->wlanConnectionMode != wlan_connection_mode_profile) return Result(call, guid, ERROR_NOT_SUPPORTED);
  if (!params->strProfile) return Result(call, guid, ERROR_INVALID_PARAMETER);
  std::u16string wanted = params->strProfile;
  std::string ssid;
  DWORD rc = OnAdapter(guid, [&](WlanAdapterState& s, bool* changed) -> DWORD {
    if (!s.adapter.radioOn) return static_cast<DWORD>(ERROR_NDIS_DOT11_POWER_STATE_INVALID);
    // Points into s.profiles, so the list must not be changed while it is in use.
    const WlanStoredProfile* stored = nullptr;
    for (const WlanStoredProfile& o : s.profiles)
      if (o.name == wanted) stored = &o;
    if (!stored) return ERROR_NOT_FOUND;
    WlanProfile p;
    DWORD reason;
    if (ParseWlanProfile(stored->xml, &p, &reason) != ERROR_SUCCESS) return ERROR_BAD_PROFILE;
    // Used when no network in range fits the profile; such a connect is still accepted and left
    // pending. Otherwise the network's own delay counts, the last match winning. At clock 10000
    // the default makes the attempt due at 11500.
    DWORD delay = 1500;
    for (const WlanNetwork& n : s.adapter.networks)
      if (n.ssid == p.ssid && n.bssType == p.bssType) delay = n.connectDelayMs;
    ssid = p.ssid;
    // Starting from an empty state drops the BSSID, security and quality of the previous
    // connection, which would otherwise linger beside the new SSID.
    s.connection = WlanConnectionState{};
    s.connection.state = wlan_interface_state_associating;
    s.connection.profileName = wanted;
    s.connection.ssid = p.ssid;
    s.connection.bssType = p.bssType;
    s.pending = WlanPending{true, ClockNowMs() + delay, params->dwFlags};
    *changed = true;
    return ERROR_SUCCESS;
  });
  JournalWlan(call, GuidText8(*guid), wanted, ssid, rc);
  return rc;
}

DWORD WINAPI WlanDisconnect(HANDLE client, const GUID* guid, PVOID reserved) {
  const char* call = "WlanDisconnect";
  if (DWORD rc = Enter(call, client, reserved)) return Result(call, guid, rc);
  std::u16string profile;
  std::string ssid;
  DWORD rc = OnAdapter(guid, [&](WlanAdapterState& s, bool* changed) -> DWORD {
    // Taken before the reset, which clears them, so the journal can name the connection that
    // ended.
    profile = s.connection.profileName;
    ssid = s.connection.ssid;
    // Clearing both parts also cancels an attempt still under way. An adapter that was not
    // connected goes the same way and reports success.
    s.connection = WlanConnectionState{};
    s.pending = WlanPending{};
    *changed = true;
    return ERROR_SUCCESS;
  });
  // The GUID may be null here, as OnAdapter is the first to check it; the refusal is then
  // journalled with an empty one.
  JournalWlan(call, GuidOrEmpty(guid), profile, ssid, rc);
  return rc;
}

}  // extern "C"
