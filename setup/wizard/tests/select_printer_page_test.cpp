// The select printer page, opened by the one-click page's buttons as a user
// opens it: the modes and the radio pair, one USB printer at most, the
// targets of the checked network printers, the Wi-Fi set-up of the checked
// USB printer, and the refresh that each search result brings while the
// page is up.
#include <plat/files.h>

#include "net_printer_rows.h"
#include "select_printer.h"
#include "wifi_input.h"
#include "wifi_pages_fixture.h"

namespace {

using namespace wizard_test;

// Scales the free space given to drive C: in the target test, where 10 of these make the check
// behind OK fail and 500 let it pass.
constexpr uint64_t kMiB = 1024 * 1024;

class SelectPrinterTest : public WifiPagesTest {
 protected:
  // The one-click page with its searches stopped and the lists as given,
  // then a press on `button`, which opens the select page.
  void OnSelect(RecordingFrame& frame, int button, const std::vector<NetPrintInfo>& wired,
                const std::vector<NetPrintInfo>& wireless, const std::vector<PrinterRecord>& usb,
                const std::function<void(CDlg_SelectPrinter&, CDlg_InstallOneKey&)>& body) {
    // The body runs inside this callback while both pages exist. A failed ASSERT in the callback
    // returns from the callback alone, so code that a test places after OnSelect still runs.
    OnOneClick(frame, [&](CDlg_InstallOneKey& oneClick, HWND) {
      // The search is stopped and its threads collected before the lists are filled, so that a
      // late result cannot replace what the test put there.
      frame.StopNetworkSearch();
      oneClick.CollectNetThreads();
      frame.m_NetIPInfo = wired;
      frame.m_WifiIPInfo = wireless;
      frame.usbPrintWifi_Vec = usb;
      frame.m_bNetSearchRunning = 1;  // as if the search went on
      // The stop event must agree with the running flag set above. Tests later expect that flag to
      // be 0 after an accepted OK, which proves something only because it starts here as 1.
      ResetEvent(frame.m_hStopSearchEvent);
      oneClick.m_bNetPassDone = 1;
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(oneClick.m_hWnd, button)));
      plat::uitest::PumpUntilIdle();
      // The pointer is checked before it is dereferenced below; if the page did not open, the body
      // is skipped.
      ASSERT_TRUE(frame.m_pSelectPrinter && frame.m_pSelectPrinter->IsWindowVisible());
      body(*frame.m_pSelectPrinter, oneClick);
    });
  }
  // RDW_UPDATENOW paints the page and its children before the call returns, and the pump then
  // handles messages that the painting left in the queue. Call it before reading a control state
  // that may settle only with a paint.
  static void Repaint(CDlg_SelectPrinter& page) {
    RedrawWindow(page.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    plat::uitest::PumpUntilIdle();
  }
  // Adds a model key to a network find, for tests that check which model a target carries. The 256
  // counts characters with the terminator, so `model` may have 255 at most.
  static NetPrintInfo Find(const char16_t* name, const char16_t* address, const char16_t* host, const char16_t* model) {
    NetPrintInfo f = NetFind(name, address, host);
    wcscpy_s(f.modelKey, 256, model);
    return f;
  }
  // Reads the cells in row order, so one comparison with a whole vector checks the number of rows,
  // their order and their text. An empty list gives an empty vector.
  static std::vector<std::u16string> Column(CListCtrl& list, int column) {
    std::vector<std::u16string> out;
    for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(CellText(list, i, column));
    return out;
  }
  static std::vector<bool> Ticks(CListCtrl& list) {
    std::vector<bool> out;
    for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(list.GetCheck(i) != FALSE);
    return out;
  }
};

// The two finds share a printer name and differ in address and host name, so rows have to be told
// apart by address. Tests also pass them as wireless finds: the list they are put in decides how
// they are treated, not the constant's name.
const NetPrintInfo kWired1 = NetFind(u"VX ZX5531B7 Series", u"192.168.1.20", u"VXHOST");
const NetPrintInfo kWired2 = NetFind(u"VX ZX5531B7 Series", u"192.168.1.21", u"");
// Port and model both differ between the two USB records, so a test can tell from either one which
// row was used.
const PrinterRecord kUsb1 = UsbFind(u"VX ZX5531B7 Series", u"USB001");
const PrinterRecord kUsb2 = UsbFind(u"VX ZX2200 Series", u"USB002");

