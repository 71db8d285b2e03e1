// The one-click page's install routes, pressed as a user presses them with
// the finds in the frame's lists, and the checks every installation passes
// first: the driver files and the free space of the Windows drive.
#include <plat/process.h>

#include "one_click_fixture.h"
#include "select_printer.h"
#include "show_wait.h"
#include "wifi_input.h"
#include "word_size.h"

namespace {

using namespace wizard_test;

// The 64-bit type carries over to the products below. The space limit in the tests, 200 * kMiB, is
// 209715200 bytes, and a case one byte under it must be told apart.
constexpr uint64_t kMiB = 1024 * 1024;

// Returns only after the message loop has run dry, so a caller can check the outcome on its next
// line. A button id of 0 takes the posted way even on a visible page, because there is no control
// to click.
void Press(CDlg_InstallOneKey& page, int button) {
  // A hidden page's button is pressed as the page's own posted click presses it.
  if (page.IsWindowVisible() && button) {
    // A fatal assertion in a helper leaves only the helper. When the click fails, the pump below
    // is skipped and the calling test runs on with its own checks.
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, button)));
  } else {
    // The high word of wParam stays 0, which is BN_CLICKED, so the page's command handler sees an
    // ordinary click. The message is posted, so the handler runs inside the pump below and not on
    // this line.
    PostMessageW(page.m_hWnd, WM_COMMAND, static_cast<WPARAM>(button), 0);
  }
  plat::uitest::PumpUntilIdle();
}

// In the network-change monitor's place: waits for the stop event and ends.
DWORD WINAPI EndAtStop(LPVOID frame) {
  // The wait has no time limit. The event must be unset when the thread starts, and the frame must
  // live until the thread has ended.
  WaitForSingleObject(static_cast<CDlg_MainManage*>(frame)->m_hStopSearchEvent, INFINITE);
  return 0;
}

class RouteTest : public ConnectionPageTest {
 protected:
  // A search that runs and whose first pass has not ended. The showing's own
  // search threads end first: their passes rewrite the lists and the network
  // state a test sets, and a pass that ends during a route collects the
  // monitor the stop check looks for. A stand-in ends at the stop as it does.
  static void Searching(CDlg_MainManage& frame) {
    // The page may be null, and then only the frame's own search state is set. Otherwise the stop
    // comes first and the threads are collected after it, so that they have been told to end
    // before anything waits for them.
    CDlg_InstallOneKey* page = frame.m_pInstallOneKey;
    frame.StopNetworkSearch();
    if (page) {
      page->CollectNetThreads();
      plat::uitest::PumpUntilIdle();  // the ended pass's updates
      // Cleared only after the pump, so that no late update of the ended pass can change it again.
      // A test that wants the pass to count as finished sets it back to 1 itself.
      page->m_bNetPassDone = 0;
    }
    frame.m_bNetSearchRunning = 1;
    ResetEvent(frame.m_hStopSearchEvent);
    if (page) page->m_hNetMonitorThread = CreateThread(nullptr, 0, EndAtStop, &frame, 0, nullptr);
  }
  // Counterpart of Searching, which left the flag at 1 and the event unset: both checks can hold
  // only if the route has stopped the search since. It says nothing of use in a test that did not
  // call Searching first.
  void ExpectStopped(CDlg_MainManage& frame) {
    EXPECT_EQ(frame.m_bNetSearchRunning, 0);
    EXPECT_TRUE(StopSignalled(frame));
  }
};

