// Helpers every settings page shares: shared store references, texts and
// help, the write side of the standard devmode fields, info icons and
// tooltips, bitmap drawing and the pages' message boxes.
#include <commctrl.h>
#include <htmlhelp.h>
#include <strsafe.h>
#include <winspool.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "devmode_std.h"
#include "languages.h"
#include "page_framework.h"
#include "settings_store.h"
#include "ui_strings.h"

namespace {

constexpr UINT kUntitledNameString = 5005;
constexpr int kInfoIconId = 1077;

// The reference counts live here and not in the objects. An entry is made by the first
// AddSharedRef and erased when its count falls to 0, so an absent object and an unreferenced one
// look the same.
struct SharedRefMap {
  std::mutex lock;
  std::map<const ScopedObject*, INT32> counts;
};
// The map is allocated once and never freed, so a release that comes late, while static objects
// are being destroyed, still finds it. The first call makes it, and the language makes that
// initialisation thread-safe.
SharedRefMap& RefMap() {
  static auto* m = new SharedRefMap();
  return *m;
}

// Guards g_infoIcon, the one icon handle all dialogs of the process share.
std::mutex g_iconLock;
HICON g_infoIcon = nullptr;

UINT ReadingStyle() { return IsRightToLeftUi() ? (MB_RTLREADING | MB_RIGHT) : 0; }

}  // namespace

// ---- Shared references --------------------------------------------------------------------

void AddSharedRef(SharedRef& holder) {
  // Copying a holder does not count by itself; each copy that will be released needs its own call
  // here. A new entry starts at 0, so the first call makes it 1.
  if (!holder.object) return;
  std::lock_guard<std::mutex> g(RefMap().lock);
  ++RefMap().counts[holder.object];
}

// With two counted holders the first release takes the count from 2 to 1 and the object lives on;
// the second takes it to 0, erases the entry and destroys the object. The holder is emptied first,
// so releasing it again does nothing.
void ReleaseSharedRef(SharedRef& holder) {
  ScopedObject* object = holder.object;
  holder.object = nullptr;
  if (!object) return;
  bool destroy = false;
  {
    std::lock_guard<std::mutex> g(RefMap().lock);
    auto it = RefMap().counts.find(object);
    // An object that was never counted is left alone, not deleted.
    if (it == RefMap().counts.end()) return;
    if (--it->second <= 0) {
      RefMap().counts.erase(it);
      destroy = true;
    }
  }
  // The delete waits until the lock is gone: a destructor that releases shared references of its
  // own would otherwise lock the same non-recursive mutex again on this thread.
  if (destroy) delete object;
}

// The count is only a snapshot; another thread may change it as soon as the lock is released.
int SharedRefCount(const ScopedObject* object) {
  std::lock_guard<std::mutex> g(RefMap().lock);
  auto it = RefMap().counts.find(object);
  return it == RefMap().counts.end() ? 0 : it->second;
}

// ---- Texts and help -----------------------------------------------------------------------

HMODULE PageLanguageModule(const DriverUiContext* context) {
  return context && context->LanguageModule ? context->LanguageModule : ProcessLanguageModule();
}

int LoadUntitledName(WCHAR (&buffer)[260], const DriverUiContext* context) {
  if (!context) {
    StringCchCopyW(buffer, 260, u"Untitled");
    return lstrlenW(buffer);
  }
  return LoadUiString(context->LanguageModule, kUntitledNameString, buffer, 260);
}

int LoadStoredUntitledName(WCHAR (&buffer)[260], const DriverUiContext* context) {
  if (!context) {
    StringCchCopyW(buffer, 260, u"Untitled");
    return lstrlenW(buffer);
  }
  buffer[0] = 0;
  // A null module is not handed to LoadStringW, which would then search the resources of the
  // process's executable.
  const int n = context->LanguageModule ? LoadStringW(context->LanguageModule, kUntitledNameString, buffer, 260) : 0;
  if (n <= 0) buffer[0] = 0;
  return n > 0 ? n : 0;
}

