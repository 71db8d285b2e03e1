// The connection-type page driven as a user drives it: model and language
// choices, the connection options, the Install button's ways on, and the
// frame's device-change preselection.
#include "one_click_fixture.h"

namespace {

using namespace wizard_test;

// At most 511 characters are read, which leaves room for the terminator; the zeroed array makes a
// window that yields no text read as an empty string.
std::u16string Text(HWND w) {
  WCHAR text[512] = {};
  GetWindowTextW(w, text, 512);
  return text;
}
// IsWindowVisible also looks at the parent windows, so a control counts as shown only while its
// page is on screen too. An id the page lacks gives a null window and so false.
bool Shown(CWnd& page, int id) { return IsWindowVisible(GetDlgItem(page.m_hWnd, id)) != FALSE; }
bool Checked(CWnd& page, int id) { return IsDlgButtonChecked(page.m_hWnd, id) == BST_CHECKED; }

// The result is used as an index into the model combo, so the names here must stand in the combo's
// order: VX ZX2200 Series gives 2. An unknown name gives -1. The test that writes its own model
// list uses plain indexes instead.
int ModelIndex(const char16_t* name) {
  const char16_t* models[] = {u"VX ZX5531B7 Series", u"VX ZX1100 Series", u"VX ZX2200 Series", u"VX ZX9900 Series"};
  for (int i = 0; i < 4; ++i)
    if (std::u16string(models[i]) == name) return i;
  return -1;
}

// One page goes through the four models in turn, so an option left over from the previous model is
// noticed: wired goes off, on, off, on, and between type_2 and type_4 wired has to vanish as
// wireless appears.
TEST_F(ConnectionPageTest, ModelTypeChoosesTheOptions) {
  RecordingFrame frame(nullptr, u"English");
  OnConnectionType(frame, [&](CDlg_InstallForAll& page, HWND) {
    const struct {
      const char16_t* model;
      bool wired, wireless;
      const char* png;
    } cases[] = {
        {u"VX ZX1100 Series", false, false, "type_1"},
        {u"VX ZX2200 Series", true, false, "type_2"},
        {u"VX ZX5531B7 Series", false, true, "type_4"},
        {u"VX ZX9900 Series", true, true, "type_11"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.png);
      ASSERT_TRUE(plat::uitest::ChooseComboItem(page.m_cmbModel.m_hWnd, ModelIndex(c.model)));
      plat::uitest::PumpUntilIdle();
      EXPECT_TRUE(Shown(page, IDC_IFA_USB) && Shown(page, 1034) && Shown(page, 1036));
      EXPECT_EQ(Shown(page, IDC_IFA_WIRED) && Shown(page, 1033) && Shown(page, 1037), c.wired);
      EXPECT_EQ(Shown(page, IDC_IFA_WIRELESS) && Shown(page, 1032) && Shown(page, 1038), c.wireless);
      // With || one visible control of the one-click option is enough to fail; none of the four
      // models may show it.
      EXPECT_FALSE(Shown(page, IDC_IFA_ONE_CLICK_WIFI) || Shown(page, 1043) || Shown(page, 1044));
      EXPECT_TRUE(Checked(page, IDC_IFA_USB));
      EXPECT_TRUE(plat::gdi::SaveWindowPng(page.m_hWnd, Png(std::string("connection_") + c.png)));
    }
    // Texts from the language module; the back link's text carries its link.
    WCHAR text[128] = {};
    GetDlgItemTextW(page.m_hWnd, IDC_IFA_USB, text, 128);
    EXPECT_EQ(std::u16string(text), u"English: USB connection");
    // Window texts can be read from hidden controls too, so the one-click option, which no row
    // above shows, can still be checked for its language text.
    GetDlgItemTextW(page.m_hWnd, IDC_IFA_ONE_CLICK_WIFI, text, 128);
    EXPECT_EQ(std::u16string(text), u"English: One-click wireless");
  });
}

// The option icons are the image module's pictures, each at its option.
TEST_F(ConnectionPageTest, OptionIconsComeFromTheImageModule) {
  RecordingFrame frame(nullptr, u"English");
  OnConnectionType(frame, [&](CDlg_InstallForAll& page, HWND) {
    const struct {
      int control;
      COLORREF colour;
    } icons[] = {{1036, RGB(30, 120, 200)}, {1037, RGB(40, 160, 60)}, {1038, RGB(200, 120, 30)}, {1044, RGB(150, 40, 160)}};
    for (const auto& icon : icons) {
      // STM_GETIMAGE returns the handle that the static control goes on using, so the test borrows
      // the bitmap and does not delete it.
      auto bitmap = reinterpret_cast<HBITMAP>(
          SendMessageW(GetDlgItem(page.m_hWnd, icon.control), STM_GETIMAGE, IMAGE_BITMAP, 0));
      ASSERT_TRUE(bitmap) << icon.control;
      // The pixels are read through a memory device context. The former bitmap is selected back
      // before DeleteDC, so that the page's picture is not left selected in a context that is
      // being deleted.
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, bitmap);
      EXPECT_EQ(GetPixel(dc, 0, 0), icon.colour) << icon.control;
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    // The texts after the pictures still come from the language module.
    EXPECT_EQ(Text(GetDlgItem(page.m_hWnd, IDC_IFA_INSTALL)), u"English: Install");
  });
}

TEST_F(ConnectionPageTest, ModelChangeChecksUsbAgainAndArrowsNeverMoveTheChoice) {
  RecordingFrame frame(nullptr, u"English");
  OnConnectionType(frame, [&](CDlg_InstallForAll& page, HWND) {
    ASSERT_TRUE(plat::uitest::ChooseComboItem(page.m_cmbModel.m_hWnd, ModelIndex(u"VX ZX9900 Series")));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_IFA_WIRELESS)));
    EXPECT_TRUE(Checked(page, IDC_IFA_WIRELESS));
    // Arrow keys and Space on the checked radio, Enter and Escape: nothing moves, nothing is pressed.
    for (UINT vk : {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_SPACE, VK_RETURN, VK_ESCAPE}) plat::uitest::PressKey(vk);
    // Alt+F4 normally closes a window; here it must neither bring up the closing question nor hide
    // the page, as the checks below show.
    plat::uitest::PressKeyWith(VK_MENU, VK_F4);
    EXPECT_TRUE(Checked(page, IDC_IFA_WIRELESS));
    EXPECT_TRUE(frame.shown.size() == 1 && page.IsWindowVisible());
    EXPECT_TRUE(Boxes().empty());
    // The new model has no wireless option. If the old choice stayed, the check would sit on a
    // hidden radio, so the change of model puts it back on USB.
    ASSERT_TRUE(plat::uitest::ChooseComboItem(page.m_cmbModel.m_hWnd, ModelIndex(u"VX ZX2200 Series")));
    EXPECT_TRUE(Checked(page, IDC_IFA_USB));
    EXPECT_FALSE(Checked(page, IDC_IFA_WIRELESS));
  });
}

