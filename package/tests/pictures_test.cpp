// Every picture of every resource module the disc carries: the driver's
// language and bitmap DLLs, the installer's and uninstaller's language and
// image modules and the programs' own resources (the installer, the
// uninstall build, the prompt, the wireless tool and the splash). No picture
// is a flat fill, and no picture is a copy of another one under another id.
#include <gdiplus.h>
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gdiplus_bitmap.h"
#include "painted_pixels.h"
#include "res_module.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
  std::string where;  // module file (from the disc's root), type, and id or name
  std::string name;   // the resource's id ("#129") or name
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
};

std::vector<uint32_t> DibPixels(HBITMAP bitmap, int* width, int* height) {
  const plat::gdi::WindowPixels px = plat::uitest::BitmapPixels(bitmap);
  *width = px.width, *height = px.height;
  return std::vector<uint32_t>(px.rgb.begin(), px.rgb.end());
}

// The pictures of one module: bitmaps, icons, and the PNG, JPEG and GIF
// images (the first frame of an animation), with transparent pixels as
// white, as the pages' backgrounds show them.
std::vector<Picture> PicturesOf(const fs::path& file, const std::string& name) {
  std::vector<Picture> out;
  std::string error;
  auto module = plat::res::Module::Load(file.string(), &error);
  if (!module) return out;
  HMODULE handle = plat::res::OpenModule(file.string(), &error);
  if (!handle) return out;
  std::set<std::pair<std::string, std::string>> seen;
  for (const plat::res::ResEntry& e : module->Entries()) {
    Picture p;
    p.name = e.name.ToString();
    const LPCWSTR resource = e.name.isId ? MAKEINTRESOURCEW(e.name.id) : reinterpret_cast<LPCWSTR>(e.name.name.c_str());
    const std::string type = e.type.isId ? std::to_string(e.type.id) : plat::Utf8(e.type.name);
    if (!seen.insert({type, p.name}).second) continue;  // another language of the same picture
    p.where = name + " " + (e.type.isId ? (e.type.id == 2 ? "BITMAP" : "ICON") : type) + " " + p.name;
    if (e.type.isId && e.type.id == 2) {
      HBITMAP b = LoadBitmapW(handle, resource);
      p.rgb = DibPixels(b, &p.width, &p.height);
      DeleteObject(b);
    } else if (e.type.isId && e.type.id == 14) {
      HICON icon = static_cast<HICON>(LoadImageW(handle, resource, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
      ICONINFO info{};
      if (icon && GetIconInfo(icon, &info)) {
        p.rgb = DibPixels(info.hbmColor, &p.width, &p.height);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
      }
      if (icon) DestroyIcon(icon);
    } else if (!e.type.isId && (type == "PNG" || type == "JPG" || type == "GIF")) {
      CGdiPlusBitmapResource image;
      if (image.Load(resource, reinterpret_cast<LPCWSTR>(e.type.name.c_str()), handle)) {
        p.width = static_cast<int>(image.GetWidth()), p.height = static_cast<int>(image.GetHeight());
        for (int y = 0; y < p.height; ++y)
          for (int x = 0; x < p.width; ++x) {
            Gdiplus::Color c;
            image.m_pBitmap->GetPixel(x, y, &c);
            const unsigned a = c.GetA();
            auto over = [&](unsigned v) { return (v * a + 255 * (255 - a)) / 255; };
            p.rgb.push_back(over(c.GetR()) << 16 | over(c.GetG()) << 8 | over(c.GetB()));
          }
      }
    } else {
      continue;
    }
    out.push_back(std::move(p));
  }
  FreeLibrary(handle);
  return out;
}

bool IsResourceModule(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, 4) && std::string(magic, 4) == "VXRS";
}

TEST(DiscPictures, NoPictureIsAFlatFillOrACopyUnderAnotherId) {
  const fs::path disc = VX_PACKAGE_DIR;
  ASSERT_TRUE(fs::exists(disc / "autorun.exe.vxres")) << "the disc is laid out (target package)";
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  std::vector<Picture> all;
  std::set<std::string> modules;
  for (const auto& entry : fs::recursive_directory_iterator(disc)) {
    if (!entry.is_regular_file() || !IsResourceModule(entry.path())) continue;
    const std::string name = fs::relative(entry.path(), disc).generic_string();
    for (Picture& p : PicturesOf(entry.path(), name)) {
      modules.insert(name);
      all.push_back(std::move(p));
    }
  }
  Gdiplus::GdiplusShutdown(token);
  // The modules with pictures that the disc must carry, each looked at.
  for (const char* m : {"autorun.exe.vxres", "Wlan/wlanset.exe.vxres", "Driver/x64/ZX5531B7ResBmp.dll",
                        "Driver/x64/ZX5531B7enus.dll", "Driver/x64/ZX5531B7ar.dll", "Driver/x64/ZX5531B7Flipdlg.exe.vxres",
                        "Setup/Setup64.exe.vxres", "Setup/Bmprcx64.dll", "Uninstall/x64/remover.exe.vxres"})
    EXPECT_TRUE(modules.count(m)) << m << " carries no picture; modules with pictures: " << modules.size();

  // Alike pictures, by module: the pictures of one module are the ones a
  // program or page chooses among. (A right-to-left language DLL holds the
  // driver's pictures of sequences mirrored, so that one of them may equal
  // the bitmap DLL's picture of the mirrored choice under another id.)
  std::map<std::string, std::map<std::vector<uint32_t>, std::vector<const Picture*>>> alike;
  for (const Picture& p : all) {
    ASSERT_FALSE(p.rgb.empty()) << p.where << " cannot be read";
    std::set<uint32_t> colours(p.rgb.begin(), p.rgb.end());
    // The prompt's "TITLE" and "STEP" are no pictures but the tiles of the
    // pattern brushes behind its two texts: flat, so that they tile without
    // a seam at any size of the fields.
    const bool tile = p.where.rfind("Driver/x64/ZX5531B7Flipdlg.exe.vxres BITMAP ", 0) == 0 &&
                      (p.name == "TITLE" || p.name == "STEP");
    if (!tile) {
      EXPECT_GT(colours.size(), 2u) << p.where << " (" << p.width << "x" << p.height << ") is a flat fill";
    }
    std::vector<uint32_t> key = p.rgb;
    key.push_back(static_cast<uint32_t>(p.width));
    alike[p.where.substr(0, p.where.find(' '))][key].push_back(&p);
  }
  for (const auto& [module, byPixels] : alike)
    for (const auto& [pixels, same] : byPixels) {
      std::set<std::string> ids;
      std::string where;
      for (const Picture* p : same) ids.insert(p->name), where += "\n  " + p->where;
      EXPECT_EQ(ids.size(), 1u) << "one picture under " << ids.size() << " ids:" << where;
    }
  printf("%zu pictures in %zu modules\n", all.size(), modules.size());
}

}  // namespace