void WriteUntitledFavoriteName(DriverUiContext* context, int maxChars) {
  if (!context) return;
  WCHAR untitled[260];
  LoadStoredUntitledName(untitled, context);
  // The reference fixes the field's size at 256, so a change of the field's length stops the build
  // here.
  WCHAR(&field)[256] = context->workingDevmode.dmPrivate.FavoriteName;
  const int room = (int)ARRAYSIZE(field) - 1;
  // The limit is held within 0 to 255: 300 becomes 255, and a negative value becomes 0 and leaves
  // an empty name. The copy is terminated in each case.
  StringCchCopyNW(field, ARRAYSIZE(field), untitled, (size_t)(maxChars < 0 ? 0 : maxChars > room ? room : maxChars));
}

void FillComboFromIds(HWND dialog, int comboId, int count, const ComboItemRecord* records) {
  HWND combo = GetDlgItem(dialog, comboId);
  if (!combo) return;
  // The context comes from the dialog's DWLP_USER slot, so the slot has to be filled before a list
  // is.
  const DriverUiContext* c = PageContext(dialog);
  HMODULE module = c ? c->LanguageModule : nullptr;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; records && i < count; ++i) {
    WCHAR text[256];
    LoadUiString(module, (UINT)records[i].stringId, text, ARRAYSIZE(text));
    // CB_INSERTSTRING keeps the record order even in a combo with the sort style, which
    // CB_ADDSTRING would not.
    const LRESULT at = SendMessageW(combo, CB_INSERTSTRING, (WPARAM)i, reinterpret_cast<LPARAM>(text));
    // A negative answer means the insertion failed, and there is no item to attach data to. The
    // 16-bit value keeps its sign, so -1 is stored as -1 and not as 65535.
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, (WPARAM)at, (LPARAM)(INT32)records[i].itemData);
  }
  // Selecting by message sends no CBN_SELCHANGE, so the caller has to bring dependent controls up
  // to date itself. With no items nothing is selected.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

int ShowPageHelp(HWND window, DWORD contextId) {
  WCHAR path[MAX_PATH] = {};
  DWORD needed = 0;
  // The size is given in bytes, as this call expects, not in characters. When the directory cannot
  // be read the help file's name is used alone.
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(path), sizeof(path), &needed))
    path[0] = 0;
  WCHAR file[MAX_PATH] = {};
  HelpFileForLanguage(file, MAX_PATH);
  StringCchCatW(path, MAX_PATH, file);
  HtmlHelpW(window, path, HH_HELP_CONTEXT, contextId);
  return 1;
}

// ---- Devmode fields -----------------------------------------------------------------------

HRESULT SetStandardField(DriverUiContext* context, DWORD selector, SHORT value) {
  if (!context) return E_FAIL;
  DEVMODEW& dm = context->workingDevmode.dmPublic;
  switch (selector) {
    case DM_ORIENTATION: dm.dmOrientation = value; break;
    case DM_PAPERSIZE: dm.dmPaperSize = value; break;
    case DM_PAPERLENGTH: dm.dmPaperLength = value; break;
    case DM_PAPERWIDTH: dm.dmPaperWidth = value; break;
    // The scale is kept in both the public and the private part, and both are written here so that
    // they stay equal.
    case DM_SCALE:
      dm.dmScale = value;
      context->workingDevmode.dmPrivate.ScalePercent = value;
      break;
    case DM_COPIES: dm.dmCopies = value; break;
    case DM_DEFAULTSOURCE: dm.dmDefaultSource = value; break;
    case DM_PRINTQUALITY: dm.dmPrintQuality = value; break;
    case DM_COLOR: dm.dmColor = value; break;
    case DM_DUPLEX: dm.dmDuplex = value; break;
    case DM_YRESOLUTION: dm.dmYResolution = value; break;
    case DM_COLLATE: dm.dmCollate = value; break;
    case DM_MEDIATYPE: dm.dmMediaType = (DWORD)(INT32)value; break;
    case kStandardFieldReverseOrder: context->workingDevmode.dmPrivate.ReverseOrder = value; break;
    default: return E_FAIL;
  }
  return 0;
}

