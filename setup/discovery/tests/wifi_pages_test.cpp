// The ask-Wi-Fi page and the Wi-Fi input page driven as a user drives them:
// the interactive run of the wireless tool (a program in its place), the
// answers and buttons, the fields and their one OK rule, the hand-over to
// the progress page, and the printer's wireless information page over USB.
#include <plat/failcall.h>

#include "ask_show_wifi.h"
#include "search_net_print.h"
#include "wifi_input.h"
#include "wifi_pages_fixture.h"

namespace {

using namespace wizard_test;

class AskWifiTest : public WifiPagesTest {
 protected:
  void OnAsk(RecordingFrame& frame, const std::function<void(Dlg_AskShowWIFI&, HWND)>& body) {
    OnPage(frame, kStateAskWifi, [&](HWND dialog) {
      ASSERT_TRUE(frame.m_pAskShowWifi);
      plat::uitest::PumpUntilIdle();
      body(*frame.m_pAskShowWifi, dialog);
    });
  }
};

TEST_F(AskWifiTest, YesRunsTheToolBehindTheHiddenFrame) {
  const struct {
    const char* name;
    const char* script;  // nullptr: no tool at its path
    bool onSearchPage;
  } cases[] = {{"finished", "done", true}, {"cancelled", "cancel", false}, {"missing", nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(OnDrive('d', "Wlan"), ec);
    if (c.script) PlaceTool(c.script);
    RecordingFrame frame(nullptr, u"English");
    OnAsk(frame, [&](Dlg_AskShowWIFI& page, HWND dialog) {
      EXPECT_TRUE(Checked(page.m_hWnd, IDC_ASK_YES));
      wcscpy_s(frame.m_ModelKey, 260, u"VX ZX5531B7 Series");
      EXPECT_TRUE(plat::gdi::SaveWindowPng(page.m_hWnd, Png(std::string("ask_wifi_") + c.name)));
      frame.m_bNetSearchRunning = 1;
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_ASK_NEXT)));
      plat::uitest::PumpUntilIdle();
      EXPECT_TRUE(IsWindowVisible(dialog));
      EXPECT_EQ(frame.m_bNetSearchRunning, 1);
      if (c.onSearchPage) {
        EXPECT_EQ(frame.WizardState, kStateNetSearch);
        EXPECT_EQ(frame.ConnectionKind, kConnectionNetwork);
        EXPECT_FALSE(page.IsWindowVisible());
        ASSERT_TRUE(frame.m_pSearchNetPrint);
        EXPECT_TRUE(frame.m_pSearchNetPrint->IsWindowVisible());
      } else {
        EXPECT_EQ(frame.WizardState, kStateAskWifi);
        EXPECT_TRUE(page.IsWindowVisible());
        EXPECT_EQ(frame.m_pSearchNetPrint, nullptr);
      }
      EXPECT_EQ(page.m_Host.process.hProcess, nullptr);
    });
    if (c.script) {
      const std::string log = ToolLog();
      EXPECT_NE(log.find("\"VX ZX5531B7 Series\""), std::string::npos) << log;
      EXPECT_NE(log.find("\"English\" \"0\" \"EMPTY\""), std::string::npos) << log;
      EXPECT_NE(log.find("frame hidden=1"), std::string::npos) << log;
    }
  }
}

