// The network list page and the manual entry page: signal texts, sorting,
// the preselection of the computer's own network, the key rules, and the
// information page of page 5.
#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/spooler.h>

#include "network_scan.h"
#include "run_output.h"
#include "ui_text.h"
#include "usb_config.h"
#include "wifi_key_text.h"
#include "wifi_settings.h"
#include "wizard_fixture.h"

namespace {

using wltest::WizardTest;

TEST(NetworkRows, SignalPercentAndItsTextInEveryLanguage) {
  struct Case {
    int rssi, percent;
  };
  for (Case c : {Case{-100, 0}, Case{-75, 50}, Case{-40, 100}, Case{-120, 0}, Case{-50, 100}, Case{-51, 98}})
    EXPECT_EQ(SignalPercent(c.rssi), c.percent) << c.rssi;
  UiLanguageIndex = 11;
  EXPECT_EQ(SignalText(50), u"%50");
  EXPECT_EQ(SignalFromText(u"%50"), 50);
  UiLanguageIndex = 1;
  EXPECT_EQ(SignalText(50), u"50%");
  EXPECT_EQ(SignalFromText(u"100%"), 100);
}

TEST(NetworkRows, KeyRulesBySecurity) {
  struct Case {
    int selection;
    std::u16string key;
    bool valid;
  };
  const std::u16string hex64(64, u'a');
  std::u16string oneG = hex64;
  oneG[10] = u'g';
  const Case cases[] = {
      {0, u"", true},          {1, u"", false},        {1, u"x", true},          {1, std::u16string(26, u'z'), true},
      {2, u"1234567", false},  {2, u"12345678", true}, {2, hex64, true},          {2, oneG, false},
      {2, std::u16string(63, u'#'), true},             {2, u"ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789", true},
      {2, hex64 + u"a", false},                        {2, std::u16string(65, u'#'), false},
      {-1, u"whatever1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPasswordValid(c.selection, c.key), c.valid) << c.selection << " " << c.key.size();
}

// The printer's record holds the key in the ANSI code page. A WPA/WPA2
// passphrase is of printable ASCII, which every code page holds; a WEP key is
// carried exactly when its bytes in the code page, within the field's 26,
// read back as the key. What the rule takes reaches the printer as typed.
TEST(NetworkRows, KeysThePrintersRecordCarriesAsTyped) {
  const std::u16string cyrillic = u"\u043F\u0430\u0440\u043E\u043B\u044C12";
  const std::u16string chinese = u"\u5BC6\u7801\u5BC6\u7801\u5BC6\u7801\u5BC6\u7801";
  const std::u16string spaces(8, u'\u00A0');
  struct Case {
    const char* codePage;
    int mode;
    std::u16string key;
    bool carried;
  };
  const Case cases[] = {
      {"1252", 3, u"passw0rd", true},
      {"1252", 3, u" !~}|{`_^]\\[@?>=<;:/.-,+*)('&%$#\"", true},
      {"1252", 3, std::u16string(64, u'F'), true},
      {"1252", 3, cyrillic, false},
      {"1251", 3, cyrillic, false},  // the code page holds it, a passphrase is ASCII
      {"936", 3, chinese, false},
      {"1252", 3, spaces, false},
      {"1252", 2, u"abcdefg\u00E9", false},
      {"1252", 3, u"abcdefg\x7F", false},
      {"1252", 1, cyrillic, false},
      {"1251", 1, cyrillic, true},
      {"1252", 1, spaces, true},
      {"1252", 1, u"\u0100bc", false},
      {"1252", 1, u"\u20AC12", true},  // the euro sign is 0x80 there
      {"936", 1, chinese, true},
      {"936", 1, std::u16string(13, u'\u5BC6'), true},
      {"936", 1, std::u16string(14, u'\u5BC6'), false},
      {"65001", 1, std::u16string(8, u'\u5BC6'), true},
      {"65001", 1, std::u16string(9, u'\u5BC6'), false},
      {"932", 1, u"\u30D1\u30B9\uFF11", true},
      {"932", 1, cyrillic, true},
      {"1252", 1, u"abc\x85", false},
      // A code page that holds every character still carries no control character.
      {"65001", 1, u"abc\x7F", false},
      {"65001", 1, u"abc\x85", false},
      {"65001", 1, u"\x9F" u"abc", false},
      {"65001", 1, u"abc\t", false},
      {"65001", 1, u"abc\u00A0\u0100\U0001F600", true},
      // An open network sends no key, whatever its hidden field still holds.
      {"1252", 0, cyrillic, true},
      {"65001", 0, u"SEC\tRETKEY", true},
      {"65001", 0, u"SECRET\x1B", true},
      {"65001", 0, u"SECRETKEY\xD83D", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << " mode " << c.mode << " " << plat::Utf8(c.key));
    plat::SetMachineSetting("AnsiCodePage", c.codePage);
    EXPECT_EQ(IsWifiKeyCarried(c.mode, c.key), c.carried);
    const auto payload = BuildSetWifiPayload(u"HomeNet", c.key, c.mode);
    if (c.mode == 0) {
      EXPECT_EQ(payload[kPassphraseField], 0) << "no passphrase for an open network";
      EXPECT_EQ(payload[kWepKeyField], 0) << "no WEP key for an open network";
      continue;
    }
    if (!c.carried) continue;
    const size_t at = c.mode == 1 ? kWepKeyField : kPassphraseField;
    const size_t max = c.mode == 1 ? kWepKeyMax : kPassphraseMax;
    const char* field = reinterpret_cast<const char*>(payload.data() + at);
    const int bytes = static_cast<int>(strnlen(field, max));
    WCHAR back[80] = {};
    const int read = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, field, bytes, back, 80);
    ASSERT_GT(read, 0) << "the field holds whole characters";
    EXPECT_EQ(std::u16string(back, static_cast<size_t>(read)), c.key) << "the printer gets the key as typed";
  }
  plat::SetMachineSetting("AnsiCodePage", "1252");
}

std::vector<std::u16string> Column(CMyListCtrl& list, int column) {
  std::vector<std::u16string> out;
  for (int row = 0; row < list.GetItemCount(); ++row) out.push_back(list.GetItemText(row, column).GetString());
  return out;
}

TEST_F(WizardTest, ListSortsByStrengthTogglesByHeaderAndPreselectsExactly) {
  for (int language : {1, 11}) {
    SCOPED_TRACE(language);
    UiLanguageIndex = language;
    plat::SetWlanAdapters({wltest::Adapter(wltest::kAdapterA)});
    // "home" and "Home" differ only in letter case; the computer is on "home".
    plat::SetWlanNetworks(wltest::kAdapterA, {wltest::Network("Home", 90), wltest::Network("home", 20),
                                              wltest::Network("Guest", 100), wltest::Network("Attic", 50)});
    ASSERT_TRUE(plat::AddWlanProfile(wltest::kAdapterA, wltest::ProfileXml("home", "home", "secret123")));
    wltest::Connect(wltest::kAdapterA, u"home", "home");
    PcNetwork = PcNetworkValues();
    g_NetworkSort = NetworkSortState();
    RunWizard([&](CMyWizard& w) {
      ASSERT_TRUE(Press(w, kIdNext));
      ASSERT_EQ(w.CurrentIndex(), kPageUseCurrent);
      EXPECT_EQ(Text(PageItem(w, 1, 1036)), u"home");
      ASSERT_TRUE(plat::uitest::Click(PageItem(w, 1, 1031)));
      ASSERT_TRUE(Press(w, kIdNext));
      ASSERT_EQ(w.CurrentIndex(), kPageList);
      CMyListCtrl& list = g_ListPage->m_list;
      std::vector<std::u16string> strongest = {u"Guest", u"Home", u"Attic", u"home"};
      EXPECT_EQ(Column(list, 0), strongest);
      std::u16string fifty = language == 11 ? u"%50" : u"50%";
      EXPECT_EQ(Column(list, 2)[2], fifty);
      int selected = list.GetNextItem(-1, LVNI_SELECTED);
      ASSERT_GE(selected, 0);
      EXPECT_EQ(std::u16string(list.GetItemText(selected, 0).GetString()), u"home");
      HWND page = w.Page(kPageList)->m_hWnd;
      EXPECT_EQ(Text(GetDlgItem(page, 1002)), u"home");
      EXPECT_EQ(Text(GetDlgItem(page, 1003)), u"secret123") << "the stored key is filled in";
      EXPECT_EQ(SendDlgItemMessageW(page, 1009, CB_GETCURSEL, 0, 0), 2);
      // The stored key is never shown in plain text.
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page, 1001)));
      EXPECT_EQ(IsDlgButtonChecked(page, 1001), 0u);
      EXPECT_NE(SendDlgItemMessageW(page, 1003, EM_GETPASSWORDCHAR, 0, 0), 0);
      EXPECT_EQ(Buttons(w), "BNC-");

      ASSERT_TRUE(plat::uitest::ClickListViewColumn(list.m_hWnd, 2));
      std::vector<std::u16string> weakest(strongest.rbegin(), strongest.rend());
      EXPECT_EQ(Column(list, 0), weakest) << "the first click on the signal sorts ascending";
      ASSERT_TRUE(plat::uitest::ClickListViewColumn(list.m_hWnd, 2));
      EXPECT_EQ(Column(list, 0), strongest);
      ASSERT_TRUE(plat::uitest::ClickListViewColumn(list.m_hWnd, 0));
      std::vector<std::u16string> byName = Column(list, 0);
      EXPECT_EQ(byName[0], u"Attic");
      EXPECT_EQ(byName[1], u"Guest");
      EXPECT_EQ(CompareStringOrdinal(byName[2].c_str(), -1, u"home", -1, TRUE), CSTR_EQUAL);

      // Another row: its form, with no key.
      int guest = -1;
      for (int row = 0; row < list.GetItemCount(); ++row)
        if (list.GetItemText(row, 0) == CString(u"Guest")) guest = row;
      ASSERT_TRUE(plat::uitest::ClickListViewCell(list.m_hWnd, guest, 0));
      EXPECT_EQ(Text(GetDlgItem(page, 1002)), u"Guest");
      EXPECT_EQ(Text(GetDlgItem(page, 1003)), u"");
      EXPECT_EQ(Buttons(w), "BnC-") << "a WPA key of 8 characters at least";
      plat::uitest::TypeText(GetDlgItem(page, 1003), u"guestpass");
      EXPECT_EQ(Buttons(w), "BNC-");
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page, 1001)));
      EXPECT_EQ(SendDlgItemMessageW(page, 1003, EM_GETPASSWORDCHAR, 0, 0), 0) << "a typed key may be shown";
      ASSERT_TRUE(Press(w, kIdBack));
      EXPECT_EQ(w.CurrentIndex(), kPageUseCurrent);
      plat::ScriptMessageBox(IDOK);
      ASSERT_TRUE(Press(w, kIdCancel));
    });
    plat::SetWlanAdapters({});
  }
  UiLanguageIndex = 1;
}

