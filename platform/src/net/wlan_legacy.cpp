// The older wireless interfaces over the machine's wireless state: the
// Wireless Zero Configuration client library's answers (the library itself
// is a module tests install) and the NDIS user-mode I/O device
// "\\.\Ndisuio" with its binding controls, each adapter's device
// "\\.\{GUID}" answering the two 802.11 list queries. Both describe the
// networks in range as NDIS_WLAN_BSSID records, one per access point.
#include <dlfcn.h>
#include <plat/machine.h>
#include <plat/wlan.h>
#include <windows.h>
#include <wlanapi.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <mutex>

#include "devices_file.h"
#include "paths.h"
#include "wlan_internal.h"

namespace plat {
namespace {

// These control and object codes are compared whole, so a request with any other code is refused
// by the device that receives it.
constexpr DWORD kIoctlNdisuioQueryBinding = 0x12C80C;
constexpr DWORD kIoctlNdisuioBindWait = 0x12C810;
constexpr DWORD kIoctlNdisQueryGlobalStats = 0x170002;
constexpr DWORD kOid80211BssidList = 0x0D010217;
constexpr DWORD kOid80211BssidListScan = 0x0D01011A;

// NDIS_WLAN_BSSID, byte offsets (104 bytes).
constexpr size_t kBssidRecordSize = 104;
// Offsets within one record. The address fills bytes 4 to 9 and the two after it stay zero. The
// SSID field has 32 bytes, 16 to 47, which is why privacy starts at 48. The configuration part
// starts at 60 with its own length of 32 and so ends at 92, where the infrastructure mode follows.
constexpr size_t kOffLength = 0, kOffMac = 4, kOffSsidLength = 12, kOffSsid = 16, kOffPrivacy = 48, kOffRssi = 52,
                 kOffNetworkType = 56, kOffConfigLength = 60, kOffDsConfig = 72, kOffInfraMode = 92;

// Writes v with its low byte first, whatever the host's byte order; 104 becomes 68 00 00 00. The
// string is overwritten in place and does not grow, so it must already hold at least at + 4 bytes.
void Put32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One record per access point of every network in range (none with the radio off).
std::string BssidRecords(const WlanAdapterState& s, DWORD* count) {
  std::string out;
  *count = 0;
  // With the radio off the count is already zero, so callers still build a well-formed empty list.
  if (!s.adapter.radioOn) return out;
  for (const WlanNetwork& n : s.adapter.networks)
    for (const WlanBss& b : n.bss) {
      std::string r(kBssidRecordSize, '\0');
      Put32(r, kOffLength, kBssidRecordSize);
      memcpy(r.data() + kOffMac, b.mac, 6);
      // A hidden network keeps its record, with SSID length 0 and a zeroed field. Cutting at 32
      // bytes keeps the copy below from running into the privacy field at 48.
      std::string ssid = n.hidden ? std::string() : n.ssid.substr(0, 32);
      Put32(r, kOffSsidLength, static_cast<uint32_t>(ssid.size()));
      memcpy(r.data() + kOffSsid, ssid.data(), ssid.size());
      // Both conditions are needed: open authentication with WEP still counts as private and gets
      // 1.
      bool open = n.auth == DOT11_AUTH_ALGO_80211_OPEN && n.cipher == DOT11_CIPHER_ALGO_NONE;
      Put32(r, kOffPrivacy, open ? 0 : 1);
      // The cast keeps the bits of a negative strength: -60 is stored as C4 FF FF FF and reads
      // back as -60 through a signed 32-bit field.
      Put32(r, kOffRssi, static_cast<uint32_t>(b.rssi));
      // The band is told from the frequency in kHz: 2437000 gives 2, 5180000 gives 4.
      Put32(r, kOffNetworkType, b.frequencyKhz >= 5000000 ? 4 : 2);  // Ndis802_11OFDM5 / OFDM24
      Put32(r, kOffConfigLength, 32);
      Put32(r, kOffDsConfig, b.frequencyKhz);
      Put32(r, kOffInfraMode, n.bssType == 2 ? 0 : 1);  // Ndis802_11IBSS / Infrastructure
      out += r;
      ++*count;
    }
  return out;
}

std::string RawPath(std::string_view what) { return MachineRoot() + "/wlan/raw-" + std::string(what) + ".bin"; }

// False means that the file could not be opened, and the caller then builds its reply from the
// machine's state. An existing file replaces that reply byte for byte, without any check of its
// layout.
bool RawReply(std::string_view what, std::string* bytes) {
  std::ifstream in(RawPath(what), std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// Ordinal comparison that ignores case, so a GUID typed in lower case finds its adapter under any
// locale. Lengths are passed explicitly, so neither text needs a terminator.
bool SameKey(std::u16string_view a, const std::string& guid) {
  std::u16string b = Utf16(guid);
  return CompareStringOrdinal(reinterpret_cast<LPCWSTR>(a.data()), static_cast<int>(a.size()),
                              reinterpret_cast<LPCWSTR>(b.data()), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Descriptions stay with the process: callers never free them.
LPWSTR StableDescription(const std::u16string& text) {
  static std::mutex lock;
  // A list, because its nodes never move: a pointer handed out earlier stays good when more texts
  // are added. In a vector, growth would move short strings together with their characters. The
  // list is never destroyed, so the pointers also hold during process exit.
  static auto* texts = new std::list<std::u16string>;
  std::lock_guard<std::mutex> g(lock);
  // An equal text is handed out again, so repeated queries for one adapter do not make the list
  // grow.
  for (std::u16string& t : *texts)
    if (t == text) return reinterpret_cast<LPWSTR>(t.data());
  texts->push_back(text);
  return reinterpret_cast<LPWSTR>(texts->back().data());
}

// The copy comes from LocalAlloc and belongs to the caller of WzcQueryInterface. Null stands for
// empty input as well as for a failed allocation, so the length reported beside it must be set to
// 0 whenever the pointer is null.
LPBYTE LocalCopy(const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  auto* p = static_cast<LPBYTE>(LocalAlloc(LMEM_FIXED, bytes.size()));
  if (p) memcpy(p, bytes.data(), bytes.size());
  return p;
}

// ---- NDISUIO ----------------------------------------------------------------------------

// The binding list of "\\.\Ndisuio".
class NdisuioDevice : public DeviceObject {
 public:
  BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    *returned = 0;
    // There is nothing to wait for, since the bindings are read from the machine's state at each
    // query.
    if (code == kIoctlNdisuioBindWait) return TRUE;
    if (code != kIoctlNdisuioQueryBinding) return Fail(ERROR_INVALID_FUNCTION);
    if (!in || inSize < 20) return Fail(ERROR_INVALID_PARAMETER);
    DWORD index;
    // The index is copied out before anything is written to the output, so a caller may pass the
    // same buffer for both. memcpy also avoids relying on the buffer's alignment.
    memcpy(&index, in, 4);
    std::string guid;
    std::u16string description;
    bool found = false;
    WithWlanMachine([&](WlanMachine& m) {
      if (index < m.adapters.size()) {
        guid = m.adapters[index].adapter.guid;
        description = m.adapters[index].adapter.description;
        found = true;
      }
      // False means nothing was changed, so the state is not written back. The texts are copied
      // out because the adapters may be read only inside this callback, under the machine-wide
      // lock.
      return false;
    });
    // This ends an enumeration: callers count the index up from 0, and with two adapters index 2
    // gets this error.
    if (!found) return Fail(ERROR_NO_MORE_ITEMS);
    std::u16string name = u"\\DEVICE\\" + Utf16(guid);
    DWORD nameBytes = static_cast<DWORD>(name.size() * 2), descrBytes = static_cast<DWORD>(description.size() * 2);
    // Header, name, zero, description, zero. A GUID text of 38 characters gives a name of 46, or
    // 92 bytes, so the description starts at 20 + 92 + 2 = 114. With 10 characters of description
    // the total is 114 + 20 + 2 = 136. The lengths in the header leave the terminators out.
    DWORD need = 20 + nameBytes + 2 + descrBytes + 2;
    if (!out || outSize < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
    auto* o = static_cast<BYTE*>(out);
    DWORD header[5] = {index, 20, nameBytes, 20 + nameBytes + 2, descrBytes};
    memcpy(o, header, 20);
    // Clearing first supplies both two-byte terminators, which the copies below do not write.
    memset(o + 20, 0, need - 20);
    memcpy(o + 20, name.data(), nameBytes);
    memcpy(o + header[3], description.data(), descrBytes);
    *returned = need;
    return TRUE;
  }

 private:
  static BOOL Fail(DWORD e) {
    SetLastError(e);
    return FALSE;
  }
};

// One adapter's device: the 802.11 list queries.
class AdapterDevice : public DeviceObject {
 public:
  explicit AdapterDevice(std::string guid) : guid_(std::move(guid)) {}
  BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    *returned = 0;
    if (code != kIoctlNdisQueryGlobalStats) return Fail(ERROR_INVALID_FUNCTION);
    if (!in || inSize < 4) return Fail(ERROR_INVALID_PARAMETER);
    DWORD oid;
    memcpy(&oid, in, 4);
    // A scan request succeeds at once, because the list query reads the current networks anyway.
    if (oid == kOid80211BssidListScan) return TRUE;
    if (oid != kOid80211BssidList) return Fail(ERROR_NOT_SUPPORTED);
    std::string reply;
    // A stored raw reply goes first and skips the adapter lookup entirely.
    if (!RawReply("ndisuio-bssid-list", &reply)) {
      bool present = false;
      DWORD count = 0;
      std::string records;
      WithWlanMachine([&](WlanMachine& m) {
        if (const WlanAdapterState* s = m.Find(guid_)) {
          present = true;
          records = BssidRecords(*s, &count);
        }
        return false;
      });
      // The adapter existed when the device was opened but may have gone from the state since.
      if (!present) return Fail(ERROR_DEV_NOT_EXIST);
      // A four-byte count followed directly by the records: one access point gives 4 + 104 = 108
      // bytes, none gives 4.
      reply.assign(4, '\0');
      Put32(reply, 0, count);
      reply += records;
    }
    if (!out || outSize < reply.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    memcpy(out, reply.data(), reply.size());
    *returned = static_cast<DWORD>(reply.size());
    return TRUE;
  }

 private:
  static BOOL Fail(DWORD e) {
    SetLastError(e);
    return FALSE;
  }
  std::string guid_;
};

std::shared_ptr<DeviceObject> OpenNdisuio(DWORD, DWORD, DWORD, DWORD*) { return std::make_shared<NdisuioDevice>(); }

// "\\.\{GUID}" of an adapter of the machine.
std::shared_ptr<DeviceObject> OpenAdapter(const std::u16string& name, DWORD, DWORD, DWORD, DWORD* error) {
  // Drops the four characters "\\.\" and keeps the opening brace, which is part of the stored GUID
  // text. The registered prefix is five characters long, so the name is long enough for this.
  std::u16string key = name.substr(4);
  std::string guid;
  WithWlanMachine([&](WlanMachine& m) {
    for (const WlanAdapterState& s : m.adapters)
      if (SameKey(key, s.adapter.guid)) guid = s.adapter.guid;
    return false;
  });
  if (guid.empty()) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  return std::make_shared<AdapterDevice>(guid);
}

// The variable exists for its initializer, which registers both devices while the module's static
// objects are set up. The comma expression runs the two calls in order and yields true.
const bool g_devices = (RegisterNamedDevice(u"\\\\.\\Ndisuio", OpenNdisuio),
                        RegisterDevicePrefix(u"\\\\.\\{", OpenAdapter), true);

}  // namespace

// ---- WZC ----------------------------------------------------------------------------------

DWORD WzcEnumInterfaces(PINTFS_KEY_TABLE table) {
  if (!table) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string> keys;
  WithWlanMachine([&](WlanMachine& m) {
    for (const WlanAdapterState& s : m.adapters) keys.push_back(Utf16(s.adapter.guid));
    return false;
  });
  // The array and the texts in one block.
  size_t bytes = keys.size() * sizeof(INTF_KEY_ENTRY);
  // One more character each for the terminator: a GUID text of 38 characters takes 78 bytes.
  for (const std::u16string& k : keys) bytes += (k.size() + 1) * sizeof(WCHAR);
  // Cleared before the remaining exits, so the caller finds an empty table when there are no
  // adapters or memory runs out.
  table->dwNumIntfs = 0;
  table->pIntfs = nullptr;
  if (keys.empty()) return ERROR_SUCCESS;
  auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, bytes));
  if (!block) return ERROR_NOT_ENOUGH_MEMORY;
  auto* entries = reinterpret_cast<PINTF_KEY_ENTRY>(block);
  // The texts start right behind the entry array and wszGuid points into the same block. The
  // caller therefore frees pIntfs once and must not free the single texts.
  auto* text = reinterpret_cast<WCHAR*>(block + keys.size() * sizeof(INTF_KEY_ENTRY));
  for (size_t i = 0; i < keys.size(); ++i) {
    memcpy(text, keys[i].c_str(), (keys[i].size() + 1) * sizeof(WCHAR));
    entries[i].wszGuid = text;
    text += keys[i].size() + 1;
  }
  table->dwNumIntfs = static_cast<DWORD>(keys.size());
  table->pIntfs = entries;
  return ERROR_SUCCESS;
}

DWORD WzcQueryInterface(DWORD inFlags, PINTF_ENTRY entry, LPDWORD outFlags) {
  if (!entry || !entry->wszGuid) return ERROR_INVALID_PARAMETER;
  std::u16string key(entry->wszGuid);
  bool found = false;
  std::u16string description;
  std::string ssid, records;
  DWORD count = 0;
  WithWlanMachine([&](WlanMachine& m) {
    for (const WlanAdapterState& s : m.adapters) {
      if (!SameKey(key, s.adapter.guid)) continue;
      found = true;
      description = s.adapter.description;
      // Without a connection the SSID stays empty, which the caller sees as a null pointer with
      // length 0.
      if (s.connection.state == wlan_interface_state_connected) ssid = s.connection.ssid;
      records = BssidRecords(s, &count);
    }
    return false;
  });
  if (!found) return ERROR_FILE_NOT_FOUND;
  DWORD served = 0;
  // The SSID and the list go into the record where this service version
  // keeps them: a version with a longer header keeps them eight bytes further in.
  const bool longHeader = MachineSetting("WzcRecordHeader") == "long";
  // Built as locals and copied in later, because with the longer header their place in the record
  // does not match the declared members.
  RAW_DATA ssidField{}, listField{};
  if (inFlags & INTF_DESCR) {
    // Unlike the SSID and list buffers, this text is shared within the process and must not be
    // freed by the caller.
    entry->wszDescr = StableDescription(description);
    served |= INTF_DESCR;
  }
  if (inFlags & INTF_SSID) {
    ssidField.pData = LocalCopy(ssid);
    ssidField.dwDataLen = ssidField.pData ? static_cast<DWORD>(ssid.size()) : 0;
    served |= INTF_SSID;
  }
  if (inFlags & INTF_LIST_SCAN) served |= INTF_LIST_SCAN;
  if (inFlags & INTF_BSSIDLIST) {
    std::string data;
    if (!RawReply("wzc-bssid-list", &data)) {
      data.assign(8, '\0');  // the count and four bytes that align the records
      Put32(data, 0, count);
      data += records;
    }
    listField.pData = LocalCopy(data);
    // The reported length is four less than the block: one record makes a block of 8 + 104 = 112
    // bytes and a length of 108. The size test keeps a raw reply shorter than four bytes from
    // wrapping round to a huge length.
    listField.dwDataLen = data.size() >= 4 && listField.pData ? static_cast<DWORD>(data.size() - 4) : 0;
    served |= INTF_BSSIDLIST;
  }
  auto* record = reinterpret_cast<BYTE*>(entry);
  const size_t shift = longHeader ? kIntfRecordShift : 0;
  if (inFlags & INTF_SSID) memcpy(record + offsetof(INTF_ENTRY, rdSSID) + shift, &ssidField, sizeof ssidField);
  if (inFlags & INTF_BSSIDLIST)
    memcpy(record + offsetof(INTF_ENTRY, rdBSSIDList) + shift, &listField, sizeof listField);
  // Reports just the requested parts handled above; other request bits are not echoed.
  if (outFlags) *outFlags = served;
  return ERROR_SUCCESS;
}

void SetWlanRawReply(std::string_view what, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(MachineRoot() + "/wlan", ec);
  // Empty bytes withdraw the stored reply, and queries are answered from the machine's state
  // again.
  if (bytes.empty()) {
    std::filesystem::remove(RawPath(what), ec);
    return;
  }
  // The temporary stream is closed at the end of this statement, so the file is written out before
  // the function returns.
  std::ofstream(RawPath(what), std::ios::binary | std::ios::trunc) << bytes;
}

bool InstallWzcsapi() {
  Dl_info info;
  // Looks up the module that contains this very function; wzcsapi.so is expected in the same
  // folder.
  if (!dladdr(reinterpret_cast<void*>(&InstallWzcsapi), &info) || !info.dli_fname) return false;
  std::filesystem::path module = std::filesystem::path(info.dli_fname).parent_path() / "wzcsapi.so";
  WCHAR system[MAX_PATH];
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  std::string folder;
  DWORD error;
  // On success n is the length without the terminator; when the buffer is too small it is the size
  // needed. Hence n >= MAX_PATH means that the buffer holds no usable path.
  if (n == 0 || n >= MAX_PATH || !ToLinuxPath(std::u16string(system, n), &folder, &error)) return false;
  std::error_code ec;
  std::filesystem::copy_file(module, std::filesystem::path(folder) / "wzcsapi.dll",
                             std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace plat
