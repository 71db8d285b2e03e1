// Watermarks and overlays: the blend and placement arithmetic, the font
// made on a printer DC, the BMP file check, and whole pages rendered through
// ApplyWatermark on the surface of a real PDEV.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>

#include <plat/failcall.h>

#include "bmp_files.h"
#include "bmp_overlay.h"
#include "render_fixture.h"
#include "watermark.h"

namespace {

using rendertest::MakeBmp;
using Bytes = std::vector<uint8_t>;

// The notes beside the rows share one formula: the page value P rises by m x (383 - layer) / 383,
// cut to a whole number. Here m is the factor d or, once P is above 255 - d, the remaining 255 -
// P, so the sum cannot pass 255. The rows fit d = 40 for text and d = 200 for bitmaps: 100 under
// layer 127 gains 40 x 256 / 383 = 26. White, black under text and an undrawn layer byte (255) are
// cases of their own.
TEST(WatermarkMath, BlendRules) {
  const struct {
    BYTE page, layer;
    int d;
    BYTE expect;
  } cases[] = {
      {255, 25, kTextBlendFactor, 25},     // white takes the layer
      {100, 127, kTextBlendFactor, 126},   // 40 x 256 / 383 + 100
      {230, 127, kTextBlendFactor, 246},   // above 255 - d: (255 - P) x 256 / 383 + P
      {0, 127, kTextBlendFactor, 0},       // black stays black
      {100, 255, kTextBlendFactor, 100},   // nothing in the layer
      {100, 0, kBitmapBlendFactor, 255},   // dark overlay over content lightens it
      {40, 0, kBitmapBlendFactor, 240},    // 200 x 383 / 383 + 40
      {40, 191, kBitmapBlendFactor, 140},  // 200 x 192 / 383 + 40
  };
  for (const auto& c : cases) EXPECT_EQ(BlendOver(c.page, c.layer, c.d), c.expect) << int(c.page) << " " << int(c.layer);

  // Whole layers: text turns every drawn pixel into the darkness gray first.
  const struct {
    // In text mode the layer byte only says drawn or not: darkness 50 stands for gray 127, so
    // layer 3 over page 100 gives 126, the same as layer 127 in the table above. The two other
    // modes use the layer byte itself, as 50 over white giving 50 shows.
    WatermarkBlend mode;
    INT32 darkness;
    BYTE page, layer, expect;
  } layers[] = {
      {kBlendText, 90, 255, 100, 25}, {kBlendText, 50, 100, 3, 126},     {kBlendText, 50, 0, 3, 0},
      {kBlendWhiteOnly, 50, 100, 50, 100}, {kBlendWhiteOnly, 50, 255, 50, 50}, {kBlendWhiteOnly, 50, 255, 255, 255},
      {kBlendOverContent, 50, 100, 0, 255}, {kBlendOverContent, 50, 255, 77, 77},
  };
  for (const auto& c : layers) {
    BYTE page = c.page;
    BlendLayer(&page, &c.layer, 1, c.mode, c.darkness);
    EXPECT_EQ(page, c.expect) << c.mode << " " << int(c.page) << " " << int(c.layer);
  }
}

// A whole layer blends byte by byte as BlendOver says, wherever its
// untouched (255) stretches begin and end, over white and over content, and
// whatever the length's tail.
TEST(WatermarkMath, LayersBlendEveryByteAsTheRuleSays) {
  // 1013 bytes are 31 full steps of 32 and a tail of 21, so the stretches starting at 1000 and
  // 1012 fall into the tail.
  const SIZE_T kBytes = 1000 + 13;
  std::vector<BYTE> page(kBytes), layer(kBytes, 255);
  uint32_t seed = 12345;
  // The comma makes the lambda advance the seed first and then return bits 16 to 23 of it. The
  // seed is fixed, so a failure repeats with the same bytes. Drawn layer bytes take the result %
  // 255, which keeps them at 0 to 254: a 255 there would count as undrawn.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
  // A page with content and a white stretch (where the drawn stretches at
  // 263, 500 and 640 fall), with a few content bytes inside it.
  for (SIZE_T i = 0; i < kBytes; ++i)
    page[i] = (i >= 256 && i < 720 && i != 519 && i != 650) || i % 7 == 0 ? 255 : i % 11 == 0 ? 0 : (BYTE)next();
  // Drawn stretches of every length across the 32-byte steps, single bytes,
  // and drawn bytes in the last, shorter step.
  for (SIZE_T at : {0u, 31u, 32u, 95u, 200u, 263u, 500u, 640u, 1000u, 1012u})
    for (SIZE_T n = 0; n < (at % 3 == 0 ? 1u : 40u) && at + n < kBytes; ++n) layer[at + n] = (BYTE)(next() % 255);
  // The expected page is built one byte at a time from BlendOver, so this checks BlendLayer's
  // handling of stretches and tail against the single-byte rule; the rule's own numbers are
  // checked in BlendRules. White-only mode does not use BlendOver: a drawn byte replaces a page
  // byte of exactly 255, and the rest keeps the copy of the page.
  for (WatermarkBlend mode : {kBlendText, kBlendOverContent, kBlendWhiteOnly}) {
    std::vector<BYTE> expect = page, blended = page;
    const BYTE gray = WatermarkGray(70);
    for (SIZE_T i = 0; i < kBytes; ++i) {
      const BYTE w = layer[i];
      if (mode == kBlendText) expect[i] = BlendOver(page[i], w != 255 ? gray : w, kTextBlendFactor);
      if (mode == kBlendOverContent) expect[i] = BlendOver(page[i], w, kBitmapBlendFactor);
      if (mode == kBlendWhiteOnly && page[i] == 255 && w != 255) expect[i] = w;
    }
    BlendLayer(blended.data(), layer.data(), kBytes, mode, 70);
    EXPECT_EQ(blended, expect) << mode;
  }
}

TEST(WatermarkMath, DarknessGrayEscapementGrayConversionAndScale) {
  // The grays equal 255 x (100 - darkness) / 100, cut to a whole number: 30 gives 178.5 and so
  // 178.
  const INT32 darkness[][2] = {{10, 229}, {30, 178}, {50, 127}, {70, 76}, {90, 25}};
  for (const auto& d : darkness) EXPECT_EQ(WatermarkGray(d[0]), d[1]);

  // Degrees become tenths of a degree, after a whole turn is taken off: 400 is 40 degrees and
  // gives 400, while 360 gives 0. The sign is kept.
  const INT32 angles[][2] = {{0, 0}, {45, 450}, {-90, -900}, {400, 400}, {-400, -400}, {360, 0}};
  for (const auto& a : angles) EXPECT_EQ(WatermarkEscapement(a[0]), a[1]) << a[0];

  // Pure red, green and blue give 76, 149 and 29, which are 255 times the usual luma weights
  // 0.299, 0.587 and 0.114. Green comes to 149.7, so the result is cut, not rounded.
  const BYTE grays[][4] = {{255, 255, 255, 255}, {0, 0, 255, 76}, {0, 255, 0, 149}, {255, 0, 0, 29}, {9, 9, 9, 9}};
  for (const auto& g : grays) EXPECT_EQ(GrayOfPixel(g[0], g[1], g[2]), g[3]);  // blue, green, red

  // Above 100 the height, width and length all grow; below 100 only the height shrinks and the
  // measured width and length stay. 150 % of 691 is 1036.5 and is cut to 1036. At 20 nothing
  // changes at all, although 25 still scales.
  const struct {
    double scale;
    INT32 height, width, length;
  } scales[] = {{200, 1382, 2000, 4000}, {150, 1036, 1500, 3000}, {100, 691, 1000, 2000},
                {50, 345, 1000, 2000},   {25, 172, 1000, 2000},   {20, 691, 1000, 2000}};
  for (const auto& s : scales) {
    INT32 h = 691, w = 1000, l = 2000;
    ScaleTextLayout(s.scale, &h, &w, &l);
    EXPECT_EQ(h, s.height) << s.scale;
    EXPECT_EQ(w, s.width) << s.scale;
    EXPECT_EQ(l, s.length) << s.scale;
  }
}

TEST(WatermarkMath, AnchorAndStartPoint) {
  // With FALSE the anchor is the page's centre and the percentages 25 and 75 are ignored; with
  // TRUE they are taken of the width and height.
  EXPECT_EQ(WatermarkAnchor(1000, 2000, FALSE, 25, 75).x, 500);
  EXPECT_EQ(WatermarkAnchor(1000, 2000, FALSE, 25, 75).y, 1000);
  EXPECT_EQ(WatermarkAnchor(1000, 2000, TRUE, 25, 75).x, 250);
  EXPECT_EQ(WatermarkAnchor(1000, 2000, TRUE, 25, 75).y, 1500);
  // width x 100 x 32767 is past 32 bits; the anchor is still right.
  EXPECT_EQ(WatermarkAnchor(30000, 30000, TRUE, 32767, -32768).x, 9830100);
  EXPECT_EQ(WatermarkAnchor(30000, 30000, TRUE, 32767, -32768).y, -9830400);

  const struct {
    INT32 escapement;
    LONG x, y;
  } starts[] = {{0, 4500, 4900}, {450, 4575, 5282}, {-300, 4616, 4663}};
  // The start is the corner of a 1000 x 200 text box whose centre is the anchor, with y growing
  // downwards: x = 5000 - 500 cos - 100 sin and y = 5000 + 500 sin - 100 cos. At 45 degrees that
  // is 5000 - 353.6 - 70.7 = 4575 and 5000 + 353.6 - 70.7 = 5282, both cut.
  for (const auto& s : starts) {
    const POINT p = WatermarkStart(POINT{5000, 5000}, 1000, 200, s.escapement);
    EXPECT_EQ(p.x, s.x) << s.escapement;
    EXPECT_EQ(p.y, s.y) << s.escapement;
  }
}

// ---- BMP file check -------------------------------------------------------------------

// A file read as ReadOverlayFile places it: two bytes into an aligned block.
struct Placed {
  // The block has 8-byte alignment, so with the file two bytes in, the header that follows the
  // 14-byte file header lands on offset 16 and is aligned. f.size() / 8 + 2 words hold at least
  // f.size() + 9 bytes, enough for the shift even when the division drops a remainder of 7.
  std::vector<uint64_t> block;
  // Points into this object's own block, so it is valid only while the object lives, and a copied
  // Placed would still point at the first one's block.
  const BYTE* data;
  explicit Placed(const Bytes& f) : block(f.size() / 8 + 2) {
    BYTE* p = reinterpret_cast<BYTE*>(block.data()) + 2;
    memcpy(p, f.data(), f.size());
    data = p;
  }
};

// Runs the parser on an aligned copy and gives it the file's true length, not the block's. The
// copy is gone when this returns, so a caller may use plain values from `out`, such as width and
// height, but nothing that refers to the file's bytes.
bool Parses(const Bytes& f, OverlayBmp* out = nullptr) {
  OverlayBmp bmp;
  Placed placed(f);
  return ParseOverlayBmp(placed.data, f.size(), out ? out : &bmp);
}

// The helpers patch header fields in place. They do no bounds check, so the field must lie inside
// the file, and memcpy allows offsets that are not aligned, such as 2 or 10. The offsets used
// below are 2 for the file size, 10 for the pixel offset and 14 for the header size; then 18, 22,
// 26, 28 and 30 for width, height, planes, bit count and compression. A core header has 16-bit
// width and height at 18 and 20 and the bit count at 24.
void Put32(Bytes& f, size_t at, uint32_t v) { memcpy(&f[at], &v, 4); }
void Put16(Bytes& f, size_t at, uint16_t v) { memcpy(&f[at], &v, 2); }

TEST(OverlayBmp, GoodFilesOfEveryDepthPass) {
  // A width of 13 fills no whole number of 4-byte units at any of these depths, so each row
  // carries padding that the size arithmetic has to count.
  for (int bits : {1, 4, 8, 24}) {
    for (bool core : {false, true}) {
      OverlayBmp bmp;
      ASSERT_TRUE(Parses(MakeBmp(bits, 13, 7, core, [](int x, int) { return (uint8_t)(x * 20); }), &bmp))
          << bits << core;
      EXPECT_EQ(bmp.width, 13);
      EXPECT_EQ(bmp.height, 7);
    }
  }
  // 32 bits with bit-field masks after the header, and a top-down file.
  Bytes f = MakeBmp(24, 4, 4, false, [](int, int) { return 0; });
  // File header, info header, three 4-byte masks and 4 x 4 pixels of 4 bytes: 130 bytes. Only the
  // first 54 are copied from the 24-bit file, so the masks stay zero, and the size, pixel offset,
  // bit count and compression must then be patched to agree with the new layout.
  Bytes b32(14 + 40 + 12 + 64, 0);
  memcpy(b32.data(), f.data(), 54);
  Put32(b32, 2, (uint32_t)b32.size());
  Put32(b32, 10, 14 + 40 + 12);
  Put16(b32, 28, 32);
  Put32(b32, 30, BI_BITFIELDS);
  Put32(b32, 22, (uint32_t)-4);
  EXPECT_TRUE(Parses(b32));
}

TEST(OverlayBmp, BadFilesAreRefused) {
  const Bytes good = MakeBmp(8, 16, 8, false, [](int x, int) { return (uint8_t)x; });
  const Bytes goodCore = MakeBmp(4, 16, 8, true, [](int x, int) { return (uint8_t)x; });
  struct Case {
    const char* name;
    // Each entry changes a fresh copy of a good file. Where the length changes, the size field is
    // set to match, as in the truncated file; otherwise the size check alone would refuse it and
    // the rule under test would not be reached.
    std::function<void(Bytes&)> damage;
    // Chooses the good file to start from. It must match the offsets the damage uses, because a
    // core header keeps its fields in other places.
    bool core;
  };
  const Case cases[] = {
      {"size field one byte short", [](Bytes& f) { Put32(f, 2, (uint32_t)f.size() - 1); }, false},
      {"no BM mark", [](Bytes& f) { f[1] = 'A'; }, false},
      {"truncated file", [](Bytes& f) { f.resize(f.size() - 1), Put32(f, 2, (uint32_t)f.size()); }, false},
      {"header size 20", [](Bytes& f) { Put32(f, 14, 20); }, false},
      {"header past the file", [](Bytes& f) { Put32(f, 14, (uint32_t)f.size()); }, false},
      {"width 0", [](Bytes& f) { Put32(f, 18, 0); }, false},
      {"negative width", [](Bytes& f) { Put32(f, 18, (uint32_t)-16); }, false},
      {"height 0", [](Bytes& f) { Put32(f, 22, 0); }, false},
      {"most negative height", [](Bytes& f) { Put32(f, 22, 0x80000000u); }, false},
      {"huge width", [](Bytes& f) { Put32(f, 18, 100000); }, false},
      {"huge height", [](Bytes& f) { Put32(f, 22, 20000); }, false},
      {"two planes", [](Bytes& f) { Put16(f, 26, 2); }, false},
      {"bit count 3", [](Bytes& f) { Put16(f, 28, 3); }, false},
      {"run-length", [](Bytes& f) { Put32(f, 30, 1); }, false},
      {"bit fields at 8 bits", [](Bytes& f) { Put32(f, 30, BI_BITFIELDS); }, false},
      {"pixel offset past the file", [](Bytes& f) { Put32(f, 10, (uint32_t)f.size() + 1); }, false},
      {"pixel offset inside the header", [](Bytes& f) { Put32(f, 10, 20); }, false},
      {"rows past the file", [](Bytes& f) { Put32(f, 22, 9); }, false},
      {"colour table past the file",
       [](Bytes& f) {
         f.resize(14 + 40 + 100), Put32(f, 2, (uint32_t)f.size()), Put32(f, 10, (uint32_t)f.size());
         Put32(f, 22, 1), Put32(f, 18, 1);
       },
       false},
      {"core header with 16 bits", [](Bytes& f) { Put16(f, 24, 16); }, true},
      {"core width 0", [](Bytes& f) { Put16(f, 18, 0); }, true},
      {"core rows past the file", [](Bytes& f) { Put16(f, 20, 9); }, true},
  };
  for (const Case& c : cases) {
    Bytes f = c.core ? goodCore : good;
    c.damage(f);
    EXPECT_FALSE(Parses(f)) << c.name;
  }
  // Bit fields at 32 bits whose masks would lie past the file.
  Bytes b32 = MakeBmp(24, 1, 1, false, [](int, int) { return 0; });
  // At 58 bytes the single 4-byte pixel at offset 54 fits exactly, but masks after the header
  // would need 54 + 12 = 66 bytes, so it is the masks that make this file bad.
  b32.resize(14 + 40 + 4);
  Put32(b32, 2, (uint32_t)b32.size());
  Put32(b32, 10, 54);
  Put16(b32, 28, 32);
  Put32(b32, 30, BI_BITFIELDS);
  EXPECT_FALSE(Parses(b32));
}

// An allowed path is a drive letter, a colon, a slash of either kind and then a name. That shuts
// out shares and device names, which start with two slashes, and paths that depend on a current
// folder or drive, including C:logo.bmp.
TEST(OverlayBmp, OnlyDrivePathsAreOpened) {
  const struct {
    const char16_t* path;
    bool allowed;
  } cases[] = {
      {u"C:\\forms\\logo.bmp", true}, {u"d:/forms/logo.bmp", true}, {u"\\\\host\\share\\logo.bmp", false},
      {u"//host/share/logo.bmp", false}, {u"\\\\.\\COM1", false},      {u"\\\\?\\C:\\logo.bmp", false},
      {u"logo.bmp", false},             {u"C:logo.bmp", false},       {u"\\forms\\logo.bmp", false},
      {u"C:\\", false},                 {u"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOverlayPathAllowed(c.path), c.allowed) << plat::Utf8(c.path);
}

// ---- Fonts ----------------------------------------------------------------------------

class WatermarkFont : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::CreateTestPrinter(u"FontPrinter", u"VX ZX5531B7 Series");  // false when an earlier test made it
    dm_ = rendertest::MakeDevmode();
    dc_ = CreateDCW(u"WINSPOOL", u"FontPrinter", nullptr, &dm_.dmPublic);
    ASSERT_NE(dc_, nullptr);
  }
  void TearDown() override { DeleteDC(dc_); }
  // Creates a font and reads its description back, so the tests check what the system was asked
  // for rather than the arguments. The structure is zeroed first, and the font is deleted before
  // returning, since only the copied description is needed.
  LOGFONTW Made(const WCHAR* face, INT32 height, DWORD style, INT32 escapement, BOOL logical) {
    LOGFONTW lf;
    memset(&lf, 0, sizeof lf);
    HFONT font = CreateWatermarkFont(dc_, face, height, 0, style, escapement, logical);
    EXPECT_NE(font, nullptr);
    GetObjectW(font, sizeof lf, &lf);
    DeleteObject(font);
    return lf;
  }
  DriverDevmode dm_;
  HDC dc_ = nullptr;
};

TEST_F(WatermarkFont, HeightStyleAndEscapementOnA600DpiPrinter) {
  // Font size x 9.6 is the height value; on A4 the device's inch is
  // 25.4 x 7015 / 297 pixels, a little under 600.
  const struct {
    // The expected heights are the value x dots per inch / 720, rounded and negative, which in GDI
    // asks for character height rather than cell height. Size 36 tells the two modes apart: 345 x
    // 600 / 720 = 287.5 gives 288 with the logical flag, while the device's 599.94 gives 287.47
    // and so 287.
    INT32 fontSize;
    BOOL logical;
    LONG height;
  } cases[] = {{72, FALSE, -576}, {36, FALSE, -287}, {12, FALSE, -96}, {36, TRUE, -288}};
  for (const auto& c : cases) {
    const LOGFONTW lf = Made(u"Arial", (INT32)(c.fontSize * 9.6), 0, 0, c.logical);
    EXPECT_EQ(lf.lfHeight, c.height) << c.fontSize;
    EXPECT_EQ(lf.lfWidth, 0);
  }
  // Both style bits are set at once, and bold and italic must both come out. Orientation has to
  // follow the escapement.
  const LOGFONTW styled = Made(u"Arial", 691, 1 | 2, 450, FALSE);
  EXPECT_EQ(styled.lfWeight, FW_BOLD);
  EXPECT_EQ(styled.lfItalic, 1);
  EXPECT_EQ(styled.lfEscapement, 450);
  EXPECT_EQ(styled.lfOrientation, 450);
  EXPECT_EQ(std::u16string(styled.lfFaceName), u"Arial");
  EXPECT_EQ(Made(u"Arial", 691, 0, -900, FALSE).lfWeight, FW_DONTCARE);
  // The context's own state is left as it was.
  EXPECT_EQ(GetGraphicsMode(dc_), GM_COMPATIBLE);
}

TEST_F(WatermarkFont, AFaceNoFontReportsTakesTheDefaultCharacterSet) {
  EXPECT_EQ(Made(u"No Such Face", 691, 0, 0, FALSE).lfCharSet, DEFAULT_CHARSET);
  // Shows that a known face brings its own character set, so the default above really comes from
  // the face being unknown.
  EXPECT_NE(Made(u"Arial", 691, 0, 0, FALSE).lfCharSet, DEFAULT_CHARSET);
}

// ---- Whole pages ----------------------------------------------------------------------

// A PDEV and surface of the driver on a printer of the machine; the page
// buffer is filled by the test and watermarked with ApplyWatermark.
class WatermarkPage : public rendertest::RecordingPrinter {
 protected:
  void SetUp() override {
    SetUpPrinter(u"WatermarkPrinter");
    ASSERT_TRUE(h_.OpenDocument());
  }
  // The order matters: the surface and PDEV go first, then the document, then the printer that the
  // base class set up.
  void TearDown() override {
    Close();
    h_.CloseDocument();
    RecordingPrinter::TearDown();
  }
  // A text watermark record: Type 1 is text, Position 5 is the page's centre, and Darkness 2 is
  // the middle step, gray 127. The copies include the terminating zero and are not checked for
  // length, so longer strings must still fit the record's arrays.
  static DriverDevmode TextDevmode(SHORT angle, SHORT darkness = 2) {
    DriverDevmode dm = rendertest::MakeDevmode();
    dm.dmPublic.dmPaperSize = 70;  // A6 keeps the pages small
    WatermarkRecord& w = dm.dmPrivate.WatermarkData;
    w.Type = 1;
    std::u16string text = u"DRAFT", face = u"Arial";
    memcpy(w.Text, text.c_str(), (text.size() + 1) * 2);
    memcpy(w.FontName, face.c_str(), (face.size() + 1) * 2);
    w.FontSize = 72;
    w.Angle = angle;
    w.Position = 5;
    w.Darkness = darkness;
    return dm;
  }
  // Starts from the text record and switches Type to 2, the bitmap kind; the text fields stay
  // filled in. Transparent decides whether the overlay also blends over content or only fills
  // white areas.
  static DriverDevmode OverlayDevmode(const std::u16string& path, bool transparent) {
    DriverDevmode dm = TextDevmode(0);
    WatermarkRecord& w = dm.dmPrivate.WatermarkData;
    w.Type = 2;
    memcpy(w.BitmapPath, path.c_str(), (path.size() + 1) * 2);
    w.Transparent = transparent ? 1 : 0;
    return dm;
  }
  // Closes the previous PDEV first, so a pointer from an earlier call, and its page buffer, must
  // not be used after this one. The tests count on the new page being white.
  PDEV* Open(DriverDevmode& dm) {
    Close();
    // Only the public part's address is passed, yet the watermark record sits in the private part,
    // so the pointer must be to a whole DriverDevmode.
    EXPECT_TRUE(h_.EnablePdev(&dm.dmPublic));
    EXPECT_TRUE(h_.EnableSurface());
    return reinterpret_cast<PDEV*>(h_.pdev);
  }
  // Undoes Open in reverse, surface before PDEV. Clearing the handle makes a second call harmless,
  // which TearDown needs after a test that has closed its PDEV already.
  void Close() {
    if (!h_.pdev) return;
    h_.DisableSurface();
    h_.DisablePdev();
    h_.pdev = nullptr;
  }
  static std::u16string WriteMachineFile(const std::u16string& path, const Bytes& bytes) {
    // The result is ignored because the folder exists from the second call on. Only this one
    // folder is made, so `path` must lie in it.
    CreateDirectoryW(u"C:\\forms", nullptr);
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(f, bytes.data(), (DWORD)bytes.size(), &written, nullptr));
    CloseHandle(f);
    return path;
  }
  // The page's size as the engine bitmap has it.
  static INT32 Width(PDEV* p) { return p->lockedBitmap->sizlBitmap.cx; }
  static INT32 Height(PDEV* p) { return p->lockedBitmap->sizlBitmap.cy; }
};

