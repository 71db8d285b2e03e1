/*
 * Runs the drawing hooks of the built driver against a simulated engine and checks both the pixels
 * in the gray page buffer and the engine calls recorded on the way. A hook normally swaps the
 * device surface for the engine bitmap that lies over the page and passes the call on, so tests
 * look at the name and target of the recorded call. One kind of pattern fill is done by the driver
 * itself and must leave no engine call. Other tests damage the PDEV, the surface or the job state
 * and expect a refusal without drawing. Since calls pile up in the record, it is cleared before a
 * step that counts them.
 */
#include <functional>

#include "brush.h"
#include "drv.h"
#include "render_fixture.h"

namespace {

using rendertest::MakeDevmode;

using Bitmap = plat::EngineBitmap;

// A job started on a printer with the built graphics DLL; the hooks are
// called through the DLL's function table on its device surface, and the
// engine knows the driver for brush realization.
class Hooks : public rendertest::RecordingPrinter {
 protected:
  void SetUp() override {
    // One printer per test: tests may share a machine.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    SetUpPrinter(std::u16string(name.begin(), name.end()));
    // A failed ASSERT in a helper returns only from that helper, so the failure has to be looked
    // for here before its results are used.
    if (HasFatalFailure()) return;
    dm_ = MakeDevmode();
    StartJob(dm_);
    if (HasFatalFailure()) return;
    plat::EngineBindDriver(h_.hdev, h_.enableData);
    pdev_ = reinterpret_cast<PDEV*>(h_.pdev);
    // Starting the job may itself have called the engine; clearing the record lets a test count
    // only its own calls.
    plat::EngineClearCalls();
  }
  // The type comes from the declarations in the header, but the function called is the one in the
  // DLL's table. A wrong pairing of type and index would compile and call a function with the
  // wrong arguments.
  template <class F>
  F Hook(ULONG index) {
    return h_.Fn<F>(index);
  }
  // The page holds one byte per pixel in top-down rows of printableWidth bytes, 0 for black and
  // 255 for white. There is no range check, so coordinates must lie on the page.
  BYTE Page(LONG x, LONG y) const { return pdev_->pageBuffer[(size_t)y * pdev_->printableWidth + x]; }
  // Right and bottom are left out, as in the engine's own rectangles: {100, 100, 110, 101} covers
  // ten pixels. A gray below 128 counts as dark, so the count does not depend on exact black.
  size_t DarkPixels(const RECTL& r) const {
    size_t n = 0;
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) n += Page(x, y) < 128;
    return n;
  }
  // This is the surface the engine should see in place of the device surface.
  HSURF EngineBitmap() const { return reinterpret_cast<HSURF>(pdev_->hEngineBitmap); }
  // With nothing recorded this gives a default call, so a test that expected one fails on the
  // comparison instead of reading past the end of the list.
  plat::EngineCall LastCall() const {
    auto calls = plat::EngineCalls();
    return calls.empty() ? plat::EngineCall() : calls.back();
  }
  DriverDevmode dm_;
  PDEV* pdev_ = nullptr;
};

