// The Watermark page, the fourth document page: the list of stored
// watermarks, new text and bitmap watermarks and editing or deleting the
// user's own (through the dialogs), first page only, the defaults, a preview
// of the chosen watermark and the overlay file name. At apply the bitmap of a
// bitmap watermark is copied into the shared configuration folder.
#include "watermark_page.h"

#include <commctrl.h>
#include <prsht.h>
#include <strsafe.h>
#include <winspool.h>

#include <cstring>
#include <vector>

#include "bmp_overlay.h"
#include "devmode_std.h"
#include "languages.h"
#include "page_framework.h"
#include "settings_store.h"
#include "ui_strings.h"
#include "watermark_list.h"
#include "watermark_preview.h"

namespace {

// Lets the user choose, create, edit and delete watermarks and writes the choice straight into the
// private part of the working devmode. InitWatermarkPage refills the list from the store and
// matches the selection to the devmode, when the dialog is created and when the page is activated
// after another. Commands change the devmode or the store, then refresh buttons and preview and
// report through NotifyChanged. List lines carry the watermark index as item data, and the stored
// name is looked up separately because "no watermark" may be shown translated. WatermarkState
// holds, per thread, the visible preview control and whether the printer is local.
enum : int {
  kList = 1145,
  kNewText = 1185,
  kNewBitmap = 1186,
  kEdit = 1182,
  kDelete = 1066,
  kFirstPage = 1195,
  kPreviewFrame = 1192,
  kPortraitPreview = 1193,
  kLandscapePreview = 1350,
  kOverlayName = 1199,
  kDefaults = 1064,
};

constexpr UINT kTitle = 224;
// The MultipleUp value that cannot be combined with a watermark of index above 0.
constexpr SHORT kPoster = 22;
constexpr DWORD kPageHelp = 513;

constexpr LabelText kLabels[] = {{1185, 1140}, {1186, 1141}, {1182, 4030}, {1066, 1044},
                                 {1195, 1142}, {1196, 1143}, {1192, 1139}, {1064, 1011}};
constexpr LabelText kHelp[] = {{1145, 1180}, {1182, 1180}, {1066, 1180}, {1195, 1737},
                               {1185, 1181}, {1186, 1181}, {1064, 2006}};
// Here the second number is a bitmap resource and not a string: DrawWatermarkPagePicture passes it
// on as the bitmap id.
constexpr LabelText kPictures[] = {{1419, 4031}, {1417, 4032}, {1418, 901}};

// Gives a reference into the working devmode, so assigning through it changes the settings at
// once. The context must not be null.
PrivateDevmode& Priv(DriverUiContext* c) { return c->workingDevmode.dmPrivate; }

HWND Item(HWND page, int id) { return GetDlgItem(page, id); }
void EnableItem(HWND page, int id, bool on) {
  if (HWND w = Item(page, id)) EnableWindow(w, on ? TRUE : FALSE);
}
void CheckItem(HWND page, int id, bool on) {
  SendMessageW(Item(page, id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}
void InvalidatePreview(HWND page) {
  if (HWND w = Item(page, WatermarkState().previewControl)) InvalidateRect(w, nullptr, TRUE);
}

WatermarkRecord FirstStored() {
  std::vector<WatermarkRecord> all;
  if (LoadAllWatermarks(&all) > 0) return all.front();
  return BuiltInWatermark(kBuiltInNone);
}

// A lock disables everything and clears the tick on screen, without touching FirstPageOnly in the
// devmode. Otherwise the index decides: 0 leaves only the list and the two New buttons, 1 and 2
// add the first page box, and 3 or more also allow editing and deleting.
void UpdateWatermarkButtons(HWND page, int index, int lock) {
  if (lock != 0) {
    for (int id : {kList, kNewText, kNewBitmap, kEdit, kDelete}) EnableItem(page, id, false);
    CheckItem(page, kFirstPage, false);
    EnableItem(page, kFirstPage, false);
    return;
  }
  for (int id : {kList, kNewText, kNewBitmap}) EnableItem(page, id, true);
  if (index > 0) {
    EnableItem(page, kFirstPage, true);
    EnableItem(page, kEdit, index > 2);
    EnableItem(page, kDelete, index > 2);
  } else {
    EnableItem(page, kEdit, false);
    EnableItem(page, kDelete, false);
    CheckItem(page, kFirstPage, false);
    EnableItem(page, kFirstPage, false);
  }
}

// The stored watermarks in index order, each line its shown name with its
// index as item data.
void FillWatermarkList(HWND page) {
  DriverUiContext* c = PageContext(page);
  HWND list = Item(page, kList);
  // This drops the selection as well, so callers have to select a line again afterwards.
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const WatermarkRecord& r : SortWatermarkStore()) {
    WCHAR name[ARRAYSIZE(r.Name)];
    ShownWatermarkName(r, c ? c->LanguageModule : nullptr, name);
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)name);
    // Uses the position the list box returned for the line; a negative one is an error and has no
    // line to attach the index to.
    if (at >= 0) SendMessageW(list, LB_SETITEMDATA, (WPARAM)at, (LPARAM)r.Index);
  }
}

