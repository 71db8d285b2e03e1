// The older wireless interfaces, walked as the wireless tool's scanner walks
// them: the zero-configuration library loaded by name (absent until a test
// installs it) and the NDIS user-mode I/O device with its adapters' devices.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/wlan.h>
#include <windows.h>
#include <wzcsapi.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char* kGuidA = "{1B2C3D4E-0001-4000-8000-0000000000A1}";
const char* kGuidB = "{1B2C3D4E-0002-4000-8000-0000000000B2}";

// Holds copies of a record's fields, so it stays usable after the reply buffer is freed.
struct Seen {
  std::string ssid;
  BYTE mac[6];
  LONG rssi;
  DWORD privacy;
};

// Copies the bytes instead of casting the pointer, since a field inside a byte buffer need not be
// aligned for a 32-bit read.
uint32_t At32(const BYTE* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// The networks of one NDIS_WLAN_BSSID run, each record's length first.
std::vector<Seen> Records(const BYTE* p, size_t bytes, DWORD count) {
  std::vector<Seen> out;
  size_t at = 0;
  // The walk ends at the count or when fewer than 64 bytes are left, which is enough for the fixed
  // fields read below (the last ends at byte 56). Two records of 104 bytes are read at 0 and 104.
  for (DWORD i = 0; i < count && at + 64 <= bytes; ++i) {
    uint32_t len = At32(p + at);
    // EXPECT does not end the loop; with a length of zero the same record would be read again
    // until the count is reached.
    EXPECT_GE(len, 64u);
    Seen s{};
    s.ssid.assign(reinterpret_cast<const char*>(p + at + 16), At32(p + at + 12));
    memcpy(s.mac, p + at + 4, 6);
    s.privacy = At32(p + at + 48);
    // The field is read as unsigned bits; the cast brings back the sign, as in -48.
    s.rssi = static_cast<LONG>(At32(p + at + 52));
    out.push_back(s);
    at += len;
  }
  return out;
}

class WlanLegacy : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::WlanAdapter a;
    a.guid = kGuidA;
    a.description = u"Wireless USB adapter";
    plat::WlanNetwork home;
    home.ssid = "Home";
    // Written without adding an entry first: a new WlanNetwork already has one access point.
    home.bss[0].rssi = -48;
    plat::WlanNetwork open;
    open.ssid = "Cafe";
    open.auth = 1;
    open.cipher = 0;
    // Marks this access point, so that the test can tell that the address in a record belongs to
    // its SSID.
    open.bss[0].mac[5] = 0x66;
    a.networks = {home, open};
    plat::WlanAdapter b;
    b.guid = kGuidB;
    b.description = u"Second adapter";
    plat::SetWlanAdapters({a, b});
    plat::WlanConnectionState c;
    // Adapter A is the connected one; the INTF_SSID query later reads "Home" from this state.
    c.state = 1;  // connected
    c.ssid = "Home";
    plat::SetWlanConnection(kGuidA, c);
  }
  void TearDown() override {
    plat::SetWlanAdapters({});
    // Raw replies are set on the machine and not on the fixture object, so they are taken back
    // here, also after a test that stopped at an ASSERT.
    plat::SetWlanRawReply("wzc-bssid-list", "");
    plat::SetWlanRawReply("ndisuio-bssid-list", "");
  }
};

TEST_F(WlanLegacy, ZeroConfigurationLibraryAnswersFromTheWirelessState) {
  // Clears the error first, so that a value left by an earlier call cannot satisfy the check
  // below.
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"wzcsapi"), nullptr);  // not on a fresh machine
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  ASSERT_TRUE(plat::InstallWzcsapi());
  HMODULE lib = LoadLibraryW(u"wzcsapi");
  ASSERT_NE(lib, nullptr);
  auto enumIntfs = reinterpret_cast<PFN_WZCEnumInterfaces>(GetProcAddress(lib, "WZCEnumInterfaces"));
  auto query = reinterpret_cast<PFN_WZCQueryInterface>(GetProcAddress(lib, "WZCQueryInterface"));
  ASSERT_NE(enumIntfs, nullptr);
  ASSERT_NE(query, nullptr);
  ASSERT_NE(GetProcAddress(lib, "WZCRefreshInterface"), nullptr);

  INTFS_KEY_TABLE table{};
  ASSERT_EQ(enumIntfs(nullptr, &table), 0u);
  ASSERT_EQ(table.dwNumIntfs, 2u);
  EXPECT_EQ(plat::Utf8(table.pIntfs[1].wszGuid), kGuidB);

  INTF_ENTRY entry{};
  // Points into the table's own block, so the table may be freed only after the last query that
  // uses one of its GUID texts.
  entry.wszGuid = table.pIntfs[0].wszGuid;
  DWORD out = 1;
  ASSERT_EQ(query(nullptr, INTF_DESCR, &entry, &out), 0u);
  EXPECT_EQ(std::u16string(entry.wszDescr), u"Wireless USB adapter");

  memset(&entry, 0, sizeof entry);
  entry.wszGuid = table.pIntfs[0].wszGuid;
  ASSERT_EQ(query(nullptr, INTF_BSSIDLIST | INTF_LIST_SCAN, &entry, &out), 0u);
  EXPECT_TRUE(out & INTF_BSSIDLIST);
  ASSERT_NE(entry.rdBSSIDList.pData, nullptr);
  // A count, four bytes of padding, then the records; the length counts all but the count.
  DWORD count = At32(entry.rdBSSIDList.pData);
  ASSERT_EQ(count, 2u);
  // 212 bytes: four of padding and two records of 104. The whole buffer is four longer, because of
  // the count.
  EXPECT_EQ(entry.rdBSSIDList.dwDataLen, 4u + 2 * 104);
  // Skips count and padding (8 bytes) and takes the padding off the length, which leaves 208
  // bytes, exactly the two records.
  auto seen = Records(entry.rdBSSIDList.pData + 8, entry.rdBSSIDList.dwDataLen - 4, count);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].ssid, "Home");
  EXPECT_EQ(seen[0].rssi, -48);
  EXPECT_EQ(seen[0].privacy, 1u);
  EXPECT_EQ(seen[1].ssid, "Cafe");
  EXPECT_EQ(seen[1].privacy, 0u);
  EXPECT_EQ(seen[1].mac[5], 0x66);
  EXPECT_EQ(LocalFree(entry.rdBSSIDList.pData), nullptr);

  // The list was just freed; zeroing the entry drops the stale pointer before the entry is used
  // again.
  memset(&entry, 0, sizeof entry);
  entry.wszGuid = table.pIntfs[0].wszGuid;
  ASSERT_EQ(query(nullptr, INTF_SSID, &entry, &out), 0u);
  // The SSID is counted bytes without a promised terminator, so the length goes into the string.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(entry.rdSSID.pData), entry.rdSSID.dwDataLen), "Home");
  LocalFree(entry.rdSSID.pData);

  // Raw bytes a test supplies come back as they are.
  std::string raw("\x01\x00\x00\x00\x00\x00\x00\x00" "odd", 11);
  plat::SetWlanRawReply("wzc-bssid-list", raw);
  memset(&entry, 0, sizeof entry);
  // Adapter B was given no networks, so the bytes that come back can only be the supplied ones.
  entry.wszGuid = table.pIntfs[1].wszGuid;
  ASSERT_EQ(query(nullptr, INTF_BSSIDLIST, &entry, &out), 0u);
  // 11 bytes supplied less the 4 of the count.
  EXPECT_EQ(entry.rdBSSIDList.dwDataLen, 7u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(entry.rdBSSIDList.pData), 11), raw);
  LocalFree(entry.rdBSSIDList.pData);

  INTF_ENTRY unknown{};
  unknown.wszGuid = const_cast<LPWSTR>(u"{00000000-0000-0000-0000-000000000000}");
  EXPECT_NE(query(nullptr, INTF_DESCR, &unknown, &out), 0u);
  EXPECT_EQ(LocalFree(table.pIntfs), nullptr);  // one block
  FreeLibrary(lib);
}