TEST_F(Hooks, EveryHookDrawsIntoTheGrayPage) {
  BRUSHOBJ black = plat::EngineSolidBrush(0);
  LINEATTRS la = plat::EngineLineAttrs();
  Bitmap dark(10, 10, BMF_8BPP, 0);
  RECTL src{0, 0, 10, 10};
  POINTL zero{0, 0};
  struct Case {
    const char* engineCall;
    RECTL area;  // where the hook draws
    std::function<BOOL(RECTL&)> draw;
  };
  // The areas lie apart from each other, so that each starts white and the dark pixels can be
  // added up at the end. The functions hold references to the locals above and must run within
  // this test.
  std::vector<Case> cases = {
      {"EngLineTo", {100, 100, 110, 101}, [&](RECTL&) {
         // The line runs from x = 100 to 110 without its last pixel, which gives the ten pixels of
         // the area.
         return Hook<decltype(&DrvLineTo)>(INDEX_DrvLineTo)(h_.so, nullptr, &black, 100, 100, 110, 100, nullptr,
                                                            R2_COPYPEN);
       }},
      {"EngFillPath", {200, 100, 210, 110}, [&](RECTL& r) {
         PATHOBJ* p = plat::EngineCreateRectPath(r);
         BOOL ok = Hook<decltype(&DrvFillPath)>(INDEX_DrvFillPath)(h_.so, p, nullptr, &black, nullptr, R2_COPYPEN,
                                                                   FP_ALTERNATEMODE);
         EngDeletePath(p);
         return ok;
       }},
      {"EngStrokeAndFillPath", {300, 100, 311, 111}, [&](RECTL&) {
         // The path is one pixel smaller than the area on the right and at the bottom. Filling
         // covers 10 x 10 pixels, and the stroke adds column 310 and row 110, which makes 11 x 11.
         PATHOBJ* p = plat::EngineCreateRectPath({300, 100, 310, 110});
         BOOL ok = Hook<decltype(&DrvStrokeAndFillPath)>(INDEX_DrvStrokeAndFillPath)(
             h_.so, p, nullptr, nullptr, &black, &la, &black, nullptr, R2_COPYPEN, FP_WINDINGMODE);
         EngDeletePath(p);
         return ok;
       }},
      {"EngPaint", {400, 100, 410, 110}, [&](RECTL& r) {
         // DrvPaint takes no rectangle; the clip bounds alone say where to paint.
         CLIPOBJ clip{};
         clip.iDComplexity = DC_RECT;
         clip.rclBounds = r;
         return Hook<decltype(&DrvPaint)>(INDEX_DrvPaint)(h_.so, &clip, &black, nullptr, R2_COPYPEN);
       }},
      {"EngGradientFill", {500, 100, 510, 110}, [&](RECTL& r) {
         // Both corners are black, so the gradient is an even fill whose pixels can be counted.
         TRIVERTEX v[2] = {{r.left, r.top, 0, 0, 0, 0}, {r.right, r.bottom, 0, 0, 0, 0}};
         GRADIENT_RECT g{0, 1};
         return Hook<decltype(&DrvGradientFill)>(INDEX_DrvGradientFill)(h_.so, nullptr, nullptr, v, 2, &g, 1, &r,
                                                                        nullptr, GRADIENT_FILL_RECT_V);
       }},
      {"EngBitBlt", {100, 200, 110, 210}, [&](RECTL& r) {
         return Hook<decltype(&DrvBitBlt)>(INDEX_DrvBitBlt)(h_.so, dark.so, nullptr, nullptr, nullptr, &r, &zero,
                                                            nullptr, nullptr, nullptr, ROP4_SRCCOPY);
       }},
      {"EngCopyBits", {200, 200, 210, 210}, [&](RECTL& r) {
         return Hook<decltype(&DrvCopyBits)>(INDEX_DrvCopyBits)(h_.so, dark.so, nullptr, nullptr, &r, &zero);
       }},
      {"EngStretchBlt", {300, 200, 320, 220}, [&](RECTL& r) {
         // The 10 x 10 source is doubled to 20 x 20; being black throughout, it stays black under
         // halftoning.
         return Hook<decltype(&DrvStretchBlt)>(INDEX_DrvStretchBlt)(h_.so, dark.so, nullptr, nullptr, nullptr,
                                                                    nullptr, nullptr, &r, &src, nullptr, HALFTONE);
       }},
      {"EngAlphaBlend", {400, 200, 410, 210}, [&](RECTL& r) {
         // A constant alpha of 255 without per-pixel alpha makes the blend a plain copy.
         BLENDOBJ opaque{{AC_SRC_OVER, 0, 255, 0}};
         return Hook<decltype(&DrvAlphaBlend)>(INDEX_DrvAlphaBlend)(h_.so, dark.so, nullptr, nullptr, &r, &src,
                                                                    &opaque);
       }},
      {"EngTransparentBlt", {500, 200, 510, 210}, [&](RECTL& r) {
         // The transparent colour is 255 and the source holds only 0, so no pixel is left out.
         return Hook<decltype(&DrvTransparentBlt)>(INDEX_DrvTransparentBlt)(h_.so, dark.so, nullptr, nullptr, &r,
                                                                            &src, 255, 0);
       }},
      {"EngPlgBlt", {600, 200, 610, 210}, [&](RECTL& r) {
         // POINTFIX coordinates count sixteenths of a pixel, so 600 becomes 9600. The three
         // corners are top left, top right and bottom left; the fourth follows from them.
         POINTFIX corners[3] = {{r.left * 16, r.top * 16}, {r.right * 16, r.top * 16}, {r.left * 16, r.bottom * 16}};
         return Hook<decltype(&DrvPlgBlt)>(INDEX_DrvPlgBlt)(h_.so, dark.so, nullptr, nullptr, nullptr, nullptr,
                                                            nullptr, corners, &src, nullptr, COLORONCOLOR);
       }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.engineCall);
    plat::EngineClearCalls();
    EXPECT_EQ(DarkPixels(c.area), 0u);
    ASSERT_TRUE(c.draw(c.area));
    const size_t expected = (size_t)(c.area.right - c.area.left) * (c.area.bottom - c.area.top);
    EXPECT_EQ(DarkPixels(c.area), expected);
    auto calls = plat::EngineCalls();
    // One hook must make exactly one engine call. This has to be an ASSERT, because the next lines
    // read the first entry.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, c.engineCall);
    EXPECT_EQ(calls[0].target, EngineBitmap());
  }
  // Nothing was drawn anywhere else.
  size_t all = 0;
  // The areas add up to 1331 pixels: 10 for the line, 121 for the stroked path, 400 for the
  // stretched bitmap and 100 for each of the other eight.
  for (const Case& c : cases) all += (size_t)(c.area.right - c.area.left) * (c.area.bottom - c.area.top);
  EXPECT_EQ(DarkPixels({0, 0, 700, 300}), all);
}

