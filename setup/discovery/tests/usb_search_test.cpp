// The USB printer search against the machine's device tree and scripted
// printers: which devices are listed and asked, the protocol switch, the
// pass of the one-click page on its thread, and the spooler checks.
#include <gtest/gtest.h>
#include <plat/devices.h>
#include <plat/machine.h>
#include <plat/spooler.h>
#include <winspool.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices_fixture.h"
#include "install_one_key.h"
#include "package_fixture.h"
#include "usb_search.h"

namespace {

const char kUsbPackage[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SERTUP_INFO>
  <USB>
    <USB_Info ID="VX ZX5531B7 Series">USB\VID_2B5D&amp;PID_0110</USB_Info>
    <USB_Info ID="VX ZX5531C4 Series">USBPRINT\VXZX5531B7</USB_Info>
    <USB_Info ID="VX ZX5531C7 Series">USB\VID_2B5D&amp;PID_0140&amp;MI_01</USB_Info>
  </USB>
</SERTUP_INFO>
)";

std::vector<std::string> DebugLines() {
  std::vector<std::string> out;
  for (const auto& e : plat::JournalEntries("debug")) out.push_back(e.text);
  return out;
}

bool Traced(const std::string& part) {
  for (const std::string& l : DebugLines())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// A single-interface IPP-over-USB device of the package.
plat::DeviceNodeSpec IppDevice(const std::u16string& id, std::vector<DWORD> protocols, const std::u16string& printer) {
  plat::DeviceNodeSpec n;
  n.instanceId = id;
  n.interfaces = {{plat::kIppUsbInterface, {}, 0, protocols}};
  n.printer = printer;
  return n;
}

class UsbSearch : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    plat::SetVirtualClock(true);
    ASSERT_TRUE(setup_test::LoadConfigText(kUsbPackage));
    plat::SetPrinterScript(u"P1", {});
    plat::SetPrinterScript(u"P2", {});
  }
  void TearDown() override { plat::SetVirtualClock(false); }
  // One pass as the one-click page runs it, without its window.
  std::vector<PrinterRecord> Pass() {
    CDlg_MainManage frame;
    CDlg_InstallOneKey page(&frame);
    page.SearchUSBDevice();
    return frame.m_UsbPrinters;
  }
};

