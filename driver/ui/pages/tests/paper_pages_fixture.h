// A machine for the tests of the Paper/Quality and Layout pages and their
// dialogs: a language DLL whose templates carry every control of the pages
// and dialogs, the texts they load (with a decimal-comma form), and a bitmap
// DLL whose pictures are solid colours told apart; and a sheet fixture that
// runs the document sheet as a user would and keeps the devmode it returns.
#pragma once

#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/propsheet.h>
#include <plat/uitest.h>

#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basic_page_fixture.h"
#include "devmode_std.h"
#include "page_framework.h"
#include "propsheets.h"
#include "res_module.h"
#include "settings_file.h"
#include "settings_store.h"
#include "ui_entry_fixture.h"
#include "uicontext.h"

namespace paperfix {

// Colours of the pictures of the two pages and the advanced dialog.
inline const std::map<int, COLORREF>& PictureColours() {
  // Built on the first call and then shared by all callers. The DLL writer paints the bitmaps from
  // the map and the tests compare pixels with it, so both sides agree on the colours.
  static const std::map<int, COLORREF> colours = [] {
    std::map<int, COLORREF> c = {
        {119, 0x00102030}, {120, 0x00203040}, {901, 0x00304050}, {4026, 0x00405060}, {4027, 0x00506070},
        {888, 0x00000090}, {5009, 0x00009000}, {5010, 0x00900000}, {5012, 0x00009090}, {5013, 0x00900090},
        {5014, 0x00909000}, {5016, 0x00303090}, {5018, 0x00903030},
    };
    // Layout previews: portrait and landscape 1-up, 2-up (both orders), 4-up in order 2 with and without border.
    int previews[] = {7000, 7500, 7100, 7110, 7600, 7220, 7221, 7400};
    int i = 0;
    // Steps the grey by 0x10 and adds 0x80 so that the previews differ from one another: id 7000
    // gets 0x00101090 and the eighth, 7400, gets 0x00808100.
    for (int id : previews) c[id] = 0x00101010u * (COLORREF)(++i) + 0x00000080u;
    return c;
  }();
  return colours;
}

// Every paper, media, source and page text; `comma` gives the first paper a
// comma, which makes the pages write numbers with a decimal comma.
inline std::string PaperStrings(bool comma) {
  // Pairs of string id and text. The leading spaces in " one side" and " only" matter: a test
  // expects the joined message "Labels one side only!".
  std::vector<std::pair<int, std::string>> s = {
      {108, comma ? "Letter, 8,5 x 11" : "Letter"}, {116, "A4"}, {110, "Legal"}, {118, "B5 (JIS)"},
      {123, "Monarch"}, {120, "DL"}, {121, "C5"}, {122, "No.10"}, {119, "A5"}, {4063, "Postcard"},
      {4064, "16K"}, {4065, "Big 16K"}, {4067, "32K"}, {4068, "Big 32K"}, {340, "A6"}, {4069, "B5 Env"},
      {111, "Executive"}, {109, "Folio"}, {4070, "Oficio"}, {411, "Statement"}, {4072, "C6"}, {4073, "ENV"},
      {4074, "B6"}, {6001, "P1"}, {6002, "P2"}, {6003, "P3"}, {6004, "Chou3"}, {6005, "P5"},
      {127, "Plain"}, {388, "Thick"}, {139, "Labels"}, {4075, "Card"}, {334, "Envelope"}, {4076, "Film"},
      {130, "Thin"}, {4019, "Tray"}, {191, "mm"}, {192, "in"}, {5030, "Two-sided media"},
      {6009, "Prompt media"}, {5033, "Media source"}, {5050, "Envelope source"}, {2069, "A5 only"},
      {6019, "Prompt paper"}, {5001, " one side"}, {5003, " only"}, {5002, "!"}, {294, "Custom sizes"},
      {5008, "Store full"}, {5010, "Replace size?"}, {5023, "Save"}, {5024, "Delete"}, {175, "OK"},
      {176, "Cancel"}, {195, "1 up"}, {143, "2 up"}, {144, "4 up"}, {145, "9 up"}, {147, "Poster"},
      {4028, "No border"}, {4029, "Border"}, {150, "Order A"}, {151, "Order B"}, {152, "Order C"},
      {153, "Order D"}, {154, "Left to right"}, {155, "Right to left"}, {410, "Top to bottom"},
      {412, "Bottom to top"}, {2068, "Poster watermark"}, {5048, "Negative pages"}, {5044, "Scaled pages"},
      {5045, "Scaled poster"}, {5047, "Negative scale"}, {5043, "Pages scale"}, {4062, "Advanced"},
      {5028, "Toner saving"}, {5029, "Negative toner"}, {5035, "Pages negative"}, {5046, "Scale negative"},
  };
  std::string text = "STRINGTABLE {\n";
  // Texts go between the quotes unescaped, so a text added to the list must not hold a double
  // quote.
  for (auto& [id, t] : s) text += " " + std::to_string(id) + " \"" + t + "\"\n";
  return text + "}\n";
}

// The templates are 693 for the Paper page, 657 for the custom size dialog, 626 for the Layout
// page and 1049 for the advanced dialog. Ids are unique only within one template: 1009 is the
// media list in 693 but the name box in 657, and 1393 is the source list in 693 but the border
// list in 626. Always look a control up through its own window.
inline std::string PaperDialogs() {
  return R"(DIALOG 693 {
 STYLE DS_SETFONT | DS_CONTROL | WS_CHILD
 POS 0 0 260 200
 CAPTION "Paper"
 FONT 8 "MS Shell Dlg"
 CONTROL "Size" 1401 "Static" SS_LEFT 7 7 40 8
 CONTROL "" 1404 "ComboBox" CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP 50 7 140 120
 CONTROL "Custom" 1407 "Button" BS_PUSHBUTTON | WS_TABSTOP 195 7 55 14
 CONTROL "Media" 1400 "Static" SS_LEFT 7 27 40 8
 CONTROL "" 1009 "ComboBox" CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP 50 27 140 120
 CONTROL "Source" 1028 "Static" SS_LEFT 7 47 40 8
 CONTROL "" 1393 "ComboBox" CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP 50 47 140 80
 CONTROL "Feed" 1402 "Static" SS_LEFT 7 67 40 8
 CONTROL "Short" 1240 "Button" BS_AUTORADIOBUTTON | WS_TABSTOP 50 67 60 10
 CONTROL "Long" 1125 "Button" BS_AUTORADIOBUTTON 115 67 60 10
 CONTROL "q" 1403 "Static" SS_LEFT 7 87 40 8
 CONTROL "r" 1030 "Static" SS_LEFT 7 97 40 8
 CONTROL "" 1446 "Static" SS_ICON 195 27 9 9
 CONTROL "" 1450 "Static" SS_ICON 195 47 9 9
 CONTROL "" 1449 "Static" SS_ICON 180 67 9 9
 CONTROL "" 1315 "Static" SS_OWNERDRAW 7 110 40 40
 CONTROL "" 1318 "Static" SS_OWNERDRAW 60 110 40 40
 CONTROL "" 1387 "Static" SS_OWNERDRAW 113 110 40 40
 CONTROL "Defaults" 1064 "Button" BS_PUSHBUTTON | WS_TABSTOP 200 180 50 14
}
DIALOG 657 {
 STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
 POS 0 0 240 150
 CAPTION "Custom"
 FONT 8 "MS Shell Dlg"
 CONTROL "Name" 1267 "Static" SS_LEFT 7 7 40 8
 CONTROL "" 1009 "ComboBox" CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP 50 7 110 80
 CONTROL "Save" 1421 "Button" BS_PUSHBUTTON | WS_TABSTOP 165 7 30 14
 CONTROL "Delete" 1417 "Button" BS_PUSHBUTTON | WS_TABSTOP 200 7 35 14
 CONTROL "Size" 1109 "Static" SS_LEFT 7 27 40 8
 CONTROL "W" 1268 "Static" SS_LEFT 7 42 40 8
 CONTROL "" 1358 "Edit" ES_LEFT | WS_BORDER | WS_TABSTOP 50 40 40 12
 CONTROL "" 1270 "msctls_updown32" UDS_ALIGNRIGHT | UDS_ARROWKEYS 90 40 10 12
 CONTROL "u" 1274 "Static" SS_LEFT 105 42 20 8
 CONTROL "L" 1271 "Static" SS_LEFT 7 60 40 8
 CONTROL "" 1442 "Edit" ES_LEFT | WS_BORDER | WS_TABSTOP 50 58 40 12
 CONTROL "" 1273 "msctls_updown32" UDS_ALIGNRIGHT | UDS_ARROWKEYS 90 58 10 12
 CONTROL "u" 1275 "Static" SS_LEFT 105 60 20 8
 CONTROL "Unit" 1165 "Static" SS_LEFT 130 27 40 8
 CONTROL "mm" 1110 "Button" BS_AUTORADIOBUTTON | WS_TABSTOP 130 40 40 10
 CONTROL "in" 1111 "Button" BS_AUTORADIOBUTTON 130 55 40 10
 CONTROL "x" 1420 "Static" SS_LEFT 130 70 40 8
 CONTROL "" 1266 "Static" SS_OWNERDRAW 180 40 40 30
 CONTROL "Defaults" 1064 "Button" BS_PUSHBUTTON | WS_TABSTOP 7 128 50 14
 CONTROL "Help" 1112 "Button" BS_PUSHBUTTON | WS_TABSTOP 62 128 50 14
 CONTROL "OK" 1 "Button" BS_DEFPUSHBUTTON | WS_TABSTOP 128 128 50 14
 CONTROL "Cancel" 2 "Button" BS_PUSHBUTTON | WS_TABSTOP 183 128 50 14
}
DIALOG 626 {
 STYLE DS_SETFONT | DS_CONTROL | WS_CHILD
 POS 0 0 260 200
 CAPTION "Layout"
 FONT 8 "MS Shell Dlg"
 CONTROL "Pages" 1408 "Static" SS_LEFT 7 7 40 8
 CONTROL "" 1044 "ComboBox" CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP 50 7 100 100
 CONTROL "Order" 1409 "Static" SS_LEFT 7 27 40 8
 CONTROL "" 1046 "ComboBox" CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP 50 27 100 100
 CONTROL "Border" 1047 "Static" SS_LEFT 7 47 40 8
 CONTROL "" 1393 "ComboBox" CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP 50 47 100 60
 CONTROL "Orient" 1410 "Static" SS_LEFT 7 67 40 8
 CONTROL "Portrait" 1125 "Button" BS_AUTORADIOBUTTON | WS_TABSTOP 50 67 50 10
 CONTROL "Landscape" 1240 "Button" BS_AUTORADIOBUTTON 105 67 50 10
 CONTROL "Scale" 1411 "Static" SS_LEFT 7 87 40 8
 CONTROL "" 1025 "Edit" ES_LEFT | ES_NUMBER | WS_BORDER | WS_TABSTOP 50 85 30 12
 CONTROL "%" 1043 "Static" SS_LEFT 85 87 10 8
 CONTROL "" 1452 "Static" SS_ICON 100 85 9 9
 CONTROL "Advanced" 1413 "Button" BS_PUSHBUTTON | WS_TABSTOP 7 105 60 14
 CONTROL "" 1454 "Button" BS_AUTOCHECKBOX 7 125 60 10
 CONTROL "" 1450 "Static" SS_BITMAP 200 7 20 20
 CONTROL "" 1449 "Static" SS_BITMAP 225 7 20 20
 CONTROL "" 1387 "Static" SS_OWNERDRAW 7 140 30 30
 CONTROL "" 1388 "Static" SS_OWNERDRAW 40 140 30 30
 CONTROL "" 1412 "Static" SS_OWNERDRAW 73 140 30 30
 CONTROL "" 1067 "Static" SS_OWNERDRAW 160 40 80 100
 CONTROL "Defaults" 1064 "Button" BS_PUSHBUTTON | WS_TABSTOP 200 180 50 14
}
DIALOG 1049 {
 STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
 POS 0 0 220 150
 CAPTION "Advanced"
 FONT 8 "MS Shell Dlg"
 CONTROL "Toner" 1414 "Button" BS_AUTOCHECKBOX | WS_TABSTOP 7 7 80 10
 CONTROL "Negative" 1394 "Button" BS_AUTOCHECKBOX | WS_TABSTOP 7 22 80 10
 CONTROL "Rotate" 1415 "Button" BS_AUTOCHECKBOX | WS_TABSTOP 7 37 80 10
 CONTROL "Mirror" 1416 "Button" BS_AUTOCHECKBOX | WS_TABSTOP 7 52 80 10
 CONTROL "Thick" 1437 "Static" SS_LEFT 7 70 40 8
 CONTROL "" 1438 "msctls_trackbar32" TBS_AUTOTICKS | WS_TABSTOP 50 68 80 15
 CONTROL "" 1448 "Static" SS_ICON 92 22 9 9
 CONTROL "" 1449 "Static" SS_ICON 92 7 9 9
 CONTROL "" 1387 "Static" SS_OWNERDRAW 140 7 60 60
 CONTROL "Defaults" 1064 "Button" BS_PUSHBUTTON | WS_TABSTOP 7 128 50 14
 CONTROL "Help" 1112 "Button" BS_PUSHBUTTON | WS_TABSTOP 62 128 40 14
 CONTROL "OK" 1 "Button" BS_DEFPUSHBUTTON | WS_TABSTOP 110 128 50 14
 CONTROL "Cancel" 2 "Button" BS_PUSHBUTTON | WS_TABSTOP 165 128 50 14
}
)";
}

