// The animated picture: the GIF block walk on hand-made bytes, playing
// GIFs written with giflib on the virtual clock (delays, disposals, the
// clearing before frame 0, frames at their offsets, stop and start), still
// pictures, the hosted image button and the end of the thread.
#include "picture_ex.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "gdi_gif_writer.h"
#include "gdi_jpeg_writer.h"
#include "gif_blocks.h"
#include "pic_button.h"
#include "skin_fixture.h"


namespace {

using namespace skintest;

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);
constexpr int kPicture = 1201, kHosted = 1202;

std::vector<BYTE> Bytes(std::initializer_list<int> v) { return std::vector<BYTE>(v.begin(), v.end()); }
void Append(std::vector<BYTE>& to, const std::vector<BYTE>& more) { to.insert(to.end(), more.begin(), more.end()); }

// A 4 x 2 screen with a two-colour table, then the blocks given.
std::vector<BYTE> HandMadeGif(const char* version, const std::vector<BYTE>& blocks) {
  std::vector<BYTE> g(version, version + 6);
  Append(g, Bytes({4, 0, 2, 0, 0x80, 0, 0}));           // screen 4 x 2, table of 2 colours
  Append(g, Bytes({0, 0, 0, 255, 255, 255}));           // the table
  Append(g, blocks);
  return g;
}
const std::vector<BYTE> kApplication = Bytes({0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
const std::vector<BYTE> kComment = Bytes({0x21, 0xFE, 3, 'a', 'b', 'c', 0});
const std::vector<BYTE> kControl = Bytes({0x21, 0xF9, 4, 2 << 2, 7, 0, 0, 0});  // disposal 2, delay 7
const std::vector<BYTE> kImage = Bytes({0x2C, 1, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0});
const std::vector<BYTE> kPlainText = Bytes({0x21, 0x01, 12, 0, 0, 0, 0, 4, 0, 2, 0, 1, 1, 0, 1, 2, 'h', 'i', 0});

TEST(GifBlockWalk, KindsAndLengths) {
  std::vector<BYTE> blocks;
  for (const auto* b : {&kApplication, &kComment, &kControl, &kImage, &kPlainText}) Append(blocks, *b);
  blocks.push_back(0x3B);
  std::vector<BYTE> gif = HandMadeGif("GIF89a", blocks);
  GifBlockWalker walk(gif.data(), gif.size(), 6);
  struct Step {
    GifBlockKind kind;
    long length;
  } steps[] = {{GifBlockKind::ApplicationExt, 19}, {GifBlockKind::CommentExt, 7}, {GifBlockKind::ControlExt, 8},
               {GifBlockKind::Image, 15},          {GifBlockKind::PlainTextExt, 19}, {GifBlockKind::Trailer, 1}};
  for (const Step& s : steps) {
    EXPECT_EQ(walk.GetNextBlockKind(), s.kind);
    EXPECT_EQ(walk.GetNextBlockLength(), s.length);
    ASSERT_TRUE(walk.SkipNextBlock());
  }
  EXPECT_EQ(walk.Offset(), gif.size());
  EXPECT_EQ(walk.GetNextBlockKind(), GifBlockKind::Unknown);  // past the end
  EXPECT_FALSE(walk.SkipNextBlock());
}

TEST(GifBlockWalk, GraphicBlockCounts) {
  auto count = [](const std::vector<BYTE>& gif) {
    GifBlockWalker walk(gif.data(), gif.size(), 6);
    int n = 0;
    while (walk.SkipNextGraphicBlock()) ++n;
    return n;
  };
  std::vector<BYTE> two;
  for (const auto* b : {&kApplication, &kControl, &kImage, &kComment, &kControl, &kComment, &kImage}) Append(two, *b);
  std::vector<BYTE> ended = two;
  ended.push_back(0x3B);
  EXPECT_EQ(count(HandMadeGif("GIF89a", ended)), 2);
  // An unknown block ends the list there.
  std::vector<BYTE> unknown = kImage;
  unknown.push_back(0x99);
  Append(unknown, kImage);
  EXPECT_EQ(count(HandMadeGif("GIF87a", unknown)), 1);
  // A plain text extension is a graphic block too.
  std::vector<BYTE> text = kPlainText;
  Append(text, kControl);
  Append(text, kImage);
  EXPECT_EQ(count(HandMadeGif("GIF89a", text)), 2);
  // Cut inside the second image's data: one block.
  std::vector<BYTE> cut = HandMadeGif("GIF89a", ended);
  cut.resize(cut.size() - 4);
  EXPECT_EQ(count(cut), 1);
  // Sub-blocks that claim more than there is.
  std::vector<BYTE> claims = kComment;
  claims[2] = 200;
  EXPECT_EQ(count(HandMadeGif("GIF89a", claims)), 0);
}

TEST(GifBlockWalk, FrameKeepsTheCommentBetweenItsControlAndItsImage) {
  std::vector<BYTE> blocks;
  for (const auto* b : {&kComment, &kControl, &kComment, &kImage}) Append(blocks, *b);
  blocks.push_back(0x3B);
  std::vector<BYTE> gif = HandMadeGif("GIF89a", blocks);
  GifBlockWalker walk(gif.data(), gif.size(), 6);
  GifFrameBlock frame;
  ASSERT_TRUE(walk.ExtractNextFrame(&frame));
  std::vector<BYTE> expected(gif.begin(), gif.begin() + 19);  // header, screen, table
  for (const auto* b : {&kControl, &kComment, &kImage}) Append(expected, *b);
  expected.push_back(0x3B);
  ASSERT_EQ(frame.size, expected.size());
  const BYTE* got = static_cast<const BYTE*>(::GlobalLock(frame.hGif));
  EXPECT_EQ(std::vector<BYTE>(got, got + frame.size), expected);
  ::GlobalUnlock(frame.hGif);
  ::GlobalFree(frame.hGif);
  EXPECT_EQ(frame.delay, 7);
  EXPECT_EQ(frame.disposal, 2);
  EXPECT_EQ(frame.left, 1);
  EXPECT_EQ(frame.width, 2);
  EXPECT_EQ(frame.height, 1);
  EXPECT_FALSE(walk.ExtractNextFrame(&frame));
}

std::vector<GifColorType> Palette() { return {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}; }
std::vector<GifPixelType> Solid(int w, int h, GifPixelType index) {
  return std::vector<GifPixelType>(static_cast<size_t>(w) * h, index);
}

class PictureTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    std::string dir = FixtureDir();
    AttachProgramImages();
    UseModule(CompileFixture(dir, "page.vxres", R"(LANGUAGE 0x0409
BITMAP 300 "bg.ppm"
DIALOG 700 { STYLE WS_POPUP | DS_SETFONT  POS 0 0 200 120  FONT 8 "MS Shell Dlg"
  CONTROL "" 1201 "Static" SS_NOTIFY 10 10 30 30
  CONTROL "" 1202 "Static" SS_NOTIFY 120 60 40 30 }
)"));
    page_ = std::make_unique<TestPage>(700);
    page_->bind = [this](CDataExchange* dx) { DDX_Control(dx, kPicture, picture_); };
    Show(*page_);
  }
  void TearDown() override {
    if (page_ && page_->m_hWnd) page_->DestroyWindow();
    SkinTest::TearDown();
  }
  bool LoadBytes(const std::vector<BYTE>& bytes) {
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    memcpy(::GlobalLock(block), bytes.data(), bytes.size());
    ::GlobalUnlock(block);
    bool ok = picture_.Load(block, static_cast<DWORD>(bytes.size())) != FALSE;
    ::GlobalFree(block);
    return ok;
  }
  COLORREF At(int x, int y) { return PixelAt(picture_.m_hWnd, x, y); }
  void Save(const std::string& name) { EXPECT_TRUE(plat::gdi::SaveWindowPng(page_->m_hWnd, PngPath("picture_" + name))); }

  // Five frames on an 8 x 8 screen: red top half (delay 3), green 4 x 4 at
  // (2, 2) kept (delay 5), blue 2 x 2 at (0, 0) without a control
  // extension, blue at (6, 0) cleared after it (disposal 2), green at (0, 6)
  // restored after it (disposal 3).
  std::vector<BYTE> Animation() {
    GifWriter w(8, 8, Palette());
    w.Control(0, 3, -1);
    w.Image(0, 0, 8, 4, Solid(8, 4, 1));
    w.Control(1, 5, -1);
    w.Image(2, 2, 4, 4, Solid(4, 4, 2));
    w.Image(0, 0, 2, 2, Solid(2, 2, 3));
    w.Control(2, 10, -1);
    w.Image(6, 0, 2, 2, Solid(2, 2, 3));
    w.Control(3, 10, -1);
    w.Image(0, 6, 2, 2, Solid(2, 2, 2));
    return w.Finish();
  }

  std::unique_ptr<TestPage> page_;
  CPictureEx picture_;
};

TEST_F(PictureTest, PlaysFramesWithTheirDelaysAndDisposals) {
  ASSERT_TRUE(LoadBytes(Animation()));
  ASSERT_EQ(picture_.FrameCount(), 5u);
  EXPECT_EQ(picture_.PictureSize().cx, 8);
  const COLORREF menu = ::GetSysColor(COLOR_MENU), face = ::GetSysColor(COLOR_BTNFACE);
  EXPECT_FALSE(picture_.StartDisplay());  // an animation starts its thread
  EXPECT_TRUE(picture_.IsAnimating());
  // Each frame is stopped halfway through its wait, checked and painted to
  // PNG with no thread running (a busy test would otherwise let the
  // thread's wait run out in wall time), then started again: it shows the
  // same frame for its whole wait once more, and the next frame follows
  // within 30 ms of 10 ms before that wait ends.
  struct Moment {
    UINT frame;
    DWORD waitMs;
    struct {
      int x, y;
      COLORREF c;
    } pixels[3];
  } moments[] = {
      {0, 100, {{3, 3, kRed}, {3, 5, menu}, {0, 6, menu}}},    // 3 hundredths wait 100 ms
      {1, 50, {{3, 3, kGreen}, {1, 1, kRed}, {6, 6, menu}}},    // 5 hundredths wait 50 ms
      {2, 100, {{0, 0, kBlue}, {3, 3, kGreen}, {1, 3, kRed}}},  // kept; the frame at its offset
      {3, 100, {{6, 0, kBlue}, {0, 0, kBlue}, {3, 5, kGreen}}}, // no control extension: 100 ms
      {4, 100, {{6, 0, face}, {0, 6, kGreen}, {3, 3, kGreen}}}, // disposal 2 cleared the frame
      {0, 100, {{0, 6, face}, {3, 5, face}, {3, 3, kRed}}},     // restored, then cleared before frame 0
  };
  int step = 0;
  for (const Moment& m : moments) {
    SCOPED_TRACE(step);
    if (step > 0) {
      ASSERT_TRUE(plat::uitest::PumpUntil([&] { return picture_.CurrentFrame() == m.frame; }, 30));
    }
    plat::uitest::PumpFor(m.waitMs / 2);
    picture_.StopAnimation();
    plat::uitest::PumpUntilIdle();
    EXPECT_EQ(picture_.CurrentFrame(), m.frame);
    for (const auto& p : m.pixels) EXPECT_EQ(At(p.x, p.y), p.c) << p.x << "," << p.y;
    Save("step" + std::to_string(step) + "_frame" + std::to_string(m.frame));
    picture_.StartDisplay();
    plat::uitest::PumpFor(m.waitMs - 10);
    EXPECT_EQ(picture_.CurrentFrame(), m.frame);
    ++step;
  }
  picture_.StopAnimation();
  EXPECT_FALSE(picture_.IsAnimating());
}

// Frames reaching past the logical screen are cut to it: a frame restored
// after it (disposal 3) keeps a copy of its part of the screen only, and a
// frame wholly outside the screen draws nothing.
TEST_F(PictureTest, FramesAreCutToTheLogicalScreen) {
  GifWriter w(8, 8, Palette());
  w.Control(0, 10, -1);
  w.Image(0, 0, 8, 8, Solid(8, 8, 1));
  w.Control(3, 10, -1);
  w.Image(6, 5, 1500, 1000, Solid(1500, 1000, 2));
  w.Control(0, 10, -1);
  w.Image(20, 0, 4, 4, Solid(4, 4, 3));
  w.Control(0, 10, -1);
  w.Image(0, 0, 1, 1, Solid(1, 1, 3));
  ASSERT_TRUE(LoadBytes(w.Finish()));
  ASSERT_EQ(picture_.FrameCount(), 4u);
  struct Rect {
    LONG x, y, w, h;
  } expected[] = {{0, 0, 8, 8}, {6, 5, 2, 3}, {8, 0, 0, 4}, {0, 0, 1, 1}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CPictureEx::GifFrame& f = picture_.Frames()[i];
    EXPECT_EQ(f.m_frameOffset.cx, expected[i].x);
    EXPECT_EQ(f.m_frameOffset.cy, expected[i].y);
    EXPECT_EQ(f.m_frameSize.cx, expected[i].w);
    EXPECT_EQ(f.m_frameSize.cy, expected[i].h);
  }
  // Halfway through a frame's 100 ms, with the thread stopped.
  auto stopIn = [&](UINT frame) {
    for (int step = 0; step < 60 && picture_.CurrentFrame() != frame; ++step) plat::uitest::PumpFor(10);
    ASSERT_EQ(picture_.CurrentFrame(), frame);
    plat::uitest::PumpFor(50);
    picture_.StopAnimation();
    plat::uitest::PumpUntilIdle();
  };
  picture_.StartDisplay();
  stopIn(1);
  EXPECT_EQ(At(7, 7), kGreen);
  EXPECT_EQ(At(5, 7), kRed);
  // The second frame's corner is restored; the third frame shows nothing.
  picture_.StartDisplay();
  stopIn(3);
  EXPECT_EQ(At(0, 0), kBlue);
  EXPECT_EQ(At(7, 7), kRed);
  Save("cut_frames");
}

TEST_F(PictureTest, StopAndStartResumeAtTheFrame) {
  ASSERT_TRUE(LoadBytes(Animation()));
  picture_.StartDisplay();
  // Halfway through frame 2's wait (150-250 ms), as every check below is
  // halfway through a frame: a few milliseconds either way change nothing.
  plat::uitest::PumpFor(200);
  ASSERT_EQ(picture_.CurrentFrame(), 2u);
  picture_.StopAnimation();
  plat::uitest::PumpFor(1000);
  EXPECT_EQ(picture_.CurrentFrame(), 2u);
  picture_.StartDisplay();
  picture_.StartDisplay();  // no second thread
  plat::uitest::PumpFor(50);
  EXPECT_EQ(picture_.CurrentFrame(), 2u);
  plat::uitest::PumpFor(100);
  EXPECT_EQ(picture_.CurrentFrame(), 3u);
  plat::uitest::PumpFor(100);
  EXPECT_EQ(picture_.CurrentFrame(), 4u);
}

TEST_F(PictureTest, StillPictures) {
  // One graphic block, any version: a still picture at the screen size.
  GifWriter one(6, 5, Palette());
  one.Image(1, 1, 3, 3, Solid(3, 3, 1));
  std::vector<BYTE> gif = one.Finish();
  memcpy(gif.data() + 3, "x1z", 3);
  ASSERT_TRUE(LoadBytes(gif));
  EXPECT_EQ(picture_.FrameCount(), 0u);
  RECT r;
  picture_.GetClientRect(&r);
  EXPECT_EQ(r.right, 6);
  EXPECT_EQ(r.bottom, 5);
  EXPECT_TRUE(picture_.StartDisplay());
  EXPECT_FALSE(picture_.IsAnimating());
  plat::uitest::PumpUntilIdle();
  EXPECT_EQ(At(2, 2), kRed);
  Save("still_gif");

  // A JPEG, sized from its HIMETRIC extent by the screen's pixels per inch.
  std::vector<BYTE> jpeg = GrayJpeg(12, 9, 128);
  ASSERT_TRUE(LoadBytes(jpeg));
  HDC screen = ::GetDC(picture_.m_hWnd);
  int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(picture_.m_hWnd, screen);
  EXPECT_EQ(picture_.PictureSize().cx, ::MulDiv(::MulDiv(12, 2540, 96), dpi, 2540));
  EXPECT_TRUE(picture_.StartDisplay());
  plat::uitest::PumpUntilIdle();
  EXPECT_NEAR(GetRValue(At(4, 4)), 128, 4);

  // Two blocks of which only one frame loads (a plain text frame has no
  // image): nothing to show, no thread.
  GifWriter text(4, 2, Palette());
  text.Image(0, 0, 4, 2, Solid(4, 2, 1));
  std::vector<BYTE> mixed = text.Finish();
  mixed.pop_back();  // the trailer
  Append(mixed, kPlainText);
  mixed.push_back(0x3B);
  LoadBytes(mixed);
  EXPECT_EQ(picture_.FrameCount(), 1u);
  EXPECT_FALSE(picture_.StartDisplay());
  EXPECT_FALSE(picture_.IsAnimating());
}

// A control shows at most 2048 x 2048 pixels: a picture asking for more is
// refused before its off-screen picture is made, whatever its kind.
TEST_F(PictureTest, APictureLargerThanAControlCanShowIsRefused) {
  // A logical screen at the bound, with one small frame, is shown.
  GifWriter atBound(2048, 2048, Palette());
  atBound.Image(1, 1, 3, 3, Solid(3, 3, 1));
  ASSERT_TRUE(LoadBytes(atBound.Finish()));
  EXPECT_TRUE(picture_.StartDisplay());
  plat::uitest::PumpUntilIdle();
  EXPECT_EQ(At(2, 2), kRed);

  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"a JPEG of 2100 x 2100", GrayJpeg(2100, 2100, 128)},
      // An 82-byte animation on a screen of 8961 x 32831.
      {"a GIF of a huge screen",
       Bytes({0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x23, 0x01, 0x3f, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
              0xff, 0x24, 0xff, 0x21, 0xff, 0x0b, 0x4e, 0x45, 0x54, 0x53, 0x43, 0x41, 0x50, 0x45, 0x32, 0x2e, 0x30,
              0x03, 0x01, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x08, 0x05, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00,
              0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 0x04, 0x0c, 0x0a, 0x00, 0x00, 0x00, 0x21, 0xfe, 0x03, 0x61, 0x2c,
              0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x02, 0x02, 0x44, 0x03, 0x00, 0x3b})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(LoadBytes(c.bytes));
    EXPECT_FALSE(picture_.StartDisplay());
  }
}

