// What the settings pages share: the per-thread table of page objects, the
// common apply step, the pages' activation context, and the handling every
// page has at its start and at apply.
#pragma once

#include <windows.h>
#include <prsht.h>

#include <functional>
#include <vector>

#include "scoped_object.h"
#include "uicontext.h"

// Positions of a thread's slot in the page object table.
enum PageObjectPosition {
  kBasicPageObject = 0,
  kPaperPageObject = 1,
  kLayoutPageObject = 2,
  kWatermarkPageObject = 3,
  kCustomPaperDialogObject = 4,
  kAdvancedDialogObject = 5,
  kTextWatermarkDialogObject = 6,
  kBitmapWatermarkDialogObject = 7,
  kPageObjectPositions = 16,
};

// The page object table: one slot of sixteen positions per thread, keyed by
// the thread's whole identifier. A position holds a page object or null.
class PageObjectTable {
 public:
  // The calling thread's object at `position` (null when empty).
  static ScopedObject* Get(int position);
  // Puts `object` at `position` of the calling thread's slot; the object
  // there before is the caller's to release.
  static void Set(int position, ScopedObject* object);
  // The calling thread's object at `position`, made with `make` when the
  // position is empty; null when it cannot be made (the next call tries again).
  // The number of threads that hold a slot.
  static size_t SlotCount();
  template <class T>
  static T* GetOrMake(int position) {
    if (ScopedObject* o = Get(position)) return static_cast<T*>(o);
    T* made = new (std::nothrow) T();
    Set(position, made);
    return made;
  }
};

// Destroys the calling thread's page objects of positions 0 to 5 in the
// order 0, 1, 2, 3, 5, 4 and empties their positions; 6 and 7 stay.
void ReleaseThreadPages();

// The apply step of every page and of the sheet entry points: 1 when
// handled, 0 for a null context.
int ApplyDocumentSettings(HWND page, DriverUiContext* context);

// The activation context made from the manifest (resource 2) of the
// process-wide language DLL's file (loaded or not yet), or INVALID_HANDLE_VALUE.
HANDLE CreatePageActivationContext();
// The pages' activation context, made once per process; INVALID_HANDLE_VALUE
// when it cannot be made.
HANDLE PageActivationContext();
// Releases it at process detach.
void ReleasePageActivationContext();
// Activates the pages' activation context on the calling thread for the
// object's life; `make` makes the context when it is not made yet, else only
// one already made is activated. Nothing when there is none.
class ScopedPageActivation {
 public:
  explicit ScopedPageActivation(bool make);
  ~ScopedPageActivation();
  ScopedPageActivation(const ScopedPageActivation&) = delete;
  ScopedPageActivation& operator=(const ScopedPageActivation&) = delete;

 private:
  ULONG_PTR cookie_ = 0;
  bool active_ = false;
};

// The context of a page window (kept in its DWLP_USER slot at WM_INITDIALOG).
DriverUiContext* PageContext(HWND page);
// What every page does before its own handling: at WM_INITDIALOG the
// context of the page record goes into the window; at PSN_APPLY the settings
// are applied. True when the message was handled, with *result the answer.
bool HandleCommonPageMessage(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result);

// ---- Page objects of the calling thread ---------------------------------------
class BasicPageObject;
class PaperPageObject;
BasicPageObject* GetBasicPageObject();
PaperPageObject* GetPaperPageObject();
class LayoutPageObject;
class CustomPaperDialogObject;
class AdvancedDialogObject;
LayoutPageObject* GetLayoutPageObject();
CustomPaperDialogObject* GetCustomPaperDialogObject();
AdvancedDialogObject* GetAdvancedDialogObject();
class TextWatermarkDialogObject;
class BitmapWatermarkDialogObject;
TextWatermarkDialogObject* GetTextWatermarkDialogObject();
BitmapWatermarkDialogObject* GetBitmapWatermarkDialogObject();

// ---- Stores shared for one operation ---------------------------------------------
// A holder of one object whose owners count their references through the
// process-wide map; the last release destroys the object.
struct SharedRef {
  ScopedObject* object = nullptr;
};
void AddSharedRef(SharedRef& holder);
void ReleaseSharedRef(SharedRef& holder);
// The count the map holds for `object` (0 when absent).
int SharedRefCount(const ScopedObject* object);