TEST_F(SelectPrinterTest, ModesAndTheRadioPair) {
  {
    SCOPED_TRACE("mode 1, two wired");
    RecordingFrame frame(nullptr, u"English");
    OnSelect(frame, IDC_OK_NET_BUTTON, {kWired1, kWired2}, {}, {}, [&](CDlg_SelectPrinter& page, CDlg_InstallOneKey&) {
      HWND p = page.m_hWnd;
      EXPECT_EQ(page.m_nMode, 1);
      EXPECT_EQ(Text(p, IDC_SEL_NET_RADIO), u"Wired network printer");
      EXPECT_TRUE(Checked(p, IDC_SEL_NET_RADIO));
      // Both halves must be false: with the wired button the USB choice is neither checked nor
      // open to a click.
      EXPECT_FALSE(Checked(p, IDC_SEL_USB_RADIO) || Enabled(p, IDC_SEL_USB_RADIO));
      EXPECT_EQ(Column(page.m_lstNetwork, kColumnAddress), (std::vector<std::u16string>{u"192.168.1.20", u"192.168.1.21"}));
      // The page opens with the first row ticked and the others clear. Later tests rely on this
      // and tick just the further rows they need.
      EXPECT_EQ(Ticks(page.m_lstNetwork), (std::vector<bool>{true, false}));
      EXPECT_TRUE(Visible(p, IDC_SEL_BY_HOST));
      Repaint(page);
      EXPECT_TRUE(Enabled(p, IDOK));
      EXPECT_TRUE(plat::gdi::SaveWindowPng(p, Png("select_wired")));
      // Back: the one-click page again.
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(p, IDCANCEL)));
      EXPECT_EQ(frame.WizardState, kStateOneClick);
      EXPECT_FALSE(page.IsWindowVisible());
    });
  }
  {
    SCOPED_TRACE("mode 2, no USB printer");
    RecordingFrame frame(nullptr, u"English");
    // Unlike mode 1, the USB radio stays enabled here although there is no USB printer to list.
    OnSelect(frame, IDC_OK_WIFI_BUTTON, {}, {kWired1, kWired2}, {}, [&](CDlg_SelectPrinter& page, CDlg_InstallOneKey&) {
      HWND p = page.m_hWnd;
      EXPECT_EQ(page.m_nMode, 2);
      EXPECT_EQ(Text(p, IDC_SEL_NET_RADIO), u"Wireless network printer");
      EXPECT_TRUE(Checked(p, IDC_SEL_NET_RADIO));
      EXPECT_FALSE(Checked(p, IDC_SEL_USB_RADIO));
      EXPECT_TRUE(Enabled(p, IDC_SEL_USB_RADIO));
      EXPECT_EQ(page.m_lstUsb.GetItemCount(), 0);
    });
  }
  {
    SCOPED_TRACE("mode 2, a Wi-Fi and two USB printers");
    RecordingFrame frame(nullptr, u"English");
    // With a USB printer present the page opens on the USB radio, even though a network printer
    // was found as well.
    OnSelect(frame, IDC_OK_WIFI_BUTTON, {}, {kWired1}, {kUsb1, kUsb2}, [&](CDlg_SelectPrinter& page, CDlg_InstallOneKey&) {
      HWND p = page.m_hWnd;
      EXPECT_TRUE(Checked(p, IDC_SEL_USB_RADIO));
      EXPECT_FALSE(Checked(p, IDC_SEL_NET_RADIO));
      EXPECT_EQ(Column(page.m_lstUsb, 1), (std::vector<std::u16string>{u"USB001", u"USB002"}));
      EXPECT_EQ(Ticks(page.m_lstUsb), (std::vector<bool>{true, false}));
      EXPECT_TRUE(plat::gdi::SaveWindowPng(p, Png("select_wifi_usb")));
      // One USB printer at most.
      ASSERT_TRUE(plat::uitest::TickListViewRow(page.m_lstUsb.m_hWnd, 1));
      EXPECT_EQ(Ticks(page.m_lstUsb), (std::vector<bool>{false, true}));
      // The radios are one pair: each click leaves exactly one checked.
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(p, IDC_SEL_NET_RADIO)));
      EXPECT_TRUE(Checked(p, IDC_SEL_NET_RADIO));
      EXPECT_FALSE(Checked(p, IDC_SEL_USB_RADIO));
      // m_nRadio is 0 for the USB choice and something else for the network choice. The list that
      // belongs to the unchecked radio is disabled, so the two lists swap with each click.
      EXPECT_NE(page.m_nRadio, 0);
      EXPECT_TRUE(page.m_lstNetwork.IsWindowEnabled());
      EXPECT_FALSE(page.m_lstUsb.IsWindowEnabled());
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(p, IDC_SEL_USB_RADIO)));
      EXPECT_FALSE(Checked(p, IDC_SEL_NET_RADIO));
      EXPECT_EQ(page.m_nRadio, 0);
      EXPECT_TRUE(page.m_lstUsb.IsWindowEnabled());
      // Keys never press a button.
      for (UINT vk : {VK_RETURN, VK_ESCAPE, VK_SPACE}) plat::uitest::PressKey(vk);
      // In a standard dialog Enter presses the default button, Escape cancels and Space presses
      // the focused button, so a key that got through could have closed the page.
      EXPECT_TRUE(page.IsWindowVisible());
    });
  }
}

