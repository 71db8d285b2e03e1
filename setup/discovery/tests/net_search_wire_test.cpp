// The network search's wire formats: the request and probe bytes, the SLP
// reply fields, the SNMP reply tests and texts, the IPv6 text form and the
// MAC prefix test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net_search.h"
#include "net_search_fixture.h"

namespace {

// Views the bytes of `s` as unsigned without copying, so the pointer holds only while the string
// lives unchanged. The length has to be passed beside it, because the replies may contain NULs.
const BYTE* B(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

TEST(NetSearchWire, SlpRequestAndSnmpProbeBytes) {
  // The explicit lengths keep the embedded NULs in the literals. The length fields must agree with
  // the contents: 0x38 is the whole message, 14 + 2 + 4 + 23 + 2 + 7 + 4 = 56 bytes, and 0x17 is
  // the 23 characters of the service type.
  const std::string request =
      std::string("\x02\x06\x00\x00\x38\x20\x00\x00\x00\x00\x31\xcc\x00\x02", 14) + "en" + std::string("\x00\x00\x00\x17", 4) +
      "service:printer:raw-tcp" + std::string("\x00\x07", 2) + "DEFAULT" + std::string(4, '\0');
  ASSERT_EQ(request.size(), kSlpAttrRequestSize);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(SlpAttrRequest), kSlpAttrRequestSize), request);

  for (SnmpObject o : {kSysObjectId, kSysName, kSysDescr}) {
    BYTE probe[kSnmpProbeSize];
    BuildSnmpProbe(probe, o);
    // Only the object byte varies, the second to last arc of 1.3.6.1.2.1.1.x.0. The nested lengths
    // are fixed, so another community length would change them: 0x26 is 38, the 40 bytes less the
    // two of the outer header, and 0x19 is the 25 bytes after the request's own header.
    std::string expect = std::string("\x30\x26\x02\x01\x00\x04\x06", 7) + "rdcomm" +
                         std::string("\xa0\x19\x02\x01\x00\x02\x01\x00\x02\x01\x00\x30\x0e\x30\x0c\x06\x08\x2b\x06\x01\x02\x01\x01", 23) +
                         static_cast<char>(o) + std::string("\x00\x05\x00", 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(probe), sizeof probe), expect) << int(o);
  }
}

// Groups are lower-case hex without leading zeros, and the longest zero run becomes "::". An
// IPv4-mapped address stays in hex groups too: 0x010a is written as 10a, not as dotted decimals.
TEST(NetSearchWire, FormatIpv6Text) {
  const struct {
    uint16_t groups[8];
    const char16_t* text;
  } cases[] = {
      {{0xfe80, 0, 0, 0, 0, 0, 0, 1}, u"fe80::1"},
      {{0, 0, 0, 0, 0, 0, 0, 1}, u"::1"},
      {{0xff02, 0, 0, 0, 0, 0, 0, 0}, u"ff02::"},
      {{0x2001, 0xdb8, 1, 2, 3, 4, 5, 6}, u"2001:db8:1:2:3:4:5:6"},  // no zero group
      {{0x2001, 0, 0, 1, 0, 0, 2, 3}, u"2001::1:0:0:2:3"},           // equal runs: the first
      {{0, 0, 0, 0, 0, 0xffff, 0xc0a8, 0x10a}, u"::ffff:c0a8:10a"},
      {{1, 0, 2, 3, 4, 5, 6, 7}, u"1::2:3:4:5:6:7"},  // a single zero group is a run
  };
  for (const auto& c : cases) {
    IN6_ADDR a;
    for (int i = 0; i < 8; ++i) {
      // Address bytes are in network order, high byte first: group 0xfe80 is stored as fe, 80.
      a.s6_addr[2 * i] = static_cast<BYTE>(c.groups[i] >> 8);
      a.s6_addr[2 * i + 1] = static_cast<BYTE>(c.groups[i]);
    }
    WCHAR out[64];
    FormatIpv6Text(a, out, std::size(out));
    EXPECT_EQ(std::u16string(out), c.text);
  }
}

