// GDI+ images and OLE pictures: GIF frames and delays, PNG with alpha drawn
// through a Graphics (also with gamma), JPEG, images from resources through
// global-memory streams, and refusal of damaged image data.
#include <gtest/gtest.h>
#include <gdiplus.h>
#include <plat/machine.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>


#include "gdi_canvas.h"
#include "gdi_gif_writer.h"
#include "gdi_jpeg_writer.h"
#include "gdi_image.h"
#include "res_module.h"

using namespace Gdiplus;

namespace {

struct GdiplusSession {
  ULONG_PTR token = 0;
  GdiplusSession() {
    GdiplusStartupInput in;
    EXPECT_EQ(GdiplusStartup(&token, &in, nullptr), Ok);
  }
  ~GdiplusSession() { GdiplusShutdown(token); }
};

// A 4 x 4 GIF of three frames: red, then green, then a blue frame whose left
// half is transparent; delays 10, 20 and 30 hundredths of a second.
std::vector<BYTE> ThreeFrameGif() {
  GifWriter gif(4, 4, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}, 3);
  for (int f = 0; f < 3; ++f) {
    gif.Control(DISPOSE_DO_NOT, 10 * (f + 1), f == 2 ? 3 : NO_TRANSPARENT_COLOR);
    std::vector<GifPixelType> pixels(16);
    for (int i = 0; i < 16; ++i) pixels[i] = static_cast<GifPixelType>(f == 2 && i % 4 < 2 ? 3 : f);
    gif.Image(0, 0, 4, 4, pixels);
  }
  return gif.Finish();
}

IStream* StreamOver(const std::vector<BYTE>& bytes) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  memcpy(GlobalLock(g), bytes.data(), bytes.size());
  GlobalUnlock(g);
  IStream* s = nullptr;
  EXPECT_EQ(CreateStreamOnHGlobal(g, TRUE, &s), S_OK);
  return s;
}

TEST(Gdiplus, RefusesImagesBeforeStartup) {
  std::vector<BYTE> gif = ThreeFrameGif();
  IStream* s = StreamOver(gif);
  Bitmap b(s);
  EXPECT_EQ(b.GetLastStatus(), GdiplusNotInitialized);
  s->Release();
}

TEST(Gdiplus, GifFramesDelaysAndActiveFrame) {
  GdiplusSession session;
  std::vector<BYTE> gif = ThreeFrameGif();
  IStream* s = StreamOver(gif);
  Bitmap b(s);
  s->Release();
  ASSERT_EQ(b.GetLastStatus(), Ok);
  EXPECT_EQ(b.GetWidth(), 4u);
  EXPECT_EQ(b.GetHeight(), 4u);
  ASSERT_EQ(b.GetFrameDimensionsCount(), 1u);
  GUID dim;
  b.GetFrameDimensionsList(&dim, 1);
  EXPECT_TRUE(dim == FrameDimensionTime);
  EXPECT_EQ(b.GetFrameCount(&FrameDimensionTime), 3u);
  UINT size = b.GetPropertyItemSize(PropertyTagFrameDelay);
  ASSERT_EQ(size, sizeof(PropertyItem) + 12);
  std::vector<BYTE> buf(size);
  auto* item = reinterpret_cast<PropertyItem*>(buf.data());
  ASSERT_EQ(b.GetPropertyItem(PropertyTagFrameDelay, size, item), Ok);
  EXPECT_EQ(item->type, PropertyTagTypeLong);
  ASSERT_EQ(item->length, 12u);
  LONG delays[3];
  memcpy(delays, item->value, 12);
  EXPECT_EQ(delays[0], 10);
  EXPECT_EQ(delays[1], 20);
  EXPECT_EQ(delays[2], 30);

  Color c;
  b.GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), 0xFFFF0000u);
  ASSERT_EQ(b.SelectActiveFrame(&FrameDimensionTime, 2), Ok);
  b.GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), 0xFF00FF00u);  // transparent there: the green frame shows through
  b.GetPixel(3, 0, &c);
  EXPECT_EQ(c.GetValue(), 0xFF0000FFu);
  EXPECT_EQ(b.SelectActiveFrame(&FrameDimensionTime, 3), InvalidParameter);
  EXPECT_EQ(b.GetPropertyItemSize(PropertyTagLoopCount), 0u);
}

