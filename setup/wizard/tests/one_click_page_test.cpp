// The one-click page driven as a user drives it: its searches as it shows
// and hides, the status of its buttons, tooltips and pictures for what the
// searches found (the finds are put in the frame's lists under the lock and
// announced as the search threads announce them), its links, help guides,
// keys and the end of its threads.
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "gif_show_dialog.h"
#include "printer_list_lock.h"

#include "one_click_fixture.h"
#include "only_usb_install.h"

namespace {

using namespace wizard_test;

std::u16string Text(HWND w) {
  WCHAR text[512] = {};
  GetWindowTextW(w, text, 512);
  return text;
}

std::vector<std::string> DebugLines() {
  std::vector<std::string> out;
  for (const auto& e : plat::JournalEntries("debug")) out.push_back(e.text);
  return out;
}

size_t CountTraces(const std::string& part) {
  size_t n = 0;
  for (const std::string& l : DebugLines())
    if (l.find(part) != std::string::npos) ++n;
  return n;
}

// Every holder of "PrinterList" waits, gets and releases, in this order,
// and the lock is free again at the end.
void ExpectLockStepsInOrder() {
  std::map<std::string, int> step;
  const char* kSteps[] = {": Waiting Mutex", ": Get Mutex", ": Release Mutex"};
  for (const std::string& l : DebugLines()) {
    if (l.rfind("[]", 0) != 0) continue;
    for (int s = 0; s < 3; ++s) {
      size_t at = l.find(kSteps[s]);
      if (at == std::string::npos) continue;
      std::string who = l.substr(2, at - 2);
      EXPECT_EQ(step[who], s) << l;
      step[who] = (s + 1) % 3;
    }
  }
  EXPECT_FALSE(step.empty());
  for (const auto& [who, s] : step) EXPECT_EQ(s, 0) << who << " still holds the lock";
}

// Fills a frame list as a search thread does, under the lock.
template <class List, class Item>
void FillUnderLock(CDlg_InstallOneKey& page, List& list, std::vector<Item> items) {
  WaitForSingleObject(page.m_hPrinterListMutex, INFINITE);
  list = std::move(items);
  ReleaseMutex(page.m_hPrinterListMutex);
}

void Announce(CDlg_InstallOneKey& page, UINT message, WPARAM wParam) {
  PostMessageW(page.m_hWnd, message, wParam, 0);
  plat::uitest::PumpUntilIdle();
}

DWORD WINAPI EndAtOnce(LPVOID) { return 0; }

TEST_F(ConnectionPageTest, ShowingStartsEachSearchOnceAndSearchingIsShown) {
  RecordingFrame frame(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    frame.m_pAgreement->ShowWindow(SW_HIDE);
    frame.WizardState = kStateOneClick;
    // The list lock is held so that the first USB search cannot end (and
    // clear its running flag while the page is hidden) before the page is
    // shown again.
    HANDLE listLock = CreateMutexW(nullptr, TRUE, kPrinterListMutexName);
    ASSERT_TRUE(listLock);
    frame.ShowPage(kStateOneClick);
    CDlg_InstallOneKey& page = *frame.m_pInstallOneKey;
    for (HWND b : {page.m_btnUsb.m_hWnd, page.m_btnNet.m_hWnd, page.m_btnWifi.m_hWnd})
      EXPECT_EQ(Text(b), u"English: Searching...");
    EXPECT_TRUE(plat::gdi::SaveWindowPng(page.m_hWnd, Png("one_click_searching")));
    // Shown again while the USB search runs and the network search counts as running.
    frame.m_bNetSearchRunning = 1;
    page.ShowWindow(SW_HIDE);
    page.ShowWindow(SW_SHOW);
    EXPECT_EQ(CountTraces("Search USB Thread ID is"), 1u);
    ReleaseMutex(listLock);
    CloseHandle(listLock);
    WaitForUsbSearch(frame);
    EXPECT_EQ(page.m_hSearchUsbThread, nullptr) << "the result handler closed it";
    EXPECT_TRUE(CountTraces("CDlg_InstallOneKey::Close Search_USB_Thread."));
    // Once the search has ended, the next showing searches again.
    page.ShowWindow(SW_HIDE);
    page.ShowWindow(SW_SHOW);
    EXPECT_EQ(CountTraces("Search USB Thread ID is"), 2u);
    WaitForUsbSearch(frame);
    frame.WizardState = kStateFinished;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  frame.DoModal();
}

// The page binds the IP helper library by its path in the system folder,
// never by its bare name, which would take a copy planted beside the
// installer first. What it asks the loader for is seen in an activation
// context's journal.
TEST_F(ConnectionPageTest, TheIpHelperLibraryComesFromTheSystemFolder) {
  const std::string folder = plat::MachineRoot() + "/c/ctx";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/page.manifest") << "<?xml version=\"1.0\"?><assembly manifestVersion=\"1.0\"/>";
  ACTCTXW ac{};
  ac.cbSize = sizeof ac;
  ac.lpSource = u"C:\\ctx\\page.manifest";
  HANDLE context = CreateActCtxW(&ac);
  ASSERT_NE(context, INVALID_HANDLE_VALUE);
  RecordingFrame frame(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    frame.m_pAgreement->ShowWindow(SW_HIDE);
    frame.WizardState = kStateOneClick;
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(context, &cookie));
    plat::JournalClear();
    frame.ShowPage(kStateOneClick);
    DeactivateActCtx(0, cookie);
    WaitForUsbSearch(frame);
    frame.WizardState = kStateFinished;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  frame.DoModal();
  ReleaseActCtx(context);
  std::vector<std::string> loads;
  for (const auto& e : plat::JournalEntries("actctx"))
    if (e.text.find("iphlpapi") != std::string::npos) loads.push_back(e.text);
  ASSERT_FALSE(loads.empty());
  for (const std::string& l : loads)
    EXPECT_NE(l.find("LoadLibraryExW C:\\Windows\\System32\\iphlpapi.dll"), std::string::npos) << l;
}

TEST_F(ConnectionPageTest, ASearchThreadThatCannotBeMadeIsTriedAgainAtTheNextShowing) {
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    page.ShowWindow(SW_HIDE);
    plat::FailCallOnce("CreateThread", ERROR_NOT_ENOUGH_MEMORY);
    page.ShowWindow(SW_SHOW);
    EXPECT_EQ(frame.m_bUsbSearchRunning, 0);
    EXPECT_EQ(CountTraces("Search USB Thread ID is"), 1u);
    page.ShowWindow(SW_HIDE);
    page.ShowWindow(SW_SHOW);
    EXPECT_EQ(CountTraces("Search USB Thread ID is"), 2u);
    WaitForUsbSearch(frame);
  });
}

