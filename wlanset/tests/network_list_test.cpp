// The network list page and the manual entry page: signal texts, sorting,
// the preselection of the computer's own network, the key rules, and the
// information page of page 5.
#include <gtest/gtest.h>
#include <plat/spooler.h>

#include "network_scan.h"
#include "ui_text.h"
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
      {-1, u"whatever1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPasswordValid(c.selection, c.key), c.valid) << c.selection << " " << c.key.size();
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

// A key that no network holds (a control character, half a surrogate pair)
// is refused on the page it was typed on, with the credentials message, as
// a name the printer cannot carry is; with no security the key is not used.
TEST_F(WizardTest, AKeyWithAControlCharacterIsRefusedAtTheInput) {
  struct Case {
    const char* name;
    int page;
    int selection;
    std::u16string key;
    bool refused;
  };
  const Case cases[] = {
      {"manual entry, half a pair typed", kPageManual, 2, u"SECRETKEY\xD83D", true},
      {"manual entry, a tab pasted, WEP", kPageManual, 1, u"SEC\tRET", true},
      {"network list, an escape pasted", kPageList, 2, u"SECRET\x1BKEY", true},
      {"network list, a whole pair", kPageList, 2, u"SECRETKEY\xD83D\xDE00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
    } else {
      ASSERT_EQ(boxes.size(), 1u) << "only the cancel question";
      EXPECT_EQ(GetWifiSettings().GetPassword(), c.key);
    }
  }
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