TEST(Gdiplus, PngWithAlphaDrawnOnADcWithAndWithoutGamma) {
  GdiplusSession session;
  std::string dir = plat::MachineRoot() + "/c/img";
  std::filesystem::create_directories(dir);
  plat::img::Image im{2, 1, {0x80000000u, 0xFF000000u}, true};  // half-transparent and opaque black
  std::vector<BYTE> png;
  ASSERT_TRUE(plat::img::EncodePng(im, &png));
  ASSERT_TRUE(plat::img::WriteWholeFile(dir + "/btn.png", png));
  Bitmap b(u"C:\\img\\btn.png");
  ASSERT_EQ(b.GetLastStatus(), Ok);
  EXPECT_EQ(b.GetPixelFormat(), PixelFormat32bppARGB);

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(4, 1, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  RECT all{0, 0, 4, 1};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  Graphics g(dc);
  ASSERT_EQ(g.DrawImage(&b, Rect(0, 0, 2, 1), 0, 0, 2, 1, UnitPixel), Ok);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(127, 127, 127));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(255, 255, 255));

  // Gamma 0.4 washes the image out: a mid gray becomes much lighter.
  Bitmap gray(1, 1);
  gray.SetPixel(0, 0, Color(255, 128, 128, 128));
  ImageAttributes washed;
  washed.SetGamma(0.4f);
  g.DrawImage(&gray, Rect(3, 0, 1, 1), 0, 0, 1, 1, UnitPixel, &washed);
  EXPECT_GT(GetRValue(GetPixel(dc, 3, 0)), 190);

  HBITMAP h = nullptr;
  ASSERT_EQ(b.GetHBITMAP(Color(255, 255, 255, 255), &h), Ok);
  BITMAP bm;
  GetObjectW(h, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 2);
  DeleteObject(h);
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);

  Bitmap missing(u"C:\\img\\missing.png");
  EXPECT_EQ(missing.GetLastStatus(), FileNotFound);
}

// A stretched or shrunk draw takes, for destination column i, source
// column sx + i * sw / w (rounded down), whatever the ratio.
TEST(Gdiplus, ScaledDrawsTakeTheSourceColumnOfEachDestinationColumn) {
  GdiplusSession session;
  Bitmap source(9, 1);
  for (int x = 0; x < 9; ++x) source.SetPixel(x, 0, Color(255, static_cast<BYTE>(10 * x), 0, 0));
  struct Case {
    int w, sx, sw;
  } cases[] = {{3, 1, 7}, {5, 1, 7}, {7, 1, 7}, {16, 1, 7}, {17, 0, 9}, {2, 0, 9}, {4, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.w) + " from " + std::to_string(c.sx) + "+" + std::to_string(c.sw));
    Canvas canvas(20, 1);
    Graphics g(canvas.dc);
    ASSERT_EQ(g.DrawImage(&source, Rect(1, 0, c.w, 1), c.sx, 0, c.sw, 1, UnitPixel), Ok);
    EXPECT_EQ(canvas.At(0, 0), 0xFFFFFFu);
    for (int i = 0; i < c.w; ++i)
      EXPECT_EQ(canvas.At(1 + i, 0), static_cast<uint32_t>(10 * (c.sx + i * c.sw / c.w)) << 16) << "column " << i;
    EXPECT_EQ(canvas.At(1 + c.w, 0), 0xFFFFFFu);
  }
}

TEST(Gdiplus, JpegDecodes) {
  GdiplusSession session;
  // An 8 x 8 mid-gray JPEG written with libjpeg.
  std::vector<BYTE> bytes = GrayJpeg(8, 8, 128);
  IStream* s = StreamOver(bytes);
  Bitmap b(s);
  s->Release();
  ASSERT_EQ(b.GetLastStatus(), Ok);
  EXPECT_EQ(b.GetWidth(), 8u);
  Color px;
  b.GetPixel(4, 4, &px);
  EXPECT_NEAR(px.GetR(), 128, 3);
  GUID fmt;
  b.GetRawFormat(&fmt);
  EXPECT_TRUE(fmt == ImageFormatJPEG);
}