TEST_F(ConnectionPageTest, UsbAndNetworkButtonsFollowTheFinds) {
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    // The page's own search ends first: each of its passes reads the PC's
    // network state afresh over what the cases set, and ages the lists.
    frame.StopNetworkSearch();
    page.CollectNetThreads();
    const struct {
      std::vector<PrinterRecord> usb;
      std::u16string text, tip;
      UINT picture;
      const char* png;
    } usbCases[] = {
        {{}, u"English: Not connected", u"Connect the computer and the printer with a USB cable", 12063, "usb_none"},
        {{UsbFind(u"VX ZX5531B7 Series", u"USB001")}, u"English: One-click install", u"VX ZX5531B7 Series(USB)", 12062,
         "usb_one"},
        {{UsbFind(u"VX ZX5531B7 Series", u"USB001"), UsbFind(u"VX ZX2200 Series", u"USB002")},
         u"English: One-click install", u"VX ZX5531B7 Series(USB)\r\nVX ZX2200 Series(USB)", 12062, "usb_two"},
    };
    for (const auto& c : usbCases) {
      SCOPED_TRACE(c.png);
      FillUnderLock(page, frame.m_UsbPrinters, c.usb);
      Announce(page, WM_USB_SEARCH_DONE, 0);
      EXPECT_EQ(Text(page.m_btnUsb.m_hWnd), c.text);
      EXPECT_EQ(plat::uitest::HoverForToolTip(page.m_btnUsb.m_hWnd), c.tip);
      EXPECT_EQ(page.m_nUsbPicture, c.picture);
      // Found: the found faces (pressed and disabled ones too); else the plain face only.
      EXPECT_NE(page.m_btnUsb.m_bmpNormal.m_hObject, nullptr);
      EXPECT_EQ(page.m_btnUsb.m_bmpDown.m_hObject != nullptr, !c.usb.empty());
      EXPECT_TRUE(plat::gdi::SaveWindowPng(page.m_hWnd, Png(std::string("one_click_") + c.png)));
    }

    const struct {
      std::vector<NetPrintInfo> net;
      BYTE onWifi, alive;
      std::u16string text, tip;
      UINT picture;
    } netCases[] = {
        {{}, 0, 0, u"English: Not connected", u"1. Connect the computer to the router\r\n2. Connect the printer to the same router", 12056},
        {{}, 0, 1, u"English: Not connected", u"1. Connect the computer to the router\r\n2. Connect the printer to the same router", 12047},
        {{}, 1, 1, u"English: Not connected", u"1. Connect the computer to the router\r\n2. Connect the printer to the same router", 12054},
        {{NetFind(u"VX ZX5531B7 Series", u"192.168.1.20")}, 0, 1, u"English: One-click install",
         u"VX ZX5531B7 Series(192.168.1.20)\r\nEnglish: Click to install", 12045},
        {{NetFind(u"VX ZX5531B7 Series", u"192.168.1.20"), NetFind(u"VX ZX2200 Series", u"192.168.1.21")}, 1, 1,
         u"English: One-click install", u"English: Several printers found: click to choose", 12052},
    };
    for (const auto& c : netCases) {
      SCOPED_TRACE(plat::Utf8(c.tip) + " " + std::to_string(c.picture));
      page.m_bOnWifi = c.onWifi;
      page.m_bNetworkAlive = c.alive;
      FillUnderLock(page, frame.m_NetIPInfo, c.net);
      Announce(page, WM_NET_SEARCH_UPDATE, 8);
      EXPECT_EQ(Text(page.m_btnNet.m_hWnd), c.text);
      EXPECT_EQ(plat::uitest::HoverForToolTip(page.m_btnNet.m_hWnd), c.tip);
      EXPECT_EQ(page.m_nNetPicture, c.picture);
    }
    EXPECT_TRUE(CountTraces("Print Current m_NetIPInfo:"));
    EXPECT_TRUE(CountTraces("192.168.1.21"));
    ExpectLockStepsInOrder();
  });
}