// The values written are the standard DMBIN_AUTO (7), DMBIN_MANUAL (4) and DMBIN_UPPER (1). Any
// other tray leaves dmDefaultSource unchanged. The context must not be null.
void SourceTrayToDefaultSource(SHORT sourceTray, DriverUiContext* context) {
  DEVMODEW& dm = context->workingDevmode.dmPublic;
  if (sourceTray == 0) dm.dmDefaultSource = 7;
  else if (sourceTray == 1) dm.dmDefaultSource = 4;
  else if (sourceTray == 2) dm.dmDefaultSource = 1;
}

int FindPaperIndex(const PaperNameRecord* table, int count, int paperCode) {
  if (paperCode >= 288 && paperCode <= 319) return count + paperCode - 224;
  for (int i = 0; i < count; ++i)
    if (table[i].paperCode == paperCode) return i;
  // A result of `count` or more is not a position in the table, so callers must compare before
  // they index with it.
  return count;
}

// Turns the two code lists round into direct lookups: a code's position in its list is its row, so
// paper code 9 gives row 1 and media code 289 gives row 1. Reordering a list changes the rows.
// Each code must be below 512, the size of the arrays.
PaperCodeIndex::PaperCodeIndex(DriverUiContext* c) : context(c) {
  static constexpr SHORT kPaperCodes[24] = {1,   9,   5,   13,  37, 27, 28, 20, 11,  43,  264, 263,
                                            260, 266, 70,  34,  7,  14, 269, 6,  31,  270, 271, 288};
  static constexpr SHORT kMediaCodes[6] = {1, 289, 259, 2, 286, 261};
  // Row 0 is a real row, so codes without one are marked with -1 before the known ones are
  // entered.
  std::fill(std::begin(paperRows), std::end(paperRows), -1);
  std::fill(std::begin(mediaRows), std::end(mediaRows), -1);
  for (int row = 0; row < 24; ++row) paperRows[kPaperCodes[row]] = row;
  for (int row = 0; row < 6; ++row) mediaRows[kMediaCodes[row]] = row;
}

int PaperCodeIndex::PaperRow(int paperCode) const {
  return paperCode >= 0 && paperCode < 512 ? paperRows[paperCode] : -1;
}

// The row follows kMediaCodes, not MediaNameTable, whose order differs: code 2 is row 3 here but
// entry 5 there, and code 263 has a name but no row.
int PaperCodeIndex::MediaRow(int mediaCode) const {
  return mediaCode >= 0 && mediaCode < 512 ? mediaRows[mediaCode] : -1;
}

bool IsManualDuplexOn(const DriverUiContext* context) {
  return context->workingDevmode.dmPublic.dmDuplex == 5 || context->workingDevmode.dmPrivate.Duplex == 5;
}

bool IsTwoSidedOn(const DriverUiContext* context) {
  // Either part of the devmode is enough for manual mode: a public dmDuplex of 1 with a private
  // Duplex of 5 still counts as two-sided.
  SHORT d = context->workingDevmode.dmPublic.dmDuplex;
  return d == DMDUP_VERTICAL || d == DMDUP_HORIZONTAL || IsManualDuplexOn(context);
}

// ---- Info icons and tooltips --------------------------------------------------------------

void ShowInfoIcon(HWND dialog, int staticId) {
  DriverUiContext* context = PageContext(dialog);
  HICON icon = nullptr;
  {
    std::lock_guard<std::mutex> g(g_iconLock);
    // The icon is loaded once and then reused by every dialog. A failed load leaves the handle
    // null, so the next call with a bitmap module tries again.
    if (!g_infoIcon && context && context->BitmapModule)
      g_infoIcon = static_cast<HICON>(
          LoadImageW(context->BitmapModule, MAKEINTRESOURCEW(kInfoIconId), IMAGE_ICON, 18, 18, LR_DEFAULTCOLOR));
    icon = g_infoIcon;
  }
  HWND control = GetDlgItem(dialog, staticId);
  if (!control) return;
  if (icon) SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  ShowWindow(control, SW_HIDE);
}

