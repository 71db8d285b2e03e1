// The network printer page, its refresh popup and the search wait page,
// driven as a user drives them: typed addresses, the list of finds with its
// links and check boxes, the targets Next makes, a refresh that nothing
// closes, and the wait page's bar and search in a network of the test's own.
#include <plat/spooler.h>

#include "address_check.h"
#include "install_page.h"
#include "net_print_info.h"
#include "net_printer_rows.h"
#include "search_net_print.h"
#include "wifi_pages_fixture.h"

namespace {

using namespace wizard_test;

class NetPrinterPageTest : public WifiPagesTest {
 protected:
  void OnNetPrinter(RecordingFrame& frame, const std::function<void(CDlg_NetPrintInfo&)>& body) {
    OnPage(frame, kStateNetPrinter, [&](HWND) {
      ASSERT_TRUE(frame.m_pNetPrintInfo && frame.m_pNetPrintInfo->IsWindowVisible());
      plat::uitest::PumpUntilIdle();
      body(*frame.m_pNetPrintInfo);
    });
  }
  static void Retype(HWND page, const std::u16string& text) {
    SetDlgItemTextW(page, IDC_NPI_ADDRESS, u"");
    plat::uitest::TypeText(GetDlgItem(page, IDC_NPI_ADDRESS), text);
    plat::uitest::PumpUntilIdle();
  }
  static NetPrintInfo Find(const char16_t* name, const char16_t* address, const char16_t* host, const char16_t* model) {
    NetPrintInfo f = NetFind(name, address, host);
    wcscpy_s(f.modelKey, 256, model);
    return f;
  }
};

TEST_F(NetPrinterPageTest, TypedAddressesEnableNextByTheirForm) {
  RecordingFrame frame(nullptr, u"English");
  OnNetPrinter(frame, [&](CDlg_NetPrintInfo& page) {
    HWND p = page.m_hWnd;
    EXPECT_FALSE(Enabled(p, IDC_NPI_ADDRESS));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(p, IDC_NPI_ADDRESS_MODE)));
    EXPECT_TRUE(Enabled(p, IDC_NPI_ADDRESS));
    EXPECT_FALSE(Enabled(p, IDC_NPI_LIST) || Enabled(p, IDC_NPI_REFRESH) || Enabled(p, IDC_NPI_BY_HOST));
    EXPECT_FALSE(Enabled(p, IDC_NPI_NEXT));
    const struct {
      const char16_t* text;
      bool next;
    } cases[] = {
        {u"10", false},           {u"123456", false},       {u"printer-01", true},   {u"a-very-long-host-name", false},
        {u"255.255.255.255", false}, {u"0.1.2.3", false},   {u"192.168.1.200", true}, {u"fe80::1", true},
        {u"192.168.01.1", false}, {u"smm-s", true},
        // Short host names by shape that the install takes for no address or
        // host name: hexadecimal numbers, a hyphen at either end, a device.
        {u"0xa", false},          {u"0x7f000001", false},   {u"0x", false},          {u"-printer", false},
        {u"printer-", false},     {u"COM1", false},         {u"com9", false},        {u"COM0", true},
    };
    for (const auto& c : cases) {
      Retype(p, c.text);
      EXPECT_EQ(Text(p, IDC_NPI_ADDRESS), c.text);
      EXPECT_EQ(Enabled(p, IDC_NPI_NEXT), c.next) << plat::Utf8(c.text);
    }
    // 48 characters at most; a space is never typed.
    Retype(p, std::u16string(50, u'a'));
    EXPECT_EQ(Text(p, IDC_NPI_ADDRESS).size(), 48u);
    Retype(p, u"my printer");
    EXPECT_EQ(Text(p, IDC_NPI_ADDRESS), u"myprinter");
    EXPECT_TRUE(plat::gdi::SaveWindowPng(p, Png("net_printer_address")));
    EXPECT_FALSE(NetPrinterInputAccepted(u"打印机"));
  });
}

