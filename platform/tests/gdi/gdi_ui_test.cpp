// Drawing as the settings pages and the wizard controls do it: OLE pictures
// rendered upright from streams over global memory, images made transparent
// with a mask blit, pattern brushes from bitmap resources, watermark text in
// a rotated font clipped to the sheet, greyed DIBs stretched with SRCAND, and
// the list of TrueType families a font list offers.
#include <gtest/gtest.h>
#include <olectl.h>
#include <plat/machine.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "gdi_canvas.h"
#include "gdi_gif_writer.h"
#include "gdi_image.h"
#include "res_module.h"

namespace {

// A 3 x 2 picture whose six pixels differ, top row first.
const uint32_t kPicture[6] = {0xFF0000, 0x00FF00, 0x0000FF,   // red, green, blue
                              0xFFFF00, 0x000000, 0xFFFFFF};  // yellow, black, white

plat::img::Image PictureImage() {
  plat::img::Image im{3, 2, {}, false};
  for (uint32_t p : kPicture) im.argb.push_back(0xFF000000u | p);
  return im;
}

// The picture as a BMP file: file header and a bottom-up 24-bit DIB.
std::vector<BYTE> PictureBmp() {
  std::vector<BYTE> dib = plat::img::ImageToPackedDib(PictureImage());
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(sizeof fh + dib.size()), 0, 0,
                      static_cast<DWORD>(sizeof fh + sizeof(BITMAPINFOHEADER))};
  std::vector<BYTE> out(reinterpret_cast<const BYTE*>(&fh), reinterpret_cast<const BYTE*>(&fh) + sizeof fh);
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

// The picture as a one-frame GIF.
std::vector<BYTE> PictureGif() {
  std::vector<GifColorType> colours(8);
  for (int i = 0; i < 6; ++i)
    colours[i] = GifColorType{static_cast<GifByteType>(kPicture[i] >> 16), static_cast<GifByteType>(kPicture[i] >> 8),
                              static_cast<GifByteType>(kPicture[i])};
  GifWriter gif(3, 2, colours);
  gif.Image(0, 0, 3, 2, {0, 1, 2, 3, 4, 5});
  return gif.Finish();
}

// A frame as the animated picture control cuts it out of a GIF: the whole
// logical screen (4 x 4) with one 2 x 2 image at (2, 1), red but for its
// transparent last pixel.
std::vector<BYTE> OffsetFrameGif() {
  GifWriter gif(4, 4, {{255, 0, 0}, {0, 0, 255}}, 1);
  gif.Control(DISPOSE_BACKGROUND, 5, 1);
  gif.Image(2, 1, 2, 2, {0, 0, 0, 1});
  return gif.Finish();
}

// Loads bytes as an OLE picture the two ways the animated picture control
// does: a fixed block the stream frees, or a movable block it leaves alone.
IPicture* LoadPicture(const std::vector<BYTE>& bytes, bool fixedBlockFreedByStream) {
  HGLOBAL block = GlobalAlloc(fixedBlockFreedByStream ? GMEM_FIXED : (GMEM_MOVEABLE | GMEM_NODISCARD), bytes.size());
  memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  IStream* stream = nullptr;
  EXPECT_EQ(CreateStreamOnHGlobal(block, fixedBlockFreedByStream ? TRUE : FALSE, &stream), S_OK);
  IPicture* pic = nullptr;
  EXPECT_EQ(OleLoadPicture(stream, static_cast<LONG>(bytes.size()), FALSE, IID_IPicture,
                           reinterpret_cast<void**>(&pic)),
            S_OK);
  stream->Release();
  if (!fixedBlockFreedByStream) {
    EXPECT_EQ(GlobalFree(block), nullptr);
  }
  return pic;
}

// The display's resolution is the machine's: 96 dots per inch unless the
// machine setting "ScreenDpi" says otherwise.
TEST(GdiUi, DisplayResolutionFollowsTheMachine) {
  const struct {
    const char* setting;
    int dpi;
  } cases[] = {{nullptr, 96}, {"144", 144}, {"192", 192}, {"0", 96}};
  for (const auto& c : cases) {
    if (c.setting) plat::SetMachineSetting("ScreenDpi", c.setting);
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi) << (c.setting ? c.setting : "none");
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi) << (c.setting ? c.setting : "none");
    ReleaseDC(nullptr, dc);
  }
  plat::SetMachineSetting("ScreenDpi", "96");
}