TEST_F(Hooks, TextReachesThePageWithoutSimulatedBold) {
  FONTOBJ* font = plat::EngineCreateFont(u"Arial", 50);
  ASSERT_NE(font, nullptr);
  STROBJ* text = plat::EngineCreateString(font, u"Text", POINTL{300, 400});
  // Both flags are set after the string has been made, so that only the hook can have removed them
  // by the time the engine is called.
  font->flFontType |= FO_SIM_BOLD | FO_DBCS_FONT;
  BRUSHOBJ black = plat::EngineSolidBrush(0);
  ASSERT_TRUE(Hook<decltype(&DrvTextOut)>(INDEX_DrvTextOut)(h_.so, text, font, nullptr, nullptr, nullptr, &black,
                                                            nullptr, nullptr, R2_COPYPEN));
  // The hook clears the flags in the caller's own FONTOBJ and does not put them back.
  EXPECT_EQ(font->flFontType & (FO_SIM_BOLD | FO_DBCS_FONT), 0u);
  plat::EngineCall call = LastCall();
  EXPECT_EQ(call.name, "EngTextOut");
  EXPECT_EQ(call.fontType & (FO_SIM_BOLD | FO_DBCS_FONT), 0u);
  // The other type flags must get through; here the font still has to be known as TrueType.
  EXPECT_EQ(call.fontType & FO_TYPE_TRUETYPE, FO_TYPE_TRUETYPE);
  // Only a lower bound is checked, as the exact count depends on how the glyphs are drawn.
  EXPECT_GT(DarkPixels(text->rclBkGround), 300u);
  plat::EngineDeleteString(text);
  plat::EngineDeleteFont(font);
}

TEST_F(Hooks, DeviceSurfaceIsReplacedOnEitherSide) {
  // Draw a mark, then copy it out of the device surface into a bitmap of
  // the engine's own, which carries no PDEV.
  for (LONG y = 20; y < 24; ++y) memset(pdev_->pageBuffer + (size_t)y * pdev_->printableWidth + 30, 0, 4);
  Bitmap out(8, 8);
  RECTL r{0, 0, 8, 8};
  // Starting the copy at (28, 18) moves the mark from (30, 20) to (2, 2) in the small bitmap, with
  // white around it.
  POINTL from{28, 18};
  ASSERT_TRUE(Hook<decltype(&DrvCopyBits)>(INDEX_DrvCopyBits)(out.so, h_.so, nullptr, nullptr, &r, &from));
  EXPECT_EQ(out.Row(2)[2], 0);
  EXPECT_EQ(out.Row(1)[1], 255);
  plat::EngineCall call = LastCall();
  // Only the device surface is swapped; the engine's own bitmap must arrive as the target
  // unchanged.
  EXPECT_EQ(call.target, out.h);
  EXPECT_EQ(call.source, EngineBitmap());

  // Within the page: the device surface as source and as target.
  RECTL within{130, 120, 134, 124};
  POINTL mark{30, 20};
  ASSERT_TRUE(Hook<decltype(&DrvBitBlt)>(INDEX_DrvBitBlt)(h_.so, h_.so, nullptr, nullptr, nullptr, &within, &mark,
                                                          nullptr, nullptr, nullptr, ROP4_SRCCOPY));
  // Sixteen dark pixels are the whole 4 x 4 mark, copied within one page.
  EXPECT_EQ(DarkPixels(within), 16u);
  EXPECT_EQ(LastCall().source, EngineBitmap());

  // Stretched out of the page.
  Bitmap big(16, 16);
  // Eight pixels are stretched to sixteen, so the mark at 2 to 5 in the source lands at 4 to 11
  // and covers (5, 5).
  RECTL bigRect{0, 0, 16, 16}, srcRect{28, 18, 36, 26};
  ASSERT_TRUE(Hook<decltype(&DrvStretchBlt)>(INDEX_DrvStretchBlt)(big.so, h_.so, nullptr, nullptr, nullptr, nullptr,
                                                                  nullptr, &bigRect, &srcRect, nullptr,
                                                                  COLORONCOLOR));
  EXPECT_EQ(big.Row(5)[5], 0);
  EXPECT_EQ(big.Row(0)[0], 255);

  // The engine's refusal is the hook's result.
  CLIPOBJ foreign{};
  // This clip was built by hand and not by the engine, which therefore has no list of rectangles
  // for it and refuses the copy.
  foreign.iDComplexity = DC_COMPLEX;
  POINTL zero{0, 0};
  EXPECT_FALSE(Hook<decltype(&DrvCopyBits)>(INDEX_DrvCopyBits)(h_.so, out.so, &foreign, nullptr, &r, &zero));
  // The recorded failure shows that the call did reach the engine and that the hook did not refuse
  // it by itself.
  EXPECT_FALSE(LastCall().result);
  EXPECT_FALSE(Hook<decltype(&DrvStretchBlt)>(INDEX_DrvStretchBlt)(big.so, h_.so, nullptr, nullptr, nullptr, nullptr,
                                                                   nullptr, &bigRect, &srcRect, nullptr, 99));
}