TEST_F(ConnectionPageTest, WifiButtonSearchesUntilTheFirstPassEnds) {
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    EXPECT_EQ(Text(page.m_btnWifi.m_hWnd), u"English: Searching...");
    Announce(page, WM_NET_SEARCH_UPDATE, 9);
    EXPECT_EQ(Text(page.m_btnWifi.m_hWnd), u"English: Searching...");
    Announce(page, WM_NET_SEARCH_UPDATE, 10);
    EXPECT_EQ(page.m_bNetPassDone, 1);
    Announce(page, WM_NET_SEARCH_UPDATE, 9);
    EXPECT_EQ(Text(page.m_btnWifi.m_hWnd), u"English: Not connected");
    EXPECT_EQ(plat::uitest::HoverForToolTip(page.m_btnWifi.m_hWnd), u"1. Connect the computer to the router\r\n2. Connect the printer by USB to set up its Wi-Fi");
    EXPECT_TRUE(plat::gdi::SaveWindowPng(page.m_hWnd, Png("one_click_not_connected")));

    const struct {
      std::vector<PrinterRecord> usb;
      std::vector<NetPrintInfo> net;
      std::u16string tip;
    } cases[] = {
        {{UsbFind(u"VX ZX5531B7 Series", u"USB001")}, {}, u"VX ZX5531B7 Series(Wi-Fi)\r\nEnglish: Click to install"},
        {{}, {NetFind(u"VX ZX2200 Series", u"192.168.1.30")}, u"VX ZX2200 Series(192.168.1.30)\r\nEnglish: Click to install"},
        {{UsbFind(u"VX ZX5531B7 Series", u"USB001")}, {NetFind(u"VX ZX2200 Series", u"192.168.1.30")},
         u"English: Several printers found: click to choose"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(plat::Utf8(c.tip));
      FillUnderLock(page, frame.usbPrintWifi_Vec, c.usb);
      FillUnderLock(page, frame.m_WifiIPInfo, c.net);
      Announce(page, WM_NET_SEARCH_UPDATE, 9);
      EXPECT_EQ(Text(page.m_btnWifi.m_hWnd), u"English: One-click install");
      EXPECT_EQ(plat::uitest::HoverForToolTip(page.m_btnWifi.m_hWnd), c.tip);
      EXPECT_EQ(page.m_bWifiUsbFound, c.usb.empty() ? 0 : 1);
      EXPECT_EQ(page.m_bWifiNetFound, c.net.empty() ? 0 : 1);
    }
    EXPECT_TRUE(CountTraces("WifiIPInfo size is 1, usbPrintWifi_Vec size is 1."));
    EXPECT_TRUE(plat::gdi::SaveWindowPng(page.m_hWnd, Png("one_click_found")));
    ExpectLockStepsInOrder();
  });
}