TEST(GdiUi, OlePicturesRenderUprightFromTheirHimetricExtent) {
  struct Format {
    const char* name;
    std::vector<BYTE> bytes;
    bool fixedBlock;
  } formats[] = {{"bmp", PictureBmp(), false}, {"gif", PictureGif(), true}, {"gif movable", PictureGif(), false}};
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    IPicture* pic = LoadPicture(f.bytes, f.fixedBlock);
    ASSERT_NE(pic, nullptr);
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    ASSERT_EQ(pic->get_Width(&w), S_OK);
    ASSERT_EQ(pic->get_Height(&h), S_OK);
    // Back to pixels at the screen's resolution, as the control sizes itself.
    HDC screen = CreateCompatibleDC(nullptr);
    int dpiX = GetDeviceCaps(screen, LOGPIXELSX), dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    DeleteDC(screen);
    EXPECT_EQ((w * dpiX + 1270) / 2540, 3);
    EXPECT_EQ((h * dpiY + 1270) / 2540, 2);

    struct Render {
      const char* name;
      LONG ySrc, cySrc;
      int rows;                // destination rows drawn
      int sourceRowOf[2];      // picture row shown in destination row 0 and 1
    } renders[] = {
        {"whole, bottom-up source", h, -h, 2, {0, 1}},
        {"whole, positive height", 0, h, 2, {1, 0}},
        {"lower half", h / 2, -(h / 2), 1, {1, -1}},
        {"upper half", h, -(h / 2), 1, {0, -1}},
    };
    for (const Render& r : renders) {
      SCOPED_TRACE(r.name);
      Canvas c(5, 4, 0x808080);
      ASSERT_EQ(pic->Render(c.dc, 1, 1, 3, r.rows, 0, r.ySrc, w, r.cySrc, nullptr), S_OK);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
          int row = y - 1, col = x - 1;
          uint32_t expect = row >= 0 && row < r.rows && col >= 0 && col < 3 ? kPicture[r.sourceRowOf[row] * 3 + col]
                                                                            : 0x808080;
          EXPECT_EQ(c.At(x, y), expect) << x << "," << y;
        }
    }
    EXPECT_EQ(pic->Render(nullptr, 0, 0, 3, 2, 0, h, w, -h, nullptr), E_INVALIDARG);
    EXPECT_EQ(pic->Release(), 0u);
  }
}

// A frame picture covers the logical screen; outside its image and at its
// transparent pixels rendering leaves the target as it was.
TEST(GdiUi, OlePictureOfAFrameIsTransparentOutsideItsImage) {
  IPicture* pic = LoadPicture(OffsetFrameGif(), true);
  ASSERT_NE(pic, nullptr);
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  pic->get_Width(&w);
  pic->get_Height(&h);
  EXPECT_EQ(w, 106);  // 4 pixels at 96 per inch
  EXPECT_EQ(h, 106);
  DWORD attributes = 0;
  pic->get_Attributes(&attributes);
  EXPECT_TRUE(attributes & PICTURE_TRANSPARENT);
  Canvas c(4, 4, 0x808080);
  ASSERT_EQ(pic->Render(c.dc, 0, 0, 4, 4, 0, h, w, -h, nullptr), S_OK);
  const char* expect[4] = {"gggg", "ggrr", "ggrg", "gggg"};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(c.At(x, y), expect[y][x] == 'r' ? 0xFF0000u : 0x808080u) << x << "," << y;
  EXPECT_EQ(pic->Release(), 0u);
}

