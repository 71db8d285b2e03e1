// The built language and bitmap DLLs, as the driver's pages use them: every
// template with every control of its page at its id and kind, every text and
// picture the pages load in every language, each label whole in its control
// at 96 and 120 dpi, the spooler's entry points loading in the pages'
// activation context, and every page and dialog painted to PNG.
#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/machine.h>
#include <plat/propsheet.h>
#include <plat/uitest.h>
#include <winddiui.h>
#include <winspool.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devmode_std.h"
#include "entry_points.h"
#include "layout_check.h"
#include "page_framework.h"
#include "paper_pages_fixture.h"
#include "propsheets.h"
#include "run_output.h"
#include "ui_entry_fixture.h"
#include "uicontext.h"

namespace {

namespace fs = std::filesystem;

struct Language {
  const char* code;
  const char16_t* name;  // the driver's "Language" setting
  bool rightToLeft;
};
const Language kLanguages[] = {
    {"zhcn", u"Simplified_Chinese", false}, {"enus", u"English", false}, {"ru", u"Russian", false},
    {"ja", u"Japanese", false},             {"ar", u"Arabic", true},     {"fr", u"French", false},
    {"it", u"Italian", false},              {"esmx", u"Spanish", false}, {"sv", u"Swedish", false},
    {"no", u"Norwegian", false},            {"he", u"Hebrew", true},     {"de", u"German", false},
    {"zhtw", u"Traditional_Chinese", false}, {"tr", u"Turkish", false},  {"pt", u"Portuguese", false},
};

std::string DllName(const std::string& code) { return "ZX5531B7" + code + ".dll"; }

// Puts the built DLLs into the driver's folder of the test machine.
void InstallBuiltDlls() {
  const fs::path from = VX_DRIVER_RES_DIR;
  const fs::path to = plat::PrinterDriverVersionFolder();
  for (const Language& l : kLanguages)
    fs::copy_file(from / DllName(l.code), to / DllName(l.code), fs::copy_options::overwrite_existing);
  fs::copy_file(from / "ZX5531B7ResBmp.dll", to / "ZX5531B7ResBmp.dll", fs::copy_options::overwrite_existing);
}

HMODULE LoadBuilt(const std::string& file) {
  const std::u16string path = uitestfix::ProgramFolder() + std::u16string(file.begin(), file.end());
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

// ---- What the pages address ------------------------------------------------------------------

// The kind of a control: its class and the type bits of its style (button
// and static types, the combo box's drop-down kind); -1 where the style's
// type does not matter.
struct ControlKind {
  int id;
  const char16_t* cls;
  int type;
};
constexpr int kAny = -1;

struct DialogControls {
  int dialog;
  std::vector<ControlKind> controls;
};

const std::vector<DialogControls>& Templates() {
  static const std::vector<DialogControls> t = {
      {111,  // Basic page
       {{1009, u"ComboBox", CBS_DROPDOWN}, {1181, u"Button", BS_PUSHBUTTON},   {1182, u"Button", BS_PUSHBUTTON},
        {1018, u"Static", SS_LEFT},        {1019, u"Edit", kAny},              {1020, u"msctls_updown32", kAny},
        {1008, u"Button", BS_CHECKBOX},    {1394, u"Button", BS_CHECKBOX},     {1240, u"Button", BS_AUTORADIOBUTTON},
        {1125, u"Button", BS_AUTORADIOBUTTON}, {1241, u"Button", BS_AUTORADIOBUTTON},
        {1414, u"Button", BS_AUTOCHECKBOX}, {1242, u"Button", BS_RADIOBUTTON}, {1243, u"Button", BS_RADIOBUTTON},
        {1395, u"Button", BS_GROUPBOX},    {1396, u"Button", BS_GROUPBOX},     {1397, u"Static", SS_LEFT},
        {1398, u"Button", BS_GROUPBOX},    {1064, u"Button", BS_PUSHBUTTON},   {1176, u"Static", SS_OWNERDRAW},
        {1453, u"Static", SS_BITMAP},      {1447, u"Static", SS_ICON},         {1448, u"Static", SS_ICON},
        {1450, u"Static", SS_ICON},        {1022, u"Static", SS_OWNERDRAW},    {1032, u"Static", SS_OWNERDRAW},
        {1387, u"Static", SS_OWNERDRAW},   {1033, u"Static", SS_OWNERDRAW},    {1066, u"Static", SS_OWNERDRAW},
        {1174, u"Static", SS_OWNERDRAW}}},
      {693,  // Paper/Quality page
       {{1401, u"Static", SS_LEFT},        {1404, u"ComboBox", CBS_DROPDOWNLIST}, {1407, u"Button", BS_PUSHBUTTON},
        {1400, u"Static", SS_LEFT},        {1009, u"ComboBox", CBS_DROPDOWNLIST}, {1028, u"Static", SS_LEFT},
        {1393, u"ComboBox", CBS_DROPDOWNLIST}, {1402, u"Static", SS_LEFT},     {1240, u"Button", BS_AUTORADIOBUTTON},
        {1125, u"Button", BS_AUTORADIOBUTTON}, {1403, u"Button", BS_GROUPBOX}, {1030, u"Button", BS_GROUPBOX},
        {1446, u"Static", SS_ICON},        {1450, u"Static", SS_ICON},         {1449, u"Static", SS_ICON},
        {1315, u"Static", SS_OWNERDRAW},   {1318, u"Static", SS_OWNERDRAW},    {1387, u"Static", SS_OWNERDRAW},
        {1064, u"Button", BS_PUSHBUTTON}}},
      {657,  // custom paper size dialog
       {{IDOK, u"Button", BS_DEFPUSHBUTTON}, {IDCANCEL, u"Button", BS_PUSHBUTTON}, {1112, u"Button", BS_PUSHBUTTON},
        {1267, u"Static", SS_LEFT},          {1009, u"ComboBox", CBS_DROPDOWN},    {1421, u"Button", BS_PUSHBUTTON},
        {1417, u"Button", BS_PUSHBUTTON},    {1109, u"Button", BS_GROUPBOX},       {1268, u"Static", SS_LEFT},
        {1358, u"Edit", kAny},               {1270, u"msctls_updown32", kAny},     {1274, u"Static", SS_LEFT},
        {1271, u"Static", SS_LEFT},          {1442, u"Edit", kAny},                {1273, u"msctls_updown32", kAny},
        {1275, u"Static", SS_LEFT},          {1165, u"Button", BS_GROUPBOX},       {1110, u"Button", BS_AUTORADIOBUTTON},
        {1111, u"Button", BS_AUTORADIOBUTTON}, {1420, u"Static", SS_LEFT},         {1266, u"Static", SS_OWNERDRAW},
        {1064, u"Button", BS_PUSHBUTTON}}},
      {626,  // Layout page
       {{1408, u"Static", SS_LEFT},          {1044, u"ComboBox", CBS_DROPDOWNLIST}, {1409, u"Static", SS_LEFT},
        {1046, u"ComboBox", CBS_DROPDOWNLIST}, {1047, u"Static", SS_LEFT},          {1393, u"ComboBox", CBS_DROPDOWNLIST},
        {1410, u"Button", BS_GROUPBOX},      {1125, u"Button", BS_AUTORADIOBUTTON}, {1240, u"Button", BS_AUTORADIOBUTTON},
        {1411, u"Static", SS_LEFT},          {1025, u"Edit", kAny},                 {1043, u"Static", SS_LEFT},
        {1452, u"Static", SS_ICON},          {1413, u"Button", BS_PUSHBUTTON},      {1454, u"Button", BS_AUTOCHECKBOX},
        {1450, u"Static", SS_BITMAP},        {1449, u"Static", SS_BITMAP},          {1387, u"Static", SS_OWNERDRAW},
        {1388, u"Static", SS_OWNERDRAW},     {1412, u"Static", SS_OWNERDRAW},       {1067, u"Static", SS_OWNERDRAW},
        {1064, u"Button", BS_PUSHBUTTON}}},
      {1049,  // advanced image dialog
       {{1414, u"Button", BS_AUTOCHECKBOX}, {1394, u"Button", BS_AUTOCHECKBOX}, {1415, u"Button", BS_AUTOCHECKBOX},
        {1416, u"Button", BS_AUTOCHECKBOX}, {1437, u"Static", SS_LEFT},         {1438, u"msctls_trackbar32", kAny},
        {1448, u"Static", SS_ICON},         {1449, u"Static", SS_ICON},         {1387, u"Static", SS_OWNERDRAW},
        {1064, u"Button", BS_PUSHBUTTON},   {1112, u"Button", BS_PUSHBUTTON},   {IDOK, u"Button", BS_DEFPUSHBUTTON},
        {IDCANCEL, u"Button", BS_PUSHBUTTON}}},
      {651,  // Device page
       {{1249, u"Static", SS_LEFT}, {1248, u"Static", SS_LEFT}, {1252, u"Static", SS_LEFT},
        {1448, u"Static", SS_LEFT}, {1444, u"Static", SS_ETCHEDHORZ}, {1387, u"Button", BS_GROUPBOX},
        {1447, u"Static", SS_LEFT}, {1393, u"ComboBox", CBS_DROPDOWNLIST}, {1255, u"Button", BS_PUSHBUTTON}}},
      {645,  // Watermark page
       {{1145, u"ListBox", kAny},         {1185, u"Button", BS_PUSHBUTTON},   {1186, u"Button", BS_PUSHBUTTON},
        {1182, u"Button", BS_PUSHBUTTON}, {1066, u"Button", BS_PUSHBUTTON},   {1195, u"Button", BS_AUTOCHECKBOX},
        {1196, u"Static", SS_LEFT},       {1192, u"Button", BS_GROUPBOX},     {1193, u"Static", SS_OWNERDRAW},
        {1350, u"Static", SS_OWNERDRAW},  {1199, u"Edit", kAny},              {1064, u"Button", BS_PUSHBUTTON},
        {1417, u"Static", SS_OWNERDRAW},  {1418, u"Static", SS_OWNERDRAW},    {1419, u"Static", SS_OWNERDRAW}}},
      {646,  // text watermark dialog
       {{1218, u"Edit", kAny},            {1173, u"Edit", kAny},              {1009, u"ComboBox", CBS_DROPDOWNLIST},
        {1010, u"ComboBox", CBS_DROPDOWNLIST}, {1243, u"Button", BS_AUTOCHECKBOX}, {1244, u"Button", BS_AUTOCHECKBOX},
        {1176, u"Button", BS_PUSHBUTTON}, {1393, u"ComboBox", CBS_DROPDOWNLIST}, {1228, u"Edit", kAny},
        {1229, u"msctls_updown32", kAny}, {1240, u"Button", BS_AUTORADIOBUTTON}, {1125, u"Button", BS_AUTORADIOBUTTON},
        {1237, u"Edit", kAny},            {1238, u"msctls_updown32", kAny},   {1239, u"Edit", kAny},
        {1245, u"msctls_updown32", kAny}, {1193, u"Static", SS_OWNERDRAW},    {1350, u"Static", SS_OWNERDRAW},
        {1417, u"Static", SS_OWNERDRAW},  {1418, u"Static", SS_OWNERDRAW},    {1434, u"Static", SS_OWNERDRAW},
        {IDOK, u"Button", BS_DEFPUSHBUTTON}, {IDCANCEL, u"Button", BS_PUSHBUTTON}, {1112, u"Button", BS_PUSHBUTTON},
        {1153, u"Static", SS_LEFT},       {1166, u"Static", SS_LEFT},         {1220, u"Static", SS_LEFT},
        {1221, u"Static", SS_LEFT},       {1219, u"Static", SS_LEFT},         {1230, u"Static", SS_LEFT},
        {1214, u"Button", BS_GROUPBOX},   {1430, u"Static", SS_LEFT},         {1431, u"Static", SS_LEFT},
        {1432, u"Static", SS_LEFT},       {1433, u"Static", SS_LEFT},         {1451, u"Static", SS_LEFT}}},
      {647,  // bitmap watermark dialog
       {{1173, u"Edit", kAny},            {1207, u"Edit", kAny},              {1208, u"Button", BS_PUSHBUTTON},
        {1209, u"Button", BS_AUTOCHECKBOX}, {1240, u"Button", BS_AUTORADIOBUTTON}, {1165, u"Static", SS_LEFT},
        {1206, u"Static", SS_LEFT},       {IDOK, u"Button", BS_DEFPUSHBUTTON}, {IDCANCEL, u"Button", BS_PUSHBUTTON},
        {1112, u"Button", BS_PUSHBUTTON}, {1193, u"Static", SS_OWNERDRAW},    {1350, u"Static", SS_OWNERDRAW},
        {1435, u"Static", SS_OWNERDRAW},  {1436, u"Static", SS_OWNERDRAW}}},
  };
  return t;
}

// Every string the pages, their dialogs, the entry points and the prompt load.
const std::vector<int>& StringIds() {
  static const std::vector<int> ids = {
      // page titles, names of settings, the print query's text, sources
      106, 216, 126, 224, 274, 202, 4011, 5005, 146, 5025, 207, 4017, 4018, 4019,
      // the 28 papers in table order, the media types
      108, 116, 110, 118, 123, 120, 121, 122, 119, 4063, 4064, 4065, 4067, 4068, 340, 4069, 111, 109, 4070, 411,
      4072, 4073, 4074, 6001, 6002, 6003, 6004, 6005, 127, 388, 139, 4075, 334, 4076, 130,
      // Basic page and favorites
      1201, 1202, 1006, 1010, 4005, 4006, 4007, 4008, 129, 3112, 3113, 4002, 4003, 4004, 4009, 1011, 408, 5031,
      5049, 6007, 5040, 5039, 6010, 6013, 2000, 2001, 2060, 2061, 2062, 2063, 2064, 2070, 5004, 5032,
      // Paper/Quality page and the custom size dialog
      4013, 1001, 1008, 4016, 4012, 1003, 4014, 4015, 406, 191, 192, 5030, 6009, 5033, 5050, 2069, 6019, 5001,
      5002, 5003, 294, 175, 176, 1041, 4036, 4037, 1194, 4039, 4038, 1189, 1190, 1191, 1192, 5023, 5024, 5008,
      5010,
      // Layout page and the advanced image dialog
      4020, 4021, 1204, 4022, 1057, 4023, 4024, 1015, 4046, 6006, 195, 143, 144, 145, 147, 4028, 4029, 150, 151,
      152, 153, 154, 155, 410, 412, 2068, 5048, 5044, 5045, 5047, 5043, 4062, 4057, 4058, 4059, 4060, 4061,
      1125, 1126, 5028, 5029, 5035, 5046,
      // Device page
      1172, 1174, 4080, 4086, 4079, 4081, 4083, 4084, 4085, 5026, 5079,
      // Watermark page and its dialogs
      1140, 1141, 4030, 1044, 1142, 1143, 1139, 2057, 2058, 2066, 2067, 225, 227, 226, 273, 2040, 2045, 2085,
      2086, 4050, 4051, 1153, 1154, 1156, 1157, 1226, 1168, 1229, 4047, 4048, 4049, 409, 243, 244, 245, 246,
      247, 248, 249, 250, 251, 252, 413, 414, 415, 416, 417, 1161, 1158, 1160,
      // the manual two-sided prompt
      5101, 5102, 5103, 5104, 5105, 5106};
  return ids;
}

// Bitmaps of the bitmap DLL (and of the right-to-left language DLLs): every
// picture the pages name, with the Layout page's previews.
std::vector<int> BitmapIds() {
  std::vector<int> ids = {631, 902, 905, 1056, 1057, 1058, 903, 425, 426, 5008, 5021, 901, 119, 120, 4026, 4027,
                          888, 5009, 5010, 5012, 5013, 5014, 5016, 5018, 4031, 4032, 4052, 4053, 4054, 4055, 4056};
  for (int base : {7000, 7500, 7005, 7505}) {
    ids.push_back(base);
    for (int nup = 1; nup <= 3; ++nup)
      for (int order = nup == 1 ? 0 : 2; order <= (nup == 1 ? 1 : 5); ++order)
        for (int border = 0; border < 2; ++border) ids.push_back(base + nup * 100 + order * 10 + border);
    for (int poster : {0, 1, 10, 11, 20, 21}) ids.push_back(base + 400 + poster);
  }
  return ids;
}
// Pictures every language DLL holds itself.
constexpr int kLanguageBitmaps[] = {115, 118};

TEST(BuiltResourceDlls, EveryLanguageHasEveryTemplateWithEveryControlOfItsKind) {
  InstallBuiltDlls();
  INITCOMMONCONTROLSEX init{sizeof(init), 0xFFFF};
  InitCommonControlsEx(&init);
  // Pages are children: they are made in a window of their own.
  HWND host = CreateWindowExW(0, u"Static", u"host", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  for (const Language& l : kLanguages) {
    HMODULE m = LoadBuilt(DllName(l.code));
    ASSERT_NE(m, nullptr) << l.code;
    for (const DialogControls& d : Templates()) {
      HWND w = CreateDialogParamW(m, MAKEINTRESOURCEW(d.dialog), host,
                                  [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
      ASSERT_NE(w, nullptr) << l.code << " dialog " << d.dialog;
      const bool mirrored = (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
      EXPECT_EQ(mirrored, l.rightToLeft) << l.code << " dialog " << d.dialog;
      for (const ControlKind& k : d.controls) {
        HWND c = GetDlgItem(w, k.id);
        ASSERT_NE(c, nullptr) << l.code << " dialog " << d.dialog << " control " << k.id;
        WCHAR cls[64] = {};
        GetClassNameW(c, cls, 64);
        EXPECT_EQ(lstrcmpiW(cls, k.cls), 0) << l.code << " dialog " << d.dialog << " control " << k.id;
        const LONG style = GetWindowLongW(c, GWL_STYLE);
        const int type = std::u16string(k.cls) == u"Static" ? (style & SS_TYPEMASK)
                         : std::u16string(k.cls) == u"ComboBox" ? (style & 3)
                                                                : (style & BS_TYPEMASK);
        if (k.type != kAny) {
          EXPECT_EQ(type, k.type) << l.code << " dialog " << d.dialog << " control " << k.id;
        }
      }
      DestroyWindow(w);
    }
    FreeLibrary(m);
  }
  DestroyWindow(host);
}

TEST(BuiltResourceDlls, EveryLanguageHasEveryTextAndPicture) {
  InstallBuiltDlls();
  HMODULE bitmaps = LoadBuilt("ZX5531B7ResBmp.dll");
  ASSERT_NE(bitmaps, nullptr);
  for (const Language& l : kLanguages) {
    HMODULE m = LoadBuilt(DllName(l.code));
    ASSERT_NE(m, nullptr) << l.code;
    for (int id : StringIds()) {
      WCHAR text[1024] = {};
      EXPECT_GT(LoadStringW(m, (UINT)id, text, 1024), 0) << l.code << " string " << id;
    }
    EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(2), RT_MANIFEST), nullptr) << l.code;
    // The pages of a right-to-left language take every picture from it.
    std::vector<int> pictures(std::begin(kLanguageBitmaps), std::end(kLanguageBitmaps));
    if (l.rightToLeft) {
      auto all = BitmapIds();
      pictures.insert(pictures.end(), all.begin(), all.end());
      EXPECT_NE(LoadImageW(m, MAKEINTRESOURCEW(1077), IMAGE_ICON, 18, 18, 0), nullptr) << l.code;
    }
    for (int id : pictures) {
      HBITMAP b = LoadBitmapW(m, MAKEINTRESOURCEW(id));
      EXPECT_NE(b, nullptr) << l.code << " bitmap " << id;
      if (b) DeleteObject(b);
    }
    FreeLibrary(m);
  }
  for (int id : BitmapIds()) {
    HBITMAP b = LoadBitmapW(bitmaps, MAKEINTRESOURCEW(id));
    EXPECT_NE(b, nullptr) << "bitmap " << id;
    if (b) DeleteObject(b);
  }
  EXPECT_NE(LoadImageW(bitmaps, MAKEINTRESOURCEW(1077), IMAGE_ICON, 18, 18, 0), nullptr);
  FreeLibrary(bitmaps);
}

// The manual two-sided prompt shows 5103 on one line in its title field,
// 5104 in its instruction field and 5105 on its button (fields of its own
// dialog, 9-point "MS Shell Dlg": 1.75 pixels a dialog unit). English
// leaves the room of the longer translations.
TEST(BuiltResourceDlls, ThePromptsTextsFitThePromptInEveryLanguage) {
  InstallBuiltDlls();
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"MS Shell Dlg");
  HGDIOBJ old = SelectObject(dc, font);
  auto px = [](int units) { return units * 7 / 4; };
  for (const Language& l : kLanguages) {
    HMODULE m = LoadBuilt(DllName(l.code));
    ASSERT_NE(m, nullptr);
    WCHAR title[1024] = {}, steps[1024] = {}, button[1024] = {};
    LoadStringW(m, 5103, title, 1024);
    LoadStringW(m, 5104, steps, 1024);
    LoadStringW(m, 5105, button, 1024);
    const double stretch = std::string(l.code) == "enus" ? 1.3 : 1.0;
    SIZE t{}, b{};
    GetTextExtentPoint32W(dc, title, lstrlenW(title), &t);
    GetTextExtentPoint32W(dc, button, lstrlenW(button), &b);
    EXPECT_LE(t.cx * stretch, px(176)) << l.code;
    EXPECT_LE(b.cx * stretch, px(34) - 4) << l.code;  // inside the button's frame
    RECT need{0, 0, (LONG)(px(100) / stretch), 0};
    DrawTextW(dc, steps, lstrlenW(steps), &need, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_LE(need.bottom, px(113)) << l.code;
    FreeLibrary(m);
  }
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
}

// ---- The spooler's entry points --------------------------------------------------------------

class BuiltDllMachine : public uitestfix::DriverMachine {
 protected:
  void SetUp() override {
    DriverMachine::SetUp();
    InstallBuiltDlls();
    ReleaseProcessUiState();
    ReleasePageActivationContext();
  }
  void TearDown() override {
    ReleaseProcessUiState();
    ReleasePageActivationContext();
    DriverMachine::TearDown();
  }
  static std::vector<std::string> ActivationJournal() {
    std::vector<std::string> seen;
    for (const auto& e : plat::JournalEntries("actctx")) seen.push_back(e.text);
    return seen;
  }
};

// Capabilities, devmode conversion and the print query load the language
// DLL in the activation context made from its manifest, as the pages do.
TEST_F(BuiltDllMachine, TheSpoolersEntryPointsLoadTheLanguageDllInItsActivationContext) {
  // No sheet has named the driver yet: the system's language (English) is the UI language.
  const std::string dll = plat::Utf8(uitestfix::ProgramFolder()) + "ZX5531B7enus.dll";
  const std::string load = "LoadLibraryExW " + dll + " in " + dll;
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"paper names",
       [] {
         std::vector<WCHAR> names(64 * 64);
         EXPECT_EQ(DrvDeviceCapabilities(nullptr, const_cast<LPWSTR>(uitestfix::kPrinter), DC_PAPERNAMES,
                                         names.data(), nullptr),
                   28u);
         EXPECT_NE(names[0], 0);
       }},
      {"bin names",
       [] {
         WCHAR names[2 * 24] = {};
         EXPECT_EQ(DrvDeviceCapabilities(nullptr, const_cast<LPWSTR>(uitestfix::kPrinter), DC_BINNAMES, names,
                                         nullptr),
                   2u);
       }},
      {"driver default",
       [] {
         auto out = std::make_unique<DriverDevmode>();
         LONG bytes = sizeof(DriverDevmode);
         EXPECT_TRUE(DrvConvertDevMode(const_cast<LPWSTR>(uitestfix::kPrinter), nullptr, &out->dmPublic, &bytes,
                                       CDM_DRIVER_DEFAULT));
       }},
      {"print query",
       [] {
         auto dm = std::make_unique<DriverDevmode>();
         InitDefaultDevmode(dm.get(), uitestfix::kDriver);
         dm->dmPublic.dmSize = 100;  // a devmode the driver refuses
         WCHAR error[256] = {};
         DEVQUERYPRINT_INFO q{};
         q.cbSize = sizeof(q);
         q.Level = 1;
         q.pDevMode = &dm->dmPublic;
         q.pszErrorStr = error;
         q.cchErrorStr = 256;
         EXPECT_FALSE(DevQueryPrintEx(&q));
         EXPECT_NE(error[0], 0);
       }},
  };
  for (const auto& [what, call] : calls) {
    ReleaseProcessUiState();
    ReleasePageActivationContext();
    const size_t before = plat::JournalEntries("actctx").size();
    call();
    auto seen = ActivationJournal();
    seen.erase(seen.begin(), seen.begin() + (long)std::min(before, seen.size()));
    std::string all;
    for (const std::string& e : seen) all += e + "\n";
    EXPECT_NE(std::find(seen.begin(), seen.end(), load), seen.end()) << what << ":\n" << all;
  }
}

// ---- Every page and dialog, as a user sees it -----------------------------------------------

class BuiltPages : public paperfix::PaperSheet {
 protected:
  void SetUp() override {
    PaperSheet::SetUp();
    InstallBuiltDlls();
    // Kept in the run's output folder for a look after the run.
    folder_ = plat::test::RunOutputFolder("res_pictures");
  }
  // The tests after start from the system language again.
  void TearDown() override {
    uitestfix::SetLanguage(nullptr);
    ReleaseProcessUiState();
    ReleasePageActivationContext();
    PaperSheet::TearDown();
  }
  uitestfix::KeptBuiltInWatermarks kept_;
  void Show(const Language& l, int dpi) {
    uitestfix::SetLanguage(l.name);
    plat::SetMachineSetting("ScreenDpi", std::to_string(dpi));
    ReleaseProcessUiState();
    ReleasePageActivationContext();
    prefix_ = std::string(l.code) + "_" + std::to_string(dpi) + "_";
    // English leaves the room of the longer translations; a text not
    // translated yet is English too.
    HMODULE m = LoadBuilt(DllName(l.code));
    WCHAR text[64] = {};
    LoadStringW(m, 4005, text, 64);
    FreeLibrary(m);
    stretch_ = std::u16string(text) == u"Reverse order" ? kTranslationRoom : 1.05;
  }
  static constexpr double kTranslationRoom = 1.3;
  double stretch_ = 1.0;
  // Saves a picture of `window` and notes the faults of `inside`.
  void Look(HWND window, HWND inside, const std::string& name) {
    EXPECT_TRUE(plat::gdi::SaveWindowPng(window, folder_ + "/" + prefix_ + name + ".png")) << prefix_ << name;
    for (const std::string& f : plat::uitest::LayoutFaults(inside, stretch_)) ADD_FAILURE() << prefix_ << name << ": " << f;
  }
  // Runs `show` once for every language at each of the two resolutions.
  void EveryLanguage(const std::function<void(const Language&)>& show) {
    for (const Language& l : kLanguages)
      for (int dpi : {96, 120}) {
        Show(l, dpi);
        show(l);
      }
    printf("pictures in %s\n", folder_.c_str());
  }
  std::string folder_, prefix_;
};

// Every page and dialog from the built DLLs, in every language of the
// DLLs (two of them right to left) at 96 and 120 dpi, painted to PNG; no
// label is cut and no control lies on another. One test a page set, each
// going through the languages in one process, so that the sets run side by
// side.
TEST_F(BuiltPages, TheDocumentPagesShowWholeInEveryLanguage) {
  EveryLanguage([&](const Language& l) {
    const char* pages[] = {"basic", "paper", "layout", "watermark"};
    Run(0, [&](HWND sheet, HWND) {
      for (int i = 0; i < 4; ++i) {
        PropSheet_SetCurSel(sheet, nullptr, i);
        plat::uitest::PumpUntilIdle();
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ((GetWindowLongW(page, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, l.rightToLeft);
        Look(sheet, page, pages[i]);
        // The pictures of a choice: two-sided along the long edge with
        // collated copies, four pages per sheet.
        if (i == 0) {
          paperfix::ClickNow(paperfix::Item(page, 1125));
          paperfix::ClickNow(paperfix::Item(page, 1008));
          Look(sheet, page, "basic_long_edge");
        }
        if (i == 2) {
          paperfix::ChooseData(paperfix::Item(page, 1044), 4);
          Look(sheet, page, "layout_4up");
        }
      }
    }, false);
  });
}

TEST_F(BuiltPages, TheDialogsOfThePagesShowWholeInEveryLanguage) {
  EveryLanguage([&](const Language&) {
    Run(1, [&](HWND sheet, HWND page) {
      auto dialog = [&](int button, const char* name) {
        RunDialog(page, button, [&](HWND d) { Look(d, d, name); }, IDCANCEL);
      };
      dialog(1407, "custom_paper");
      PropSheet_SetCurSel(sheet, nullptr, 2);
      plat::uitest::PumpUntilIdle();
      page = PropSheet_GetCurrentPageHwnd(sheet);
      dialog(1413, "advanced");
      PropSheet_SetCurSel(sheet, nullptr, 3);
      plat::uitest::PumpUntilIdle();
      page = PropSheet_GetCurrentPageHwnd(sheet);
      dialog(1185, "text_watermark");
      dialog(1186, "bitmap_watermark");
    }, false);
  });
}

TEST_F(BuiltPages, TheDevicePageShowsWholeInEveryLanguage) {
  EveryLanguage([&](const Language&) {
    DEVICEPROPERTYHEADER device{sizeof(device), 0, printer_, const_cast<LPWSTR>(uitestfix::kPrinter)};
    plat::uitest::OnModalIdle([&](HWND sheet) {
      plat::uitest::PumpUntilIdle();
      Look(sheet, PropSheet_GetCurrentPageHwnd(sheet), "device");
      plat::uitest::Click(GetDlgItem(sheet, IDCANCEL));
    });
    uitestfix::DeviceSheetHost::Header() = reinterpret_cast<LPARAM>(&device);
    DWORD result = 0;
    CommonPropertySheetUIW(nullptr, &uitestfix::DeviceSheetHost::Provider, 0, &result);
    EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
  });
}

}  // namespace
