// The skin button on a test page: its kinds from the template, its looks by
// state painted to PNG, the pushed state following a press that leaves and
// comes back, clicks, check and radio states, keys, and its bitmaps' lifetime.
#include "skin_button.h"

#include <memory>

#include "skin_fixture.h"

namespace {

using namespace skintest;

constexpr UINT kPage = 500;
constexpr int kNext = 1001, kBack = 1002, kBox = 1003, kRadioA = 1004, kRadioB = 1005, kRadioC = 1006;

class SkinButton : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    std::string dir = FixtureDir();
    WritePpm(dir + "/bg.ppm", 4, 4, kBackground);
    WritePpm(dir + "/normal.ppm", 8, 8, kNormal);
    WritePpm(dir + "/down.ppm", 8, 8, kDown);
    WritePpm(dir + "/over.ppm", 8, 8, kOver);
    WritePpm(dir + "/disabled.ppm", 8, 8, kDisabled);
    UseModule(CompileFixture(dir, "buttons.vxres", R"(LANGUAGE 0x0409
BITMAP 300 "bg.ppm"
BITMAP 149 "normal.ppm"
BITMAP 150 "down.ppm"
BITMAP 151 "over.ppm"
BITMAP 152 "disabled.ppm"
DIALOG 500 { STYLE WS_POPUP | DS_SETFONT  POS 0 0 200 140  FONT 8 "MS Shell Dlg"
  CONTROL "Next" 1001 "Button" BS_DEFPUSHBUTTON | WS_TABSTOP 10 10 60 20
  CONTROL "Back" 1002 "Button" BS_PUSHBUTTON | WS_TABSTOP 80 10 60 20
  CONTROL "Box" 1003 "Button" BS_AUTOCHECKBOX | WS_TABSTOP 10 40 60 20
  CONTROL "A" 1004 "Button" BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP 10 70 40 20
  CONTROL "B" 1005 "Button" BS_AUTORADIOBUTTON 60 70 40 20
  CONTROL "C" 1006 "Button" BS_AUTORADIOBUTTON 110 70 40 20
  CONTROL "Other" 1007 "Static" SS_LEFT | WS_GROUP 10 110 40 10 }
DIALOG 501 { STYLE WS_POPUP | DS_SETFONT  POS 0 0 200 60  FONT 8 "MS Shell Dlg"
  CONTROL "0" 1100 "Button" 0 0 0 20 10
  CONTROL "1" 1101 "Button" 1 20 0 20 10
  CONTROL "2" 1102 "Button" 2 40 0 20 10
  CONTROL "4" 1103 "Button" 4 60 0 20 10
  CONTROL "3" 1104 "Button" 3 80 0 20 10
  CONTROL "7" 1105 "Button" 7 100 0 20 10
  CONTROL "B" 1106 "Button" 11 120 0 20 10
  CONTROL "9" 1107 "Button" 9 140 0 20 10 }
)"));
    page_ = std::make_unique<TestPage>(kPage);
    page_->bind = [this](CDataExchange* dx) {
      const int ids[] = {kNext, kBack, kBox, kRadioA, kRadioB, kRadioC};
      for (int i = 0; i < 6; ++i) DDX_Control(dx, ids[i], buttons_[i]);
    };
    for (auto& b : buttons_) b.SetSkinBitmaps(149, 150, 151, 152);
    Show(*page_);
  }
  void TearDown() override {
    if (page_ && page_->m_hWnd) page_->DestroyWindow();
    SkinTest::TearDown();
  }
  CxSkinButton& B(int id) { return buttons_[id - kNext]; }
  COLORREF Face(int id) { return PixelAt(B(id).m_hWnd, 2, 2); }
  // Counts pixels of one colour in a button.
  int Count(int id, COLORREF c) {
    RECT r;
    ::GetClientRect(B(id).m_hWnd, &r);
    int n = 0;
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x) n += PixelAt(B(id).m_hWnd, x, y) == c;
    return n;
  }
  void Save(const std::string& look) { EXPECT_TRUE(plat::gdi::SaveWindowPng(page_->m_hWnd, PngPath("skin_button_" + look))); }
  POINT Outside() { return ScreenPoint(page_->m_hWnd, 380, 250); }

  std::unique_ptr<TestPage> page_;
  CxSkinButton buttons_[6];
};