// Every entry point that takes the PDEV refuses one whose head or tail
// signature is damaged: it reports its failure, hands nothing to the engine,
// draws nothing and changes nothing, so that the PDEV works again once its
// signature is whole.
TEST_F(Hooks, DamagedSignatureRefusesEveryEntryPoint) {
  BRUSHOBJ black = plat::EngineSolidBrush(0);
  LINEATTRS la = plat::EngineLineAttrs();
  Bitmap dark(10, 10, BMF_8BPP, 0);
  Bitmap pattern(8, 8, BMF_1BPP, 0xAA);
  RECTL area{100, 100, 110, 110}, src{0, 0, 10, 10};
  POINTL zero{0, 0}, band{0, 0};
  CLIPOBJ clip{};
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = area;
  PATHOBJ* path = plat::EngineCreateRectPath(area);
  FONTOBJ* font = plat::EngineCreateFont(u"Arial", 50);
  ASSERT_NE(font, nullptr);
  STROBJ* text = plat::EngineCreateString(font, u"Text", POINTL{100, 110});
  TRIVERTEX vertices[2] = {{area.left, area.top, 0, 0, 0, 0}, {area.right, area.bottom, 0, 0, 0, 0}};
  GRADIENT_RECT gradient{0, 1};
  BLENDOBJ opaque{{AC_SRC_OVER, 0, 255, 0}};
  POINTFIX corners[3] = {{area.left * 16, area.top * 16}, {area.right * 16, area.top * 16},
                         {area.left * 16, area.bottom * 16}};
  PERBANDINFO perBand{};
  DHPDEV dh = h_.pdev;
  // Kept so that the DrvCompletePDEV case can tell whether a new device handle was stored.
  const HDEV engineDevice = pdev_->hEngineDevice;
  using namespace vxharness;
  struct Case {
    const char* entry;
    DWORD error;  // the thread's error after the refusal; 0: not looked at
    std::function<ULONG_PTR()> call;  // the result; 0 is a refusal
  };
  const Case cases[] = {
      {"DrvLineTo", ERROR_INVALID_HANDLE, [&] {
         return (ULONG_PTR)Hook<decltype(&DrvLineTo)>(INDEX_DrvLineTo)(h_.so, nullptr, &black, 100, 100, 110, 100,
                                                                       nullptr, R2_COPYPEN);
       }},
      {"DrvStrokePath", ERROR_INVALID_HANDLE, [&] {
         return (ULONG_PTR)Hook<decltype(&DrvStrokePath)>(INDEX_DrvStrokePath)(h_.so, path, nullptr, nullptr, &black,
                                                                               nullptr, &la, R2_COPYPEN);
       }},
      {"DrvStrokeAndFillPath", ERROR_INVALID_HANDLE, [&] {
         return (ULONG_PTR)Hook<decltype(&DrvStrokeAndFillPath)>(INDEX_DrvStrokeAndFillPath)(
             h_.so, path, nullptr, nullptr, &black, &la, &black, nullptr, R2_COPYPEN, FP_WINDINGMODE);
       }},
      {"DrvFillPath", ERROR_INVALID_HANDLE, [&] {
         return (ULONG_PTR)Hook<decltype(&DrvFillPath)>(INDEX_DrvFillPath)(h_.so, path, nullptr, &black, nullptr,
                                                                           R2_COPYPEN, FP_ALTERNATEMODE);
       }},
      {"DrvRealizeBrush", ERROR_INVALID_HANDLE, [&] {
         // A fresh brush for each call, so that no earlier realization can stand in for a refused
         // one.
         BRUSHOBJ brush{};
         return (ULONG_PTR)Hook<decltype(&DrvRealizeBrush)>(INDEX_DrvRealizeBrush)(&brush, h_.so, pattern.so,
                                                                                   nullptr, nullptr, 0);
       }},
      {"DrvBitBlt", ERROR_INVALID_HANDLE, [&] {
         return (ULONG_PTR)Hook<decltype(&DrvBitBlt)>(INDEX_DrvBitBlt)(h_.so, dark.so, nullptr, nullptr, nullptr,
                                                                       &area, &zero, nullptr, nullptr, nullptr,
                                                                       ROP4_SRCCOPY);
       }},
      {"DrvStretchBlt", ERROR_INVALID_HANDLE, [&] {
         return (ULONG_PTR)Hook<decltype(&DrvStretchBlt)>(INDEX_DrvStretchBlt)(
             h_.so, dark.so, nullptr, nullptr, nullptr, nullptr, nullptr, &area, &src, nullptr, HALFTONE);
       }},
      {"DrvCopyBits", ERROR_INVALID_HANDLE, [&] {
         return (ULONG_PTR)Hook<decltype(&DrvCopyBits)>(INDEX_DrvCopyBits)(h_.so, dark.so, nullptr, nullptr, &area,
                                                                           &zero);
       }},
      {"DrvCopyBits out of the page", ERROR_INVALID_HANDLE, [&] {
         // Here the damaged PDEV belongs to the source, while the target is a plain bitmap; the
         // hook has to check both sides.
         return (ULONG_PTR)Hook<decltype(&DrvCopyBits)>(INDEX_DrvCopyBits)(dark.so, h_.so, nullptr, nullptr, &src,
                                                                           &zero);
       }},
      {"DrvPlgBlt", ERROR_INVALID_HANDLE, [&] {
         return (ULONG_PTR)Hook<decltype(&DrvPlgBlt)>(INDEX_DrvPlgBlt)(h_.so, dark.so, nullptr, nullptr, nullptr,
                                                                       nullptr, nullptr, corners, &src, nullptr,
                                                                       COLORONCOLOR);
       }},
      {"DrvAlphaBlend", ERROR_INVALID_HANDLE, [&] {
         return (ULONG_PTR)Hook<decltype(&DrvAlphaBlend)>(INDEX_DrvAlphaBlend)(h_.so, dark.so, nullptr, nullptr,
                                                                               &area, &src, &opaque);
       }},
      {"DrvGradientFill", ERROR_INVALID_HANDLE, [&] {
         return (ULONG_PTR)Hook<decltype(&DrvGradientFill)>(INDEX_DrvGradientFill)(
             h_.so, nullptr, nullptr, vertices, 2, &gradient, 1, &area, nullptr, GRADIENT_FILL_RECT_V);
       }},
      {"DrvTransparentBlt", ERROR_INVALID_HANDLE, [&] {
         return (ULONG_PTR)Hook<decltype(&DrvTransparentBlt)>(INDEX_DrvTransparentBlt)(h_.so, dark.so, nullptr,
                                                                                       nullptr, &area, &src, 255, 0);
       }},
      {"DrvPaint", ERROR_INVALID_HANDLE, [&] {
         return (ULONG_PTR)Hook<decltype(&DrvPaint)>(INDEX_DrvPaint)(h_.so, &clip, &black, nullptr, R2_COPYPEN);
       }},
      {"DrvTextOut", ERROR_INVALID_HANDLE, [&] {
         return (ULONG_PTR)Hook<decltype(&DrvTextOut)>(INDEX_DrvTextOut)(h_.so, text, font, nullptr, nullptr, nullptr,
                                                                         &black, nullptr, nullptr, R2_COPYPEN);
       }},
      {"DrvStartDoc", ERROR_INVALID_HANDLE,
       [&] { return (ULONG_PTR)Hook<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(h_.so, nullptr, 7); }},
      {"DrvStartPage", ERROR_INVALID_HANDLE,
       [&] { return (ULONG_PTR)Hook<PFN_DrvSurfaceCall>(INDEX_DrvStartPage)(h_.so); }},
      {"DrvSendPage", ERROR_INVALID_HANDLE,
       [&] { return (ULONG_PTR)Hook<PFN_DrvSurfaceCall>(INDEX_DrvSendPage)(h_.so); }},
      {"DrvEndDoc", ERROR_INVALID_HANDLE, [&] { return (ULONG_PTR)Hook<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(h_.so, 0); }},
      {"DrvStartBanding", ERROR_INVALID_HANDLE,
       [&] { return (ULONG_PTR)Hook<PFN_DrvBandCall>(INDEX_DrvStartBanding)(h_.so, &band); }},
      {"DrvNextBand", ERROR_INVALID_HANDLE,
       [&] { return (ULONG_PTR)Hook<PFN_DrvBandCall>(INDEX_DrvNextBand)(h_.so, &band); }},
      {"DrvQueryPerBandInfo", ERROR_INVALID_HANDLE,
       [&] { return (ULONG_PTR)Hook<PFN_DrvQueryPerBandInfo>(INDEX_DrvQueryPerBandInfo)(h_.so, &perBand); }},
      {"DrvEscape", ERROR_INVALID_HANDLE, [&] {
         ULONG query = QUERYESCSUPPORT;
         return (ULONG_PTR)Hook<PFN_DrvEscape>(INDEX_DrvEscape)(h_.so, QUERYESCSUPPORT, sizeof(query), &query, 0,
                                                                nullptr);
       }},
      {"DrvResetPDEV", ERROR_INVALID_HANDLE, [&] { return (ULONG_PTR)Hook<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)(dh, dh); }},
      {"DrvEnableSurface", ERROR_INVALID_PARAMETER,
       [&] { return (ULONG_PTR)Hook<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(dh); }},
      {"DrvDisableSurface", 0, [&] {
         // The function returns nothing, so the outcome is read from its effect: a surface that
         // still exists gives 0, which the loop takes as a refusal.
         Hook<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(dh);
         return (ULONG_PTR)!plat::EngineSurface(h_.surface).exists;
       }},
      {"DrvCompletePDEV", 0, [&] {
         // The handle 0x5 is made up. Had the call been accepted, it would now stand in the PDEV
         // and differ from the saved one.
         Hook<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)(dh, reinterpret_cast<HDEV>(0x5));
         return (ULONG_PTR)(pdev_->hEngineDevice != engineDevice);
       }},
      {"DrvDisablePDEV", 0, [&] {
         Hook<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(dh);
         return (ULONG_PTR)(pdev_->pageBuffer == nullptr);  // a freed PDEV would be read after its end
       }},
  };
  const std::vector<std::string> sent = rec_.Names();  // the command module's calls so far
  // The loop goes through pointers to members, so the whole table runs once with the head damaged
  // and once with the tail damaged. A hook that checks only one of the two fails in the other
  // round.
  for (DWORD PDEV::*signature : {&PDEV::headSignature, &PDEV::tailSignature}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.entry) + (signature == &PDEV::headSignature ? " (head)" : " (tail)"));
      // Flipping the lowest bit is enough to break the signature, and flipping it again below
      // restores it without a saved copy.
      pdev_->*signature ^= 1;
      plat::EngineClearCalls();
      // Clearing the error first keeps one left by the previous case from passing as this one's.
      SetLastError(0);
      EXPECT_EQ(c.call(), 0u);
      if (c.error) {
        EXPECT_EQ(GetLastError(), c.error);
      }
      // The signature must be whole again before the next case, or that case would flip it back to
      // a valid value and no refusal would follow.
      pdev_->*signature ^= 1;
      EXPECT_TRUE(plat::EngineCalls().empty());
      EXPECT_EQ(DarkPixels(area), 0u);
    }
  }
  // The command module must have been sent nothing either, although starting, sending and ending
  // calls were among those tried.
  EXPECT_EQ(rec_.Names(), sent);
  // Whole again, the PDEV draws and prints its page.
  EXPECT_TRUE(Hook<decltype(&DrvPaint)>(INDEX_DrvPaint)(h_.so, &clip, &black, nullptr, R2_COPYPEN));
  // All 100 pixels of the 10 x 10 area show that the refused calls left the surface, page buffer
  // and PDEV usable.
  EXPECT_EQ(DarkPixels(area), 100u);
  plat::EngineDeleteString(text);
  plat::EngineDeleteFont(font);
  EngDeletePath(path);
}