std::u16string LineText(HWND list, int at) {
  const LRESULT n = SendMessageW(list, LB_GETTEXTLEN, (WPARAM)at, 0);
  // Covers the negative error result as well as an empty line. The limit of 256 leaves room for
  // the terminator in the buffer of 260.
  if (n <= 0 || n > 256) return {};
  WCHAR text[260] = {};
  SendMessageW(list, LB_GETTEXT, (WPARAM)at, (LPARAM)text);
  return text;
}

// The stored name of the watermark a line shows: its text, but for the line
// of "no watermark", shown in the UI language, the name it is stored under.
std::u16string LineName(HWND page, int at) {
  HWND list = Item(page, kList);
  const std::u16string text = LineText(list, at);
  // Only a line with index 0 can show something other than its stored name, so the others return
  // without reading the store.
  if ((SHORT)SendMessageW(list, LB_GETITEMDATA, (WPARAM)at, 0) != 0 || text.empty()) return text;
  DriverUiContext* c = PageContext(page);
  std::vector<WatermarkRecord> all;
  LoadAllWatermarks(&all);
  for (const WatermarkRecord& r : all) {
    if (!IsNoWatermarkRecord(r)) continue;
    WCHAR shown[ARRAYSIZE(r.Name)];
    ShownWatermarkName(r, c ? c->LanguageModule : nullptr, shown);
    // For example, a store made in English may hold "[No Watermark]" while the line shows the
    // German text; the English name is returned, since that is the key in the store.
    if (text == shown) return std::u16string(r.Name, std::char_traits<char16_t>::length(r.Name));
  }
  return text;
}

// Selects the line of the watermark of `index` named as the devmode's; false when none is.
bool SelectWatermarkInList(HWND page, DriverUiContext* c, int index) {
  HWND list = Item(page, kList);
  WCHAR name[ARRAYSIZE(Priv(c).WatermarkData.Name)];
  memcpy(name, Priv(c).WatermarkData.Name, sizeof(name));
  name[ARRAYSIZE(name) - 1] = 0;
  const int count = (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) {
    // Index and name must both agree. A devmode made elsewhere may carry index 5 under a name that
    // the local watermark 5 does not have, and that one must not be selected for it.
    if ((SHORT)SendMessageW(list, LB_GETITEMDATA, (WPARAM)i, 0) == index && LineName(page, i) == name) {
      SendMessageW(list, LB_SETCURSEL, (WPARAM)i, 0);
      return true;
    }
  }
  return false;
}