TEST_F(SelectPrinterTest, CheckedNetworkPrintersBecomeTargets) {
  // Takes VNET001 to VNET011, so that the two printers chosen below must get the next free names,
  // VNET012 and VNET013.
  for (int i = 1; i <= 11; ++i) {
    WCHAR port[16];
    wsprintfW(port, u"VNET%03d", i);
    ASSERT_TRUE(plat::AddTestPort(port, u"Standard TCP/IP Port"));
  }
  // The printer name ends in a number and the model key does not, so a mix-up of the two fields
  // would show in the targets.
  const NetPrintInfo v4 = Find(u"VX ZX5531B7 Series 0001", u"192.168.1.20", u"VXHOST", u"VX ZX5531B7 Series");
  // This find has a host name too. Both targets are still expected at their addresses, because the
  // host name box is unchecked.
  const NetPrintInfo v6 = Find(u"VX ZX5531B7 Series 0002", u"fd00::21", u"VXSIX", u"VX ZX5531B7 Series");
  RecordingFrame frame(nullptr, u"English");
  OnSelect(frame, IDC_OK_NET_BUTTON, {v4, v6}, {}, {}, [&](CDlg_SelectPrinter& page, CDlg_InstallOneKey&) {
    HWND p = page.m_hWnd;
    // The IPv6 printer came last: the box is unchecked.
    EXPECT_TRUE(Visible(p, IDC_SEL_BY_HOST));
    EXPECT_FALSE(Checked(p, IDC_SEL_BY_HOST));
    // Row 0 is ticked since the page opened, so both printers are now chosen.
    ASSERT_TRUE(plat::uitest::TickListViewRow(page.m_lstNetwork.m_hWnd, 1));
    // A failed check keeps the page, with nothing queued.
    plat::SetDriveFreeSpace('C', 10 * kMiB);
    // The answer is scripted before the click, because the box that reports the failed check opens
    // while the click is being handled.
    plat::ScriptMessageBox(IDOK);
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(p, IDOK)));
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_TRUE(frame.m_NetInstallTargets.empty());
    // A refused OK must leave the search running, since the user stays on the page and may still
    // wait for more printers.
    EXPECT_EQ(frame.m_bNetSearchRunning, 1);
    // With room on the drive the same click goes through. The ticks were not touched in between,
    // so the failed attempt must have kept them.
    plat::SetDriveFreeSpace('C', 500 * kMiB);
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(p, IDOK)));
    EXPECT_FALSE(page.IsWindowVisible());
    EXPECT_EQ(frame.WizardState, kStateInstalling);
    EXPECT_EQ(frame.shown.back(), kStateInstalling);
    EXPECT_EQ(frame.m_bNetSearchRunning, 0);
    EXPECT_EQ(std::u16string(frame.m_ModelKey), u"VX ZX5531B7 Series");
    std::vector<std::vector<std::u16string>> got;
    // The fields are copied into strings so that the comparison is by text, and a failure prints
    // whole rows.
    for (const NetInstallTarget& t : frame.m_NetInstallTargets) got.push_back({t.printerName, t.address, t.portName, t.modelKey});
    EXPECT_EQ(got, (std::vector<std::vector<std::u16string>>{
                       {u"VX ZX5531B7 Series 0001", u"192.168.1.20", u"VNET012", u"VX ZX5531B7 Series"},
                       {u"VX ZX5531B7 Series 0002", u"fd00::21", u"VNET013", u"VX ZX5531B7 Series"}}));
  });
}