TEST_F(WizardTest, InformationPageOfTheManualEntry) {
  struct Case {
    const char* name;
    bool plugged;
    bool busy;
    int text;
    unsigned pages;
  };
  const Case cases[] = {
      {"no USB printer", false, false, 43, 0},
      {"printer busy", true, true, 52, 0},
      {"sent", true, false, 71, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTest::SetUp();
    if (c.plugged) PlugPrinter();
    const std::u16string queue = u"Queue";
    if (c.busy) {
      ASSERT_TRUE(plat::CreateTestPrinter(queue, u"VX ZX5531B7 Series", u"USB001"));
      plat::HoldPrintQueue(queue, true);
      ASSERT_NE(plat::QueueTestJob(queue, u"page", nullptr, 0), 0u);
    }
    plat::JournalClear();
    RunWizard([&](CMyWizard& w) {
      w.ShowPage(kPageManual);
      plat::ScriptMessageBox(IDOK);
      ASSERT_TRUE(plat::uitest::Click(PageItem(w, kPageManual, 1039)));
      plat::ScriptMessageBox(IDOK);
      ASSERT_TRUE(Press(w, kIdCancel));
    });
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], plat::Utf8(u"|" + GetUiText(c.text) + u"|00000000"));
    if (c.plugged) {
      EXPECT_EQ(plat::ReadPrinterState(u"P1").infoPages, c.pages);
    }
    if (c.busy) plat::HoldPrintQueue(queue, false);
  }
}

