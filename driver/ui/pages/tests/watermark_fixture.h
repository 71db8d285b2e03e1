// Pieces of the watermark tests: colour BMP files as image tools write them,
// and the watermark records the tests start from.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "devmode.h"

namespace wmfix {

// A BMP file of `bits` 24 (colour, pixel(x, y) gives 0x00RRGGBB, top-down
// coordinates) or 8 (a grey ramp, the red byte as the grey), with a 40-byte
// header, or a 12-byte core header when `core`.
inline std::string MakeColourBmp(int width, int height, int bits, bool core,
                                 const std::function<uint32_t(int, int)>& pixel) {
  // An 8-bit file carries a palette of 256 entries and a 24-bit file carries none, so the pixel
  // offset depends on both choices: 14 + 40 = 54 for 24 bits with the long header, 14 + 40 + 1024
  // = 1078 for 8 bits with it, and 14 + 12 + 768 = 794 for 8 bits with the core header.
  const int entries = bits == 8 ? 256 : 0;
  const int entryBytes = core ? 3 : 4;
  const uint32_t header = core ? 12 : 40;
  const uint32_t offset = 14 + header + (uint32_t)(entries * entryBytes);
  // BMP rows are padded to whole 32-bit words. A row of 40 pixels at 24 bits is 960 bits, (960 +
  // 31) / 32 = 30 words, 120 bytes; a row of 2 pixels is 48 bits and takes 8 bytes, two of them
  // padding.
  const size_t stride = ((size_t)width * bits + 31) / 32 * 4;
  // The buffer starts as zeros, and the fields not written below rely on that: the reserved words,
  // the compression (zero is uncompressed), the resolution, the colour counts and the padding at
  // the end of the rows.
  std::string f(offset + stride * (size_t)height, '\0');
  // BMP numbers are little-endian; writing them byte by byte also avoids unaligned stores, since
  // the 32-bit fields start at offsets such as 2 and 10.
  auto put16 = [&](size_t at, uint32_t v) { f[at] = (char)v, f[at + 1] = (char)(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  f[0] = 'B', f[1] = 'M';
  put32(2, (uint32_t)f.size());
  put32(10, offset);
  put32(14, header);
  if (core) {
    // The core header holds width and height in 16 bits, so the plane count and the bit depth sit
    // at 22 and 24, four bytes earlier than in the 40-byte header. Sizes above 65535 do not fit
    // here.
    put16(18, (uint32_t)width), put16(20, (uint32_t)height), put16(22, 1), put16(24, (uint32_t)bits);
  } else {
    put32(18, (uint32_t)width), put32(22, (uint32_t)height), put16(26, 1), put16(28, (uint32_t)bits);
    put32(34, (uint32_t)(stride * (size_t)height));
  }
  // Entry i is the grey i, which makes a pixel's index its grey value. The step is 3 bytes with
  // the core header and 4 otherwise, where the fourth byte stays zero.
  for (int i = 0; i < entries; ++i) {
    char* e = &f[14 + header + (size_t)i * entryBytes];
    e[0] = e[1] = e[2] = (char)i;
  }
  for (int y = 0; y < height; ++y) {
    // A positive height means the rows are stored bottom-up, so row 0 of the picture goes last in
    // the file. With a height of 10, y = 0 lands in stored row 9 and y = 9 in stored row 0.
    char* row = &f[offset + stride * (size_t)(height - 1 - y)];
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixel(x, y);
      if (bits == 24) {
        // The file order is blue, green, red, the reverse of how 0x00RRGGBB reads. 0x00FF8000
        // becomes the bytes 00, 80, FF.
        row[3 * x] = (char)(p & 0xFF), row[3 * x + 1] = (char)((p >> 8) & 0xFF), row[3 * x + 2] = (char)(p >> 16);
      } else {
        row[x] = (char)(p >> 16);
      }
    }
  }
  return f;
}

// Clears the whole field before copying, so nothing of a longer earlier text stays behind the
// terminator and records can be compared byte by byte. At most count - 1 units are copied, which
// keeps the last one as the terminator; count is in WCHARs, not bytes, and must be at least 1.
inline void SetText(WCHAR* field, size_t count, const std::u16string& text) {
  memset(field, 0, count * sizeof(WCHAR));
  memcpy(field, text.data(), std::min(text.size(), count - 1) * sizeof(WCHAR));
}
// The field must be a real array: with a pointer, sizeof would give the size of the pointer and
// the text would be cut. The leading :: lets tests outside this namespace use the macro.
#define WMFIX_SET(field, text) ::wmfix::SetText(field, sizeof(field) / sizeof(WCHAR), text)

// "Confidential" as every user has it.
inline WatermarkRecord Confidential() {
  // The record starts zeroed, so what is not set here, such as the bitmap path and the bold flag,
  // is empty or 0. Tests use it both as the expected built-in and as the base for their own text
  // marks.
  WatermarkRecord r{};
  r.Index = 1;
  r.Type = 1;
  WMFIX_SET(r.Name, u"Confidential");
  WMFIX_SET(r.Text, u"Confidential");
  WMFIX_SET(r.FontName, u"Arial");
  r.FontSize = 114;
  r.Transparent = 1;
  r.Angle = 45;
  r.Position = 5;
  r.FontSet = 1;
  r.PositionX = r.PositionY = 50;
  r.Darkness = 1;
  return r;
}

// Index 3 is the first one free after the built-ins 0 to 2, so a test that stores other marks as
// well has to give them another index. The path is taken as it is, which lets a test name a file
// that does not exist.
inline WatermarkRecord BitmapMark(const std::u16string& path) {
  WatermarkRecord r{};
  r.Index = 3;
  r.Type = 2;
  WMFIX_SET(r.Name, u"Logo");
  WMFIX_SET(r.BitmapPath, path);
  r.FontSize = 72;
  r.Scale = 100;
  r.Position = 5;
  r.FontSet = 1;
  r.Darkness = 1;
  return r;
}

}  // namespace wmfix

#include "basic_page_fixture.h"

namespace wmfix {

// Builds the STRINGTABLE block of the language DLL. An id listed in `without` is left out
// entirely, not written as an empty string, so the driver meets a string that is really missing
// and has to show its placeholder or fall back.
inline std::string WatermarkStrings(const std::vector<int>& without) {
  const std::pair<int, const char*> strings[] = {
      {146, "(none)"},      {5025, "<New>"},        {2057, "Too many watermarks"}, {2058, "No bitmaps here"},
      {2066, "Bitmap gone"}, {2067, "Not with poster"}, {2040, "Bad name"},         {2045, "Bad bitmap path"},
      {2085, "Too large"},  {2086, "Not a BMP"},     {5010, "Name exists, store anyway?"},
      {225, "New text watermark"}, {227, "Edit text watermark"}, {226, "New bitmap watermark"},
      {273, "Edit bitmap watermark"}, {243, "24"}, {244, "36"}, {245, "44"}, {246, "54"}, {247, "72"},
      {248, "88"}, {249, "114"}, {250, "140"}, {251, "200"}, {252, "288"}, {413, "Lightest"}, {414, "Light"},
      {415, "Medium"}, {416, "Dark"}, {417, "Darkest"}, {1140, "New Text"}, {1141, "New Bitmap"},
      {4030, "Edit"}, {1044, "Delete"}, {1142, "First page only"},
  };
  std::string text = "STRINGTABLE {\n";
  for (auto& [id, s] : strings) {
    bool skip = false;
    for (int w : without) skip = skip || w == id;
    if (!skip) text += " " + std::to_string(id) + " \"" + s + "\"\n";
  }
  return text + "}\n";
}

inline std::string WatermarkDialogs() {
  // The control ids are the contract with the tests, which address the controls by number alone.
  // Ids such as 1193, 1350 and 1173 appear in more than one of these dialogs, so an id has meaning
  // only together with its window.
  return R"(DIALOG 645 {
 STYLE DS_SETFONT | DS_CONTROL | WS_CHILD
 POS 0 0 260 200
 CAPTION "Watermark"
 FONT 8 "MS Shell Dlg"
 CONTROL "" 1145 "ListBox" LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP 7 7 120 80
 CONTROL "New" 1185 "Button" BS_PUSHBUTTON | WS_TABSTOP 7 90 28 14
 CONTROL "Bmp" 1186 "Button" BS_PUSHBUTTON | WS_TABSTOP 37 90 28 14
 CONTROL "Edit" 1182 "Button" BS_PUSHBUTTON | WS_TABSTOP 67 90 28 14
 CONTROL "Del" 1066 "Button" BS_PUSHBUTTON | WS_TABSTOP 97 90 28 14
 CONTROL "First" 1195 "Button" BS_AUTOCHECKBOX | WS_TABSTOP 7 110 80 10
 CONTROL "Overlay" 1196 "Static" SS_LEFT 7 125 80 8
 CONTROL "Preview" 1192 "Button" BS_GROUPBOX 135 5 118 150
 CONTROL "" 1193 "Static" SS_OWNERDRAW 145 20 78 106
 CONTROL "" 1350 "Static" SS_OWNERDRAW 140 30 100 78
 CONTROL "" 1199 "Edit" ES_LEFT | ES_READONLY | WS_BORDER 7 137 120 12
 CONTROL "Defaults" 1064 "Button" BS_PUSHBUTTON | WS_TABSTOP 200 180 50 14
 CONTROL "" 1417 "Static" SS_OWNERDRAW 7 160 16 16
 CONTROL "" 1418 "Static" SS_OWNERDRAW 27 160 16 16
 CONTROL "" 1419 "Static" SS_OWNERDRAW 47 160 16 16
}
DIALOG 646 {
 STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
 POS 0 0 300 200
 CAPTION "Text"
 FONT 8 "MS Shell Dlg"
 CONTROL "" 1218 "Edit" ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP 7 7 100 12
 CONTROL "" 1173 "Edit" ES_LEFT | ES_AUTOHSCROLL | WS_BORDER 7 22 100 12
 CONTROL "" 1009 "ComboBox" CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP 7 37 100 80
 CONTROL "" 1010 "ComboBox" CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP 7 52 50 80
 CONTROL "Bold" 1243 "Button" BS_AUTOCHECKBOX | WS_TABSTOP 60 52 40 10
 CONTROL "Italic" 1244 "Button" BS_AUTOCHECKBOX | WS_TABSTOP 100 52 40 10
 CONTROL "Colour" 1176 "Button" BS_PUSHBUTTON | WS_TABSTOP 7 67 40 14
 CONTROL "" 1393 "ComboBox" CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP 50 67 60 80
 CONTROL "" 1228 "Edit" ES_LEFT | WS_BORDER | WS_TABSTOP 7 85 30 12
 CONTROL "" 1229 "msctls_updown32" UDS_ALIGNRIGHT | UDS_ARROWKEYS 37 85 10 12
 CONTROL "Centred" 1240 "Button" BS_AUTORADIOBUTTON | WS_TABSTOP 7 100 50 10
 CONTROL "Custom" 1125 "Button" BS_AUTORADIOBUTTON 7 112 50 10
 CONTROL "" 1237 "Edit" ES_LEFT | WS_BORDER | WS_TABSTOP 60 112 25 12
 CONTROL "" 1238 "msctls_updown32" UDS_ALIGNRIGHT | UDS_ARROWKEYS 85 112 10 12
 CONTROL "" 1239 "Edit" ES_LEFT | WS_BORDER | WS_TABSTOP 100 112 25 12
 CONTROL "" 1245 "msctls_updown32" UDS_ALIGNRIGHT | UDS_ARROWKEYS 125 112 10 12
 CONTROL "" 1193 "Static" SS_OWNERDRAW 180 7 78 106
 CONTROL "" 1350 "Static" SS_OWNERDRAW 170 20 100 78
 CONTROL "OK" 1 "Button" BS_DEFPUSHBUTTON | WS_TABSTOP 130 180 50 14
 CONTROL "Cancel" 2 "Button" BS_PUSHBUTTON | WS_TABSTOP 185 180 50 14
 CONTROL "Help" 1112 "Button" BS_PUSHBUTTON | WS_TABSTOP 240 180 50 14
}
DIALOG 647 {
 STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
 POS 0 0 300 200
 CAPTION "Bitmap"
 FONT 8 "MS Shell Dlg"
 CONTROL "" 1173 "Edit" ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP 7 7 100 12
 CONTROL "" 1207 "Edit" ES_LEFT | ES_AUTOHSCROLL | WS_BORDER 7 22 130 12
 CONTROL "Browse" 1208 "Button" BS_PUSHBUTTON | WS_TABSTOP 140 22 30 14
 CONTROL "Blend" 1209 "Button" BS_AUTOCHECKBOX | WS_TABSTOP 7 40 50 10
 CONTROL "Centred" 1240 "Button" BS_AUTORADIOBUTTON | WS_TABSTOP 7 55 50 10
 CONTROL "" 1193 "Static" SS_OWNERDRAW 180 7 78 106
 CONTROL "" 1350 "Static" SS_OWNERDRAW 170 20 100 78
 CONTROL "OK" 1 "Button" BS_DEFPUSHBUTTON | WS_TABSTOP 130 180 50 14
 CONTROL "Cancel" 2 "Button" BS_PUSHBUTTON | WS_TABSTOP 185 180 50 14
 CONTROL "Help" 1112 "Button" BS_PUSHBUTTON | WS_TABSTOP 240 180 50 14
}
)";
}

