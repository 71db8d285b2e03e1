/*
 * Runs the engine's drawing calls on tiny bitmaps and compares the resulting pixels with values
 * worked out by hand. A Bitmap is a surface whose pixels the tests set and read directly; unless
 * told otherwise it is 8 bits deep and white, and in its Picture '#' is a black pixel and '.' a
 * light one. The brush test adds a fake driver function that notes its arguments in globals, so
 * those are reset before use. The last test reads the engine's own record of calls, which has to
 * be cleared first.
 */
#include <cmath>

#include "engine_draw_fixture.h"

namespace {

using enginetest::Bitmap;

// Every raster operation against an independent expression of it, over
// all combinations of pattern, source and destination bits.
TEST(EngineBitBlt, RopTableOnTinyBitmaps) {
  // Pairs an operation code with a function that computes the expected byte. The lambdas capture
  // nothing, so they convert to plain function pointers.
  struct Case {
    ROP4 rop;
    BYTE (*expect)(BYTE p, BYTE s, BYTE d);
  };
  const Case cases[] = {
      {ROP4_BLACKNESS, [](BYTE, BYTE, BYTE) -> BYTE { return 0; }},
      {ROP4_WHITENESS, [](BYTE, BYTE, BYTE) -> BYTE { return 255; }},
      {ROP4_SRCCOPY, [](BYTE, BYTE s, BYTE) -> BYTE { return s; }},
      {ROP4_NOTSRCCOPY, [](BYTE, BYTE s, BYTE) -> BYTE { return (BYTE)~s; }},
      {ROP4_SRCAND, [](BYTE, BYTE s, BYTE d) -> BYTE { return s & d; }},
      {ROP4_SRCPAINT, [](BYTE, BYTE s, BYTE d) -> BYTE { return s | d; }},
      {ROP4_SRCINVERT, [](BYTE, BYTE s, BYTE d) -> BYTE { return s ^ d; }},
      {ROP4_SRCERASE, [](BYTE, BYTE s, BYTE d) -> BYTE { return s & (BYTE)~d; }},
      {ROP4_NOTSRCERASE, [](BYTE, BYTE s, BYTE d) -> BYTE { return (BYTE)~(s | d); }},
      {ROP4_MERGEPAINT, [](BYTE, BYTE s, BYTE d) -> BYTE { return (BYTE)~s | d; }},
      {ROP4_MERGECOPY, [](BYTE p, BYTE s, BYTE) -> BYTE { return p & s; }},
      {ROP4_DSTINVERT, [](BYTE, BYTE, BYTE d) -> BYTE { return (BYTE)~d; }},
      {ROP4_PATCOPY, [](BYTE p, BYTE, BYTE) -> BYTE { return p; }},
      {ROP4_PATINVERT, [](BYTE p, BYTE, BYTE d) -> BYTE { return p ^ d; }},
      {ROP4_PATPAINT, [](BYTE p, BYTE s, BYTE d) -> BYTE { return p | (BYTE)~s | d; }},
      {ROP4_NOP, [](BYTE, BYTE, BYTE d) -> BYTE { return d; }},
      {0xB8B8, [](BYTE p, BYTE s, BYTE d) -> BYTE { return (BYTE)(((p ^ d) & s) ^ p); }},  // PSDPxax
  };
  // Together these bytes cover all eight bit combinations. Pixel 0 has source and destination bits
  // 0 under both pattern bits, pixel 1 has source bits 1 with the other two mixed, and pixel 2
  // adds source 0 with destination 1.
  const BYTE pattern = 0xC3;
  const BYTE src[4] = {0x00, 0xFF, 0x5A, 0x0F};
  const BYTE dst[4] = {0x00, 0x33, 0xFF, 0xA5};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "rop " << c.rop);
    // New bitmaps for each operation, because the previous one has overwritten its destination.
    Bitmap s(4, 1), d(4, 1);
    memcpy(s.Row(0), src, 4);
    memcpy(d.Row(0), dst, 4);
    BRUSHOBJ brush = plat::EngineSolidBrush(pattern);
    RECTL r{0, 0, 4, 1};
    POINTL at{0, 0};
    ASSERT_TRUE(EngBitBlt(d.so, s.so, nullptr, nullptr, nullptr, &r, &at, nullptr, &brush, nullptr, c.rop));
    // For 0xB8B8 at pixel 2 the pattern is 0xC3, the source 0x5A and the destination 0xFF: 0xC3 ^
    // 0xFF is 0x3C, masked by 0x5A gives 0x18, and ^ 0xC3 gives 0xDB.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(d.At(x, 0), c.expect(pattern, src[x], dst[x])) << "pixel " << x;
  }
}