// A typed name the printer's field cannot carry (over 32 octets, though
// within the field's 32 characters) is refused on the page it was typed on,
// with a message, before anything is sent.
TEST_F(WizardTest, ATypedNameOverThirtyTwoOctetsIsRefusedAtTheInput) {
  struct Case {
    const char* name;
    int page;
    std::u16string ssid;
  };
  const Case cases[] = {
      {"manual entry, 17 two-octet characters", kPageManual, std::u16string(17, u'\u00E9')},
      {"network list, 11 three-octet characters", kPageList, std::u16string(11, u'\u4E2D')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetWifiSettings().SetSsid(u"");
    plat::JournalClear();
    RunWizard([&](CMyWizard& w) {
      w.ShowPage(c.page);
      plat::uitest::TypeText(PageItem(w, c.page, 1002), c.ssid);
      ASSERT_EQ(Text(PageItem(w, c.page, 1002)), c.ssid);
      plat::ScriptMessageBox(IDOK);
      ASSERT_TRUE(Press(w, kIdNext));
      EXPECT_EQ(w.CurrentIndex(), c.page);
      plat::ScriptMessageBox(IDOK);
      ASSERT_TRUE(Press(w, kIdCancel));
    });
    auto boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], plat::Utf8(u"|" + GetUiText(44) + u"|00000000"));
    EXPECT_EQ(GetWifiSettings().GetSsid(), u"") << "nothing taken for sending";
  }
}