TEST_F(UsbSearch, ModelPatternsWithAndWithoutAnInterfacePart) {
  const struct {
    const char16_t* id;
    const char16_t* key;  // nullptr: no match
  } cases[] = {
      {u"USB\\VID_2B5D&PID_0110&MI_00\\C1", u"VX ZX5531B7 Series"},
      {u"usb\\vid_2b5d&pid_0110\\N1", u"VX ZX5531B7 Series"},
      {u"USBPRINT\\VXZX5531B7\\7&1&0&USB001", u"VX ZX5531C4 Series"},
      // The vendor and product match, the interface part names another interface.
      {u"USB\\VID_2B5D&PID_0140&MI_00\\S1", nullptr},
      {u"USB\\VID_2B5D&PID_0140&MI_01\\S1", u"VX ZX5531C7 Series"},
      {u"USB\\VID_2B5D&PID_0140\\S1", u"VX ZX5531C7 Series"},
      {u"USB\\VID_9999&PID_0001\\S1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::Utf8(c.id));
    WCHAR key[260] = u"untouched";
    EXPECT_EQ(CheckPrintHardIdGetName(c.id, key), c.key != nullptr);
    EXPECT_EQ(std::u16string(key), c.key ? c.key : u"untouched");
  }
}

TEST_F(UsbSearch, WhichDevicesAreListedAndAsked) {
  struct Case {
    const char* name;
    std::vector<plat::DeviceNodeSpec> devices;
    bool printerHasJobs;
    // Expected records as "model key|port|IPv4|IPv6|host name".
    std::vector<std::string> records;
  };
  auto composite = devtest::CompositePrinter(u"C1", u"P1");
  auto plain = devtest::PlainPrinter(u"SN2", u"P2");
  plat::DeviceNodeSpec dot4 = plain[1];
  dot4.interfaces[0].path = u"\\\\?\\usbprint#vxzx5531b7#7&sn2&0&usb001#dot4#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
  std::vector<plat::DeviceNodeSpec> both = composite;
  both.insert(both.end(), plain.begin(), plain.end());
  const std::string asked = "|192.168.1.20|fe80::1|VXPRINTER";
  const Case cases[] = {
      {"composite IPP printer", composite, false, {"VX ZX5531B7 Series|USB001" + asked}},
      {"non-composite IPP printer", {IppDevice(u"USB\\VID_2B5D&PID_0110\\N1", {4, 2}, u"P1")}, false,
       {"VX ZX5531B7 Series|USB001" + asked}},
      {"PI_ device", {IppDevice(u"USB\\VID_2B5D&PID_0110&MI_00\\7&PI_1", {4, 2}, u"P1")}, false, {}},
      {"IPP find stops the plain class", both, false, {"VX ZX5531B7 Series|USB001" + asked}},
      {"plain class printer", plain, false, {"VX ZX5531C4 Series|USB001" + asked}},
      {"#dot4# path", {plain[0], dot4}, false, {}},
      {"jobs queued", plain, true, {"VX ZX5531C4 Series|USB001|||"}},
      {"nothing plugged", {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTest::SetUp();
    devtest::PlugAll(c.devices);
    if (c.printerHasJobs) {
      ASSERT_TRUE(plat::CreateTestPrinter(u"Busy", u"VX ZX5531C4 Series", u"USB001"));
      plat::HoldPrintQueue(u"Busy", true);
      ASSERT_NE(plat::QueueTestJob(u"Busy", u"page", nullptr, 0), 0u);
    }
    plat::JournalClear();
    std::vector<std::string> got;
    for (const PrinterRecord& r : Pass())
      got.push_back(plat::Utf8(r.modelKey) + "|" + plat::Utf8(r.portName) + "|" + plat::Utf8(r.ipv4) + "|" +
                    plat::Utf8(r.ipv6) + "|" + plat::Utf8(r.hostName));
    EXPECT_EQ(got, c.records);
    bool wrote = false;
    for (const auto& e : plat::JournalEntries("usb")) wrote |= e.text.rfind("write ", 0) == 0;
    EXPECT_EQ(wrote, !c.records.empty() && !c.printerHasJobs) << "only idle printers are asked";
    if (c.printerHasJobs) plat::HoldPrintQueue(u"Busy", false);
  }
}

// The controls each opened IPP-over-USB interface was sent, by path.
std::map<std::string, std::vector<std::string>> ControlsByDevice() {
  std::map<std::string, std::vector<std::string>> out;
  std::string open;
  for (const auto& e : plat::JournalEntries("usb")) {
    if (e.text.rfind("open ", 0) == 0) open = e.text.substr(5);
    if (e.text.rfind("control ", 0) == 0) out[open].push_back(e.text.substr(8));
  }
  return out;
}

// The host name a printer reports over USB may become a port's name: one
// that is no host name, or one too long for the record's 31 characters, is
// not kept, and the addresses still are.
TEST_F(UsbSearch, AReportedHostNameThatIsNoHostNameIsNotKept) {
  const struct {
    const char* reported;
    const char* kept;
  } cases[] = {
      {"VX-PRINTER.lan", "VX-PRINTER.lan"},
      {"h,COM1:,x", ""},
      {"h\\Ports\\y", ""},
      {"two words", ""},
      {"printer-second-floor.office.exa", "printer-second-floor.office.exa"},
      {"printer-second-floor.office.example.com", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    DeviceTest::SetUp();
    plat::PrinterScript script;
    script.hostName = c.reported;
    plat::SetPrinterScript(u"P2", script);
    devtest::PlugAll(devtest::PlainPrinter(u"SN2", u"P2"));
    std::vector<PrinterRecord> found = Pass();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(plat::Utf8(found[0].hostName), c.kept);
    EXPECT_EQ(plat::Utf8(found[0].ipv4), "192.168.1.20");
  }
}

TEST_F(UsbSearch, ProtocolSwitchAndChildDevice) {
  plat::PrinterScript refused;
  refused.refuseOpen = true;
  plat::SetPrinterScript(u"P3", refused);
  devtest::PlugAll({IppDevice(u"USB\\VID_2B5D&PID_0110\\IPP4", {4, 2}, u"P1"),
                    IppDevice(u"USB\\VID_2B5D&PID_0110\\IPP2", {2}, u"P2"),
                    IppDevice(u"USB\\VID_2B5D&PID_0110&MI_00\\7&PI_1", {4, 2}, u"P2"),
                    IppDevice(u"USB\\VID_2B5D&PID_0110\\LOCKED", {4, 2}, u"P3")});
  ASSERT_TRUE(IsSupportIPPOverUSB());
  plat::JournalClear();
  JudgeCurrentPrinterCode();
  auto controls = ControlsByDevice();
  std::string p4 = plat::Utf8(plat::DeviceInterfacePath(u"USB\\VID_2B5D&PID_0110\\IPP4", plat::kIppUsbInterface));
  std::string p2 = plat::Utf8(plat::DeviceInterfacePath(u"USB\\VID_2B5D&PID_0110\\IPP2", plat::kIppUsbInterface));
  EXPECT_EQ(controls[p4], (std::vector<std::string>{"0x220044", "0x220048", "0x22005C"}));
  EXPECT_EQ(controls[p2], (std::vector<std::string>{"0x220044", "0x22005C"}));
  EXPECT_EQ(controls.size(), 2u) << "the PI_ device is left alone";
  EXPECT_TRUE(Traced("JudgeCurrentPrinterCode CreteFile Fail,ErrNum = 5"));
}

class UsbSearchPage : public UsbSearch {
 protected:
  // The page on a window of its own, shown or hidden.
  void MakePage(bool visible) {
    page_ = std::make_unique<CDlg_InstallOneKey>(&frame_);
    HWND hwnd = CreateWindowExW(0, u"Static", u"", WS_POPUP | (visible ? WS_VISIBLE : 0), 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_TRUE(hwnd);
    ASSERT_TRUE(page_->SubclassWindow(hwnd));
  }
  void TearDown() override {
    if (page_ && page_->m_hWnd) page_->DestroyWindow();
    page_.reset();
    UsbSearch::TearDown();
  }
  // Runs one pass on the search thread; the number of results posted.
  int RunThread() {
    frame_.m_bUsbSearchRunning = 1;
    EXPECT_TRUE(page_->CreateSearchUSBThread());
    EXPECT_EQ(WaitForSingleObject(page_->m_hSearchUsbThread, INFINITE), WAIT_OBJECT_0);
    int posted = 0;
    MSG msg;
    while (PeekMessageW(&msg, page_->m_hWnd, WM_USB_SEARCH_DONE, WM_USB_SEARCH_DONE, PM_REMOVE)) ++posted;
    return posted;
  }
  CDlg_MainManage frame_;
  std::unique_ptr<CDlg_InstallOneKey> page_;
};

TEST_F(UsbSearchPage, PassReplacesTheListUnderTheMutexAndPostsOnceFoundOrNot) {
  for (bool plugged : {true, false}) {
    SCOPED_TRACE(plugged ? "a printer" : "none");
    DeviceTest::SetUp();
    if (plugged) devtest::PlugAll(devtest::CompositePrinter(u"C1", u"P1"));
    MakePage(true);
    frame_.m_UsbPrinters.assign(2, PrinterRecord{});  // from an earlier pass
    plat::JournalClear();
    EXPECT_EQ(RunThread(), 1);
    ASSERT_EQ(frame_.m_UsbPrinters.size(), plugged ? 1u : 0u);
    EXPECT_EQ(frame_.m_bUsbSearchRunning, 1) << "a visible page's handler clears it";
    std::vector<std::string> lock;
    for (const std::string& l : DebugLines())
      if (l.find("[]CDlg_InstallOneKey::SearchUSBDevice") == 0) lock.push_back(l);
    EXPECT_EQ(lock, (std::vector<std::string>{"[]CDlg_InstallOneKey::SearchUSBDevice: Waiting Mutex\r\n",
                                              "[]CDlg_InstallOneKey::SearchUSBDevice: Get Mutex\r\n",
                                              "[]CDlg_InstallOneKey::SearchUSBDevice: Release Mutex\r\n"}));
    page_->DestroyWindow();
    page_.reset();
  }
}

TEST_F(UsbSearchPage, HiddenPageHasItsRunningFlagClearedByTheThread) {
  MakePage(false);
  EXPECT_EQ(RunThread(), 1);
  EXPECT_EQ(frame_.m_bUsbSearchRunning, 0);
}

TEST_F(UsbSearch, OfflineReset) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Off", u"VX ZX5531C4 Series", u"USB001"));
  auto attributes = [](const char16_t* name) {
    HANDLE p = nullptr;
    WCHAR n[64];
    wcscpy_s(n, 64, name);
    EXPECT_TRUE(OpenPrinterW(n, &p, nullptr));
    DWORD needed = 0;
    GetPrinterW(p, 2, nullptr, 0, &needed);
    std::vector<BYTE> b(needed);
    EXPECT_TRUE(GetPrinterW(p, 2, b.data(), needed, &needed));
    DWORD a = reinterpret_cast<PRINTER_INFO_2W*>(b.data())->Attributes;
    ClosePrinter(p);
    return a;
  };
  DWORD before = attributes(u"Off");
  SetPrinterOfflineReset(u"Off");
  EXPECT_TRUE(Traced("SetPrinterOfflineReset No offline"));
  EXPECT_EQ(attributes(u"Off"), before);

  {
    HANDLE p = nullptr;
    WCHAR n[] = u"Off";
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(n, &p, &d));
    DWORD needed = 0;
    GetPrinterW(p, 2, nullptr, 0, &needed);
    std::vector<BYTE> b(needed);
    ASSERT_TRUE(GetPrinterW(p, 2, b.data(), needed, &needed));
    reinterpret_cast<PRINTER_INFO_2W*>(b.data())->Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
    ASSERT_TRUE(SetPrinterW(p, 2, b.data(), 0));
    ClosePrinter(p);
  }
  ASSERT_TRUE(attributes(u"Off") & PRINTER_ATTRIBUTE_WORK_OFFLINE);
  SetPrinterOfflineReset(u"Off");
  EXPECT_FALSE(attributes(u"Off") & PRINTER_ATTRIBUTE_WORK_OFFLINE);
  EXPECT_TRUE(Traced("SetPrinterOfflineReset reset offline"));

  plat::JournalClear();
  SetPrinterOfflineReset(u"No Such Printer");
  EXPECT_TRUE(Traced("OpenPrinter Fail"));
  EXPECT_FALSE(Traced("GetPrinter Fail"));
}

}  // namespace