HWND CreateInfoToolTip(HWND dialog, int controlId) {
  // 0xFF is ICC_WIN95_CLASSES, which includes the tooltip class; it must be registered before the
  // window is created.
  INITCOMMONCONTROLSEX init{sizeof(init), 0xFF};
  InitCommonControlsEx(&init);
  DriverUiContext* context = PageContext(dialog);
  HINSTANCE instance = context ? context->LanguageModule : nullptr;
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, instance,
                             nullptr);
  if (!tip) return nullptr;
  SetWindowPos(tip, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  // TTF_IDISHWND makes uId the control's window handle, and TTF_SUBCLASS lets the tooltip watch
  // that control's mouse messages itself, so the dialog relays none.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = dialog;
  tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog, controlId));
  tool.hinst = instance;
  // No text is stored: the tooltip asks `hwnd`, the dialog, with TTN_GETDISPINFOW whenever it
  // needs one, which AnswerToolTip serves.
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  // Setting a maximum width, here 300 pixels, is also what allows the tooltip to break its text
  // into several lines.
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 300);
  // A COLORREF holds blue, green, red from the high byte down, so this is red FF, green F6, blue
  // D8, a pale cream.
  SendMessageW(tip, TTM_SETTIPBKCOLOR, 0xD8F6FF, 0);
  return tip;
}

void RefreshToolTip(HWND dialog, HWND tooltip, int controlId) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!tooltip || !control || !IsWindowEnabled(control)) return;
  // Deactivating takes down a tip that is on show, so the old text is gone before the new one is
  // asked for.
  SendMessageW(tooltip, TTM_ACTIVATE, FALSE, 0);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = dialog;
  // The tooltip finds its tool by `hwnd` and `uId` together, so both must be the ones
  // CreateInfoToolTip registered.
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(tooltip, TTM_ACTIVATE, TRUE, 0);
}

// ---- Bitmaps ------------------------------------------------------------------------------

void DrawBitmapInRect(HDC dc, HBITMAP bitmap, const RECT& rect) {
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info)) return;
  HDC source = CreateCompatibleDC(dc);
  if (!source) return;
  HGDIOBJ old = SelectObject(source, bitmap);
  int mode = SetStretchBltMode(dc, COLORONCOLOR);
  // These colours matter for a monochrome bitmap: its 0 bits take the text colour and its 1 bits
  // the background colour, here black and white. The caller's settings are put back afterwards.
  COLORREF back = SetBkColor(dc, RGB(255, 255, 255));
  COLORREF fore = SetTextColor(dc, RGB(0, 0, 0));
  StretchBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, source, 0, 0, info.bmWidth,
             info.bmHeight, SRCCOPY);
  SetTextColor(dc, fore);
  SetBkColor(dc, back);
  SetStretchBltMode(dc, mode);
  // The bitmap is taken out of the DC before the DC goes, because a bitmap can be selected into
  // only one DC at a time and the caller still owns this one.
  SelectObject(source, old);
  DeleteDC(source);
}

bool GetDib24(HDC dc, HBITMAP bitmap, SIZE* size, std::vector<BYTE>* pixels, BITMAPINFOHEADER* header) {
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return false;
  *header = BITMAPINFOHEADER{};
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = info.bmWidth;
  // A positive height asks for bottom-up rows, so row 0 of `pixels` is the picture's lowest line.
  header->biHeight = info.bmHeight;
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biCompression = BI_RGB;
  // DIB rows are padded to a multiple of 4 bytes: 10 pixels take 30 bytes and a stride of 32.
  size_t stride = ((size_t)info.bmWidth * 3 + 3) & ~(size_t)3;
  pixels->assign(stride * (size_t)info.bmHeight, 0);
  header->biSizeImage = (DWORD)pixels->size();
  BITMAPINFO bi{};
  bi.bmiHeader = *header;
  // GetDIBits needs a bitmap that is not selected into a DC. On failure the header and the pixel
  // buffer have already been overwritten.
  if (GetDIBits(dc, bitmap, 0, (UINT)info.bmHeight, pixels->data(), &bi, DIB_RGB_COLORS) == 0) return false;
  if (size) *size = SIZE{info.bmWidth, info.bmHeight};
  return true;
}