// The changed pixels of a page: their centre and the angle of their main
// axis in degrees, counter-clockwise from the x axis.
struct Ink {
  double count = 0, cx = 0, cy = 0, angle = 0;
};
// Finds the ink's centre from the mean of x and y, and its direction from the variances and
// covariance. It treats the rows as `width` bytes with no padding. The sums are doubles because
// products over a whole page would outgrow 32 bits.
Ink InkOf(const BYTE* page, INT32 width, INT32 height) {
  Ink ink;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (INT32 y = 0; y < height; ++y)
    for (INT32 x = 0; x < width; ++x)
      if (page[(size_t)y * width + x] != 255) {
        ink.count += 1, sx += x, sy += y, sxx += (double)x * x, syy += (double)y * y, sxy += (double)x * y;
      }
  // A page without ink returns all zeros here, before the divisions by the count.
  if (!ink.count) return ink;
  ink.cx = sx / ink.count, ink.cy = sy / ink.count;
  const double vxx = sxx / ink.count - ink.cx * ink.cx, vyy = syy / ink.count - ink.cy * ink.cy,
               vxy = sxy / ink.count - ink.cx * ink.cy;
  // The main axis is half of atan2(2 vxy, vxx - vyy). For pixels (0,0) and (1,1), which run down
  // to the right, all three moments are 0.25: atan2(0.5, 0) is 90 degrees, half is 45, and the
  // sign change makes it -45. An axis has no direction, so results lie between -90 and 90.
  ink.angle = -0.5 * std::atan2(2 * vxy, vxx - vyy) * 180 / M_PI;  // y grows downwards
  return ink;
}