// A key that no network holds (a control character, half a surrogate pair),
// or that the printer's record would carry as other bytes than were typed (it
// holds the key in the ANSI code page: a WPA/WPA2 passphrase beyond printable
// ASCII, a WEP key the code page lacks or cuts past the field's 26 bytes), is
// refused on the page it was typed on, with the credentials message, as a
// name the printer cannot carry is. The control characters are tried on a
// system whose code page holds every character, so that they alone refuse
// the key. A key left behind when the user then chooses an open network
// refuses nothing: the network list keeps it in its hidden field, the
// manual entry empties the field, and the printer is given no key either
// way.
TEST_F(WizardTest, AKeyThePrinterWouldNotGetAsTypedIsRefusedAtTheInput) {
  const std::u16string cyrillic = u"\u043F\u0430\u0440\u043E\u043B\u044C12";
  const std::u16string chinese = u"\u5BC6\u7801\u5BC6\u7801\u5BC6\u7801\u5BC6\u7801";
  struct Case {
    const char* name;
    const char* codePage;
    int page;
    int selection;
    std::u16string key;
    bool refused;
    int then = -1;  // the security chosen after the key, if any
  };
  const Case cases[] = {
      {"manual entry, half a pair typed", "65001", kPageManual, 2, u"SECRETKEY\xD83D", true},
      {"network list, a tab pasted, then an open network", "65001", kPageList, 2, u"SEC\tRETKEY", false, 0},
      {"network list, half a pair typed for WEP, then an open network", "65001", kPageList, 1, u"SECRET\xD83D", false,
       0},
      {"manual entry, a tab pasted, then an open network", "65001", kPageManual, 2, u"SEC\tRETKEY", false, 0},
      {"network list, a Russian passphrase, then an open network", "1252", kPageList, 2, cyrillic, false, 0},
      {"manual entry, a tab pasted, WEP", "65001", kPageManual, 1, u"SEC\tRET", true},
      {"network list, an escape pasted", "65001", kPageList, 2, u"SECRET\x1BKEY", true},
      {"manual entry, a delete pasted, WEP", "65001", kPageManual, 1, u"SECRET\x7FKEY", true},
      {"network list, a next-line pasted, WEP", "65001", kPageList, 1, u"SEC\x85RET", true},
      {"manual entry, the last C1 control, WEP", "65001", kPageManual, 1, u"SECRETKEY\x9F", true},
      {"network list, the first C1 control", "65001", kPageList, 2, u"\x80SECRETKEY", true},
      {"network list, no control character", "65001", kPageList, 2, u"SECRET~KEY", false},
      {"network list, a WEP key with a whole pair on a UTF-8 system", "65001", kPageList, 1, u"SECRETKEY\xD83D\xDE00", false},
      {"manual entry, a Russian passphrase", "1252", kPageManual, 2, cyrillic, true},
      {"network list, a Russian passphrase on a Russian system", "1251", kPageList, 2, cyrillic, true},
      {"network list, a Chinese passphrase", "936", kPageList, 2, chinese, true},
      {"manual entry, eight no-break spaces", "1252", kPageManual, 2, std::u16string(8, u'\u00A0'), true},
      {"network list, a Russian WEP key", "1252", kPageList, 1, cyrillic, true},
      {"manual entry, a Chinese WEP key of 28 bytes", "936", kPageManual, 1, std::u16string(14, u'\u5BC6'), true},
      {"manual entry, a Russian WEP key on a Russian system", "1251", kPageManual, 1, cyrillic, false},
      {"network list, a Chinese WEP key of 26 bytes", "936", kPageList, 1, std::u16string(13, u'\u5BC6'), false},
      {"manual entry, a passphrase of printable ASCII", "936", kPageManual, 2, u"p@ss w~rd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::SetMachineSetting("AnsiCodePage", c.codePage);
    GetWifiSettings().SetSsid(u"");
    GetWifiSettings().SetPassword(u"");
    plat::JournalClear();
    RunWizard([&](CMyWizard& w) {
      w.ShowPage(c.page);
      ASSERT_TRUE(plat::uitest::ChooseComboItem(PageItem(w, c.page, 1009), c.selection));
      plat::uitest::TypeText(PageItem(w, c.page, 1002), u"HomeNet");
      // Typed where the edit takes the character, else put there as a paste puts it.
      HWND key = PageItem(w, c.page, 1003);
      plat::uitest::TypeText(key, c.key);
      if (Text(key) != c.key) SetWindowTextW(key, c.key.c_str());
      ASSERT_EQ(Text(key), c.key);
      if (c.then >= 0) {
        ASSERT_TRUE(plat::uitest::ChooseComboItem(PageItem(w, c.page, 1009), c.then));
        EXPECT_FALSE(IsWindowVisible(key)) << "no key field for an open network";
        EXPECT_EQ(Buttons(w), "BNC-");
        const HWND frame = w.m_hWnd;
        RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        plat::uitest::PumpUntilIdle();
        const std::string png = plat::test::RunOutputFolder("key_rules") + "/" +
                                (c.page == kPageList ? "list_" : "manual_") + std::to_string(&c - cases) + ".png";
        EXPECT_TRUE(plat::gdi::SaveWindowPng(frame, png));
      }
      if (c.refused) {
        plat::ScriptMessageBox(IDOK);
        ASSERT_TRUE(Press(w, kIdNext));
        EXPECT_EQ(w.CurrentIndex(), c.page);
      } else {
        // The progress page's worker is not wanted here: the page's Next alone.
        EXPECT_EQ(w.Page(c.page)->OnWizardNext(), kPageProgress);
      }
      plat::ScriptMessageBox(IDOK);
      ASSERT_TRUE(Press(w, kIdCancel));
    });
    auto boxes = Boxes();
    if (c.refused) {
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[0], plat::Utf8(u"|" + GetUiText(44) + u"|00000000"));
      EXPECT_EQ(GetWifiSettings().GetSsid(), u"") << "nothing taken for sending";
      EXPECT_EQ(GetWifiSettings().GetPassword(), u"");
    } else {
      ASSERT_EQ(boxes.size(), 1u) << "only the cancel question";
      const bool emptied = c.then >= 0 && c.page == kPageManual;
      EXPECT_EQ(GetWifiSettings().GetPassword(), emptied ? u"" : c.key);
      const WifiSettings& taken = GetWifiSettings();
      if (c.then == 0) {
        EXPECT_EQ(taken.mode, 0);
        const auto payload = BuildSetWifiPayload(taken.GetSsid(), taken.GetPassword(), taken.mode);
        EXPECT_EQ(payload[kPassphraseField], 0) << "the printer is given no key";
        EXPECT_EQ(payload[kWepKeyField], 0) << "the printer is given no key";
      }
    }
  }
  plat::SetMachineSetting("AnsiCodePage", "1252");
}

TEST_F(WizardTest, ItalianPrintButtonIsWider) {
  for (int language : {1, 9}) {
    UiLanguageIndex = language;
    RunWizard([&](CMyWizard& w) {
      RECT r;
      HWND button = PageItem(w, kPageManual, 1039);
      GetWindowRect(button, &r);
      MapWindowPoints(nullptr, w.Page(kPageManual)->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
      if (language == 9) {
        EXPECT_EQ(r.left, 252);
        EXPECT_EQ(r.top, 65);
        EXPECT_EQ(r.right - r.left, 400);
        EXPECT_EQ(r.bottom - r.top, 23);
      } else {
        EXPECT_LT(r.right - r.left, 400);
      }
      EXPECT_EQ(Text(button), GetUiText(50));
      w.EndAsCancelled();
    });
  }
  UiLanguageIndex = 1;
}

}  // namespace