TEST(WifiPicture, FollowsTheFindsAndThePcsNetwork) {
  const struct {
    BYTE usbPrinter, netFound, hotspot, onWifi, alive, known;
    UINT image;
  } rows[] = {
      {1, 1, 1, 1, 1, 1, 12048}, {1, 1, 0, 1, 1, 1, 12049}, {1, 1, 0, 0, 1, 1, 12067}, {1, 0, 1, 1, 0, 1, 12050},
      {1, 0, 0, 0, 1, 1, 12068}, {1, 0, 0, 0, 0, 1, 12057}, {0, 1, 1, 0, 0, 0, 12048}, {0, 1, 0, 1, 0, 1, 12053},
      {0, 1, 0, 0, 1, 1, 12046}, {0, 0, 1, 1, 1, 1, 12051}, {0, 0, 0, 0, 1, 1, 12044}, {0, 0, 0, 0, 0, 1, 12058},
      {0, 0, 0, 0, 0, 0, 12055},
  };
  for (const auto& r : rows)
    EXPECT_EQ(WifiPictureFor(r.usbPrinter, r.netFound, r.hotspot, r.onWifi, r.alive, r.known), r.image)
        << int(r.usbPrinter) << int(r.netFound) << int(r.hotspot) << int(r.onWifi) << int(r.alive) << int(r.known);
}

TEST_F(ConnectionPageTest, TooltipsReadRightToLeftForArabicOnly) {
  for (const char16_t* language : {u"Arabic", u"English"}) {
    RecordingFrame frame(nullptr, language);
    const bool rtl = std::u16string(language) == u"Arabic";
    OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
      for (CToolTipCtrl* tip : {&page.m_ttUsb, &page.m_ttNet, &page.m_ttWifi, &page.m_ttHelp}) {
        ASSERT_TRUE(tip->m_hWnd);
        EXPECT_EQ((GetWindowLongW(tip->m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, rtl) << plat::Utf8(language);
      }
      EXPECT_EQ(plat::uitest::HoverForToolTip(page.m_picUsb.m_hWnd), rtl ? u"Arabic: Show me how" : u"English: Show me how");
    });
  }
}

TEST_F(ConnectionPageTest, LinksOpenTheGuideTheLicenceAndTheManualInstall) {
  {
    RecordingFrame frame(nullptr, u"English");
    OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
      HWND guide = GetDlgItem(page.m_hWnd, IDC_OK_GUIDE_LINK);
      EXPECT_TRUE(IsWindowVisible(guide));
      ASSERT_TRUE(plat::uitest::ClickLink(guide));
      auto shell = plat::JournalEntries("shell");
      ASSERT_EQ(shell.size(), 1u);
      EXPECT_EQ(shell[0].text, "|D:\\Manual\\guide_en.pdf||3");

      ASSERT_TRUE(plat::uitest::ClickLink(GetDlgItem(page.m_hWnd, IDC_OK_LICENCE_LINK)));
      EXPECT_FALSE(page.IsWindowVisible());
      EXPECT_TRUE(frame.m_pAgreement->IsWindowVisible());
      frame.m_pAgreement->ShowWindow(SW_HIDE);
      frame.ShowPage(kStateOneClick);
      WaitForUsbSearch(frame);

      // Manual installation with one printer of a wireless model: the
      // connection-type page with that model chosen.
      devtest::PlugAll(devtest::CompositePrinter(u"C1", u"P1"));
      WaitForUsbSearch(frame);
      ASSERT_TRUE(plat::uitest::ClickLink(GetDlgItem(page.m_hWnd, IDC_OK_MANUAL_LINK)));
      EXPECT_FALSE(page.IsWindowVisible());
      EXPECT_EQ(frame.WizardState, kStateConnectionType);
      ASSERT_TRUE(frame.m_pInstallForAll && frame.m_pInstallForAll->IsWindowVisible());
      EXPECT_EQ(frame.m_pInstallForAll->m_cmbModel.GetCurSel(), 0);
      // Back to the one-click page by its link.
      ASSERT_TRUE(plat::uitest::ClickLink(GetDlgItem(frame.m_pInstallForAll->m_hWnd, IDC_IFA_BACK_LINK)));
      EXPECT_EQ(frame.WizardState, kStateOneClick);
      EXPECT_TRUE(page.IsWindowVisible());
      EXPECT_FALSE(frame.m_pInstallForAll->IsWindowVisible());
      WaitForUsbSearch(frame);
    });
  }
  fs::remove(OnDrive('d', "Manual/guide_en.pdf"));
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page.m_hWnd, IDC_OK_GUIDE_LINK)));
  });
}