// An 8 x 8 one-bit pattern of alternating columns, as a brush on the page.
struct StripeBrush {
  // Declared before the brush, so it exists when the brush is made from it. On the way out the
  // destructor deletes the brush first, and the bitmap goes after it.
  Bitmap pattern{8, 8, BMF_1BPP, 0xAA};
  BRUSHOBJ* brush;
  explicit StripeBrush(SURFOBJ* target) { brush = plat::EngineCreatePatternBrush(target, pattern.so); }
  ~StripeBrush() { plat::EngineDeleteBrush(brush); }
};

TEST_F(Hooks, PatternCopyIntoATrivialClipIsFilledByTheDriver) {
  StripeBrush stripes(h_.so);
  RECTL r{13, 7, 113, 57};  // 100 x 50
  CLIPOBJ trivial{};
  trivial.iDComplexity = DC_TRIVIAL;
  trivial.rclBounds = r;
  POINTL origin{0, 0};
  // A null source and mask leave only the brush to draw with, and the clip bounds equal the target
  // rectangle. Together with ROP4_PATCOPY and a trivial clip, this is the case the driver fills
  // itself.
  auto bitBlt = Hook<decltype(&DrvBitBlt)>(INDEX_DrvBitBlt);
  ASSERT_TRUE(bitBlt(h_.so, nullptr, nullptr, &trivial, nullptr, &r, nullptr, nullptr, stripes.brush, &origin,
                     ROP4_PATCOPY));
  EXPECT_TRUE(plat::EngineCalls().empty());
  // The driver enlarges each pattern column to four pixels and starts at the rectangle's left
  // edge: x = 13 to 16 is white for a set bit, 17 to 20 is black. The first, a middle and the last
  // row are checked.
  for (LONG y : {7L, 30L, 56L})
    for (LONG x = 13; x < 113; ++x) ASSERT_EQ(Page(x, y), ((x - 13) / 4) % 2 ? 0 : 255) << x << "," << y;
  // The pixel left of the rectangle and the one below it stay white, so the fill does not run over
  // its edges.
  EXPECT_EQ(Page(12, 7), 255);
  EXPECT_EQ(Page(13, 57), 255);
  auto* rb = static_cast<const RealizedBrush*>(stripes.brush->pvRbrush);
  ASSERT_NE(rb, nullptr);
  // Eight pattern columns of four pixels each make a cell 32 pixels wide.
  EXPECT_EQ(rb->cellWidth, 32);
  EXPECT_EQ(rb->patternFormat, (ULONG)BMF_1BPP);

  // A rectangle clip, or another operation, goes to the engine, which
  // draws the pattern pixel for pixel from the brush origin.
  CLIPOBJ rect = trivial;
  rect.iDComplexity = DC_RECT;
  // The left edge is again 13, where the driver's fill gives white. The engine counts from the
  // brush origin without enlarging, so it gives black there; the two ways of drawing can be told
  // apart by that pixel.
  RECTL second{13, 100, 113, 150};
  rect.rclBounds = second;
  ASSERT_TRUE(bitBlt(h_.so, nullptr, nullptr, &rect, nullptr, &second, nullptr, nullptr, stripes.brush, &origin,
                     ROP4_PATCOPY));
  EXPECT_EQ(LastCall().name, "EngBitBlt");
  EXPECT_EQ(LastCall().target, EngineBitmap());
  EXPECT_EQ(Page(13, 100), 0);  // column 13: bit 2 of 0xAA is clear
  EXPECT_EQ(Page(14, 100), 255);
  RECTL third{13, 200, 113, 250};
  // The bounds follow the new rectangle, so the raster operation is the only thing that keeps the
  // driver from filling.
  trivial.rclBounds = third;
  plat::EngineClearCalls();
  ASSERT_TRUE(bitBlt(h_.so, nullptr, nullptr, &trivial, nullptr, &third, nullptr, nullptr, stripes.brush, &origin,
                     ROP4_PATINVERT));
  EXPECT_EQ(plat::EngineCalls().size(), 1u);
  // A clip whose bounds differ from the rectangle goes to the engine too.
  RECTL fourth{13, 300, 113, 350};
  plat::EngineClearCalls();
  ASSERT_TRUE(bitBlt(h_.so, nullptr, nullptr, &trivial, nullptr, &fourth, nullptr, nullptr, stripes.brush, &origin,
                     ROP4_PATCOPY));
  EXPECT_EQ(plat::EngineCalls().size(), 1u);
}

