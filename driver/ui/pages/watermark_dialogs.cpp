// The text and bitmap watermark dialogs of the Watermark page. Both work on
// the thread's working watermark, show it in a live preview, and on OK store
// it and put it into the devmode.
#include <commctrl.h>
#include <commdlg.h>
#include <strsafe.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "bmp_overlay.h"
#include "controls.h"
#include "file_helpers.h"
#include "page_framework.h"
#include "settings_store.h"
#include "ui_strings.h"
#include "watermark_list.h"
#include "watermark_page.h"
#include "watermark_preview.h"

namespace {

// Runs the two modal dialogs that create or edit a watermark. Initialisation copies either the
// devmode's record or a built-in one into the shared working record and fills the controls from
// it. Control notifications then write into that record and invalidate the preview, whose
// WM_DRAWITEM paints from the same record. OK checks the name, and for bitmaps the path, before it
// stores the record and copies it into the devmode; Cancel just closes the dialog. A per-thread
// cache of font families feeds the text dialog's font list.
enum : int {
  kFontList = 1009,
  kSizeList = 1010,
  kNameField = 1173,
  kColour = 1176,
  kTextField = 1218,
  kAngleEdit = 1228,
  kAngleSpin = 1229,
  kXEdit = 1237,
  kXSpin = 1238,
  kYEdit = 1239,
  kYSpin = 1245,
  kCentred = 1240,
  kCustomPlace = 1125,
  kBold = 1243,
  kItalic = 1244,
  kDarknessList = 1393,
  kHelpButton = 1112,
  kPathField = 1207,
  kBrowse = 1208,
  kBlend = 1209,
  kPortraitPreview = 1193,
  kLandscapePreview = 1350,
};

// With this MultipleUp value both OK handlers close the dialog with result 1 and neither store the
// working record nor copy it into the devmode.
constexpr SHORT kPoster = 22;
// This is 30 * 1024 * 1024 bytes. CheckBitmapFile still takes a file of exactly this size.
constexpr ULONGLONG kMaxBitmapFileBytes = 31457280;
constexpr int kTrueTypeKind = 0xFA12;
constexpr int kDeviceKind = 0xFA3E;

using Text = std::u16string;

// Returns a reference into the caller's devmode, so assigning through it changes the settings. The
// context must not be null; callers test it first.
PrivateDevmode& Priv(DriverUiContext* c) { return c->workingDevmode.dmPrivate; }
HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// Stops at the first null or at the end of the field, so a field filled to its last character with
// no terminator is still read within bounds.
Text FieldText(const WCHAR* field, size_t chars) {
  size_t n = 0;
  while (n < chars && field[n]) ++n;
  return Text(field, n);
}
// Takes the length from sizeof, so the argument must be a real array member; a pointer would give
// the wrong count.
#define FIELD(f) FieldText(f, sizeof(f) / sizeof(WCHAR))

// Clears the whole field first, so no tail of an older, longer value remains in the record. The
// copy stops at chars - 1, which leaves a terminator: 40 characters with keep 31 become 31, or
// fewer in a smaller field.
void SetField(WCHAR* field, size_t chars, const Text& text, size_t keep) {
  memset(field, 0, chars * sizeof(WCHAR));
  const size_t n = std::min({text.size(), keep, chars - 1});
  memcpy(field, text.data(), n * sizeof(WCHAR));
}
#define SET_FIELD(f, text, keep) SetField(f, sizeof(f) / sizeof(WCHAR), text, keep)

// A null window gives an empty text, and a longer text is cut to fit the buffer.
Text WindowText(HWND w) {
  WCHAR text[kControlTextChars] = {};
  if (w) GetWindowTextW(w, text, kControlTextChars);
  return text;
}
// Works on a bounded buffer because TrimBlanks edits in place, so the caller's string stays as it
// was.
Text Trimmed(const Text& t) {
  WCHAR text[kControlTextChars] = {};
  StringCchCopyNW(text, kControlTextChars, t.c_str(), kControlTextChars - 1);
  TrimBlanks(text);
  return text;
}

// Returns a reference to the one record that both dialogs edit and the preview paints.
// Initialisation must fill it before any handler reads it.
WatermarkRecord& Working() { return WatermarkState().working; }

// Only marks the preview as dirty. The painting comes later through WM_DRAWITEM and
// DrawDialogItem, so callers change the working record first.
void Redraw(HWND dialog) {
  if (HWND w = Item(dialog, WatermarkState().previewControl)) InvalidateRect(w, nullptr, TRUE);
}

// A string that cannot be loaded leaves the text of the dialog template in place, and an id that
// this dialog lacks is passed over.
void LoadTexts(HWND dialog, HMODULE module, UINT caption, const std::vector<std::pair<int, UINT>>& labels) {
  WCHAR text[512];
  if (LoadStringW(module, caption, text, 512) > 0) SetWindowTextW(dialog, text);
  for (auto& [id, string] : labels)
    if (HWND w = Item(dialog, id); w && LoadStringW(module, string, text, 512) > 0) SetWindowTextW(w, text);
}

HMODULE DialogModule(const DriverUiContext* c) { return c && c->LanguageModule ? c->LanguageModule : UiModuleHandle(); }

int DialogBox(HWND dialog, const DriverUiContext* c, UINT textId, UINT captionId, UINT style) {
  HMODULE module = DialogModule(c);
  WCHAR text[512] = {}, caption[512] = {};
  LoadStringW(module, textId, text, 512);
  LoadStringW(module, captionId, caption, 512);
  return ShowPageBoxText(dialog, text, caption, style);
}

// Callers test for an empty name first, so this comparison only has to recognise the one reserved
// string in the dialog's language.
bool IsString5025(const Text& text, const DriverUiContext* c) {
  WCHAR fresh[64] = {};
  LoadUiString(DialogModule(c), 5025, fresh, 32);
  return text == Text(fresh);
}

bool SameName(const WatermarkRecord& r, const Text& name) { return FIELD(r.Name) == name; }

// Parses an optional minus and digits; false for anything else.
bool ParseWhole(const Text& text, int* out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == u'-') negative = true, ++i;
  // A lone minus has no digits and is refused. At most six digits are taken, so v stays at 999999
  // or below and cannot overflow an int. On failure *out keeps its old value, which callers must
  // allow for.
  if (i == text.size() || text.size() - i > 6) return false;
  int v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    v = v * 10 + (text[i] - u'0');
  }
  *out = negative ? -v : v;
  return true;
}