TEST_F(SkinButton, KindComesFromTheTemplateTypeAndTheTypeBecomesOwnerDrawn) {
  TestPage kinds(501);
  CxSkinButton b[8];
  kinds.bind = [&](CDataExchange* dx) {
    for (int i = 0; i < 8; ++i) DDX_Control(dx, 1100 + i, b[i]);
  };
  ASSERT_TRUE(kinds.Create(kinds.m_lpszTemplateName));
  const UINT expected[] = {CxSkinButton::kPush,     CxSkinButton::kPush,     CxSkinButton::kPush,
                           CxSkinButton::kPush,     CxSkinButton::kCheckBox, CxSkinButton::kCheckBox,
                           CxSkinButton::kCheckBox, CxSkinButton::kRadio};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b[i].Kind(), expected[i]);
    // Types 4 to 7 stay owner-drawn too (not 0xF).
    EXPECT_EQ(b[i].GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  }
  // The push kind keeps no check state.
  b[0].SendMessage(BM_SETCHECK, TRUE);
  EXPECT_EQ(b[0].SendMessage(BM_GETCHECK), 0);
  b[4].SendMessage(BM_SETCHECK, TRUE);
  EXPECT_EQ(b[4].SendMessage(BM_GETCHECK), 1);
  kinds.DestroyWindow();
}

TEST_F(SkinButton, LooksFollowHoverPressAndEnabledState) {
  EXPECT_EQ(Face(kBox), kNormal);
  Save("normal");
  plat::uitest::MoveMouse(Centre(B(kBox).m_hWnd));
  EXPECT_TRUE(B(kBox).m_bHover);
  EXPECT_EQ(Face(kBox), kOver);
  Save("over");
  // Pressing clears the hover: the unchecked box shows its normal face
  // while the button is held, and the over face on the next move.
  ASSERT_TRUE(plat::uitest::PressMouse(B(kBox).m_hWnd, Centre(B(kBox).m_hWnd)));
  EXPECT_FALSE(B(kBox).m_bHover);
  EXPECT_EQ(Face(kBox), kNormal);
  plat::uitest::ReleaseMouse(Centre(B(kBox).m_hWnd));
  B(kBox).SendMessage(BM_SETCHECK, FALSE);
  plat::uitest::PumpUntilIdle();
  EXPECT_EQ(Face(kBox), kNormal);
  POINT nudge = Centre(B(kBox).m_hWnd);
  nudge.x += 1;
  plat::uitest::MoveMouse(nudge);
  EXPECT_EQ(Face(kBox), kOver);

  // A held push button shows its down face.
  ASSERT_TRUE(plat::uitest::PressMouse(B(kBack).m_hWnd, Centre(B(kBack).m_hWnd)));
  EXPECT_EQ(Face(kBack), kDown);
  Save("down");
  plat::uitest::ReleaseMouse(Centre(B(kBack).m_hWnd));
  plat::uitest::MoveMouse(Outside());

  // Disabled: its own face under the etched caption.
  B(kNext).EnableWindow(FALSE);
  plat::uitest::PumpUntilIdle();
  EXPECT_EQ(Face(kNext), kDisabled);
  EXPECT_GT(Count(kNext, ::GetSysColor(COLOR_GRAYTEXT)), 0);
  EXPECT_GT(Count(kNext, ::GetSysColor(COLOR_BTNHIGHLIGHT)), 0);
  Save("disabled");

  // A normal face that fails to load: face colour with the caption, and an
  // over face alone is never drawn.
  B(kBack).SetSkinBitmaps(4242, 0, 151, 152);
  B(kBack).m_TextColor = RGB(255, 255, 255);
  B(kBack).Invalidate();
  plat::uitest::MoveMouse(Centre(B(kBack).m_hWnd));
  EXPECT_TRUE(B(kBack).m_bHover);
  EXPECT_EQ(Face(kBack), ::GetSysColor(COLOR_BTNFACE));
  EXPECT_GT(Count(kBack, RGB(255, 255, 255)), 0);  // white caption
  Save("face_colour");

  // A checked box shows the down face.
  B(kRadioC).SendMessage(BM_SETCHECK, TRUE);
  plat::uitest::PumpUntilIdle();
  EXPECT_EQ(Face(kRadioC), kDown);
}

TEST_F(SkinButton, PressThatLeavesClearsThePushedStateAndComesBack) {
  HWND back = B(kBack).m_hWnd;
  ASSERT_TRUE(plat::uitest::PressMouse(back, Centre(back)));
  EXPECT_TRUE(B(kBack).GetState() & BST_PUSHED);
  plat::uitest::MoveMouse(Outside());
  EXPECT_FALSE(B(kBack).GetState() & BST_PUSHED);
  EXPECT_EQ(Face(kBack), kNormal);
  plat::uitest::ReleaseMouse(Outside());
  EXPECT_TRUE(page_->clicked.empty());

  ASSERT_TRUE(plat::uitest::PressMouse(back, Centre(back)));
  plat::uitest::MoveMouse(Outside());
  plat::uitest::MoveMouse(ScreenPoint(back, 3, 3));
  EXPECT_TRUE(B(kBack).GetState() & BST_PUSHED);
  plat::uitest::ReleaseMouse(ScreenPoint(back, 3, 3));
  EXPECT_EQ(page_->clicked, std::vector<int>{kBack});
}