TEST_F(Hooks, HatchBrushesAreRealizedWithoutTheirPattern) {
  BRUSHOBJ* hatch = plat::EngineCreateHatchBrush(h_.so, HS_HORIZONTAL, 0);
  RECTL r{0, 400, 64, 416};
  CLIPOBJ trivial{};
  // The complexity stays zero, which is DC_TRIVIAL, so neither the clip nor the operation is a
  // reason to go to the engine. What decides is the brush, which has no pattern to fill with.
  trivial.rclBounds = r;
  POINTL origin{0, 0};
  ASSERT_TRUE(Hook<decltype(&DrvBitBlt)>(INDEX_DrvBitBlt)(h_.so, nullptr, nullptr, &trivial, nullptr, &r, nullptr,
                                                          nullptr, hatch, &origin, ROP4_PATCOPY));
  auto* rb = static_cast<const RealizedBrush*>(hatch->pvRbrush);
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb->hatch, (ULONG)HS_HORIZONTAL);
  // A width of 0 marks a brush that carries a hatch number and no pattern bits.
  EXPECT_EQ(rb->patternWidth, 0);
  // The engine drew the hatch: one black row in eight.
  EXPECT_EQ(LastCall().name, "EngBitBlt");
  // Rows 400 to 407 are one full period of the hatch, with 64 dark pixels in the first row and
  // none in the other seven.
  EXPECT_EQ(DarkPixels({0, 400, 64, 401}), 64u);
  EXPECT_EQ(DarkPixels({0, 401, 64, 408}), 0u);
  plat::EngineDeleteBrush(hatch);
}