TEST_F(ConnectionPageTest, UsbInstallTakesTheFirstConnectedPrinterOfTheModel) {
  devtest::PlugAll(devtest::CompositePrinter(u"C1", u"P1"));
  devtest::PlugAll(devtest::CompositePrinter(u"C2", u"P2"));
  std::vector<PrinterRecord> expected;
  RecordingFrame frame(nullptr, u"English");
  OnConnectionType(frame, [&](CDlg_InstallForAll& page, HWND) {
    // The expected port comes from a search over the plugged devices, so the test follows the
    // order in which the search lists printers and does not assume that it is the order of
    // plugging.
    SearchUSBPrint(expected, FALSE);
    ASSERT_EQ(expected.size(), 2u);
    // Both flags start at 1, the opposite of what the click must leave, so that the zeros below
    // prove a change.
    frame.m_bNetSearchRunning = 1;
    frame.m_bNoPrinterInstall = 1;
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_IFA_INSTALL)));
    EXPECT_EQ(frame.shown.back(), kStateInstalling);
    EXPECT_EQ(frame.WizardState, kStateInstalling);
    EXPECT_EQ(frame.ConnectionKind, kConnectionUsb);
    ASSERT_EQ(frame.m_UsbInstallTargets.size(), 1u);
    EXPECT_EQ(std::u16string(frame.m_UsbInstallTargets[0].portName), expected[0].portName);
    EXPECT_EQ(std::u16string(frame.m_ModelKey), u"VX ZX5531B7 Series");
    EXPECT_EQ(frame.m_bUsbPrinterFound, 1);
    EXPECT_EQ(frame.m_bNoPrinterInstall, 0);
    EXPECT_EQ(frame.m_bNetSearchRunning, 0);
    EXPECT_TRUE(StopSignalled(frame));
    EXPECT_FALSE(page.IsWindowVisible());
  });
}

