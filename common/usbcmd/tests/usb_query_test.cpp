// The device command channel against the machine's scripted USB printers:
// the request frames byte for byte, the address and host-name queries with
// stale answers, failed and endless reads, and the device-path lookups.
#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/failcall.h>
#include <plat/machine.h>

#include <cstring>
#include <string>
#include <vector>

#include "acl_command.h"
#include "devices_fixture.h"
#include "usb_device_path.h"
#include "usb_query.h"

namespace {

std::string Bytes(const std::vector<BYTE>& v) { return std::string(v.begin(), v.end()); }

// A reply block as a printer sends it.
std::vector<uint8_t> Block(BYTE command, WORD value) {
  std::vector<uint8_t> b(16, 0);
  b[1] = 0xAC, b[2] = 0xFF, b[3] = command, b[5] = 1;
  b[6] = static_cast<uint8_t>(value >> 8), b[7] = static_cast<uint8_t>(value & 0xFF);
  return b;
}

TEST(AclFrames, AddressAndHostNameRequestsAreTheFramesThePrinterReads) {
  const std::string exit = "\x1B%-12345X", enter = "@PJL ENTER LANGUAGE=ACL\r\n";
  std::string ipBlock("\x00\xAC\xFF\x0F\x00\x00", 6);
  ipBlock += std::string(10, '\0');
  std::string ip = Bytes(BuildAclFrame(kAclGetIpInfo, 0));
  EXPECT_EQ(ip.size(), 59u);
  EXPECT_EQ(ip, exit + enter + ipBlock + exit);

  std::string hostBlock("\x00\xAC\xFF\x21\x00\x26", 6);
  hostBlock += std::string(10, '\0');
  const char text[] = "<!--#ssi IDr OID_NETWORK_HOST_NAME -->";
  std::string host = Bytes(BuildAclFrame(kAclGetHostName, 0x26, text, 38));
  EXPECT_EQ(host.size(), 97u);
  EXPECT_EQ(host, exit + enter + hostBlock + text + exit);

  BYTE reply[16] = {0x00, 0xAC, 0xFF, 0x21, 0x00, 0x01, 0x01, 0x2C};
  AclReply r = ParseAclReply(reply);
  EXPECT_TRUE(r.answers);
  EXPECT_EQ(r.command, 0x21);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.value, 300);
}

class UsbQuery : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    plat::SetVirtualClock(true);
  }
  void TearDown() override {
    plat::ClearCallFailures();
    plat::SetVirtualClock(false);
  }
  // A plain printer "P1" on USB001 with the given script.
  void PlugPrinter(const plat::PrinterScript& script = {}) {
    plat::SetPrinterScript(u"P1", script);
    devtest::PlugAll(devtest::PlainPrinter(u"SN1", u"P1"));
  }
  size_t Opens() {
    size_t n = 0;
    for (const auto& e : plat::JournalEntries("usb"))
      if (e.text.rfind("open ", 0) == 0) ++n;
    return n;
  }
};

