// The modules the package carries, as the build made them: the English
// language modules hold every text the pages load and every dialog with the
// controls of the program's own templates; the image module holds every
// picture with its type and the size the pages place it at, and its guides
// play as animations. The wizard and the uninstaller then run on them, every
// page painted to PNG with no text cut.
#include <olectl.h>
#include <plat/gditest.h>
#include <strsafe.h>

#include <cstring>
#include <string>
#include <vector>

#include "ask_show_wifi.h"
#include "gif_blocks.h"
#include "gif_show_dialog.h"
#include "install_for_all.h"
#include "install_page.h"
#include "net_print_info.h"
#include "only_usb_install.h"
#include "res_module.h"
#include "run_output.h"
#include "search_net_print.h"
#include "select_printer.h"
#include "show_wait.h"
#include "uninst_complete.h"
#include "uninst_doing.h"
#include "uninst_fixture.h"
#include "uninst_list.h"
#include "whole_wizard_fixture.h"
#include "wifi_input.h"
#include "wlanset_page.h"
#include "word_size.h"

namespace built_modules_test {

using namespace wizard_test;
using setup_test::kBuild64;

// The module is chosen by the word size this test itself was built for, because a process can load
// only a module of its own kind. The language modules go by one name in both builds.
const char* const kImageModule = kBuild64 ? "Bmprcx64.dll" : "Bmprcx32.dll";

// VX_SETUP_MODULES_DIR is a string macro set at compile time, so the tests read the modules from
// the build's output folder whatever the working directory is.
std::string Built(const std::string& name) { return std::string(VX_SETUP_MODULES_DIR) + "/" + name; }

// A built module opened as the wizard opens a resource module.
class OpenedModule {
 public:
  // Opening happens in the constructor and has no way to report failure there, so a test asserts
  // on get() before it relies on the module.
  explicit OpenedModule(const std::string& name) : handle_(plat::res::OpenModule(Built(name))) {}
  ~OpenedModule() {
    // The module stays loaded exactly as long as this object lives; resource pointers taken from
    // it, such as those from LockResource, must not be used after that.
    if (handle_) plat::res::CloseModule(handle_);
  }
  HMODULE get() const { return handle_; }