TEST_F(NetPrinterPageTest, ListShowsTheFindsWithLinksAndTheHostNameChoice) {
  const NetPrintInfo v4 = Find(u"VX ZX2200 Series 0001", u"192.168.1.20", u"VXHOST", u"VX ZX2200 Series");
  const NetPrintInfo v6 = Find(u"VX ZX2200 Series 0002", u"fd00::20", u"VXSIX", u"VX ZX2200 Series");
  const NetPrintInfo nameless = Find(u"VX ZX2200 Series 0003", u"192.168.1.21", u"", u"VX ZX2200 Series");
  const struct {
    const char* name;
    std::vector<NetPrintInfo> finds;
    bool boxShown, boxChecked, next;
  } cases[] = {
      {"IPv4 first", {v4, v6, nameless}, true, true, true},
      {"IPv6 first", {v6, v4}, true, false, true},
      {"no host name first", {nameless, v4}, false, false, true},
      {"nothing", {}, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingFrame frame(nullptr, u"English");
    frame.m_AddrSearchResults = c.finds;
    OnNetPrinter(frame, [&](CDlg_NetPrintInfo& page) {
      HWND p = page.m_hWnd;
      CListCtrlLink& list = page.m_lstPrinters;
      ASSERT_EQ(list.GetItemCount(), static_cast<int>(c.finds.size()));
      for (int i = 0; i < list.GetItemCount(); ++i) {
        const NetPrintInfo& f = c.finds[static_cast<size_t>(i)];
        EXPECT_EQ(CellText(list, i, kColumnName), f.printerModel);
        EXPECT_EQ(CellText(list, i, kColumnAddress), f.address);
        EXPECT_EQ(CellText(list, i, kColumnHost), f.hostName);
        const CLinkItem* link = list.GetCellLink(i, kColumnAddress);
        ASSERT_NE(link, nullptr);
        const bool ipv6 = std::u16string(f.address).find(u':') != std::u16string::npos;
        EXPECT_EQ(std::u16string(link->m_strLink), ipv6 ? u"" : u"http://" + std::u16string(f.address));
        EXPECT_EQ(list.GetCheck(i) != FALSE, i == 0);
      }
      EXPECT_EQ(Visible(p, IDC_NPI_BY_HOST), c.boxShown);
      EXPECT_EQ(Checked(p, IDC_NPI_BY_HOST), c.boxChecked);
      UpdateWindow(p);
      plat::uitest::PumpUntilIdle();
      EXPECT_EQ(Enabled(p, IDC_NPI_NEXT), c.next);
      EXPECT_TRUE(plat::gdi::SaveWindowPng(p, Png(std::string("net_printer_list_") + c.name)));
      if (list.GetItemCount() > 0) {
        // Unticking the last ticked row disables Next at the next painting.
        ASSERT_TRUE(plat::uitest::TickListViewRow(list.m_hWnd, 0));
        UpdateWindow(p);
        plat::uitest::PumpUntilIdle();
        EXPECT_FALSE(Enabled(p, IDC_NPI_NEXT));
      }
    });
  }
}

TEST_F(NetPrinterPageTest, LinkCellsAreDrawnInTheirColourAndFont) {
  RecordingFrame frame(nullptr, u"English");
  frame.m_AddrSearchResults = {Find(u"P 0001", u"192.168.1.20", u"VXHOST", u"VX ZX2200 Series")};
  OnNetPrinter(frame, [&](CDlg_NetPrintInfo& page) {
    CListCtrlLink& list = page.m_lstPrinters;
    HDC dc = GetDC(list.m_hWnd);
    const struct {
      DWORD stage;
      int column;
      LRESULT result;
      COLORREF colour;
    } cases[] = {
        {CDDS_PREPAINT, 0, CDRF_NOTIFYITEMDRAW, 0x123456},
        {CDDS_ITEMPREPAINT, 0, CDRF_NOTIFYSUBITEMDRAW, 0x123456},
        {CDDS_ITEMPREPAINT | CDDS_SUBITEM, kColumnAddress, CDRF_NEWFONT, RGB(0, 0, 255)},
        {CDDS_ITEMPREPAINT | CDDS_SUBITEM, kColumnHost, CDRF_NEWFONT, RGB(0, 0, 0)},
        {CDDS_ITEMPOSTPAINT, 0, CDRF_DODEFAULT, 0x123456},
    };
    for (const auto& c : cases) {
      NMLVCUSTOMDRAW draw{};
      draw.nmcd.hdr.hwndFrom = list.m_hWnd;
      draw.nmcd.hdr.code = NM_CUSTOMDRAW;
      draw.nmcd.dwDrawStage = c.stage;
      draw.nmcd.hdc = dc;
      draw.iSubItem = c.column;
      draw.clrText = 0x123456;
      EXPECT_EQ(DrawLinkCells(list, &draw.nmcd.hdr), c.result) << std::hex << c.stage;
      EXPECT_EQ(draw.clrText, c.colour) << std::hex << c.stage;
      if (c.column == kColumnAddress) {
        EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), static_cast<HGDIOBJ>(list.m_LinkFont.m_hObject));
      }
    }
    ReleaseDC(list.m_hWnd, dc);
  });
}