// Selects the line whose item data is `index` (none when no line has it).
void SelectIndexInList(HWND page, int index) {
  // Ignores the name, unlike SelectWatermarkInList, so the built-in record set by the defaults
  // finds its line even when the store keeps it under a name in another language.
  HWND list = Item(page, kList);
  const int count = (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i)
    if ((SHORT)SendMessageW(list, LB_GETITEMDATA, (WPARAM)i, 0) == index) {
      SendMessageW(list, LB_SETCURSEL, (WPARAM)i, 0);
      return;
    }
  SendMessageW(list, LB_SETCURSEL, (WPARAM)-1, 0);
}

void ShowOverlayName(HWND page, DriverUiContext* c) {
  // Limits typing only; SetWindowTextW below can still show a longer name.
  SendMessageW(Item(page, kOverlayName), EM_LIMITTEXT, 127, 0);
  WCHAR text[MAX_PATH] = {};
  memcpy(text, Priv(c).OverlayFileName, sizeof(WCHAR) * (MAX_PATH - 1));
  text[MAX_PATH - 1] = 0;
  // Cut at the last point, even one inside a folder name.
  WCHAR* dot = nullptr;
  for (WCHAR* p = text; *p; ++p)
    if (*p == u'.') dot = p;
  // "a.b.bmp" is shown as "a.b": only the part from the last point on is dropped.
  if (dot) *dot = 0;
  SetWindowTextW(Item(page, kOverlayName), text);
}

bool ReadPrinterIsLocal(DriverUiContext* c) {
  BYTE* info = Registry_GetHL(c->printer, 2);
  // When the printer cannot be queried it counts as local, which keeps bitmap watermarks
  // available.
  if (!info) return true;
  // Has to be evaluated before the block is freed, as the structure lives inside it.
  const bool local = reinterpret_cast<PRINTER_INFO_2W*>(info)->pServerName == nullptr;
  LocalFree(info);
  return local;
}