 private:
  HMODULE handle_;
};

// Returns an empty string for an id the module lacks: LoadStringW then copies nothing and the
// zeroed buffer is read back. A missing text and an empty one therefore look the same to the
// callers. A text longer than 1023 characters comes back shortened.
std::u16string StringOf(HMODULE module, UINT id) {
  WCHAR text[1024] = {};
  LoadStringW(module, id, text, 1024);
  return text;
}

// ---- Texts ----------------------------------------------------------------------

// Every text id each page, dialog and step loads, by the module it comes from.
struct PageTexts {
  // Only a label for the failure trace; no lookup depends on it.
  const char* page;
  const char* module;
  std::vector<UINT> ids;
};

// The ids are kept by hand: nothing gathers them from the pages, so a page that starts to load
// another text needs its id added here to be checked. An id may stand in several rows, and the
// same number in the two modules is two separate texts; 156, for example, is looked up in
// SetupEN.dll and again in UnsetupEN.dll.
const PageTexts kPageTexts[] = {
    {"frame and start checks", "SetupEN.dll", {156, 157, 168, 170, 172, 346}},
    {"licence", "SetupEN.dll", {156, 157, 178, 180, 364}},
    {"one-click page", "SetupEN.dll",
     {179, 184, 315, 316, 317, 318, 319, 320, 321, 322, 323, 328, 329, 330, 331, 332, 334, 360, 361, 363}},
    {"install routes and prerequisites", "SetupEN.dll", {156, 181, 201}},
    {"user guide", "SetupEN.dll", {174, 175}},
    {"connection type", "SetupEN.dll", {156, 163, 165, 167, 197, 224, 225, 226, 227, 228, 229, 230, 253, 254, 333}},
    {"USB only", "SetupEN.dll", {156, 165, 167, 197, 333}},
    {"ask Wi-Fi", "SetupEN.dll", {158, 159, 160, 312, 313, 314}},
    {"Wi-Fi input", "SetupEN.dll", {156, 237, 238, 325, 326, 327, 338, 339, 340, 341, 356, 357, 358, 359, 365}},
    {"Wi-Fi progress", "SetupEN.dll", {156, 206, 249, 250, 251, 252, 255, 256, 257, 258, 259, 260, 337, 354}},
    {"search wait", "SetupEN.dll", {186}},
    {"network printer", "SetupEN.dll", {156, 158, 159, 160, 189, 190, 191, 194, 195, 245, 246, 247}},
    {"select printer", "SetupEN.dll", {156, 191, 194, 195, 235, 237, 238, 245, 246, 324, 335, 347, 348, 349, 355}},
    {"install page and steps", "SetupEN.dll",
     {156, 173, 182, 201, 203, 206, 207, 209, 210, 211, 212, 240, 241, 242, 243, 248}},
    {"finished", "SetupEN.dll", {215, 220, 343, 345, 351, 352, 353, 362, 371}},
    {"wait page and guide", "SetupEN.dll", {156, 328, 329, 330, 336, 342}},
    {"uninstall frame", "UnsetupEN.dll", {156, 168, 222, 301, 308, 309, 346}},
    {"uninstall list", "UnsetupEN.dll", {156, 160, 176, 177, 194, 235, 239, 244, 302}},
    {"removing", "UnsetupEN.dll", {243, 310}},
    {"uninstall finished", "UnsetupEN.dll", {220, 311, 370}},
};

// Texts the code fills in ("%Text%") and shortcut names it appends to a folder.
const UINT kFilledIn[] = {337, 351};
// These are joined straight onto a folder path, so the leading backslash and the ".lnk" ending are
// part of the text itself, and a translation that drops either would give a wrong file name.
const UINT kShortcutNames[] = {173, 209, 211, 240};

// Counts any UTF-16 unit from 0x2E80 up, where the CJK radicals block begins. 0x4E2D is found,
// while accented letters and typographic quotes such as 0x2019 pass. Surrogate halves start at
// 0xD800 and so count too, which means a text holding an emoji would be reported.
bool HasCjk(const std::u16string& text) {
  for (char16_t c : text)
    if (c >= 0x2E80) return true;
  return false;
}

// A module that does not open ends the test, since nothing could be read from it; a bad text is
// only recorded, so one run lists all the ids that fail.
TEST(BuiltModules, EveryTextThePagesLoadIsInItsModuleInEnglish) {
  for (const PageTexts& page : kPageTexts) {
    SCOPED_TRACE(page.page);
    OpenedModule module(page.module);
    ASSERT_TRUE(module.get()) << page.module;
    for (UINT id : page.ids) {
      std::u16string text = StringOf(module.get(), id);
      EXPECT_FALSE(text.empty()) << id;
      EXPECT_FALSE(HasCjk(text)) << id;
    }
  }
  OpenedModule setup("SetupEN.dll");
  // The placeholder has to survive translation letter for letter, because a search for "%Text%"
  // that finds nothing leaves no place for the value.
  for (UINT id : kFilledIn) EXPECT_NE(StringOf(setup.get(), id).find(u"%Text%"), std::u16string::npos) << id;
  for (UINT id : kShortcutNames) {
    std::u16string name = StringOf(setup.get(), id);
    // The length is tested first, which keeps name[0] and the substr start in range: with fewer
    // than four characters, size() - 4 would wrap round. The shortest name that passes has six
    // characters, such as "\a.lnk".
    EXPECT_TRUE(name.size() > 5 && name[0] == u'\\' && name.substr(name.size() - 4) == u".lnk") << id;
  }
}

// ---- Dialogs ----------------------------------------------------------------------

// The dialogs each module holds; the pages of a frame are as large as its page area.
struct ModuleDialogs {
  const char* module;
  // Used twice: its template gives the page area the pages are measured against, and it is itself
  // compared with the program's own template.
  WORD frame;
  std::vector<WORD> pages;   // placed over the frame's page area
  std::vector<WORD> popups;  // of their own size
};

// A dialog belongs under pages only if its template is exactly as large as the frame's page area;
// one with a size of its own goes under popups, where that comparison is left out.
const ModuleDialogs kModuleDialogs[] = {
    {"SetupEN.dll", 138, {130, 102, 129, 131, 132, 133, 134, 154, 155, 156, 157, 203, 205}, {143, 214}},
    {"UnsetupEN.dll", 141, {135, 136, 137}, {}},
};

// The id of the control in both frame templates whose rectangle marks where a page is placed.
constexpr DWORD kPageArea = 1100;

// A null module stands for the running test program, which is how the program's own templates are
// read for comparison. The error text is dropped; the caller sees just the false result.
bool LoadTemplate(HMODULE module, WORD id, plat::res::DialogTemplate* t) {
  std::string error;
  return plat::res::LoadDialogTemplate(module, plat::res::ResName::Id(id), t, &error);
}

// A control's id, class and kind (a button's type, a static's type).
std::string KindOf(const plat::res::DialogItem& item) {
  // The result is one comparable line, such as "1 Button type 1" for a default push button with id
  // 1. Position, size and caption are left out on purpose of the comparison, so a translated
  // layout may move and resize its controls.
  std::u16string cls = item.ClassName();
  std::string out = std::to_string(item.id) + " " + std::string(cls.begin(), cls.end());
  if (cls == u"Button") out += " type " + std::to_string(item.style & 0xF);
  // SS_LEFT, SS_CENTER and SS_RIGHT are 0, 1 and 2 and are reported alike as text, so alignment
  // may differ between the templates. A picture static keeps its number: SS_BITMAP, 0xE, gives
  // "type 14".
  DWORD staticType = item.style & SS_TYPEMASK;
  if (cls == u"Static") out += staticType <= SS_RIGHT ? " text" : " type " + std::to_string(staticType);
  return out;
}

TEST(BuiltModules, EveryDialogHasTheControlsOfTheProgramsOwnTemplateInsideItsPage) {
  for (const ModuleDialogs& m : kModuleDialogs) {
    SCOPED_TRACE(m.module);
    OpenedModule module(m.module);
    plat::res::DialogTemplate frame;
    ASSERT_TRUE(LoadTemplate(module.get(), m.frame, &frame));
    // Points into frame.items, so the frame template must stay alive and unchanged until the loop
    // over the dialogs is done.
    const plat::res::DialogItem* area = nullptr;
    for (const auto& item : frame.items)
      if (item.id == kPageArea) area = &item;
    ASSERT_TRUE(area);
    std::vector<WORD> all = m.pages;
    all.insert(all.end(), m.popups.begin(), m.popups.end());
    // The frame is added last so that its controls go through the same comparison as those of the
    // pages.
    all.push_back(m.frame);
    for (WORD id : all) {
      SCOPED_TRACE("dialog " + std::to_string(id));
      plat::res::DialogTemplate own, built;
      ASSERT_TRUE(LoadTemplate(nullptr, id, &own));
      ASSERT_TRUE(LoadTemplate(module.get(), id, &built));
      std::vector<std::string> ownKinds, builtKinds;
      // Controls without an id (lines, frames) are the layout's own.
      auto named = [](const plat::res::DialogItem& item) { return item.id != 0xFFFF && item.id != 0xFFFFFFFF; };
      // The two ids passed over are both -1, as a 16-bit id field and as a 32-bit one hold it.
      for (const auto& item : own.items)
        if (named(item)) ownKinds.push_back(KindOf(item));
      for (const auto& item : built.items) {
        if (named(item)) builtKinds.push_back(KindOf(item));
        // Controls without an id are measured here too. The numbers are dialog units, and a
        // control may touch the right or bottom edge: x 200 with cx 50 fits a dialog 250 wide.
        EXPECT_TRUE(item.x >= 0 && item.y >= 0 && item.x + item.cx <= built.cx && item.y + item.cy <= built.cy)
            << KindOf(item);
      }
      // Sorting makes the order of the controls in the template irrelevant, while a missing, extra
      // or doubled control still makes the lists differ.
      std::sort(ownKinds.begin(), ownKinds.end());
      std::sort(builtKinds.begin(), builtKinds.end());
      EXPECT_EQ(builtKinds, ownKinds);
      // A page must stay a child window and a popup a popup window; a template that swapped these
      // styles would create a different kind of window from the one the program's code expects.
      EXPECT_EQ(built.style & (WS_CHILD | WS_POPUP), own.style & (WS_CHILD | WS_POPUP));
      if (std::find(m.pages.begin(), m.pages.end(), id) != m.pages.end()) {
        EXPECT_EQ(built.cx, area->cx);
        EXPECT_EQ(built.cy, area->cy);
      }
    }
  }
}

// ---- Pictures ----------------------------------------------------------------------

// Every picture the pages load from the image module: its type and the size
// in pixels of the place the page gives it; a guide's frames.
struct Picture {
  WORD id;
  // Besides choosing how the picture is loaded, this is the name of the resource type: for "JPG"
  // and "GIF" it is handed to FindResourceW as it stands.
  const char* type;  // "BITMAP", "JPG" or "GIF"
  int width, height;
  const char* use;
};

const Picture kPictures[] = {
    {12024, "BITMAP", 720, 585, "both frames' background"},
    {149, "BITMAP", 90, 29, "page button"},
    {150, "BITMAP", 90, 29, "page button, down"},
    {151, "BITMAP", 90, 29, "page button, over"},
    {152, "BITMAP", 90, 29, "page button, disabled"},
    {12029, "BITMAP", 210, 36, "connection button, nothing found"},
    {12031, "BITMAP", 210, 36, "connection button, found"},
    {12032, "BITMAP", 210, 36, "connection button, found, over"},
    {12026, "BITMAP", 16, 16, "guide close button"},
    {12027, "BITMAP", 16, 16, "guide close button, down"},
    {145, "BITMAP", 32, 32, "USB option"},
    {144, "BITMAP", 32, 32, "wired option"},
    {146, "BITMAP", 32, 32, "wireless option"},
    {12010, "BITMAP", 32, 32, "one-click wireless option"},
    {12033, "BITMAP", 204, 195, "finished on USB"},
    {12034, "BITMAP", 204, 195, "finished on Wi-Fi"},
    {12062, "JPG", 210, 163, "USB found"},
    {12063, "JPG", 210, 163, "USB not found"},
    {12045, "JPG", 210, 163, "network found, cable"},
    {12052, "JPG", 210, 163, "network found, Wi-Fi"},
    {12054, "JPG", 210, 163, "network none, Wi-Fi"},
    {12047, "JPG", 210, 163, "network none, cable"},
    {12056, "JPG", 210, 163, "no network"},
    {12048, "JPG", 210, 163, "wireless, on the printer's hotspot"},
    {12049, "JPG", 210, 163, "wireless found with USB, Wi-Fi"},
    {12067, "JPG", 210, 163, "wireless found with USB"},
    {12050, "JPG", 210, 163, "wireless USB only, Wi-Fi"},
    {12068, "JPG", 210, 163, "wireless USB only, network"},
    {12057, "JPG", 210, 163, "wireless USB only, no network"},
    {12053, "JPG", 210, 163, "wireless found, Wi-Fi"},
    {12046, "JPG", 210, 163, "wireless found"},
    {12051, "JPG", 210, 163, "wireless none, Wi-Fi"},
    {12044, "JPG", 210, 163, "wireless none, network"},
    {12058, "JPG", 210, 163, "wireless none, no network"},
    {12055, "JPG", 210, 163, "wireless none, network unknown"},
    {12059, "JPG", 60, 23, "play mark"},
    {12060, "JPG", 210, 13, "button shadow"},
    {12065, "JPG", 36, 20, "help sign 1091"},
    {12043, "JPG", 36, 20, "help sign 1112"},
    {12061, "JPG", 36, 20, "help sign 1113"},
    {12066, "JPG", 21, 23, "select page mark"},
    {12064, "JPG", 18, 20, "select page help"},
    {12040, "GIF", 600, 357, "USB guide"},
    {12038, "GIF", 600, 357, "wired guide"},
    {12039, "GIF", 600, 357, "wired guide, Wi-Fi"},
    {12041, "GIF", 600, 357, "wireless guide, Wi-Fi"},
    {12042, "GIF", 600, 357, "wireless guide, cable"},
};

// The picture of some bytes as the animated picture control loads it; its
// size in pixels at the screen's 96 dots per inch.
bool PictureSize(const BYTE* data, DWORD size, int* width, int* height) {
  // The bytes are copied into a movable block because CreateStreamOnHGlobal requires one, and
  // because resource memory could not be handed over to a stream. On failure width and height are
  // left as the caller set them.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  memcpy(GlobalLock(block), data, size);
  GlobalUnlock(block);
  IStream* stream = nullptr;
  IPicture* picture = nullptr;
  // TRUE makes the stream the owner of the block, so releasing the stream also frees the memory.
  // The second call runs only if the stream exists.
  bool ok = CreateStreamOnHGlobal(block, TRUE, &stream) == S_OK &&
            OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture, reinterpret_cast<void**>(&picture)) == S_OK;
  if (ok) {
    // OLE gives sizes in hundredths of a millimetre, 2540 to the inch. A picture 210 pixels wide
    // is about 5556 units, and MulDiv(5556, 96, 2540) rounds 209.99 back to 210, where plain
    // integer division would give 209.
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    picture->get_Width(&w);
    picture->get_Height(&h);
    *width = MulDiv(w, 96, 2540);
    *height = MulDiv(h, 96, 2540);
    picture->Release();
  }
  // Exactly one of the two owns the block here: a stream frees it on release, and without a stream
  // it is still this function's to free.
  if (stream) stream->Release();
  else GlobalFree(block);
  return ok;
}