TEST_F(AskWifiTest, NoBackAndExit) {
  {
    SCOPED_TRACE("no");
    RecordingFrame frame(nullptr, u"English");
    OnAsk(frame, [&](Dlg_AskShowWIFI& page, HWND) {
      frame.m_bNetSearchRunning = 1;
      ResetEvent(frame.m_hStopSearchEvent);
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_ASK_NO)));
      EXPECT_TRUE(plat::gdi::SaveWindowPng(page.m_hWnd, Png("ask_wifi_no")));
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_ASK_NEXT)));
      EXPECT_EQ(frame.m_bNetSearchRunning, 0);
      EXPECT_TRUE(StopSignalled(frame));
      EXPECT_EQ(frame.WizardState, kStateNetSearch);
      EXPECT_EQ(frame.shown.back(), kStateNetSearch);
      EXPECT_FALSE(page.IsWindowVisible());
    });
  }
  {
    SCOPED_TRACE("back, exit");
    RecordingFrame frame(nullptr, u"English");
    OnAsk(frame, [&](Dlg_AskShowWIFI& page, HWND dialog) {
      WCHAR quit[256] = {};
      LoadStringW(frame.m_hLanguageDll, 157, quit, 256);
      plat::ScriptMessageBox(IDCANCEL);
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_ASK_EXIT)));
      plat::uitest::PumpUntilIdle();
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_NE(Boxes()[0].text.find("English: quit the Veltrix K7120 setup?"), std::string::npos) << Boxes()[0].text;
      EXPECT_TRUE(IsWindowVisible(dialog));
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_ASK_BACK)));
      EXPECT_EQ(frame.WizardState, kStateConnectionType);
      EXPECT_EQ(frame.shown.back(), kStateConnectionType);
      EXPECT_FALSE(page.IsWindowVisible());
    });
  }
}

// ---- Wi-Fi input page ----------------------------------------------------------------

class WifiInputTest : public WifiPagesTest {
 protected:
  // Opens the input page with one USB target, as the one-click page's Wi-Fi
  // button does (without the one-click page's own searches).
  void OnInput(RecordingFrame& frame, const std::function<void(CDlg_WIFI_INPUT&)>& body) {
    OnPage(frame, kStateConnectionType, [&](HWND) {
      frame.m_pInstallForAll->ShowWindow(SW_HIDE);
      frame.WizardState = kStateOneClick;
      frame.m_WifiTargets = {UsbFind(u"VX ZX2200 Series", u"USB001")};
      frame.OpenWifiInputDialog();
      ASSERT_TRUE(frame.m_pWifiInput && frame.m_pWifiInput->IsWindowVisible());
      body(*frame.m_pWifiInput);
    });
  }
  static void Type(CDlg_WIFI_INPUT& page, int id, const std::u16string& text) {
    plat::uitest::TypeText(GetDlgItem(page.m_hWnd, id), text);
    plat::uitest::PumpUntilIdle();
  }
};

TEST_F(WifiInputTest, OneOkRuleWhicheverFieldChangesLast) {
  const std::u16string k7 = u"abcdefg", k8 = u"abcdefgh", k63(63, u'k'), hex64(64, u'a'), other64(64, u'z');
  const struct {
    int entry;
    std::u16string key;
    bool withSsid;
    bool ok;
  } cases[] = {
      {kEntryWpa, u"", true, false},      {kEntryWpa, k7, true, false},       {kEntryWpa, k8, true, true},
      {kEntryWpa, k63, true, true},       {kEntryWpa, hex64, true, true},     {kEntryWpa, other64, true, false},
      {kEntryWpa, k8, false, false},      {kEntryWep, u"", true, false},      {kEntryWep, k7, true, true},
      {kEntryWep, k63, true, true},       {kEntryWep, k7, false, false},      {kEntryNone, u"", true, true},
      {kEntryNone, u"", false, false},
  };
  RecordingFrame frame(nullptr, u"English");
  OnInput(frame, [&](CDlg_WIFI_INPUT& page) {
    for (bool ssidFirst : {true, false}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << " key " << c.key.size() << " ssid " << c.withSsid
                                        << (ssidFirst ? " typed first" : " typed last"));
        frame.OpenWifiInputDialog();
        EXPECT_FALSE(Enabled(page.m_hWnd, IDOK));
        if (c.entry != kEntryWpa) {
          ASSERT_TRUE(plat::uitest::ChooseComboItem(page.m_cmbSecurity.m_hWnd, c.entry));
        }
        if (ssidFirst && c.withSsid) Type(page, IDC_WIFI_SSID, u"HomeNet");
        if (c.entry != kEntryNone && !c.key.empty()) Type(page, IDC_WIFI_KEY, c.key);
        if (!ssidFirst && c.withSsid) Type(page, IDC_WIFI_SSID, u"HomeNet");
        EXPECT_EQ(Enabled(page.m_hWnd, IDOK), c.ok);
      }
    }
    // The pure rule agrees where the fields cannot go: a blank name.
    EXPECT_FALSE(WifiInputComplete(kEntryNone, u"  ", u""));
    EXPECT_TRUE(WifiInputComplete(kEntryWpa, u"n", std::u16string(63, u'x')));
  });
}

