// Wireless networking inside the layer: the parsed profile, the machine's
// stored state and the buffers handed to callers.
#pragma once

#include <plat/wlan.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// ---- Profiles (wlan_profile.cpp) ------------------------------------------------------
enum class WlanKeyType { None, PassPhrase, NetworkKey };

struct WlanProfile {
  std::u16string name;
  std::string ssid;      // the bytes the profile joins
  std::string ssidName;  // the text of SSID/name, UTF-8 (empty when only hex was given)
  bool nonBroadcast = false;
  DWORD bssType = 1;           // 1 ESS, 2 IBSS
  std::string connectionMode;  // "auto", "manual" or empty
  DWORD auth = 1;              // DOT11_AUTH_ALGORITHM
  DWORD cipher = 0;            // DOT11_CIPHER_ALGORITHM
  bool useOneX = false;
  WlanKeyType keyType = WlanKeyType::None;
  std::string key;  // the key in plain text
};

// Parses and checks a profile text. ERROR_SUCCESS, or ERROR_BAD_PROFILE with
// the reason code.
DWORD ParseWlanProfile(std::string_view utf8Xml, WlanProfile* out, DWORD* reason);

// How a written profile carries its key.
enum class WlanKeyForm { Plain, Protected };
// The profile in its one normal form (entities escaped).
std::string WriteWlanProfile(const WlanProfile& profile, WlanKeyForm keyForm);

// WEP of either key length, or of no stated length.
bool IsWepCipher(DWORD cipher);

// True when the key the profile holds opens the network.
bool WlanKeyMatches(const WlanProfile& profile, const std::string& networkKey);

// ---- Machine state (wlan_state.cpp) --------------------------------------------------------
struct WlanStoredProfile {
  std::u16string name;
  std::string xml;  // normal form with the plain key
  bool perUser = false;
  bool keyUnreadable = false;
};

struct WlanPending {
  bool active = false;
  uint64_t dueMs = 0;
  DWORD flags = 0;  // WLAN_CONNECTION_* of the request
};

struct WlanAdapterState {
  WlanAdapter adapter;
  std::vector<WlanStoredProfile> profiles;
  WlanConnectionState connection;
  WlanPending pending;
};

struct WlanMachine {
  std::vector<WlanAdapterState> adapters;
  WlanAdapterState* Find(const std::string& guid);
};

// Runs `work` on the machine's state under the machine-wide lock; the state
// is written back when `work` returns true. Pending connections whose time
// has come are settled first (and written back).
void WithWlanMachineImpl(const std::function<bool(WlanMachine&)>& work);
template <class F>
void WithWlanMachine(F&& work) {
  WithWlanMachineImpl(std::function<bool(WlanMachine&)>(std::forward<F>(work)));
}

// The journal line of a state change or refusal. Never a key or profile text.
void JournalWlan(std::string_view call, const std::string& guid, std::u16string_view profile, const std::string& ssid,
                 DWORD result, DWORD reason = 0);

// GUID text as "{XXXXXXXX-...}" and back.
std::string GuidText8(const GUID& guid);
bool ParseGuidText(const std::string& text, GUID* out);

// SSID bytes as journal and state text: hexadecimal, upper case.
std::string HexOf(std::string_view bytes);
bool BytesOfHex(std::string_view hex, std::string* out);

}  // namespace plat