// The frames of a GIF as the animated picture control cuts them, each one
// loadable on its own.
int LoadableGifFrames(const BYTE* data, DWORD size) {
  // Byte 10 of a GIF holds the flags of its screen: bit 7 says a global colour table follows, and
  // the low three bits n give it 2^(n+1) colours of three bytes. With n = 7 that is 3 << 8 = 768
  // bytes. The caller has already had the whole picture loaded, so the header is known to be
  // there.
  size_t table = (data[10] & 0x80) ? 3u << ((data[10] & 7) + 1) : 0;
  GifBlockWalker walker(data, size, table);
  int frames = 0;
  GifFrameBlock frame;
  while (walker.ExtractNextFrame(&frame)) {
    int w = 0, h = 0;
    // A frame counts only if it loads as a picture by itself and has a delay above zero, without
    // which it would have no time on screen.
    if (PictureSize(static_cast<const BYTE*>(GlobalLock(frame.hGif)), frame.size, &w, &h) && frame.delay > 0) ++frames;
    // The block of each extracted frame is freed here, whether the frame counted or not.
    // PictureSize worked on its own copy, so nothing still points into it.
    GlobalUnlock(frame.hGif);
    GlobalFree(frame.hGif);
  }
  return frames;
}

TEST(BuiltModules, EveryPictureThePagesLoadIsInTheImageModuleWithItsTypeAndSize) {
  OpenedModule module(kImageModule);
  ASSERT_TRUE(module.get());
  for (const Picture& p : kPictures) {
    SCOPED_TRACE(std::to_string(p.id) + " " + p.use);
    int width = 0, height = 0;
    // Bitmaps need their own way in: a bitmap resource is stored without the file header, so its
    // bytes could not go through OleLoadPicture as those of a JPG or GIF do.
    if (std::string(p.type) == "BITMAP") {
      HBITMAP bitmap = LoadBitmapW(module.get(), MAKEINTRESOURCEW(p.id));
      ASSERT_TRUE(bitmap);
      BITMAP info{};
      GetObjectW(bitmap, sizeof info, &info);
      width = info.bmWidth, height = info.bmHeight;
      DeleteObject(bitmap);
    } else {
      std::u16string type(p.type, p.type + strlen(p.type));
      HRSRC found = FindResourceW(module.get(), MAKEINTRESOURCEW(p.id), type.c_str());
      ASSERT_TRUE(found);
      // The pointer leads into the loaded module and needs no freeing; it holds as long as the
      // module above stays open.
      const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module.get(), found)));
      DWORD size = SizeofResource(module.get(), found);
      ASSERT_TRUE(PictureSize(data, size, &width, &height));
      if (type == u"GIF") {
        // Four is the least number of frames a guide must have; the test that opens the guides in
        // the wizard asks the same of the control that plays them.
        EXPECT_GE(LoadableGifFrames(data, size), 4);
      }
    }
    EXPECT_EQ(width, p.width);
    EXPECT_EQ(height, p.height);
  }
}