TEST_F(UsbQuery, AddressQueryDrainsStaleAnswersAndGivesUpOnFailures) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> stale;  // answers waiting before the request
    bool failRead;
    bool ok;
    uint64_t elapsedMs;  // on the machine clock
  };
  std::vector<uint8_t> longHostName = Block(0x21, 300);
  longHostName.insert(longHostName.end(), 300, 'h');
  std::vector<std::vector<uint8_t>> endless(kMaxStaleReplies + 4, Block(0x80, 0));
  const Case cases[] = {
      {"plain answer", {}, false, true, 200},
      {"Wi-Fi answer first", {Block(0x80, 0)}, false, true, 400},
      {"host-name answer of 300 bytes first", {longHostName}, false, true, 400},
      {"an answer of another command first", {Block(0x83, 15)}, false, true, 400},
      {"failed read", {}, true, false, 200},
      {"stale answers without end", endless, false, false, 200 * (kMaxStaleReplies + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTest::SetUp();
    PlugPrinter();
    for (const auto& a : c.stale) plat::QueuePrinterAnswer(u"P1", a);
    if (c.failRead) plat::FailCallOnce("ReadFile", ERROR_GEN_FAILURE);
    char ipv4[16], ipv6[64];
    strcpy(ipv4, "unchanged");
    strcpy(ipv6, "unchanged");
    uint64_t start = plat::ClockNowMs();
    EXPECT_EQ(GetPrinterIP(u"USB001", ipv4, sizeof ipv4, ipv6, sizeof ipv6), c.ok);
    EXPECT_EQ(plat::ClockNowMs() - start, c.elapsedMs);
    EXPECT_STREQ(ipv4, c.ok ? "192.168.1.20" : "unchanged");
    EXPECT_STREQ(ipv6, c.ok ? "fe80::1" : "unchanged");
    if (c.ok) {
      EXPECT_EQ(plat::ReadPrinterState(u"P1").queuedAnswers, 0u) << "every stale byte was drained";
    }
  }
}

// The caller's field holds 31 characters and the terminator: a longer name
// is not cut to fit (a cut name is another host's) but refused as a failed
// read is, with the buffer unchanged.
TEST_F(UsbQuery, AHostNameLongerThanItsFieldIsRefusedAndStaleAnswersAreDrained) {
  const struct {
    std::string reported;
    bool taken;
  } cases[] = {
      {std::string(31, 'N'), true},
      {std::string(32, 'N'), false},
      {"printer-second-floor.office.example.com", false},
      {std::string(40, 'N'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    DeviceTest::SetUp();
    plat::PrinterScript script;
    script.hostName = c.reported;
    PlugPrinter(script);
    std::vector<uint8_t> staleIp = Block(0x0F, 0);
    staleIp.resize(16 + 240, 0);
    plat::QueuePrinterAnswer(u"P1", staleIp);
    plat::QueuePrinterAnswer(u"P1", Block(0x80, 0));  // a Wi-Fi setting answer is no name either
    char host[32] = "unchanged";
    EXPECT_EQ(GetPrinterHostName(u"USB001", host, sizeof host), c.taken);
    EXPECT_EQ(std::string(host), c.taken ? c.reported : "unchanged");
    EXPECT_EQ(plat::ReadPrinterState(u"P1").queuedAnswers, 0u);
  }

  plat::FailCallOnce("ReadFile", ERROR_GEN_FAILURE);
  char host[32] = "unchanged";
  EXPECT_FALSE(GetPrinterHostName(u"USB001", host, sizeof host));
  EXPECT_STREQ(host, "unchanged");
}

// A host-name answer is read to the end its block gives, however long: the
// next query of the printer reads its own answer, not the rest of the name.
TEST_F(UsbQuery, AHostNameAnswerIsReadToItsEndWhateverItsLength) {
  for (size_t length : {9, 31, 259, 260, 261, 300, 600}) {
    SCOPED_TRACE("a host name of " + std::to_string(length) + " letters");
    DeviceTest::SetUp();
    plat::PrinterScript script;
    script.hostName = std::string(length, 'p');
    PlugPrinter(script);
    char host[32] = "unchanged";
    EXPECT_EQ(GetPrinterHostName(u"USB001", host, sizeof host), length <= 31);
    EXPECT_EQ(plat::ReadPrinterState(u"P1").queuedAnswers, 0u);
    char ipv4[16] = "unchanged", ipv6[64] = "unchanged";
    EXPECT_TRUE(GetPrinterIP(u"USB001", ipv4, sizeof ipv4, ipv6, sizeof ipv6));
    EXPECT_STREQ(ipv4, "192.168.1.20");
    EXPECT_STREQ(ipv6, "fe80::1");
  }
}

TEST_F(UsbQuery, PortsThatAreNotUsbPortsOpenNoDevice) {
  PlugPrinter();
  plat::JournalClear();
  for (const char16_t* port : {u"", u"LPT1:", u"VNET001", u"usb001", u"USB009"}) {
    SCOPED_TRACE(plat::Utf8(port));
    char ipv4[16] = "unchanged", ipv6[64] = "unchanged", host[32] = "unchanged";
    EXPECT_FALSE(GetPrinterIP(port, ipv4, sizeof ipv4, ipv6, sizeof ipv6));
    EXPECT_FALSE(GetPrinterHostName(port, host, sizeof host));
    EXPECT_STREQ(ipv4, "unchanged");
    EXPECT_STREQ(host, "unchanged");
  }
  EXPECT_EQ(Opens(), 0u);
}

TEST_F(UsbQuery, DevicePathLookups) {
  // Two non-composite IPP-over-USB printers that report the same port, an
  // interface 01 of a composite one, and a printer behind a "#dot4#" path.
  std::vector<plat::DeviceNodeSpec> nodes;
  for (const char16_t* serial : {u"A1", u"A2"}) {
    plat::DeviceNodeSpec n;
    n.instanceId = u"USB\\VID_2B5D&PID_0130\\" + std::u16string(serial);
    n.interfaces = {{plat::kIppUsbInterface, {}, 7, {2}}};
    n.printer = u"P1";
    nodes.push_back(n);
  }
  plat::DeviceNodeSpec later;
  later.instanceId = u"USB\\VID_2B5D&PID_0110&MI_01\\C1";
  later.interfaces = {{plat::kIppUsbInterface, {}, 8, {2}}};
  nodes.push_back(later);
  plat::DeviceNodeSpec dot4;
  dot4.instanceId = u"DOT4\\VXZX5531B7\\D1";
  dot4.interfaces = {{plat::kUsbPrintInterface, u"\\\\?\\dot4#vxzx5531b7#d1#dot4#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", 9,
                      {2}}};
  nodes.push_back(dot4);
  plat::SetPrinterScript(u"P1", {});
  devtest::PlugAll(nodes);
  devtest::PlugAll(devtest::PlainPrinter(u"SN1", u"P2"));

  WCHAR path[260];
  ASSERT_TRUE(GetPrinterDeviceName_IPP(u"usb007", path));
  EXPECT_EQ(std::u16string(path), plat::DeviceInterfacePath(u"USB\\VID_2B5D&PID_0130\\A2", plat::kIppUsbInterface));
  EXPECT_FALSE(GetPrinterDeviceName_IPP(u"USB008", path));
  EXPECT_EQ(path[0], 0);
  EXPECT_FALSE(GetPrinterDeviceName(u"USB009", path));
  EXPECT_EQ(path[0], 0);
  ASSERT_TRUE(GetPrinterDeviceName(u"USB001", path));
  EXPECT_EQ(std::u16string(path), plat::DeviceInterfacePath(u"USBPRINT\\VXZX5531B7\\7&SN1&0&USB001",
                                                             plat::kUsbPrintInterface));
}

}  // namespace