// ---- Font list ------------------------------------------------------------------------------------

struct FontListCache {
  bool built = false;
  // The three vectors run in parallel: index i describes the same family in each, so they must
  // grow together.
  std::vector<Text> names;
  std::vector<int> kinds;
  std::vector<BYTE> charsets;
};
// Each thread has its own cache, so no lock is needed, and clearing it affects the calling thread
// alone.
FontListCache& Fonts() {
  static thread_local FontListCache cache;
  return cache;
}

// Families with neither flag, such as plain raster fonts, are left out. Both enumeration passes
// use this test, so that the count and the stored list agree on what qualifies.
bool Taken(DWORD type) { return (type & (TRUETYPE_FONTTYPE | DEVICE_FONTTYPE)) != 0; }

int CALLBACK CountFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD type, LPARAM lParam) {
  if (Taken(type)) ++*reinterpret_cast<size_t*>(lParam);
  return 1;
}

struct StoreFamilies {
  FontListCache* cache;
  size_t limit;
};
// Second pass of the enumeration: adds a family unless its face name is already there. Returning 1
// goes on to the next family, and 0 ends the enumeration.
int CALLBACK StoreFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM lParam) {
  auto* s = reinterpret_cast<StoreFamilies*>(lParam);
  if (!Taken(type)) return 1;
  // The arrays were made for the first pass's count: families that appeared
  // since are left out.
  if (s->cache->names.size() >= s->limit) return 0;
  // LF_FACESIZE is 32 including the terminator, so 31 characters hold the longest face name.
  const Text face = FieldText(font->lfFaceName, LF_FACESIZE).substr(0, 31);
  for (const Text& n : s->cache->names)
    if (n == face) return 1;
  s->cache->names.push_back(face);
  // A font that carries both flags counts as TrueType, which is the kind FillFontList shows.
  s->cache->kinds.push_back((type & TRUETYPE_FONTTYPE) ? kTrueTypeKind : kDeviceKind);
  s->cache->charsets.push_back(font->lfCharSet);
  return 1;
}

// Enumerates twice: the first pass counts, the second stores up to that count. Duplicate faces can
// leave fewer names than were counted.
void BuildFontList(HDC dc) {
  FontListCache& cache = Fonts();
  cache = FontListCache{};
  size_t count = 0;
  EnumFontFamiliesW(dc, nullptr, CountFamily, (LPARAM)&count);
  cache.names.reserve(count);
  StoreFamilies s{&cache, count};
  EnumFontFamiliesW(dc, nullptr, StoreFamily, (LPARAM)&s);
  // Set even when no family was found, so an empty result is kept and not enumerated again each
  // time the dialog opens.
  cache.built = true;
}

// Builds the cache on first use, then lists its TrueType families and selects the given face. An
// empty face selects the first entry, and a face that is not listed clears the selection.
void FillFontList(HWND dialog, const Text& face) {
  if (!Fonts().built) {
    HDC screen = GetWindowDC(nullptr);
    BuildFontList(screen);
    ReleaseDC(nullptr, screen);
  }
  HWND list = Item(dialog, kFontList);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  std::vector<Text> names;
  for (size_t i = 0; i < Fonts().names.size(); ++i)
    if (Fonts().kinds[i] == kTrueTypeKind) names.push_back(Fonts().names[i]);
  // By UTF-16 code units: capitals before small letters.
  std::sort(names.begin(), names.end());
  for (const Text& n : names) SendMessageW(list, CB_ADDSTRING, 0, (LPARAM)n.c_str());
  if (face.empty()) {
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    return;
  }
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == face) {
      // Uses the index in the sorted vector as the index in the control, so the combo box has to
      // keep the order in which the names were added.
      SendMessageW(list, CB_SETCURSEL, (WPARAM)i, 0);
      return;
    }
  SendMessageW(list, CB_SETCURSEL, (WPARAM)-1, 0);
}

// ---- Text dialog ------------------------------------------------------------------------------------

}  // namespace

class TextWatermarkDialogObject : public ScopedObject {
 public:
  // A copy of the caller's parameter. DWLP_USER points at this member, so it has to stay in place
  // for as long as the dialog is open.
  WatermarkDialogParam param{};
  HWND dialog = nullptr;
  bool isNew = false;
  IntegerEdit xEdit, yEdit, angleEdit;
  IntegerSpin xSpin, ySpin;
  TrimmedTextField nameField, textField;
  ControlList positions;
  ControlGroup customGroup, centreGroup;
  Control sizeList, darknessList;
  // Owned here: made in InitTextDialog and deleted on WM_DESTROY, because a control goes on using
  // the font handle that WM_SETFONT gave it.
  HFONT boldFont = nullptr, italicFont = nullptr;
};

// The dialogs' parameter is what the page helpers read from DWLP_USER.
static_assert(offsetof(WatermarkDialogParam, edit) == offsetof(PageDialogObject, flag));
static_assert(offsetof(WatermarkDialogParam, context) == offsetof(PageDialogObject, context));

TextWatermarkDialogObject* GetTextWatermarkDialogObject() {
  return PageObjectTable::GetOrMake<TextWatermarkDialogObject>(kTextWatermarkDialogObject);
}