TEST(EngineBitBlt, MaskChoosesForegroundOrBackgroundOperation) {
  Bitmap s(8, 1, BMF_8BPP, 0), d(8, 1, BMF_8BPP, 200), mask(8, 1, BMF_1BPP, 0);
  // The highest bit is the leftmost pixel, so 0xF0 sets pixels 0 to 3.
  mask.At(0, 0) = 0xF0;  // left half set
  RECTL r{0, 0, 8, 1};
  POINTL at{0, 0};
  // Source copy where the mask is set, destination kept elsewhere.
  ASSERT_TRUE(EngBitBlt(d.so, s.so, mask.so, nullptr, nullptr, &r, &at, &at, nullptr, nullptr, 0xAACC));
  // The low byte of the code, 0xCC, applies where the mask is 1 and copies the source; the high
  // byte, 0xAA, applies where it is 0 and keeps the destination. Four pixels become 0 and four
  // stay 200.
  EXPECT_EQ(d.Picture()[0], "####....");
}

TEST(EngineBitBlt, SourcesOfEveryDepthReachTheGrayPage) {
  // One-bit: without a table black and white, with one the table's grays.
  Bitmap mono(8, 1, BMF_1BPP, 0);
  mono.At(0, 0) = 0xA0;  // pixels 0 and 2 set
  Bitmap d(8, 1, BMF_8BPP, 7);
  RECTL r{0, 0, 8, 1};
  POINTL at{0, 0};
  ASSERT_TRUE(EngCopyBits(d.so, mono.so, nullptr, nullptr, &r, &at));
  EXPECT_EQ(d.At(0, 0), 255);
  EXPECT_EQ(d.At(1, 0), 0);
  // The source bit is the index into the table: a set pixel takes entry 1, which is 210, and a
  // clear one entry 0, which is 40.
  ULONG table[2] = {40, 210};
  XLATEOBJ xlo{1, XO_TABLE, PAL_INDEXED, PAL_INDEXED, 2, table};
  ASSERT_TRUE(EngCopyBits(d.so, mono.so, nullptr, &xlo, &r, &at));
  EXPECT_EQ(d.At(0, 0), 210);
  EXPECT_EQ(d.At(1, 0), 40);

  // Eight-bit through a table (an inverting one here).
  Bitmap gray(2, 1);
  gray.At(0, 0) = 10;
  gray.At(1, 0) = 250;
  std::vector<ULONG> invert(256);
  // Entry i holds 255 - i, so 10 becomes 245 and 250 becomes 5.
  for (int i = 0; i < 256; ++i) invert[i] = 255 - i;
  XLATEOBJ inv{2, XO_TABLE, PAL_INDEXED, PAL_INDEXED, 256, invert.data()};
  RECTL two{0, 0, 2, 1};
  ASSERT_TRUE(EngCopyBits(d.so, gray.so, nullptr, &inv, &two, &at));
  EXPECT_EQ(d.At(0, 0), 245);
  EXPECT_EQ(d.At(1, 0), 5);

  // Colour sources by luminance: black, white, red, green, blue.
  const BYTE bgr[5][3] = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
  // Pixels are stored blue first, so {0, 0, 255} is red. The shares of red, green and blue add up
  // to 77 + 149 + 29 = 255, which keeps white at 255; the comparison allows 1 for rounding.
  const BYTE expect[5] = {0, 255, 77, 149, 29};
  for (ULONG format : {(ULONG)BMF_24BPP, (ULONG)BMF_32BPP}) {
    SCOPED_TRACE(format);
    // The fourth byte of a 32-bit pixel stays 0 here and must not affect the gray.
    const int n = format == BMF_24BPP ? 3 : 4;
    Bitmap colour(5, 1, format, 0);
    for (int x = 0; x < 5; ++x) memcpy(colour.Row(0) + n * x, bgr[x], 3);
    RECTL five{0, 0, 5, 1};
    ASSERT_TRUE(EngCopyBits(d.so, colour.so, nullptr, nullptr, &five, &at));
    for (int x = 0; x < 5; ++x) EXPECT_NEAR(d.At(x, 0), expect[x], 1) << x;
  }
  EXPECT_EQ(XLATEOBJ_iXlate(&xlo, 1), 210u);
  // Without a translation object the value passes through unchanged.
  EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 77), 77u);
  // An RGB source needs no table; the gray value is computed from the colour itself.
  XLATEOBJ rgb{3, 0, PAL_RGB, PAL_INDEXED, 0, nullptr};
  EXPECT_EQ(XLATEOBJ_iXlate(&rgb, 0xFFFFFF), 255u);
}