// The guide's dark layer: a compatible bitmap filled dark and blended,
// stretched, over the whole client area with a constant alpha of 0x99.
TEST(GdiUi, ConstantAlphaBlendStretchedOverTheClientArea) {
  Canvas client(5, 3, 0xFFFFFF);
  client.px[2] = 0x000000;
  HDC mem = CreateCompatibleDC(client.dc);
  HBITMAP dark = CreateCompatibleBitmap(client.dc, 2, 2);
  HGDIOBJ old = SelectObject(mem, dark);
  HBRUSH brush = CreateSolidBrush(RGB(10, 10, 10));
  RECT all{0, 0, 2, 2};
  FillRect(mem, &all, brush);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 0x99, 0};
  ASSERT_TRUE(AlphaBlend(client.dc, 0, 0, 5, 3, mem, 0, 0, 2, 2, blend));
  const uint32_t overWhite = (10 * 153 + 255 * 102) / 255, overBlack = (10 * 153) / 255;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      uint32_t v = x == 2 && y == 0 ? overBlack : overWhite;
      EXPECT_EQ(client.At(x, y), v * 0x010101u) << x << "," << y;
    }
  SelectObject(mem, old);
  DeleteObject(brush);
  DeleteObject(dark);
  DeleteDC(mem);
}

// A picture control's transparent image: white pixels keep what is behind,
// the others come from the image, through a mask made by a colour-to-mono blit.
TEST(GdiUi, MaskBltKeepsTheBackgroundUnderWhitePixels) {
  Canvas screen(4, 2, 0x0000FF);
  Canvas image(4, 2, 0xFFFFFF);
  image.px[1] = 0xFF0000;
  image.px[4 + 2] = 0x000000;
  HBITMAP mask = CreateBitmap(4, 2, 1, 1, nullptr);
  HDC maskDc = CreateCompatibleDC(screen.dc);
  HGDIOBJ old = SelectObject(maskDc, mask);
  SetBkColor(image.dc, RGB(255, 255, 255));
  ASSERT_TRUE(BitBlt(maskDc, 0, 0, 4, 2, image.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(maskDc, 0, 0), RGB(255, 255, 255));  // white became 1
  EXPECT_EQ(GetPixel(maskDc, 1, 0), RGB(0, 0, 0));
  SelectObject(maskDc, old);
  const DWORD kKeepDestination = 0x00AA0029;
  ASSERT_TRUE(MaskBlt(screen.dc, 0, 0, 4, 2, image.dc, 0, 0, mask, 0, 0, MAKEROP4(kKeepDestination, SRCCOPY)));
  EXPECT_EQ(screen.At(0, 0), 0x0000FFu);
  EXPECT_EQ(screen.At(1, 0), 0xFF0000u);
  EXPECT_EQ(screen.At(2, 1), 0x000000u);
  EXPECT_EQ(screen.At(3, 1), 0x0000FFu);
  // A colour bitmap is no mask.
  EXPECT_FALSE(MaskBlt(screen.dc, 0, 0, 4, 2, image.dc, 0, 0, image.bmp, 0, 0, MAKEROP4(kKeepDestination, SRCCOPY)));
  DeleteDC(maskDc);
  DeleteObject(mask);
}

// The mask is a companion of the source bitmap: its pixel offset names the
// bitmap pixel at the source rectangle's corner, whatever the source DC's
// layout. A mask made through a DC compatible with the picture's lies in the
// bitmap's own pixel order, so with either DC mirrored the screen keeps its
// background exactly where the pixel taken from the picture is white.
TEST(GdiUi, MaskBltPairsTheMaskWithTheSourceBitmapsPixels) {
  const DWORD kKeepDestination = 0x00AA0029;
  for (bool sourceRtl : {false, true})
    for (bool screenRtl : {false, true}) {
      SCOPED_TRACE(testing::Message() << "source mirrored " << sourceRtl << ", screen mirrored " << screenRtl);
      Canvas screen(5, 2, 0x0000FF);
      Canvas image(5, 2, 0xFFFFFF);
      image.px[0] = 0xFF0000;
      image.px[1] = 0x00FF00;
      image.px[5 + 3] = 0x000000;
      if (sourceRtl) SetLayout(image.dc, LAYOUT_RTL);
      if (screenRtl) SetLayout(screen.dc, LAYOUT_RTL);
      HBITMAP mask = CreateBitmap(5, 2, 1, 1, nullptr);
      HDC maskDc = CreateCompatibleDC(image.dc);
      HGDIOBJ old = SelectObject(maskDc, mask);
      SetBkColor(image.dc, RGB(255, 255, 255));
      ASSERT_TRUE(BitBlt(maskDc, 0, 0, 5, 2, image.dc, 0, 0, SRCCOPY));
      SelectObject(maskDc, old);
      ASSERT_TRUE(MaskBlt(screen.dc, 0, 0, 5, 2, image.dc, 0, 0, mask, 0, 0, MAKEROP4(kKeepDestination, SRCCOPY)));
      // Two DCs of one layout copy the bitmap as it is; of two layouts, mirrored.
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) {
          const uint32_t taken = image.At(sourceRtl == screenRtl ? x : 4 - x, y);
          EXPECT_EQ(screen.At(x, y), taken == 0xFFFFFF ? 0x0000FFu : taken) << x << "," << y;
        }
      DeleteDC(maskDc);
      DeleteObject(mask);
    }
}