// The button is pressed twice on the same page. The first press finds no USB printer and must
// leave page, list of shown states and search as they were; the second finds two and must queue
// both, clear the network targets and start the installation.
TEST_F(RouteTest, UsbButtonInstallsEveryConnectedPrinter) {
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    Searching(frame);
    Press(page, IDC_OK_USB_BUTTON);
    EXPECT_EQ(frame.shown.size(), 1u);
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_EQ(frame.m_bNetSearchRunning, 1);

    frame.m_UsbPrinters = {UsbFind(u"VX ZX2200 Series", u"USB002"), UsbFind(u"VX ZX5531B7 Series", u"USB001")};
    frame.m_NetInstallTargets.resize(1);  // left from an earlier route
    Press(page, IDC_OK_USB_BUTTON);
    EXPECT_EQ(frame.shown.back(), kStateInstalling);
    EXPECT_EQ(frame.WizardState, kStateInstalling);
    EXPECT_EQ(frame.ConnectionKind, kConnectionUsb);
    EXPECT_EQ(frame.m_bUsbPrinterFound, 1);
    // A fatal check, because the next line indexes the second target. Targets keep the order of
    // the finds: the second is the one on USB001, while the frame's model key is that of the
    // first, VX ZX2200 Series.
    ASSERT_EQ(frame.m_UsbInstallTargets.size(), 2u);
    EXPECT_EQ(std::u16string(frame.m_UsbInstallTargets[1].portName), u"USB001");
    EXPECT_EQ(std::u16string(frame.m_ModelKey), u"VX ZX2200 Series");
    EXPECT_TRUE(frame.m_NetInstallTargets.empty());
    EXPECT_FALSE(page.IsWindowVisible());
    ExpectStopped(frame);
    EXPECT_TRUE(Traced("[]CDlg_InstallOneKey::OnBnClickedButtonUsb: Release Mutex\r\n"));
  });
}

TEST_F(RouteTest, NetworkButtonInstallsOneFindOrOffersTheChoice) {
  const struct {
    std::vector<NetPrintInfo> finds;
    std::u16string address;
    bool vnetPort;
  } single[] = {
      // An SLP find with its host name, of a model whose platform word is "1".
      {{NetFind(u"VX ZX5531B7 Series", u"192.168.1.20", u"VXPRINTER")}, u"VXPRINTER", true},
      // An SNMP find has no host name; the package's word is "0".
      {{NetFind(u"VX ZX2200 Series", u"192.168.1.21")}, u"192.168.1.21", false},
  };
  for (const auto& c : single) {
    SCOPED_TRACE(plat::Utf8(c.address));
    RecordingFrame frame(nullptr, u"English");
    OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
      Searching(frame);
      frame.m_NetIPInfo = c.finds;
      Press(page, IDC_OK_NET_BUTTON);
      EXPECT_EQ(frame.shown.back(), kStateInstalling);
      EXPECT_EQ(frame.ConnectionKind, kConnectionNetwork);
      ASSERT_EQ(frame.m_NetInstallTargets.size(), 1u);
      const NetInstallTarget& t = frame.m_NetInstallTargets[0];
      EXPECT_EQ(std::u16string(t.address), c.address);
      EXPECT_EQ(std::u16string(t.printerName), c.finds[0].printerModel);
      EXPECT_EQ(std::u16string(t.modelKey), c.finds[0].modelKey);
      EXPECT_EQ(std::u16string(frame.m_ModelKey), c.finds[0].modelKey);
      if (c.vnetPort) {
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the port name begins with VNET. Whatever follows the prefix is left open.
        EXPECT_EQ(std::u16string(t.portName).rfind(u"VNET", 0), 0u) << plat::Utf8(t.portName);
      } else {
        EXPECT_EQ(t.portName[0], 0);
      }
      ExpectStopped(frame);
    });
  }

  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    Searching(frame);
    // Two finds leave the choice to the user. Until it is made nothing may be queued, the wizard's
    // state stays and the search runs on, but the frame's model key is already that of the first
    // find.
    frame.m_NetIPInfo = {NetFind(u"VX ZX2200 Series", u"192.168.1.21"), NetFind(u"VX ZX5531B7 Series", u"192.168.1.20")};
    Press(page, IDC_OK_NET_BUTTON);
    ASSERT_TRUE(frame.m_pSelectPrinter && frame.m_pSelectPrinter->IsWindowVisible());
    EXPECT_EQ(frame.m_pSelectPrinter->m_nMode, 1);
    EXPECT_EQ(std::u16string(frame.m_ModelKey), u"VX ZX2200 Series");
    EXPECT_EQ(frame.WizardState, kStateOneClick);
    EXPECT_EQ(frame.shown.size(), 1u);
    EXPECT_TRUE(frame.m_NetInstallTargets.empty());
    EXPECT_EQ(frame.m_bNetSearchRunning, 1);
  });
}