namespace {

// Derives the record's name from its text. If another record already has that name, ~1 to ~31 are
// tried in turn: with "Draft" and "Draft~1" taken, the result is "Draft~2". When all are taken the
// plain text is returned, and TextOk catches the duplicate.
Text UniqueWatermarkName(TextWatermarkDialogObject* o, const Text& text) {
  std::vector<WatermarkRecord> all;
  LoadAllWatermarks(&all);
  const bool editing = !o->isNew;
  const SHORT own = Working().Index;
  // While editing, the record's own stored entry does not count as a clash, or a watermark could
  // never keep its name.
  auto nameTaken = [&](const Text& candidate) {
    for (const WatermarkRecord& r : all)
      if (SameName(r, candidate) && !(editing && r.Index == own)) return true;
    return false;
  };
  // An edit whose text is the record's own keeps the record's name, before
  // any other record's name can claim the text.
  if (editing)
    for (const WatermarkRecord& r : all)
      if (r.Index == own && FIELD(r.Text) == text) return FIELD(r.Name);
  for (const WatermarkRecord& r : all) {
    if (editing && r.Index == own) continue;
    if (!SameName(r, text)) continue;
    for (int n = 1; n <= 31; ++n) {
      const std::string digits = std::to_string(n);
      // The text field takes 28 typed characters, and the longest suffix, such as "~31", adds
      // three, which just fits the limit of 31.
      const Text candidate = (text + u"~" + Text(digits.begin(), digits.end())).substr(0, 31);
      if (!nameTaken(candidate)) return candidate;
    }
  }
  return text.substr(0, 31);
}

// Each entry shows a localised string and carries its number as item data. Later code reads the
// number and never parses the visible text.
void FillNumberList(HWND list, HMODULE module, const std::vector<std::pair<UINT, int>>& entries, bool firstIsTwelve) {
  SendMessageW(list, CB_LIMITTEXT, 0, 0);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  // The size 12 has no string id in the table and is added as a literal, ahead of the others.
  if (firstIsTwelve) {
    const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, (LPARAM)u"12");
    SendMessageW(list, CB_SETITEMDATA, (WPARAM)at, 12);
  }
  for (auto& [string, value] : entries) {
    WCHAR text[64] = {};
    LoadUiString(module, string, text, 64);
    const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, (LPARAM)text);
    // A negative result means that the entry was not added, so there is no index to attach a value
    // to.
    if (at >= 0) SendMessageW(list, CB_SETITEMDATA, (WPARAM)at, value);
  }
}

// Looks the value up in the item data. A stored value with no entry in the list clears the
// selection, and the record keeps that value until the user picks another.
void SelectByData(HWND list, LPARAM data) {
  const int count = (int)SendMessageW(list, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i)
    if (SendMessageW(list, CB_GETITEMDATA, (WPARAM)i, 0) == data) {
      SendMessageW(list, CB_SETCURSEL, (WPARAM)i, 0);
      return;
    }
  SendMessageW(list, CB_SETCURSEL, (WPARAM)-1, 0);
}

void EnableCustomPlace(HWND dialog, bool on) {
  for (int id : {kXEdit, kYEdit, kXSpin, kYSpin})
    if (HWND w = Item(dialog, id)) EnableWindow(w, on ? TRUE : FALSE);
}