// A name with a NUL (cut short on the tool's command line) and a key with a
// control character or half a surrogate pair (a key the computer's profile
// and the printer cannot hold) keep OK off, as an over-long key does; an OK
// that comes all the same takes nothing.
TEST_F(WifiInputTest, NameWithANulAndKeyWithAControlCharacterAreNotTaken) {
  using namespace std::string_literals;
  const struct {
    std::u16string ssid, key;
    bool ok;
  } rule[] = {
      {u"ab\0cd"s, u"", false},             {u"\0"s, u"", false},
      {u"Home", u"abc\tdefgh", false},      {u"Home", u"abcdefg\x1B", false},
      {u"Home", u"abcdefg\x7F", false},     {u"Home", u"abcdefg\x85", false},
      {u"Home", u"abcdefg\xD83D", false},   {u"Home", u"\xDE00" u"abcdefg", false},
      {u"Home", u"abcdefg\xD83D\xDE00", false}, {u"Home", u"abc defg~", true},
  };
  for (const auto& c : rule) {
    SCOPED_TRACE(plat::Utf8(c.ssid) + " / " + plat::Utf8(c.key));
    // The name alone decides with no key; the key decides for both key entries.
    if (c.key.empty()) {
      EXPECT_EQ(WifiInputComplete(kEntryNone, c.ssid, c.key), c.ok);
    } else {
      EXPECT_EQ(WifiInputComplete(kEntryWpa, c.ssid, c.key), c.ok);
      EXPECT_EQ(WifiInputComplete(kEntryWep, c.ssid, c.key), c.ok);
    }
  }
  RecordingFrame frame(nullptr, u"English");
  OnInput(frame, [&](CDlg_WIFI_INPUT& page) {
    // Half a pair typed into the key, and a tab put there as a paste puts it.
    Type(page, IDC_WIFI_SSID, u"HomeNet");
    Type(page, IDC_WIFI_KEY, u"SECRETKEY\xD83D");
    EXPECT_FALSE(Enabled(page.m_hWnd, IDOK));
    frame.OpenWifiInputDialog();
    Type(page, IDC_WIFI_SSID, u"HomeNet");
    SetDlgItemTextW(page.m_hWnd, IDC_WIFI_KEY, u"SECRET\tKEY");
    plat::uitest::PumpUntilIdle();
    EXPECT_FALSE(Enabled(page.m_hWnd, IDOK));
    SendMessageW(page.m_hWnd, WM_COMMAND, IDOK, 0);
    plat::uitest::PumpUntilIdle();
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_TRUE(frame.m_WifiSsid.empty());
    EXPECT_TRUE(frame.m_WifiPassword.empty());
    EXPECT_NE(frame.WizardState, kStateWifiProgress);
  });
}