TEST_F(RouteTest, WifiButtonByWhatWasFound) {
  const PrinterRecord usb = UsbFind(u"VX ZX5531B7 Series", u"USB001");
  const NetPrintInfo net = NetFind(u"VX ZX2200 Series", u"192.168.1.40");
  {
    SCOPED_TRACE("nothing found");
    RecordingFrame frame(nullptr, u"English");
    OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
      // The page is hidden first, so Press posts the click, and a page that is visible afterwards
      // was shown again by the handler.
      page.ShowWindow(SW_HIDE);
      Press(page, IDC_OK_WIFI_BUTTON);
      EXPECT_TRUE(page.IsWindowVisible());
      EXPECT_EQ(frame.shown.size(), 1u);
    });
  }
  {
    SCOPED_TRACE("one wireless network printer");
    RecordingFrame frame(nullptr, u"English");
    OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
      frame.m_WifiIPInfo = {net};
      Press(page, IDC_OK_WIFI_BUTTON);
      EXPECT_EQ(frame.shown.back(), kStateInstalling);
      ASSERT_EQ(frame.m_NetInstallTargets.size(), 1u);
      EXPECT_EQ(std::u16string(frame.m_NetInstallTargets[0].address), u"192.168.1.40");
    });
  }
  {
    SCOPED_TRACE("one of each");
    RecordingFrame frame(nullptr, u"English");
    OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
      // One find in each list makes two in all, so the select page opens although neither list
      // alone offers a choice. Its mode is 2 here and 1 when the network button opens it.
      frame.m_WifiIPInfo = {net};
      frame.usbPrintWifi_Vec = {usb};
      Press(page, IDC_OK_WIFI_BUTTON);
      ASSERT_TRUE(frame.m_pSelectPrinter && frame.m_pSelectPrinter->IsWindowVisible());
      EXPECT_EQ(frame.m_pSelectPrinter->m_nMode, 2);
      EXPECT_EQ(frame.WizardState, kStateOneClick);
      EXPECT_EQ(frame.ConnectionKind, kConnectionNetwork);
    });
  }
  for (BYTE onWifi : {1, 0}) {
    SCOPED_TRACE(onWifi ? "one Wi-Fi USB printer, PC on Wi-Fi" : "one Wi-Fi USB printer, PC not on Wi-Fi");
    RecordingFrame frame(nullptr, u"English");
    OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
      Searching(frame);
      frame.usbPrintWifi_Vec = {usb};
      // Overrides the 0 that Searching set. With the pass finished the press acts at once; with 0
      // it would open the wait page, as the next test shows.
      page.m_bNetPassDone = 1;
      page.m_bOnWifi = onWifi;
      Press(page, IDC_OK_WIFI_BUTTON);
      // The printer is queued in both runs. What differs is the next step: on Wi-Fi the profile's
      // name serves as the SSID and the progress page follows with the search stopped; otherwise
      // the input page opens and the search goes on.
      ASSERT_EQ(frame.m_WifiTargets.size(), 1u);
      EXPECT_EQ(std::u16string(frame.m_WifiTargets[0].portName), u"USB001");
      EXPECT_FALSE(page.IsWindowVisible());
      if (onWifi) {
        EXPECT_EQ(frame.shown.back(), kStateWifiProgress);
        EXPECT_EQ(frame.WizardState, kStateWifiProgress);
        EXPECT_EQ(frame.m_WifiSetupMode, 1);
        EXPECT_EQ(frame.m_WifiSsid, frame.GetPcWifiProfileName());
        EXPECT_EQ(std::u16string(frame.m_ModelKey), u"VX ZX5531B7 Series");
        ExpectStopped(frame);
      } else {
        ASSERT_TRUE(frame.m_pWifiInput && frame.m_pWifiInput->IsWindowVisible());
        EXPECT_EQ(frame.WizardState, kStateOneClick);
        EXPECT_EQ(frame.m_WifiSetupMode, 0);
        EXPECT_EQ(frame.m_bNetSearchRunning, 1);
      }
    });
  }
}

