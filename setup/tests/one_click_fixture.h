// The wizard's connection pages on the test package: a package with USB
// models of every connection type, its printer INF and network platform
// words, a frame that records the pages it is asked for (the install and
// Wi-Fi progress pages are only recorded, so that a route is checked up to
// the page it opens), and helpers that plug printers and wait for searches.
#pragma once

#include <plat/devices.h>
#include <plat/failcall.h>
#include <plat/files.h>
#include <plat/gditest.h>

#include <string>
#include <vector>

#include "agreement.h"
#include "devices_fixture.h"
#include "install_for_all.h"
#include "install_one_key.h"
#include "wizard_fixture.h"
#include "word_size.h"

namespace wizard_test {

// The package: the models of all connection types; the two plugged test
// printers report "VX ZX5531B7 Series".
inline std::string OneClickConfig(const std::string& extra = "") {
  std::string config = WizardConfig();
  const std::string models = R"(<MODEL>
    <Model_Info type="4">VX ZX5531B7 Series</Model_Info>
    <Model_Info type="1">VX ZX1100 Series</Model_Info>
    <Model_Info type="2">VX ZX2200 Series</Model_Info>
    <Model_Info type="11">VX ZX9900 Series</Model_Info>
  </MODEL>)";
  config.replace(config.find("<MODEL>"), config.find("</MODEL>") + 8 - config.find("<MODEL>"), models);
  config.replace(config.find("</SERTUP_INFO>"), 0, R"(  <USB>
    <USB_Info ID="VX ZX5531B7 Series">USB\VID_2B5D&amp;PID_0110</USB_Info>
    <USB_Info ID="VX ZX2200 Series">USB\VID_2B5D&amp;PID_0220</USB_Info>
  </USB>
  <INF><Infinpackage ID="PRINTER">Driver\%Systembit%\printer.inf</Infinpackage></INF>
  <SCINF><InfPath ID="VX ZX5531B7 Series">Driver\%Systembit%\scanner.inf</InfPath></SCINF>
  <NETPLATFORM>
    <Nettype>0</Nettype>
    <NetPrinter ID="VX ZX5531B7 Series">1</NetPrinter>
  </NETPLATFORM>
)" + extra);
  return config;
}

// A package printer of another model ("VX ZX2200 Series").
inline std::vector<plat::DeviceNodeSpec> OtherModelPrinter(const std::u16string& serial, const std::u16string& printer) {
  plat::DeviceNodeSpec n;
  n.instanceId = u"USB\\VID_2B5D&PID_0220\\" + serial;
  n.hardwareIds = {u"USB\\VID_2B5D&PID_0220"};
  n.interfaces = {{plat::kUsbPrintInterface, {}, 0, {2}}};
  n.printer = printer;
  return {n};
}

// The frame with the pages it was asked for; the install page (6) and the
// Wi-Fi progress page (3) are recorded only.
class RecordingFrame : public CDlg_MainManage {
 public:
  using CDlg_MainManage::CDlg_MainManage;
  void ShowPage(int state) override {
    shown.push_back(state);
    if (state != kStateInstalling && state != kStateWifiProgress) CDlg_MainManage::ShowPage(state);
  }
  std::vector<int> shown;
};

inline NetPrintInfo NetFind(const char16_t* model, const char16_t* address, const char16_t* host = u"") {
  NetPrintInfo n;
  wcscpy_s(n.printerModel, 256, model);
  wcscpy_s(n.address, 256, address);
  wcscpy_s(n.hostName, 256, host);
  wcscpy_s(n.modelKey, 256, model);
  wcscpy_s(n.macText, 20, u"none");
  return n;
}

inline PrinterRecord UsbFind(const char16_t* model, const char16_t* port) {
  PrinterRecord r;
  wcscpy_s(r.modelKey, 260, model);
  wcscpy_s(r.portName, 256, port);
  return r;
}

class ConnectionPageTest : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    std::error_code ec;
    fs::remove(plat::MachineRoot() + "/devices/state", ec);
    WritePackage(OneClickConfig());
    WriteBytes(OnDrive('d', ForWordSize("Driver/x64/printer.inf")), "[Version]\r\n");
    plat::SetPrinterScript(u"P1", {});
    plat::SetPrinterScript(u"P2", {});
    plat::JournalClear();
  }
  // The stop event was set: it is still signalled, or the network-change
  // monitor, which waits on it, took it and ended.
  static bool StopSignalled(CDlg_MainManage& frame) {
    if (WaitForSingleObject(frame.m_hStopSearchEvent, 0) == WAIT_OBJECT_0) return true;
    CDlg_InstallOneKey* page = frame.m_pInstallOneKey;
    return page && page->m_hNetMonitorThread && WaitForSingleObject(page->m_hNetMonitorThread, 5000) == WAIT_OBJECT_0;
  }
  // Waits for the USB search that showing the one-click page started.
  static void WaitForUsbSearch(CDlg_MainManage& frame) {
    EXPECT_TRUE(plat::uitest::PumpUntil([&] { return !frame.m_bUsbSearchRunning; }, 60000));
    plat::uitest::PumpUntilIdle();
  }
  // Runs `body` on the one-click page as the licence's agree leaves it,
  // after its first USB search; then closes the frame.
  void OnOneClick(RecordingFrame& frame, const std::function<void(CDlg_InstallOneKey&, HWND)>& body) {
    OnPage(frame, kStateOneClick, [&](HWND dialog) {
      ASSERT_TRUE(frame.m_pInstallOneKey);
      WaitForUsbSearch(frame);
      body(*frame.m_pInstallOneKey, dialog);
    });
  }
  // The same on the connection-type page.
  void OnConnectionType(RecordingFrame& frame, const std::function<void(CDlg_InstallForAll&, HWND)>& body) {
    OnPage(frame, kStateConnectionType, [&](HWND dialog) {
      ASSERT_TRUE(frame.m_pInstallForAll);
      plat::uitest::PumpUntilIdle();
      body(*frame.m_pInstallForAll, dialog);
    });
  }
  // Leaves the licence page for the page of `state`, runs `body`, closes the frame.
  void OnPage(RecordingFrame& frame, int state, const std::function<void(HWND)>& body) {
    plat::uitest::OnModalIdle([&](HWND dialog) {
      frame.m_pAgreement->ShowWindow(SW_HIDE);
      frame.WizardState = state;
      frame.ShowPage(state);
      body(dialog);
      frame.WizardState = kStateFinished;
      SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    frame.DoModal();
  }
  static std::string Png(const std::string& name) { return plat::MachineRoot() + "/" + name + ".png"; }
};

}  // namespace wizard_test