TEST_F(NetPrinterPageTest, NextMakesTheTargetsOfTheChoice) {
  for (const char16_t* port : {u"VNET001", u"VNET002", u"VNET003", u"VNET004"})
    ASSERT_TRUE(plat::AddTestPort(port, u"Standard TCP/IP Port"));
  const std::vector<NetPrintInfo> finds = {
      Find(u"VX ZX5531B7 Series 0001", u"192.168.1.20", u"VXHOST", u"VX ZX5531B7 Series"),
      Find(u"VX ZX5531B7 Series 0002", u"192.168.1.21", u"", u"VX ZX5531B7 Series"),
      Find(u"VX ZX2200 Series 0001", u"192.168.1.22", u"", u"VX ZX2200 Series"),
  };
  const struct {
    const char* name;
    const char16_t* model;  // the frame's model: its network type decides the ports
    bool byHost;
    std::vector<std::vector<std::u16string>> targets;  // name, address, port, model key
  } cases[] = {
      {"type 1, by host name", u"VX ZX5531B7 Series", true,
       {{u"VX ZX5531B7 Series 0001", u"VXHOST", u"VNET005", u"VX ZX5531B7 Series"},
        {u"VX ZX2200 Series 0001", u"192.168.1.22", u"VNET007", u"VX ZX2200 Series"}}},
      {"type 0, by address", u"VX ZX2200 Series", false,
       {{u"VX ZX5531B7 Series 0001", u"192.168.1.20", u"", u"VX ZX5531B7 Series"},
        {u"VX ZX2200 Series 0001", u"192.168.1.22", u"", u"VX ZX2200 Series"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingFrame frame(nullptr, u"English");
    frame.m_AddrSearchResults = finds;
    wcscpy_s(frame.m_ModelKey, 260, c.model);
    frame.ConnectionKind = kConnectionNetwork;
    OnNetPrinter(frame, [&](CDlg_NetPrintInfo& page) {
      frame.m_NetInstallTargets.resize(3);  // left from an earlier choice
      ASSERT_TRUE(plat::uitest::TickListViewRow(page.m_lstPrinters.m_hWnd, 2));
      if (Checked(page.m_hWnd, IDC_NPI_BY_HOST) != c.byHost) {
        ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_NPI_BY_HOST)));
      }
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_NPI_NEXT)));
      EXPECT_EQ(frame.WizardState, kStateInstalling);
      EXPECT_EQ(frame.shown.back(), kStateInstalling);
      EXPECT_EQ(frame.ConnectionKind, kConnectionNetwork);
      EXPECT_FALSE(page.IsWindowVisible());
      std::vector<std::vector<std::u16string>> got;
      for (const NetInstallTarget& t : frame.m_NetInstallTargets) got.push_back({t.printerName, t.address, t.portName, t.modelKey});
      EXPECT_EQ(got, c.targets);
    });
  }
  // A typed address: one printer of the frame's model. The host name is the
  // longest the field's pattern takes, and a port carries it whole.
  for (const char16_t* model : {u"VX ZX5531B7 Series", u"VX ZX2200 Series"}) {
    RecordingFrame frame(nullptr, u"English");
    wcscpy_s(frame.m_ModelKey, 260, model);
    OnNetPrinter(frame, [&](CDlg_NetPrintInfo& page) {
      frame.m_NetInstallTargets.resize(2);
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_NPI_ADDRESS_MODE)));
      Retype(page.m_hWnd, u"printer-0123456");
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_NPI_NEXT)));
      ASSERT_EQ(frame.m_NetInstallTargets.size(), 1u);
      const NetInstallTarget& t = frame.m_NetInstallTargets[0];
      EXPECT_EQ(std::u16string(t.printerName), std::u16string(model) + u" 0001");
      EXPECT_EQ(std::u16string(t.address), u"printer-0123456");
      EXPECT_TRUE(IsPrinterAddressText(t.address)) << "the install takes it as the port's address";
      EXPECT_EQ(std::u16string(t.modelKey), model);
      EXPECT_EQ(std::u16string(t.portName), std::u16string(model) == u"VX ZX2200 Series" ? u"" : u"VNET005");
    });
  }
}

