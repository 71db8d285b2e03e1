// Resource DLLs for the Basic page's tests: a language DLL whose dialog 111
// carries every control of the page with its button kind and the texts the
// page loads, and a bitmap DLL whose pictures are solid colours told apart in
// a painted window, with the info icon.
#pragma once

#include <gtest/gtest.h>
#include <plat/machine.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "res_module.h"
#include "ui_entry_fixture.h"

namespace basicfix {

// The colour of every picture of the bitmap DLL (COLORREF order: 0x00BBGGRR).
inline const std::map<int, COLORREF>& PictureColours() {
  // The values differ from each other and from kLanguagePictureColour, so one pixel is enough to
  // tell which picture was painted. Keep a new entry distinct too. Id 1077 is written as an icon
  // by WriteBasicPageDlls, the others as bitmaps.
  static const std::map<int, COLORREF> colours = {
      {631, 0x000000FF},  {902, 0x0000FF00},  {905, 0x00FF0000},  {1056, 0x0000FFFF}, {1057, 0x00FF00FF},
      {1058, 0x00FFFF00}, {425, 0x00000080},  {426, 0x00008000},  {5008, 0x00800000}, {5021, 0x00008080},
      {1077, 0x00404040}, {901, 0x00304050},  {903, 0x00804040},
  };
  return colours;
}

// The one picture of the Basic page that the language DLL holds (bitmap 115).
inline constexpr COLORREF kLanguagePictureColour = 0x00408040;

// Writes a binary PPM: a short text header, then three bytes per pixel in the order red, green,
// blue. The file name depends on the id alone, so a second call with the same id and folder
// overwrites the first picture.
inline std::string WriteSolidPpm(const std::string& folder, int id, COLORREF colour, int w, int h) {
  std::string path = folder + "/pic" + std::to_string(id) + ".ppm";
  // Binary mode matters because a colour byte of 0x0A must not be expanded to a line break pair.
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (int i = 0; i < w * h; ++i) {
    // The low byte of a COLORREF is red, so taking the bytes from the bottom up gives PPM order:
    // 0x00304050 is written as 50, 40, 30 in hex.
    out.put((char)(colour & 0xFF));
    out.put((char)((colour >> 8) & 0xFF));
    out.put((char)((colour >> 16) & 0xFF));
  }
  return path;
}

// Strings a test adds to (or puts in place of) the page's own.
using ExtraStrings = std::vector<std::pair<int, std::string>>;

// The page's strings; `without` lists ids the module lacks.
inline std::string BasicStrings(const std::vector<int>& without, const ExtraStrings& extra = {}) {
  const std::pair<int, const char*> strings[] = {
      {106, "Basic"},        {216, "Paper/Quality"}, {126, "Layout"},         {224, "Watermark"},
      {274, "Device"},       {202, "Default Set"},   {5005, "Untitled"},      {4011, "Plain A4"},
      {1201, "Save"},        {1202, "Delete"},       {1006, "Copies"},        {1010, "Collate"},
      {4005, "Reverse"},     {4006, "Off"},          {4007, "Long edge"},     {4008, "Short edge"},
      {129, "Manual"},       {3112, "600 dpi"},      {3113, "1200 dpi"},      {1011, "Defaults"},
      {2000, "Warning"},     {2001, "Copies empty"}, {2060, "Favorites"},     {2061, "Too many"},
      {2062, "Cannot load"}, {2063, "Replace it?"},  {2064, "Empty name"},    {2070, "Error"},
      {408, " / "},          {5031, "Media"},        {5049, "Poster"},        {6007, "Prompt"},
      {5040, "Reverse on"},  {5039, "Two-sided on"}, {6010, "Prompt reverse"}, {6013, "Prompt collate"},
      {5032, "Poster warning"}, {5004, "Notice"},    {108, "Letter"},         {116, "A4"},
      {4017, "Automatically Select Tray"}, {4018, "Manual"},
  };
  std::string text = "STRINGTABLE {\n";
  for (auto& [id, s] : strings) {
    bool skip = false;
    for (int w : without) skip = skip || w == id;
    // An id that `extra` supplies is left out of the built-in list, so the replacement does not
    // define it twice.
    for (auto& e : extra) skip = skip || e.first == id;
    if (!skip) text += " " + std::to_string(id) + " \"" + s + "\"\n";
  }
  // Added without looking at `without`: an id named in both is present in the module, with the
  // text from `extra`.
  for (auto& [id, s] : extra) text += " " + std::to_string(id) + " \"" + s + "\"\n";
  return text + "}\n";
}

// Button kinds are part of what the tests rely on. Plain BS_CHECKBOX and BS_RADIOBUTTON controls
// do not change state on a click, so the page has to set the check itself; the AUTO kinds switch
// on their own.
inline std::string BasicDialog() {
  // The order of the controls counts as well. UDS_AUTOBUDDY makes the spin control 1020 take the
  // window just before it as its buddy, so edit 1019 has to stay directly in front.
  return R"(DIALOG 111 {
 STYLE DS_SETFONT | DS_CONTROL | WS_CHILD
 POS 0 0 260 200
 CAPTION "Basic"
 FONT 8 "MS Shell Dlg"
 CONTROL "" 1009 "ComboBox" CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_TABSTOP 7 7 120 80
 CONTROL "Save" 1181 "Button" BS_PUSHBUTTON | WS_TABSTOP 130 7 40 14
 CONTROL "Delete" 1182 "Button" BS_PUSHBUTTON | WS_TABSTOP 175 7 40 14
 CONTROL "Copies" 1018 "Static" SS_LEFT 7 28 40 8
 CONTROL "" 1019 "Edit" ES_LEFT | WS_TABSTOP | WS_BORDER 50 26 30 12
 CONTROL "" 1020 "msctls_updown32" UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS 80 26 10 12
 CONTROL "Collate" 1008 "Button" BS_CHECKBOX | WS_TABSTOP 100 26 50 10
 CONTROL "Reverse" 1394 "Button" BS_CHECKBOX | WS_TABSTOP 155 26 50 10
 CONTROL "Off" 1240 "Button" BS_AUTORADIOBUTTON | WS_TABSTOP 7 45 50 10
 CONTROL "Long" 1125 "Button" BS_AUTORADIOBUTTON 7 57 50 10
 CONTROL "Short" 1241 "Button" BS_AUTORADIOBUTTON 7 69 50 10
 CONTROL "Manual" 1414 "Button" BS_AUTOCHECKBOX | WS_TABSTOP 7 81 50 10
 CONTROL "600" 1242 "Button" BS_RADIOBUTTON | WS_TABSTOP 70 45 40 10
 CONTROL "1200" 1243 "Button" BS_RADIOBUTTON 70 57 40 10
 CONTROL "a" 1395 "Static" SS_LEFT 120 45 20 8
 CONTROL "b" 1396 "Static" SS_LEFT 120 55 20 8
 CONTROL "c" 1397 "Static" SS_LEFT 120 65 20 8
 CONTROL "d" 1398 "Static" SS_LEFT 120 75 20 8
 CONTROL "Defaults" 1064 "Button" BS_PUSHBUTTON | WS_TABSTOP 200 180 50 14
 CONTROL "" 1176 "Static" SS_OWNERDRAW 150 100 40 40
 CONTROL "" 1453 "Static" SS_BITMAP | SS_CENTERIMAGE 200 100 40 40
 CONTROL "" 1447 "Static" SS_ICON 60 45 9 9
 CONTROL "" 1448 "Static" SS_ICON 210 26 9 9
 CONTROL "" 1450 "Static" SS_ICON 220 26 9 9
 CONTROL "" 1022 "Static" SS_OWNERDRAW 7 150 18 18
 CONTROL "" 1032 "Static" SS_OWNERDRAW 29 150 18 18
 CONTROL "" 1387 "Static" SS_OWNERDRAW 51 150 18 18
 CONTROL "" 1033 "Static" SS_OWNERDRAW 73 150 18 18
 CONTROL "" 1066 "Static" SS_OWNERDRAW 95 150 18 18
 CONTROL "" 1174 "Static" SS_OWNERDRAW 117 150 18 18
}
)";
}

