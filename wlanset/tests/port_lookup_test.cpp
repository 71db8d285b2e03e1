// Port lookups of the supported printer, the idle test of its queue and the
// protocol switch, over the machine's device tree.
#include <gtest/gtest.h>
#include <plat/spooler.h>
#include <usbprint.h>

#include <string>

#include "port_lookup.h"
#include "wlanset_fixture.h"

namespace {

// Checks how the tool turns the plugged USB devices into a port name, and what it then does with
// that port. Each test describes device nodes, plugs them in and sets SupportedDeviceIds, the list
// of supported instance ID prefixes, or takes the fixture's own printer, and then calls the
// lookup. Ports are chosen so that the returned name tells which node won. The queue test goes on
// from the found port to the printer queue attached to it.
class PortLookup : public wltest::ToolTest {};

// A null result becomes "(null)", so the cases that expect an empty port name demand a real empty
// string.
std::u16string Text(const WCHAR* p) { return p ? std::u16string(p) : u"(null)"; }

// A plain printer of a model with the USB printing interface on port `port`,
// optionally behind a "#dot4#" path.
plat::DeviceNodeSpec PrintingNode(const std::u16string& model, const std::u16string& serial, DWORD port,
                                  bool dot4 = false) {
  plat::DeviceNodeSpec n;
  // The ID ends in USB001 whatever `port` is, so an expected USB003 can only come from the
  // interface's port number.
  n.instanceId = u"USBPRINT\\" + model + u"\\7&" + serial + u"&0&USB" + std::u16string(u"00") + u"1";
  n.setupClass = plat::kPrinterSetupClass;
  std::u16string path;
  if (dot4) path = u"\\\\?\\usbprint#" + serial + u"#dot4#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
  n.interfaces = {{plat::kUsbPrintInterface, path, port, {2}}};
  n.printer = u"P1";
  return n;
}

TEST_F(PortLookup, FirstSupportedDeviceAmongTheFirstSixDecides) {
  plat::SetPrinterScript(u"P1", {});
  struct Case {
    const char* name;
    std::vector<plat::DeviceNodeSpec> nodes;
    std::u16string prefix;
    std::u16string port;
  };
  std::vector<plat::DeviceNodeSpec> seventh;
  // Six unsupported devices on ports 10 to 15 fill the indexes that are looked at; the supported
  // one behind them would give USB007.
  for (int i = 0; i < 6; ++i) seventh.push_back(PrintingNode(u"OTHER", u"O" + std::u16string(1, u'0' + i), 10 + i));
  seventh.push_back(PrintingNode(u"VXZX5531B7", u"S7", 7));
  const Case cases[] = {
      {"the only device", {PrintingNode(u"VXZX5531B7", u"S1", 3)}, u"USBPRINT\\VXZX5531B7", u"USB003"},
      {"prefix in lower case", {PrintingNode(u"VXZX5531B7", u"S1", 3)}, u"usbprint\\vxzx5531b7", u"USB003"},
      {"a seventh device is not looked at", seventh, u"USBPRINT\\VXZX5531B7", u""},
      {"the lower index wins even without a port",
       {PrintingNode(u"VXZX5531B7", u"S1", 4, true), PrintingNode(u"VXZX5531B7", u"S2", 5)}, u"USBPRINT\\VXZX5531B7",
       u""},
      {"no supported line", {PrintingNode(u"VXZX5531B7", u"S1", 3)}, u"USBPRINT\\OTHER9", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh device tree: a leftover S1 on port 3 would answer USB003 in the
    // seventh-device case, which expects nothing.
    DeviceTest::SetUp();
    devtest::PlugAll(c.nodes);
    SupportedDeviceIds = {{c.prefix, u"x"}};
    EXPECT_EQ(Text(GetPrinterPortName()), c.port);
  }
}

TEST_F(PortLookup, IppLookupPassesOverLaterCompositeInterfacesAndSwitchesTheProtocol) {
  plat::SetPrinterScript(u"P1", {});
  std::vector<plat::DeviceNodeSpec> nodes = devtest::CompositePrinter(u"C1", u"P1");
  // With 9 and 8 the result names the interface: USB009 is the first node, USB008 would be the
  // later one.
  nodes[0].interfaces[0].port = 9;
  nodes[1].interfaces[0].port = 8;
  plat::DeviceNodeSpec bidi;
  bidi.instanceId = u"USB\\VID_2B5D&PID_0130\\B1";
  bidi.interfaces = {{plat::kIppUsbInterface, {}, 12, {2}}};
  bidi.printer = u"P1";
  // Interface 01 first, so that only the filter keeps it from being chosen.
  devtest::PlugAll({nodes[1], nodes[0], bidi});
  SupportedDeviceIds = {{u"USB\\VID_2B5D&PID_0110", u"x"}};
  EXPECT_EQ(Text(GetPrinterPortName_IPP()), u"USB009");

  JudgeCurrentPrinterCode();
  auto protocol = [](const std::u16string& id) {
    HANDLE h = devtest::OpenPath(plat::DeviceInterfacePath(id, plat::kIppUsbInterface));
    DWORD value = 0, got = 0;
    // If the query fails, `value` stays 0, which matches neither 2 nor 4, so the comparisons below
    // fail too.
    EXPECT_TRUE(DeviceIoControl(h, IOCTL_USBPRINT_GET_PROTOCOL, nullptr, 0, &value, sizeof value, &got, nullptr));
    CloseHandle(h);
    return value;
  };
  EXPECT_EQ(protocol(nodes[0].instanceId), 2u) << "IPP over USB becomes bidirectional";
  EXPECT_EQ(protocol(nodes[1].instanceId), 4u) << "interface 01 is not touched";
  EXPECT_EQ(protocol(bidi.instanceId), 2u);
}

TEST_F(PortLookup, IdleTestLooksAtThePrinterOnTheFoundPort) {
  struct Case {
    const char* name;
    std::u16string queuePort;
    unsigned jobs;
    int idle;
  };
  const Case cases[] = {
      {"no printer on the port", u"", 0, 1},
      {"an empty queue", u"USB001", 0, 1},
      {"two queued jobs", u"USB001", 2, 0},
      {"the port in lower case is another port", u"usb001", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTest::SetUp();
    // The cases take this printer to be found on USB001; the last one shows that the queue's port
    // is compared with regard to case.
    PlugPrinter();
    if (c.queuePort.empty()) {
      EXPECT_EQ(IsCurrentPrinterIdle(), c.idle);
      continue;
    }
    const std::u16string name = u"Queue";
    ASSERT_TRUE(plat::CreateTestPrinter(name, u"VX ZX5531B7 Series", c.queuePort));
    // Held before the jobs are added, so they are still queued when the idle test counts them.
    plat::HoldPrintQueue(name, true);
    for (unsigned j = 0; j < c.jobs; ++j) ASSERT_NE(plat::QueueTestJob(name, u"page", nullptr, 0), 0u);
    EXPECT_EQ(IsCurrentPrinterIdle(), c.idle);
    // Released before the deletion, because Windows keeps a deleted printer until its remaining
    // jobs are done, and the next case creates the same name again.
    plat::HoldPrintQueue(name, false);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE p = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<WCHAR*>(name.c_str()), &p, &all));
    EXPECT_TRUE(DeletePrinter(p));
    ClosePrinter(p);
  }
}

}  // namespace