TEST_F(Hooks, RealizeBrushKeepsWholeRowsOfEveryDepth) {
  auto realize = Hook<decltype(&DrvRealizeBrush)>(INDEX_DrvRealizeBrush);
  // Rows of 8 pixels at each depth, padded to 32 bits.
  EXPECT_EQ(PatternRowBytes(BMF_1BPP), 4u);
  EXPECT_EQ(PatternRowBytes(BMF_4BPP), 4u);
  EXPECT_EQ(PatternRowBytes(BMF_8BPP), 8u);
  EXPECT_EQ(PatternRowBytes(BMF_16BPP), 16u);
  EXPECT_EQ(PatternRowBytes(BMF_24BPP), 24u);
  EXPECT_EQ(PatternRowBytes(BMF_32BPP), 32u);
  // The pattern is tried stored top-down and bottom-up. The realized copy must have its first row
  // first in both cases, so the expected bytes are the same.
  for (FLONG flags : {(FLONG)BMF_TOPDOWN, (FLONG)0}) {
    SCOPED_TRACE(flags);
    Bitmap pattern(8, 3, BMF_32BPP, 0, flags);
    // Eight pixels of 4 bytes end at index 31. A copy with too short a row length would lose just
    // this byte, and a wrong row order would show in its value.
    for (LONG y = 0; y < 3; ++y) pattern.Row(y)[31] = (BYTE)(y + 1);  // last byte of each row
    BRUSHOBJ bo{BRUSHOBJ_NOT_SOLID, nullptr, 0};
    // HS_DDI_MAX lies past the last hatch number, so the driver has to use the pattern bitmap.
    ASSERT_TRUE(realize(&bo, h_.so, pattern.so, nullptr, nullptr, HS_DDI_MAX));
    auto* rb = static_cast<const RealizedBrush*>(bo.pvRbrush);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->patternHeight, 3);
    EXPECT_EQ(rb->rowBytes, 32);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(rb->pattern[y * 32 + 31], y + 1);
    plat::EngineDeleteBrush(&bo);
  }
  // Not realized: a pattern 16 pixels wide, a mask, no pattern.
  Bitmap wide(16, 8), mask(8, 8, BMF_1BPP), narrow(8, 8);
  BRUSHOBJ bo{BRUSHOBJ_NOT_SOLID, nullptr, 0};
  // The brush is unrealized at this point and the three calls share it, as none of them is
  // expected to realize it.
  EXPECT_FALSE(realize(&bo, h_.so, wide.so, nullptr, nullptr, HS_DDI_MAX));
  EXPECT_FALSE(realize(&bo, h_.so, narrow.so, mask.so, nullptr, HS_DDI_MAX));
  EXPECT_FALSE(realize(&bo, h_.so, nullptr, nullptr, nullptr, HS_DDI_MAX));
  plat::EngineDeleteBrush(&bo);

  // A realized pattern of another size is refused by the fill, so the
  // engine draws it.
  Bitmap tall(8, 4, BMF_1BPP, 0);
  // Four rows are fine for realizing but not for the driver's own fill, so the brush is realized
  // and the drawing still goes to the engine.
  BRUSHOBJ* brush = plat::EngineCreatePatternBrush(h_.so, tall.so);
  RECTL r{0, 500, 16, 504};
  CLIPOBJ trivial{};
  trivial.rclBounds = r;
  ASSERT_TRUE(Hook<decltype(&DrvBitBlt)>(INDEX_DrvBitBlt)(h_.so, nullptr, nullptr, &trivial, nullptr, &r, nullptr,
                                                          nullptr, brush, nullptr, ROP4_PATCOPY));
  EXPECT_EQ(LastCall().name, "EngBitBlt");
  // The pattern is black throughout, so all 16 x 4 pixels turn dark.
  EXPECT_EQ(DarkPixels(r), 64u);
  plat::EngineDeleteBrush(brush);
}