// The manual-install link by the one USB printer connected: a USB-only
// model opens the USB-only page with that model, another model the
// connection-type page with its model chosen, wherever it stands in the list.
TEST_F(ConnectionPageTest, ManualInstallLinkFollowsTheOneConnectedPrintersModel) {
  std::string config = OneClickConfig();
  const std::string other = R"(<USB_Info ID="VX ZX2200 Series">USB\VID_2B5D&amp;PID_0220</USB_Info>)";
  config.replace(config.find(other), other.size(), R"(<USB_Info ID="VX ZX1100 Series">USB\VID_2B5D&amp;PID_0330</USB_Info>
    )" + other);
  WritePackage(config);
  struct {
    const char* name;
    std::u16string node;
    int state;
    int model;  // the model chosen on the connection-type page
  } cases[] = {
      {"USB-only model", u"USB\\VID_2B5D&PID_0330\\SN30", kStateUsbOnly, -1},
      {"third model of the list", u"USB\\VID_2B5D&PID_0220\\SN20", kStateConnectionType, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::DeviceNodeSpec n;
    n.instanceId = c.node;
    n.hardwareIds = {c.node.substr(0, c.node.rfind(u'\\'))};
    n.interfaces = {{plat::kUsbPrintInterface, {}, 0, {2}}};
    n.printer = u"P2";
    ASSERT_TRUE(plat::PlugDevice(n));
    RecordingFrame frame(nullptr, u"English");
    OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
      ASSERT_TRUE(plat::uitest::ClickLink(GetDlgItem(page.m_hWnd, IDC_OK_MANUAL_LINK)));
      EXPECT_FALSE(page.IsWindowVisible());
      EXPECT_EQ(frame.WizardState, c.state);
      if (c.state == kStateUsbOnly) {
        ASSERT_TRUE(frame.m_pOnlyUsbInstall && frame.m_pOnlyUsbInstall->IsWindowVisible());
        EXPECT_EQ(std::u16string(frame.m_ModelKey), u"VX ZX1100 Series");
      } else {
        ASSERT_TRUE(frame.m_pInstallForAll && frame.m_pInstallForAll->IsWindowVisible());
        EXPECT_EQ(frame.m_pInstallForAll->m_cmbModel.GetCurSel(), c.model);
        // The options are those of the chosen model (type "2": wired, no wireless).
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(frame.m_pInstallForAll->m_hWnd, IDC_IFA_WIRED)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(frame.m_pInstallForAll->m_hWnd, IDC_IFA_WIRELESS)));
      }
    });
    plat::UnplugDevice(c.node);
  }
}

TEST_F(ConnectionPageTest, APrinterPluggedInStartsOneSearchAfterItSettles) {
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    plat::JournalClear();
    const uint64_t plugged = plat::ClockNowMs();
    devtest::PlugAll(devtest::CompositePrinter(u"C1", u"P1"));
    WaitForUsbSearch(frame);
    auto debug = plat::JournalEntries("debug");
    uint64_t started = 0;
    for (const auto& e : debug)
      if (e.text.find("Search USB Thread ID is") != std::string::npos && !started) started = e.timeMs;
    EXPECT_EQ(CountTraces("Search USB Thread ID is"), 1u) << "the nodes of one printer start one search";
    EXPECT_GE(started, plugged + 100);
    EXPECT_TRUE(CountTraces("CDlg_InstallOneKey USB Device Change."));
    ASSERT_EQ(frame.m_UsbPrinters.size(), 1u);
    EXPECT_EQ(Text(page.m_btnUsb.m_hWnd), u"English: One-click install");

    // While a search runs, a change starts none.
    frame.m_bUsbSearchRunning = 1;
    devtest::PlugAll(devtest::CompositePrinter(u"C2", u"P2"));
    plat::uitest::PumpUntilIdle();
    EXPECT_EQ(CountTraces("Search USB Thread ID is"), 1u);
    frame.m_bUsbSearchRunning = 0;
  });
}

