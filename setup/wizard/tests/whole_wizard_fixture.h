// Whole wizard runs: the printer-only test package placed as an installer
// disc on drive D: (the wizard's compiled language and image modules in place
// of its text ones), the drivers' files where the spooler takes them from,
// and the PC in a network namespace of its own, so that the one-click page's
// network search talks only to the peers a test starts beside it. The frame
// shows every page, the install page included, from the licence on.
#pragma once

#include <plat/devices.h>
#include <plat/services.h>
#include <plat/spooler.h>
#include <testnet.h>

#include <string>
#include <vector>

#include "agreement.h"
#include "devices_fixture.h"
#include "install_complete.h"
#include "install_one_key.h"
#include "net_search.h"
#include "package_fixture.h"
#include "package_printer.h"
#include "wizard_fixture.h"
#include "word_size.h"

namespace wizard_test {

// The package's printer INF: the model of the USB printing class id, with
// the driver files the driver store keeps with it.
inline std::string WholeWizardInf() {
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
         "ClassGuid={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n\r\n"
         "[Manufacturer]\r\n%Mfg% = Models, NTamd64, NTx86\r\n\r\n[Models.NTamd64]\r\n"
         "\"VX ZX5531B7 Series\" = Model.Install, USBPRINT\\VXZX5531B7-series016D\r\n[Models.NTx86]\r\n"
         "\"VX ZX5531B7 Series\" = Model.Install, USBPRINT\\VXZX5531B7-series016D\r\n"
         "\r\n[Model.Install]\r\nDriverFile=ZX5531B7dr.dll\r\nConfigFile=prnui.dll\r\n\r\n"
         "[SourceDisksNames]\r\n1 = %Disk%\r\n\r\n[SourceDisksFiles]\r\nZX5531B7dr.dll = 1,x64\r\nprnui.dll = 1,x64\r\n\r\n"
         "[Strings]\r\nMfg=\"Veltrix\"\r\nDisk=\"Driver disc\"\r\n";
}

using setup_test::PackagePrinterOnUsb001;

class WholeWizardTest : public WizardTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(net_.ok());
    WizardTest::SetUp();
    std::error_code ec;
    fs::remove(plat::MachineRoot() + "/devices/state", ec);
    plat::SetMachineSetting("OsVersion", "6.1.7601");
    plat::SetMachineSetting("ProductType", "1");
    PlacePackage();
    setup_test::PlaceDriverFiles();
    plat::ServiceDefinition sti;
    sti.name = u"stisvc";
    sti.state = SERVICE_RUNNING;
    plat::DefineService(sti);
    ASSERT_TRUE(net_.AddNamespace("pc"));
  }
  void TearDown() override {
    WizardTest::TearDown();
    UnbindNeighbourTableReaders();
    if (entered_) net_.Leave();
  }
  // The printer-only package at the root of D:, with `edits` (from, to)
  // made to its configuration.
  void PlacePackage(const std::vector<std::pair<std::string, std::string>>& edits = {}) {
    fs::copy(fs::path(VX_SETUP_FIXTURES) / "printer", OnDrive('d', ""),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::string config = setup_test::ReadFileText(OnDrive('d', "Setup/SetupCFG.xml"));
    // The driver-package library is staged with the driver.
    edits_ = edits;
    edits_.push_back({"<sourcefolder2temp>\\Driver</sourcefolder2temp>",
                      "<sourcefolder2temp>\\Driver</sourcefolder2temp>"
                      "<sourcefolder2temp>\\Setup\\%Systembit%</sourcefolder2temp>"});
    for (const auto& [from, to] : edits_) {
      size_t at = config.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      config.replace(at, from.size(), to);
    }
    WriteBytes(OnDrive('d', "Setup/SetupCFG.xml"), config);
    WriteBytes(OnDrive('d', ForWordSize("Setup/Lang/x64/SetupEN.dll")), ModuleBytes("english"));
    WriteBytes(OnDrive('d', ForWordSize("Setup/Bmprcx64.dll")), ModuleBytes("image"));
    WriteBytes(OnDrive('d', "Driver/ZX5531B7.inf"), WholeWizardInf());
    fs::copy_file(VX_DIFX_MODULE, OnDrive('d', ForWordSize("Setup/x64/DIFxAPI.dll")), fs::copy_options::overwrite_existing);
  }
  // Moves the test into the PC's namespace; the frame's threads follow it.
  void EnterPc() {
    ASSERT_TRUE(net_.Enter("pc"));
    entered_ = true;
  }
  static void KeepAboveOwner(HWND popup) {
    SetWindowPos(popup, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  static std::u16string TextOf(HWND hwnd) {
    WCHAR text[1024] = {};
    GetWindowTextW(hwnd, text, 1024);
    return text;
  }
  // Agrees to the licence as the frame first shows it; the one-click page
  // follows.
  static void Agree(CDlg_MainManage& frame) {
    ASSERT_TRUE(frame.m_pAgreement);
    HWND licence = frame.m_pAgreement->m_hWnd;
    KeepAboveOwner(licence);
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(licence, IDC_LICENCE_AGREE)));
    ASSERT_EQ(frame.WizardState, kStateOneClick);
    ASSERT_TRUE(frame.m_pInstallOneKey);
  }
  // Waits for the install page to run and give way to the finished page.
  static void WaitForFinishedPage(CDlg_MainManage& frame) {
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame.WizardState == kStateFinished; }, 600000));
    plat::uitest::PumpUntilIdle();
    ASSERT_TRUE(frame.m_pInstallComplete && frame.m_pInstallComplete->IsWindowVisible());
  }
  // Waits for the one-click page's network search thread to end; the page
  // may already have collected its handle at the pass-end message.
  static bool NetSearchThreadEnded(CDlg_InstallOneKey& page) {
    return plat::uitest::PumpUntil(
        [&] { return !page.m_hSearchNetThread || WaitForSingleObject(page.m_hSearchNetThread, 0) == WAIT_OBJECT_0; },
        600000);
  }
  // The index of the first debug trace `text` at or after `from`; the
  // count of traces when there is none.
  static size_t TraceAt(const std::vector<plat::JournalEntry>& traces, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < traces.size(); ++i)
      if (traces[i].text == text) return i;
    return traces.size();
  }
  static std::u16string PackageVersion(const std::u16string& model) {
    WCHAR value[64] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, (u"Software\\Noviqo\\" + model).c_str(), u"CurrentVersion", RRF_RT_REG_SZ,
                     nullptr, value, &size) != ERROR_SUCCESS)
      return u"<none>";
    return value;
  }
  // Runs the frame with `body` at its first idle moment; a body that stops
  // on a fatal failure leaves the frame open, which is closed then.
  static void RunFrame(CDlg_MainManage& frame, const std::function<void(HWND)>& body) {
    plat::uitest::OnModalIdle([&frame, body](HWND dialog) {
      body(dialog);
      if (::testing::Test::HasFatalFailure() && IsWindow(dialog)) {
        frame.WizardState = kStateFinished;
        SendMessageW(dialog, WM_CLOSE, 0, 0);
      }
    });
    frame.DoModal();
  }
  static std::string Png(const std::string& name) { return plat::MachineRoot() + "/" + name + ".png"; }

  plat::testnet::Network net_;
  bool entered_ = false;
  std::vector<std::pair<std::string, std::string>> edits_;
};

}  // namespace wizard_test