// Pattern brushes made from bitmap resources of any size tile from the brush
// origin, as the prompt's title and step backgrounds are painted.
TEST(GdiUi, PatternBrushFromABitmapResourceTiles) {
  std::string dir = plat::MachineRoot() + "/c/res";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(plat::img::WriteWholeFile(dir + "/title.bmp", PictureBmp()));
  std::vector<BYTE> module;
  std::string error;
  ASSERT_TRUE(plat::res::CompileModuleText("BITMAP \"TITLE\" \"title.bmp\"\n", dir, &module, &error)) << error;
  ASSERT_TRUE(plat::img::WriteWholeFile(dir + "/prompt.dll", module));
  HMODULE m = plat::res::OpenModule(dir + "/prompt.dll");
  ASSERT_NE(m, nullptr);
  HBITMAP title = LoadBitmapW(m, u"TITLE");
  ASSERT_NE(title, nullptr);
  HBRUSH brush = CreatePatternBrush(title);
  ASSERT_NE(brush, nullptr);
  DeleteObject(title);  // the brush keeps its own copy

  struct Case {
    const char* name;
    POINT brushOrigin;
  } cases[] = {{"origin 0,0", {0, 0}}, {"origin 1,1", {1, 1}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c(7, 5, 0x808080);
    SetBrushOrgEx(c.dc, k.brushOrigin.x, k.brushOrigin.y, nullptr);
    RECT all{0, 0, 7, 5};
    ASSERT_TRUE(FillRect(c.dc, &all, brush));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        int px = ((x - k.brushOrigin.x) % 3 + 3) % 3, py = ((y - k.brushOrigin.y) % 2 + 2) % 2;
        EXPECT_EQ(c.At(x, y), kPicture[py * 3 + px]) << x << "," << y;
      }
  }
  DeleteObject(brush);
  plat::res::CloseModule(m);
}

