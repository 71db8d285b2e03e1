// The computer's wireless profiles as the tool reads, builds and connects
// them, and the UTF-8 check of SSID bytes.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <random>
#include <string>

#include "wifi_fixture.h"

namespace {

using wltest::Adapter;
using wltest::kAdapterA;
using wltest::kAdapterB;
using wltest::ProfileXml;

class Profiles : public wltest::WifiTest {};

TEST_F(Profiles, CurrentNetworkNameKeyAndProtection) {
  struct Case {
    const char* name;
    std::vector<const char*> adapters;
    const char* connected;       // adapter on the network, or null (cable only)
    std::string profileName;
    std::string ssidText;        // as written in the profile
    std::string isProtected;
    const char* admin;           // "0": no right to read the plain key
    const char16_t* wantName;
    const char16_t* wantSsid;
    const char16_t* wantKey;
    bool wantProtected;
  };
  const Case cases[] = {
      {"cable only", {kAdapterA}, nullptr, "Home", "Home", "false", "1", u"", u"", u"", false},
      {"no adapter at all", {}, nullptr, "Home", "Home", "false", "1", u"", u"", u"", false},
      {"two adapters, the second connected", {kAdapterA, kAdapterB}, kAdapterB, "Office", "Office", "false", "1",
       u"Office", u"Office", u"passw0rd!", false},
      {"an ampersand in the SSID", {kAdapterA}, kAdapterA, "R&amp;D", "R&amp;D", "false", "1", u"R&D", u"R&D",
       u"passw0rd!", false},
      {"no right to the plain key", {kAdapterA}, kAdapterA, "Home", "Home", "false", "0", u"Home", u"Home", u"",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<plat::WlanAdapter> adapters;
    for (const char* a : c.adapters) adapters.push_back(Adapter(a));
    plat::SetWlanAdapters(adapters);
    plat::SetMachineSetting("UserIsAdmin", c.admin);
    for (const char* a : c.adapters)
      ASSERT_TRUE(plat::AddWlanProfile(a, ProfileXml(c.profileName, c.ssidText, "passw0rd!", c.isProtected)));
    if (c.connected) wltest::Connect(c.connected, plat::Utf16(c.profileName == "R&amp;D" ? "R&D" : c.profileName), "x");
    std::u16string name = GetCurProfileName();
    EXPECT_EQ(name, c.wantName);
    std::u16string xml = name.empty() ? std::u16string() : GetProfileXml(name);
    EXPECT_EQ(GetProfileSsid(xml), c.wantSsid);
    EXPECT_EQ(GetProfileKey(xml), c.wantKey);
    EXPECT_EQ(g_bProtectPassword, c.wantProtected);
    plat::SetMachineSetting("UserIsAdmin", "1");
  }
}

TEST_F(Profiles, TheKeyReaderDecodesEntitiesAndSeesProtectionInAnyCase) {
  struct Case {
    const char* name;
    std::u16string xml;
    const char16_t* key;
    const char16_t* ssid;
    bool isProtected;
  };
  const Case cases[] = {
      {"plain", ProfileXml("N", "N", "k&amp;y&lt;1"), u"k&y<1", u"N", false},
      {"protected in lower case", ProfileXml("N", "N", "01000000D08C9DDF", "true"), u"", u"N", true},
      {"protected in mixed case", ProfileXml("N", "N", "01000000D08C9DDF", "True"), u"", u"N", true},
      {"not XML", u"<WLANProfile><SSID><name>N</name>", u"", u"", false},
      {"empty", u"", u"", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_bProtectPassword = !c.isProtected;
    EXPECT_EQ(GetProfileKey(c.xml), c.key);
    EXPECT_EQ(g_bProtectPassword, c.isProtected);
    EXPECT_EQ(GetProfileSsid(c.xml), c.ssid);
  }
}

// The <hex> text of a profile.
std::string HexOf(const std::u16string& xml) {
  pugi::xml_document doc;
  std::string bytes = plat::Utf8(xml);
  if (!doc.load_buffer(bytes.data(), bytes.size())) return "(not XML)";
  return doc.child("WLANProfile").child("SSIDConfig").child("SSID").child("hex").child_value();
}

TEST_F(Profiles, BuiltProfilesKeepEveryCharacterOfNameAndKey) {
  struct Case {
    const char* name;
    std::u16string ssid;
    std::u16string key;
    std::string scanned;  // raw bytes of a scanned network shown under that name, or empty
    std::string hex;
    bool systemTakesIt;  // passphrases are printable ASCII for the system
    const char* keyType = "passPhrase";
  };
  const std::u16string hex64 = u"0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF";
  std::u16string notHex = hex64;
  notHex[5] = u'g';
  const Case cases[] = {
      {"plain", u"AB", u"passw0rd!", "", "4142", true},
      {"markup characters", u"<a&b>\"'", u"k<&>\"'ey1", "", "3C6126623E2227", true},
      {"typed non-ASCII goes as UTF-8", u"Caf\u00E9", u"cl\u00E9 secr\u00E8te", "", "436166C3A9", false},
      {"typed characters outside the ANSI code page", u"\u4E2D\u6587", u"12345678", "", "E4B8ADE69687", true},
      {"non-ASCII of a scanned network", u"Caf\u00E9", u"12345678", "Caf\xC3\xA9", "436166C3A9", true},
      {"a scanned network's bytes that are not UTF-8", u"Caf\u00E9", u"12345678", "Caf\xE9", "436166E9", true},
      {"low octets keep two digits", u"A\tB", u"12345678", "", "410942", true},
      // A passphrase holds 8 to 63 characters; 64 hexadecimal digits are the
      // network's key itself.
      {"a passphrase of 63 characters", u"AB", std::u16string(63, u'~'), "", "4142", true},
      {"63 hexadecimal digits are a passphrase", u"AB", hex64.substr(0, 63), "", "4142", true},
      {"a key of 64 hexadecimal digits", u"AB", hex64, "", "4142", true, "networkKey"},
      {"64 characters that are not all hexadecimal", u"AB", notHex, "", "4142", false},
  };
  plat::SetWlanAdapters({Adapter(kAdapterA)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_NetworkList.clear();
    if (!c.scanned.empty()) {
      WlanBssEntry e;
      memcpy(e.ssid, c.scanned.data(), c.scanned.size());
      g_NetworkList.push_back(e);
    }
    std::u16string xml = BuildWlanProfileXml(c.ssid, c.key);
    EXPECT_EQ(GetProfileSsid(xml), c.ssid);
    EXPECT_EQ(GetProfileKey(xml), c.key);
    EXPECT_EQ(HexOf(xml), c.hex);
    pugi::xml_document doc;
    const std::string utf8 = plat::Utf8(xml);
    ASSERT_TRUE(doc.load_buffer(utf8.data(), utf8.size()));
    EXPECT_STREQ(doc.child("WLANProfile").child("MSM").child("security").child("sharedKey").child_value("keyType"),
                 c.keyType);
    ASSERT_EQ(plat::AddWlanProfile(kAdapterA, xml), c.systemTakesIt);
    if (!c.systemTakesIt) continue;
    std::u16string stored = GetProfileXml(c.ssid);
    EXPECT_EQ(GetProfileSsid(stored), c.ssid);
    EXPECT_EQ(GetProfileKey(stored), c.key);
    EXPECT_EQ(HexOf(stored), c.hex);
  }
}

// A scanned name with bytes an XML document cannot hold still gives a
// well-formed profile: its names carry "_" for them, and the hex alone
// names the network.
TEST_F(Profiles, NamesAnXmlDocumentCannotHoldStillMakeOne) {
  struct Case {
    const char* name;
    std::string scanned;
    std::u16string profileName;
    std::string hex;
  };
  const Case cases[] = {
      {"a control byte", "A\x01" "B", u"A_B", "410142"},
      {"a line feed and a carriage return", "A\nB\rC", u"A_B_C", "410A420D43"},
      {"nothing to replace", "Home", u"Home", "486F6D65"},
  };
  plat::SetWlanAdapters({Adapter(kAdapterA)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_NetworkList.clear();
    WlanBssEntry e;
    memcpy(e.ssid, c.scanned.data(), c.scanned.size());
    g_NetworkList.push_back(e);
    const std::u16string ssid = SsidToText(e.ssid);
    EXPECT_EQ(WlanProfileName(ssid), c.profileName);
    std::u16string xml = BuildWlanProfileXml(ssid, u"12345678");
    EXPECT_EQ(xml.find(u"&#"), std::u16string::npos) << "no reference to a character XML cannot hold";
    for (char16_t ch : xml) EXPECT_TRUE(ch >= 0x20 || ch == u'\r' || ch == u'\t') << static_cast<int>(ch);
    EXPECT_EQ(GetProfileSsid(xml), c.profileName);
    EXPECT_EQ(HexOf(xml), c.hex);
    ASSERT_TRUE(plat::AddWlanProfile(kAdapterA, xml));
    EXPECT_EQ(HexOf(GetProfileXml(c.profileName)), c.hex);
  }
  g_NetworkList.clear();
}

TEST_F(Profiles, ConnectUsesTheConnectedInterfaceForEveryStep) {
  plat::SetWlanAdapters({Adapter(kAdapterA), Adapter(kAdapterB)});
  plat::SetWlanNetworks(kAdapterB, {wltest::Network("Office"), wltest::Network("Printer-direct", 80, "90817263")});
  ASSERT_TRUE(plat::AddWlanProfile(kAdapterB, ProfileXml("Office", "Office", "passw0rd!")));
  wltest::Connect(kAdapterB, u"Office", "Office");
  EXPECT_EQ(ConnectWlanProfile(u"Printer-direct", BuildWlanProfileXml(u"Printer-direct", u"90817263")), 1);
  EXPECT_EQ(plat::WlanConnectionOf(kAdapterA).state, 4u) << "the first adapter is left alone";
  Sleep(5000);
  plat::WlanConnectionState now = plat::WlanConnectionOf(kAdapterB);
  EXPECT_EQ(now.state, 1u);
  EXPECT_EQ(now.profileName, u"Printer-direct");
  EXPECT_EQ(GetCurProfileName(), u"Printer-direct");
  auto names = plat::WlanProfileNames(kAdapterB);
  EXPECT_EQ(names.size(), 2u) << "the computer's own profile stays";
  EXPECT_TRUE(plat::WlanProfileNames(kAdapterA).empty());

  // Back with the existing profile: nothing is stored.
  EXPECT_EQ(ConnectWlanProfile(u"Office", u""), 1);
  Sleep(5000);
  EXPECT_EQ(GetCurProfileName(), u"Office");
  EXPECT_EQ(plat::WlanProfileNames(kAdapterB).size(), 2u);
  EXPECT_EQ(plat::WlanOutstandingAllocations(), 0u);
  EXPECT_EQ(plat::WlanOpenClientHandles(), 0u);
}

TEST_F(Profiles, WithoutTheLibraryEveryAnswerIsEmpty) {
  plat::SetWlanAdapters({Adapter(kAdapterA)});
  ASSERT_TRUE(plat::AddWlanProfile(kAdapterA, ProfileXml("Home", "Home", "passw0rd!")));
  wltest::Connect(kAdapterA, u"Home", "Home");
  plat::SetMachineSetting("MissingModules", "wlanapi.dll");
  EXPECT_EQ(GetCurProfileName(), u"");
  EXPECT_EQ(GetProfileXml(u"Home"), u"");
  EXPECT_EQ(ConnectWlanProfile(u"Home", u""), 0);
  EXPECT_EQ(g_hWlanDll, nullptr);
  plat::SetMachineSetting("MissingModules", "");
  EXPECT_EQ(GetCurProfileName(), u"Home") << "the load is tried again on the next call";
}

// ---- IsValidUtf8 --------------------------------------------------------------------------

TEST(Utf8Check, EachReasonWithItsOffsetAndPosition) {
  struct Case {
    std::string bytes;
    int offset;
    int position;
    const char* reason;
  };
  const Case cases[] = {
      {"plain ASCII", -1, 0, nullptr},
      {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", -1, 0, nullptr},
      {"a\xC3", 1, 1, "After a first byte between C2 and DF, expecting a 2nd byte."},
      {"\xC3\x28", 0, 2, "After a first byte between C2 and DF, expecting a 2nd byte between 80 and BF"},
      {"\xE0\xA0", 0, 1, "After a first byte of E0, expecting two following bytes."},
      {"\xE0\x80\x80", 0, 2, "After a first byte of E0, expecting a 2nd byte between A0 and BF."},
      {"\xE0\xA0\x20", 0, 3, "After a first byte of E0, expecting a 3nd byte between 80 and BF."},
      {"\xE1\x80", 0, 1, "After a first byte between E1 and EC, expecting two following bytes."},
      {"\xEC\x20\x80", 0, 2, "After a first byte between E1 and EC, expecting the 2nd byte between 80 and BF."},
      {"\xE1\x80\xC0", 0, 3, "After a first byte between E1 and EC, expecting the 3rd byte between 80 and BF."},
      {"\xED\x80", 0, 1, "After a first byte of ED, expecting two following bytes."},
      {"\xED\xA0\x80", 0, 2, "After a first byte of ED, expecting 2nd byte between 80 and 9F."},
      {"\xED\x80\x20", 0, 3, "After a first byte of ED, expecting 3rd byte between 80 and BF."},
      {"\xEE\x80", 0, 1, "After a first byte between EE and EF, two following bytes."},
      {"\xEF\x7F\x80", 0, 2, "After a first byte between EE and EF, expecting 2nd byte between 80 and BF."},
      {"\xEE\x80\xFF", 0, 3, "After a first byte between EE and EF, expecting 3rd byte between 80 and BF."},
      {"\xF0\x90\x80", 0, 1, "After a first byte of F0, expecting three following bytes."},
      {"\xF0\x8F\x80\x80", 0, 2, "After a first byte of F0, expecting 2nd byte between 90 and BF."},
      {"\xF0\x90\x20\x80", 0, 3, "After a first byte of F0, expecting 3rd byte between 80 and BF."},
      {"\xF0\x90\x80\x20", 0, 4, "After a first byte of F0, expecting 4th byte between 80 and BF."},
      {"\xF2\x80", 0, 1, "After a first byte of F1, F2, or F3, expecting three following bytes."},
      {"\xF3\xC0\x80\x80", 0, 2, "After a first byte of F1, F2, or F3, expecting a 2nd byte between 80 and BF."},
      {"\xF1\x80\x7F\x80", 0, 3, "After a first byte of F1, F2, or F3, expecting a 3rd byte between 80 and BF."},
      {"\xF1\x80\x80\xC0", 0, 4, "After a first byte of F1, F2, or F3, expecting a 4th byte between 80 and BF."},
      {"\xF4\x80\x80", 0, 1, "After a first byte of F4, expecting three following bytes."},
      {"\xF4\x90\x80\x80", 0, 2, "After a first byte of F4, expecting 2nd byte between 80 and 8F."},
      {"\xF4\x80\x20\x80", 0, 3, "After a first byte of F4, expecting 3rd byte between 80 and BF."},
      {"\xF4\x80\x80\x20", 0, 4, "After a first byte of F4, expecting 4th byte between 80 and BF."},
      {"ok\x80", 2, 1, "Expecting bytes in the following ranges: 00..7F C2..F4."},
      {"\xC1\x81", 0, 1, "Expecting bytes in the following ranges: 00..7F C2..F4."},
      {"\xF5\x80\x80\x80", 0, 1, "Expecting bytes in the following ranges: 00..7F C2..F4."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const char* reason = "unset";
    int position = -1;
    int offset = IsValidUtf8(reinterpret_cast<const BYTE*>(c.bytes.data()), c.bytes.size(), &reason, &position);
    EXPECT_EQ(offset, c.offset);
    if (c.reason) {
      EXPECT_STREQ(reason, c.reason);
      EXPECT_EQ(position, c.position);
    }
  }
}

// An independent decoder: code points by their bit patterns, then the
// forbidden ones (overlong forms, surrogates, past U+10FFFF).
bool WellFormed(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0) return false;
    uint32_t cp = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= n; ++k) {
      if (i + static_cast<size_t>(k) >= s.size()) return false;
      unsigned char c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<size_t>(n) + 1;
  }
  return true;
}

TEST(Utf8Check, AgreesWithAnIndependentDecoderOnRandomBytes) {
  std::mt19937 random(37);
  // Bytes drawn mostly from the lead and continuation ranges, where faults hide.
  const unsigned char kInteresting[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                        0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    std::string s(random() % 7, '\0');
    for (char& c : s)
      c = static_cast<char>(random() % 3 ? kInteresting[random() % sizeof kInteresting] : random() % 256);
    bool ours = IsValidUtf8(reinterpret_cast<const BYTE*>(s.data()), s.size(), nullptr, nullptr) == -1;
    ASSERT_EQ(ours, WellFormed(s)) << testing::PrintToString(s);
  }
}

}  // namespace