// The printer's record carries the key in the ANSI code page: a WPA/WPA2
// passphrase beyond printable ASCII, or a WEP key the code page lacks or
// cuts past the field's 26 bytes, would reach the printer as question marks
// or other bytes than were typed, so OK stays off for it as for an
// over-long key.
TEST_F(WifiInputTest, AKeyThePrinterWouldNotGetAsTypedIsNotTaken) {
  const std::u16string cyrillic = u"\u043F\u0430\u0440\u043E\u043B\u044C12";  // "password12" in Russian
  const std::u16string chinese = u"\u5BC6\u7801\u5BC6\u7801\u5BC6\u7801\u5BC6\u7801";
  const std::u16string spaces(8, u'\u00A0');
  const struct {
    const char* codePage;
    int entry;
    std::u16string key;
    bool ok;
  } cases[] = {
      {"1252", kEntryWpa, cyrillic, false},
      {"1251", kEntryWpa, cyrillic, false},
      {"936", kEntryWpa, chinese, false},
      {"65001", kEntryWpa, chinese, false},
      {"1252", kEntryWpa, spaces, false},
      {"1252", kEntryWpa, u"abcdefg\u00E9", false},
      {"1252", kEntryWpa, u"a~b}c|d{e", true},
      // WEP: what the code page holds, within 26 bytes.
      {"1252", kEntryWep, cyrillic, false},
      {"1251", kEntryWep, cyrillic, true},
      {"1252", kEntryWep, spaces, true},
      {"1252", kEntryWep, u"abc\u00E9", true},
      {"1251", kEntryWep, u"abc\u00E9", false},
      {"1252", kEntryWep, u"\u0100bc", false},  // fitted to "A" by the code page
      {"936", kEntryWep, chinese, true},
      {"936", kEntryWep, std::u16string(13, u'\u5BC6'), true},
      {"936", kEntryWep, std::u16string(14, u'\u5BC6'), false},  // 28 bytes in 14 characters
      {"65001", kEntryWep, std::u16string(8, u'\u5BC6'), true},
      {"65001", kEntryWep, std::u16string(9, u'\u5BC6'), false},
      {"1252", kEntryWep, u"abcdefg\xD83D\xDE00", false},
      {"65001", kEntryWep, u"abcdefg\xD83D\xDE00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << " entry " << c.entry << " " << plat::Utf8(c.key));
    plat::SetMachineSetting("AnsiCodePage", c.codePage);
    EXPECT_EQ(WifiInputComplete(c.entry, u"HomeNet", c.key), c.ok);
  }
  // As the key is typed, and as OK goes on.
  RecordingFrame frame(nullptr, u"English");
  OnInput(frame, [&](CDlg_WIFI_INPUT& page) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.codePage << " entry " << c.entry << " " << plat::Utf8(c.key));
      plat::SetMachineSetting("AnsiCodePage", c.codePage);
      frame.OpenWifiInputDialog();
      if (c.entry != kEntryWpa) {
        ASSERT_TRUE(plat::uitest::ChooseComboItem(page.m_cmbSecurity.m_hWnd, c.entry));
      }
      Type(page, IDC_WIFI_SSID, u"HomeNet");
      Type(page, IDC_WIFI_KEY, c.key);
      ASSERT_EQ(Text(page.m_hWnd, IDC_WIFI_KEY), c.key);
      EXPECT_EQ(Enabled(page.m_hWnd, IDOK), c.ok);
    }
    // An OK that comes all the same takes nothing.
    plat::SetMachineSetting("AnsiCodePage", "1252");
    frame.OpenWifiInputDialog();
    Type(page, IDC_WIFI_SSID, u"HomeNet");
    Type(page, IDC_WIFI_KEY, cyrillic);
    SendMessageW(page.m_hWnd, WM_COMMAND, IDOK, 0);
    plat::uitest::PumpUntilIdle();
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_TRUE(frame.m_WifiPassword.empty());
    EXPECT_NE(frame.WizardState, kStateWifiProgress);
  });
  plat::SetMachineSetting("AnsiCodePage", "1252");
}