// The TrueType families a font list offers: the installed faces and the
// Windows faces they stand in for, but not the font substitutes (which
// Windows resolves without listing) and not as TrueType the raster faces;
// and the face the mapper takes for a name it does not know.
TEST(GdiUi, FontFamiliesAndTheFacesTheMapperChooses) {
  // The list is built on the screen's DC, the window DC of no window.
  HDC dc = GetWindowDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  HBITMAP compatible = CreateCompatibleBitmap(dc, 2, 2);
  BITMAP bm;
  GetObjectW(compatible, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  DeleteObject(compatible);
  std::map<std::u16string, DWORD> types;
  EnumFontFamiliesW(
      dc, nullptr,
      [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM p) -> int {
        (*reinterpret_cast<std::map<std::u16string, DWORD>*>(p))[lf->lfFaceName] = type;
        return 1;
      },
      reinterpret_cast<LPARAM>(&types));
  for (const char16_t* face : {u"Arial", u"Times New Roman", u"Courier New", u"Tahoma", u"Microsoft Sans Serif"}) {
    ASSERT_TRUE(types.count(face)) << plat::Utf8(face);
    EXPECT_EQ(types[face], static_cast<DWORD>(TRUETYPE_FONTTYPE)) << plat::Utf8(face);
  }
  for (const char16_t* face : {u"MS Shell Dlg", u"MS Shell Dlg 2", u"Helvetica", u"Times"})
    EXPECT_FALSE(types.count(face)) << plat::Utf8(face);
  for (const char16_t* face : {u"MS Sans Serif", u"System", u"Courier"}) {
    ASSERT_TRUE(types.count(face)) << plat::Utf8(face);
    EXPECT_EQ(types[face] & TRUETYPE_FONTTYPE, 0u) << plat::Utf8(face);
  }

  // A substitute still realises, with the metrics of the face it stands for.
  HFONT shell = CreateFontW(14, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, u"MS Shell Dlg");
  HFONT sans = CreateFontW(14, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, u"Microsoft Sans Serif");
  SIZE a, b;
  SelectObject(dc, shell);
  GetTextExtentPoint32W(dc, u"Install", 7, &a);
  SelectObject(dc, sans);
  GetTextExtentPoint32W(dc, u"Install", 7, &b);
  EXPECT_EQ(a.cx, b.cx);
  EXPECT_EQ(a.cy, 14);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(shell);
  DeleteObject(sans);

  // A face that is not installed is replaced by the face of the family asked
  // for, as the check-box labels of the text watermark dialog ask for a roman one.
  struct Fallback {
    const char16_t* face;
    BYTE pitchAndFamily;
    const char16_t* chosen;
  } fallbacks[] = {
      {u"MS Shell Dlg(8)", FF_ROMAN, u"Times New Roman"},
      {u"No Such Face", FF_SWISS | VARIABLE_PITCH, u"Arial"},
      {u"No Such Face", FF_MODERN, u"Courier New"},
      {u"No Such Face", FIXED_PITCH, u"Courier New"},
      {u"", FF_ROMAN, u"Times New Roman"},
      {u"", DEFAULT_PITCH | FF_DONTCARE, u"Arial"},
  };
  for (const Fallback& k : fallbacks) {
    HFONT asked = CreateFontW(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, k.pitchAndFamily, k.face);
    HFONT real = CreateFontW(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, k.chosen);
    WCHAR name[LF_FACESIZE] = {};
    SelectObject(dc, asked);
    GetTextFaceW(dc, LF_FACESIZE, name);
    GetTextExtentPoint32W(dc, u"Bold label", 10, &a);
    SelectObject(dc, real);
    GetTextExtentPoint32W(dc, u"Bold label", 10, &b);
    EXPECT_EQ(std::u16string(name), k.chosen) << plat::Utf8(k.face) << " " << int(k.pitchAndFamily);
    EXPECT_EQ(a.cx, b.cx) << plat::Utf8(k.face) << " " << int(k.pitchAndFamily);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(asked);
    DeleteObject(real);
  }
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
}

// Watermark text: a font with an escapement, its record read back, its
// extent that of the unrotated text, and drawing clipped to the sheet.
TEST(GdiUi, RotatedWatermarkTextStaysInsideTheSheet) {
  LOGFONTW lf{};
  lf.lfHeight = -21;
  lf.lfWeight = FW_BOLD;
  lf.lfEscapement = 450;
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  lf.lfCharSet = ANSI_CHARSET;
  std::u16string face = u"Arial";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT rotated = CreateFontIndirectW(&lf);
  LOGFONTW back{};
  ASSERT_EQ(GetObjectW(rotated, sizeof back, &back), static_cast<int>(sizeof back));
  EXPECT_EQ(memcmp(&back, &lf, sizeof lf), 0);
  lf.lfEscapement = 0;
  HFONT upright = CreateFontIndirectW(&lf);

  Canvas c(117, 163);
  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, RGB(0x30, 0x30, 0x30));
  SIZE flat, turned;
  SelectObject(c.dc, upright);
  GetTextExtentPoint32W(c.dc, u"Confidential", 12, &flat);
  SelectObject(c.dc, rotated);
  GetTextExtentPoint32W(c.dc, u"Confidential", 12, &turned);
  EXPECT_EQ(flat.cx, turned.cx);
  EXPECT_EQ(flat.cy, turned.cy);

  // The sheet inside the outline; the text starts low enough to run up to the right.
  RECT sheet{4, 4, 114, 160};
  IntersectClipRect(c.dc, sheet.left, sheet.top, sheet.right, sheet.bottom);
  ASSERT_TRUE(ExtTextOutW(c.dc, 0, 120, ETO_CLIPPED, &sheet, u"Confidential", 12, nullptr));
  RECT ink = c.Ink();
  ASSERT_LT(ink.left, ink.right);
  EXPECT_GE(ink.left, sheet.left);
  EXPECT_GE(ink.top, sheet.top);
  EXPECT_LE(ink.right, sheet.right);
  EXPECT_LE(ink.bottom, sheet.bottom);
  // Forty-five degrees up: the ink is about as tall as it is wide.
  EXPECT_GT(ink.bottom - ink.top, (ink.right - ink.left) / 2);
  EXPECT_EQ(c.At(0, 120), 0xFFFFFFu);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(rotated);
  DeleteObject(upright);
}