// Writes the driver's language DLL and bitmap DLL; `without` lists strings the
// language DLL lacks.
inline void WriteBasicPageDlls(const std::vector<int>& without = {}, const char* language = "0x0409",
                               const char* fileName = "ZX5531B7enus.dll", const ExtraStrings& extra = {}) {
  std::string folder = plat::MachineRoot();
  // The LANGUAGE statement leads the text so that it applies to the resources after it. Picture
  // 115 is written to disk while this expression is evaluated, before the compiler is asked to
  // read it.
  std::string text = std::string("LANGUAGE ") + language + "\n" + BasicStrings(without, extra) +
                     "MANIFEST 2 TEXT \"<assembly manifestVersion=\\\"1.0\\\"/>\"\n" + BasicDialog() +
                     "BITMAP 115 \"" + WriteSolidPpm(folder, 115, kLanguagePictureColour, 24, 24) + "\"\n";
  // The four other pages get dialogs from the shared fixture, each with just an id and a caption
  // passed in, because this module describes the Basic page in full and no other.
  for (auto& [id, caption] : std::vector<std::pair<int, const char*>>{
           {693, "Paper"}, {626, "Layout"}, {645, "Watermark"}, {651, "Device"}})
    text += uitestfix::PageDialog(id, caption);
  std::vector<BYTE> bytes;
  std::string error;
  ASSERT_TRUE(plat::res::CompileModuleText(text, folder, &bytes, &error)) << error;
  // The stream is a temporary that closes at the end of the statement, so the DLL is completely
  // written before anything below runs.
  std::ofstream(plat::PrinterDriverVersionFolder() + "/" + fileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());

  std::string bitmaps = "STRINGTABLE {\n 1 \"bitmaps\"\n}\n";
  for (auto& [id, colour] : PictureColours()) {
    // The icon is made 18 by 18 pixels and the bitmaps 24 by 24, so both the size and the resource
    // type depend on the same id test.
    std::string file = WriteSolidPpm(folder, id, colour, id == 1077 ? 18 : 24, id == 1077 ? 18 : 24);
    bitmaps += std::string(id == 1077 ? "ICON " : "BITMAP ") + std::to_string(id) + " \"" + file + "\"\n";
  }
  // The buffer still holds the language DLL and is emptied before the second module is compiled
  // into it.
  bytes.clear();
  ASSERT_TRUE(plat::res::CompileModuleText(bitmaps, folder, &bytes, &error)) << error;
  std::ofstream(plat::PrinterDriverVersionFolder() + "/ZX5531B7ResBmp.dll", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

}  // namespace basicfix