// By host name, each printer is named by its host name only where that is a
// host name a port can carry; otherwise by its address.
TEST_F(SelectPrinterTest, ByHostNameTakesOnlyNamesAPortCarries) {
  const std::u16string longName = std::u16string(45, u'v') + u".lan";  // 49 characters
  // One case for each outcome: a usable host name, one that is too long, and a dash in place of a
  // name.
  const NetPrintInfo finds[] = {
      Find(u"VX ZX5531B7 Series 0001", u"192.168.1.20", u"VXHOST", u"VX ZX5531B7 Series"),
      Find(u"VX ZX5531B7 Series 0002", u"192.168.1.21", longName.c_str(), u"VX ZX5531B7 Series"),
      Find(u"VX ZX5531B7 Series 0003", u"192.168.1.22", u"-", u"VX ZX5531B7 Series"),
  };
  RecordingFrame frame(nullptr, u"English");
  OnSelect(frame, IDC_OK_NET_BUTTON, {finds[0], finds[1], finds[2]}, {}, {},
           [&](CDlg_SelectPrinter& page, CDlg_InstallOneKey&) {
             HWND p = page.m_hWnd;
             // All three addresses are IPv4 and the box starts checked, in contrast to the test
             // above, where the last printer has an IPv6 address.
             ASSERT_TRUE(Checked(p, IDC_SEL_BY_HOST));
             ASSERT_TRUE(plat::uitest::TickListViewRow(page.m_lstNetwork.m_hWnd, 1));
             ASSERT_TRUE(plat::uitest::TickListViewRow(page.m_lstNetwork.m_hWnd, 2));
             ASSERT_TRUE(plat::uitest::Click(GetDlgItem(p, IDOK)));
             std::vector<std::u16string> addresses;
             for (const NetInstallTarget& t : frame.m_NetInstallTargets) addresses.push_back(t.address);
             // The choice is made for each printer separately: VXHOST is used as it is, while the
             // 49-character name and the dash fall back to .21 and .22 without affecting the
             // first.
             EXPECT_EQ(addresses, (std::vector<std::u16string>{u"VXHOST", u"192.168.1.21", u"192.168.1.22"}));
           });
}