void PlacePreviews(HWND page) {
  RECT pageRect{}, portrait{}, frame{};
  GetWindowRect(page, &pageRect);
  HWND p = Item(page, kPortraitPreview);
  if (p) GetWindowRect(p, &portrait);
  if (HWND f = Item(page, kPreviewFrame)) GetWindowRect(f, &frame);
  const bool rtl = IsRightToLeftUi();
  // Taken once, before any control moves, and converted from screen to page coordinates. Both
  // previews are centred on this height: at 200 the portrait one starts at 200 - 81 = 119 and the
  // landscape one at 200 - 59 = 141, so switching between them does not shift the picture's
  // middle.
  const int centre = rtl ? (frame.top + frame.bottom) / 2 - pageRect.top : (portrait.top + portrait.bottom) / 2 - pageRect.top;
  const struct {
    int id, w, h;
  } sizes[] = {{kPortraitPreview, 117, 163}, {kLandscapePreview, 155, 119}};
  for (const auto& s : sizes) {
    HWND w = Item(page, s.id);
    if (!w) continue;
    RECT r{};
    GetWindowRect(w, &r);
    int left = r.left - pageRect.left;
    // A mirrored page counts its children's places from its right edge.
    if (rtl) left = pageRect.right - r.right;
    SetWindowPos(w, nullptr, left, centre - s.h / 2, s.w, s.h, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void InitWatermarkPage(HWND page) {
  DriverUiContext* c = PageContext(page);
  WatermarkPageObject* o = GetWatermarkPageObject();
  if (!c || !o) return;
  SetDialogTexts(page, c->LanguageModule, kTitle, kLabels, std::size(kLabels));
  o->Page = page;
  // Must come before the list is filled: that loads the store, and an empty store is seeded with
  // the built-in names as they stand at that moment.
  LocaliseBuiltInWatermarks(c->LanguageModule);
  o->List.Attach(page, kList);
  CheckSettingsFile();
  // Sets the control that InvalidatePreview and the drawing code look up, so it has to precede
  // both.
  WatermarkState().previewControl = ShowPreviewForOrientation(page, PreviewOrientation(c));

  FillWatermarkList(page);
  if (!SelectWatermarkInList(page, c, Priv(c).WatermarkData.Index)) {
    SendMessageW(Item(page, kList), LB_SETCURSEL, 0, 0);
    Priv(c).WatermarkData = BuiltInWatermark(kBuiltInNone);
  }
  CheckItem(page, kFirstPage, Priv(c).FirstPageOnly != 0);
  UpdateWatermarkButtons(page, Priv(c).WatermarkData.Index, Priv(c).WatermarkLock);
  WatermarkState().printerIsLocal = ReadPrinterIsLocal(c);
  ShowOverlayName(page, c);
  InvalidatePreview(page);
}

void RefreshWatermarkPage(HWND page, DriverUiContext* c) {
  const int index = Priv(c).WatermarkData.Index;
  // A locked watermark shows no selection at all, whatever the devmode holds.
  if (Priv(c).WatermarkLock)
    SendMessageW(Item(page, kList), LB_SETCURSEL, (WPARAM)-1, 0);
  else
    SelectIndexInList(page, index);
  UpdateWatermarkButtons(page, index, Priv(c).WatermarkLock);
  CheckItem(page, kFirstPage, Priv(c).FirstPageOnly != 0);
  ShowOverlayName(page, c);
}

void FallBackToNone(HWND page, DriverUiContext* c) {
  // LB_SETCURSEL sends no LBN_SELCHANGE, so this does not re-enter the list handler. Buttons and
  // preview are left to the caller.
  SendMessageW(Item(page, kList), LB_SETCURSEL, 0, 0);
  Priv(c).WatermarkData = FirstStored();
}

// The index of the watermark now selected, or -1; the devmode takes it
// unless the printer or the layout refuses it.
int OnWatermarkListChange(HWND page, DriverUiContext* c, int old) {
  // On -1 the devmode is unchanged. A refusal returns 0 after falling back, so the caller carries
  // on with index 0, or stops there if 0 was already the old index.
  HWND list = Item(page, kList);
  const int at = (int)SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (at < 0) return -1;
  const std::u16string name = LineName(page, at);
  if (name.empty()) return -1;
  const SHORT index = (SHORT)SendMessageW(list, LB_GETITEMDATA, (WPARAM)at, 0);
  std::vector<WatermarkRecord> all;
  if (LoadAllWatermarks(&all) <= 0) return -1;
  const WatermarkRecord* chosen = nullptr;
  for (const WatermarkRecord& r : all)
    if (r.Index == index && name == std::u16string(r.Name, std::char_traits<char16_t>::length(r.Name))) {
      chosen = &r;
      break;
    }
  if (!chosen) return -1;
  const int result = chosen->Index;
  // Choosing the current watermark again leaves the devmode as it is.
  if (result == old) return result;
  // Type 2 is the bitmap kind, which is not offered on a printer reached through a server. Both
  // refusals come before the devmode is assigned, so a refused record never gets into it.
  if (!WatermarkState().printerIsLocal && chosen->Type == 2) {
    FallBackToNone(page, c);
    WarnById(PageMessage{page, 2058});
    return 0;
  }
  if (chosen->Index > 0 && Priv(c).MultipleUp == kPoster) {
    if (c->LanguageModule) ShowDuplexWarning(page, 2, c);
    FallBackToNone(page, c);
    return 0;
  }
  // Copies the record, because chosen points into the local vector.
  Priv(c).WatermarkData = *chosen;
  return result;
}

void RefreshAfterDialog(HWND page, DriverUiContext* c) {
  // The dialog may have added, renamed or replaced a record, so the list is rebuilt before the
  // devmode's watermark is looked up in it.
  FillWatermarkList(page);
  SelectWatermarkInList(page, c, Priv(c).WatermarkData.Index);
  // The lock is passed as 0 because a lock disables the controls from which the dialogs are
  // opened.
  UpdateWatermarkButtons(page, Priv(c).WatermarkData.Index, 0);
  InvalidatePreview(page);
  MarkWatermarkUntitled(c);
}

void OpenDialog(HWND page, DriverUiContext* c, bool bitmap, bool edit) {
  // May live on the stack: DialogBoxParamW returns only when the dialog has closed.
  WatermarkDialogParam param{(BYTE)(edit ? 1 : 0), c};
  const INT_PTR result =
      DialogBoxParamW(c->LanguageModule, MAKEINTRESOURCEW(bitmap ? 647 : 646), page,
                      bitmap ? &BitmapWatermarkDialogProc : &TextWatermarkDialogProc, (LPARAM)&param);
  // Any other result, such as a cancel or a dialog that could not be created, leaves list and
  // selection alone.
  if (result == 1) RefreshAfterDialog(page, c);
}

void OnWatermarkPageCommand(HWND page, int id, UINT code) {
  DriverUiContext* c = PageContext(page);
  if (!c) return;
  switch (id) {
    case kFirstPage: {
      const bool on = SendMessageW(Item(page, kFirstPage), BM_GETCHECK, 0, 0) == BST_CHECKED;
      // Compared first so that a click which changes nothing does not turn a named favourite into
      // an untitled one.
      if ((Priv(c).FirstPageOnly != 0) != on) {
        Priv(c).FirstPageOnly = on ? 1 : 0;
        MarkWatermarkUntitled(c);
        NotifyChanged(page);
      }
      return;
    }
    case kNewText:
      // Checked before the dialog opens, so the user does not fill in a watermark that has no room
      // in the store.
      if (CountStoredWatermarks() >= kMaxStoredWatermarks) {
        WarnById(PageMessage{page, 2057});
        return;
      }
      OpenDialog(page, c, false, false);
      NotifyChanged(page);
      return;
    case kNewBitmap:
      if (CountStoredWatermarks() >= kMaxStoredWatermarks) {
        WarnById(PageMessage{page, 2057});
        return;
      }
      if (!WatermarkState().printerIsLocal) {
        WarnById(PageMessage{page, 2058});
        return;
      }
      OpenDialog(page, c, true, false);
      NotifyChanged(page);
      return;
    case kList:
      if (code == LBN_SELCHANGE) {
        // Read before the call below, which overwrites the devmode's record.
        const int old = Priv(c).WatermarkData.Index;
        const int now = OnWatermarkListChange(page, c, old);
        if (now == old || now < 0) return;
        MarkWatermarkUntitled(c);
        // The devmode already holds the new choice here, so its bitmap is tried at once instead of
        // failing later at printing.
        if (Priv(c).WatermarkData.Type == 2 && !CanLoadWatermarkBitmap(Priv(c).WatermarkData.BitmapPath)) {
          // The file may be back later (a drive unplugged for a moment): the
          // stored watermark stays, only this choice falls back.
          WarnById(PageMessage{page, 2066});
          FallBackToNone(page, c);
        }
        // Uses the index from the devmode and not the one returned, because the fallback above may
        // have replaced it.
        UpdateWatermarkButtons(page, Priv(c).WatermarkData.Index, 0);
        InvalidatePreview(page);
        NotifyChanged(page);
        return;
      }
      if (code == LBN_DBLCLK && SendMessageW(Item(page, kList), LB_GETCURSEL, 0, 0) > 2) {
        OpenDialog(page, c, Priv(c).WatermarkData.Type != 1, true);
        NotifyChanged(page);
      }
      return;
    case kEdit:
      if (SendMessageW(Item(page, kList), LB_GETCURSEL, 0, 0) <= 0) return;
      OpenDialog(page, c, Priv(c).WatermarkData.Type != 1, true);
      NotifyChanged(page);
      return;
    case kDelete: {
      // Indexes 0 to 2 are the built-in watermarks and cannot be deleted.
      if (Priv(c).WatermarkData.Index < kFirstUserIndex) return;
      HWND list = Item(page, kList);
      const int at = (int)SendMessageW(list, LB_GETCURSEL, 0, 0);
      if (at < 0) return;
      // The text on the line serves as the key, since only "no watermark" is ever shown under
      // another name and it was ruled out above.
      const std::u16string name = LineText(list, at);
      WatermarkStore store;
      store.Delete(name.c_str());
      SendMessageW(list, LB_DELETESTRING, (WPARAM)at, 0);
      // Follows the deletion because it reads the store again and must not find the deleted
      // record.
      FallBackToNone(page, c);
      UpdateWatermarkButtons(page, 0, 0);
      InvalidatePreview(page);
      // The Delete button has just been disabled, and keyboard input would be lost if the focus
      // stayed on it.
      SetFocus(Item(page, kNewText));
      MarkWatermarkUntitled(c);
      NotifyChanged(page);
      return;
    }
    case kDefaults: {
      Priv(c).FirstPageOnly = 0;
      Priv(c).WatermarkData = BuiltInWatermark(kBuiltInNone);
      Priv(c).OverlayFlag = 0;
      WCHAR forms[MAX_PATH];
      WatermarkFormsFolder(forms);
      // Puts a folder with its trailing separator in place of a file name.
      StringCchCopyW(Priv(c).OverlayFileName, ARRAYSIZE(Priv(c).OverlayFileName), forms);
      // Comes after all the fields are set, since it redraws the controls from the devmode.
      RefreshWatermarkPage(page, c);
      InvalidatePreview(page);
      NotifyChanged(page);
      SetFocus(Item(page, kDefaults));
      return;
    }
    default: return;
  }
}

LRESULT OnWatermarkPageNotify(HWND page, NMHDR* header) {
  DriverUiContext* c = PageContext(page);
  if (!header) return 0;
  switch (header->code) {
    case PSN_SETACTIVE:
      // Rebuilds the page only when another one was active, as the devmode may have changed there,
      // for instance in its orientation.
      if (c && c->ActivePage != 4) {
        InitWatermarkPage(page);
        c->ActivePage = 4;
      }
      return 0;
    case PSN_APPLY:
      // The outcome is not looked at: the settings are applied even when the bitmap could not be
      // copied.
      if (c && Priv(c).WatermarkData.Type == 2) CopyWatermarkBitmap(Priv(c).WatermarkData.BitmapPath);
      FreeFontListCache();
      return ApplyDocumentSettings(page, c);
    case PSN_RESET:
      if (c) c->Applied = 0;
      return 0;
    case PSN_HELP: return ShowPageHelp(page, kPageHelp);
    // Returning 0 lets the sheet go on with the cancel.
    case PSN_QUERYCANCEL: FreeFontListCache(); return 0;
    default: return 0;
  }
}

void DrawWatermarkPagePicture(HWND page, const DRAWITEMSTRUCT* item) {
  DriverUiContext* c = PageContext(page);
  if (!c || !item) return;
  // Only the preview now visible is drawn; the hidden one matches neither this test nor the
  // picture table.
  if ((int)item->CtlID == WatermarkState().previewControl) {
    DrawWatermarkPreview(item->hwndItem, PreviewOrientation(c), Priv(c).WatermarkData);
    return;
  }
  for (const LabelText& p : kPictures)
    if ((int)item->CtlID == p.control) DrawWatermarkPicture(c, item, (int)p.string, true);
}

}  // namespace

WatermarkPageObject* GetWatermarkPageObject() {
  return PageObjectTable::GetOrMake<WatermarkPageObject>(kWatermarkPageObject);
}

WatermarkThreadState& WatermarkState() {
  // One state per thread, so property sheets open on different threads do not overwrite each
  // other's preview control.
  static thread_local WatermarkThreadState state;
  return state;
}

int PreviewOrientation(DriverUiContext* c) {
  // Portrait is the answer when there is no context or the devmode has no readable orientation.
  INT32 orientation = 1;
  if (!c || FAILED(GetStandardField(c, DM_ORIENTATION, &orientation))) return 1;
  return orientation;
}

// Any orientation other than 1 counts as landscape. The caller keeps the returned id as the
// control to draw and invalidate.
int ShowPreviewForOrientation(HWND window, int orientation) {
  const bool portrait = orientation == 1;
  if (HWND p = GetDlgItem(window, kPortraitPreview)) {
    ShowWindow(p, portrait ? SW_SHOW : SW_HIDE);
    EnableWindow(p, portrait ? TRUE : FALSE);
  }
  if (HWND l = GetDlgItem(window, kLandscapePreview)) {
    ShowWindow(l, portrait ? SW_HIDE : SW_SHOW);
    EnableWindow(l, portrait ? FALSE : TRUE);
  }
  return portrait ? kPortraitPreview : kLandscapePreview;
}

void DrawWatermarkPicture(DriverUiContext* c, const DRAWITEMSTRUCT* item, int bitmapId, bool centred) {
  // The bitmap is owned here and has to be deleted on every way out.
  HBITMAP bitmap = LoadBitmapW(c->BitmapModule, MAKEINTRESOURCEW(bitmapId));
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info)) {
    if (bitmap) DeleteObject(bitmap);
    return;
  }
  const RECT& r = item->rcItem;
  RECT at{r.left, r.top, r.left + info.bmWidth, r.top + info.bmHeight};
  if (centred) {
    // A bitmap 40 wide in an area 100 wide starts 30 from its left edge; one larger than the area
    // gets a negative offset and sticks out evenly on both sides.
    at.left = r.left + ((r.right - r.left) - info.bmWidth) / 2;
    at.top = r.top + ((r.bottom - r.top) - info.bmHeight) / 2;
    at.right = at.left + info.bmWidth;
    at.bottom = at.top + info.bmHeight;
  }
  DrawBitmapInRect(item->hDC, bitmap, at);
  DeleteObject(bitmap);
}