TEST_F(ConnectionPageTest, UsbInstallWithoutAPrinterOfTheModelAsksFirst) {
  // The first round has a printer of another model plugged in, the second has none. Both must lead
  // to the same question, since neither offers a printer of the chosen model.
  for (bool otherModel : {true, false}) {
    SCOPED_TRACE(otherModel ? "another model connected" : "none connected");
    if (otherModel) {
      devtest::PlugAll(OtherModelPrinter(u"O1", u"P1"));
    }
    RecordingFrame frame(nullptr, u"English");
    OnConnectionType(frame, [&](CDlg_InstallForAll& page, HWND) {
      frame.m_bNetSearchRunning = 1;
      const std::u16string question = u"English: No printer found at present. Continue installing?";
      plat::ScriptMessageBox(IDNO, question);
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_IFA_INSTALL)));
      // No script left over means that the box did appear and took the answer No.
      EXPECT_EQ(plat::PendingMessageBoxScript(), 0u);
      EXPECT_TRUE(page.IsWindowVisible());
      EXPECT_EQ(frame.shown.size(), 1u);
      EXPECT_EQ(frame.m_bNetSearchRunning, 1);
      auto boxes = Boxes();
      ASSERT_EQ(boxes.size(), 1u);
      // The record reads title|text|type, with the type in hexadecimal; 4 is MB_YESNO.
      EXPECT_EQ(boxes[0].text, "English Setup|" + plat::Utf8(question) + "|00000004");

      plat::ScriptMessageBox(IDYES, question);
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_IFA_INSTALL)));
      EXPECT_EQ(frame.shown.back(), kStateInstalling);
      EXPECT_EQ(frame.m_bNoPrinterInstall, 1);
      EXPECT_EQ(frame.m_bUsbPrinterFound, 0);
      EXPECT_EQ(frame.ConnectionKind, kConnectionUsb);
      EXPECT_EQ(frame.m_bNetSearchRunning, 0);
      EXPECT_TRUE(frame.m_UsbInstallTargets.empty());
    });
    // A round expects exactly one box after its first click. This round leaves two, so the journal
    // is emptied before the next one starts.
    plat::JournalClear();
    if (otherModel) {
      ASSERT_TRUE(plat::UnplugDevice(u"USB\\VID_2B5D&PID_0220\\O1"));
    }
  }
}