TEST_F(SelectPrinterTest, CheckedUsbPrinterGoesToTheWifiSetUp) {
  for (int onWifi : {1, 0}) {
    SCOPED_TRACE(onWifi ? "PC on Wi-Fi" : "PC not on Wi-Fi");
    RecordingFrame frame(nullptr, u"English");
    OnSelect(frame, IDC_OK_WIFI_BUTTON, {}, {kWired1}, {kUsb1, kUsb2}, [&](CDlg_SelectPrinter& page, CDlg_InstallOneKey&) {
      // Set after the page has opened, so it is the press on OK that has to read these values and
      // pick the route.
      frame.m_bPcOnWifi = onWifi;
      frame.m_PcWifiSsid = u"Office & Lab";  // as the network search found it
      // A leftover from earlier input. On the Wi-Fi route it must give way to the PC's own network
      // name.
      frame.m_WifiSsid = u"Typed earlier";
      // Choosing the second row makes USB002 and the ZX2200 model prove that the ticked printer is
      // used, not simply the first in the list.
      ASSERT_TRUE(plat::uitest::TickListViewRow(page.m_lstUsb.m_hWnd, 1));
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDOK)));
      EXPECT_FALSE(page.IsWindowVisible());
      ASSERT_EQ(frame.m_WifiTargets.size(), 1u);
      EXPECT_EQ(std::u16string(frame.m_WifiTargets[0].portName), u"USB002");
      if (onWifi) {
        EXPECT_EQ(frame.WizardState, kStateWifiProgress);
        EXPECT_EQ(frame.shown.back(), kStateWifiProgress);
        EXPECT_EQ(frame.m_WifiSetupMode, 1);
        EXPECT_EQ(frame.m_WifiSsid, u"Office & Lab") << "the PC's network, which the progress page names";
        EXPECT_EQ(std::u16string(frame.m_ModelKey), u"VX ZX2200 Series");
        EXPECT_EQ(frame.m_bNetSearchRunning, 0);
      } else {
        // The input page comes up without a state of its own: the wizard stays in the one-click
        // state, both while the page shows and after Back.
        EXPECT_EQ(frame.WizardState, kStateOneClick);
        ASSERT_TRUE(frame.m_pWifiInput && frame.m_pWifiInput->IsWindowVisible());
        // Both rectangles are in screen coordinates, so they can be compared directly; the input
        // page must fill the page area exactly.
        RECT area, placed;
        GetWindowRect(GetDlgItem(frame.m_hWnd, IDC_PAGE_AREA), &area);
        frame.m_pWifiInput->GetWindowRect(&placed);
        EXPECT_TRUE(EqualRect(&area, &placed));
        EXPECT_FALSE(Enabled(frame.m_pWifiInput->m_hWnd, IDOK));
        // Back from the input page: state 8.
        ASSERT_TRUE(plat::uitest::Click(GetDlgItem(frame.m_pWifiInput->m_hWnd, IDCANCEL)));
        EXPECT_EQ(frame.WizardState, kStateOneClick);
      }
    });
  }
  // The checked printer was unplugged meanwhile: OK does nothing.
  RecordingFrame frame(nullptr, u"English");
  OnSelect(frame, IDC_OK_WIFI_BUTTON, {}, {kWired1}, {kUsb1, kUsb2}, [&](CDlg_SelectPrinter& page, CDlg_InstallOneKey&) {
    // No message is posted, so the page still shows USB001 ticked in row 0. Index 0 of the vector
    // now holds USB002, so a lookup by row number would set up the wrong printer; the ticked one
    // has to be looked for and not found.
    frame.usbPrintWifi_Vec = {kUsb2};
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDOK)));
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_TRUE(frame.m_WifiTargets.empty());
  });
}