TEST_F(SkinButton, ClicksAndDoubleClicks) {
  ASSERT_TRUE(plat::uitest::Click(B(kBack).m_hWnd));
  EXPECT_EQ(page_->clicked, std::vector<int>{kBack});
  page_->clicked.clear();
  ASSERT_TRUE(plat::uitest::DoubleClick(B(kBack).m_hWnd));
  EXPECT_EQ(page_->clicked, std::vector<int>{kBack});

  // The box toggles on each mouse-up over it: a click checks it, a double
  // click toggles it twice with one click notification.
  page_->clicked.clear();
  ASSERT_TRUE(plat::uitest::Click(B(kBox).m_hWnd));
  EXPECT_EQ(B(kBox).GetCheck(), 1);
  ASSERT_TRUE(plat::uitest::DoubleClick(B(kBox).m_hWnd));
  EXPECT_EQ(B(kBox).GetCheck(), 1);
  EXPECT_EQ(page_->clicked, (std::vector<int>{kBox, kBox}));
}

TEST_F(SkinButton, CheckingARadioClearsItsGroupAfterTheCurrentMessage) {
  ASSERT_TRUE(plat::uitest::Click(B(kRadioA).m_hWnd));
  EXPECT_EQ(B(kRadioA).GetCheck(), 1);
  B(kRadioB).SendMessage(BM_SETCHECK, TRUE);
  EXPECT_EQ(B(kRadioA).GetCheck(), 1);  // the uncheck is posted
  plat::uitest::PumpUntilIdle();
  EXPECT_EQ(B(kRadioA).GetCheck(), 0);
  EXPECT_EQ(B(kRadioB).GetCheck(), 1);
  ASSERT_TRUE(plat::uitest::Click(B(kRadioC).m_hWnd));
  EXPECT_EQ(B(kRadioB).GetCheck(), 0);
  EXPECT_EQ(B(kRadioC).GetCheck(), 1);
  // Buttons outside the group are left alone.
  B(kBox).SendMessage(BM_SETCHECK, TRUE);
  B(kRadioA).SendMessage(BM_SETCHECK, TRUE);
  plat::uitest::PumpUntilIdle();
  EXPECT_EQ(B(kBox).GetCheck(), 1);
  EXPECT_EQ(B(kRadioC).GetCheck(), 0);
}

TEST_F(SkinButton, EnterAndSpaceDoNothingAndLosingTheFocusReleasesTheCapture) {
  // Keys pass the program's message filter, as in the installer.
  CWinApp app(u"skin");
  app.m_pMainWnd = page_.get();
  B(kBack).SetFocus();
  plat::uitest::PressKey(VK_RETURN);
  plat::uitest::PressKey(VK_SPACE);
  EXPECT_TRUE(page_->clicked.empty());
  EXPECT_EQ(page_->okCount, 0);
  EXPECT_FALSE(B(kBack).GetState() & BST_PUSHED);
  EXPECT_FALSE(B(kNext).GetState() & BST_PUSHED);

  ASSERT_TRUE(plat::uitest::PressMouse(B(kBack).m_hWnd, Centre(B(kBack).m_hWnd)));
  EXPECT_EQ(::GetCapture(), B(kBack).m_hWnd);
  B(kBox).SetFocus();
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_FALSE(B(kBack).m_bPressedTracking);
  plat::uitest::ReleaseMouse(Centre(B(kBack).m_hWnd));
  EXPECT_TRUE(page_->clicked.empty());
}

TEST_F(SkinButton, BitmapsAreFreedWhenReplacedAndWithTheButton) {
  auto button = std::make_unique<CxSkinButton>();
  button->SubclassWindow(::GetDlgItem(page_->m_hWnd, 1007));
  plat::uitest::PumpUntilIdle();
  size_t before = plat::gdi::LiveObjectCount();
  for (int i = 0; i < 3; ++i) button->SetSkinBitmaps(149, 150, 151, 152);
  button->Invalidate();
  plat::uitest::PumpUntilIdle();
  EXPECT_EQ(plat::gdi::LiveObjectCount(), before + 4);
  button->DestroyWindow();
  button.reset();
  plat::uitest::PumpUntilIdle();
  EXPECT_EQ(plat::gdi::LiveObjectCount(), before);
}

}  // namespace