// A value counts only when a closing ")" or ";" follows it, and field names are matched with their
// letter case. The search goes by the given length, so NULs ahead of a field do not end it.
TEST(NetSearchWire, RegexFirstCapturePerPattern) {
  const struct {
    SlpField field;
    std::string reply;
    const char* capture;  // nullptr: no match
  } cases[] = {
      {kSlpModel, "(MDL:VX ZX5531B7-Series 2),(x)", "VX ZX5531B7-Series 2"},
      {kSlpModel, "MDL:abc;", "abc"},
      {kSlpModel, "MDL:abc", nullptr},  // unterminated
      {kSlpModel, "mdl:abc)", nullptr},
      {kSlpPrinterName, "(printer-name=VXP-0042)", "VXP-0042"},
      {kSlpIpAddress, "(x-ip-addr=fe80::1)", "fe80::1"},
      {kSlpIpAddress, "(x-ip-addr=10.9.0.1;", "10.9.0.1"},
      {kSlpMacAddress, "(x-mac-addr=02-A0-C6 11)", "02-A0-C6 11"},
      {kSlpMacAddress, std::string("\0\0(x-mac-addr=AB)", 17), "AB"},  // NULs before the field
  };
  for (const auto& c : cases) {
    char out[kCaptureSize];
    bool found = RegexFirstCapture(B(c.reply), c.reply.size(), SlpFieldPattern(c.field), out);
    // The buffer is compared only after an expected match; its content after a failed one is not
    // part of the contract tested here.
    EXPECT_EQ(found, c.capture != nullptr) << c.reply;
    if (c.capture) {
      EXPECT_STREQ(out, c.capture);
    }
  }
  // A value too long for the buffer is still a match: it is shortened and keeps its terminator.
  std::string longValue = "(MDL:" + std::string(400, 'A') + ")";
  char out[kCaptureSize];
  ASSERT_TRUE(RegexFirstCapture(B(longValue), longValue.size(), SlpFieldPattern(kSlpModel), out));
  EXPECT_EQ(strlen(out), kCaptureSize - 1) << "cut at the buffer";
}

TEST(NetSearchWire, ParseSlpAttributesCutsAtTheFields) {
  // Each value is longer than its destination: 300 characters are cut to 255 for the host name and
  // 30 to 19 for the MAC text. The model comes last, so it also shows that cutting the earlier
  // fields does not disturb a later one.
  std::string reply = nstest::SlpReply("(printer-name=" + std::string(300, 'h') + "),(x-mac-addr=" + std::string(30, 'M') +
                                       "),(MDL:VX ZX5531B7)");
  NetPrintInfo r;
  wcscpy_s(r.address, 256, u"10.9.0.1");
  EXPECT_EQ(ParseSlpAttributes(r, B(reply), reply.size()), 1);
  EXPECT_EQ(std::u16string(r.printerModel), u"VX ZX5531B7");
  EXPECT_EQ(std::char_traits<char16_t>::length(r.hostName), 255u);
  EXPECT_EQ(std::u16string(r.macText), std::u16string(19, u'M'));
  EXPECT_EQ(std::u16string(r.address), u"10.9.0.1") << "the sender's address stays";
  EXPECT_EQ(r.seen, 1);
}

// Transaction 0x31CC is the one the request carries in bytes 10 and 11, which is how a reply is
// tied to it. The refused replies of full length each change one header field.
TEST(NetSearchWire, SlpReplyHeaderTest) {
  const struct {
    std::string reply;
    bool accepted;
  } cases[] = {
      {nstest::SlpReply("(MDL:x)"), true},
      {nstest::SlpReply("(MDL:x)", 0, 0x1234), false},     // another transaction
      {nstest::SlpReply("(MDL:x)", 0, 0x31CC, 6), false},  // a request, not a reply
      {nstest::SlpReply("(MDL:x)", 0, 0x31CC, 7, 4), false},  // an error
      {nstest::SlpReply("(MDL:x)").substr(0, 15), false},  // cut inside the error code
  };
  for (const auto& c : cases) EXPECT_EQ(IsSlpAttrReply(B(c.reply), c.reply.size()), c.accepted) << nstest::Hex(c.reply);
}

