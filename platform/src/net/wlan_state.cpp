// The machine's wireless state: adapters, networks in range, profiles and
// connections, kept in <root>/wlan/state.xml and read at every call, so that
// a change made by one process is seen by the next call of any other. A file
// lock keeps the processes' read-change-write steps apart. The file holds
// profile keys and network keys in plain text and is readable by its owner only.
//
// A connection attempt is stored with the machine-clock time of its outcome;
// whichever call first sees that time passed settles it against the networks
// then in range.
#include <fcntl.h>
#include <plat/devices.h>
#include <plat/machine.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wlanapi.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>

#include "lock_file.h"
#include "kobject.h"
#include "wlan_internal.h"

namespace plat {
namespace {

// The reason Settle starts from: it stands when the attempt's profile is no longer stored or its
// XML no longer parses.
constexpr DWORD kReasonProfileChangedOrDeleted = 0x2800C;

// Keeps the threads of this process apart while WithWlanMachineImpl runs. It is not recursive, so
// work done under it must not enter WithWlanMachineImpl again on the same thread.
std::mutex g_lock;

std::string Folder() { return MachineRoot() + "/wlan"; }
std::string StatePath() { return Folder() + "/state.xml"; }

// The numbers 2 and 4 become "2,4", and an empty list becomes an empty text. SplitNumbers reads
// this form back.
template <class T>
std::string JoinNumbers(const std::vector<T>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + std::to_string(values[i]);
  return out;
}

// Empty items are skipped, so "2,,4" gives 2 and 4, and an absent attribute, read as an empty
// text, gives an empty list. An item that is no number counts as 0.
std::vector<DWORD> SplitNumbers(const char* text) {
  std::vector<DWORD> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ','))
    if (!item.empty()) out.push_back(static_cast<DWORD>(strtoul(item.c_str(), nullptr, 10)));
  return out;
}

// When BytesOfHex refuses the text the result is empty, so a damaged attribute loads like an
// absent one.
std::string Unhex(const char* text) {
  std::string bytes;
  return BytesOfHex(text, &bytes) ? bytes : std::string();
}

// The address is cleared first, because a short or refused text fills only its leading bytes. Two
// decoded bytes leave the last four at zero, and bytes beyond the sixth are dropped.
void ReadMac(const char* text, BYTE mac[6]) {
  std::string bytes = Unhex(text);
  memset(mac, 0, 6);
  memcpy(mac, bytes.data(), std::min<size_t>(bytes.size(), 6));
}

std::string MacHex(const BYTE mac[6]) { return HexOf(std::string_view(reinterpret_cast<const char*>(mac), 6)); }

// The SSID and the key go out as hexadecimal because they are byte strings that may hold a NUL or
// other bytes that XML text cannot carry. The attribute names must stay in step with LoadNetwork.
void SaveNetwork(pugi::xml_node parent, const WlanNetwork& n) {
  pugi::xml_node e = parent.append_child("network");
  e.append_attribute("ssid") = HexOf(n.ssid).c_str();
  e.append_attribute("bsstype") = n.bssType;
  e.append_attribute("hidden") = n.hidden;
  e.append_attribute("quality") = n.quality;
  e.append_attribute("phy") = JoinNumbers(n.phyTypes).c_str();
  e.append_attribute("auth") = n.auth;
  e.append_attribute("cipher") = n.cipher;
  e.append_attribute("key") = HexOf(n.key).c_str();
  e.append_attribute("delay") = n.connectDelayMs;
  // The order of the access points matters: Settle takes the first one's address as the address of
  // the connection.
  for (const WlanBss& b : n.bss) {
    pugi::xml_node be = e.append_child("bss");
    be.append_attribute("mac") = MacHex(b.mac).c_str();
    be.append_attribute("rssi") = static_cast<int>(b.rssi);
    be.append_attribute("freq") = b.frequencyKhz;
  }
}

// Absent attributes load as zero, false or empty, apart from the BSS type, which falls back to 1
// just as the connection's does in LoadAdapter.
WlanNetwork LoadNetwork(pugi::xml_node e) {
  WlanNetwork n;
  n.ssid = Unhex(e.attribute("ssid").value());
  n.bssType = e.attribute("bsstype").as_uint(1);
  n.hidden = e.attribute("hidden").as_bool();
  n.quality = e.attribute("quality").as_uint();
  n.phyTypes = SplitNumbers(e.attribute("phy").value());
  n.auth = e.attribute("auth").as_uint();
  n.cipher = e.attribute("cipher").as_uint();
  n.key = Unhex(e.attribute("key").value());
  n.connectDelayMs = e.attribute("delay").as_uint();
  // Drops whatever list a new WlanNetwork starts with, so that the result holds exactly the access
  // points found in the file.
  n.bss.clear();
  for (pugi::xml_node be : e.children("bss")) {
    WlanBss b;
    ReadMac(be.attribute("mac").value(), b.mac);
    b.rssi = be.attribute("rssi").as_int();
    b.frequencyKhz = be.attribute("freq").as_uint();
    n.bss.push_back(b);
  }
  return n;
}