// ---- The pages, painted -------------------------------------------------------------

// The visible controls of a window whose text does not fit them: a static's
// wrapped lines, a button's single line with its margins (a check box's and
// a radio button's with their box), a link's text without its mark-up.
std::vector<std::string> CutTexts(HWND parent) {
  std::vector<std::string> cut;
  // Walks the direct children only, so the caller must pass the page itself: given the frame, the
  // controls inside its pages would not be measured.
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // This is also false for a control whose parent is hidden, so a page that is not on screen
    // would yield an empty list without a single text measured.
    if (!IsWindowVisible(c)) continue;
    WCHAR cls[64] = {}, raw[1024] = {};
    GetClassNameW(c, cls, 64);
    GetWindowTextW(c, raw, 1024);
    std::u16string text = raw, kind = cls;
    if (text.empty()) continue;
    DWORD style = static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE));
    RECT rc;
    GetClientRect(c, &rc);
    HDC dc = GetDC(c);
    // An owner-drawn button draws its caption in the font its drawing
    // context comes with, every other control in its own.
    bool ownerDrawn = kind == u"Button" && (style & 0xF) == BS_OWNERDRAW;
    HGDIOBJ old = ownerDrawn ? nullptr : SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(c, WM_GETFONT, 0, 0)));
    bool fits = true;
    if (kind == u"Static") {
      DWORD type = style & SS_TYPEMASK;
      // Other kinds of static, such as pictures, are taken to fit, since their window text is not
      // wrapped into the control this way.
      if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) {
        // The width is fixed and the height left open, so DrawTextW wraps at the control's width
        // and returns the height needed. A single word wider than the control pushes need.right
        // out, which is why both sides are compared.
        RECT need{0, 0, rc.right, 0};
        DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK);
        fits = need.right <= rc.right && need.bottom <= rc.bottom;
      }
    } else if (kind == u"Button" || kind == u"SysLink") {
      if (kind == u"SysLink") {
        // Removes the two plain tags wherever they occur, so "<a>Help</a>" is measured as "Help".
        // A tag with attributes is not matched and would be measured as text.
        for (const char16_t* tag : {u"<a>", u"</a>"})
          for (size_t at; (at = text.find(tag)) != std::u16string::npos;) text.erase(at, std::char_traits<char16_t>::length(tag));
      }
      SIZE need{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &need);
      DWORD type = style & 0xF;
      // Types 2 to 6 and 9 are the check boxes and radio buttons, and type 7 is the group box. A
      // check box whose caption is 100 pixels wide thus needs 118 pixels of client width, a push
      // button with the same caption 108.
      int margin = kind == u"SysLink" ? 0 : type == BS_GROUPBOX ? 12 : (type >= 2 && type <= 6) || type == 9 ? 18 : 8;
      fits = need.cx + margin <= rc.right && need.cy <= rc.bottom;
    }
    // The font the context came with goes back in before the context is released, as GDI expects.
    if (old) SelectObject(dc, old);
    ReleaseDC(c, dc);
    // Characters are narrowed one by one, which is enough for a message about English text.
    if (!fits) cut.push_back(std::to_string(GetDlgCtrlID(c)) + " \"" + std::string(text.begin(), text.end()) + "\"");
  }
  return cut;
}