// The steps a resource-backed GDI+ bitmap takes: find, load, copy into a
// movable global block, a stream over it, the bitmap from the stream; then
// drawn through a Graphics on a DC, as is a bitmap made from a bitmap resource.
TEST(Gdiplus, PngResourceThroughAGlobalStream) {
  GdiplusSession session;
  std::string path = plat::MachineRoot() + "/skin.vxres";
  std::string error;
  ASSERT_TRUE(plat::res::CompileModule(std::string(VX_TEST_FIXTURE_DIR) + "/res_basic.rc", path, &error)) << error;
  HMODULE m = plat::res::OpenModule(path);
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(12035), u"PNG");
  ASSERT_NE(r, nullptr);
  DWORD size = SizeofResource(m, r);
  const void* data = LockResource(LoadResource(m, r));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  void* p = GlobalLock(block);
  memcpy(p, data, size);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &s), S_OK);
  Bitmap* b = Bitmap::FromStream(s);
  s->Release();
  ASSERT_EQ(b->GetLastStatus(), Ok);
  EXPECT_EQ(b->GetWidth(), 2u);
  EXPECT_EQ(b->GetHeight(), 2u);
  Color c;
  b->GetPixel(0, 1, &c);
  EXPECT_EQ(c.GetValue(), 0xFF0000FFu);

  // Drawn at its own size at the origin of a DC, as an image button paints
  // itself, and from the same bitmap drawn 2:1 with its source rectangle.
  Canvas canvas(6, 2, 0x000000);
  HDC dc = canvas.dc;
  {
    Graphics g(dc);
    ASSERT_EQ(g.GetLastStatus(), Ok);
    ASSERT_EQ(g.DrawImage(b, Rect(0, 0, 2, 2), 0, 0, 2, 2, UnitPixel), Ok);
    ASSERT_EQ(g.DrawImage(b, Rect(2, 0, 4, 2), 0, 1, 2, 1, UnitPixel), Ok);  // the lower row, twice as wide
  }
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(GetPixel(dc, 3, y), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 4, y), RGB(255, 255, 255));
  }
  delete b;
  GlobalUnlock(block);
  GlobalFree(block);

  Bitmap fromRes(m, MAKEINTRESOURCEW(101));  // the gray bitmap resource
  ASSERT_EQ(fromRes.GetLastStatus(), Ok);
  EXPECT_EQ(fromRes.GetWidth(), 4u);
  {
    Graphics g(dc);
    ASSERT_EQ(g.DrawImage(&fromRes, Rect(0, 0, 4, 2), 0, 0, 4, 2, UnitPixel), Ok);
  }
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(85, 85, 85));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(170, 170, 170));
  plat::res::CloseModule(m);
}

TEST(OlePicture, LoadsAndRendersBottomUp) {
  std::vector<BYTE> gif = ThreeFrameGif();
  IStream* s = StreamOver(gif);
  IPicture* pic = nullptr;
  ASSERT_EQ(OleLoadPicture(s, static_cast<LONG>(gif.size()), FALSE, IID_IPicture, reinterpret_cast<void**>(&pic)), S_OK);
  s->Release();
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  pic->get_Width(&w);
  pic->get_Height(&h);
  EXPECT_EQ(w, 106);  // 4 pixels at 96 per inch, in hundredths of a millimetre
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(8, 8, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  ASSERT_EQ(pic->Render(dc, 0, 0, 8, 8, 0, h, w, -h, nullptr), S_OK);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));  // the first frame
  EXPECT_EQ(GetPixel(dc, 7, 7), RGB(255, 0, 0));
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  EXPECT_EQ(pic->Release(), 0u);

  std::vector<BYTE> junk = {'G', 'I', 'F', '8', '9', 'a', 1};
  IStream* bad = StreamOver(junk);
  EXPECT_EQ(OleLoadPicture(bad, 0, FALSE, IID_IPicture, reinterpret_cast<void**>(&pic)), CTL_E_INVALIDPICTURE);
  EXPECT_EQ(pic, nullptr);
  bad->Release();
}

TEST(OlePicture, GlobalStreamReadWriteSeek) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("abcdef", 6, &n), S_OK);
  EXPECT_EQ(n, 6u);
  LARGE_INTEGER to;
  to.QuadPart = 2;
  ULARGE_INTEGER pos;
  s->Seek(to, STREAM_SEEK_SET, &pos);
  EXPECT_EQ(pos.QuadPart, 2u);
  char buf[8] = {};
  s->Read(buf, 8, &n);
  EXPECT_EQ(n, 4u);
  EXPECT_STREQ(buf, "cdef");
  STATSTG st;
  s->Stat(&st, STATFLAG_NONAME);
  EXPECT_EQ(st.cbSize.QuadPart, 6u);
  HGLOBAL g = nullptr;
  EXPECT_EQ(GetHGlobalFromStream(s, &g), S_OK);
  EXPECT_GE(GlobalSize(g), 6u);
  to.QuadPart = -1;
  EXPECT_NE(s->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(s->Release(), 0u);
}