TEST_F(PictureTest, PaintingBeforePreparationCopiesNothing) {
  picture_.Invalidate();
  plat::uitest::PumpUntilIdle();
  EXPECT_EQ(At(3, 3), kBackground);
  EXPECT_FALSE(picture_.StartDisplay());
}

TEST_F(PictureTest, HostedButtonShiftsAndHoversWhileThePointerIsOverThePicture) {
  CPicButtonNoMove hosted;
  hosted.SubclassWindow(::GetDlgItem(page_->m_hWnd, kHosted));
  hosted.m_nImageKind = CPicButton::kPngImages;
  hosted.m_nNormalImage = 12036;
  hosted.m_nHoverImage = 12037;
  hosted.m_nPressedImage = 12037;
  UINT w = 0, h = 0;
  hosted.GetResourceImageSize(12036, w, h, CPicButton::kPngImages);
  hosted.ResizeToImage(static_cast<int>(w), static_cast<int>(h));
  RECT home;
  hosted.GetWindowRect(&home);
  ::MapWindowPoints(nullptr, page_->m_hWnd, reinterpret_cast<POINT*>(&home), 2);
  picture_.m_pHostedButton = &hosted;
  picture_.m_HostedHome = home;
  picture_.m_HoverShift = SIZE{3, 2};
  plat::uitest::PumpUntilIdle();

  plat::uitest::MoveMouse(Centre(picture_.m_hWnd));
  RECT moved;
  hosted.GetWindowRect(&moved);
  ::MapWindowPoints(nullptr, page_->m_hWnd, reinterpret_cast<POINT*>(&moved), 2);
  EXPECT_EQ(moved.left, home.left - 3);
  EXPECT_EQ(moved.top, home.top - 2);
  EXPECT_TRUE(hosted.m_bHover);
  EXPECT_EQ(PixelAt(hosted.m_hWnd, 3, 3), kPngHover);
  Save("hosted_hover");

  plat::uitest::MoveMouse(ScreenPoint(page_->m_hWnd, 200, 5));
  hosted.GetWindowRect(&moved);
  ::MapWindowPoints(nullptr, page_->m_hWnd, reinterpret_cast<POINT*>(&moved), 2);
  EXPECT_EQ(moved.left, home.left);
  EXPECT_EQ(moved.top, home.top);
  EXPECT_FALSE(hosted.m_bHover);
  EXPECT_EQ(PixelAt(hosted.m_hWnd, 3, 3), kPngNormal);
  picture_.m_pHostedButton = nullptr;
  hosted.DestroyWindow();
}

TEST_F(PictureTest, DestroyingAPlayingControlEndsItsThread) {
  ASSERT_TRUE(LoadBytes(Animation()));
  picture_.StartDisplay();
  plat::uitest::PumpFor(120);
  ASSERT_TRUE(picture_.IsAnimating());
  page_->DestroyWindow();
  EXPECT_FALSE(picture_.IsAnimating());
}

}  // namespace