// Checks the texts of one page and paints a window to PNG. The two windows differ for a page
// inside the frame: its own children are measured, but the whole frame is painted, so the picture
// shows the page with its surroundings. The name becomes the file name, so it must be different
// for each call.
void Look(HWND page, HWND shown, const std::string& name) {
  plat::uitest::PumpUntilIdle();
  // Everything is redrawn at once, children included, so the saved picture does not depend on
  // which paint messages were still waiting.
  RedrawWindow(shown, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // Cut text is recorded without stopping, so later pages are still checked and painted.
  EXPECT_EQ(CutTexts(page), std::vector<std::string>{}) << name;
  EXPECT_TRUE(plat::gdi::SaveWindowPng(shown, plat::test::RunOutputFolder("setup_pages") + "/" + name + ".png"))
      << name;
}

// The wizard's package with the built modules in place of the test ones.
class BuiltModulesWizardTest : public WholeWizardTest {
 protected:
  void SetUp() override {
    // The base class goes first, as copy_file creates no folders and the test package would
    // otherwise be written over the built modules. A copy that fails throws and so fails the test
    // before a page is opened.
    WholeWizardTest::SetUp();
    fs::copy_file(Built("SetupEN.dll"), OnDrive('d', ForWordSize("Setup/Lang/x64/SetupEN.dll")),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(Built(kImageModule), OnDrive('d', ForWordSize("Setup/Bmprcx64.dll")),
                  fs::copy_options::overwrite_existing);
  }
  // Accepts a null page and returns a null window, which saves the callers a check.
  static HWND Page(CWnd* page) { return page ? page->m_hWnd : nullptr; }
};

// The route of a USB installation after a detour over the network pages.
TEST_F(BuiltModulesWizardTest, TheRouteToAUsbInstallationShowsEveryPageWhole) {
  EnterPc();
  plat::SetPrinterScript(u"P1", {});
  CDlg_MainManage frame(nullptr, u"English");
  ASSERT_TRUE(frame.m_hLanguageDll);
  ASSERT_TRUE(frame.m_hImageDll);
  // An ASSERT inside this function leaves the function alone, not the test around it.
  RunFrame(frame, [&](HWND dialog) {
    ASSERT_TRUE(frame.m_pAgreement);
    KeepAboveOwner(Page(frame.m_pAgreement));
    Look(Page(frame.m_pAgreement), Page(frame.m_pAgreement), "licence");
    Agree(frame);
    // A failed ASSERT within Agree returns from Agree only, so the failure has to be looked up
    // here before the one-click page, which might not exist, is used.
    if (HasFatalFailure()) return;
    CDlg_InstallOneKey& oneClick = *frame.m_pInstallOneKey;
    // The button's text is settled only when the USB search is over; read earlier, it could still
    // be that of a running search.
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return !frame.m_bUsbSearchRunning; }, 60000));
    EXPECT_EQ(TextOf(oneClick.m_btnUsb.m_hWnd), u"Not connected");
    Look(Page(&oneClick), dialog, "one_click");

    ASSERT_TRUE(plat::uitest::ClickLink(GetDlgItem(oneClick.m_hWnd, IDC_OK_MANUAL_LINK)));
    ASSERT_TRUE(frame.m_pInstallForAll && frame.m_pInstallForAll->IsWindowVisible());
    CDlg_InstallForAll& connection = *frame.m_pInstallForAll;
    Look(Page(&connection), dialog, "connection_type");
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(connection.m_hWnd, IDC_IFA_WIRELESS)));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(connection.m_hWnd, IDC_IFA_INSTALL)));
    ASSERT_TRUE(frame.m_pAskShowWifi && frame.m_pAskShowWifi->IsWindowVisible());
    Look(Page(frame.m_pAskShowWifi), dialog, "ask_wifi");

    // Answering no leads on to the network search, whose wait page is looked at before the search
    // ends and the wizard moves by itself to the network printer page.
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(frame.m_pAskShowWifi->m_hWnd, IDC_ASK_NO)));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(frame.m_pAskShowWifi->m_hWnd, IDC_ASK_NEXT)));
    ASSERT_TRUE(frame.m_pSearchNetPrint && frame.m_pSearchNetPrint->IsWindowVisible());
    Look(Page(frame.m_pSearchNetPrint), dialog, "search_wait");
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame.WizardState == kStateNetPrinter; }, 600000));
    ASSERT_TRUE(frame.m_pNetPrintInfo && frame.m_pNetPrintInfo->IsWindowVisible());
    Look(Page(frame.m_pNetPrintInfo), dialog, "network_printer");

    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(frame.m_pNetPrintInfo->m_hWnd, IDC_NPI_BACK)));
    // The printer is plugged in only now: the one-click page was checked for "Not connected"
    // before, and the USB route chosen next needs a printer to install.
    devtest::PlugAll(PackagePrinterOnUsb001(u"P1"));
    plat::uitest::PumpUntilIdle();
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(connection.m_hWnd, IDC_IFA_USB)));
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(connection.m_hWnd, IDC_IFA_INSTALL)));
    ASSERT_TRUE(frame.m_pInstall && frame.m_pInstall->IsWindowVisible());
    Look(Page(frame.m_pInstall), dialog, "installing");
    WaitForFinishedPage(frame);
    EXPECT_EQ(TextOf(GetDlgItem(frame.m_pInstallComplete->m_hWnd, IDC_DONE_CONGRATULATION)),
              u"Congratulations, the VX ZX5531B7 Series printer driver is installed.");
    Look(Page(frame.m_pInstallComplete), dialog, "finished");
    ASSERT_TRUE(plat::uitest::Click(GetDlgItem(frame.m_pInstallComplete->m_hWnd, IDC_DONE_FINISH)));
  });
}

