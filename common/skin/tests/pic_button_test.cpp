// The transparent static and the image buttons on a test page: the page
// background behind a static's text, images by hover and press from the
// program's own module, the washed-out disabled look, image sizes, fitting
// in place under framed and frameless parents, the refreshed parent area,
// and the PNG loader's failures.
#include "pic_button.h"

#include <plat/process.h>

#include <cmath>
#include <memory>

#include "gdiplus_bitmap.h"
#include "skin_fixture.h"
#include "static_trans.h"

namespace {

using namespace skintest;

// These match the control numbers in the resource script that SetUp compiles, and must change
// together with it.
constexpr int kNote = 1044, kPic = 1101;

// A page that answers the colour request of its statics itself.
class RedStaticPage : public TestPage {
 public:
  RedStaticPage() : TestPage(600) {}
  // Each request gets the same brush, since no argument is looked at. Only the handle is handed
  // out, so the brush is a member that lives as long as the page.
  HBRUSH OnCtlColor(CDC*, CWnd*, UINT) { return red_; }
  CBrush red_{RGB(255, 0, 0)};
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RedStaticPage, TestPage)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

class PicButtonTest : public SkinTest {
 protected:
  // Builds two modules: the images go to the program's own, the dialogs to the one made current.
  // An image found by a button therefore can't have come from the current module. Images 12050
  // (empty) and 12051 (cut short) serve the loader test at the end.
  void SetUp() override {
    SkinTest::SetUp();
    std::string dir = FixtureDir();
    // The program's own module holds the images; the page module is current.
    AttachProgramImages(R"(DATA "PNG" 12050 TEXT ""
DATA "PNG" 12051 HEX "89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48"
)");
    // Both dialogs hold control 1101 at the same place and size and differ in the caption and
    // thick frame, so the fitting test can run the same steps on each.
    UseModule(CompileFixture(dir, "page.vxres", R"(LANGUAGE 0x0409
BITMAP 300 "bg.ppm"
DIALOG 600 { STYLE WS_POPUP | DS_SETFONT  POS 0 0 200 120  FONT 8 "MS Shell Dlg"
  CONTROL "Il" 1044 "Static" SS_LEFT 10 10 100 20
  CONTROL "" 1101 "Static" SS_NOTIFY 20 50 40 30
  CONTROL "" 1102 "Static" SS_LEFT 120 50 40 30 }
DIALOG 601 { STYLE WS_POPUP | WS_CAPTION | WS_THICKFRAME | DS_SETFONT  POS 0 0 200 120  CAPTION "Framed"
  FONT 8 "MS Shell Dlg"
  CONTROL "" 1101 "Static" SS_NOTIFY 20 50 40 30 }
)"));
  }
  // Binds control 1101 as `button` with the one-click page's images and fits it.
  void SetUpButton(TestPage& page, CPicButton& button, UINT pressed = 12038) {
    // The lambda stays in the page after this method returns and refers to the caller's button, so
    // that button must outlive the binding's use.
    page.bind = [&](CDataExchange* dx) { DDX_Control(dx, kPic, button); };
    button.m_nImageKind = CPicButton::kPngImages;
    button.m_nNormalImage = 12036;
    button.m_nHoverImage = 12037;
    button.m_nPressedImage = pressed;
    Show(page);
    // GetResourceImageSize leaves its outputs alone when it finds nothing, so a missing image
    // would give a 0 x 0 button here and the size checks would show it.
    UINT w = 0, h = 0;
    button.GetResourceImageSize(button.m_nNormalImage, w, h, CPicButton::kPngImages);
    button.ResizeToImage(static_cast<int>(w), static_cast<int>(h));
    plat::uitest::PumpUntilIdle();
  }
  // Returns the control's window rectangle in its parent's client coordinates; the RECT is mapped
  // as two points, its top left and bottom right corners.
  RECT PlaceInParent(HWND control) {
    RECT r;
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
};

TEST_F(PicButtonTest, TransparentStaticShowsThePageAroundItsTextUnlessThePageAnswers) {
  TestPage page(600);
  CStaticTrans note;
  page.bind = [&](CDataExchange* dx) { DDX_Control(dx, kNote, note); };
  Show(page);
  ASSERT_TRUE(plat::gdi::SaveWindowPng(page.m_hWnd, PngPath("static_trans")));
  RECT r;
  note.GetClientRect(&r);
  // The right and bottom edges are exclusive, so this is one pixel in from the last one, far from
  // the short left-aligned text.
  EXPECT_EQ(PixelAt(note.m_hWnd, r.right - 2, r.bottom - 2), kBackground);
  // Counts pixels that differ from the page background in the first 20 columns. Any count above
  // zero proves that text was drawn, without tying the test to one font rendering.
  int glyph = 0;
  for (int y = 0; y < r.bottom; ++y)
    for (int x = 0; x < 20; ++x) glyph += PixelAt(note.m_hWnd, x, y) != kBackground;
  EXPECT_GT(glyph, 0);
  page.DestroyWindow();

  RedStaticPage red;
  CStaticTrans redNote;
  red.bind = [&](CDataExchange* dx) { DDX_Control(dx, kNote, redNote); };
  Show(red);
  redNote.GetClientRect(&r);
  EXPECT_EQ(PixelAt(redNote.m_hWnd, r.right - 2, r.bottom - 2), RGB(255, 0, 0));
  red.DestroyWindow();
}

TEST_F(PicButtonTest, ImagesFollowHoverAndPressFromTheProgramModule) {
  TestPage page(600);
  CPicButton button;
  SetUpButton(page, button);
  RECT r;
  button.GetClientRect(&r);
  EXPECT_EQ(r.right, 24);
  EXPECT_EQ(r.bottom, 16);
  EXPECT_EQ(PixelAt(button.m_hWnd, 3, 3), kPngNormal);

  // A press without a move shows the normal image.
  button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  // The pressed flag and the picture differ here: the flag is set by the message alone, while the
  // pressed image also needs the hover state.
  EXPECT_TRUE(button.m_bPressed);
  EXPECT_EQ(PixelAt(button.m_hWnd, 3, 3), kPngNormal);
  button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  EXPECT_FALSE(button.m_bPressed);
  // Drops whatever the two sent messages recorded, so that the later check for exactly one click
  // counts the real press and release only.
  page.clicked.clear();

  plat::uitest::MoveMouse(Centre(button.m_hWnd));
  EXPECT_TRUE(button.m_bHover);
  EXPECT_EQ(PixelAt(button.m_hWnd, 3, 3), kPngHover);
  ASSERT_TRUE(plat::gdi::SaveWindowPng(page.m_hWnd, PngPath("pic_button_hover")));
  ASSERT_TRUE(plat::uitest::PressMouse(button.m_hWnd, Centre(button.m_hWnd)));
  EXPECT_EQ(PixelAt(button.m_hWnd, 3, 3), kPngPressed);
  ASSERT_TRUE(plat::gdi::SaveWindowPng(page.m_hWnd, PngPath("pic_button_pressed")));
  plat::uitest::ReleaseMouse(Centre(button.m_hWnd));
  // The pointer is still over the button after the release, so it falls back to the hover image
  // and not to the normal one.
  EXPECT_EQ(PixelAt(button.m_hWnd, 3, 3), kPngHover);
  EXPECT_EQ(page.clicked, std::vector<int>{kPic});  // STN_CLICKED

  plat::uitest::MoveMouse(ScreenPoint(page.m_hWnd, 5, 200));
  EXPECT_FALSE(button.m_bHover);
  EXPECT_EQ(PixelAt(button.m_hWnd, 3, 3), kPngNormal);

  // Disabled: every pixel washed out with gamma 0.4.
  button.EnableWindow(FALSE);
  plat::uitest::PumpUntilIdle();
  ASSERT_TRUE(plat::gdi::SaveWindowPng(page.m_hWnd, PngPath("pic_button_disabled")));
  // Works on one channel from 0 to 255: 0 and 255 stay as they are, while 128 becomes (128 /
  // 255)^0.4 * 255, about 194.
  auto washed = [](int c) { return static_cast<int>(std::lround(std::pow(c / 255.0, 0.4) * 255.0)); };
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      COLORREF c = PixelAt(button.m_hWnd, x, y);
      // A tolerance of 2 allows for rounding in the drawing. ASSERT stops at the first wrong pixel
      // instead of reporting up to 384 of them.
      ASSERT_NEAR(GetRValue(c), washed(GetRValue(kPngNormal)), 2) << x << "," << y;
      ASSERT_NEAR(GetGValue(c), washed(GetGValue(kPngNormal)), 2) << x << "," << y;
      ASSERT_NEAR(GetBValue(c), washed(GetBValue(kPngNormal)), 2) << x << "," << y;
    }
  page.DestroyWindow();
}

TEST_F(PicButtonTest, NoPressedImageNeverPressesAndNoHoverImageOnlyRefreshes) {
  TestPage page(600);
  CPicButton button;
  // An image number of 0 stands for no pressed image.
  SetUpButton(page, button, 0);
  plat::uitest::MoveMouse(Centre(button.m_hWnd));
  ASSERT_TRUE(plat::uitest::PressMouse(button.m_hWnd, Centre(button.m_hWnd)));
  EXPECT_FALSE(button.m_bPressed);
  EXPECT_EQ(PixelAt(button.m_hWnd, 3, 3), kPngHover);
  plat::uitest::ReleaseMouse(Centre(button.m_hWnd));
  plat::uitest::MoveMouse(ScreenPoint(page.m_hWnd, 5, 200));

  button.m_nHoverImage = 0;
  // Empties the page's update region and ends the earlier hover, so that what is seen below comes
  // from the one move message.
  plat::uitest::PumpUntilIdle();
  POINT centre = Centre(button.m_hWnd);
  // The move on its own, before anything is pumped: nothing is drawn, the
  // parent area under the button is to be refreshed and the leave is asked for.
  ::SetCursorPos(centre.x, centre.y);
  POINT client{3, 3};
  button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
  EXPECT_TRUE(button.m_bHover);
  EXPECT_EQ(PixelAt(button.m_hWnd, 3, 3), kPngNormal);
  RECT update{};
  // FALSE asks for the rectangle without erasing, so the query itself draws nothing.
  EXPECT_TRUE(::GetUpdateRect(page.m_hWnd, &update, FALSE));
  // TME_QUERY fills the structure with the tracking now in force instead of starting any.
  TRACKMOUSEEVENT query{sizeof(query), TME_QUERY, nullptr, 0};
  ASSERT_TRUE(::TrackMouseEvent(&query));
  EXPECT_EQ(query.hwndTrack, button.m_hWnd);
  EXPECT_TRUE(query.dwFlags & TME_LEAVE);
  page.DestroyWindow();
}

TEST_F(PicButtonTest, ImageSizesOfPngsAndBitmaps) {
  CPicButton any;
  struct Case {
    UINT id;
    int kind;
    UINT w, h;
  } cases[] = {{12036, CPicButton::kPngImages, 24, 16}, {12060, CPicButton::kBitmapImages, 10, 6},
               {4242, CPicButton::kPngImages, 77, 77},  {4242, CPicButton::kBitmapImages, 77, 77},
               {12036, 5, 77, 77}};
  for (const Case& c : cases) {
    // 77 is a marker: a missing image or an unknown kind such as 5 must leave both values
    // untouched.
    UINT w = 77, h = 77;
    any.GetResourceImageSize(c.id, w, h, c.kind);
    EXPECT_EQ(w, c.w) << c.id << " kind " << c.kind;
    EXPECT_EQ(h, c.h) << c.id << " kind " << c.kind;
  }
}

TEST_F(PicButtonTest, FitsInPlaceUnderFramedAndFramelessParents) {
  for (UINT dialog : {600u, 601u}) {
    SCOPED_TRACE(dialog);
    TestPage page(dialog);
    CPicButton button;
    page.bind = [&](CDataExchange* dx) { DDX_Control(dx, kPic, button); };
    button.m_nImageKind = CPicButton::kPngImages;
    button.m_nNormalImage = 12036;
    Show(page);
    RECT home = PlaceInParent(button.m_hWnd);
    // Repeated painting would add up any small shift per fit, such as one by the frame's width;
    // the position must equal the one before the loop.
    for (int i = 0; i < 8; ++i) {
      button.Invalidate();
      plat::uitest::PumpUntilIdle();
    }
    RECT now = PlaceInParent(button.m_hWnd);
    EXPECT_EQ(now.left, home.left);
    EXPECT_EQ(now.top, home.top);
    // No ResizeToImage call is made in this test, so the 24 x 16 size comes from the button's own
    // fitting.
    EXPECT_EQ(now.right - now.left, 24);
    EXPECT_EQ(now.bottom - now.top, 16);

    // The refreshed area: the control's own place under a frameless page,
    // the estimate under a framed one, which covers the control.
    plat::uitest::PumpUntilIdle();
    // The page was pumped just before, so the update region read next comes from this call.
    button.RefreshParentArea();
    RECT update{};
    ASSERT_TRUE(::GetUpdateRect(page.m_hWnd, &update, FALSE));
    RECT area = button.ParentAreaRect();
    if (dialog == 600) {
      EXPECT_TRUE(::EqualRect(&area, &now));
    } else {
      EXPECT_LE(area.left, now.left);
      EXPECT_LE(area.top, now.top);
      EXPECT_GE(area.right, now.right);
      EXPECT_GE(area.bottom, now.bottom);
    }
    RECT both{};
    ::UnionRect(&both, &update, &area);
    EXPECT_TRUE(::EqualRect(&both, &update));  // the update region holds the area
    page.DestroyWindow();
  }
}

TEST_F(PicButtonTest, PngLoaderHoldsNothingAfterAFailure) {
  HMODULE program = ::GetModuleHandleW(nullptr);
  struct Case {
    const char* what;
    UINT id;
    unsigned failAllocations;
  } cases[] = {{"missing", 4242, 0}, {"empty", 12050, 0}, {"damaged", 12051, 0}, {"no memory", 12036, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGdiPlusBitmapResource png;
    // Image 12036 loads normally, as the end of the test shows, so in this case the failure can
    // only come from the refused allocation.
    if (c.failAllocations) plat::FailAllocations(c.failAllocations);
    EXPECT_FALSE(png.Load(c.id, u"PNG", program));
    // Switched off before the checks, so that a refusal not yet used up can't reach them or the
    // next case.
    plat::FailAllocations(0);
    EXPECT_EQ(png.m_pBitmap, nullptr);
    EXPECT_EQ(png.m_hBuffer, nullptr);
  }
  CGdiPlusBitmapResource good;
  ASSERT_TRUE(good.Load(12036, u"PNG", program));
  EXPECT_EQ(good.GetWidth(), 24u);
  // A loaded image keeps its buffer, which gives the null checks after the failures their meaning.
  EXPECT_NE(good.m_hBuffer, nullptr);
}

}  // namespace