// The driver's language DLL with the Basic page, the Watermark page and its
// dialogs; `without` lists strings it lacks. Written as `fileName`, with the
// texts of `translated` in place of the English ones.
inline void WriteWatermarkDlls(const std::vector<int>& without = {}, const std::string& fileName = "ZX5531B7enus.dll",
                               const std::vector<std::pair<std::string, std::string>>& translated = {}) {
  std::string folder = plat::MachineRoot();
  // `without` goes to both string tables, so an id is missing from the DLL whichever of the two
  // would have supplied it.
  std::string text = std::string("LANGUAGE 0x0409\n") + basicfix::BasicStrings(without) + WatermarkStrings(without) +
                     "MANIFEST 2 TEXT \"<assembly manifestVersion=\\\"1.0\\\"/>\"\n" + basicfix::BasicDialog() +
                     WatermarkDialogs();
  // Bare dialogs for three other pages of the sheet, added so that the module holds a template
  // under these ids too.
  for (auto& [id, caption] : std::vector<std::pair<int, const char*>>{{693, "Paper"}, {626, "Layout"}, {651, "Device"}})
    text += uitestfix::PageDialog(id, caption);
  // Replaces whole quoted literals: "(none)" matches with its quotes, 6 + 2 = 8 characters, and a
  // longer text that merely contains the word is left alone. The search begins again at the start
  // after each replacement, so a translation must differ from its English text or the loop would
  // not end.
  for (const auto& [english, other] : translated)
    for (size_t at = text.find("\"" + english + "\""); at != std::string::npos; at = text.find("\"" + english + "\""))
      text.replace(at, english.size() + 2, "\"" + other + "\"");
  std::vector<BYTE> bytes;
  std::string error;
  // A fatal assertion returns from this function alone; the test that called it goes on with
  // whatever files were written before.
  ASSERT_TRUE(plat::res::CompileModuleText(text, folder, &bytes, &error)) << error;
  std::ofstream(plat::PrinterDriverVersionFolder() + "/" + fileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  std::string bitmaps = "STRINGTABLE {\n 1 \"bitmaps\"\n}\n";
  // COLORREF keeps red in the low byte, so these three are pure red, pure green and pure blue,
  // easy to tell apart in a saved picture.
  const std::pair<int, COLORREF> pictures[] = {{4031, 0x0000FF}, {4032, 0x00FF00}, {901, 0xFF0000}};
  for (auto& [id, colour] : pictures)
    bitmaps += "BITMAP " + std::to_string(id) + " \"" + basicfix::WriteSolidPpm(folder, id, colour, 12, 12) + "\"\n";
  bytes.clear();
  ASSERT_TRUE(plat::res::CompileModuleText(bitmaps, folder, &bytes, &error)) << error;
  // This name does not depend on `fileName`: a test that writes several language DLLs rewrites the
  // same picture DLL each time, with the same content.
  std::ofstream(plat::PrinterDriverVersionFolder() + "/ZX5531B7ResBmp.dll", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

}  // namespace wmfix