TEST_F(WifiInputTest, FieldsLimitsModeChangeAndMask) {
  plat::SetMachineSetting("AnsiCodePage", "936");
  RecordingFrame frame(nullptr, u"English");
  OnInput(frame, [&](CDlg_WIFI_INPUT& page) {
    HWND p = page.m_hWnd;
    EXPECT_EQ(Text(p, IDC_WIFI_SSID_LABEL), u"Network name (SSID):");
    EXPECT_EQ(page.m_cmbSecurity.GetCount(), 3);
    // Spaces are never typed; the name takes 32 characters, the key 64.
    Type(page, IDC_WIFI_SSID, u"my net " + std::u16string(40, u'n'));
    EXPECT_EQ(Text(p, IDC_WIFI_SSID), u"mynet" + std::u16string(27, u'n'));
    Type(page, IDC_WIFI_KEY, u"a b" + std::u16string(70, u'k'));
    EXPECT_EQ(Text(p, IDC_WIFI_KEY).size(), 64u);
    EXPECT_EQ(Text(p, IDC_WIFI_KEY).substr(0, 3), u"abk");
    // Shown in clear while the box is ticked, masked again after.
    const WCHAR mask = page.m_KeyChar;
    EXPECT_NE(mask, 0);
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(p, IDC_WIFI_SHOW_KEY)));
    EXPECT_EQ(SendDlgItemMessageW(p, IDC_WIFI_KEY, EM_GETPASSWORDCHAR, 0, 0), 0);
    EXPECT_TRUE(plat::gdi::SaveWindowPng(p, Png("wifi_input_key_shown")));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(p, IDC_WIFI_SHOW_KEY)));
    EXPECT_EQ(SendDlgItemMessageW(p, IDC_WIFI_KEY, EM_GETPASSWORDCHAR, 0, 0), mask);
    EXPECT_TRUE(plat::gdi::SaveWindowPng(p, Png("wifi_input_wpa")));

    // A mode change empties the key; WEP takes 26 characters; none hides the key.
    ASSERT_TRUE(plat::uitest::ChooseComboItem(page.m_cmbSecurity.m_hWnd, kEntryWep));
    EXPECT_EQ(Text(p, IDC_WIFI_KEY), u"");
    EXPECT_FALSE(Enabled(p, IDOK));
    Type(page, IDC_WIFI_KEY, std::u16string(30, u'w'));
    EXPECT_EQ(Text(p, IDC_WIFI_KEY).size(), 26u);
    ASSERT_TRUE(plat::uitest::ChooseComboItem(page.m_cmbSecurity.m_hWnd, kEntryNone));
    EXPECT_EQ(Text(p, IDC_WIFI_KEY), u"");
    for (int id : {IDC_WIFI_KEY_LABEL, IDC_WIFI_KEY, IDC_WIFI_SHOW_KEY}) EXPECT_FALSE(Visible(p, id)) << id;
    EXPECT_TRUE(Enabled(p, IDOK));
    EXPECT_TRUE(plat::gdi::SaveWindowPng(p, Png("wifi_input_none")));

    // A name is at most 32 octets as the network names it, in UTF-8: ten
    // Chinese characters.
    frame.OpenWifiInputDialog();
    for (int id : {IDC_WIFI_KEY_LABEL, IDC_WIFI_KEY, IDC_WIFI_SHOW_KEY}) EXPECT_TRUE(Visible(p, id)) << id;
    Type(page, IDC_WIFI_SSID, std::u16string(20, u'网'));
    EXPECT_EQ(Text(p, IDC_WIFI_SSID), std::u16string(10, u'网'));
    EXPECT_EQ(BoundSsid(u"ab" + std::u16string(16, u'网')), u"ab" + std::u16string(10, u'网'));
    EXPECT_EQ(BoundSsid(u"Caf\u00E9 " + std::u16string(30, u'x')), u"Caf\u00E9 " + std::u16string(26, u'x'));
  });
}