// Letter case is not simply ignored: the prefix passes in all upper or all lower case, but the
// mixed "02A0c6" is refused. More than one prefix is accepted, and a text shorter than a prefix is
// not.
TEST(NetSearchWire, MakerMacPrefixes) {
  const struct {
    const char16_t* mac;
    bool maker;
  } cases[] = {{u"02A0C6112233", true}, {u"02a0c6112233", true}, {u"02A0c6112233", false},
               {u"02A0C7000000", true}, {u"02A0C", false},       {u"none", false},
               {u"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsMakerMac(c.mac), c.maker) ;
}

// The long form needs the expected enterprise prefix in the value, while the short form takes any
// value. Both still require the right community, object and a complete datagram.
TEST(NetSearchWire, SnmpSysObjectReplyForms) {
  using nstest::ObjectId;
  using nstest::SnmpResponse;
  const std::string ours = ObjectId(nstest::kOurEnterprise);
  const std::string other = ObjectId(std::string("\x81\x98\xcb\x21", 4));
  const struct {
    std::string reply;
    bool longForm, shortForm;
  } cases[] = {
      {SnmpResponse(2, ours, true), true, false},
      {SnmpResponse(2, other, true), false, false},  // another enterprise prefix
      {SnmpResponse(2, ours, true, "public"), false, false},
      {SnmpResponse(2, other, false), false, true},  // one-byte lengths: any value
      {SnmpResponse(2, nstest::OctetString("x"), false), false, true},
      {SnmpResponse(2, ours, false, "public"), false, false},
      {SnmpResponse(5, ours, false), false, false},  // sysName, not sysObjectID
      {SnmpResponse(2, ours, true).substr(0, 56), false, false},
      {SnmpResponse(2, ours, false).substr(0, 37), false, false},
  };
  for (const auto& c : cases) {
    // Both tests run on every reply, so a reply of one form must also be refused by the test for
    // the other.
    EXPECT_EQ(IsSnmpSysObjectReply(B(c.reply), c.reply.size()), c.longForm) << nstest::Hex(c.reply);
    EXPECT_EQ(IsSnmpShortSysObjectReply(B(c.reply), c.reply.size()), c.shortForm) << nstest::Hex(c.reply);
  }
}

// The text is found through the encoded lengths, ends at the first NUL, and is empty when the
// community is wrong or the value would run past the datagram.
TEST(NetSearchWire, SnmpDescrTextIsTheValueWhereverTheEncodingPutsIt) {
  using nstest::OctetString;
  using nstest::SnmpResponse;
  const struct {
    std::string reply;
    const char16_t* text;
  } cases[] = {
      {SnmpResponse(1, OctetString("VX ZX5531B7 Series"), false), u"VX ZX5531B7 Series"},
      {SnmpResponse(1, OctetString("VX ZX5531C4 Series"), true), u"VX ZX5531C4 Series"},
      {SnmpResponse(1, OctetString(std::string("ab\0cd", 5)), false), u"ab"},
      {SnmpResponse(1, OctetString("VX ZX5531B7 Series"), false, "public"), u""},
      {SnmpResponse(1, OctetString("VX ZX5531B7 Series"), true).substr(0, 50), u""},  // value past the datagram
  };
  for (const auto& c : cases) {
    std::string copy = c.reply;  // exactly the datagram
    EXPECT_EQ(SnmpDescrText(B(copy), copy.size()), c.text) << nstest::Hex(c.reply);
  }
  // The layout up to the value matches the probe's: its 40 bytes end in the two-byte null at 38,
  // where the reply has the string's type and length, so the text starts at 40.
  std::string shortForm = SnmpResponse(1, OctetString("VX"), false);
  EXPECT_EQ(shortForm.substr(40, 2), "VX") << "one-byte lengths put the value at byte 40";
}

}  // namespace