TEST_F(WlanLegacy, NdisuioBindingsAndTheAdaptersListQuery) {
  HANDLE uio = CreateFileW(u"\\\\.\\Ndisuio", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(uio, INVALID_HANDLE_VALUE);
  DWORD got = 0;
  EXPECT_TRUE(DeviceIoControl(uio, 0x12C810, nullptr, 0, nullptr, 0, &got, nullptr));
  std::vector<std::u16string> names, descriptions;
  // Counts the index up until the device refuses it. Another error would end the loop as well, but
  // fail the check on ERROR_NO_MORE_ITEMS.
  for (DWORD index = 0;; ++index) {
    DWORD in[5] = {index, 0, 0, 0, 0};
    BYTE reply[1044] = {};
    if (!DeviceIoControl(uio, 0x12C80C, in, sizeof in, reply, sizeof reply, &got, nullptr)) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
      break;
    }
    // The reply gives an offset from its own start and a length in bytes, hence the division by 2
    // for UTF-16 units.
    names.emplace_back(reinterpret_cast<char16_t*>(reply + At32(reply + 4)), At32(reply + 8) / 2);
    descriptions.emplace_back(reinterpret_cast<char16_t*>(reply + At32(reply + 12)), At32(reply + 16) / 2);
  }
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(plat::Utf8(names[0]), std::string("\\DEVICE\\") + kGuidA);
  EXPECT_EQ(descriptions[1], u"Second adapter");
  // Index 0 exists, so the refusal is about room: after five DWORDs (20 bytes) a reply of 24 has 4
  // bytes left for both texts.
  DWORD small[5] = {};
  BYTE tiny[24];
  EXPECT_FALSE(DeviceIoControl(uio, 0x12C80C, small, sizeof small, tiny, sizeof tiny, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  CloseHandle(uio);

  // The adapter's own device: a scan, then the list.
  std::u16string path = u"\\\\.\\" + plat::Utf16(kGuidA);
  HANDLE dev = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(dev, INVALID_HANDLE_VALUE);
  // Both requests go out under the same control code; the four input bytes tell the device which
  // one is meant.
  DWORD scan = 0x0D01011A, list = 0x0D010217;
  EXPECT_TRUE(DeviceIoControl(dev, 0x170002, &scan, 4, nullptr, 0, &got, nullptr));
  std::vector<BYTE> out(6200);
  ASSERT_TRUE(DeviceIoControl(dev, 0x170002, &list, 4, out.data(), 6200, &got, nullptr));
  EXPECT_EQ(got, 4u + 2 * 104);
  // Here the records follow the count directly, at byte 4, without the padding that the
  // zero-configuration list has.
  auto seen = Records(out.data() + 4, got - 4, At32(out.data()));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].ssid, "Cafe");
  // The length is given because the text is made of NULs. Adapter A still has two networks, so a
  // reply of 4 bytes shows that the raw one took their place.
  plat::SetWlanRawReply("ndisuio-bssid-list", std::string("\0\0\0\0", 4));
  ASSERT_TRUE(DeviceIoControl(dev, 0x170002, &list, 4, out.data(), 6200, &got, nullptr));
  EXPECT_EQ(got, 4u);
  CloseHandle(dev);

  SetLastError(0);
  EXPECT_EQ(CreateFileW(u"\\\\.\\{00000000-0000-0000-0000-000000000000}", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                        0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