// The attempt in progress is written into the connection element next to the connection itself,
// and that element is written even when nothing is connected. LoadAdapter depends on the same
// names.
void SaveAdapter(pugi::xml_node root, const WlanAdapterState& s) {
  pugi::xml_node e = root.append_child("adapter");
  e.append_attribute("guid") = s.adapter.guid.c_str();
  e.append_attribute("description") = Utf8(s.adapter.description).c_str();
  e.append_attribute("radio") = s.adapter.radioOn;
  e.append_attribute("ciphers") = JoinNumbers(s.adapter.ciphers).c_str();
  for (const WlanNetwork& n : s.adapter.networks) SaveNetwork(e, n);
  for (const WlanStoredProfile& p : s.profiles) {
    pugi::xml_node pe = e.append_child("profile");
    pe.append_attribute("name") = Utf8(p.name).c_str();
    pe.append_attribute("user") = p.perUser;
    pe.append_attribute("keyunreadable") = p.keyUnreadable;
    // The profile's own XML is stored as character data: pugixml escapes its markup on saving and
    // undoes this on loading, so it comes back as one text and not as child elements.
    pe.append_child(pugi::node_pcdata).set_value(p.xml.c_str());
  }
  const WlanConnectionState& c = s.connection;
  pugi::xml_node ce = e.append_child("connection");
  ce.append_attribute("state") = c.state;
  ce.append_attribute("profile") = Utf8(c.profileName).c_str();
  ce.append_attribute("ssid") = HexOf(c.ssid).c_str();
  ce.append_attribute("bssid") = MacHex(c.bssid).c_str();
  ce.append_attribute("quality") = c.quality;
  ce.append_attribute("auth") = c.auth;
  ce.append_attribute("cipher") = c.cipher;
  ce.append_attribute("bsstype") = c.bssType;
  ce.append_attribute("phy") = c.phyType;
  ce.append_attribute("reason") = c.reason;
  ce.append_attribute("pending") = s.pending.active;
  // An absolute time in milliseconds, compared with ClockNowMs in SettleDue, so an attempt can be
  // settled by a process other than the one that began it.
  ce.append_attribute("due") = static_cast<unsigned long long>(s.pending.dueMs);
  ce.append_attribute("flags") = s.pending.flags;
}

// The reverse of SaveAdapter. Networks and profiles keep their order in the file, which matters to
// AttemptOutcome, where the first fitting network decides.
WlanAdapterState LoadAdapter(pugi::xml_node e) {
  WlanAdapterState s;
  s.adapter.guid = e.attribute("guid").value();
  s.adapter.description = Utf16(e.attribute("description").value());
  // A radio without a recorded state counts as switched on.
  s.adapter.radioOn = e.attribute("radio").as_bool(true);
  s.adapter.ciphers = SplitNumbers(e.attribute("ciphers").value());
  for (pugi::xml_node n : e.children("network")) s.adapter.networks.push_back(LoadNetwork(n));
  for (pugi::xml_node pe : e.children("profile"))
    s.profiles.push_back(WlanStoredProfile{Utf16(pe.attribute("name").value()), pe.child_value(),
                                           pe.attribute("user").as_bool(), pe.attribute("keyunreadable").as_bool()});
  // Without a connection element this is pugixml's null node, whose attributes all yield their
  // defaults: the adapter then loads as disconnected with no attempt pending.
  pugi::xml_node ce = e.child("connection");
  WlanConnectionState& c = s.connection;
  c.state = ce.attribute("state").as_uint(wlan_interface_state_disconnected);
  c.profileName = Utf16(ce.attribute("profile").value());
  c.ssid = Unhex(ce.attribute("ssid").value());
  ReadMac(ce.attribute("bssid").value(), c.bssid);
  c.quality = ce.attribute("quality").as_uint();
  c.auth = ce.attribute("auth").as_uint();
  c.cipher = ce.attribute("cipher").as_uint();
  c.bssType = ce.attribute("bsstype").as_uint(1);
  c.phyType = ce.attribute("phy").as_uint();
  c.reason = ce.attribute("reason").as_uint();
  s.pending.active = ce.attribute("pending").as_bool();
  s.pending.dueMs = ce.attribute("due").as_ullong();
  s.pending.flags = ce.attribute("flags").as_uint();
  return s;
}