TEST_F(WatermarkPage, TextIsCentredOnItsAnchorAlongItsAngle) {
  const struct {
    SHORT angle, position, x, y;
  } cases[] = {{0, 5, 0, 0}, {45, 5, 0, 0}, {-30, 5, 0, 0}, {0, 1, 40, 25}, {45, 1, 60, 70}};
  for (const auto& c : cases) {
    DriverDevmode dm = TextDevmode(c.angle);
    dm.dmPrivate.WatermarkData.Position = c.position;
    dm.dmPrivate.WatermarkData.PositionX = c.x;
    dm.dmPrivate.WatermarkData.PositionY = c.y;
    PDEV* p = Open(dm);
    ASSERT_TRUE(ApplyWatermark(p)) << c.angle;
    const INT32 w = Width(p), h = Height(p);
    const Ink ink = InkOf(p->pageBuffer, w, h);
    // Enough ink for the centre and angle below to mean something.
    ASSERT_GT(ink.count, 10000) << c.angle;
    // Position 5 ignores x and y; Position 1 reads them as percentages of the page, so x = 40 on a
    // page 2000 wide would be 800.
    const double ax = c.position == 5 ? w / 2.0 : w * c.x / 100.0, ay = c.position == 5 ? h / 2.0 : h * c.y / 100.0;
    // The ink's centre sits off the text cell's by the side bearings and the
    // empty descent of "DRAFT": within a twentieth of the text's length.
    EXPECT_NEAR(ink.cx, ax, 100) << c.angle;
    EXPECT_NEAR(ink.cy, ay, 100) << c.angle;
    EXPECT_NEAR(ink.angle, c.angle, 3) << c.angle;
  }
}

