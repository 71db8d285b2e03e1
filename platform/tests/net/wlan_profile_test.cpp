// Wireless profiles through WlanSetProfile and WlanGetProfile: the schema
// checks and their reason codes, the normal form handed back, who reads a
// key in plain text.
#include "wlan_fixture.h"

using namespace wlantest;

namespace {

// Takes the first match of the opening tag and ends at the next closing tag. A missing opening tag
// gives a marker text that names it, so a failed comparison shows what was absent. Since a
// profile's own name comes before that of its SSID, the latter is reached by cutting out the SSID
// element first.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  size_t a = text.find(open);
  if (a == std::string::npos) return "<missing " + open + ">";
  a += open.size();
  return text.substr(a, text.find(close, a) - a);
}

class WlanProfiles : public WlanTest {
 protected:
  void SetUp() override {
    // The base comes first: it empties the adapter list, which would undo the adapters set below,
    // and opens the client handle.
    WlanTest::SetUp();
    plat::WlanAdapter a = Adapter(kGuidA, u"Wireless A");
    // TKIP is left out on purpose; the refusal with ERROR_NO_MATCH rests on it. CCMP is what the
    // default profile's AES needs.
    a.ciphers = {DOT11_CIPHER_ALGO_NONE, DOT11_CIPHER_ALGO_CCMP, DOT11_CIPHER_ALGO_WEP40};
    plat::SetWlanAdapters({a, Adapter(kGuidB, u"Wireless B")});
  }
};