TEST_F(NetPrinterPageTest, RefreshRunsInAPopupThatNoKeyClosesAndHintsWhenNothingIsFound) {
  RecordingFrame frame(nullptr, u"English");
  frame.m_AddrSearchResults = {Find(u"Gone 0001", u"192.168.1.20", u"", u"VX ZX2200 Series")};
  wcscpy_s(frame.m_ModelKey, 260, u"VX ZX2200 Series");
  OnNetPrinter(frame, [&](CDlg_NetPrintInfo& page) {
    HWND p = page.m_hWnd;
    EXPECT_EQ(page.m_lstPrinters.GetItemCount(), 1);
    bool popupSeen = false;
    plat::uitest::OnModalIdle([&](HWND popup) {
      popupSeen = true;
      EXPECT_TRUE(IsWindowVisible(popup));
      EXPECT_EQ(page.m_lstPrinters.GetItemCount(), 0);
      EXPECT_TRUE(plat::gdi::SaveWindowPng(popup, Png("refresh_popup")));
      for (UINT vk : {VK_RETURN, VK_ESCAPE, VK_SPACE}) plat::uitest::PressKey(vk);
      plat::uitest::PressKeyWith(VK_MENU, VK_F4);
      EXPECT_TRUE(IsWindowVisible(popup));
    });
    plat::ScriptMessageBox(IDOK);
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(p, IDC_NPI_REFRESH)));
    plat::uitest::PumpUntilIdle();
    EXPECT_TRUE(popupSeen);
    EXPECT_EQ(page.m_dlgFresh.m_hThread, nullptr);
    EXPECT_TRUE(frame.m_AddrSearchResults.empty());
    EXPECT_EQ(page.m_lstPrinters.GetItemCount(), 0);
    EXPECT_FALSE(Enabled(p, IDC_NPI_NEXT));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"English Setup|English: a firewall may hide the printer|00000000"});
  });
}

TEST_F(NetPrinterPageTest, FindsWhoseTextsFillTheirFieldsAreShownAndQueuedCut) {
  NetPrintInfo full;
  int start = 0;
  for (WCHAR* field : {full.printerModel, full.address, full.hostName, full.modelKey}) {
    // Each field its own text.
    for (int i = 0; i < 255; ++i) field[i] = static_cast<WCHAR>(u'a' + (start + i) % 26);
    field[255] = 0;
    ++start;
  }
  wcscpy_s(full.macText, 20, u"0123456789ABCDEF012");
  for (bool byHost : {true, false}) {
    RecordingFrame frame(nullptr, u"English");
    frame.m_AddrSearchResults = {full, full};
    OnNetPrinter(frame, [&](CDlg_NetPrintInfo& page) {
      CListCtrlLink& list = page.m_lstPrinters;
      ASSERT_EQ(list.GetItemCount(), 2);
      EXPECT_EQ(CellText(list, 0, kColumnAddress), std::u16string(full.address));
      const CLinkItem* link = list.GetCellLink(0, kColumnAddress);
      ASSERT_NE(link, nullptr);
      EXPECT_EQ(std::u16string(link->m_strLink), (u"http://" + std::u16string(full.address)).substr(0, 255));
      EXPECT_TRUE(plat::gdi::SaveWindowPng(page.m_hWnd, Png("net_printer_full_fields")));
      if (Checked(page.m_hWnd, IDC_NPI_BY_HOST) != byHost) {
        ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_NPI_BY_HOST)));
      }
      ASSERT_TRUE(plat::uitest::TickListViewRow(list.m_hWnd, 1));
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_NPI_NEXT)));
      ASSERT_EQ(frame.m_NetInstallTargets.size(), 2u);
      for (const NetInstallTarget& t : frame.m_NetInstallTargets) {
        EXPECT_EQ(std::u16string(t.printerName), full.printerModel);
        // A name longer than a port carries is no host name: the address serves.
        EXPECT_EQ(std::u16string(t.address), full.address);
        EXPECT_EQ(std::u16string(t.modelKey), full.modelKey);
      }
    });
  }
}