TEST_F(WatermarkPage, DarknessStepsGiveDenserText) {
  // The five steps stand for darkness 10, 30, 50, 70 and 90 in WatermarkGray's table. The page
  // starts white and white takes the layer as it is, so each drawn pixel must have exactly the
  // step's gray, with no shades in between.
  const BYTE expected[] = {229, 178, 127, 76, 25};  // Darkness 0 .. 4
  for (SHORT d = 0; d <= 4; ++d) {
    DriverDevmode dm = TextDevmode(0, d);
    PDEV* p = Open(dm);
    ASSERT_TRUE(ApplyWatermark(p));
    const BYTE* page = p->pageBuffer;
    for (DWORD i = 0; i < p->pageBufferBytes; ++i)
      if (page[i] != 255) {
        ASSERT_EQ(page[i], expected[d]) << d << " at " << i;
      }
  }
}

TEST_F(WatermarkPage, TheRecordsOwnScaleIsThePreviewsAndLeavesThePage) {
  DriverDevmode dm = TextDevmode(30);
  PDEV* p = Open(dm);
  ASSERT_TRUE(ApplyWatermark(p));
  // Copied out now, because the next Open releases this page buffer.
  const Bytes plain(p->pageBuffer, p->pageBuffer + p->pageBufferBytes);
  dm.dmPrivate.WatermarkData.Scale = 50;
  p = Open(dm);
  ASSERT_TRUE(ApplyWatermark(p));
  EXPECT_TRUE(Bytes(p->pageBuffer, p->pageBuffer + p->pageBufferBytes) == plain);
}

