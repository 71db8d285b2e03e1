// The common dialogs as a user answers them: the colour dialog starts on the
// caller's colour and custom colours, hands back the chosen colour on OK and
// nothing on Cancel; the open-file dialog resolves the typed name against
// its folder, opens folders, refuses a missing folder with a warning and
// reports a buffer that is too small.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/uitest.h>
#include <dlgs.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

COLORREF Shown(HWND dlg) {
  return RGB(GetDlgItemInt(dlg, COLOR_RED, nullptr, FALSE), GetDlgItemInt(dlg, COLOR_GREEN, nullptr, FALSE),
             GetDlgItemInt(dlg, COLOR_BLUE, nullptr, FALSE));
}

struct ColorCall {
  COLORREF custom[16];
  CHOOSECOLORW cc{};
  explicit ColorCall(DWORD flags, COLORREF initial) {
    for (COLORREF& c : custom) c = RGB(255, 255, 255);
    custom[0] = initial;
    cc.lStructSize = sizeof cc;
    cc.rgbResult = initial;
    cc.lpCustColors = custom;
    cc.Flags = flags;
  }
};

TEST(ColorDialog, ConfirmedColourAndAddedCustomColourReachTheCaller) {
  ColorCall call(CC_RGBINIT | CC_FULLOPEN, RGB(10, 20, 30));
  call.custom[5] = RGB(1, 2, 3);
  plat::uitest::OnModalIdle([&](HWND dlg) {
    EXPECT_EQ(Shown(dlg), RGB(10, 20, 30));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, COLOR_RED)));
    // A custom box puts its colour into the fields.
    EXPECT_TRUE(plat::uitest::Click(GetDlgItem(dlg, COLOR_CUSTOM1 + 5)));
    EXPECT_EQ(Shown(dlg), RGB(1, 2, 3));
    // Add replaces the chosen box at once.
    SetDlgItemInt(dlg, COLOR_RED, 200, FALSE);
    EXPECT_TRUE(plat::uitest::Click(GetDlgItem(dlg, COLOR_ADD)));
    EXPECT_EQ(call.custom[5], RGB(200, 2, 3));
    EXPECT_EQ(call.cc.rgbResult, RGB(10, 20, 30));  // not before OK
    SetDlgItemInt(dlg, COLOR_GREEN, 300, FALSE);     // above 255 counts as 255
    EXPECT_TRUE(plat::uitest::Click(GetDlgItem(dlg, IDOK)));
  });
  EXPECT_TRUE(ChooseColorW(&call.cc));
  EXPECT_EQ(call.cc.rgbResult, RGB(200, 255, 3));
  EXPECT_EQ(call.custom[0], RGB(10, 20, 30));
  EXPECT_EQ(call.custom[5], RGB(200, 2, 3));
  EXPECT_EQ(call.custom[6], RGB(255, 255, 255));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST(ColorDialog, CancelLeavesTheColourAndWithoutRgbInitTheDialogStartsOnBlack) {
  ColorCall call(CC_RGBINIT | CC_FULLOPEN, RGB(10, 20, 30));
  plat::uitest::OnModalIdle([](HWND dlg) {
    SetDlgItemInt(dlg, COLOR_BLUE, 99, FALSE);
    plat::uitest::Click(GetDlgItem(dlg, IDCANCEL));
  });
  EXPECT_FALSE(ChooseColorW(&call.cc));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(call.cc.rgbResult, RGB(10, 20, 30));

  // Not opened fully: the value fields wait for "Define Custom Colors".
  ColorCall plain(0, RGB(10, 20, 30));
  plat::uitest::OnModalIdle([](HWND dlg) {
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, COLOR_RED)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, COLOR_ADD)));
    EXPECT_EQ(Shown(dlg), RGB(0, 0, 0));
    EXPECT_TRUE(plat::uitest::Click(GetDlgItem(dlg, COLOR_MIX)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, COLOR_RED)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, COLOR_MIX)));
    plat::uitest::Click(GetDlgItem(dlg, IDOK));
  });
  EXPECT_TRUE(ChooseColorW(&plain.cc));
  EXPECT_EQ(plain.cc.rgbResult, RGB(0, 0, 0));

  plain.cc.lStructSize = 8;
  EXPECT_FALSE(ChooseColorW(&plain.cc));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
}

class OpenFileDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(plat::MachineRoot() + "/c/pics/sub");
    std::ofstream(plat::MachineRoot() + "/c/pics/logo.bmp") << "BM";
    ofn_.lStructSize = sizeof ofn_;
    ofn_.lpstrFilter = kFilter;
    ofn_.nFilterIndex = 1;
    ofn_.lpstrFile = file_;
    ofn_.nMaxFile = 520;
    ofn_.lpstrFileTitle = title_;
    ofn_.nMaxFileTitle = 64;
    ofn_.lpstrInitialDir = u"C:\\pics";
    ofn_.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOLONGNAMES;
  }
  static void Choose(HWND dlg, std::u16string_view name) {
    SetDlgItemTextW(dlg, edt1, u"");
    plat::uitest::TypeText(GetDlgItem(dlg, edt1), name);
    EXPECT_TRUE(plat::uitest::Click(GetDlgItem(dlg, IDOK)));
  }
  static constexpr WCHAR kFilter[] = u"all files\0*.*\0bitmap file (*.bmp)\0*.bmp\0";
  WCHAR file_[520] = {};
  WCHAR title_[64] = {};
  OPENFILENAMEW ofn_{};
};

TEST_F(OpenFileDialog, NameIsResolvedInTheDialogFolderAfterAWarningAndAFolderChange) {
  ofn_.nFilterIndex = 2;
  plat::ScriptMessageBox(IDOK);
  plat::uitest::OnModalIdle([](HWND dlg) {
    HWND types = GetDlgItem(dlg, cmb1);
    EXPECT_EQ(SendMessageW(types, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(types, CB_GETCURSEL, 0, 0), 1);
    Choose(dlg, u"missing\\x.bmp");  // warned about, the dialog stays
    EXPECT_TRUE(IsWindowVisible(dlg));
    Choose(dlg, u"sub");  // opens the folder
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(GetWindowTextLengthW(GetDlgItem(dlg, edt1)), 0);
    Choose(dlg, u"..\\logo.bmp");
  });
  ASSERT_TRUE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(std::u16string(file_), u"C:\\pics\\logo.bmp");
  EXPECT_EQ(ofn_.nFileOffset, 8);
  EXPECT_EQ(ofn_.nFileExtension, 13);
  EXPECT_EQ(std::u16string(title_), u"logo.bmp");
  EXPECT_EQ(ofn_.nFilterIndex, 2u);
  auto boxes = plat::JournalEntries("msgbox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("C:\\pics\\missing\\x.bmp"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("Path does not exist"), std::string::npos) << boxes[0].text;
  // Without OFN_NOCHANGEDIR the current folder follows the choice.
  WCHAR cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  EXPECT_EQ(std::u16string(cwd), u"C:\\pics");
}

TEST_F(OpenFileDialog, CancelAndTooSmallABufferAnswerFalse) {
  plat::uitest::OnModalIdle([](HWND dlg) { plat::uitest::Click(GetDlgItem(dlg, IDCANCEL)); });
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(file_[0], 0);

  ofn_.nMaxFile = 10;
  ofn_.Flags |= OFN_NOCHANGEDIR;
  plat::uitest::OnModalIdle([](HWND dlg) { Choose(dlg, u"C:\\pics\\logo.bmp"); });
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  EXPECT_EQ(file_[0], 17);  // the characters the path needs with its terminator

  ofn_.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

}  // namespace