void MarkWatermarkUntitled(DriverUiContext* c) {
  WriteUntitledFavoriteName(c, 23);
}


bool CanLoadWatermarkBitmap(const WCHAR* source) {
  WCHAR path[MAX_PATH];
  // Copies the full MAX_PATH characters whatever the text length, so source must be an array of at
  // least that size, not just a terminated string.
  memcpy(path, source, sizeof(path));
  path[MAX_PATH - 1] = 0;
  BYTE* block = nullptr;
  BYTE* data = nullptr;
  DWORD size = 0;
  if (!ReadOverlayFile(path, &block, &data, &size)) return false;
  OverlayBmp bmp;
  const bool ok = ParseOverlayBmp(data, size, &bmp);
  // Freed only after the parse, which still reads the file's data; nothing but the yes or no is
  // kept.
  HeapFree(GetProcessHeap(), 0, block);
  return ok;
}

INT_PTR CALLBACK WatermarkPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      INT_PTR result = TRUE;
      HandleCommonPageMessage(page, msg, wParam, lParam, &result);
      PlacePreviews(page);
      InitWatermarkPage(page);
      // Marks the page as active so that the PSN_SETACTIVE that follows does not set it up a
      // second time.
      if (DriverUiContext* c = PageContext(page)) c->ActivePage = 4;
      return 0;
    }
    case WM_COMMAND: OnWatermarkPageCommand(page, LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_NOTIFY: return OnWatermarkPageNotify(page, reinterpret_cast<NMHDR*>(lParam));
    case WM_DRAWITEM: DrawWatermarkPagePicture(page, reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); return 0;
    case WM_HELP: {
      auto* info = reinterpret_cast<HELPINFO*>(lParam);
      if (!info) return 0;
      // A control without an entry in the table shows no help.
      for (const LabelText& e : kHelp)
        if (e.control == info->iCtrlId) ShowPageHelp(page, e.string);
      return 0;
    }
    default: return 0;
  }
}