TEST_F(ConnectionPageTest, NetworkOptionsGoToTheSearchOrTheWifiQuestion) {
  const struct {
    int radio;
    int state;
    BYTE runningAfter;
  } cases[] = {{IDC_IFA_WIRED, kStateNetSearch, 0}, {IDC_IFA_WIRELESS, kStateAskWifi, 1}};
  // The flag and the stop signal go together: the wired way clears m_bNetSearchRunning and signals
  // the stop, while the wireless way leaves the 1 and signals nothing. A new frame for each row
  // keeps the first row's signal out of the second.
  for (const auto& c : cases) {
    RecordingFrame frame(nullptr, u"English");
    OnConnectionType(frame, [&](CDlg_InstallForAll& page, HWND) {
      ASSERT_TRUE(plat::uitest::ChooseComboItem(page.m_cmbModel.m_hWnd, ModelIndex(u"VX ZX9900 Series")));
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, c.radio)));
      frame.m_bNetSearchRunning = 1;
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_IFA_INSTALL)));
      EXPECT_EQ(frame.shown.back(), c.state);
      EXPECT_EQ(frame.WizardState, c.state);
      EXPECT_EQ(frame.ConnectionKind, kConnectionNetwork);
      EXPECT_EQ(frame.m_bNetSearchRunning, c.runningAfter);
      EXPECT_EQ(StopSignalled(frame), c.runningAfter == 0);
      EXPECT_FALSE(page.IsWindowVisible());
      EXPECT_EQ(std::u16string(frame.m_ModelKey), u"VX ZX9900 Series");
    });
  }
}

TEST_F(ConnectionPageTest, LanguageChoiceRestartsAndAnInstalledPackageLocksIt) {
  fs::copy_file(VX_PROCESS_HELPER, OnDrive('d', "Setup/setup.exe"), fs::copy_options::overwrite_existing);
  {
    RecordingFrame frame(nullptr, u"English");
    plat::uitest::OnModalIdle([&](HWND) {
      frame.m_pAgreement->ShowWindow(SW_HIDE);
      frame.WizardState = kStateConnectionType;
      frame.ShowPage(kStateConnectionType);
      CDlg_InstallForAll& page = *frame.m_pInstallForAll;
      EXPECT_TRUE(page.m_cmbLanguage.IsWindowEnabled());
      // The position in m_Languages is used as the combo index. ASSERT_GE stops the block before
      // -1 could be passed on as a choice.
      int french = -1;
      for (size_t i = 0; i < frame.m_Languages.size(); ++i)
        if (frame.m_Languages[i].name == u"French") french = static_cast<int>(i);
      ASSERT_GE(french, 0);
      EXPECT_NE(page.m_cmbLanguage.GetCurSel(), french);
      ASSERT_TRUE(plat::uitest::ChooseComboItem(page.m_cmbLanguage.m_hWnd, french));
    });
    // The new installer takes over: the frame ends without a question.
    EXPECT_EQ(frame.DoModal(), IDOK);
    EXPECT_TRUE(Boxes().empty());
    auto started = plat::JournalEntries("process");
    ASSERT_EQ(started.size(), 1u);
    // The switch is spelt -Languange, the same spelling that the start arguments are parsed with;
    // both sides have to keep it.
    EXPECT_NE(started[0].text.find("-install -Languange French"), std::string::npos) << started[0].text;
  }
  RecordingFrame frame(nullptr, u"English");
  frame.m_bPackageInstalled = 1;
  OnConnectionType(frame, [&](CDlg_InstallForAll& page, HWND) { EXPECT_FALSE(page.m_cmbLanguage.IsWindowEnabled()); });
}