TEST_F(ConnectionPageTest, HelpPicturesOpenTheirGuideAndAFindClosesIt) {
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    // The page's own search ends first: each of its passes reads the PC's
    // network state afresh over what the cases set, and ages the lists.
    frame.StopNetworkSearch();
    page.CollectNetThreads();
    const struct {
      int picture;
      BYTE onWifi, alive;
      UINT image;
      int kind;
    } cases[] = {
        {IDC_OK_USB_PICTURE, 0, 1, 12040, 0},  {IDC_OK_NET_PICTURE, 0, 1, 12038, 1},
        {IDC_OK_NET_PICTURE, 1, 1, 12039, 1},  {IDC_OK_WIFI_PICTURE, 0, 1, 12042, 2},
        {IDC_OK_WIFI_PICTURE, 1, 1, 12041, 2}, {IDC_OK_WIFI_PICTURE, 0, 0, 12041, 2},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.image);
      page.m_bOnWifi = c.onWifi;
      page.m_bNetworkAlive = c.alive;
      bool ran = false;
      plat::uitest::OnModalIdle([&](HWND guide) {
        ran = true;
        EXPECT_EQ(frame.m_nGifGuideImage, c.image);
        EXPECT_EQ(frame.m_nGifGuideKind, c.kind);
        EXPECT_EQ(frame.m_pGifDialog->m_hWnd, guide);
        // The guide plays the picture of that id from the image module.
        EXPECT_EQ(frame.m_pGifDialog->m_Picture.FrameCount(), 3u);
        if (c.image == 12042) {
          EXPECT_TRUE(plat::gdi::SaveWindowPng(guide, plat::MachineRoot() + "/one_click_guide.png"));
        }
        frame.CloseGifGuide();
      });
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, c.picture)));
      EXPECT_TRUE(ran);
      EXPECT_EQ(frame.m_pGifDialog, nullptr);
    }

    // Opened with nothing found: a USB result that brings a printer closes it;
    // a network pass end with a find closes a guide opened with no network printer.
    plat::uitest::OnModalIdle([&](HWND) {
      EXPECT_EQ(page.m_bNoUsbAtHelp, 1);
      FillUnderLock(page, frame.m_UsbPrinters, std::vector<PrinterRecord>{UsbFind(u"VX ZX5531B7 Series", u"USB001")});
      PostMessageW(page.m_hWnd, WM_USB_SEARCH_DONE, 0, 0);
    });
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_OK_USB_PICTURE)));
    EXPECT_EQ(frame.m_pGifDialog, nullptr);
    plat::uitest::OnModalIdle([&](HWND) {
      EXPECT_EQ(page.m_bNoNetAtHelp, 1);
      EXPECT_EQ(page.m_bNoUsbAtHelp, 0);
      // A pass that still finds nothing leaves it open.
      PostMessageW(page.m_hWnd, WM_NET_SEARCH_UPDATE, 10, 0);
    });
    plat::uitest::OnModalIdle([&](HWND) {
      ASSERT_TRUE(frame.m_pGifDialog);
      FillUnderLock(page, frame.m_WifiIPInfo, std::vector<NetPrintInfo>{NetFind(u"VX ZX2200 Series", u"10.0.0.9")});
      PostMessageW(page.m_hWnd, WM_NET_SEARCH_UPDATE, 10, 0);
    });
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_OK_WIFI_PICTURE)));
    EXPECT_EQ(frame.m_pGifDialog, nullptr);
    EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
  });
}

TEST_F(ConnectionPageTest, KeysNeverPressAConnectionButton) {
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND dialog) {
    FillUnderLock(page, frame.m_UsbPrinters, std::vector<PrinterRecord>{UsbFind(u"VX ZX5531B7 Series", u"USB001")});
    page.m_btnUsb.SetFocus();
    for (UINT vk : {UINT{VK_RETURN}, UINT{VK_ESCAPE}, UINT{VK_SPACE}, UINT{VK_LEFT}, UINT{VK_DOWN}, UINT{'P'}}) plat::uitest::PressKey(vk);
    plat::uitest::PressKeyWith(VK_MENU, VK_F4);
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(frame.shown.size(), 1u);
    EXPECT_TRUE(frame.m_UsbInstallTargets.empty());
    EXPECT_TRUE(Boxes().empty());
  });
}

TEST_F(ConnectionPageTest, PassEndAfterAStopCollectsBothNetworkThreadsOnce) {
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    // The threads this showing started end first; stand-ins take their place.
    frame.StopNetworkSearch();
    page.CollectNetThreads();
    plat::JournalClear();
    page.m_hSearchNetThread = CreateThread(nullptr, 0, EndAtOnce, nullptr, 0, nullptr);
    page.m_hNetMonitorThread = CreateThread(nullptr, 0, EndAtOnce, nullptr, 0, nullptr);
    // Still running: a pass end leaves the threads alone.
    frame.m_bNetSearchRunning = 1;
    Announce(page, WM_NET_SEARCH_UPDATE, 10);
    EXPECT_NE(page.m_hSearchNetThread, nullptr);
    frame.StopNetworkSearch();
    Announce(page, WM_NET_SEARCH_UPDATE, 10);
    Announce(page, WM_NET_SEARCH_UPDATE, 10);
    EXPECT_EQ(page.m_hSearchNetThread, nullptr);
    EXPECT_EQ(page.m_hNetMonitorThread, nullptr);
    EXPECT_EQ(CountTraces("CDlg_InstallOneKey::Close Search_Net_Printer_Thread."), 1u);
    // Other values change nothing.
    Announce(page, WM_NET_SEARCH_UPDATE, 11);
  });
}