// A bitmap watermark: loaded from its file, read back as a bottom-up 24-bit
// DIB, greyed and stretched over the sheet with SRCAND, so white leaves the
// sheet as it is.
TEST(GdiUi, BitmapFromAFileReadAsDib24AndStretchedWithSrcAnd) {
  std::string dir = plat::MachineRoot() + "/c/pictures";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(plat::img::WriteWholeFile(dir + "/logo.bmp", PictureBmp()));
  auto bmp = static_cast<HBITMAP>(
      LoadImageW(nullptr, u"C:\\pictures\\logo.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
  ASSERT_NE(bmp, nullptr);
  BITMAP bm;
  ASSERT_EQ(GetObjectW(bmp, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmHeight, 2);

  Canvas c(6, 4, 0xC0C0C0);
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), bm.bmWidth, bm.bmHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<BYTE> bits(plat::img::DibStride(3, 24) * 2);
  ASSERT_EQ(GetDIBits(c.dc, bmp, 0, 2, bits.data(), &bi, DIB_RGB_COLORS), 2);
  // Bottom-up: the first row in memory is the picture's lower row (yellow, black, white).
  EXPECT_EQ(bits[0], 0x00);
  EXPECT_EQ(bits[1], 0xFF);
  EXPECT_EQ(bits[2], 0xFF);
  for (size_t row = 0; row < 2; ++row)
    for (size_t x = 0; x < 3; ++x) {
      BYTE* p = bits.data() + row * plat::img::DibStride(3, 24) + x * 3;
      BYTE g = static_cast<BYTE>((74 * p[0] + 155 * p[1] + 27 * p[2]) >> 8);
      p[0] = p[1] = p[2] = g;
    }
  ASSERT_EQ(StretchDIBits(c.dc, 0, 0, 6, 4, 0, 0, 3, 2, bits.data(), &bi, DIB_RGB_COLORS, SRCAND), 2);
  EXPECT_EQ(c.At(5, 3), 0xC0C0C0u);        // white, right of the lower row
  EXPECT_EQ(c.At(2, 3), 0x000000u);        // black
  EXPECT_EQ(c.At(0, 0), 0x1A1A1Au & 0xC0C0C0u);  // red greyed: (27 * 255) >> 8 = 26
  DeleteObject(bmp);
}

}  // namespace