TEST_F(ConnectionPageTest, DeviceChangeSelectsTheConnectedModel) {
  RecordingFrame frame(nullptr, u"English");
  OnConnectionType(frame, [&](CDlg_InstallForAll& page, HWND) {
    // Starting from another model, the selection can reach VX ZX2200 Series only through the
    // plugged device.
    ASSERT_TRUE(plat::uitest::ChooseComboItem(page.m_cmbModel.m_hWnd, ModelIndex(u"VX ZX1100 Series")));
    devtest::PlugAll(OtherModelPrinter(u"O1", u"P1"));
    plat::uitest::PumpUntilIdle();
    EXPECT_EQ(page.m_cmbModel.GetCurSel(), ModelIndex(u"VX ZX2200 Series"));
    EXPECT_TRUE(Shown(page, IDC_IFA_WIRED));
    EXPECT_FALSE(Shown(page, IDC_IFA_WIRELESS));

    // A name that no entry begins with: no selection, every option.
    page.SelectModelByName(u"vx zx22");
    // The text vx zx22 differs in case and is just the start of the entry, yet it matches, so the
    // selection stays on index 2.
    EXPECT_EQ(page.m_cmbModel.GetCurSel(), ModelIndex(u"VX ZX2200 Series"));
    page.SelectModelByName(u"Other maker");
    EXPECT_EQ(page.m_cmbModel.GetCurSel(), CB_ERR);
    EXPECT_TRUE(Shown(page, IDC_IFA_WIRED) && Shown(page, IDC_IFA_WIRELESS));
    page.SelectModelByName(nullptr);
    EXPECT_EQ(page.m_cmbModel.GetCurSel(), CB_ERR);
    EXPECT_TRUE(plat::gdi::SaveWindowPng(page.m_hWnd, Png("connection_no_model")));
  });
}

TEST_F(ConnectionPageTest, NoModelsAndUnusualNamesAreShownWithoutHarm) {
  const std::string longName(300, 'L');
  std::string config = OneClickConfig();
  // The first entry has type 2, which brings wired but not wireless; the second has type 1, which
  // brings neither. The escaped bytes are the UTF-8 form of the name that is compared below as
  // 打印机.
  const std::string models = "<MODEL>\n    <Model_Info type=\"2\">" + longName +
                             "</Model_Info>\n    <Model_Info type=\"1\">\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA</Model_Info>\n  </MODEL>";
  // The replaced stretch runs from the opening tag to the end of the closing one; the 8 is the
  // length of the closing tag itself.
  config.replace(config.find("<MODEL>"), config.find("</MODEL>") + 8 - config.find("<MODEL>"), models);
  WritePackage(config);
  {
    RecordingFrame frame(nullptr, u"English");
    OnConnectionType(frame, [&](CDlg_InstallForAll& page, HWND) {
      // The name was cut to 127 characters: its type still applies.
      EXPECT_EQ(page.m_cmbModel.GetCurSel(), 0);
      EXPECT_TRUE(Shown(page, IDC_IFA_WIRED));
      EXPECT_FALSE(Shown(page, IDC_IFA_WIRELESS));
      ASSERT_TRUE(plat::uitest::ChooseComboItem(page.m_cmbModel.m_hWnd, 1));
      EXPECT_FALSE(Shown(page, IDC_IFA_WIRED) || Shown(page, IDC_IFA_WIRELESS));
      plat::ScriptMessageBox(IDNO);
      ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_IFA_INSTALL)));
      // The scripted answer is No, yet the key is filled: the click stores the model even when the
      // installation does not go on.
      EXPECT_EQ(std::u16string(frame.m_ModelKey), u"打印机");
    });
  }
  config.replace(config.find("<MODEL>"), config.find("</MODEL>") + 8 - config.find("<MODEL>"), "<MODEL></MODEL>");
  WritePackage(config);
  RecordingFrame frame(nullptr, u"English");
  OnConnectionType(frame, [&](CDlg_InstallForAll& page, HWND) {
    // Without entries nothing can be selected, and the page shows both network options, as it does
    // for a name that matches no entry.
    EXPECT_EQ(page.m_cmbModel.GetCount(), 0);
    EXPECT_TRUE(Shown(page, IDC_IFA_WIRED) && Shown(page, IDC_IFA_WIRELESS));
    plat::ScriptMessageBox(IDNO);
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(page.m_hWnd, IDC_IFA_INSTALL)));
    EXPECT_EQ(frame.m_ModelKey[0], 0);
    EXPECT_TRUE(page.IsWindowVisible());
  });
}

}  // namespace