TEST_F(Hooks, StrokeClipIsWidenedOnTheEdgesItShares) {
  auto stroke = Hook<decltype(&DrvStrokePath)>(INDEX_DrvStrokePath);
  BRUSHOBJ black = plat::EngineSolidBrush(0);
  LINEATTRS la = plat::EngineLineAttrs();
  struct Case {
    RECTL clip;
    RECTL expected;
  };
  // A stroke along the path's right and bottom edges covers x = 50 and y = 30, which a clip ending
  // at 50 and 30 leaves out. The clip therefore grows by one on each of these sides that matches
  // the path. In the last case right and bottom match, but the clip starts at 5 and not at 10, so
  // it stays as it is.
  const Case cases[] = {
      {{10, 10, 50, 30}, {10, 10, 51, 31}},  // all four sides shared
      {{10, 10, 50, 40}, {10, 10, 51, 40}},  // right only
      {{10, 10, 60, 40}, {10, 10, 60, 40}},  // neither
      {{5, 10, 50, 30}, {5, 10, 50, 30}},    // left differs
  };
  PATHOBJ* path = plat::EngineCreateRectPath({10, 10, 50, 30});
  for (const Case& c : cases) {
    plat::EngineClearCalls();
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = c.clip;
    ASSERT_TRUE(stroke(h_.so, path, &clip, nullptr, &black, nullptr, &la, R2_COPYPEN));
    // The record holds the clip as the engine received it, which is where the widening has to
    // show.
    plat::EngineCall call = LastCall();
    EXPECT_EQ(call.name, "EngStrokePath");
    EXPECT_EQ(call.clipComplexity, DC_RECT);
    EXPECT_EQ(call.clipBounds.right, c.expected.right);
    EXPECT_EQ(call.clipBounds.bottom, c.expected.bottom);
    EXPECT_EQ(call.clipBounds.left, c.expected.left);
  }
  // The widened stroke keeps its right column and bottom row.
  EXPECT_EQ(Page(50, 20), 0);
  EXPECT_EQ(Page(30, 30), 0);
  EngDeletePath(path);
}

TEST_F(Hooks, BadSurfacesAndAbortedJobsDrawNothing) {
  BRUSHOBJ black = plat::EngineSolidBrush(0);
  CLIPOBJ clip{};
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = {0, 0, 10, 10};
  // A copy is changed so that the real surface keeps its PDEV for the later steps.
  SURFOBJ stray = *h_.so;
  stray.dhpdev = nullptr;
  auto paint = Hook<decltype(&DrvPaint)>(INDEX_DrvPaint);
  auto lineTo = Hook<decltype(&DrvLineTo)>(INDEX_DrvLineTo);
  auto copy = Hook<decltype(&DrvCopyBits)>(INDEX_DrvCopyBits);
  Bitmap other(4, 4);
  RECTL r{0, 0, 4, 4};
  POINTL zero{0, 0};
  // Tries one surface as the target of three hooks and then as the source of a copy into a plain
  // bitmap. The error is cleared only once, so a check afterwards sees the last one set by any of
  // the four calls.
  auto tryAll = [&](SURFOBJ* so) {
    SetLastError(0);
    EXPECT_FALSE(paint(so, &clip, &black, nullptr, R2_COPYPEN));
    EXPECT_FALSE(lineTo(so, nullptr, &black, 0, 0, 10, 0, nullptr, R2_COPYPEN));
    EXPECT_FALSE(copy(so, other.so, nullptr, nullptr, &r, &zero));
    EXPECT_FALSE(copy(other.so, so, nullptr, nullptr, &r, &zero));
  };
  tryAll(&stray);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  pdev_->tailSignature ^= 1;
  // The surface itself is good this time; the refusal has to come from the damaged tail of its
  // PDEV.
  tryAll(h_.so);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  pdev_->tailSignature ^= 1;
  // An aborted job is refused with the surface and PDEV both whole. No particular error is
  // expected here, only the failure.
  plat::EngineSetAbort(true);
  tryAll(h_.so);
  plat::EngineSetAbort(false);
  // The record covers the stray surface, the damaged PDEV and the aborted job together, so none of
  // the twelve calls may have got through to the engine.
  EXPECT_TRUE(plat::EngineCalls().empty());
  EXPECT_EQ(DarkPixels({0, 0, 10, 10}), 0u);
  // The same paint call now succeeds, which shows that the earlier refusals came from the
  // conditions set up and not from its arguments.
  EXPECT_TRUE(paint(h_.so, &clip, &black, nullptr, R2_COPYPEN));
  EXPECT_EQ(DarkPixels({0, 0, 10, 10}), 100u);
}

}  // namespace