// A file that is absent or does not parse gives a machine without adapters, which is also the
// state before the first set-up.
WlanMachine Load() {
  WlanMachine m;
  pugi::xml_document doc;
  if (!doc.load_file(StatePath().c_str())) return m;
  for (pugi::xml_node e : doc.child("wlan").children("adapter")) m.adapters.push_back(LoadAdapter(e));
  return m;
}

// The state is written beside the real file and then renamed over it. A rename replaces the file
// in one step, so an early return leaves the previous state in place.
void Save(const WlanMachine& m) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("wlan");
  for (const WlanAdapterState& s : m.adapters) SaveAdapter(root, s);
  std::string tmp = StatePath() + ".tmp";
  // The file is created here, ahead of save_file, to give it mode 0600. save_file then truncates
  // the existing file and keeps its mode, whereas a file it created itself would get the default
  // one.
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  close(fd);
  if (!doc.save_file(tmp.c_str(), "\t", pugi::format_default, pugi::encoding_utf8)) return;
  std::error_code ec;
  // With an error code argument the rename reports failure through ec and does not throw.
  std::filesystem::rename(tmp, StatePath(), ec);
}

// The authentication must be equal, but two WEP ciphers match each other even when their values
// differ.
bool SameSecurity(const WlanNetwork& n, const WlanProfile& p) {
  if (n.auth != p.auth) return false;
  return n.cipher == p.cipher || (IsWepCipher(n.cipher) && IsWepCipher(p.cipher));
}

// The outcome of the attempt in progress: the reason it fails, or 0.
DWORD AttemptOutcome(const WlanAdapterState& s, const WlanProfile& p, const WlanNetwork** joined) {
  // The first network with the profile's SSID and BSS type decides the outcome; a later one of the
  // same name is not tried. Visibility is checked first, then security, then the key, so a network
  // failing several checks reports the earliest.
  for (const WlanNetwork& n : s.adapter.networks) {
    if (n.ssid != p.ssid || n.bssType != p.bssType) continue;
    // A hidden network can be joined if either the connect call asked for hidden networks or the
    // profile marks its network as not broadcasting.
    if (n.hidden && !(s.pending.flags & WLAN_CONNECTION_HIDDEN_NETWORK) && !p.nonBroadcast)
      return WLAN_REASON_CODE_NOT_VISIBLE;
    if (!SameSecurity(n, p)) return WLAN_REASON_CODE_MSMSEC_CAPABILITY_NETWORK;
    if (!WlanKeyMatches(p, n.key)) return WLAN_REASON_CODE_MSMSEC_PSK_MISMATCH_SUSPECTED;
    *joined = &n;
    // The pointer handed back refers to an element of the adapter's network list and holds only
    // while that list is unchanged.
    return WLAN_REASON_CODE_SUCCESS;
  }
  return WLAN_REASON_CODE_NETWORK_NOT_AVAILABLE;
}

// Ends the attempt one way or the other: the profile is looked up and parsed again now, so a
// change made since the attempt began counts. On success the connection takes its values from the
// joined network, on failure it is reset and keeps just the reason.
void Settle(WlanAdapterState& s) {
  s.pending.active = false;
  WlanConnectionState& c = s.connection;
  const WlanStoredProfile* stored = nullptr;
  for (const WlanStoredProfile& p : s.profiles)
    if (p.name == c.profileName) stored = &p;
  WlanProfile p;
  DWORD parseReason;
  const WlanNetwork* joined = nullptr;
  DWORD reason = kReasonProfileChangedOrDeleted;
  if (stored && ParseWlanProfile(stored->xml, &p, &parseReason) == ERROR_SUCCESS)
    reason = AttemptOutcome(s, p, &joined);
  // The radio overrides the result found above, even a success. joined may then be set although
  // the attempt fails, which is why the reason is tested first below.
  if (!s.adapter.radioOn) reason = WLAN_REASON_CODE_NETWORK_NOT_AVAILABLE;
  if (reason != WLAN_REASON_CODE_SUCCESS || !joined) {
    // Must come before the reset, which wipes the profile name and the SSID that the journal entry
    // quotes.
    JournalWlan("associate", s.adapter.guid, c.profileName, c.ssid, ERROR_CANCELLED, reason);
    c = WlanConnectionState{};
    c.reason = reason;
    return;
  }
  c.state = wlan_interface_state_connected;
  c.ssid = joined->ssid;
  // Cleared first so that a network without listed access points leaves a zero address and not
  // that of an earlier connection.
  memset(c.bssid, 0, sizeof c.bssid);
  if (!joined->bss.empty()) memcpy(c.bssid, joined->bss.front().mac, 6);
  c.quality = joined->quality;
  c.auth = joined->auth;
  c.cipher = joined->cipher;
  c.bssType = joined->bssType;
  c.phyType = joined->phyTypes.empty() ? 0 : joined->phyTypes.front();
  c.reason = WLAN_REASON_CODE_SUCCESS;
  JournalWlan("associate", s.adapter.guid, c.profileName, c.ssid, ERROR_SUCCESS);
}