// Makes a network search result by hand. The model key is the same for every result, whatever name
// is passed, so two printers made here differ in name, address and host but share one model.
NetPrintInfo NetFound(const char16_t* name, const char16_t* address, const char16_t* host) {
  NetPrintInfo f;
  StringCchCopyW(f.printerModel, 256, name);
  StringCchCopyW(f.address, 256, address);
  StringCchCopyW(f.hostName, 256, host);
  StringCchCopyW(f.modelKey, 256, u"VX ZX5531B7 Series");
  return f;
}

// The pages off that route: the one-click page with a printer found, USB
// only, the printer choice, the Wi-Fi input, the wait page, the five
// connection guides, each playing, and the Wi-Fi progress page.
TEST_F(BuiltModulesWizardTest, ThePagesBesideTheRouteAndTheGuidesShowWhole) {
  EnterPc();
  CDlg_MainManage frame(nullptr, u"English");
  RunFrame(frame, [&](HWND dialog) {
    Agree(frame);
    if (HasFatalFailure()) return;
    CDlg_InstallOneKey& oneClick = *frame.m_pInstallOneKey;
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return !frame.m_bUsbSearchRunning; }, 60000));
    // A printer plugged in: the USB button and picture say it was found.
    plat::SetPrinterScript(u"P1", {});
    devtest::PlugAll(PackagePrinterOnUsb001(u"P1"));
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return TextOf(oneClick.m_btnUsb.m_hWnd) == u"One-click install"; }, 60000));
    Look(Page(&oneClick), dialog, "one_click_usb_found");
    // The network search is stopped and its threads collected before the page is left, because
    // from here on the test sets the wizard's state and pages itself.
    frame.StopNetworkSearch();
    oneClick.CollectNetThreads();
    oneClick.ShowWindow(SW_HIDE);

    StringCchCopyW(frame.m_ModelKey, 260, u"VX ZX5531B7 Series");
    frame.WizardState = kStateUsbOnly;
    frame.ShowPage(kStateUsbOnly);
    ASSERT_TRUE(frame.m_pOnlyUsbInstall);
    Look(Page(frame.m_pOnlyUsbInstall), dialog, "usb_only");
    // Pages are hidden by hand throughout this test, since it jumps between them outside the
    // wizard's own order and a page left visible would appear in the next picture.
    frame.m_pOnlyUsbInstall->ShowWindow(SW_HIDE);

    frame.WizardState = kStateOneClick;
    // The printers cover different forms a row can take: an IPv4 address with a host name, an IPv6
    // address without one, and a printer on a USB port.
    frame.m_WifiIPInfo = {NetFound(u"VX ZX5531B7 Series", u"192.168.1.20", u"VXHOST"),
                          NetFound(u"VX ZX5531B7 Series 2", u"fd00::21", u"")};
    PrinterRecord usb;
    StringCchCopyW(usb.modelKey, 260, u"VX ZX5531B7 Series");
    StringCchCopyW(usb.portName, 256, u"USB001");
    frame.usbPrintWifi_Vec = {usb};
    frame.OpenSelectPrinterPage(2);
    ASSERT_TRUE(frame.m_pSelectPrinter && frame.m_pSelectPrinter->IsWindowVisible());
    Look(Page(frame.m_pSelectPrinter), dialog, "select_printer");
    frame.m_pSelectPrinter->ShowWindow(SW_HIDE);

    frame.OpenWifiInputDialog();
    ASSERT_TRUE(frame.m_pWifiInput && frame.m_pWifiInput->IsWindowVisible());
    Look(Page(frame.m_pWifiInput), dialog, "wifi_input");
    frame.m_pWifiInput->ShowWindow(SW_HIDE);

    frame.m_pShowWait = new CDlg_ShowWait(&frame);
    ASSERT_TRUE(frame.m_pShowWait->Create(IDD_SHOW_WAIT, &frame));
    PlacePageInFrame(&frame, frame.m_pShowWait);
    KeepAboveOwner(Page(frame.m_pShowWait));
    Look(Page(frame.m_pShowWait), Page(frame.m_pShowWait), "wait");
    frame.m_pShowWait->ShowWindow(SW_HIDE);

    const struct {
      WORD gif;
      int kind;
      const char* png;
    } guides[] = {{12040, kGuideUsb, "guide_usb"},
                  {12038, kGuideWired, "guide_wired"},
                  {12039, kGuideWired, "guide_wired_pc_wifi"},
                  {12041, kGuideWireless, "guide_wifi"},
                  {12042, kGuideWireless, "guide_wifi_pc_wired"}};
    for (const auto& g : guides) {
      // Registered before the guide is opened, because ShowGifGuide does not return until the
      // guide is closed, and it is this function that presses the close button.
      plat::uitest::OnModalIdle([&](HWND guide) {
        ASSERT_TRUE(frame.m_pGifDialog);
        EXPECT_GE(frame.m_pGifDialog->m_Picture.Frames().size(), 4u) << g.png;
        EXPECT_TRUE(frame.m_pGifDialog->m_Picture.IsAnimating()) << g.png;
        // Lets the animation run for a while, so the picture is taken from a guide in play and not
        // just from its first moment.
        plat::uitest::PumpFor(1500);
        Look(guide, guide, g.png);
        ASSERT_TRUE(plat::uitest::Click(GetDlgItem(guide, IDC_GUIDE_CLOSE)));
      });
      EXPECT_EQ(frame.ShowGifGuide(g.gif, g.kind), 0);
    }

    // The Wi-Fi progress page, until it finds no wireless tool to run and
    // says so.
    plat::ScriptMessageBox(IDOK, u"The configuration could not be read. Please try the installation again, or choose "
                                 u"another way to install.");
    frame.WizardState = kStateWifiProgress;
    frame.ShowPage(kStateWifiProgress);
    ASSERT_TRUE(frame.m_pWlanset && frame.m_pWlanset->m_hWnd);
    Look(Page(frame.m_pWlanset), dialog, "wifi_progress");
    ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame.WizardState == kStateOneClick; }, 600000));
    // No scripted answer is left over, which shows that the message box scripted above really came
    // up.
    EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
    frame.m_pWlanset->ShowWindow(SW_HIDE);

    // The finished page after a network install whose printer the system refused.
    frame.ConnectionKind = kConnectionNetwork;
    // The target carries a printer name and a model key and nothing that marks it as installed, so
    // the finished page has no success to report and shows its other text.
    NetInstallTarget refused;
    StringCchCopyW(refused.printerName, 256, u"VX ZX5531B7 Series 0001");
    StringCchCopyW(refused.modelKey, 256, u"VX ZX5531B7 Series");
    frame.m_NetInstallTargets = {refused};
    frame.WizardState = kStateFinished;
    frame.ShowPage(kStateFinished);
    ASSERT_TRUE(frame.m_pInstallComplete);
    EXPECT_EQ(TextOf(GetDlgItem(frame.m_pInstallComplete->m_hWnd, IDC_DONE_CONGRATULATION)),
              u"No printer was installed. Please check the printer's connection and install again.");
    Look(Page(frame.m_pInstallComplete), dialog, "finished_no_printer");
    // This page is not left through its Finish button, so the frame is closed directly to end the
    // run.
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
}