TEST_F(WatermarkPage, OverlaysOfEveryDepthShowTheirGrayInWhiteAreas) {
  // Four vertical bands of gray; the page holds a block of content (100)
  // in its top left quarter.
  const uint8_t bands[] = {0, 85, 170, 255};
  const struct {
    int bits;
    bool core;
    int levels;  // bands told apart at that depth
  } cases[] = {{1, false, 2}, {4, false, 4}, {8, false, 4}, {24, false, 4}, {8, true, 4}, {24, true, 4}};
  for (const auto& c : cases) {
    for (bool transparent : {false, true}) {
      const auto gray = [&](int x, int) {
        const uint8_t g = bands[x / 8];
        // One bit leaves two levels, so 85 falls to 0 and 170 rises to 255. The same lambda makes
        // the file and the expected values, which keeps the two in step.
        return c.levels == 2 ? (uint8_t)(g < 128 ? 0 : 255) : g;
      };
      const std::u16string path = WriteMachineFile(u"C:\\forms\\overlay.bmp", MakeBmp(c.bits, 32, 8, c.core, gray));
      DriverDevmode dm = OverlayDevmode(path, transparent);
      PDEV* p = Open(dm);
      const INT32 w = Width(p), h = Height(p);
      for (INT32 y = 0; y < h / 2; ++y) memset(p->pageBuffer + (size_t)y * w, 100, (size_t)w / 2);
      ASSERT_TRUE(ApplyWatermark(p)) << c.bits;
      for (int band = 0; band < 4; ++band) {
        // The overlay is stretched over the whole page, so this is the middle of the band's
        // quarter: w/8, 3w/8, 5w/8 and 7w/8. Bands 0 and 1 fall in the left half, where the upper
        // sample meets content; the others meet only white.
        const INT32 x = w * (2 * band + 1) / 8;
        const BYTE g = gray(band * 8, 0);
        const BYTE white = p->pageBuffer[(size_t)(h * 3 / 4) * w + x];
        const BYTE content = p->pageBuffer[(size_t)(h / 4) * w + x];
        EXPECT_EQ(white, g) << c.bits << " band " << band;
        // Over content, a transparent overlay blends, so gray 0 over 100 gives 255, while an
        // opaque one leaves the 100 alone. In the white right half both show the band's gray.
        const BYTE under = x < w / 2 ? (transparent ? BlendOver(100, g, kBitmapBlendFactor) : 100) : g;
        EXPECT_EQ(content, under) << c.bits << " band " << band << " transparent " << transparent;
      }
    }
  }
}