// The clock is read once, so all adapters are judged at the same instant. An attempt due at 5000
// waits at 4999 and is settled at 5000. The result tells the caller that the state must be saved.
bool SettleDue(WlanMachine& m) {
  bool changed = false;
  uint64_t now = ClockNowMs();
  for (WlanAdapterState& s : m.adapters) {
    if (!s.pending.active || now < s.pending.dueMs) continue;
    Settle(s);
    changed = true;
  }
  return changed;
}

// Bytes that are not valid UTF-8 do not survive the round trip through UTF-16, which is how they
// are noticed. A NUL does survive it and is looked for separately: the bytes 61 00 are written as
// 0x6100.
std::string JournalSsid(const std::string& ssid) {
  // Valid UTF-8 names read as they are; other bytes as hexadecimal.
  if (Utf8(Utf16(ssid)) == ssid && ssid.find('\0') == std::string::npos) return ssid;
  return "0x" + HexOf(ssid);
}

}  // namespace

// GUID texts are compared without regard to case. The pointer refers into the adapters vector, so
// adding, erasing or replacing adapters invalidates it.
WlanAdapterState* WlanMachine::Find(const std::string& guid) {
  for (WlanAdapterState& s : adapters)
    if (strcasecmp(s.adapter.guid.c_str(), guid.c_str()) == 0) return &s;
  return nullptr;
}

// One full step on the state: lock, load, settle what is due, run the work, save. Work returns
// true when it changed something. Both locks are locals declared before the machine, so they last
// until after the save.
void WithWlanMachineImpl(const std::function<bool(WlanMachine&)>& work) {
  std::lock_guard<std::mutex> g(g_lock);
  LockFile lock(Folder() + "/lock");
  WlanMachine m = Load();
  // Settling comes before the work, so that even a mere query sees finished attempts. Its result
  // is saved when the work returns false too; otherwise the next call would settle and journal the
  // same attempt again.
  bool changed = SettleDue(m);
  if (work(m)) changed = true;
  if (changed) Save(m);
}

void JournalWlan(std::string_view call, const std::string& guid, std::u16string_view profile, const std::string& ssid,
                 DWORD result, DWORD reason) {
  // The longest text, with a ten-digit result and an eight-digit reason, takes 36 characters and
  // the terminator, so 48 are enough.
  char codes[48];
  snprintf(codes, sizeof codes, " result=%u reason=0x%X", static_cast<unsigned>(result), static_cast<unsigned>(reason));
  JournalAdd("wlan", std::string(call) + " interface=" + guid + " profile=" + Utf8(profile) +
                         " ssid=" + JournalSsid(ssid) + codes);
}

std::string GuidText8(const GUID& g) { return Utf8(GuidText(g)); }

// A braced GUID has 38 characters: 32 digits, 4 hyphens and 2 braces. sscanf must fill twelve
// targets, eleven hexadecimal fields and the closing character. That one is read with %c because a
// literal brace at the end of the format would not show in the count. On failure out is left
// untouched.
bool ParseGuidText(const std::string& text, GUID* out) {
  unsigned d1, d2, d3, b[8];
  char close = 0;
  if (text.size() != 38 ||
      sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4],
             &b[5], &b[6], &b[7], &close) != 12 ||
      close != '}')
    return false;
  out->Data1 = d1;
  out->Data2 = static_cast<USHORT>(d2);
  out->Data3 = static_cast<USHORT>(d3);
  for (int i = 0; i < 8; ++i) out->Data4[i] = static_cast<BYTE>(b[i]);
  return true;
}