// ---- Search wait page ----------------------------------------------------------------

TEST_F(NetPrinterPageTest, WaitPageSearchesAtLeastSixSecondsWhileTheBarMoves) {
  RecordingFrame frame(nullptr, u"English");
  wcscpy_s(frame.m_ModelKey, 260, u"VX ZX2200 Series");
  OnPage(frame, kStateConnectionType, [&](HWND) {
    frame.m_pInstallForAll->ShowWindow(SW_HIDE);
    frame.m_AddrSearchResults = {Find(u"Old 0001", u"192.168.1.20", u"", u"VX ZX2200 Series")};
    const uint64_t start = plat::ClockNowMs();
    frame.WizardState = kStateNetSearch;
    frame.ShowPage(kStateNetSearch);
    CDlg_SearchNetPrint* wait = frame.m_pSearchNetPrint;
    ASSERT_TRUE(wait && wait->IsWindowVisible());
    EXPECT_EQ(Text(wait->m_hWnd, IDC_SNP_TEXT), u"English: searching for printers, please wait...");
    // A progress message of another kind changes nothing.
    PostMessageW(wait->m_hWnd, WM_INSTALL_PROGRESS, 1, 0);
    std::vector<int> bar;
    for (int i = 0; i < 5; ++i) {
      plat::uitest::PumpFor(1000);
      bar.push_back(wait->m_Progress.GetPos());
    }
    EXPECT_TRUE(plat::gdi::SaveWindowPng(wait->m_hWnd, Png("search_wait")));
    EXPECT_TRUE(wait->IsWindowVisible());
    EXPECT_EQ(frame.WizardState, kStateNetSearch);
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame.WizardState == kStateNetPrinter; }, 120000));
    EXPECT_GE(plat::ClockNowMs() - start, kSearchLeadMs);
    EXPECT_FALSE(wait->IsWindowVisible());
    EXPECT_EQ(wait->m_hThread, nullptr);
    ASSERT_TRUE(frame.m_pNetPrintInfo && frame.m_pNetPrintInfo->IsWindowVisible());
    EXPECT_TRUE(frame.m_AddrSearchResults.empty());
    EXPECT_EQ(frame.m_pNetPrintInfo->m_lstPrinters.GetItemCount(), 0);
    EXPECT_EQ(bar, (std::vector<int>{10, 20, 30, 40, 50}));

    // The bar goes on while hidden and wraps after 100; a second showing
    // starts it at 0, and the next second goes on from the old count.
    while (wait->m_nCounter != 100) plat::uitest::PumpFor(1000);
    plat::uitest::PumpFor(1000);
    EXPECT_EQ(wait->m_Progress.GetPos(), 0);
    plat::uitest::PumpFor(1000);
    EXPECT_EQ(wait->m_nCounter, 10);
    frame.m_pNetPrintInfo->ShowWindow(SW_HIDE);
    frame.ShowPage(kStateNetSearch);
    EXPECT_EQ(wait->m_Progress.GetPos(), 0);
    plat::uitest::PumpFor(1000);
    EXPECT_EQ(wait->m_Progress.GetPos(), 20);
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return !wait->IsWindowVisible(); }, 120000));
  });
}

}  // namespace