TEST(EngineBitBlt, ClipsTrivialRectangleAndComplex) {
  RECTL all{0, 0, 6, 4};
  BRUSHOBJ black = plat::EngineSolidBrush(0);
  {
    Bitmap d(6, 4);
    CLIPOBJ rect{};
    rect.iDComplexity = DC_RECT;
    // The right and bottom edges are exclusive, so this is a block of 2 x 2 pixels starting at (1,
    // 1).
    rect.rclBounds = {1, 1, 3, 3};
    ASSERT_TRUE(EngBitBlt(d.so, nullptr, nullptr, &rect, nullptr, &all, nullptr, nullptr, &black, nullptr,
                          ROP4_PATCOPY));
    EXPECT_EQ(d.Picture(), (std::vector<std::string>{"......", ".##...", ".##...", "......"}));
  }
  {
    Bitmap d(6, 4);
    // The second rectangle reaches past the 6 x 4 bitmap. Its bounds stay as given, hence the
    // right edge of 9, while drawing stops at the surface and fills columns 4 and 5 of rows 2 and
    // 3.
    CLIPOBJ* complex = plat::EngineCreateClip({{0, 0, 1, 4}, {4, 2, 9, 9}});
    ASSERT_EQ(complex->iDComplexity, DC_COMPLEX);
    EXPECT_EQ(complex->rclBounds.right, 9);
    ASSERT_TRUE(EngBitBlt(d.so, nullptr, nullptr, complex, nullptr, &all, nullptr, nullptr, &black, nullptr,
                          ROP4_PATCOPY));
    EXPECT_EQ(d.Picture(), (std::vector<std::string>{"#.....", "#.....", "#...##", "#...##"}));
    // Enumeration one rectangle at a time.
    EXPECT_EQ(CLIPOBJ_cEnumStart(complex, FALSE, CT_RECTANGLES, CD_ANY, 0), 2u);
    // ENUMRECTS has room for one rectangle, so passing its size makes each call return a single
    // one.
    ENUMRECTS er{};
    EXPECT_TRUE(CLIPOBJ_bEnum(complex, sizeof(er), reinterpret_cast<ULONG*>(&er)));
    EXPECT_EQ(er.c, 1u);
    EXPECT_EQ(er.arcl[0].right, 1);
    // FALSE means that no more follow, yet this call has still delivered the last rectangle. A
    // loop has to use the data before it tests the result.
    EXPECT_FALSE(CLIPOBJ_bEnum(complex, sizeof(er), reinterpret_cast<ULONG*>(&er)));
    EXPECT_EQ(er.arcl[0].left, 4);
    // A clip made by the engine is released through the engine; the ones on the stack need no such
    // call.
    EngDeleteClip(complex);
    // A complex clip the engine did not make cannot be honoured.
    CLIPOBJ foreign{};
    foreign.iDComplexity = DC_COMPLEX;
    EXPECT_FALSE(EngBitBlt(d.so, nullptr, nullptr, &foreign, nullptr, &all, nullptr, nullptr, &black, nullptr,
                           ROP4_PATCOPY));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  }
}

