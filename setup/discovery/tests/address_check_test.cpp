// The IPv6 address test, the USB model test and the echo packets, without a
// network.
#include <gtest/gtest.h>
#include <plat/machine.h>

#include <cstring>
#include <string>

#include "address_check.h"
#include "ping_host.h"
#include "printer_lists.h"

namespace {

TEST(ValidateIpAddress, TellsIpv6TextsFromEverythingElse) {
  const struct {
    const char16_t* text;
    int expected;
  } cases[] = {
      {u"fe80::1", 1}, {u"::1", 1}, {u"2001:db8::", 1}, {u"::ffff:192.168.1.10", 1},
      {u"1:2:3:4:5:6:7:8", 1}, {u"1:2:3:4:5:6:10.0.0.1", 1}, {u"FE80::ABCD:1", 1},
      {u"192.168.1.10", 0}, {u"1:2", 0}, {u"fe80::1%3", 0}, {u"g::1", 0}, {u"", 0}, {u"printer.local", 0},
      // Texts that only hold an address are not one.
      {u"1::2::3", 0}, {u"12345::", 0}, {u"1:2:3:4:5:6:7:8:9", 0}, {u"1:::2", 0}, {u"::ffff:192.168.1.300", 0},
      // "::" and five groups before an IPv4 tail: seven colons, eight groups.
      {u"::1:2:3:4:5:1.2.3.4", 1}, {u"::ffff:0:a:b:c:192.168.1.10", 1},
      // Nine groups with seven colons are none.
      {u"1:2:3:4:5:6::1.2.3.4", 0}, {u"1:2::3:4:5:6:1.2.3.4", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidateIpAddress(c.text), c.expected) << plat::Utf8(c.text);
  EXPECT_EQ(ValidateIpAddress(nullptr), 0);
  // Long texts end quickly and match nothing.
  EXPECT_EQ(ValidateIpAddress((std::u16string(5000, u'1') + u"::").c_str()), 0);
}

TEST(IsPrinterAddressText, AddressesAndHostNamesOnly) {
  const struct {
    std::u16string text;
    bool accepted;
  } cases[] = {
      {u"192.168.1.20", true}, {u"fe80::1", true}, {u"::ffff:10.0.0.1", true}, {u"VX-PRINTER.lan", true},
      {u"VXP0042", true},
      // What would make another port or key of the port's name.
      {u"h,COM1:,x", false}, {u"h\\Ports\\y", false}, {u"FILE:", false}, {u"a b", false}, {u"x_y", false},
      {u"fe80::1%3", false}, {u"\u540d", false}, {u"", false},
      // Labels of letters, digits and "-", no "-" at either end.
      {u".", false}, {u"..", false}, {u"-", false}, {u"a..b", false}, {u"host.", false}, {u".host", false},
      {u"-vx.lan", false}, {u"vx-.lan", false}, {u"v-x.l-an", true},
      // The whole within the port's host-address field of 48 (which also
      // keeps every label within 63).
      {std::u16string(40, u'a') + u".lan.com", true},
      {std::u16string(41, u'a') + u".lan.com", false},
      {std::u16string(30, u'a') + u"." + std::u16string(30, u'b'), false},
      // Digits and dots only: an IPv4 address or nothing.
      {u"10.1.2", false}, {u"300.1.1.1", false}, {u"1234", false}, {u"10.1.2.3.4", false},
      // Without leading zeros, which a resolver reads as octal: "010" is 8.
      {u"010.1.1.1", false}, {u"10.1.1.01", false}, {u"010.001.2.3", false}, {u"0.0.0.0", true},
      {u"10.0.100.1", true},
      // Nor hexadecimal parts, which a resolver reads as numbers too: a text
      // that reads as a number is a dotted address or nothing.
      {u"0x0a.1.1.1", false}, {u"0xa", false}, {u"10.1.1.0x1", false}, {u"0x7f000001", false},
      {u"0X7F.0.0.1", false}, {u"10.0xff.1", false}, {u"0xFACE", false}, {u"0x", false}, {u"0x.1.1.1", false},
      // A name with a label that is no number is a host name.
      {u"0x0a.lan", true}, {u"0xg", true}, {u"x0a", true}, {u"10.1.1.0xg", true}, {u"0x1-2", true},
      // The system's device names.
      {u"COM1", false}, {u"lpt9", false}, {u"NUL", false}, {u"con", false}, {u"COM10", true}, {u"COM1.lan", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::Utf8(c.text));
    const bool accepted = IsPrinterAddressText(c.text.c_str());
    EXPECT_EQ(accepted, c.accepted);
    // What the machine's own reader takes for an address is accepted only
    // as the dotted address it reads it as.
    const std::string narrow = plat::Utf8(c.text);
    const u_long read = inet_addr(narrow.c_str());
    if (accepted && read != INADDR_NONE) {
      in_addr a;
      a.s_addr = read;
      EXPECT_EQ(std::string(inet_ntoa(a)), narrow);
    }
  }
  EXPECT_FALSE(IsPrinterAddressText(nullptr));
}

TEST(IsKnownUsbModel, NeedsTheExactNameAndTypeOne) {
  std::vector<ModelEntry> models(2);
  wcscpy_s(models[0].attr, 256, u"11");
  wcscpy_s(models[0].text, 256, u"VX ZX5531C4 Series");
  wcscpy_s(models[1].attr, 256, u"1");
  wcscpy_s(models[1].text, 256, u"VX ZX5531B7 Series");
  EXPECT_EQ(IsKnownUsbModel(u"VX ZX5531B7 Series", models), 1);
  EXPECT_EQ(IsKnownUsbModel(u"vx zx5531b7 series", models), 0);
  EXPECT_EQ(IsKnownUsbModel(u"VX ZX5531C4 Series", models), 0);
  EXPECT_EQ(IsKnownUsbModel(u"VX ZX5531B7 Series", {}), 0);
}

// An IPv4 datagram from `source` carrying `icmp`.
std::vector<BYTE> Datagram(const char* source, std::vector<BYTE> icmp) {
  std::vector<BYTE> d(20, 0);
  d[0] = 0x45, d[9] = IPPROTO_ICMP;
  in_addr a;
  inet_pton(AF_INET, source, &a);
  memcpy(&d[12], &a, 4);
  d.insert(d.end(), icmp.begin(), icmp.end());
  return d;
}

TEST(EchoPackets, RequestChecksumsAndOnlyTheTargetsReplyCounts) {
  BYTE request[kEchoRequestSize];
  BuildEchoRequest(request, 0x1234, 7);
  EXPECT_EQ(request[0], 8);
  EXPECT_EQ(InternetChecksum(request, sizeof request), 0) << "a packet with its checksum sums to zero";
  for (size_t i = 8; i < sizeof request; ++i) EXPECT_EQ(request[i], 0x45);

  std::vector<BYTE> reply(request, request + sizeof request);
  reply[0] = 0;
  in_addr target;
  inet_pton(AF_INET, "10.9.0.1", &target);
  auto matches = [&](const std::vector<BYTE>& d, USHORT id = 0x1234, USHORT seq = 7) {
    return IsEchoReplyFor(d.data(), d.size(), target, id, seq);
  };
  EXPECT_TRUE(matches(Datagram("10.9.0.1", reply)));
  EXPECT_FALSE(matches(Datagram("10.9.0.9", reply))) << "another sender";
  EXPECT_FALSE(matches(Datagram("10.9.0.1", reply), 0x1235)) << "another program's echo";
  EXPECT_FALSE(matches(Datagram("10.9.0.1", reply), 0x1234, 8)) << "an earlier request";
  std::vector<BYTE> own(request, request + sizeof request);
  EXPECT_FALSE(matches(Datagram("10.9.0.1", own))) << "the request itself";
  std::vector<BYTE> unreachable = reply;
  unreachable[0] = 3, unreachable[1] = 1;
  EXPECT_FALSE(matches(Datagram("10.9.0.1", unreachable)));
  std::vector<BYTE> cut = Datagram("10.9.0.1", reply);
  cut.resize(25);
  EXPECT_FALSE(matches(cut));
}

}  // namespace