// ---- Texts, help and devmode fields ------------------------------------------------
// String 5005, the name of unsaved settings (its fallback text when missing),
// or "Untitled" without a context. The characters written (at most 259).
int LoadUntitledName(WCHAR (&buffer)[260], const DriverUiContext* context);
// The same name as a devmode and the settings file keep it: string 5005's own
// text, empty when the module lacks it (a fallback text is only shown), or
// "Untitled" without a context. The characters written.
int LoadStoredUntitledName(WCHAR (&buffer)[260], const DriverUiContext* context);
// FavoriteName := the stored form of the unsaved-settings name, cut to
// `maxChars` characters (and to the field).
void WriteUntitledFavoriteName(DriverUiContext* context, int maxChars);
// The language DLL of the context, else the process-wide one.
HMODULE PageLanguageModule(const DriverUiContext* context);
// Opens the help of `contextId` in the driver's help file of the UI language. Always 1.
int ShowPageHelp(HWND window, DWORD contextId);
// Writes one standard field (a DM_ bit, or kStandardFieldReverseOrder); 0, or
// E_FAIL for a selector without a field.
HRESULT SetStandardField(DriverUiContext* context, DWORD selector, SHORT value);
// Private SourceTray 0/1/2 into dmDefaultSource 7/4/1.
void SourceTrayToDefaultSource(SHORT sourceTray, DriverUiContext* context);
struct PaperNameRecord {
  SHORT paperCode;
  UINT stringId;
};
// Position of `paperCode` in the table (saved custom sizes 288 to 319 after
// it); `count` when it is not there.
int FindPaperIndex(const PaperNameRecord* table, int count, int paperCode);

// The rows of the paper capability table by paper code and of the media
// types by media code; a page builds one on its stack when it needs them.
class PaperCodeIndex : public ScopedObject {
 public:
  explicit PaperCodeIndex(DriverUiContext* context);
  // The row of a code; -1 for a code without one.
  int PaperRow(int paperCode) const;
  int MediaRow(int mediaCode) const;

  DriverUiContext* context;
  INT32 paperRows[512];
  INT32 mediaRows[512];
};

// The media types and the string ids of their names.
struct MediaName {
  DWORD mediaCode;
  UINT stringId;
};
constexpr int kMediaNameCount = 7;
extern const MediaName MediaNameTable[kMediaNameCount];

// True when two-sided printing is on in the devmode: standard dmDuplex 2, 3
// or 5 (manual, while the sheet is open), or the private manual mark 5.
bool IsTwoSidedOn(const DriverUiContext* context);
// True when manual two-sided printing is chosen (standard 5 or private 5).
bool IsManualDuplexOn(const DriverUiContext* context);

// ---- Steps every page and dialog takes ------------------------------------------------
struct LabelText {
  int control;
  UINT string;
};
struct HelpEntry {
  int control;
  DWORD context;
};
// PSM_CHANGED to the sheet for `page`.
void NotifyChanged(HWND page);
void ShowPageIcon(HWND window, int id, bool show);
// The window's text (string `titleId`) and its controls' texts from the
// language DLL; a missing control or string is left as it is.
void SetDialogTexts(HWND window, HMODULE module, UINT titleId, const LabelText* labels, size_t count);
// WM_HELP: the help of the control under the request, by the table.
void ShowControlHelp(HWND window, LPARAM helpInfo, const HelpEntry* table, size_t count);
// TTN_GETDISPINFOW: the text `fill` gives for the info icon the tooltip stands for.
void AnswerToolTip(NMHDR* header, const std::function<void(int icon, WCHAR (&text)[1024])>& fill);

// One entry of a list filled from string ids: the string, a value the fill
// does not read, and the item data (a 16-bit value, sign-extended).
struct ComboItemRecord {
  INT32 stringId;
  INT32 reserved;
  SHORT itemData;
};
// Empties combo `comboId` of `dialog`, inserts the text of each record (from
// the language DLL of the context in the dialog's DWLP_USER slot, at most 255
// characters) with its item data in record order, and selects the first.
void FillComboFromIds(HWND dialog, int comboId, int count, const ComboItemRecord* records);