TEST_F(RouteTest, WifiButtonBeforeTheFirstPassWaitsAndRunsAgainAtItsEnd) {
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    Searching(frame);
    frame.usbPrintWifi_Vec = {UsbFind(u"VX ZX5531B7 Series", u"USB001")};
    // The Wi-Fi state is set while the pass still counts as running, so the first press can only
    // be remembered: the pending flag goes up, the wait page covers the place and no target is
    // queued yet.
    page.m_bOnWifi = 1;
    Press(page, IDC_OK_WIFI_BUTTON);
    ASSERT_TRUE(frame.m_pShowWait && frame.m_pShowWait->IsWindowVisible());
    EXPECT_EQ(page.m_bWifiClickPending, 1);
    EXPECT_FALSE(page.IsWindowVisible());
    EXPECT_EQ(frame.shown.size(), 1u);
    EXPECT_TRUE(frame.m_WifiTargets.empty());

    Press(page, 0);  // nothing for another id
    // This update ends the pass as far as the page is concerned. The page then closes the wait
    // page and posts the remembered click to itself, and the one pump below carries both messages
    // through to the progress page.
    PostMessageW(page.m_hWnd, WM_NET_SEARCH_UPDATE, 10, 0);
    plat::uitest::PumpUntilIdle();
    EXPECT_TRUE(Traced("Close Wait Dialog and Send Push Wifi Button Message."));
    EXPECT_FALSE(frame.m_pShowWait->IsWindowVisible());
    EXPECT_EQ(page.m_bWifiClickPending, 0);
    EXPECT_EQ(frame.shown.back(), kStateWifiProgress);
    EXPECT_EQ(frame.m_WifiTargets.size(), 1u);
    ExpectStopped(frame);
  });
}

TEST_F(RouteTest, AFailedCheckTakesTheQueuedPrinterOutAgain) {
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    Searching(frame);
    frame.m_NetIPInfo = {NetFind(u"VX ZX2200 Series", u"192.168.1.21")};
    // 10 MiB lies under the 200 MiB the check asks for. The answer to its message box has to be
    // scripted before the press, since the box opens inside it.
    plat::SetDriveFreeSpace('C', 10 * kMiB);
    plat::ScriptMessageBox(IDOK);
    Press(page, IDC_OK_NET_BUTTON);
    EXPECT_TRUE(frame.m_NetInstallTargets.empty());
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_EQ(frame.shown.size(), 1u);
    EXPECT_EQ(frame.m_bNetSearchRunning, 1);
    // The second press finds enough space. Exactly one target then shows that the failed attempt
    // left none behind: a leftover would make it two.
    plat::SetDriveFreeSpace('C', 500 * kMiB);
    Press(page, IDC_OK_NET_BUTTON);
    EXPECT_EQ(frame.m_NetInstallTargets.size(), 1u);
    EXPECT_EQ(frame.shown.back(), kStateInstalling);
  });
}

TEST_F(RouteTest, FindsWhoseTextsFillTheirFieldsAreCutNotOverrun) {
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    NetPrintInfo full;
    const std::u16string longText(255, u'\x6253');
    // The 255 characters and their terminator fill the 256 places exactly. The loop goes over
    // pointers to the arrays of the one record, so each copy lands in the record itself.
    for (WCHAR* field : {full.printerModel, full.address, full.hostName, full.modelKey}) wcscpy_s(field, 256, longText.c_str());
    frame.m_NetIPInfo = {full};
    Press(page, IDC_OK_NET_BUTTON);
    ASSERT_EQ(frame.m_NetInstallTargets.size(), 1u);
    const NetInstallTarget& t = frame.m_NetInstallTargets[0];
    EXPECT_EQ(std::u16string(t.address), longText);
    EXPECT_EQ(std::u16string(t.printerName), longText);
    // Address and printer name keep all 255 characters, while the frame's model key is cut to the
    // first 199.
    EXPECT_EQ(std::u16string(frame.m_ModelKey), longText.substr(0, 199));
  });
}

class PrerequisiteTest : public ConnectionPageTest {
 protected:
  // The check's outcome: 1 passed, 0 failed, -(exit code) when it ended the process.
  static int Check(CDlg_MainManage& frame) {
    // The check can end the whole process, which the platform layer turns into an exception here.
    // Catching it lets one table hold all three outcomes; an exit code of 1 comes back as -1.
    try {
      return frame.CheckInstallPrerequisites() ? 1 : 0;
    } catch (const plat::ProcessExit& exit) {
      return -static_cast<int>(exit.code);
    }
  }
};

