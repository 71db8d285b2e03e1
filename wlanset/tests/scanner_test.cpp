// The adapter and network scanner over the machine's three ways of asking:
// the Native Wi-Fi API, the Wireless Zero Configuration library and the
// NDIS user-mode I/O device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scanner.h"
#include "wifi_fixture.h"

namespace {

using wltest::Adapter;
using wltest::kAdapterA;
using wltest::kAdapterB;
using wltest::Network;

// Checks the scanner from the machine's settings down to the bytes of one record. Most tests set
// up adapters and networks through plat, build a scanner and call get_adapter_list() before
// get_bss_list(), because the second walks the adapters that the first has stored. A failing
// listing comes out as wlanapi_exception, while the public lists of the scanner keep what had been
// read. The last two tests leave out the machine: Record and Binding build raw replies, sound or
// damaged, and these go straight to ReadBssidRecords and ReadNdisBinding.
std::string SsidOf(const WlanBssEntry& e) { return reinterpret_cast<const char*>(e.ssid); }

class Scanner : public wltest::WifiTest {};

// The wanted RSSI is half the signal quality less 100: quality 100 gives -50, 0 gives -100 and 70
// gives -65. The odd quality 55 gives -73, so it is halved to 27 before 100 is taken away.
TEST_F(Scanner, WithoutWzcTheNativeWayListsAdaptersAndNetworksInOrder) {
  plat::SetWlanAdapters({Adapter(kAdapterA, u"First"), Adapter(kAdapterB, u"Second")});
  plat::SetWlanNetworks(kAdapterA, {Network("Strong", 100), Network("None", 0), Network("Half", 55)});
  auto hidden = Network("", 60);
  hidden.ssid = "Secret";
  hidden.hidden = true;
  plat::SetWlanNetworks(kAdapterB, {Network("Home", 70), hidden});
  // A stored profile can make the native API list a network a second time. Five wanted entries for
  // five networks prove that Home is taken once.
  ASSERT_TRUE(plat::AddWlanProfile(kAdapterB, wltest::ProfileXml("Home", "Home", "passw0rd!")));

  mywlanapi scanner;
  auto& adapters = scanner.get_adapter_list();
  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(std::u16string(adapters[0].name), plat::Utf16(kAdapterA));
  EXPECT_EQ(std::u16string(adapters[1].description), u"Second");
  auto& networks = scanner.get_bss_list();
  struct Want {
    const char* ssid;
    int rssi;
  };
  // The order is that of the adapters, then of the networks within each adapter; nothing is sorted
  // by signal. The hidden network keeps its place and its RSSI and loses only its name.
  const Want want[] = {{"Strong", -50}, {"None", -100}, {"Half", -73}, {"Home", -65}, {"", -70}};
  ASSERT_EQ(networks.size(), std::size(want)) << "the profiled network once, the hidden one without a name";
  for (size_t i = 0; i < networks.size(); ++i) {
    EXPECT_EQ(SsidOf(networks[i]), want[i].ssid) << i;
    EXPECT_EQ(networks[i].rssi, want[i].rssi) << i;
    EXPECT_EQ(networks[i].security, 3) << "WPA2-personal";
  }
  EXPECT_EQ(networks[0].phyType, 7);

  // The same scanner keeps its way: a second listing still sees both.
  EXPECT_EQ(scanner.get_adapter_list().size(), 2u);
}

TEST_F(Scanner, WithoutEitherLibraryTheListIsEmptyAndTheNetworksRefused) {
  plat::SetWlanAdapters({Adapter(kAdapterA)});
  // Only the native library has to be taken away: the tests that use WZC install it themselves,
  // and this one does not.
  plat::SetMachineSetting("MissingModules", "wlanapi.dll");
  wlanapi scanner;
  EXPECT_TRUE(scanner.get_adapter_list().empty());
  try {
    // The message asks for get_adapter_list() although it has just been called: an empty adapter
    // list and a missing call end in the same exception.
    scanner.get_bss_list();
    ADD_FAILURE() << "no exception";
  } catch (const wlanapi_exception& e) {
    EXPECT_STREQ(e.what(), "You have to call get_adapter_list() first!");
  }
  // The free functions do not let the exception out. They turn the same failure into false and -1.
  EXPECT_FALSE(ScanNetworks());
  EXPECT_EQ(GetSsidSecurity(u"Home"), -1);
}

TEST_F(Scanner, AnAdapterNameOfTheWrongLengthIsRefused) {
  plat::SetWlanAdapters({Adapter(kAdapterA)});
  wlanapi scanner;
  ASSERT_EQ(scanner.get_adapter_list().size(), 1u);
  // A GUID in braces has 38 characters, so index 37 is its closing brace. Changing the stored name
  // between the two calls works because get_bss_list() takes the names from this list.
  scanner.adapters[0].name[37] = 0;  // 37 characters
  try {
    scanner.get_bss_list();
    ADD_FAILURE() << "no exception";
  } catch (const wlanapi_exception& e) {
    EXPECT_STREQ(e.what(), "WLAN: No adapter name given or length mismatch (should be 38 wchars long)");
  }
}

// NDIS_WLAN_BSSID records: length, MAC, SSID length and bytes, privacy, RSSI.
std::string Record(const std::string& ssid, uint32_t privacy, int32_t rssi, uint32_t length = 104) {
  // The buffer has at least 104 bytes even when the record claims fewer, so the fixed fields below
  // always fit. A length of 40 gives 104 bytes whose first field says 40.
  std::string r(length < 104 ? 104 : length, '\0');
  auto put = [&](size_t at, uint32_t v) { memcpy(&r[at], &v, 4); };
  put(0, length);
  r[4] = 0x00, r[5] = 0x11, r[9] = 0x55;
  put(12, static_cast<uint32_t>(ssid.size()));
  // At most 32 bytes are copied, while the length field above keeps the full size. A name of 40
  // characters thus gives a record that claims 40 and holds 32.
  memcpy(&r[16], ssid.data(), ssid.size() < 32 ? ssid.size() : 32);
  put(48, privacy);
  put(52, static_cast<uint32_t>(rssi));
  return r.substr(0, length < 104 ? 104 : length);
}

TEST_F(Scanner, WzcKeepsWhatCameBeforeAnOddRecord) {
  ASSERT_TRUE(plat::InstallWzcsapi());
  plat::SetWlanAdapters({Adapter(kAdapterA)});
  // The list begins with its count, 2 in little-endian order, and four more bytes; the records
  // follow directly. The explicit size 8 is needed because the literal holds NUL bytes.
  std::string list("\x02\0\0\0\0\0\0\0", 8);
  // The second record claims 40 bytes, too few for its fields, so reading must stop there with the
  // first record already taken.
  list += Record("Cafe", 0, -40) + Record("Odd", 1, -60, 40);
  plat::SetWlanRawReply("wzc-bssid-list", list);
  wlanapi scanner;
  ASSERT_EQ(scanner.get_adapter_list().size(), 1u);
  try {
    scanner.get_bss_list();
    ADD_FAILURE() << "no exception";
  } catch (const wlanapi_exception& e) {
    EXPECT_STREQ(e.what(), "WZC: Bssid structure looks odd. Break!\n");
  }
  // Entries go into the scanner's own list as they are read, so the exception costs the caller
  // only the return value.
  ASSERT_EQ(scanner.networks.size(), 1u);
  EXPECT_EQ(SsidOf(scanner.networks[0]), "Cafe");
  EXPECT_EQ(scanner.networks[0].security, 1) << "WZC privacy 0 reads as WEP";
  EXPECT_EQ(scanner.networks[0].rssi, -40);
  // The MAC starts at byte 4 of the record, so its last byte, index 5, is the one Record sets at
  // offset 9.
  EXPECT_EQ(scanner.networks[0].bssid[5], 0x55);
}

TEST_F(Scanner, WzcRecordWithALongerHeaderIsReadAfterMovingItsFields) {
  ASSERT_TRUE(plat::InstallWzcsapi());
  plat::SetWlanAdapters({Adapter(kAdapterA)});
  plat::SetWlanNetworks(kAdapterA, {Network("Office", 80), Network("Lab", 40)});
  struct Case {
    const char* name;
    const char* header;     // the service version's record layout
    std::string rawList;    // the list data, or empty for the machine's networks
    const char* error;      // how the exception's text begins; nullptr: the networks are listed
  };
  const std::string tooShort("\0\0\0\0\0\0\0\0", 8);  // no entries: length 4
  const Case cases[] = {
      {"usual record", "", "", nullptr},
      {"eight more bytes ahead of the list", "long", "", nullptr},
      // What the moved record then holds at the list's place depends on the word size.
      {"a list too short in the usual record",
       "", tooShort, "WZC: Interface query consistency failure: no data or incorrect data length (length: "},
      {"a list too short after the move",
       "long", tooShort, "WZC: Interface query consistency failure: no data or incorrect data length (length: 4)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings are written in every case, an empty text meaning the usual behaviour, so no
    // case inherits the layout or the list of the one before.
    plat::SetMachineSetting("WzcRecordHeader", c.header);
    plat::SetWlanRawReply("wzc-bssid-list", c.rawList);
    wlanapi scanner;
    ASSERT_EQ(scanner.get_adapter_list().size(), 1u);
    try {
      scanner.get_bss_list();
      EXPECT_EQ(c.error, nullptr) << "no exception";
    } catch (const wlanapi_exception& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      // rfind from position 0 asks whether the message begins with the wanted text. Whole messages
      // can't be compared, since the length at the end of one of them depends on the word size.
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
      continue;
    }
    ASSERT_EQ(scanner.networks.size(), 2u);
    EXPECT_EQ(SsidOf(scanner.networks[0]), "Office");
    EXPECT_EQ(SsidOf(scanner.networks[1]), "Lab");
  }
  // The last case left the long layout switched on.
  plat::SetMachineSetting("WzcRecordHeader", "");
}

TEST(BssidRecords, LengthsAndSsidFieldsAreCheckedAgainstTheData) {
  // The caller decides what the privacy value means: 0 becomes 1, 1 becomes 0 and anything else 3.
  // ReadBssidRecords just applies the function it is given.
  auto wzc = [](uint32_t p) { return static_cast<int32_t>(p == 0 ? 1 : p == 1 ? 0 : 3); };
  struct Case {
    const char* name;
    std::string data;
    uint32_t count;
    bool ok;
    std::vector<std::string> ssids;
  };
  std::string longName = Record(std::string(40, 'x'), 0, -50);
  // A false result does not empty the list: with a count of 3 and data for one record, A is still
  // delivered. In the short record, 104 bytes are present and only the claimed 63 is wrong, so the
  // claim itself is checked. SsidOf reads up to the first NUL, which is why "ab\0cd" is compared
  // as "ab".
  const Case cases[] = {
      {"two records", Record("A", 0, -50) + Record("B", 1, -60), 2, true, {"A", "B"}},
      {"a count past the data", Record("A", 0, -50), 3, false, {"A"}},
      {"a length past the end", Record("A", 0, -50, 200).substr(0, 104), 1, false, {}},
      {"a short record", Record("A", 0, -50, 63), 1, false, {}},
      {"an SSID length above 32", longName, 1, true, {std::string(32, 'x')}},
      {"a zero byte inside the SSID", Record(std::string("ab\0cd", 5), 0, -50), 1, true, {"ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<WlanBssEntry> out;
    EXPECT_EQ(ReadBssidRecords(reinterpret_cast<const BYTE*>(c.data.data()), c.data.size(), c.count, wzc, &out), c.ok);
    ASSERT_EQ(out.size(), c.ssids.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(SsidOf(out[i]), c.ssids[i]);
  }
}

// A binding reply: index, name offset and length, description offset and length, texts.
std::string Binding(const std::u16string& name, const std::u16string& description, uint32_t nameOffset = 20) {
  std::string r(1044, '\0');
  // Lengths are in bytes, two for each UTF-16 unit. The name {ABC} takes 10 bytes from offset 20,
  // and after two zero bytes the description starts at 32.
  uint32_t header[5] = {0, nameOffset, static_cast<uint32_t>(name.size() * 2),
                        static_cast<uint32_t>(20 + name.size() * 2 + 2), static_cast<uint32_t>(description.size() * 2)};
  memcpy(r.data(), header, 20);
  // A name that would not fit is left out while the header still points to it. Offset 1040 plus 10
  // bytes is 1050, past the 1044 of the reply, and that is the bad offset the test wants.
  if (nameOffset + name.size() * 2 <= r.size()) memcpy(&r[nameOffset], name.data(), name.size() * 2);
  memcpy(&r[header[3]], description.data(), description.size() * 2);
  return r;
}

TEST(NdisBinding, TheDevicePrefixGoesAndBadOffsetsAreRefused) {
  struct Case {
    const char* name;
    std::string reply;
    bool ok;
    std::u16string adapter;
    std::u16string description;
  };
  const Case cases[] = {
      {"a device name", Binding(u"\\DEVICE\\{1B2C3D4E-0001-4000-8000-0000000000A1}", u"USB Wi-Fi"), true,
       u"{1B2C3D4E-0001-4000-8000-0000000000A1}", u"USB Wi-Fi"},
      {"a name without the prefix", Binding(u"{ABC}", u"Card"), true, u"{ABC}", u"Card"},
      {"a name offset past the reply", Binding(u"{ABC}", u"Card", 1040), false, u"", u""},
      {"an empty name", Binding(u"", u"Card"), false, u"", u""},
      // The description is checked in the same way before the adapter is taken.
      {"an empty description", Binding(u"{ABC}", u""), false, u"", u""},
      {"a description of 256 characters", Binding(u"{ABC}", std::u16string(256, u'd')), false, u"", u""},
      {"a description of 255 characters", Binding(u"{ABC}", std::u16string(255, u'd')), true, u"{ABC}",
       std::u16string(255, u'd')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string adapter, description;
    EXPECT_EQ(ReadNdisBinding(reinterpret_cast<const BYTE*>(c.reply.data()), c.reply.size(), &adapter, &description),
              c.ok);
    // What a refused reply leaves in the two output strings is not part of the contract tested
    // here.
    if (!c.ok) continue;
    EXPECT_EQ(adapter, c.adapter);
    EXPECT_EQ(description, c.description);
  }
}

}  // namespace