TEST_F(ConnectionPageTest, ShowingAgainBeforeAStoppedPassEndsKeepsOneThreadOfEachSearch) {
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    // The threads this showing started end first; stand-ins take their place.
    frame.StopNetworkSearch();
    page.CollectNetThreads();
    plat::JournalClear();
    // A route stopped the network search; its thread has not posted its pass end yet.
    page.m_hSearchNetThread = CreateThread(nullptr, 0, EndAtOnce, nullptr, 0, nullptr);
    page.m_hNetMonitorThread = CreateThread(nullptr, 0, EndAtOnce, nullptr, 0, nullptr);
    frame.StopNetworkSearch();
    page.ShowWindow(SW_HIDE);
    page.ShowWindow(SW_SHOW);
    EXPECT_EQ(CountTraces("CDlg_InstallOneKey::Close Search_Net_Printer_Thread."), 1u);
    EXPECT_FALSE(StopSignalled(frame)) << "the new search starts with the stop event reset";
    // The late pass end then finds nothing more to collect.
    Announce(page, WM_NET_SEARCH_UPDATE, 10);
    EXPECT_EQ(CountTraces("CDlg_InstallOneKey::Close Search_Net_Printer_Thread."), 1u);
    WaitForUsbSearch(frame);

    // A USB search that ends while the page is hidden, then a showing before
    // its result is handled: each result closes the handle of its own thread.
    page.ShowWindow(SW_HIDE);
    frame.m_bUsbSearchRunning = 1;
    ASSERT_TRUE(page.CreateSearchUSBThread());
    HANDLE first = page.m_hSearchUsbThread;
    EXPECT_EQ(WaitForSingleObject(first, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(frame.m_bUsbSearchRunning, 0);
    page.ShowWindow(SW_SHOW);
    EXPECT_NE(page.m_hSearchUsbThread, first);
    ASSERT_EQ(page.m_OlderUsbThreads, std::vector<HANDLE>{first});
    EXPECT_TRUE(plat::uitest::PumpUntil(
        [&] { return page.m_hSearchUsbThread == nullptr && page.m_OlderUsbThreads.empty(); }, 60000));
    EXPECT_EQ(frame.m_bUsbSearchRunning, 0);
  });
}

// A network search thread as the search module runs it: passes while the
// run flag is set, reading the page and the frame's lists.
DWORD WINAPI PassesWhileRunning(LPVOID argument) {
  auto* page = static_cast<CDlg_InstallOneKey*>(argument);
  while (page->m_pFrame->m_bNetSearchRunning) {
    WaitForSingleObject(page->m_hPrinterListMutex, INFINITE);
    page->m_pFrame->m_NetIPInfo.clear();
    ReleaseMutex(page->m_hPrinterListMutex);
    std::this_thread::yield();
  }
  page->m_bNetPassDone = 1;
  return 0;
}

DWORD WINAPI MonitorUntilStopped(LPVOID argument) {
  auto* page = static_cast<CDlg_InstallOneKey*>(argument);
  WaitForSingleObject(page->m_pFrame->m_hStopSearchEvent, INFINITE);
  page->m_bNetStateKnown = 1;
  return 0;
}