TEST_F(PrerequisiteTest, DriverFilesAndDiskSpace) {
  const std::string mfp = "<MultiFunc><Type>1</Type></MultiFunc>";
  const struct {
    const char* name;
    bool multifunction, printerInf, scannerInf;
    uint64_t freeBytes;
    DWORD spaceError;
    int result;
    // Caption, text and flags in hex, joined by bars. A driver file that is not there gives the
    // warning icon, 00000030, and ends the process; too little space gives a plain box, 00000000,
    // and a failed check.
    std::string box;  // "" none
  } cases[] = {
      {"all there", true, true, true, 500 * kMiB, 0, 1, ""},
      {"printer INF missing", false, false, true, 500 * kMiB, 0, -1,
       "English Setup|printer.infEnglish:  is missing|00000030"},
      {"scanner INF missing, multifunction", true, true, false, 500 * kMiB, 0, -1,
       "English Setup|scanner.infEnglish:  is missing|00000030"},
      {"scanner INF missing, printer only", false, true, false, 500 * kMiB, 0, 1, ""},
      {"exactly 200 MiB", false, true, true, 200 * kMiB, 0, 1, ""},
      {"one byte less", false, true, true, 200 * kMiB - 1, 0, 0,
       "English Setup|C:English:  has too little space: keep at least 200M free.|00000000"},
      {"space unknown", false, true, true, 0, ERROR_NOT_READY, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string config = OneClickConfig();
    // The replacement removes as many characters as it puts in, so the element in the
    // configuration must be as long as the new one, or its neighbour would be damaged.
    if (c.multifunction) config.replace(config.find("<MultiFunc>"), mfp.size(), mfp);
    WritePackage(config);
    // Both files are written or removed anew in each case, because the test drive keeps what the
    // case before left on it.
    if (c.printerInf)
      WriteBytes(OnDrive('d', ForWordSize("Driver/x64/printer.inf")), "[Version]\r\n");
    else
      fs::remove(OnDrive('d', ForWordSize("Driver/x64/printer.inf")));
    if (c.scannerInf)
      WriteBytes(OnDrive('d', ForWordSize("Driver/x64/scanner.inf")), "[Version]\r\n");
    else
      fs::remove(OnDrive('d', ForWordSize("Driver/x64/scanner.inf")));
    if (c.spaceError)
      plat::SetDriveSpaceError('C', c.spaceError);
    else
      plat::SetDriveFreeSpace('C', c.freeBytes);
    plat::JournalClear();
    // An answer is scripted only where a box is expected, and the journal was cleared just before,
    // so the count below holds this case's boxes alone.
    if (!c.box.empty()) plat::ScriptMessageBox(IDOK);
    CDlg_MainManage frame(nullptr, u"English");
    wcscpy_s(frame.m_ModelKey, 260, u"VX ZX5531B7 Series");
    EXPECT_EQ(Check(frame), c.result);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), c.box.empty() ? 0u : 1u);
    if (!c.box.empty()) {
      EXPECT_EQ(boxes[0].text, c.box);
    }
    plat::ClearDriveSpace('C');
    AfxSetResourceHandle(nullptr);
  }
}

TEST_F(PrerequisiteTest, BoxesReadRightToLeftForArabic) {
  plat::SetDriveFreeSpace('C', 1 * kMiB);
  plat::ScriptMessageBox(IDOK);
  {
    CDlg_MainManage frame(nullptr, u"Arabic");
    EXPECT_EQ(Check(frame), 0);
  }
  // The drive still has only 1 MiB free, yet the outcome is now -1 and not 0: the driver files are
  // checked before the space, and their box is the only one this second frame shows.
  fs::remove(OnDrive('d', ForWordSize("Driver/x64/printer.inf")));
  plat::ScriptMessageBox(IDOK);
  {
    CDlg_MainManage frame(nullptr, u"Arabic");
    EXPECT_EQ(Check(frame), -1);
  }
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // The last eight characters are the box's flags. 00180000 is MB_RIGHT with MB_RTLREADING, and
  // the second box adds the warning icon's 30 to them.
  EXPECT_EQ(boxes[0].text.substr(boxes[0].text.size() - 8), "00180000");
  EXPECT_EQ(boxes[1].text.substr(boxes[1].text.size() - 8), "00180030");
}

}  // namespace