TEST_F(SelectPrinterTest, SearchResultsRefreshTheListsAndKeepTheChoices) {
  // The first three finds share their name and an empty host name, which leaves the address as the
  // one thing that identifies them.
  const NetPrintInfo a = NetFind(u"VX ZX5531B7 Series", u"192.168.1.30", u"");
  const NetPrintInfo b = NetFind(u"VX ZX5531B7 Series", u"192.168.1.31", u"");
  const NetPrintInfo c = NetFind(u"VX ZX5531B7 Series", u"192.168.1.32", u"");
  const NetPrintInfo d = NetFind(u"VX ZX5531B7 Series", u"192.168.1.33", u"VXNEW");
  RecordingFrame frame(nullptr, u"English");
  OnSelect(frame, IDC_OK_WIFI_BUTTON, {}, {a, b, c}, {kUsb1, kUsb2}, [&](CDlg_SelectPrinter& page, CDlg_InstallOneKey& oneClick) {
    HWND p = page.m_hWnd;
    // The second USB printer chosen; row b ticked as well as a.
    ASSERT_TRUE(plat::uitest::TickListViewRow(page.m_lstUsb.m_hWnd, 1));
    // The network list is disabled while the USB radio is checked, so the radio must change before
    // a row there can be ticked.
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(p, IDC_SEL_NET_RADIO)));
    ASSERT_TRUE(plat::uitest::TickListViewRow(page.m_lstNetwork.m_hWnd, 1));
    // The state is saved rather than assumed, because the refresh brings in a printer with a host
    // name and must not alter the box.
    const int box = page.m_chkByHostName.GetCheck();
    // Drops the traces of opening the page, so the mutex steps read below begin with the first
    // refresh.
    plat::JournalClear();
    // A pass: a vanished, d new; then a USB search without the first USB printer.
    frame.m_WifiIPInfo = {b, c, d};
    // The message goes to the one-click page, which passes the refresh on to the select page. It
    // is only queued here; the pump delivers it.
    PostMessageW(oneClick.m_hWnd, WM_NET_SEARCH_UPDATE, 9, 0);
    plat::uitest::PumpUntilIdle();
    // The rows follow the new list: b moves from row 1 to row 0 and must take its tick along,
    // while c, which inherits row 1, stays clear.
    EXPECT_EQ(Column(page.m_lstNetwork, kColumnAddress),
              (std::vector<std::u16string>{u"192.168.1.31", u"192.168.1.32", u"192.168.1.33"}));
    // By address: rows without a host name are not all ticked together.
    EXPECT_EQ(Ticks(page.m_lstNetwork), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(page.m_chkByHostName.GetCheck(), box);
    // A network result leaves the USB choice alone, even while the network radio is the checked
    // one.
    EXPECT_EQ(Ticks(page.m_lstUsb), (std::vector<bool>{false, true}));
    // USB002 moves from row 1 to row 0 and must keep its tick, so the choice follows the printer
    // and not the row number.
    frame.usbPrintWifi_Vec = {kUsb2};
    PostMessageW(oneClick.m_hWnd, WM_USB_SEARCH_DONE, 0, 0);
    plat::uitest::PumpUntilIdle();
    EXPECT_EQ(Column(page.m_lstUsb, 1), std::vector<std::u16string>{u"USB002"});
    EXPECT_EQ(Ticks(page.m_lstUsb), std::vector<bool>{true});
    EXPECT_TRUE(plat::gdi::SaveWindowPng(p, Png("select_refreshed")));

    // "PrinterList" is taken before "SelectPrinterList", and given back after it.
    std::vector<std::string> steps;
    // Keeps the page's own mutex traces in the order they were written, cut at the line end so
    // they compare as plain text.
    for (const auto& e : plat::JournalEntries("debug"))
      if (e.text.find("CDlg_SelectPrinter::") != std::string::npos && e.text.find("Mutex") != std::string::npos)
        steps.push_back(e.text.substr(0, e.text.find("\r\n")));
    // Two refreshes ran, so there may be more steps than the six compared; fewer would make the
    // indexing below run past the end.
    ASSERT_GE(steps.size(), 6u);
    // The inner lock is taken and released entirely within the outer one. Code that takes both
    // must keep this order, since two threads taking them in opposite orders could each wait for
    // the other for ever.
    EXPECT_EQ(steps[0], "[]CDlg_SelectPrinter::RefreshPrinterLists: Waiting Mutex");
    EXPECT_EQ(steps[1], "[]CDlg_SelectPrinter::RefreshPrinterLists: Get Mutex");
    EXPECT_EQ(steps[2], "[]CDlg_SelectPrinter::InsertIpPrinter: Waiting Mutex");
    EXPECT_EQ(steps[3], "[]CDlg_SelectPrinter::InsertIpPrinter: Get Mutex");
    EXPECT_EQ(steps[4], "[]CDlg_SelectPrinter::InsertIpPrinter: Release Mutex");
    EXPECT_EQ(steps[5], "[]CDlg_SelectPrinter::RefreshPrinterLists: Release Mutex");
  });
}

}  // namespace