namespace {

// Adds `delta` to each byte of the inner pixels that are not white, kept
// within 0..255.
void ShiftInnerPixels(std::vector<BYTE>* pixels, const BITMAPINFOHEADER& header, int delta) {
  const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  const int stride = (int)(((size_t)header.biWidth * 3 + 3) & ~(size_t)3);
  // Leaves out rows 0 to 2 and the last two; at a height of 10, rows 3 to 7 are changed. In a
  // bottom-up DIB the three are at the bottom and the two at the top.
  for (int row = 3; row < height - 2; ++row) {
    BYTE* line = pixels->data() + (size_t)row * (size_t)stride;
    for (int offset = 0; offset + 2 < header.biWidth * 3; offset += 3) {
      // Offsets 0, 3 and 6 are the first three pixels. The right limit is measured from the padded
      // stride: at width 12 (stride 36) the last two pixels are skipped, at width 10 (stride 32)
      // only the last one.
      if (offset <= 6 || offset >= stride - 6) continue;
      BYTE* p = line + offset;
      // The weighted sum is rounded, so nearly white pixels also count as white: bytes 254, 255,
      // 255 give 25520 / 100 = 255 and stay as they are.
      if ((30 * p[0] + 59 * p[1] + 11 * p[2] + 50) / 100 == 255) continue;
      // Without the clamp the cast to a byte would wrap; with it 200 + 120 becomes 255 and 30 - 40
      // becomes 0.
      for (int c = 0; c < 3; ++c) p[c] = (BYTE)std::clamp(p[c] + delta, 0, 255);
    }
  }
}

}  // namespace

void LightenDib(std::vector<BYTE>* pixels, const BITMAPINFOHEADER& header) { ShiftInnerPixels(pixels, header, 120); }
void DarkenDib(std::vector<BYTE>* pixels, const BITMAPINFOHEADER& header) { ShiftInnerPixels(pixels, header, -40); }

void DrawShadedBitmap(HDC dc, HBITMAP bitmap, const RECT& rect, int level) {
  SIZE size{};
  std::vector<BYTE> pixels;
  BITMAPINFOHEADER header{};
  // The shading works on a copy of the pixels, so the bitmap itself does not change. When it
  // cannot be read nothing is drawn.
  if (!GetDib24(dc, bitmap, &size, &pixels, &header)) return;
  if (level <= 0)
    LightenDib(&pixels, header);
  else if (level >= 2)
    DarkenDib(&pixels, header);
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP target = CreateCompatibleBitmap(dc, w, h);
  if (memory && target) {
    HGDIOBJ old = SelectObject(memory, target);
    BITMAPINFO bi{};
    // In a bottom-up DIB the source row counts from the lower edge. For a picture 100 high in a
    // rectangle 60 high the start is 40, which takes rows 40 to 99, the upper 60 lines.
    bi.bmiHeader = header;
    // Unscaled, the DIB's top row at the top of the rectangle.
    SetDIBitsToDevice(memory, 0, 0, (DWORD)std::min<LONG>(w, size.cx), (DWORD)std::min<LONG>(h, size.cy), 0,
                      size.cy > h ? size.cy - h : 0, 0, (UINT)size.cy, pixels.data(), &bi, DIB_RGB_COLORS);
    BitBlt(dc, rect.left, rect.top, w, h, memory, 0, 0, SRCCOPY);
    // The target has to leave the DC first, since GDI does not delete a bitmap that is still
    // selected.
    SelectObject(memory, old);
  }
  if (target) DeleteObject(target);
  if (memory) DeleteDC(memory);
}

// ---- Message boxes ------------------------------------------------------------------------

int ShowPageBoxText(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style) {
  // The other boxes of these helpers end here too, so the right-to-left flags are added in one
  // place.
  return MessageBoxW(owner, text, caption, style | ReadingStyle());
}

int ShowPageBox(HWND owner, const DriverUiContext* context, UINT textId, UINT captionId, UINT style) {
  HMODULE module = context ? context->LanguageModule : nullptr;
  WCHAR text[264] = {}, caption[264] = {};
  LoadUiString(module, textId, text, ARRAYSIZE(text));
  LoadUiString(module, captionId, caption, ARRAYSIZE(caption));
  return ShowPageBoxText(owner, text, caption, style);
}