// Each frame is composed over what the previous frame's disposal left, and
// an interlaced frame's lines land on their own rows.
TEST(GifDecode, FramesComposeByDisposalAndInterlace) {
  const std::vector<GifColorType> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  const uint32_t argb[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  struct Case {
    int disposal;
    bool interlaced;
    uint32_t left;  // what the second frame shows where it does not draw
  } cases[] = {
      {DISPOSE_DO_NOT, false, argb[0]},
      {DISPOSE_DO_NOT, true, argb[0]},
      {DISPOSE_BACKGROUND, true, 0},
      {DISPOSE_PREVIOUS, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposal " << c.disposal << " interlaced " << c.interlaced);
    // A red 4 x 8 frame, then a 2 x 8 one on the right whose rows cycle
    // through green, blue and white.
    GifWriter gif(4, 8, colours);
    gif.Control(c.disposal, 5, NO_TRANSPARENT_COLOR);
    gif.Image(0, 0, 4, 8, std::vector<GifPixelType>(32, 0));
    std::vector<GifPixelType> rows(16);
    for (int i = 0; i < 16; ++i) rows[i] = static_cast<GifPixelType>(1 + (i / 2) % 3);
    gif.Control(DISPOSE_DO_NOT, 5, NO_TRANSPARENT_COLOR);
    gif.Image(2, 0, 2, 8, rows, c.interlaced);
    std::vector<BYTE> bytes = gif.Finish();
    plat::img::GifFrames frames;
    std::string error;
    ASSERT_TRUE(plat::img::DecodeGif(bytes.data(), bytes.size(), &frames, &error)) << error;
    ASSERT_EQ(frames.frames.size(), 2u);
    const plat::img::Image& second = frames.frames[1];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(second.At(x, y), x < 2 ? c.left : argb[1 + y % 3]) << x << "," << y;
  }
}

std::vector<BYTE> FromHex(const char* hex) {
  std::vector<BYTE> out;
  for (const char* p = hex; p[0] && p[1]; p += 2) out.push_back(static_cast<BYTE>(std::stoi(std::string(p, 2), nullptr, 16)));
  return out;
}

// A GIF of `frames` 1 x 1 frames on a width x height screen.
std::vector<BYTE> DotFrames(int width, int height, int frames) {
  GifWriter gif(width, height, {{0, 0, 0}, {255, 255, 255}});
  for (int f = 0; f < frames; ++f) gif.Image(0, 0, 1, 1, {1});
  return gif.Finish();
}

// The logical screen is a canvas every frame keeps whole: a screen larger
// than a picture can show, or more frames than the memory they may take
// holds, fail the load with a message before that memory is asked for.
TEST(GifDecode, ScreensAndFramesBeyondAPictureAreRefused) {
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    const char* error;  // null: loads
  } cases[] = {
      {"82 bytes, 8961 x 16129 screen",
       FromHex("4749463839610123013f800000000000ff24ff21ff0b4e45545343415045322e30030100000021f90408050000002c00000000010005"
               "0000040c0a00000021fe03612c00000000010001000102024403003b"),
       "GIF screen too large to show"},
      {"32 bytes, 13824 x 14662 screen", FromHex("474946383961003646390000ff2c000000000100010200000000000000870000"),
       "GIF screen too large to show"},
      {"the largest screen", DotFrames(2048, 2048, 1), nullptr},
      {"one column more", DotFrames(2049, 2048, 1), "GIF screen too large to show"},
      {"a frame more than the frames may hold", DotFrames(2048, 2048, 17), "GIF frames too large to keep"},
      {"many frames of a small screen", DotFrames(512, 512, 257), "GIF frames too large to keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::img::GifFrames frames;
    std::string error;
    const bool loaded = plat::img::DecodeGif(c.bytes.data(), c.bytes.size(), &frames, &error);
    if (!c.error) {
      EXPECT_TRUE(loaded) << error;
      continue;
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(error, c.error);
  }
}

// Damaged image bytes are refused, never read out of bounds.
TEST(Gdiplus, DamagedImagesAreRefused) {
  GdiplusSession session;
  std::vector<BYTE> gif = ThreeFrameGif();
  plat::img::Image im{3, 3, std::vector<uint32_t>(9, 0xFF336699u), false};
  std::vector<BYTE> png;
  ASSERT_TRUE(plat::img::EncodePng(im, &png));
  std::mt19937 rng(77);
  for (const std::vector<BYTE>* good : {&gif, &png}) {
    for (int i = 0; i < 300; ++i) {
      std::vector<BYTE> b = *good;
      if (i % 3 == 0) b.resize(rng() % b.size());
      else
        for (int k = 0; k < 3; ++k) b[rng() % b.size()] = static_cast<BYTE>(rng());
      if (b.empty()) continue;
      IStream* s = StreamOver(b);
      Bitmap bm(s);
      s->Release();
      if (bm.GetLastStatus() == Ok) {
        EXPECT_GT(bm.GetWidth(), 0u);
      }
    }
  }
  std::vector<BYTE> text = {'h', 'e', 'l', 'l', 'o'};
  IStream* s = StreamOver(text);
  Bitmap bm(s);
  s->Release();
  EXPECT_EQ(bm.GetLastStatus(), UnknownImageFormat);
}

// A 32-bit DIB with bit fields takes its masks from where its header keeps
// them: after a 40-byte header, inside a larger one (from its byte 40 on),
// read from a BMP file or given to GDI. Swapped masks show whether they
// were read: 0x00112233 is then red 0x33, green 0x22, blue 0x11. A file
// that ends with its pixels, and a header given alone, leave nothing after
// a larger header to read.
TEST(Gdiplus, BitFieldMasksComeFromTheirPlaceInTheHeader) {
  GdiplusSession session;
  for (uint32_t headerSize : {40u, 52u, 56u, 108u, 124u}) {
    SCOPED_TRACE(headerSize);
    const uint32_t masks[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
    const uint32_t pixels[2] = {0x00112233, 0x00AABBCC};
    std::vector<BYTE> header(headerSize, 0);
    const uint32_t fields[] = {headerSize, 2, 1};
    memcpy(header.data(), fields, sizeof fields);
    const uint16_t planesBits[] = {1, 32};
    memcpy(header.data() + 12, planesBits, sizeof planesBits);
    const uint32_t compression = BI_BITFIELDS;
    memcpy(header.data() + 16, &compression, 4);
    std::vector<BYTE> after;  // what follows the header before the pixels
    if (headerSize >= 52)
      memcpy(header.data() + 40, masks, sizeof masks);
    else
      after.assign(reinterpret_cast<const BYTE*>(masks), reinterpret_cast<const BYTE*>(masks) + sizeof masks);
    const uint32_t offBits = 14 + headerSize + static_cast<uint32_t>(after.size());
    const uint32_t fileSize = offBits + sizeof pixels;
    std::vector<BYTE> file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    memcpy(file.data() + 2, &fileSize, 4);
    memcpy(file.data() + 10, &offBits, 4);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), after.begin(), after.end());
    file.insert(file.end(), reinterpret_cast<const BYTE*>(pixels), reinterpret_cast<const BYTE*>(pixels) + sizeof pixels);
    IStream* s = StreamOver(file);
    Bitmap bm(s);
    s->Release();
    ASSERT_EQ(bm.GetLastStatus(), Ok);
    Color c;
    ASSERT_EQ(bm.GetPixel(0, 0, &c), Ok);
    EXPECT_EQ(c.GetValue(), 0xFF332211u);
    ASSERT_EQ(bm.GetPixel(1, 0, &c), Ok);
    EXPECT_EQ(c.GetValue(), 0xFFCCBBAAu);
    // GDI draws a 32-bit DIB with the standard masks whatever it gives:
    // only where it reads them matters here.
    std::vector<BYTE> info = header;
    info.insert(info.end(), after.begin(), after.end());
    Canvas canvas(2, 1);
    EXPECT_EQ(StretchDIBits(canvas.dc, 0, 0, 2, 1, 0, 0, 2, 1, pixels, reinterpret_cast<const BITMAPINFO*>(info.data()),
                            DIB_RGB_COLORS, SRCCOPY),
              1);
  }
}

}  // namespace