// ---- Test set-up -------------------------------------------------------------------------
void SetWlanAdapters(const std::vector<WlanAdapter>& adapters) {
  WithWlanMachine([&](WlanMachine& m) {
    // The new list is built apart while m stays unchanged, so Find can still reach the old
    // entries. Adapters missing from the argument disappear together with their profiles.
    WlanMachine next;
    for (const WlanAdapter& a : adapters) {
      WlanAdapterState s;
      // A known GUID keeps its profiles, connection and pending attempt; its description, radio
      // state, ciphers and networks come from the argument.
      if (WlanAdapterState* old = m.Find(a.guid)) s = *old;
      s.adapter = a;
      next.adapters.push_back(std::move(s));
    }
    m = std::move(next);
    return true;
  });
}

// Leaves an existing connection alone. An attempt still pending will meet the new list, but one
// already due has been settled against the old list before this work runs.
void SetWlanNetworks(const std::string& guid, const std::vector<WlanNetwork>& networks) {
  WithWlanMachine([&](WlanMachine& m) {
    WlanAdapterState* s = m.Find(guid);
    if (s) s->adapter.networks = networks;
    return s != nullptr;
  });
}

void SetWlanRadio(const std::string& guid, bool on) {
  WithWlanMachine([&](WlanMachine& m) {
    WlanAdapterState* s = m.Find(guid);
    if (!s) return false;
    s->adapter.radioOn = on;
    // Switching off drops the connection and any attempt in progress, without a journal entry.
    // Switching on restores neither.
    if (!on) s->connection = WlanConnectionState{}, s->pending = WlanPending{};
    return true;
  });
}

void UnplugWlanAdapter(const std::string& guid) {
  WithWlanMachine([&](WlanMachine& m) {
    WlanAdapterState* s = m.Find(guid);
    // s points into the vector's own storage, so its distance from data() is the index to erase.
    if (s) m.adapters.erase(m.adapters.begin() + (s - m.adapters.data()));
    return s != nullptr;
  });
}

// Parsing happens before any lock is taken. False means that the XML was refused or that no
// adapter has this GUID.
bool AddWlanProfile(const std::string& guid, std::u16string_view xml, bool perUser) {
  WlanProfile p;
  DWORD reason;
  if (ParseWlanProfile(Utf8(xml), &p, &reason) != ERROR_SUCCESS) return false;
  bool added = false;
  WithWlanMachine([&](WlanMachine& m) {
    WlanAdapterState* s = m.Find(guid);
    if (!s) return false;
    // What is stored is the parsed profile written out again with its key in plain form, not the
    // caller's text.
    std::string normal = WriteWlanProfile(p, WlanKeyForm::Plain);
    // A profile of the same name is replaced at its place in the list, which keeps names unique
    // and the order stable, and its unreadable-key mark is cleared. The comma expression sets
    // added and also returns true, which asks for the save.
    for (WlanStoredProfile& old : s->profiles)
      if (old.name == p.name) return (old = WlanStoredProfile{p.name, normal, perUser, false}), added = true;
    s->profiles.push_back(WlanStoredProfile{p.name, normal, perUser, false});
    return added = true;
  });
  return added;
}

// Sets a mark beside the stored XML, which itself stays as it is. A name that matches no profile
// changes nothing.
void SetWlanProfileKeyUnreadable(const std::string& guid, std::u16string_view name, bool unreadable) {
  WithWlanMachine([&](WlanMachine& m) {
    WlanAdapterState* s = m.Find(guid);
    if (!s) return false;
    for (WlanStoredProfile& p : s->profiles)
      if (p.name == name) p.keyUnreadable = unreadable;
    return true;
  });
}

// The names are copied out under the lock in stored order; an unknown GUID gives an empty list.
// Returning false means that a write happens only if an attempt was settled on the way.
std::vector<std::u16string> WlanProfileNames(const std::string& guid) {
  std::vector<std::u16string> names;
  WithWlanMachine([&](WlanMachine& m) {
    if (WlanAdapterState* s = m.Find(guid))
      for (const WlanStoredProfile& p : s->profiles) names.push_back(p.name);
    return false;
  });
  return names;
}

void SetWlanConnection(const std::string& guid, const WlanConnectionState& connection) {
  WithWlanMachine([&](WlanMachine& m) {
    WlanAdapterState* s = m.Find(guid);
    if (!s) return false;
    s->connection = connection;
    // A pending attempt is dropped as well, because settling it later would overwrite the
    // connection set here.
    s->pending = WlanPending{};
    return true;
  });
}

// Returns a copy, with attempts already due settled first. An unknown GUID gives a default
// connection.
WlanConnectionState WlanConnectionOf(const std::string& guid) {
  WlanConnectionState out;
  WithWlanMachine([&](WlanMachine& m) {
    if (WlanAdapterState* s = m.Find(guid)) out = s->connection;
    return false;
  });
  return out;
}

}  // namespace plat