TEST(EngineBitBlt, EdgesOverlapsAndDeviceSurfaces) {
  Bitmap d(4, 1);
  for (int x = 0; x < 4; ++x) d.At(x, 0) = (BYTE)(10 * (x + 1));
  // Shifting right within one bitmap reads the source before writing.
  RECTL r{1, 0, 4, 1};
  POINTL at{0, 0};
  // The values 10, 20, 30, 40 move right by one. A plain copy from left to right would read pixels
  // it had just written and spread 10 over the whole row.
  ASSERT_TRUE(EngCopyBits(d.so, d.so, nullptr, nullptr, &r, &at));
  EXPECT_EQ(std::vector<BYTE>(d.Row(0), d.Row(0) + 4), (std::vector<BYTE>{10, 10, 20, 30}));
  // A source shorter than the rectangle, and a rectangle past the edge.
  Bitmap s(2, 1, BMF_8BPP, 0);
  memset(d.Row(0), 255, 4);
  // The source point belongs to the left edge at -1, so clipping must move the source along:
  // target 0 takes source 1. Target 1 would need source 2, which does not exist, and stays white.
  RECTL wide{-1, 0, 9, 1};
  ASSERT_TRUE(EngCopyBits(d.so, s.so, nullptr, nullptr, &wide, &at));
  EXPECT_EQ(d.Picture()[0], "#...");  // source x 1 lands at target x 0
  // The engine cannot draw on or read from a device surface.
  HSURF dev = EngCreateDeviceSurface(nullptr, SIZEL{4, 1}, BMF_8BPP);
  // Locking gives the surface object that the calls need; it is unlocked before the surface is
  // deleted.
  SURFOBJ* dso = EngLockSurface(dev);
  EXPECT_FALSE(EngCopyBits(dso, s.so, nullptr, nullptr, &r, &at));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // A device surface is refused as the source as well as the target.
  EXPECT_FALSE(EngCopyBits(d.so, dso, nullptr, nullptr, &r, &at));
  EngUnlockSurface(dso);
  EngDeleteSurface(dev);
}

TEST(EngineStretch, NearestScalingMirroringAndModes) {
  Bitmap s(2, 2);
  s.At(0, 0) = 0;
  s.At(1, 1) = 0;
  Bitmap d(4, 4);
  RECTL src{0, 0, 2, 2}, dst{0, 0, 4, 4};
  ASSERT_TRUE(EngStretchBlt(d.so, s.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &src, nullptr, COLORONCOLOR));
  // Each source pixel becomes a block of 2 x 2, so the black diagonal of the source keeps its
  // direction.
  EXPECT_EQ(d.Picture(), (std::vector<std::string>{"##..", "##..", "..##", "..##"}));
  // A destination running right to left mirrors.
  RECTL mirrored{4, 0, 0, 4};
  ASSERT_TRUE(EngStretchBlt(d.so, s.so, nullptr, nullptr, nullptr, nullptr, nullptr, &mirrored, &src, nullptr, HALFTONE));
  EXPECT_EQ(d.Picture(), (std::vector<std::string>{"..##", "..##", "##..", "##.."}));
  // 9 is no valid stretch mode. The refused call must leave the mirrored picture alone, since the
  // shrinking below reads from it.
  EXPECT_FALSE(EngStretchBlt(d.so, s.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &src, nullptr, 9));
  // Shrinking keeps one source pixel in two.
  Bitmap small(1, 1);
  RECTL one{0, 0, 1, 1}, whole{0, 0, 4, 4};
  ASSERT_TRUE(EngStretchBlt(small.so, d.so, nullptr, nullptr, nullptr, nullptr, nullptr, &one, &whole, nullptr, COLORONCOLOR));
  // The sample lies at the middle of the source area: 0.5 * 4 = 2 in both directions, a white
  // pixel of the mirrored picture.
  EXPECT_EQ(small.At(0, 0), 255);  // source pixel (2, 2)
  RECTL corner{2, 0, 4, 2};
  ASSERT_TRUE(EngStretchBlt(small.so, d.so, nullptr, nullptr, nullptr, nullptr, nullptr, &one, &corner, nullptr, COLORONCOLOR));
  // The same rule with an offset: x is 2 + 0.5 * 2 = 3 and y is 0.5 * 2 = 1, a black pixel.
  EXPECT_EQ(small.At(0, 0), 0);  // source pixel (3, 1)
}