TEST_F(WlanProfiles, RefusalsCarryTheirReason) {
  // Starts from the valid default text and applies one change, so that a refusal can be put down
  // to that change.
  auto with = [](auto change) {
    ProfileText p;
    change(p);
    return p;
  };
  struct Case {
    const char* what;
    ProfileText profile;
    DWORD reason;
  };
  // Many values sit just past a limit: a passphrase has 8 to 63 characters (7 and 64 tried), a
  // network key 64 hex digits (63 tried), an SSID at most 32 bytes (33 tried), a profile name at
  // most 255 characters (256 tried).
  const Case cases[] = {
      // The wireless tool puts the SSID into its template by text replacement.
      {"SSID holding <", with([](ProfileText& p) { p.name = p.ssidName = "a<b"; }),
       WLAN_REASON_CODE_INVALID_PROFILE_SCHEMA},
      {"7-character passphrase", with([](ProfileText& p) { p.key = "1234567"; }),
       WLAN_REASON_CODE_MSMSEC_PROFILE_PSK_LENGTH},
      {"64-character passphrase", with([](ProfileText& p) { p.key = std::string(64, 'p'); }),
       WLAN_REASON_CODE_MSMSEC_PROFILE_PSK_LENGTH},
      {"passphrase with a non-ASCII character", with([](ProfileText& p) { p.key = "pass\xC3\xA9word"; }),
       WLAN_REASON_CODE_MSMSEC_PROFILE_PASSPHRASE_CHAR},
      {"network key of 63 hex digits",
       with([](ProfileText& p) { p.keyType = "networkKey", p.key = std::string(63, 'A'); }),
       WLAN_REASON_CODE_MSMSEC_PROFILE_PSK_LENGTH},
      {"network key not hex", with([](ProfileText& p) { p.keyType = "networkKey", p.key = std::string(64, 'G'); }),
       WLAN_REASON_CODE_MSMSEC_PROFILE_KEYMATERIAL_CHAR},
      {"WEP key of 6 characters",
       with([](ProfileText& p) { p.auth = "open", p.encryption = "WEP", p.keyType = "networkKey", p.key = "abcdef"; }),
       WLAN_REASON_CODE_MSMSEC_PROFILE_KEY_LENGTH},
      {"WEP key of 10 non-hex characters", with([](ProfileText& p) {
         // Ten characters is a valid length for a WEP key in hex, so the length check passes and
         // the letters g to j are what is refused. The six characters of the case before fit no
         // WEP key length.
         p.auth = "open", p.encryption = "WEP", p.keyType = "networkKey", p.key = "abcdefghij";
       }),
       WLAN_REASON_CODE_MSMSEC_PROFILE_KEYMATERIAL_CHAR},
      {"open with AES", with([](ProfileText& p) { p.auth = "open"; }),
       WLAN_REASON_CODE_MSMSEC_PROFILE_INVALID_AUTH_CIPHER},
      {"unknown key type", with([](ProfileText& p) { p.keyType = "secret"; }),
       WLAN_REASON_CODE_MSMSEC_PROFILE_WRONG_KEYTYPE},
      {"name of 256 characters", with([](ProfileText& p) { p.name = std::string(256, 'n'); }),
       WLAN_REASON_CODE_INVALID_PROFILE_NAME},
      {"empty name", with([](ProfileText& p) { p.name = ""; }), WLAN_REASON_CODE_INVALID_PROFILE_NAME},
      {"SSID of 33 bytes", with([](ProfileText& p) { p.ssidName = std::string(33, 's'); }),
       WLAN_REASON_CODE_PROFILE_SSID_INVALID},
      {"odd hex SSID", with([](ProfileText& p) { p.ssidHex = "414"; }), WLAN_REASON_CODE_PROFILE_SSID_INVALID},
      {"hex with a space", with([](ProfileText& p) { p.ssidHex = " A41"; }), WLAN_REASON_CODE_PROFILE_SSID_INVALID},
      {"no SSID", with([](ProfileText& p) { p.ssidName = ""; }), WLAN_REASON_CODE_PROFILE_SSID_INVALID},
      {"unknown connection type", with([](ProfileText& p) { p.connectionType = "MESH"; }),
       WLAN_REASON_CODE_INVALID_BSS_TYPE},
      {"protected key that is no blob of ours",
       with([](ProfileText& p) { p.isProtected = "true", p.key = "01000000D08C"; }),
       WLAN_REASON_CODE_MSMSEC_PROFILE_KEYMATERIAL_CHAR},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so that a reason left by the case before cannot pass for this one.
    DWORD reason = 0;
    EXPECT_EQ(SetProfile(kGuidA, c.profile.Xml(), TRUE, &reason), static_cast<DWORD>(ERROR_BAD_PROFILE)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
  std::u16string wrongNamespace = ProfileText{}.Xml();
  // The first "/v1" in the text is the end of the namespace; the XML declaration before it has
  // none. The rest of the profile stays valid.
  wrongNamespace.replace(wrongNamespace.find(u"/v1"), 3, u"/v9");
  DWORD reason = 0;
  EXPECT_EQ(SetProfile(kGuidA, wrongNamespace, TRUE, &reason), static_cast<DWORD>(ERROR_BAD_PROFILE));
  EXPECT_EQ(reason, WLAN_REASON_CODE_INVALID_PROFILE_SCHEMA);
  // Has to come before the first accepted profile below, which would fill the list.
  EXPECT_TRUE(plat::WlanProfileNames(kGuidA).empty()) << "nothing refused was stored";

  // Refusals after the text was read.
  ASSERT_EQ(SetProfile(kGuidA, ProfileText{}.Xml()), static_cast<DWORD>(ERROR_SUCCESS));
  // The same text was stored just above, so the overwrite flag alone decides here.
  EXPECT_EQ(SetProfile(kGuidA, ProfileText{}.Xml(), FALSE), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ProfileText tkip;
  tkip.name = "Tkip";
  tkip.encryption = "TKIP";
  // The text is valid in itself, so the answer is not ERROR_BAD_PROFILE; the cipher list of
  // adapter A turns it down.
  EXPECT_EQ(SetProfile(kGuidA, tkip.Xml()), static_cast<DWORD>(ERROR_NO_MATCH)) << "the adapter lacks TKIP";
  EXPECT_EQ(SetProfile(kGuidA, ProfileText{}.Xml(), TRUE, nullptr, WLAN_PROFILE_GROUP_POLICY),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The three refusals above left no trace: no "Tkip", and "Home" is there once.
  EXPECT_EQ(plat::WlanProfileNames(kGuidA), std::vector<std::u16string>{u"Home"});

  GUID a = Guid(kGuidA);
  // The order matters: the misspelt name must leave the profile in place for the next call to
  // delete, and the third call then finds nothing.
  EXPECT_EQ(WlanDeleteProfile(client_, &a, u"home", nullptr), static_cast<DWORD>(ERROR_NOT_FOUND)) << "case counts";
  EXPECT_EQ(WlanDeleteProfile(client_, &a, u"Home", nullptr), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WlanDeleteProfile(client_, &a, u"Home", nullptr), static_cast<DWORD>(ERROR_NOT_FOUND));
}

TEST_F(WlanProfiles, ReadBackInNormalForm) {
  ProfileText p;
  // ProfileText does not escape, so the entity is written out here. The parser turns it into a
  // plain ampersand, and the profile must then be asked for by the decoded name below.
  p.name = "Caf\xC3\xA9 &amp; Bar";
  p.ssidName = "\xE4\xB8\xAD\xE6\x96\x87 &amp; Co";  // CJK characters and an ampersand
  ASSERT_EQ(SetProfile(kGuidA, p.Xml(), TRUE, nullptr, WLAN_PROFILE_USER), static_cast<DWORD>(ERROR_SUCCESS));
  const char16_t* name = u"Caf\u00E9 & Bar";

  DWORD flags = 0;
  std::string plain = GetProfile(kGuidA, name, WLAN_PROFILE_GET_PLAINTEXT_KEY, &flags);
  EXPECT_EQ(flags, WLAN_PROFILE_USER);
  EXPECT_EQ(Between(plain, "<name>", "</name>"), "Caf\xC3\xA9 &amp; Bar") << "entities escaped";
  // No hex was given, so it is made from the UTF-8 bytes of the decoded name: three for each CJK
  // character, then 20 26 20 43 6F. The entity counts as the single byte 26.
  EXPECT_EQ(Between(plain, "<hex>", "</hex>"), "E4B8ADE69687202620436F");
  EXPECT_EQ(Between(Between(plain, "<SSID>", "</SSID>"), "<name>", "</name>"), "\xE4\xB8\xAD\xE6\x96\x87 &amp; Co");
  EXPECT_EQ(Between(plain, "<protected>", "</protected>"), "false");
  EXPECT_EQ(Between(plain, "<keyMaterial>", "</keyMaterial>"), "passw0rd!");

  // Only an elevated administrator asking for it reads the key in plain text.
  struct Case {
    const char* what;
    const char* admin;
    const char* elevated;
    DWORD ask;
  };
  // Each row takes away at least one of the conditions: asking, being elevated, being an
  // administrator.
  const Case protectedCases[] = {
      {"not asked", "1", "1", 0},
      {"not elevated", "1", "0", WLAN_PROFILE_GET_PLAINTEXT_KEY},
      {"no administrator", "0", "0", WLAN_PROFILE_GET_PLAINTEXT_KEY},
  };
  std::string blob;
  for (const Case& c : protectedCases) {
    plat::SetMachineSetting("UserIsAdmin", c.admin);
    plat::SetMachineSetting("Elevated", c.elevated);
    std::string text = GetProfile(kGuidA, name, c.ask);
    EXPECT_EQ(Between(text, "<protected>", "</protected>"), "true") << c.what;
    // The blob of the last case is kept, to be stored on the other adapter below.
    blob = Between(text, "<keyMaterial>", "</keyMaterial>");
    // Searches the whole text and not just the key element, so the key may not turn up elsewhere
    // either.
    EXPECT_EQ(text.find("passw0rd!"), std::string::npos) << c.what;
  }
  // Full rights are given back first; otherwise the protected answer below could come from missing
  // rights and not from the unreadable key.
  plat::SetMachineSetting("UserIsAdmin", "1");
  plat::SetMachineSetting("Elevated", "1");
  plat::SetWlanProfileKeyUnreadable(kGuidA, name);
  EXPECT_EQ(Between(GetProfile(kGuidA, name, WLAN_PROFILE_GET_PLAINTEXT_KEY), "<protected>", "</protected>"), "true")
      << "a key nobody may read";

  // A protected key stored again is the same key.
  ProfileText again;
  // The blob was made for adapter A and is stored on adapter B. Reading it back there in plain
  // text shows that the key itself was recovered, not just the blob kept.
  again.isProtected = "true";
  again.key = blob;
  ASSERT_EQ(SetProfile(kGuidB, again.Xml()), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Between(GetProfile(kGuidB, u"Home", WLAN_PROFILE_GET_PLAINTEXT_KEY), "<keyMaterial>", "</keyMaterial>"),
            "passw0rd!");

  // 1168 is ERROR_NOT_FOUND, as GetProfile writes it.
  EXPECT_EQ(GetProfile(kGuidA, u"Nobody", 0), "error 1168");
  EXPECT_EQ(GetProfile(kGuidB, name, 0), "error 1168") << "profiles belong to one interface";
}

// The name written for an SSID given only in hex reads back as written, so
// the profile handed back, stored again, is handed back the same.
TEST_F(WlanProfiles, AnSsidGivenInHexOnlyIsHandedBackTheSameWhenStoredAgain) {
  // A carriage return before a letter, a carriage return and line feed between letters, and plain
  // "AB" to compare with.
  for (const char* hex : {"0D41", "410D0A42", "4142"}) {
    SCOPED_TRACE(hex);
    ProfileText p;
    p.ssidHex = hex;
    p.ssidName.clear();
    ASSERT_EQ(SetProfile(kGuidA, p.Xml()), static_cast<DWORD>(ERROR_SUCCESS));
    const std::string first = GetProfile(kGuidA, u"Home", WLAN_PROFILE_GET_PLAINTEXT_KEY);
    ASSERT_EQ(SetProfile(kGuidA, plat::Utf16(first)), static_cast<DWORD>(ERROR_SUCCESS));
    // Compares the whole text, so a change in an element the test does not name would show too.
    EXPECT_EQ(GetProfile(kGuidA, u"Home", WLAN_PROFILE_GET_PLAINTEXT_KEY), first);
  }
}

TEST_F(WlanProfiles, HexWinsOverName) {
  ProfileText p;
  p.ssidHex = "4142";
  p.ssidName = "Other";
  ASSERT_EQ(SetProfile(kGuidA, p.Xml()), static_cast<DWORD>(ERROR_SUCCESS));
  // Hex 4142 spells "AB". Both candidates are in range, so the entry that carries the profile
  // tells which of the two SSIDs the profile stands for.
  plat::SetWlanNetworks(kGuidA, {Network("AB"), Network("Other")});
  GUID a = Guid(kGuidA);
  PWLAN_AVAILABLE_NETWORK_LIST list = nullptr;
  ASSERT_EQ(WlanGetAvailableNetworkList(client_, &a, 0, nullptr, &list), static_cast<DWORD>(ERROR_SUCCESS));
  // Two networks give three entries, since a network with a profile is listed once more under the
  // profile's name.
  ASSERT_EQ(list->dwNumberOfItems, 3u);
  EXPECT_EQ(std::u16string(list->Network[1].strProfileName), u"Home") << "the profile matches the network AB";
  WlanFreeMemory(list);
}

// A carriage return in a profile's name or an SSID's name (given as a
// character reference, since a raw one reads as a line feed) is handed back
// as a reference and stays a carriage return however often the profile is
// stored again.
TEST_F(WlanProfiles, ACarriageReturnInANameSurvivesStoringAgain) {
  struct Case {
    const char* name;
    const char16_t* read;  // the profile's name as stored
    // A line feed may be written raw, but a raw carriage return would be read back as a line feed,
    // so that one has to stay a reference.
    const char* nameWritten;
    const char* ssid;
    const char* ssidWritten;
  } cases[] = {
      {"A&#13;B", u"A\rB", "A&#13;B", "S&#13;", "S&#13;"},
      {"A&#13;&#10;B", u"A\r\nB", "A&#13;\nB", "&#13;&#10;x", "&#13;\nx"},
      {"&#13;", u"\r", "&#13;", "x&#13;y", "x&#13;y"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ProfileText p;
    p.name = k.name;
    p.ssidName = k.ssid;
    ASSERT_EQ(SetProfile(kGuidA, p.Xml()), static_cast<DWORD>(ERROR_SUCCESS));
    // Finding the profile by this name already proves that the references were decoded before it
    // was stored.
    const std::string first = GetProfile(kGuidA, k.read, WLAN_PROFILE_GET_PLAINTEXT_KEY);
    EXPECT_EQ(Between(first, "<name>", "</name>"), k.nameWritten);
    EXPECT_EQ(Between(Between(first, "<SSID>", "</SSID>"), "<name>", "</name>"), k.ssidWritten);
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(SetProfile(kGuidA, plat::Utf16(first)), static_cast<DWORD>(ERROR_SUCCESS));
      EXPECT_EQ(GetProfile(kGuidA, k.read, WLAN_PROFILE_GET_PLAINTEXT_KEY), first) << "round " << round;
    }
    GUID a = Guid(kGuidA);
    // Leaves the adapter without profiles for the next case.
    ASSERT_EQ(WlanDeleteProfile(client_, &a, k.read, nullptr), static_cast<DWORD>(ERROR_SUCCESS));
  }
}

}  // namespace