void ShowWarning5032(HWND owner, const DriverUiContext* context) {
  ShowPageBox(owner, context, 5032, 5004, MB_ICONWARNING | MB_OK);
}

const MediaName MediaNameTable[kMediaNameCount] = {{1, 127},    {289, 388}, {259, 139}, {286, 4075},
                                                   {261, 334},  {2, 4076},  {263, 130}};

void ShowMediaWarning(HWND page, DWORD mediaCode) {
  const DriverUiContext* c = PageContext(page);
  if (!c || !c->LanguageModule) return;
  // A code the table lacks leaves 0, and string 0 is then asked for as the name.
  UINT nameId = 0;
  for (const MediaName& m : MediaNameTable)
    if (m.mediaCode == mediaCode) nameId = m.stringId;
  WCHAR name[256], a[256], b[256], d[256], text[260], caption[256];
  LoadUiString(c->LanguageModule, nameId, name, 256);
  LoadUiString(c->LanguageModule, 5001, a, 256);
  LoadUiString(c->LanguageModule, 5003, b, 256);
  LoadUiString(c->LanguageModule, 5002, d, 256);
  // The order is 5001, 5003, 5002. The four parts can together be longer than the buffer; the text
  // is then cut at 259 characters and still terminated.
  StringCchPrintfW(text, 260, u"%s%s%s%s", name, a, b, d);
  LoadUiString(c->LanguageModule, 5004, caption, 256);
  ShowPageBoxText(page, text, caption, MB_ICONWARNING | MB_OK);
}

void ShowWarning6019(HWND owner, const DriverUiContext* context) {
  ShowPageBox(owner, context, 6019, 5004, MB_ICONWARNING | MB_OK);
}

void ShowDuplexWarning(HWND owner, int kind, const DriverUiContext* context) {
  // Any other kind shows no box.
  if (kind == 1 || kind == 2) ShowPageBox(owner, context, kind == 1 ? 2068 : 2067, 5004, MB_ICONWARNING | MB_OK);
}

void ShowWarning2067(HWND owner, const DriverUiContext* context) {
  ShowPageBox(owner, context, 2067, 5004, MB_ICONWARNING | MB_OK);
}

// The slot of `window` must hold the context itself. A dialog that keeps a PageDialogObject there
// needs WarnByIdInDialog instead.
void WarnById(const PageMessage& m) { ShowPageBox(m.window, PageContext(m.window), m.textId, 2000, MB_ICONWARNING | MB_OK); }
void ErrorById(const PageMessage& m) { ShowPageBox(m.window, PageContext(m.window), m.textId, 2070, MB_ICONERROR | MB_OK); }
int AskById(const PageMessage& m) {
  // The answer is IDYES or IDNO, or 0 when the box could not be shown.
  return ShowPageBox(m.window, PageContext(m.window), m.textId, 2000, MB_ICONWARNING | MB_YESNO);
}

DriverUiContext* DialogObjectContext(HWND dialog) {
  // The slot is read as a PageDialogObject, so an object kept there must begin with the same
  // layout, the flag byte and then the context. A page window, whose slot holds the context
  // directly, must not be passed.
  auto* object = reinterpret_cast<const PageDialogObject*>(GetWindowLongPtrW(dialog, DWLP_USER));
  return object ? object->context : nullptr;
}
void WarnByIdInDialog(const PageMessage& m) {
  ShowPageBox(m.window, DialogObjectContext(m.window), m.textId, 2000, MB_ICONWARNING | MB_OK);
}
int AskByIdInDialog(const PageMessage& m) {
  return ShowPageBox(m.window, DialogObjectContext(m.window), m.textId, 2000, MB_ICONWARNING | MB_YESNO);
}

// ---- Saved custom sizes and watermarks ----------------------------------------------------

int LoadAllCustomPapers(CustomPaperEntry (&out)[16]) {
  CustomPaperEntry all[kNameTableEntries];
  // Everything is listed into a table of full size first and only the first 16 are handed over.
  // Entries of `out` from the returned count on are not written.
  int n = std::min(ListCustomPapers(all), 16);
  std::copy(all, all + n, out);
  return n;
}