TEST(EngineBlend, AlphaTransparentGradientAndParallelogram) {
  Bitmap d(4, 1, BMF_8BPP, 200);
  Bitmap s(4, 1, BMF_8BPP, 0);
  RECTL r{0, 0, 4, 1};
  // A constant alpha of 128 with no alpha per pixel: black over 200 leaves 200 * 127 / 255, about
  // 100.
  BLENDOBJ half{{AC_SRC_OVER, 0, 128, 0}};
  ASSERT_TRUE(EngAlphaBlend(d.so, s.so, nullptr, nullptr, &r, &r, &half));
  EXPECT_NEAR(d.At(0, 0), 100, 1);
  // Premultiplied per-pixel alpha: an opaque black pixel and a clear one.
  Bitmap argb(2, 1, BMF_32BPP, 0);
  argb.Row(0)[3] = 255;
  Bitmap d2(2, 1, BMF_8BPP, 200);
  RECTL two{0, 0, 2, 1};
  // The constant alpha of 255 has no effect of its own, so the alpha stored in each pixel decides:
  // 255 replaces the target with black and 0 leaves 200.
  BLENDOBJ perPixel{{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}};
  ASSERT_TRUE(EngAlphaBlend(d2.so, argb.so, nullptr, nullptr, &two, &two, &perPixel));
  EXPECT_EQ(d2.At(0, 0), 0);
  EXPECT_EQ(d2.At(1, 0), 200);

  // Transparent transfer skips the stored transparent value.
  Bitmap t(4, 1);
  t.At(1, 0) = 0;
  t.At(2, 0) = 30;
  Bitmap d3(4, 1, BMF_8BPP, 90);
  // 255 is the transparent value, so the white pixels 0 and 3 leave the target's 90 while 0 and 30
  // are copied.
  ASSERT_TRUE(EngTransparentBlt(d3.so, t.so, nullptr, nullptr, &r, &r, 255, 0));
  EXPECT_EQ(std::vector<BYTE>(d3.Row(0), d3.Row(0) + 4), (std::vector<BYTE>{90, 0, 30, 90}));

  // Horizontal gradient from black to white over 8 pixels.
  Bitmap g(8, 2);
  // Vertex colours have 16 bits per channel, so 0xFF00 is full intensity. The second vertex is the
  // exclusive lower-right corner.
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {8, 2, 0xFF00, 0xFF00, 0xFF00, 0}};
  GRADIENT_RECT gr{0, 1};
  ASSERT_TRUE(EngGradientFill(g.so, nullptr, nullptr, v, 2, &gr, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
  for (int x = 1; x < 8; ++x) EXPECT_GT(g.At(x, 1), g.At(x - 1, 1));
  // Measured at pixel centres, the ends lie at 0.5 / 8 and 7.5 / 8 of the way, about 16 and 239,
  // within both limits.
  EXPECT_LT(g.At(0, 0), 20);
  EXPECT_GT(g.At(7, 0), 235);
  // There are two vertices, so index 5 points outside the array and the call must fail rather than
  // read it.
  GRADIENT_RECT bad{0, 5};
  EXPECT_FALSE(EngGradientFill(g.so, nullptr, nullptr, v, 2, &bad, 1, nullptr, nullptr, GRADIENT_FILL_RECT_H));
  // A black triangle covers the lower-left half of a square.
  Bitmap tri(8, 8);
  TRIVERTEX tv[3] = {{0, 0, 0, 0, 0, 0}, {0, 8, 0, 0, 0, 0}, {8, 8, 0, 0, 0, 0}};
  GRADIENT_TRIANGLE gt{0, 1, 2};
  ASSERT_TRUE(EngGradientFill(tri.so, nullptr, nullptr, tv, 3, &gt, 1, nullptr, nullptr, GRADIENT_FILL_TRIANGLE));
  // One probe lies well below the diagonal and one well above it, so the result does not depend on
  // how pixels on the edge itself are treated.
  EXPECT_EQ(tri.At(1, 6), 0);
  EXPECT_EQ(tri.At(6, 1), 255);

  // A parallelogram that is the 4 x 4 square doubles a 2 x 2 source.
  Bitmap ps(2, 2);
  ps.At(0, 0) = 0;
  Bitmap pd(4, 4);
  // Coordinates are fixed point with 4 fraction bits, so 4 * 16 means 4.0. The corners are upper
  // left, upper right and lower left; the fourth follows from them.
  POINTFIX corners[3] = {{0, 0}, {4 * 16, 0}, {0, 4 * 16}};
  RECTL psrc{0, 0, 2, 2};
  ASSERT_TRUE(EngPlgBlt(pd.so, ps.so, nullptr, nullptr, nullptr, nullptr, nullptr, corners, &psrc, nullptr, COLORONCOLOR));
  EXPECT_EQ(pd.Picture(), (std::vector<std::string>{"##..", "##..", "....", "...."}));
}

// Realization is asked of the driver of the brush's surface, once, and a
// refusal leaves no realization behind.
BRUSHOBJ* gSeenBrush;
// These globals hold what the latest call of FakeRealize received, plus the number of calls and
// the result it is to return.
SURFOBJ* gSeenPattern;
ULONG gSeenHatch;
int gRealizeCalls;
BOOL gRealizeResult;
// Plays the driver's part in realizing a brush. It allocates and marks the memory even when it is
// told to refuse, so the engine has to drop that memory itself after a FALSE.
BOOL WINAPI FakeRealize(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ*, ULONG hatch) {
  ++gRealizeCalls;
  gSeenBrush = pbo;
  gSeenPattern = pattern;
  gSeenHatch = hatch;
  auto* mem = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(pbo, 16));
  if (mem) mem[0] = 0x42;
  return gRealizeResult;
}