// Fills the working record first and the controls from it afterwards. Setting the text of a
// single-line edit sends EN_CHANGE, so the command handlers already run during this function and
// need the record, isNew and the index to be in place.
void InitTextDialog(HWND dialog, LPARAM lParam) {
  TextWatermarkDialogObject* o = GetTextWatermarkDialogObject();
  auto* param = reinterpret_cast<WatermarkDialogParam*>(lParam);
  if (!o || !param) return;
  o->param = *param;
  // Points at the copy inside the dialog object, not at the caller's parameter. DrawDialogItem and
  // DialogHelp read it back from here.
  SetWindowLongPtrW(dialog, DWLP_USER, (LONG_PTR)&o->param);
  DriverUiContext* c = param->context;
  HMODULE module = DialogModule(c);
  const bool edit = param->edit == 1;
  LoadTexts(dialog, module, edit ? 227 : 225,
            {{1240, 4050}, {1125, 4051}, {IDOK, 1125}, {IDCANCEL, 1126}, {1112, 1041}, {1153, 1153}, {1166, 1154},
             {1220, 1156}, {1221, 1157}, {1219, 1226}, {1230, 1168}, {1214, 1229}, {1430, 4047}, {1431, 4048},
             {1432, 4049}, {1433, 4049}, {1451, 409}});
  Working() = edit && c ? Priv(c).WatermarkData : BuiltInWatermark(kBuiltInNewText);
  WatermarkRecord& w = Working();
  o->dialog = dialog;
  o->isNew = !edit;
  // A new record gets its index now; the stored one's index is kept when editing, since the
  // own-record checks compare by index.
  if (!edit) w.Index = NextWatermarkIndex();

  for (IntegerEdit* e : {&o->xEdit, &o->yEdit}) {
    // The limits lie just outside 0 and 100, so both end values fall inside the range in a
    // floating-point comparison.
    e->Min = -0.001f, e->Max = 100.001f, e->MaxDecimals = 0, e->MaxLength = 3, e->Signed = false;
  }
  o->xEdit.Attach(dialog, kXEdit);
  o->yEdit.Attach(dialog, kYEdit);
  o->angleEdit.Attach(dialog, kAngleEdit);
  o->angleEdit.Min = -90.0001f, o->angleEdit.Max = 90.0001f, o->angleEdit.MaxDecimals = 2;
  // Three characters are enough for the longest angle, "-90", with its sign.
  o->angleEdit.MaxLength = 3, o->angleEdit.Signed = true;
  o->xSpin.Attach(dialog, kXSpin);
  o->xSpin.SetBuddy(&o->xEdit);
  o->ySpin.Attach(dialog, kYSpin);
  o->ySpin.SetBuddy(&o->yEdit);
  o->nameField.Attach(dialog, kNameField);
  o->nameField.MaxLength = 64;
  o->textField.Attach(dialog, kTextField);
  o->textField.MaxLength = 60;
  // The dialog object can be reused, so fresh groups are assigned to drop the dependants added by
  // an earlier opening.
  o->customGroup = ControlGroup();
  o->customGroup.Attach(dialog, kCustomPlace);
  for (Control* d : std::initializer_list<Control*>{&o->xEdit, &o->yEdit, &o->xSpin, &o->ySpin})
    o->customGroup.AddDependant(d);
  o->centreGroup = ControlGroup();
  o->centreGroup.Attach(dialog, kCentred);
  o->positions = ControlList();
  o->positions.Attach(dialog, kCentred);
  o->positions.Add(&o->customGroup);
  o->positions.Add(&o->centreGroup);
  o->sizeList.Attach(dialog, kSizeList);
  o->darknessList.Attach(dialog, kDarknessList);
  FillNumberList(o->sizeList.Window(), module,
                 {{243, 24}, {244, 36}, {245, 44}, {246, 54}, {247, 72}, {248, 88}, {249, 114}, {250, 140},
                  {251, 200}, {252, 288}},
                 true);
  // The item data are the record's darkness levels, from 0, the lightest grey, to 4, black.
  FillNumberList(o->darknessList.Window(), module, {{413, 0}, {414, 1}, {415, 2}, {416, 3}, {417, 4}}, false);
  // The name cannot be typed in this dialog; OnTextChange derives it from the text.
  o->nameField.Enable(false);
  // Position 5 is the centre. Any other stored position is shown as the custom place.
  o->positions.CheckOnly(w.Position == 5 ? kCentred : kCustomPlace);
  SelectByData(o->sizeList.Window(), w.FontSize);
  SelectByData(o->darknessList.Window(), w.Darkness);
  o->xEdit.SetValue(w.PositionX);
  o->yEdit.SetValue(w.PositionY);

  WatermarkState().previewControl = ShowPreviewForOrientation(dialog, PreviewOrientation(c));
  SendMessageW(Item(dialog, kNameField), EM_LIMITTEXT, 34, 0);
  SetWindowTextW(Item(dialog, kNameField), FIELD(w.Name).c_str());
  SendMessageW(Item(dialog, kTextField), EM_LIMITTEXT, 28, 0);
  // Triggers OnTextChange for a single-line edit, which works out the name again. When editing
  // with an unchanged text, UniqueWatermarkName returns the stored name.
  SetWindowTextW(Item(dialog, kTextField), FIELD(w.Text).c_str());
  FillFontList(dialog, FIELD(w.FontName));
  SendMessageW(Item(dialog, kAngleEdit), EM_LIMITTEXT, 3, 0);
  o->angleEdit.SetValue(w.Angle);
  SendMessageW(Item(dialog, kAngleSpin), UDM_SETRANGE32, (WPARAM)-90, 90);
  SendMessageW(Item(dialog, kAngleSpin), UDM_SETPOS32, 0, w.Angle);
  SendMessageW(Item(dialog, kCentred), BM_SETCHECK, w.Position == 5 ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(Item(dialog, kCustomPlace), BM_SETCHECK, w.Position == 5 ? BST_UNCHECKED : BST_CHECKED, 0);
  EnableCustomPlace(dialog, w.Position != 5);
  SendMessageW(Item(dialog, kBold), BM_SETCHECK, w.Bold ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(Item(dialog, kItalic), BM_SETCHECK, w.Italic ? BST_CHECKED : BST_UNCHECKED, 0);
  SetFocus(Item(dialog, kTextField));
  // Selects the whole text, so the first key typed replaces it.
  SendMessageW(Item(dialog, kTextField), EM_SETSEL, 0, -1);

  HDC dc = GetDC(Item(dialog, kBold));
  // At 96 dpi this is 96 * 12 / 88 = 13, so the height is -13. The minus sign asks for character
  // height instead of cell height.
  const int height = -(GetDeviceCaps(dc, LOGPIXELSY) * 12 / 88);
  ReleaseDC(Item(dialog, kBold), dc);
  o->boldFont = CreateFontW(height, 0, 0, 0, 700, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_ROMAN, u"MS Shell Dlg(8)");
  o->italicFont = CreateFontW(height, 0, 0, 0, 700, 1, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_ROMAN, u"MS Shell Dlg(8)");
  SendMessageW(Item(dialog, kBold), WM_SETFONT, (WPARAM)o->boldFont, 0);
  SendMessageW(Item(dialog, kItalic), WM_SETFONT, (WPARAM)o->italicFont, 0);
}

// Runs for each change of the text. It updates the text, the derived name and the preview but
// leaves the edit box alone, so the caret does not move and an empty text is allowed while typing.
void OnTextChange(HWND dialog, TextWatermarkDialogObject* o) {
  WatermarkRecord& w = Working();
  const Text text = Trimmed(WindowText(Item(dialog, kTextField)));
  SET_FIELD(w.Text, text, 64);
  const Text name = UniqueWatermarkName(o, text);
  SET_FIELD(w.Name, name, 31);
  SetWindowTextW(Item(dialog, kNameField), FIELD(w.Name).c_str());
  Redraw(dialog);
}

// Settles the text when the field loses the focus or OK is pressed. An empty text is replaced by
// the built-in one.
void CommitText(HWND dialog, TextWatermarkDialogObject* o) {
  // When the focus has moved to Cancel the dialog is about to close, so the text is left alone.
  // The second test covers the case where both handles are null.
  if (GetFocus() == Item(dialog, IDCANCEL) && GetFocus()) return;
  WatermarkRecord& w = Working();
  const Text text = Trimmed(WindowText(Item(dialog, kTextField)));
  if (text.empty()) {
    const WatermarkRecord fresh = BuiltInWatermark(kBuiltInNewText);
    w.Text[0] = 0;
    memcpy(w.Text, fresh.Text, sizeof(w.Text));
    // For a single-line edit this sends EN_CHANGE, so OnTextChange derives the matching name and
    // redraws the preview.
    SetWindowTextW(Item(dialog, kTextField), FIELD(w.Text).c_str());
    return;
  }
  if (text.size() >= 1 && text.size() <= 60) {
    (void)o;
    SET_FIELD(w.Text, text, 64);
    Redraw(dialog);
  }
}

// Follows the angle while it is being typed, so half-finished input must not be overwritten. The
// final value is settled in OnAngleLeft.
void OnAngleTyped(HWND dialog) {
  HWND edit = Item(dialog, kAngleEdit);
  const Text text = WindowText(edit);
  if (text.empty()) return;
  int value = 0;
  if (ParseWhole(text, &value) && value != 0) {
    // Limits the record but not the field: after "95" the preview turns to 90 while the field
    // still shows 95 until it is left.
    Working().Angle = (SHORT)std::clamp(value, -90, 90);
    Redraw(dialog);
    return;
  }
  // Only a lone "0" or "-" means 0: "00", "-0" and the like are cleared.
  if (text == u"0" || text == u"-") {
    Working().Angle = 0;
  } else if (text == u"--" || text == u"---") {
    // Shortens repeated minus signs to one, so the user can go on with the digits.
    SetWindowTextW(edit, u"-");
    Working().Angle = 0;
  } else {
    // Clearing the field sends a nested EN_CHANGE, which returns at the empty test above. The
    // record keeps its last angle.
    SetWindowTextW(edit, u"");
    return;
  }
  Redraw(dialog);
}

void OnAngleLeft(HWND dialog, TextWatermarkDialogObject* o) {
  const Text text = WindowText(Item(dialog, kAngleEdit));
  // The starting value stands when the field is empty. Text that is no number gives 0, and 120 is
  // limited to 90.
  int value = -90;
  if (!text.empty() && !ParseWhole(text, &value)) value = 0;
  value = std::clamp(value, -90, 90);
  o->angleEdit.SetValue(value);
  Working().Angle = (SHORT)value;
  Redraw(dialog);
}

// Serves both X and Y; the caller passes the matching edit and record field. While the user types
// the record is not touched, so this is where a typed position reaches it. Unreadable text counts
// as 0, and 150 becomes 100.
void OnPlaceLeft(HWND dialog, IntegerEdit& edit, SHORT& field) {
  int value = 0;
  if (edit.ParseValue(&value, WindowText(edit.Window()).c_str()) != 1) value = 0;
  value = std::clamp(value, 0, 100);
  edit.SetValue(value);
  // Leaving the field without a change does not repaint the preview.
  if (value != field) {
    field = (SHORT)value;
    Redraw(dialog);
  }
}

// Checks everything before it stores anything. On a refused name the dialog stays open with the
// focus on the name field.
void TextOk(HWND dialog, TextWatermarkDialogObject* o) {
  DriverUiContext* c = o->param.context;
  if (c && Priv(c).MultipleUp == kPoster) {
    if (c->LanguageModule) ShowWarning2067(dialog, c);
    EndDialog(dialog, 1);
    return;
  }
  std::vector<WatermarkRecord> all;
  LoadAllWatermarks(&all);
  const Text name = Trimmed(WindowText(Item(dialog, kNameField)));
  if (name.empty() || IsString5025(name, c)) {
    WarnByIdInDialog({dialog, 2040});
    SetFocus(Item(dialog, kNameField));
    return;
  }
  for (const WatermarkRecord& r : all) {
    // An edited record may keep its own name, so its stored entry is left out of the duplicate
    // check.
    if (!o->isNew && r.Index == Working().Index) continue;
    if (SameName(r, name)) {
      ShowPageBox(dialog, DialogObjectContext(dialog), 2040, 2070, MB_ICONERROR | MB_OK);
      SetFocus(Item(dialog, kNameField));
      return;
    }
  }
  if (o->isNew) {
    if (!AddWatermark(Working())) ShowPageBox(dialog, DialogObjectContext(dialog), 2057, 2070, MB_ICONERROR | MB_OK);
  } else {
    ReplaceWatermark(Working());
  }
  // The devmode gets a copy of the record, so later changes to the working record do not reach it.
  if (c) Priv(c).WatermarkData = Working();
  EndDialog(dialog, 1);
}

void ChooseColour(HWND dialog) {
  COLORREF custom[16];
  // The colour dialog needs an array of 16 custom colours. It lives on the stack, so custom
  // colours last for this one call; the first slot offers the current colour.
  for (COLORREF& x : custom) x = 0xFFFFFF;
  custom[0] = Working().Color;
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof(cc);
  cc.hwndOwner = dialog;
  cc.rgbResult = Working().Color;
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  // Returns false when the user cancels, and then the record keeps its colour.
  if (ChooseColorW(&cc)) {
    Working().Color = cc.rgbResult;
    Redraw(dialog);
  }
}

void OnTextCommand(HWND dialog, int id, UINT code) {
  TextWatermarkDialogObject* o = GetTextWatermarkDialogObject();
  if (!o) return;
  WatermarkRecord& w = Working();
  switch (id) {
    // Pressing Enter runs OK while the focus is still in the text field, so no EN_KILLFOCUS has
    // come. The text is therefore settled here before it is checked and stored.
    case IDOK: CommitText(dialog, o); TextOk(dialog, o); return;
    case IDCANCEL: EndDialog(dialog, 0); return;
    case kFontList:
      if (code == CBN_SELCHANGE) {
        WCHAR text[kControlTextChars] = {};
        if (Control f; f.Attach(dialog, kFontList) && f.GetSelectedText(text) >= 0) {
          SET_FIELD(w.FontName, Text(text), 31);
          w.FontSet = 1;
          Redraw(dialog);
        }
      }
      return;
    case kSizeList:
    case kDarknessList:
      if (code == CBN_SELCHANGE) {
        HWND list = Item(dialog, id);
        const LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
        // With nothing selected the index is negative and there is no item data to read.
        if (at < 0) return;
        const SHORT v = (SHORT)SendMessageW(list, CB_GETITEMDATA, (WPARAM)at, 0);
        (id == kSizeList ? w.FontSize : w.Darkness) = v;
        Redraw(dialog);
      }
      return;
    case kBold:
    case kItalic:
      (id == kBold ? w.Bold : w.Italic) = SendMessageW(Item(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
      Redraw(dialog);
      return;
    case kColour: ChooseColour(dialog); return;
    case kTextField:
      if (code == EN_CHANGE) OnTextChange(dialog, o);
      if (code == EN_KILLFOCUS) CommitText(dialog, o);
      return;
    case kAngleEdit:
      if (code == EN_CHANGE) OnAngleTyped(dialog);
      if (code == EN_KILLFOCUS) OnAngleLeft(dialog, o);
      return;
    case kXEdit:
    case kYEdit: {
      IntegerEdit& edit = id == kXEdit ? o->xEdit : o->yEdit;
      if (code == EN_CHANGE) edit.OnTextChange();
      // The conditional picks the record field by reference, so OnPlaceLeft writes straight into
      // the working record.
      if (code == EN_KILLFOCUS) OnPlaceLeft(dialog, edit, id == kXEdit ? w.PositionX : w.PositionY);
      return;
    }
    case kCentred:
      o->positions.CheckOnly(kCentred);
      w.Position = 5;
      o->xEdit.SetValue(50);
      o->yEdit.SetValue(50);
      // Stores 50 and 50 as well, so switching to the custom place afterwards starts from the
      // centre and not from an old position.
      w.PositionX = w.PositionY = 50;
      EnableCustomPlace(dialog, false);
      Redraw(dialog);
      return;
    case kCustomPlace:
      o->positions.CheckOnly(kCustomPlace);
      w.Position = 10;
      o->xEdit.SetValue(w.PositionX);
      o->yEdit.SetValue(w.PositionY);
      EnableCustomPlace(dialog, true);
      Redraw(dialog);
      return;
    case kHelpButton: ShowPageHelp(dialog, o->isNew ? 4300 : 4100); return;
    default: return;
  }
}

// Handles the arrows of the spin controls. X and Y step through IntegerSpin and then read the
// value back from the edit; the angle is computed here from the text in its field.
void OnTextSpin(HWND dialog, const NMUPDOWN* n) {
  TextWatermarkDialogObject* o = GetTextWatermarkDialogObject();
  if (!o || !n) return;
  WatermarkRecord& w = Working();
  const int from = (int)n->hdr.idFrom;
  if (from == kXSpin || from == kYSpin) {
    IntegerSpin& spin = from == kXSpin ? o->xSpin : o->ySpin;
    IntegerEdit& edit = from == kXSpin ? o->xEdit : o->yEdit;
    if (spin.Step(n->iDelta < 0)) {
      int v = 0;
      if (edit.ParseValue(&v, WindowText(edit.Window()).c_str()) != 1) v = 0;
      (from == kXSpin ? w.PositionX : w.PositionY) = (SHORT)v;
      Redraw(dialog);
    }
  } else if (from == kAngleSpin) {
    int v = 0;
    if (!ParseWhole(WindowText(Item(dialog, kAngleEdit)), &v)) v = 0;
    // The angle stops at the ends and does not wrap: from 90 one more step gives 91, which is
    // refused and changes nothing.
    const int next = v + (n->iDelta > 0 ? 1 : -1);
    if (next < -90 || next > 90) return;
    o->angleEdit.SetValue(next);
    w.Angle = (SHORT)next;
    Redraw(dialog);
  }
}

// Paints both the live preview and the dialog's fixed pictures. The preview is drawn even without
// a context, while the pictures need one.
void DrawDialogItem(HWND dialog, const DRAWITEMSTRUCT* item, const std::vector<std::pair<int, int>>& pictures) {
  auto* param = reinterpret_cast<WatermarkDialogParam*>(GetWindowLongPtrW(dialog, DWLP_USER));
  DriverUiContext* c = param ? param->context : nullptr;
  if (!item) return;
  if ((int)item->CtlID == WatermarkState().previewControl) {
    DrawWatermarkPreview(item->hwndItem, PreviewOrientation(c), Working());
    return;
  }
  if (!c) return;
  for (auto& [control, bitmap] : pictures)
    if ((int)item->CtlID == control) DrawWatermarkPicture(c, item, bitmap, false);
}

struct HelpRow {
  int control;
  // Help ids, one for each combination of dialog and mode. A 0 means that the control has no help
  // there: control 1218 gives 1191 for new text and 5002 for edited text, but nothing in the
  // bitmap dialog.
  DWORD textNew, textEdit, bitmapNew, bitmapEdit;
};
constexpr HelpRow kDialogHelp[] = {
    {1173, 1190, 5001, 1195, 5006}, {1218, 1191, 5002, 0, 0},       {1228, 1192, 5003, 0, 0},
    {1240, 1193, 5004, 0, 0},       {1125, 1193, 5004, 0, 0},       {1237, 1193, 5004, 0, 0},
    {1239, 1193, 5004, 0, 0},       {1010, 1194, 5005, 0, 0},       {1243, 1194, 5005, 0, 0},
    {1244, 1194, 5005, 0, 0},       {1009, 1194, 5005, 0, 0},       {1393, 1194, 5005, 0, 0},
    {1207, 0, 0, 1196, 5007},       {1208, 0, 0, 1196, 5007},       {1209, 0, 0, 1197, 5008},
};

void DialogHelp(HWND dialog, const HELPINFO* info, bool bitmap) {
  auto* param = reinterpret_cast<WatermarkDialogParam*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!info || !param) return;
  const bool edit = param->edit == 1;
  for (const HelpRow& r : kDialogHelp) {
    if (r.control != info->iCtrlId) continue;
    const DWORD id = bitmap ? (edit ? r.bitmapEdit : r.bitmapNew) : (edit ? r.textEdit : r.textNew);
    if (id) ShowPageHelp(dialog, id);
  }
}

// ---- Bitmap dialog -----------------------------------------------------------------------------------

}  // namespace

class BitmapWatermarkDialogObject : public ScopedObject {
 public:
  WatermarkDialogParam param{};
  HWND dialog = nullptr;
  TextField pathField, nameField;
  // The last accepted name. OnBitmapCommand puts it back when the user types a character that is
  // not allowed.
  WCHAR rememberedName[260] = {};
};

BitmapWatermarkDialogObject* GetBitmapWatermarkDialogObject() {
  return PageObjectTable::GetOrMake<BitmapWatermarkDialogObject>(kBitmapWatermarkDialogObject);
}

namespace {

// Like the text dialog, it fills the working record before the controls, since setting their text
// can already trigger OnBitmapCommand.
void InitBitmapDialog(HWND dialog, LPARAM lParam) {
  BitmapWatermarkDialogObject* o = GetBitmapWatermarkDialogObject();
  auto* param = reinterpret_cast<WatermarkDialogParam*>(lParam);
  if (!o || !param) return;
  o->param = *param;
  SetWindowLongPtrW(dialog, DWLP_USER, (LONG_PTR)&o->param);
  DriverUiContext* c = param->context;
  const bool edit = param->edit == 1;
  LoadTexts(dialog, DialogModule(c), edit ? 273 : 226,
            {{1208, 1161}, {1209, 1158}, {1165, 1153}, {1206, 1160}, {IDOK, 1125}, {IDCANCEL, 1126}, {1112, 1041}});
  o->dialog = dialog;
  o->pathField.Attach(dialog, kPathField);
  // The path cannot be typed; it comes from the record or from Browse.
  o->pathField.Enable(false);
  o->nameField.Attach(dialog, kNameField);
  WatermarkState().previewControl = ShowPreviewForOrientation(dialog, PreviewOrientation(c));
  Working() = edit && c ? Priv(c).WatermarkData : BuiltInWatermark(kBuiltInNewBitmap);
  SendMessageW(Item(dialog, kNameField), EM_LIMITTEXT, 16, 0);
  const Text name = FIELD(Working().Name);
  // Must come before the name is put into the field: the EN_CHANGE that follows compares the text
  // with this value and leaves a match alone, even when it holds characters that a typed name may
  // not.
  StringCchCopyW(o->rememberedName, 260, name.c_str());
  SetWindowTextW(Item(dialog, kNameField), name.c_str());
  SendMessageW(Item(dialog, kPathField), EM_LIMITTEXT, 260, 0);
  SetWindowTextW(Item(dialog, kPathField), FIELD(Working().BitmapPath).c_str());
  SendMessageW(Item(dialog, kBlend), BM_SETCHECK, Working().Transparent ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace

// 0 taken, 1 empty or not a BMP, 2 larger than the dialog takes.
int CheckBitmapFile(const WCHAR* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file that cannot be opened is not refused at this stage; BitmapOk checks the path again
  // through CheckBitmapPathText.
  if (file == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size{};
  int result = 1;
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    if ((ULONGLONG)size.QuadPart > kMaxBitmapFileBytes) {
      result = 2;
    } else {
      BYTE head[2] = {};
      DWORD got = 0;
      const bool read = ReadFile(file, head, 2, &got, nullptr) != 0;
      // A read that fails or returns nothing is let through as well. A file of one byte gives 1,
      // because the two-byte "BM" mark cannot be there.
      result = (!read || got == 0 || (got == 2 && head[0] == 'B' && head[1] == 'M')) ? 0 : 1;
    }
  }
  CloseHandle(file);
  return result;
}

// 1 for a drive path to a BMP file with ".BMP" only at its end; -5 for any
// other path (the rule the graphics DLL reads bitmaps by); -6 when the file
// is not a BMP.
int CheckBitmapPathText(const WCHAR* path) {
  Text upper = Trimmed(path ? Text(path) : Text());
  for (char16_t& ch : upper)
    if (ch >= u'a' && ch <= u'z') ch = (char16_t)(ch - u'a' + u'A');
  const size_t at = upper.find(u".BMP");
  // Finds the first ".BMP", so a folder with that ending is refused: in C:\a.bmp\b.bmp it is at 4,
  // and 4 + 4 is not the length. A path without it goes on to the next checks.
  if (at != Text::npos && at + 4 != upper.size()) return -5;
  const Text trimmed = Trimmed(path ? Text(path) : Text());
  if (!IsOverlayPathAllowed(trimmed.c_str())) return -5;
  return IsBmpFile(trimmed.c_str()) ? 1 : -6;
}

namespace {

// Returns 1 for a usable name, -2 for an empty one, -1 for the reserved string and -3 when another
// record has it. BitmapOk refuses the first two failures and asks about the third.
int CheckBitmapName(BitmapWatermarkDialogObject* o) {
  const Text name = Trimmed(WindowText(Item(o->dialog, kNameField)));
  if (name.empty()) return -2;
  if (IsString5025(name, o->param.context)) return -1;
  if (CountStoredWatermarks() <= 0) return 1;
  std::vector<WatermarkRecord> all;
  LoadAllWatermarks(&all);
  for (const WatermarkRecord& r : all)
    if (SameName(r, name) && (o->param.edit != 1 || r.Index != Working().Index)) return -3;
  return 1;
}

// Checks the name first and then the path, and writes to the working record only after both have
// passed, so a refused OK leaves the record as it was.
void BitmapOk(HWND dialog, BitmapWatermarkDialogObject* o) {
  DriverUiContext* c = o->param.context;
  if (c && Priv(c).MultipleUp == kPoster) {
    if (c->LanguageModule) ShowWarning2067(dialog, c);
    EndDialog(dialog, 1);
    return;
  }
  const int name = CheckBitmapName(o);
  if (name == -1 || name == -2) {
    WarnByIdInDialog({dialog, 2040});
    SetFocus(Item(dialog, kNameField));
    return;
  }
  // Unlike the text dialog, a name already in use is allowed here if the user answers yes.
  if (name == -3 && AskByIdInDialog({dialog, 5010}) != IDYES) {
    SetFocus(Item(dialog, kNameField));
    return;
  }
  const Text path = Trimmed(WindowText(Item(dialog, kPathField)));
  if (CheckBitmapPathText(path.c_str()) != 1) {
    DialogBox(dialog, c, 2045, 2000, MB_ICONWARNING | MB_OK);
    SetFocus(Item(dialog, kPathField));
    return;
  }
  WatermarkRecord& w = Working();
  w.Type = 2;
  SET_FIELD(w.BitmapPath, path, 259);
  SET_FIELD(w.Name, Trimmed(WindowText(Item(dialog, kNameField))), 32);
  if (o->param.edit == 1) {
    ReplaceWatermark(w);
  } else {
    // The index is taken only now, just before the record is added, so cancelling the dialog uses
    // none.
    w.Index = NextWatermarkIndex();
    // If the record cannot be added, the dialog stays open and the devmode is not changed.
    if (!AddWatermark(w)) return;
  }
  if (c) Priv(c).WatermarkData = w;
  EndDialog(dialog, 1);
}

void Browse(HWND dialog, BitmapWatermarkDialogObject* o) {
  // Filter strings come in pairs and end with two nulls; the second one is the literal's own
  // terminator.
  static const WCHAR kFilter[] = u"bitmap file (*.bmp)\0*.bmp\0";
  WCHAR path[MAX_PATH] = {};
  // The buffer goes in holding the Windows directory and comes back with the chosen path.
  GetWindowsDirectoryW(path, MAX_PATH);
  if (!BrowseForFile(dialog, path, kFilter)) return;
  switch (CheckBitmapFile(path)) {
    case 0:
      SetWindowTextW(Item(dialog, kPathField), path);
      // The record is changed only for an accepted file, so after a warning the earlier bitmap
      // stays in both the field and the preview.
      SET_FIELD(Working().BitmapPath, Text(path), 259);
      Redraw(dialog);
      return;
    case 1: DialogBox(dialog, o->param.context, 2086, 2000, MB_ICONWARNING | MB_OK); return;
    default: DialogBox(dialog, o->param.context, 2085, 2000, MB_ICONWARNING | MB_OK); return;
  }
}

void OnBitmapCommand(HWND dialog, int id, UINT code) {
  BitmapWatermarkDialogObject* o = GetBitmapWatermarkDialogObject();
  if (!o) return;
  switch (id) {
    case IDOK: BitmapOk(dialog, o); return;
    case IDCANCEL: EndDialog(dialog, 0); return;
    case kNameField: {
      const Text text = WindowText(Item(dialog, kNameField));
      const Text trimmed = Trimmed(text);
      if (code == EN_CHANGE) {
        // The name the dialog opened with (the localised "<New>") may hold
        // characters a typed name may not: it stays until the user types.
        if (trimmed.empty()) {
          SetFocus(Item(dialog, kNameField));
        } else if (text == Text(o->rememberedName)) {
        } else if (!IsValidSettingName(text.c_str())) {
          // Setting the text sends EN_CHANGE again. That nested call finds the remembered name and
          // does nothing, so the correction does not loop.
          SetWindowTextW(Item(dialog, kNameField), o->rememberedName);
          SetFocus(Item(dialog, kNameField));
        } else {
          StringCchCopyW(o->rememberedName, 260, text.c_str());
        }
      }
      // An empty name is tolerated while typing, but on leaving the field the built-in text takes
      // its place.
      if (code == EN_KILLFOCUS && trimmed.empty())
        SetWindowTextW(Item(dialog, kNameField), FIELD(BuiltInWatermark(kBuiltInNewText).Text).c_str());
      return;
    }
    case kBrowse: Browse(dialog, o); return;
    case kBlend:
      Working().Transparent = SendMessageW(Item(dialog, kBlend), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
      Redraw(dialog);
      return;
    case kCentred:
      Working().Position = 5;
      Redraw(dialog);
      return;
    case kHelpButton: ShowPageHelp(dialog, o->param.edit == 1 ? 4200 : 4400); return;
    default: return;
  }
}

}  // namespace

// Also resets the built flag, so the next FillFontList on this thread enumerates the fonts again.
void FreeFontListCache() { Fonts() = FontListCache{}; }

INT_PTR CALLBACK TextWatermarkDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Returning 0 tells the dialog manager that the focus is already set, which keeps it on the
    // text field chosen in InitTextDialog.
    case WM_INITDIALOG: InitTextDialog(dialog, lParam); return 0;
    case WM_COMMAND: OnTextCommand(dialog, LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      // NMUPDOWN begins with an NMHDR, so the code is read through the header first, and the wider
      // cast is made only for UDN_DELTAPOS.
      if (header && header->code == UDN_DELTAPOS) OnTextSpin(dialog, reinterpret_cast<NMUPDOWN*>(lParam));
      return 0;
    }
    case WM_DRAWITEM:
      DrawDialogItem(dialog, reinterpret_cast<DRAWITEMSTRUCT*>(lParam), {{1417, 4053}, {1418, 4054}, {1434, 4052}});
      return 0;
    case WM_HELP: DialogHelp(dialog, reinterpret_cast<HELPINFO*>(lParam), false); return 0;
    case WM_DESTROY:
      if (TextWatermarkDialogObject* o = GetTextWatermarkDialogObject()) {
        if (o->boldFont) DeleteObject(o->boldFont);
        if (o->italicFont) DeleteObject(o->italicFont);
        // The object can outlive the window, so the handles are cleared to keep them from being
        // deleted twice.
        o->boldFont = o->italicFont = nullptr;
      }
      return 0;
    default: return 0;
  }
}

INT_PTR CALLBACK BitmapWatermarkDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: InitBitmapDialog(dialog, lParam); return 0;
    case WM_COMMAND: OnBitmapCommand(dialog, LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_DRAWITEM:
      // Each pair maps a control id to the bitmap painted into it. The preview needs no pair,
      // since DrawDialogItem recognises it from the shared state.
      DrawDialogItem(dialog, reinterpret_cast<DRAWITEMSTRUCT*>(lParam), {{1435, 4055}, {1436, 4056}});
      return 0;
    case WM_HELP: DialogHelp(dialog, reinterpret_cast<HELPINFO*>(lParam), true); return 0;
    default: return 0;
  }
}