TEST_F(WifiInputTest, OkHandsTheNetworkOnCancelForgetsIt) {
  const struct {
    int entry;
    int security;
  } modes[] = {{kEntryWpa, 3}, {kEntryWep, 1}, {kEntryNone, 0}};
  const std::u16string ssid = u"N&t%\"\\" + std::u16string(26, u'x');  // 32 characters
  for (const auto& m : modes) {
    SCOPED_TRACE(m.security);
    RecordingFrame frame(nullptr, u"English");
    OnInput(frame, [&](CDlg_WIFI_INPUT& page) {
      frame.m_bNetSearchRunning = 1;
      ResetEvent(frame.m_hStopSearchEvent);
      ASSERT_TRUE(plat::uitest::ChooseComboItem(page.m_cmbSecurity.m_hWnd, m.entry));
      Type(page, IDC_WIFI_SSID, ssid);
      if (m.entry != kEntryNone) Type(page, IDC_WIFI_KEY, u"SECRETKEY9");
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDOK)));
      EXPECT_EQ(frame.m_bNetSearchRunning, 0);
      EXPECT_TRUE(StopSignalled(frame));
      EXPECT_EQ(std::u16string(frame.m_ModelKey), u"VX ZX2200 Series");
      EXPECT_EQ(frame.m_WifiSecurity, m.security);
      EXPECT_EQ(frame.m_WifiSsid, ssid);
      EXPECT_EQ(frame.m_WifiPassword, m.entry == kEntryNone ? u"" : u"SECRETKEY9");
      EXPECT_EQ(frame.m_WifiSetupMode, 2);
      EXPECT_EQ(frame.WizardState, kStateWifiProgress);
      EXPECT_EQ(frame.shown.back(), kStateWifiProgress);
      EXPECT_FALSE(page.IsWindowVisible());
      EXPECT_TRUE(Traced("Input Wifi Mode:" + std::to_string(m.security)));
      EXPECT_TRUE(Traced("Input Wifi Ssid:" + plat::Utf8(ssid)));
      for (const auto& e : plat::JournalEntries("debug")) EXPECT_EQ(e.text.find("SECRETKEY9"), std::string::npos);
    });
  }
  RecordingFrame frame(nullptr, u"English");
  OnInput(frame, [&](CDlg_WIFI_INPUT& page) {
    frame.m_WifiSsid = u"old";
    frame.m_WifiPassword = u"oldkey";
    Type(page, IDC_WIFI_SSID, u"HomeNet");
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDCANCEL)));
    EXPECT_TRUE(frame.m_WifiSsid.empty());
    EXPECT_TRUE(frame.m_WifiPassword.empty());
    EXPECT_EQ(frame.WizardState, kStateOneClick);
    EXPECT_FALSE(page.IsWindowVisible());
    EXPECT_TRUE(frame.m_pInstallOneKey->IsWindowVisible());
  });
}

TEST_F(WifiInputTest, InformationPageGoesOnlyToAUsbPrinterThatOpens) {
  devtest::PlugAll(devtest::PlainPrinter(u"S1", u"P1"));
  const struct {
    const char* name;
    const char16_t* port;
    bool refuseOpen;
    bool failWrite;
    const char* message;
    size_t writes;
  } cases[] = {
      {"sent", u"USB001", false, false, "English: the information page was sent", 3},
      {"not a USB port", u"LPT1:", false, false, "English: connect the printer with the USB cable", 0},
      {"lower-case port", u"usb001", false, false, "English: connect the printer with the USB cable", 0},
      {"refuses to open", u"USB001", true, false, "English: connect the printer with the USB cable", 0},
      {"a write fails", u"USB001", false, true, "English: connect the printer with the USB cable", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::PrinterScript script;
    script.refuseOpen = c.refuseOpen;
    plat::SetPrinterScript(u"P1", script);
    RecordingFrame frame(nullptr, u"English");
    OnInput(frame, [&](CDlg_WIFI_INPUT& page) {
      wcscpy_s(frame.m_WifiTargets[0].portName, 256, c.port);
      const unsigned before = plat::ReadPrinterState(u"P1").infoPages;
      plat::JournalClear();
      if (c.failWrite) plat::FailCall("WriteFile", plat::CallFailure{ERROR_GEN_FAILURE, 2, 1, -1});
      plat::ScriptMessageBox(IDOK);
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_WIFI_PRINT_INFO)));
      plat::ClearCallFailures();
      std::vector<std::string> writes;
      for (const auto& e : plat::JournalEntries("usb"))
        if (e.text.rfind("write", 0) == 0) writes.push_back(e.text);
      ASSERT_EQ(writes.size(), c.writes);
      if (c.failWrite) {
        EXPECT_NE(writes.back().find("error="), std::string::npos) << writes.back();
      }
      if (c.writes == 3) {
        EXPECT_EQ(writes[0].rfind("write 34", 0), 0u) << writes[0];
        EXPECT_EQ(writes[1].rfind("write 16", 0), 0u) << writes[1];
        EXPECT_EQ(writes[2].rfind("write 9", 0), 0u) << writes[2];
        EXPECT_EQ(plat::ReadPrinterState(u"P1").infoPages, before + 1);
      }
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0].text, std::string("|") + c.message + "|00000000");
    });
  }
}

}  // namespace