TEST(EngineBrush, PatternBrushesDrawAndAreRealizedByTheDriver) {
  HDEV hdev = plat::EngineCreateDevice();
  DRVFN fns[] = {{INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(reinterpret_cast<void (*)(void)>(&FakeRealize))}};
  plat::EngineBindDriver(hdev, DRVENABLEDATA{DDI_DRIVER_VERSION_NT5, 1, fns});
  HSURF dev = EngCreateDeviceSurface(nullptr, SIZEL{16, 16}, BMF_8BPP);
  // The association links the surface to the device and so to the driver table bound above.
  // Without it the engine would not know whose function to ask for brushes of this surface.
  ASSERT_TRUE(EngAssociateSurface(dev, hdev, 0));
  SURFOBJ* dso = EngLockSurface(dev);

  Bitmap pattern(2, 2);
  pattern.At(0, 0) = 0;
  pattern.At(1, 1) = 0;
  BRUSHOBJ* brush = plat::EngineCreatePatternBrush(dso, pattern.so);
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->iSolidColor, BRUSHOBJ_NOT_SOLID);

  gRealizeResult = FALSE;
  gRealizeCalls = 0;
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), nullptr);
  // The refused attempt had allocated memory, which must no longer be visible in the brush.
  EXPECT_EQ(brush->pvRbrush, nullptr);
  gRealizeResult = TRUE;
  auto* realized = static_cast<BYTE*>(BRUSHOBJ_pvGetRbrush(brush));
  ASSERT_NE(realized, nullptr);
  EXPECT_EQ(realized[0], 0x42);
  // A second request returns the stored realization.
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), realized);
  // One refused call and one successful call: a refusal is not remembered, a success is.
  EXPECT_EQ(gRealizeCalls, 2);
  EXPECT_EQ(gSeenBrush, brush);
  // Values below HS_DDI_MAX name standard hatches; a value from there on tells the driver to use
  // the pattern surface instead.
  EXPECT_GE(gSeenHatch, (ULONG)HS_DDI_MAX);
  ASSERT_NE(gSeenPattern, nullptr);
  EXPECT_EQ(gSeenPattern->sizlBitmap.cx, 2);

  // The engine paints the pattern from the brush origin.
  Bitmap d(4, 2);
  RECTL r{0, 0, 4, 2};
  // The pattern starts at x 1, so target x 0 takes pattern column 1. That pixel is white in row 0
  // and black in row 1, which gives the two shifted rows.
  POINTL origin{1, 0};
  ASSERT_TRUE(EngBitBlt(d.so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush, &origin, ROP4_PATCOPY));
  EXPECT_EQ(d.Picture(), (std::vector<std::string>{".#.#", "#.#."}));

  BRUSHOBJ* hatch = plat::EngineCreateHatchBrush(dso, HS_VERTICAL, 0);
  ASSERT_NE(BRUSHOBJ_pvGetRbrush(hatch), nullptr);
  // For a standard hatch the driver gets its index and also a one-bit pattern, so it may use
  // either.
  EXPECT_EQ(gSeenHatch, (ULONG)HS_VERTICAL);
  EXPECT_EQ(gSeenPattern->iBitmapFormat, (ULONG)BMF_1BPP);
  Bitmap h(10, 1);
  ASSERT_TRUE(EngPaint(h.so, nullptr, hatch, nullptr, R2_COPYPEN));
  // The hatch repeats after 8 pixels, which puts its line at x 0 and again at x 8.
  EXPECT_EQ(h.Picture()[0], "#.......#.");

  // The brushes were created for the device surface and are deleted while it is still locked.
  plat::EngineDeleteBrush(brush);
  plat::EngineDeleteBrush(hatch);
  EngUnlockSurface(dso);
  EngDeleteSurface(dev);
}

TEST(EngineRecord, CallsAreRecordedWithTheirSurfacesAndResult) {
  // Removes the calls that earlier tests in this process have recorded.
  plat::EngineClearCalls();
  Bitmap d(2, 2), s(2, 2);
  RECTL r{0, 0, 2, 2};
  POINTL at{0, 0};
  CLIPOBJ clip{};
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = r;
  EngBitBlt(d.so, s.so, nullptr, &clip, nullptr, &r, &at, nullptr, nullptr, nullptr, ROP4_SRCAND);
  // With neither rectangle nor brush the call fails, but it is recorded all the same, with a
  // result of FALSE.
  EngBitBlt(d.so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ROP4_PATCOPY);
  auto calls = plat::EngineCalls();
  // Exactly two entries: creating the bitmaps adds none.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "EngBitBlt");
  EXPECT_EQ(calls[0].target, d.h);
  EXPECT_EQ(calls[0].source, s.h);
  EXPECT_EQ(calls[0].rop, ROP4_SRCAND);
  EXPECT_EQ(calls[0].clipComplexity, DC_RECT);
  EXPECT_TRUE(calls[0].result);
  EXPECT_FALSE(calls[1].result);
}

}  // namespace