TEST_F(ConnectionPageTest, ClosingTheFrameWhileSearchesRunEndsTheThreadsFirst) {
  auto frame = std::make_unique<RecordingFrame>(nullptr, u"English");
  plat::uitest::OnModalIdle([&](HWND dialog) {
    frame->m_pAgreement->ShowWindow(SW_HIDE);
    frame->WizardState = kStateOneClick;
    frame->ShowPage(kStateOneClick);
    CDlg_InstallOneKey* page = frame->m_pInstallOneKey;
    // The threads this showing started end first (the stop event resets
    // itself when one of them takes it); stand-ins that run until stopped
    // take their place.
    frame->StopNetworkSearch();
    page->CollectNetThreads();
    ResetEvent(frame->m_hStopSearchEvent);
    frame->m_bNetSearchRunning = 1;
    page->m_hSearchNetThread = CreateThread(nullptr, 0, PassesWhileRunning, page, 0, nullptr);
    page->m_hNetMonitorThread = CreateThread(nullptr, 0, MonitorUntilStopped, page, 0, nullptr);
    // The USB search still runs too.
    plat::ScriptMessageBox(IDOK);
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  frame->DoModal();
  frame.reset();
  EXPECT_TRUE(CountTraces("CDlg_InstallOneKey::Close Search_Net_Printer_Thread."));
}

// A stopped network pass that still waits for a printer that never answers.
DWORD WINAPI PassWaitingForASilentPrinter(LPVOID answer) {
  WaitForSingleObject(static_cast<HANDLE>(answer), 60000);
  return 0;
}

TEST_F(ConnectionPageTest, ShowingWhileAStoppedPassWaitsForASilentPrinterDoesNotWaitForIt) {
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    frame.StopNetworkSearch();
    page.CollectNetThreads();
    HANDLE answer = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE pass = CreateThread(nullptr, 0, PassWaitingForASilentPrinter, answer, 0, nullptr);
    HANDLE passSeen = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), pass, GetCurrentProcess(), &passSeen, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    page.m_hSearchNetThread = pass;
    page.m_hNetMonitorThread = CreateThread(nullptr, 0, EndAtOnce, nullptr, 0, nullptr);
    page.ShowWindow(SW_HIDE);
    plat::JournalClear();
    page.ShowWindow(SW_SHOW);
    // The page is back while the old pass still waits, and no second search
    // runs beside it.
    EXPECT_EQ(WaitForSingleObject(passSeen, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(page.m_hSearchNetThread, pass);
    EXPECT_EQ(CountTraces("Search Net Thread ID is"), 0u);
    // Once the pass has ended the search starts again by itself.
    SetEvent(answer);
    EXPECT_TRUE(plat::uitest::PumpUntil([&] { return CountTraces("Search Net Thread ID is") == 1; }, 60000));
    EXPECT_EQ(WaitForSingleObject(passSeen, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(frame.m_bNetSearchRunning, 1);
    EXPECT_EQ(CountTraces("CDlg_InstallOneKey::Close Search_Net_Printer_Thread."), 1u);
    CloseHandle(passSeen);
    CloseHandle(answer);
  });
}

// The connection buttons' captions are drawn in white on their faces.
TEST_F(ConnectionPageTest, ConnectionButtonCaptionsAreWhite) {
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    for (CxSkinButton* button : {&page.m_btnUsb, &page.m_btnNet, &page.m_btnWifi}) {
      RECT rc{};
      GetClientRect(button->m_hWnd, &rc);
      HDC screen = GetDC(nullptr);
      HDC dc = CreateCompatibleDC(screen);
      HBITMAP bitmap = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
      HGDIOBJ old = SelectObject(dc, bitmap);
      DRAWITEMSTRUCT item{};
      item.CtlType = ODT_BUTTON;
      item.CtlID = static_cast<UINT>(GetDlgCtrlID(button->m_hWnd));
      item.itemAction = ODA_DRAWENTIRE;
      item.hwndItem = button->m_hWnd;
      item.hDC = dc;
      item.rcItem = rc;
      button->DrawItem(&item);
      // The face of the test image module is grey: white comes only from the caption.
      size_t white = 0;
      for (int y = 0; y < rc.bottom; ++y)
        for (int x = 0; x < rc.right; ++x) white += GetPixel(dc, x, y) == RGB(0xFF, 0xFF, 0xFF);
      EXPECT_GT(white, 0u) << plat::Utf8(Text(button->m_hWnd));
      SelectObject(dc, old);
      DeleteObject(bitmap);
      DeleteDC(dc);
      ReleaseDC(nullptr, screen);
    }
  });
}

// The status and decoration pictures are the image module's JPG pictures,
// loaded and drawn.
TEST_F(ConnectionPageTest, StatusAndDecorationPicturesAreLoadedFromTheImageModule) {
  RecordingFrame frame(nullptr, u"English");
  OnOneClick(frame, [&](CDlg_InstallOneKey& page, HWND) {
    for (CPictureEx* picture : {&page.m_picUsb, &page.m_picNet, &page.m_picWifi}) {
      EXPECT_EQ(picture->PictureSize().cx, 120);
      EXPECT_EQ(picture->PictureSize().cy, 90);
    }
    for (CPictureEx& decoration : page.m_picDecoration) EXPECT_EQ(decoration.PictureSize().cx, 24);
    EXPECT_EQ(CountTraces("Load play_small jpeg success."), 1u);
    EXPECT_TRUE(plat::gdi::SaveWindowPng(page.m_hWnd, Png("one_click_pictures")));
  });
}

}  // namespace