TEST_F(WatermarkPage, FailuresLeaveThePageAsItWas) {
  const Bytes good = MakeBmp(24, 8, 8, false, [](int, int) { return 0; });
  Bytes short1 = good;
  // All the bytes are there; only the size field disagrees with the file's length.
  Put32(short1, 2, (uint32_t)good.size() - 1);
  // Writing this file also creates C:\forms, which the case that opens a folder depends on.
  WriteMachineFile(u"C:\\forms\\good.bmp", good);
  WriteMachineFile(u"C:\\forms\\short.bmp", short1);
  WriteMachineFile(u"C:\\forms\\junk.bmp", Bytes(100, 'x'));
  const struct {
    const char* name;
    const char16_t* path;
  } cases[] = {
      {"missing file", u"C:\\forms\\missing.bmp"},
      {"size field one byte short", u"C:\\forms\\short.bmp"},
      {"not a BMP", u"C:\\forms\\junk.bmp"},
      {"a folder", u"C:\\forms"},
      {"share path", u"\\\\host\\forms\\good.bmp"},
      {"relative path", u"forms\\good.bmp"},
  };
  for (const auto& c : cases) {
    DriverDevmode dm = OverlayDevmode(c.path, false);
    PDEV* p = Open(dm);
    // Since 7 is odd, the pattern runs through all 256 values, white and black included, so a
    // stray blend in any mode would show up.
    for (DWORD i = 0; i < p->pageBufferBytes; ++i) p->pageBuffer[i] = (BYTE)(i * 7);
    const Bytes before(p->pageBuffer, p->pageBuffer + p->pageBufferBytes);
    EXPECT_FALSE(ApplyWatermark(p)) << c.name;
    EXPECT_TRUE(Bytes(p->pageBuffer, p->pageBuffer + p->pageBufferBytes) == before) << c.name;
  }
  // Text without a printer name (no printer handle) and without a printer DC
  // (a printer that has gone).
  DriverDevmode dm = TextDevmode(0);
  PDEV* p = Open(dm);
  const Bytes before(p->pageBuffer, p->pageBuffer + p->pageBufferBytes);
  // Kept so that it can be put back: the next check must fail for want of a DC and not of a
  // printer, and the PDEV is still to be closed with its own handle.
  const HANDLE printer = p->hPrinter;
  p->hPrinter = nullptr;
  EXPECT_FALSE(ApplyWatermark(p));
  p->hPrinter = printer;
  // Applies to the next CreateDCW call only, so the drawing at the end is not affected.
  plat::FailCallOnce("CreateDCW", ERROR_INVALID_PRINTER_NAME);
  EXPECT_FALSE(ApplyWatermark(p));
  EXPECT_TRUE(Bytes(p->pageBuffer, p->pageBuffer + p->pageBufferBytes) == before);
  // The good file itself draws.
  dm = OverlayDevmode(u"C:\\forms\\good.bmp", false);
  // With the same folder and setup a sound file does draw, so the refusals above come from the
  // files and paths themselves.
  EXPECT_TRUE(ApplyWatermark(Open(dm)));
}

}  // namespace
