// The hotspot route against a printer's hotspot HTTP server in a test
// namespace: joining the hotspot, the link request and the status polls,
// and the way back to the computer's own network.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <testnet.h>

#include <string>
#include <vector>

#include "hotspot.h"
#include "pages.h"
#include "text_convert.h"
#include "wifi_fixture.h"

namespace {

using plat::testnet::LinkSpec;
using plat::testnet::Network;

TEST(HotspotExchange, Base64OfTheLowBytes) {
  struct Case {
    std::u16string text;
    const char16_t* encoded;
  };
  const Case cases[] = {{u"", u""},           {u"a", u"YQ=="},         {u"ab", u"YWI="},
                        {u"abc", u"YWJj"},    {u"abcd", u"YWJjZA=="},  {u"passw0rd!", u"cGFzc3cwcmQh"},
                        {u"\u00E9\u0141", u"6UE="}};
  for (const Case& c : cases) EXPECT_EQ(Base64Encode(c.text, c.text.size()), c.encoded);
  EXPECT_EQ(Base64Encode(u"abcd", 4).size(), 8u);
}

// Text for a peer goes only in forms of its own: where the plain conversion
// writes a look-alike (a fullwidth quote as a quote, the yen sign as the
// Japanese page's backslash byte), the exact one refuses the text.
TEST(TextForAPeer, OnlyExactFormsOfTheCodePage) {
  struct Case {
    const char* codePage;
    std::u16string text;
    std::string plain;  // ToCodePage, best fit allowed
    bool exact;         // ToCodePageExact takes it, giving the same bytes
  };
  const Case cases[] = {
      {"1252", u"Caf\u00E9", "Caf\xE9", true},
      {"1252", u"a\uFF02b", "a\"b", false},
      {"1252", u"\u0141odz", "Lodz", false},
      {"932", u"\uFF21", "\x82\x60", true},
      {"932", u"C:\u00A5x", "C:\\x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf8(c.text) + " in " + c.codePage);
    plat::SetMachineSetting("AnsiCodePage", c.codePage);
    EXPECT_EQ(ToCodePage(CP_ACP, c.text), c.plain);
    std::string exact = "unchanged";
    EXPECT_EQ(ToCodePageExact(CP_ACP, c.text, &exact), c.exact);
    EXPECT_EQ(exact, c.exact ? c.plain : "");
  }
  plat::SetMachineSetting("AnsiCodePage", "1252");
}

TEST(HotspotExchange, LinkRequestLayoutAndStatusReading) {
  EXPECT_EQ(BuildLinkRequest(u"wlanset140509", u"Home", u"cGFzc3cwcmQh"),
            "{\"code\":2001, \"request\":{\"owner\":\"wlanset140509\", \"action\":\"link\", \"ssid\":\"Home\", "
            "\"password\":\"cGFzc3cwcmQh\", \"do_directly\":\"yes\", \"printer_confirm\":\"0\"}}");
  EXPECT_EQ(BuildLinkRequest(u"o", u"My \"Net\"\\", u"k"),
            "{\"code\":2001, \"request\":{\"owner\":\"o\", \"action\":\"link\", \"ssid\":\"My \\\"Net\\\"\\\\\", "
            "\"password\":\"k\", \"do_directly\":\"yes\", \"printer_confirm\":\"0\"}}")
      << "a quote in the SSID no longer breaks the request";
  // The body is pure ASCII whatever the network's name and the ANSI code
  // page: every other character goes as a JSON escape, so a fullwidth quote
  // does not arrive as a quote, no character becomes "?", and no trail byte
  // of a double-byte character (5C, the backslash, in the Japanese page) can
  // escape the closing quote.
  struct Text {
    const char* name;
    const char* codePage;
    std::u16string ssid;
    std::string ssidValue;  // as the body carries it
  };
  const Text texts[] = {
      {"a character of the code page", "1252", u"Caf\u00E9", "Caf\\u00e9"},
      {"fullwidth quotes", "1252", u"a\uFF02, \uFF02x", "a\\uff02, \\uff02x"},
      {"a character the code page lacks", "1252", u"\u4E2D", "\\u4e2d"},
      {"a character whose trail byte is a backslash", "932", u"\u8868", "\\u8868"},
  };
  for (const Text& t : texts) {
    plat::SetMachineSetting("AnsiCodePage", t.codePage);
    std::string body = BuildLinkRequest(u"o", t.ssid, u"k");
    for (char c : body) EXPECT_LT(static_cast<unsigned char>(c), 0x80u) << t.name;
    EXPECT_NE(body.find("\"ssid\":\"" + t.ssidValue + "\""), std::string::npos) << t.name << ": " << body;
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << t.name;
    EXPECT_EQ(parsed["request"]["ssid"].get<std::string>(), plat::Utf8(t.ssid)) << t.name;
  }
  plat::SetMachineSetting("AnsiCodePage", "1252");
  struct Case {
    const char* name;
    std::string reply;
    bool confirms;
  };
  const Case cases[] = {
      {"this run's owner", R"({"owner":"wlanset1","status":"connected","reason":"","bonjour_name":"P","ssid":"Home"})",
       true},
      {"an older run's owner", R"({"owner":"wlanset0","status":"connected","reason":"","bonjour_name":"P","ssid":"Home"})",
       false},
      {"still connecting", R"({"owner":"wlanset1","status":"connecting","reason":"","bonjour_name":"P","ssid":"Home"})",
       false},
      {"another network", R"({"owner":"wlanset1","status":"connected","reason":"","bonjour_name":"P","ssid":"Home2"})",
       false},
      {"not JSON", "owner:wlanset1,status:connected", false},
      {"values of other kinds", R"({"owner":1,"status":true,"ssid":null})", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LinkStatusConfirms(c.reply, u"wlanset1", u"Home"), c.confirms) << c.name;
}

class Hotspot : public wltest::WifiTest {
 protected:
  void SetUp() override {
    WifiTest::SetUp();
    plat::SetWlanAdapters({wltest::Adapter(wltest::kAdapterA)});
    plat::SetWlanNetworks(wltest::kAdapterA,
                          {wltest::Network("Home", 90), wltest::Network("VX-direct", 80, "90817263")});
    home_ = wltest::ProfileXml("Home", "Home", "passw0rd!");
    ASSERT_TRUE(plat::AddWlanProfile(wltest::kAdapterA, home_));
    wltest::Connect(wltest::kAdapterA, u"Home", "Home");
    PcNetwork = PcNetworkValues();
    PcNetwork.found = 1;
    PcNetwork.ssid = u"Home";
    PcNetwork.key = u"passw0rd!";
    HotspotSsid = u"VX-direct";
    HotspotPassword = u"90817263";
    plat::JournalClear();
  }
  // Runs the worker on this thread inside the computer's namespace, the
  // printer's server answering; returns its outcome and what the server saw.
  int Run(const char* linkStatus, const char* mode, std::vector<std::string>* requests) {
    Network net;
    EXPECT_TRUE(net.ok());
    EXPECT_TRUE(net.AddNamespace("pc"));
    EXPECT_TRUE(net.AddNamespace("printer"));
    EXPECT_TRUE(net.AddLink(LinkSpec{"pc", "eth0", {"192.168.223.2/24"}, "printer", "eth0", {"192.168.223.1/24"}, "", ""}));
    plat::testnet::Peer server = net.Start("printer", {VX_HOTSPOT_PRINTER, "192.168.223.1", "80", linkStatus, mode});
    std::string line;
    EXPECT_TRUE(server.ReadLine(&line, 5000));
    EXPECT_EQ(line, "ready");
    EXPECT_TRUE(net.Enter("pc"));
    int outcome = static_cast<int>(HotspotConfigWorker(nullptr));
    net.Leave();
    while (server.ReadLine(&line, 300)) requests->push_back(line);
    return outcome;
  }
  static int Count(const std::vector<std::string>& requests, const std::string& start) {
    int n = 0;
    for (const std::string& r : requests) n += r.rfind(start, 0) == 0;
    return n;
  }
  std::u16string home_;
};

TEST_F(Hotspot, RoutesAgainstThePrintersServer) {
  struct Case {
    const char* name;
    const char* linkStatus;
    const char* mode;
    const char16_t* hotspotKey;
    const char16_t* key;
    int outcome;
    int linkBodies;
    const char* base64;
    const char* hotspotNetworkKey = "90817263";
  };
  const Case cases[] = {
      {"confirmed at the first poll", "200", "echo", u"90817263", u"passw0rd!", 0, 1, "cGFzc3cwcmQh"},
      {"an HTTP 500 still counts as sent", "500", "echo", u"90817263", u"passw0rd!", 0, 1, "cGFzc3cwcmQh"},
      {"a 4-character key", "200", "echo", u"90817263", u"abcd", 0, 1, "YWJjZA=="},
      {"another owner's status", "200", "other", u"90817263", u"passw0rd!", 6, 5, "cGFzc3cwcmQh"},
      {"the hotspot refuses the key", "200", "echo", u"00000000", u"passw0rd!", 5, 0, ""},
      // The profile carries it as a network key: as a passphrase the
      // computer would refuse the profile and never join.
      {"a hotspot key of 64 hexadecimal digits", "200", "echo",
       u"0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF", u"passw0rd!", 0, 1, "cGFzc3cwcmQh",
       "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::SetWlanNetworks(wltest::kAdapterA,
                          {wltest::Network("Home", 90), wltest::Network("VX-direct", 80, c.hotspotNetworkKey)});
    HotspotPassword = c.hotspotKey;
    PcNetwork.key = c.key;
    std::vector<std::string> requests;
    uint64_t start = plat::ClockNowMs();
    EXPECT_EQ(Run(c.linkStatus, c.mode, &requests), c.outcome);
    std::string linkWithBody = "GET /WifiControlbyAPP {";
    EXPECT_EQ(Count(requests, linkWithBody), c.linkBodies);
    if (c.linkBodies) {
      for (const std::string& r : requests)
        if (r.rfind(linkWithBody, 0) == 0) {
          EXPECT_NE(r.find(std::string("\"password\":\"") + c.base64 + "\""), std::string::npos) << r;
        }
    }
    if (c.outcome == 0) {
      EXPECT_EQ(Count(requests, "GET /WifiConnectionStatus"), 2) << "the probe and one poll";
    }
    if (c.outcome == 5) {
      EXPECT_GE(plat::ClockNowMs() - start, 25000u) << "five attempts of five checks";
    }
    // Home again, with the computer's own profile untouched.
    EXPECT_EQ(GetCurProfileName(), u"Home");
    EXPECT_EQ(GetProfileKey(GetProfileXml(u"Home")), u"passw0rd!");
    auto names = plat::WlanProfileNames(wltest::kAdapterA);
    EXPECT_EQ(names.size(), 2u);
    // The exchange is journalled by address and status only.
    bool sawLink = false;
    for (const auto& e : plat::JournalEntries("http")) {
      EXPECT_EQ(e.text.find("{"), std::string::npos) << e.text;
      sawLink = sawLink || e.text.find("192.168.223.1:80/WifiControlbyAPP") != std::string::npos;
    }
    EXPECT_EQ(sawLink, c.outcome != 5);
    plat::JournalClear();
  }
}

TEST_F(Hotspot, TheComputersOwnNetworkAsHotspotEndsAtOnce) {
  HotspotSsid = u"Home";
  uint64_t start = plat::ClockNowMs();
  EXPECT_EQ(HotspotConfigWorker(nullptr), 6u);
  EXPECT_EQ(plat::ClockNowMs(), start);
  EXPECT_EQ(GetCurProfileName(), u"Home");
  EXPECT_TRUE(plat::JournalEntries("http").empty());
}

TEST_F(Hotspot, NoKeyInTheJournalOrTraces) {
  const std::string marker = "M4rk3rK3yZ!";
  PcNetwork.key = plat::Utf16(marker);
  std::vector<std::string> requests;
  EXPECT_EQ(Run("200", "echo", &requests), 0);
  const std::string encoded = plat::Utf8(Base64Encode(PcNetwork.key, PcNetwork.key.size()));
  ASSERT_GT(Count(requests, "GET /WifiControlbyAPP {"), 0);
  for (const auto& e : plat::JournalEntries()) {
    EXPECT_EQ(e.text.find(marker), std::string::npos) << e.kind << ": " << e.text;
    EXPECT_EQ(e.text.find(encoded), std::string::npos) << e.kind << ": " << e.text;
    EXPECT_EQ(e.text.find("90817263"), std::string::npos) << e.kind << ": " << e.text;
  }
}

}  // namespace