// ---- Info icons, tooltips, bitmaps ---------------------------------------------------
// Puts the info icon (icon 1077 of the bitmap DLL) into static `staticId`, hidden.
void ShowInfoIcon(HWND dialog, int staticId);
// A tooltip for control `controlId` whose text the dialog gives on TTN_GETDISPINFOW.
HWND CreateInfoToolTip(HWND dialog, int controlId);
// Asks the tooltip for its text again (only while the control is enabled).
void RefreshToolTip(HWND dialog, HWND tooltip, int controlId);
// Stretches the whole bitmap into the rectangle.
void DrawBitmapInRect(HDC dc, HBITMAP bitmap, const RECT& rect);
// The bitmap's pixels as a bottom-up 24-bit DIB; false when it cannot be read.
bool GetDib24(HDC dc, HBITMAP bitmap, SIZE* size, std::vector<BYTE>* pixels, BITMAPINFOHEADER* header);
// Lightened (level 0 or less), as it is (1) or darkened (2 or more): inner
// pixels that are not white only.
void DrawShadedBitmap(HDC dc, HBITMAP bitmap, const RECT& rect, int level);
// The inner pixels of a 24-bit DIB that are not white, 120 lighter or 40
// darker in each byte.
void LightenDib(std::vector<BYTE>* pixels, const BITMAPINFOHEADER& header);
void DarkenDib(std::vector<BYTE>* pixels, const BITMAPINFOHEADER& header);
// Bitmap `bitmapId` of `module` at its own size, centred in the rectangle.
void DrawResourceBitmapCentred(HDC dc, HMODULE module, int bitmapId, const RECT& rect);
// The layout preview: at 100 percent the rectangle-sized lower-left area of
// the picture; otherwise the picture scaled to `percent` of the rectangle at
// its top-left corner inside a one-pixel black frame.
void DrawScaledPreview(HDC dc, HBITMAP bitmap, const RECT& rect, int percent);
// Owner-drawn list items: 12 points high (at least 16 pixels), drawn with
// their text (or `text` when given) and an optional mark bitmap.
void MeasureListItem(HWND page, MEASUREITEMSTRUCT* item);
void DrawMarkedListItem(HWND page, const DRAWITEMSTRUCT* item, HBITMAP mark, const WCHAR* text);

// ---- Message boxes --------------------------------------------------------------------
// A box owned by `owner` with the texts of the context's language DLL, read
// right to left for a right-to-left UI language. The button pressed.
int ShowPageBox(HWND owner, const DriverUiContext* context, UINT textId, UINT captionId, UINT style);
// The same with literal texts.
int ShowPageBoxText(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style);
void ShowWarning5032(HWND owner, const DriverUiContext* context);
// The refusal of a media type: its name, then strings 5001, 5003 and 5002,
// from the language DLL of the page's context; nothing without one.
void ShowMediaWarning(HWND page, DWORD mediaCode);
void ShowWarning6019(HWND owner, const DriverUiContext* context);
// Kind 1: string 2068, kind 2: string 2067.
void ShowDuplexWarning(HWND owner, int kind, const DriverUiContext* context);
void ShowWarning2067(HWND owner, const DriverUiContext* context);
struct PageMessage {
  HWND window;  // a page: its context is in DWLP_USER
  UINT textId;
};
void WarnById(const PageMessage& message);
void ErrorById(const PageMessage& message);
int AskById(const PageMessage& message);
// A modal dialog of a page that keeps a dialog object of its own in its
// DWLP_USER slot: a flag byte first, then the UiContext.
struct PageDialogObject {
  BYTE flag;
  DriverUiContext* context;
};
// The context of such a dialog (null when it keeps no object).
DriverUiContext* DialogObjectContext(HWND dialog);
// WarnById and AskById for such a dialog: `window` is the dialog.
void WarnByIdInDialog(const PageMessage& message);
int AskByIdInDialog(const PageMessage& message);

// ---- Pieces of the later pages used here ----------------------------------------------
// The saved custom sizes (at most 16) and watermarks (at most 32); the counts.
int LoadAllCustomPapers(CustomPaperEntry (&out)[16]);
int LoadAllWatermarks(std::vector<WatermarkRecord>* out);

// The page procedures (each in its own file).
INT_PTR CALLBACK BasicPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PaperPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LayoutPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WatermarkPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DevicePageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
// The dialogs of the Paper/Quality and Layout pages (the UiContext is the creation parameter).
INT_PTR CALLBACK CustomPaperDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AdvancedImageDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
