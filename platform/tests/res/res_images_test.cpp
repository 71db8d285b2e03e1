// Images from resource modules and files, and modules loaded through
// LoadLibraryExW: bitmaps, icons, cursors, strings and version blocks.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "gdi_image.h"
#include "res_module.h"

namespace {

std::string Fixture(const char* name) { return std::string(VX_TEST_FIXTURE_DIR) + "/" + name; }

// The basic fixture compiled onto drive C: of the machine as C:\res\lang.dll.
std::string CompileOntoC() {
  std::string dir = plat::MachineRoot() + "/c/res";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/lang.dll";
  std::string error;
  // EXPECT and not ASSERT, because a fatal assertion cannot leave a function that returns a value.
  // After a failed compile the path is still returned, and the callers' own check on the module
  // handle stops the test.
  EXPECT_TRUE(plat::res::CompileModule(Fixture("res_basic.rc"), path, &error)) << error;
  return path;
}

COLORREF PixelOf(HBITMAP b, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  COLORREF c = GetPixel(dc, x, y);
  // GDI does not delete a bitmap that is still selected into a DC. Putting the old one back lets
  // the caller delete b afterwards.
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

TEST(ResImages, BitmapsFromAModule) {
  HMODULE m = plat::res::OpenModule(CompileOntoC());
  ASSERT_NE(m, nullptr);
  HBITMAP b = LoadBitmapW(m, MAKEINTRESOURCEW(101));
  ASSERT_NE(b, nullptr);
  BITMAP bm;
  GetObjectW(b, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmBits, nullptr);  // a device bitmap
  // The gray map: 0 85 170 255 over 255 170 85 0.
  EXPECT_EQ(PixelOf(b, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(PixelOf(b, 1, 0), RGB(85, 85, 85));
  EXPECT_EQ(PixelOf(b, 3, 0), RGB(255, 255, 255));
  // Row 1 runs the other way from row 0, so rows taken in the wrong vertical order would fail both
  // here and at (0, 0).
  EXPECT_EQ(PixelOf(b, 0, 1), RGB(255, 255, 255));
  DeleteObject(b);

  auto dib = static_cast<HBITMAP>(LoadImageW(m, u"title", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(dib, nullptr);
  DIBSECTION ds;
  // GetObjectW returns the number of bytes it filled. It fills a whole DIBSECTION only for a DIB
  // section; a device bitmap gives just the BITMAP part.
  ASSERT_EQ(GetObjectW(dib, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBmih.biBitCount, 24);
  EXPECT_NE(ds.dsBm.bmBits, nullptr);
  EXPECT_EQ(PixelOf(dib, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(dib, 0, 1), RGB(0, 0, 255));
  DeleteObject(dib);

  // Asking for 8 x 4 doubles the 4 x 2 map, so column 7 comes from source column 3, which is 255.
  auto big = static_cast<HBITMAP>(LoadImageW(m, MAKEINTRESOURCEW(101), IMAGE_BITMAP, 8, 4, 0));
  ASSERT_NE(big, nullptr);
  GetObjectW(big, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 8);
  EXPECT_EQ(PixelOf(big, 7, 0), RGB(255, 255, 255));
  DeleteObject(big);

  // Bitmaps do exist in this module, so the error must speak of the name and not of the type.
  EXPECT_EQ(LoadBitmapW(m, MAKEINTRESOURCEW(102)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  plat::res::CloseModule(m);
}

TEST(ResImages, BitmapAndIconFromFiles) {
  std::string dir = plat::MachineRoot() + "/c/img";
  std::filesystem::create_directories(dir);
  plat::img::Image im;
  im.width = 3;
  im.height = 2;
  // Rows run from the top, three pixels each: pixel (2, 1) is index 1 * 3 + 2 = 5, 0xFF808080,
  // hence RGB(128, 128, 128) below.
  im.argb = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
  std::vector<BYTE> dib = plat::img::ImageToPackedDib(im);
  // The file header takes 14 bytes and the info header 40, so the pixels start at byte 54 and no
  // colour table lies between.
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(14 + dib.size()), 0, 0, 14 + 40};
  {
    // The inner block closes the stream, so all bytes are in the file before LoadImageW opens it.
    std::ofstream out(dir + "/logo.bmp", std::ios::binary);
    out.write(reinterpret_cast<const char*>(&fh), sizeof fh);
    out.write(reinterpret_cast<const char*>(dib.data()), static_cast<std::streamsize>(dib.size()));
  }
  // The path differs in case from the img/logo.bmp written above, so the lookup has to ignore
  // case.
  auto b = static_cast<HBITMAP>(
      LoadImageW(nullptr, u"C:\\IMG\\Logo.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(PixelOf(b, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(b, 2, 1), RGB(128, 128, 128));
  DeleteObject(b);
  EXPECT_EQ(LoadImageW(nullptr, u"C:\\img\\none.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  // A file that is not a bitmap is refused.
  std::ofstream(dir + "/bad.bmp") << "BMxx";
  // The file has the right first two letters but ends after four bytes, so a matching signature
  // alone must not be enough.
  EXPECT_EQ(LoadImageW(nullptr, u"C:\\img\\bad.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);

  // An .ico file with one 32-bit image: a DIB of twice the height and an AND mask.
  std::vector<BYTE> img = plat::img::ImageToPackedDib(plat::img::Image{2, 2, {0x80FF0000, 0xFF00FF00, 0, 0xFF0000FF}, true});
  // Byte 8 of the info header is biHeight. Two colour rows plus two mask rows give 4.
  LONG h2 = 4;
  memcpy(img.data() + 8, &h2, 4);
  // Mask rows hold one bit per pixel, padded to four bytes, so two rows take 8 bytes. All bits are
  // zero.
  img.resize(img.size() + 4 * 2, 0);
  std::vector<BYTE> ico = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 32, 0};
  // The image follows the 6-byte header and one 16-byte entry, so its offset is 22. The 14 bytes
  // above and these two fields make up that length.
  uint32_t size = static_cast<uint32_t>(img.size()), off = 22;
  ico.insert(ico.end(), reinterpret_cast<BYTE*>(&size), reinterpret_cast<BYTE*>(&size) + 4);
  ico.insert(ico.end(), reinterpret_cast<BYTE*>(&off), reinterpret_cast<BYTE*>(&off) + 4);
  ico.insert(ico.end(), img.begin(), img.end());
  {
    std::ofstream out(dir + "/app.ico", std::ios::binary);
    out.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
  }
  auto icon = static_cast<HICON>(LoadImageW(nullptr, u"C:\\img\\app.ico", IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(icon, nullptr);
  ICONINFO ii;
  ASSERT_TRUE(GetIconInfo(icon, &ii));
  BITMAP bm;
  GetObjectW(ii.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 2);
  // The transparent pixel (alpha 0) is set in the mask.
  EXPECT_EQ(PixelOf(ii.hbmMask, 0, 1), RGB(255, 255, 255));
  // The file's mask bits were all zero, so the white pixel checked above can only come from its
  // alpha; this opaque one stays black.
  EXPECT_EQ(PixelOf(ii.hbmMask, 1, 1), RGB(0, 0, 0));
  // GetIconInfo hands out new bitmaps that the caller owns, so they are deleted separately from
  // the icon.
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST(ResImages, IconsAndStockCursors) {
  HMODULE m = plat::res::OpenModule(CompileOntoC());
  ASSERT_NE(m, nullptr);
  HICON icon = LoadIconW(m, MAKEINTRESOURCEW(1));
  ASSERT_NE(icon, nullptr);
  ICONINFO ii;
  ASSERT_TRUE(GetIconInfo(icon, &ii));
  EXPECT_TRUE(ii.fIcon);
  EXPECT_EQ(PixelOf(ii.hbmColor, 0, 0), RGB(255, 0, 0));
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  // Drawn at 16 x 16 the icon covers that square.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(20, 20, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  ASSERT_TRUE(DrawIconEx(dc, 2, 2, icon, 16, 16, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 0, 0));
  // The square starts at 2 and is 16 wide, so 17 is its last pixel and 18 lies just outside.
  EXPECT_EQ(GetPixel(dc, 17, 17), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 18, 18), RGB(0, 0, 0));
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  DestroyIcon(icon);

  EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
  EXPECT_NE(LoadCursorW(nullptr, IDC_HAND), nullptr);
  EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), LoadCursorW(nullptr, IDC_ARROW));  // shared
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(5)), nullptr);
  EXPECT_NE(LoadIconW(nullptr, IDI_APPLICATION), nullptr);
  EXPECT_EQ(LoadIconW(m, MAKEINTRESOURCEW(9)), nullptr);
  plat::res::CloseModule(m);
}

TEST(ResImages, ModulesLoadedAsDataFilesAnswerResourceCallsAndVersionQueries) {
  CompileOntoC();
  HMODULE m = LoadLibraryExW(u"C:\\res\\lang.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(m, nullptr);
  WCHAR buf[64];
  EXPECT_EQ(LoadStringW(m, 106, buf, 64), 5);
  EXPECT_EQ(std::u16string(buf), u"Basic");
  EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(101), RT_DIALOG), nullptr);
  plat::res::DialogTemplate t;
  std::string error;
  EXPECT_TRUE(plat::res::LoadDialogTemplate(m, plat::res::ResName::Id(101), &t, &error)) << error;
  EXPECT_EQ(t.items.size(), 6u);
  HBITMAP b = LoadBitmapW(m, MAKEINTRESOURCEW(101));
  EXPECT_NE(b, nullptr);
  DeleteObject(b);
  EXPECT_TRUE(FreeLibrary(m));

  DWORD handle = 0;
  // The version calls take a path and not a handle, so they work after the module has been freed.
  DWORD size = GetFileVersionInfoSizeW(u"C:\\res\\lang.dll", &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(u"C:\\res\\lang.dll", 0, size, block.data()));
  LPVOID value = nullptr;
  UINT len = 0;
  // The key joins language 0409 and code page 04b0 in hex. The value returned points into block,
  // which must outlive it.
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\ProductVersion", &value, &len));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"9, 0, 0, 0");
}

}  // namespace