// ---- The uninstaller, painted --------------------------------------------------------

class BuiltModulesUninstallTest : public uninst_test::UninstallTest {
 protected:
  void SetUp() override {
    UninstallTest::SetUp();
    // The modules go into the program's own folder after the base class has set it up, in place of
    // the ones of the same name there.
    fs::copy_file(Built("UnsetupEN.dll"), uninst_test::ProgramFolder() / "UnsetupEN.dll", fs::copy_options::overwrite_existing);
    fs::copy_file(Built(kImageModule), uninst_test::ProgramFolder() / kImageModule, fs::copy_options::overwrite_existing);
  }
};

TEST_F(BuiltModulesUninstallTest, EveryPageOfARemovalShowsWhole) {
  // Two printers of different models on different ports give the list more than one row to show
  // and the removal more than one printer to work on.
  plat::CreateTestPrinter(u"Office K7120", uninst_test::kModelA, u"USB001");
  plat::CreateTestPrinter(u"Office K7150", uninst_test::kModelB, u"USB002");
  EXPECT_EQ(RunUninstall([&](HWND dialog) {
              CDlg_UnistallMainManage* frame = FrameOf(dialog);
              ASSERT_TRUE(frame && frame->m_hLanguageDll && frame->m_hImageDll);
              CDlg_Unistall* list = frame->m_pListPage;
              ASSERT_TRUE(list && list->IsWindowVisible());
              Look(list->m_hWnd, dialog, "uninstall_list");
              ASSERT_TRUE(plat::uitest::Click(list->m_btnDeleteAll.m_hWnd));
              ASSERT_TRUE(frame->m_pRemovingPage);
              // The removing page is looked at straight after the click, before the wait below
              // lets the removal run to its last page.
              Look(frame->m_pRemovingPage->m_hWnd, dialog, "uninstall_removing");
              ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame->UninstallPage == kUninstallDonePage; }, 60000));
              Look(frame->m_pDonePage->m_hWnd, dialog, "uninstall_finished");
              // The answer must be in place before Finish is clicked, as the click brings up a
              // message box that would otherwise wait for a user.
              plat::ScriptMessageBox(IDCANCEL);
              ASSERT_TRUE(plat::uitest::Click(frame->m_pDonePage->m_btnFinish.m_hWnd));
            }),
            0);
}

}  // namespace built_modules_test