// Compiles the module text and writes the bytes out as a DLL. A failed ASSERT returns from this
// function only: the test is marked as failed, no file is written and the caller carries on.
inline void WriteModule(const std::string& text, const std::string& path) {
  std::vector<BYTE> bytes;
  std::string error;
  ASSERT_TRUE(plat::res::CompileModuleText(text, plat::MachineRoot(), &bytes, &error)) << error;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// The language DLL (Basic page strings and template, the pages' and dialogs'
// templates and texts, the N-up mark 118) and the bitmap DLL.
inline void WritePaperPageDlls(bool comma = false) {
  const std::string folder = plat::MachineRoot();
  // The picture file must exist before the language DLL is compiled, because the text below refers
  // to it by path.
  std::string mark = basicfix::WriteSolidPpm(folder, 118, 0x00FF8000, 12, 12);
  std::string text = "LANGUAGE 0x0409\n" + basicfix::BasicStrings({108, 116}) + PaperStrings(comma) +
                     "MANIFEST 2 TEXT \"<assembly manifestVersion=\\\"1.0\\\"/>\"\n" + basicfix::BasicDialog() +
                     PaperDialogs() + uitestfix::PageDialog(645, "Watermark") + uitestfix::PageDialog(651, "Device") +
                     "BITMAP 118 \"" + mark + "\"\n";
  WriteModule(text, plat::PrinterDriverVersionFolder() + "/ZX5531B7enus.dll");
  std::string bitmaps = "STRINGTABLE {\n 1 \"bitmaps\"\n}\n";
  // Writes one solid picture and adds its line to the bitmap module's text. The id decides kind
  // and size: 1077 is an 18 by 18 icon, ids from 7000 up are 100 by 140 previews, and the rest are
  // 24 by 24 bitmaps.
  auto add = [&](int id, COLORREF colour) {
    bool icon = id == 1077;
    bool preview = id >= 7000;
    std::string file = basicfix::WriteSolidPpm(folder, id, colour, icon ? 18 : preview ? 100 : 24,
                                               icon ? 18 : preview ? 140 : 24);
    bitmaps += std::string(icon ? "ICON " : "BITMAP ") + std::to_string(id) + " \"" + file + "\"\n";
  };
  // The Basic page's pictures go in first and an id found in both maps is skipped in the second
  // loop, so no id is defined twice and the Basic page's colour wins.
  for (auto& [id, colour] : basicfix::PictureColours()) add(id, colour);
  for (auto& [id, colour] : PictureColours())
    if (!basicfix::PictureColours().count(id)) add(id, colour);
  WriteModule(bitmaps, plat::PrinterDriverVersionFolder() + "/ZX5531B7ResBmp.dll");
}

inline HWND Item(HWND w, int id) { return GetDlgItem(w, id); }
inline bool Checked(HWND w, int id) { return SendMessageW(Item(w, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
inline bool Enabled(HWND w, int id) { return IsWindowEnabled(Item(w, id)) != FALSE; }
// Reads the control's own style bit. IsWindowVisible would also need every parent to be visible,
// and so would report a shown control as hidden whenever its page is not the current one.
inline bool Shown(HWND w, int id) { return (GetWindowLongW(Item(w, id), GWL_STYLE) & WS_VISIBLE) != 0; }
inline std::u16string Text(HWND w) {
  WCHAR buf[300] = {};
  GetWindowTextW(w, buf, 300);
  return buf;
}
inline std::u16string ItemText(HWND w, int id) { return Text(Item(w, id)); }
// Gives the value attached to the selected row, not its position: with three custom sizes stored,
// row 29 carries 289. The result is -1 when nothing is selected.
inline LPARAM SelectedData(HWND combo) {
  LRESULT i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  return i < 0 ? -1 : SendMessageW(combo, CB_GETITEMDATA, (WPARAM)i, 0);
}
// Finds the first row that carries the value, or gives -1 if no row does.
inline int IndexOfData(HWND combo, LPARAM data) {
  LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (SendMessageW(combo, CB_GETITEMDATA, (WPARAM)i, 0) == data) return (int)i;
  return -1;
}
inline std::u16string ListText(HWND combo, int index) {
  WCHAR buf[300] = {};
  // CB_GETLBTEXT takes no buffer size, so the length is checked first. It does not count the
  // terminating null, so 299 characters are the most that fit; a longer text comes back empty.
  if (SendMessageW(combo, CB_GETLBTEXTLEN, (WPARAM)index, 0) < 300)
    SendMessageW(combo, CB_GETLBTEXT, (WPARAM)index, reinterpret_cast<LPARAM>(buf));
  return buf;
}
// Chooses the item carrying `data` as a user does; false when there is none.
inline bool ChooseData(HWND combo, LPARAM data) {
  int i = IndexOfData(combo, data);
  if (i < 0) return false;
  bool ok = plat::uitest::ChooseComboItem(combo, i);
  // Lets the page finish handling the choice before the caller reads its state. A result of true
  // means that the row was picked, not that the page kept it: a refused paper also gives true, so
  // check the selection afterwards.
  plat::uitest::PumpUntilIdle();
  return ok;
}
inline void ClickNow(HWND button) {
  plat::uitest::Click(button);
  plat::uitest::PumpUntilIdle();
}
// Selects the whole content first, so that the typed text replaces the old one instead of being
// added to it.
inline void TypeInto(HWND edit, const char16_t* text) {
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  plat::uitest::TypeText(edit, text);
  plat::uitest::PumpUntilIdle();
}
// Moves on from the field as well, for input that a window checks or reformats only when the field
// loses the focus.
inline void TypeAndLeave(HWND edit, const char16_t* text) {
  TypeInto(edit, text);
  plat::uitest::LeaveField(edit);
  plat::uitest::PumpUntilIdle();
}
// Only a combo box with an editable field has this child, such as the name box of dialog 657. For
// a drop-down list the result is null.
inline HWND ComboEdit(HWND combo) { return FindWindowExW(combo, nullptr, u"Edit", nullptr); }

// The text a tooltip of `window` gives for one of its info icons.
inline std::u16string TipText(HWND window, int icon) {
  NMTTDISPINFOW info{};
  // Plays the part of the tooltip control, which asks its owner for the text on demand. With
  // TTF_IDISHWND set, idFrom carries the icon's window handle and not its control id.
  info.hdr.idFrom = reinterpret_cast<UINT_PTR>(Item(window, icon));
  info.hdr.code = TTN_GETDISPINFOW;
  info.uFlags = TTF_IDISHWND;
  SendMessageW(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
  // Copies the text out before info goes away. A window that supplies none gives an empty string.
  return info.lpszText ? std::u16string(info.lpszText) : std::u16string();
}

inline bool ApplyEnabled(HWND sheet) {
  return IsWindowEnabled(GetDlgItem(sheet, plat::propsheet::kApplyButtonId)) != FALSE;
}

inline DriverUiContext* Ctx(HWND page) { return PageContext(page); }
// WorkStd and WorkPriv refer to the two halves of the one devmode the open sheet works on. Writing
// through them changes the live settings without updating any control, and the references must not
// be used after the sheet has closed. The returned devmode is in Out().
inline DEVMODEW& WorkStd(HWND page) { return Ctx(page)->workingDevmode.dmPublic; }
inline PrivateDevmode& WorkPriv(HWND page) { return Ctx(page)->workingDevmode.dmPrivate; }

// The texts of the message boxes shown since `from` entries of the journal.
inline std::vector<std::string> BoxesSince(size_t from) {
  std::vector<std::string> texts;
  auto boxes = plat::JournalEntries("msgbox");
  for (size_t i = from; i < boxes.size(); ++i) texts.push_back(boxes[i].text);
  return texts;
}
inline size_t BoxCount() { return plat::JournalEntries("msgbox").size(); }

// Saves a custom size straight into the store, as an earlier sheet would have.
inline void StoreCustomPaper(const char16_t* name, int code, SHORT width, SHORT length, int unit) {
  CustomPaperEntry e{};
  e.Width = width;
  e.Length = length;
  e.ExactWidth = (float)width;
  e.ExactLength = (float)length;
  e.PaperCode = code;
  e.Unit = unit;
  // The count includes the terminating null, so at most 24 characters of the name are kept.
  lstrcpynW(e.Name, name, 25);
  CustomPaperStore store;
  ASSERT_TRUE(store.CheckFile());
  ASSERT_TRUE(store.Save(name, &e, sizeof(e)));
}

// SetUp builds the machine and a header that points into input_ and output_. A test then edits
// *input_, calls Run and reads Out(). The header keeps raw pointers, so after SetUp the contents
// of both buffers may change, but neither may be replaced or resized.
class PaperSheet : public uitestfix::DriverMachine {
 protected:
  void SetUp() override {
    DriverMachine::SetUp();
    // The DLLs must be in the driver folder before a sheet opens and loads its templates and texts
    // from them.
    WritePaperPageDlls(Comma());
    SetCountry(Metric());
    // Some state outlives a sheet, such as the last chosen paper, which a second Run in the same
    // test still sees. Releasing it here and in TearDown keeps it from passing between tests.
    ReleaseProcessUiState();
    input_ = std::make_unique<DriverDevmode>();
    InitDefaultDevmode(input_.get(), uitestfix::kDriver);
    // Starts as zeros, so a field the sheet never returned reads as 0 and not as a value that
    // looks right by chance.
    output_.assign(sizeof(DriverDevmode), 0);
    header_.cbSize = sizeof(header_);
    header_.hPrinter = printer_;
    header_.pszPrinterName = const_cast<LPWSTR>(uitestfix::kPrinter);
    header_.pdmIn = &input_->dmPublic;
    header_.pdmOut = reinterpret_cast<DEVMODEW*>(output_.data());
    // Covers the public and the private part together, since the sheet returns both in the one
    // buffer.
    header_.cbOut = (DWORD)output_.size();
    header_.fMode = DM_IN_BUFFER | DM_OUT_BUFFER | DM_COPY;
  }
  void TearDown() override {
    ReleaseProcessUiState();
    DriverMachine::TearDown();
  }
  // Comma and Metric are asked from SetUp, when the object is complete, so an override in a
  // derived fixture takes effect. They are independent: by default the locale is metric while
  // numbers are written with a decimal point.
  virtual bool Comma() const { return false; }
  virtual bool Metric() const { return true; }
  // 0407 is German (Germany), which uses metric units, and 0409 is English (United States), which
  // does not.
  static void SetCountry(bool metric) { plat::SetMachineSetting("Locale", metric ? "0407" : "0409"); }

  // Runs the sheet on page `pageIndex`; `action` gets the sheet and the page,
  // then OK (or Cancel) closes it.
  DWORD Run(int pageIndex, std::function<void(HWND sheet, HWND page)> action, bool ok = true) {
    // The sheet is modal and the call that opens it returns only after it has closed, so the steps
    // are queued beforehand and run from inside its message loop.
    plat::uitest::OnModalIdle([action, ok, pageIndex](HWND sheet) {
      plat::uitest::PumpUntilIdle();
      // Index 0 needs no switch, because the sheet opens on its first page.
      if (pageIndex) PropSheet_SetCurSel(sheet, nullptr, pageIndex);
      plat::uitest::PumpUntilIdle();
      HWND page = PropSheet_GetCurrentPageHwnd(sheet);
      // A failed ASSERT in the action leaves only the action, so the button below is still clicked
      // and the sheet closes instead of blocking the test run.
      action(sheet, page);
      plat::uitest::PumpUntilIdle();
      plat::uitest::Click(GetDlgItem(sheet, ok ? IDOK : IDCANCEL));
    });
    // The provider callback finds the header through this static slot, so it has to be set before
    // the sheet is opened.
    uitestfix::DocumentSheetHost::Header() = reinterpret_cast<LPARAM>(&header_);
    DWORD result = 0;
    CommonPropertySheetUIW(nullptr, &uitestfix::DocumentSheetHost::Provider, 0, &result);
    // A script still pending would mean that no sheet came up and the action, with all its checks,
    // never ran.
    EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
    return result;
  }
  // Runs a modal dialog opened by clicking `button` of `page`; `action` gets
  // the dialog, then `closeId` closes it.
  static void RunDialog(HWND page, int button, std::function<void(HWND dialog)> action, int closeId = IDOK) {
    plat::uitest::OnModalIdle([action, closeId](HWND dialog) {
      plat::uitest::PumpUntilIdle();
      action(dialog);
      plat::uitest::PumpUntilIdle();
      // Pass 0 as closeId when the action closes the dialog itself.
      if (closeId) plat::uitest::Click(GetDlgItem(dialog, closeId));
    });
    ClickNow(Item(page, button));
    EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
  }
  // Feeds the returned devmode back in, as an application does when it opens the sheet again. It
  // copies into the existing object, so the header's pointer stays valid.
  void Reopen() { memcpy(input_.get(), output_.data(), sizeof(DriverDevmode)); }
  // A view of the output buffer, not a copy: it is all zeros before the first Run and changes with
  // each later one.
  const DriverDevmode& Out() const { return *reinterpret_cast<const DriverDevmode*>(output_.data()); }

  std::unique_ptr<DriverDevmode> input_;
  std::vector<BYTE> output_;
  DOCUMENTPROPERTYHEADER header_{};
};

}  // namespace paperfix
