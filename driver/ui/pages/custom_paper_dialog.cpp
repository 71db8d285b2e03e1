// The custom paper size dialog: the user names, sizes, saves, selects and
// deletes custom paper sizes in millimetres or inches. A size that is saved
// or selected becomes the devmode's paper; the sizes themselves live in the
// custom paper store of the settings file.
#include "custom_paper_dialog.h"

#include <commctrl.h>
#include <strsafe.h>

#include <cmath>

#include "devmode_std.h"
#include "page_framework.h"
#include "paper_page.h"
#include "paper_table.h"
#include "paper_units.h"
#include "settings_store.h"
#include "ui_strings.h"

namespace {

// Edits one custom paper size at a time: Current holds it in dots, and the two edits show it in
// the chosen unit. Picking a saved name loads that size and writes it to the working devmode at
// once, while a typed size replaces Current and reaches the devmode through SaveCurrentSize, once
// it has a name. The state of the Save button therefore also tells OK whether something is left to
// save. Initialization has to set Dialog and remember the opening paper first, because the
// handlers find their context through Dialog and Cancel puts that paper back.
enum : int {
  kWidthEdit = 1358,
  kLengthEdit = 1442,
  kWidthSpin = 1270,
  kLengthSpin = 1273,
  kNameList = 1009,
  kMillimetres = 1110,
  kInches = 1111,
  kSaveButton = 1421,
  kDeleteButton = 1417,
  kDefaults = 1064,
  kHelpButton = 1112,
  kSwatch = 1266,
};

// Well below the 64 codes from 288 to 351, so a store with room left has a free code too.
constexpr int kMaxCustomPapers = 16;
constexpr int kFirstCode = 288, kLastCode = 351;

struct Limits {
  float widthMin, widthMax, lengthMin, lengthMax;
  int decimals;
};
// The smallest inch sizes are those that still reach 75 x 148 mm on paper
// (2.96 x 5.83 in); anything narrower would fall below what the printer feeds.
constexpr Limits kMillimetreLimits{74.9999f, 216.0001f, 147.9999f, 356.0001f, 1};
constexpr Limits kInchLimits{2.9599f, 8.5001f, 5.8299f, 14.0001f, 2};

const Limits& LimitsOf(int unit) { return unit == kUnitInches ? kInchLimits : kMillimetreLimits; }

// Null until InitCustomPaperDialog has set Dialog, so callers must cope with a missing context.
DriverUiContext* ContextOf(const CustomPaperDialogObject* o) { return o->Dialog ? PageContext(o->Dialog) : nullptr; }

// Codes of the Windows paper list: 9 is A4, 1 is Letter.
SHORT CountryPaper() { return IsMetricCountry() ? 9 : 1; }

void SetControlText(HWND dialog, int id, HMODULE m, UINT string) {
  const LabelText label{id, string};
  SetDialogTexts(dialog, m, 0, &label, 1);
}

// Prefers the unrounded size. An entry whose exact field is zero, negative, not finite or 65536
// and above still shows its rounded size.
double ExactOr(FLOAT exact, SHORT rounded) {
  return std::isfinite(exact) && exact > 0 && exact < 65536 ? (double)exact : (double)rounded;
}

// A size in dots from a value of `unit`.
void SetEntrySize(CustomPaperEntry* e, double width, double length, int unit, int decimals) {
  LengthValue w{600, unit, width, decimals}, l{600, unit, length, decimals};
  double wd = LengthToDots(w), ld = LengthToDots(l);
  e->ExactWidth = (FLOAT)wd;
  e->ExactLength = (FLOAT)ld;
  e->Width = (SHORT)(int)(wd + 0.5);
  e->Length = (SHORT)(int)(ld + 0.5);
}

void SetUntitledText(CustomPaperDialogObject* o) {
  WCHAR untitled[260];
  LoadUntitledName(untitled, ContextOf(o));
  SetWindowTextW(o->NameList.Window(), untitled);
}

// `unit` says how to read width and length, while the entry is labelled with the dialog's own
// unit, so 210 x 297 mm can be shown in inches. The code is -1 when the store is full. Nothing is
// saved here.
CustomPaperEntry NewEntry(CustomPaperDialogObject* o, double width, double length, int unit) {
  CustomPaperEntry e{};
  SetEntrySize(&e, width, length, unit, 2);
  WCHAR untitled[260];
  LoadUntitledName(untitled, ContextOf(o));
  StringCchCopyW(e.Name, 25, untitled);
  e.PaperCode = NextFreeCustomPaperCode();
  e.Unit = o->Unit;
  return e;
}

// Changes labels, limits and decimals but not the numbers in the edits, so callers show Current
// afterwards. Dialog must be set, since the labels and buttons are reached through it.
void ApplyUnit(CustomPaperDialogObject* o, int unit) {
  DriverUiContext* c = ContextOf(o);
  HMODULE m = c ? c->LanguageModule : nullptr;
  o->Unit = unit;
  CheckRadioButton(o->Dialog, kMillimetres, kInches, unit == kUnitInches ? kInches : kMillimetres);
  const bool inches = unit == kUnitInches;
  SetControlText(o->Dialog, 1274, m, inches ? 192 : 191);
  SetControlText(o->Dialog, 1275, m, inches ? 192 : 191);
  SetControlText(o->Dialog, 1268, m, inches ? 1190 : 1189);
  SetControlText(o->Dialog, 1271, m, inches ? 1192 : 1191);
  const Limits& l = LimitsOf(unit);
  o->WidthEdit.Min = l.widthMin;
  o->WidthEdit.Max = l.widthMax;
  o->LengthEdit.Min = l.lengthMin;
  o->LengthEdit.Max = l.lengthMax;
  o->WidthEdit.MaxDecimals = o->LengthEdit.MaxDecimals = l.decimals;
  o->WidthSpin.SetBuddy(&o->WidthEdit);
  o->LengthSpin.SetBuddy(&o->LengthEdit);
}

void ShowValue(CustomPaperDialogObject* o, DecimalEdit& edit, double dots, bool length) {
  LengthValue v{600, kUnitDots, dots, o->Unit == kUnitInches ? 2 : 1};
  double shown = o->Unit == kUnitInches ? LengthToInches(v) : LengthToMillimetres(v);
  // 356 mm is a valid length but comes to about 14.016 inches, above the inch limit of 14.0001.
  // Showing 14 keeps such a size within the limit; Current is not changed.
  if (o->Unit == kUnitInches && length && shown > 14) shown = 14;
  edit.SetValue(shown);
  // The text just set becomes the last accepted one, so a refused keystroke brings back this value
  // and not the one before it.
  GetWindowTextW(edit.Window(), edit.LastText, kControlTextChars);
}

// Converts from the dots in Current each time, so switching units back and forth adds up no
// rounding errors while Current is not replaced.
void ShowCurrent(CustomPaperDialogObject* o) {
  ShowValue(o, o->WidthEdit, ExactOr(o->Current.ExactWidth, o->Current.Width), false);
  ShowValue(o, o->LengthEdit, ExactOr(o->Current.ExactLength, o->Current.Length), true);
}

// The unit buttons: the edits follow the unit, and a value that the new
// unit's minimum no longer allows is raised to it.
void SwitchUnit(CustomPaperDialogObject* o, int unit) {
  if (unit == o->Unit) return;
  ApplyUnit(o, unit);
  ShowCurrent(o);
  for (DecimalEdit* edit : {&o->WidthEdit, &o->LengthEdit}) {
    double value = 0;
    // The 0.0001 keeps a value that equals the minimum up to rounding from being raised. A width
    // of 75 mm is about 2.953 inches; that is below 2.9599, so the edit is set to 2.95991.
    if (edit->GetValue(&value) && value + 0.0001 < edit->Min) {
      // Just the text is raised here. With the focus on the edit, leaving it later runs
      // OnSizeEditLeft, which compares it with Current and takes the new value over.
      SetFocus(edit->Window());
      edit->SetValue(edit->Min + 0.00001);
      GetWindowTextW(edit->Window(), edit->LastText, kControlTextChars);
      SendMessageW(edit->Window(), EM_SETSEL, 999, -1);
    }
  }
}

void ShowEntry(CustomPaperDialogObject* o) {
  int unit = o->Current.Unit == kUnitInches ? kUnitInches : kUnitMillimetres;
  if (unit != o->Unit) ApplyUnit(o, unit);
  ShowCurrent(o);
}

void ApplyToDevmode(CustomPaperDialogObject* o) {
  DriverUiContext* c = ContextOf(o);
  if (!c) return;
  DEVMODEW& d = c->workingDevmode.dmPublic;
  d.dmPaperSize = (SHORT)o->Current.PaperCode;
  d.dmPaperWidth = CustomDotsToTenthMillimetres(o->Current.ExactWidth, o->Current.Width, 2);
  d.dmPaperLength = CustomDotsToTenthMillimetres(o->Current.ExactLength, o->Current.Length, 1);
}

// Clearing the list also drops the selection, so SelectCurrentPaper has to follow when sizes
// exist. With an empty store the placeholder name is shown instead.
void FillNameList(CustomPaperDialogObject* o) {
  CustomPaperEntry saved[kNameTableEntries];
  int n = ListCustomPapers(saved);
  HWND list = o->NameList.Window();
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  if (n == 0) {
    o->SaveButton.Enable(false);
    o->DeleteButton.Enable(false);
    SetUntitledText(o);
    return;
  }
  for (int i = 0; i < n; ++i) {
    // Ends the name inside its field before the list reads it as a string.
    saved[i].Name[24] = 0;
    LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(saved[i].Name));
    // Later lookups go by this code, not by the name. The returned position is used because a
    // sorted box need not append.
    if (at >= 0) SendMessageW(list, CB_SETITEMDATA, (WPARAM)at, (LPARAM)saved[i].PaperCode);
  }
  o->SaveButton.Enable(false);
  o->DeleteButton.Enable(true);
  o->NameList.FitDropWidth();
}

// Picks the size to edit first: the saved one the devmode names, else the first saved one, else an
// unsaved 210 x 297 mm. The devmode is left alone, so opening the dialog changes no paper.
void LoadCurrentEntry(CustomPaperDialogObject* o) {
  DriverUiContext* c = ContextOf(o);
  CustomPaperEntry saved[kNameTableEntries];
  int n = ListCustomPapers(saved);
  for (int i = 0; i < n; ++i)
    if (c && (SHORT)saved[i].PaperCode == c->workingDevmode.dmPublic.dmPaperSize) {
      o->Current = saved[i];
      return;
    }
  if (n > 0) {
    o->Current = saved[0];
    return;
  }
  o->Current = NewEntry(o, 210, 297, kUnitMillimetres);
}

// Looks for the devmode's code, not for Current, so the devmode must be set and the list filled
// before. CB_SETCURSEL sends no CBN_SELCHANGE, so OnNameSelected does not run and Current stays as
// the caller left it.
void SelectCurrentPaper(CustomPaperDialogObject* o) {
  DriverUiContext* c = ContextOf(o);
  HWND list = o->NameList.Window();
  int i = c ? o->NameList.FindItemByData(c->workingDevmode.dmPublic.dmPaperSize) : -1;
  if (i >= 0) {
    SendMessageW(list, CB_SETCURSEL, (WPARAM)i, 0);
    o->DeleteButton.Enable(true);
  } else {
    const bool any = SendMessageW(list, CB_GETCOUNT, 0, 0) > 0;
    if (any) SendMessageW(list, CB_SETCURSEL, 0, 0);
    o->DeleteButton.Enable(any);
    if (!any) SetUntitledText(o);
  }
  o->SaveButton.Enable(false);
}

void ReadName(const CustomPaperDialogObject* o, WCHAR (&name)[256]) {
  name[0] = 0;
  GetWindowTextW(o->NameList.Window(), name, 256);
  TrimBlanks(name);
}

// A typed name that passed IsValidSettingName holds no bracket, so a standard name is cut at its
// first one before the case-sensitive comparison.
bool IsStandardPaperName(DriverUiContext* c, const WCHAR* text) {
  for (int i = 0; i < kStandardPaperCount; ++i) {
    WCHAR name[256];
    LoadUiString(c ? c->LanguageModule : nullptr, StandardPapers()[i].name, name, 256);
    for (WCHAR* p = name; *p; ++p)
      if (*p == u'(') {
        *p = 0;
        break;
      }
    if (lstrcmpW(name, text) == 0) return true;
  }
  return false;
}

// Decides at each change of the typed name whether it can be saved: blank text, the placeholder
// and the name of a standard paper cannot. A new name also turns Delete off, since the text is no
// longer a size picked from the list.
void OnNameEdit(CustomPaperDialogObject* o) {
  DriverUiContext* c = ContextOf(o);
  WCHAR text[256] = {};
  GetWindowTextW(o->NameList.Window(), text, 256);
  WCHAR trimmed[256];
  StringCchCopyW(trimmed, 256, text);
  TrimBlanks(trimmed);
  if (!trimmed[0]) {
    o->SaveButton.Enable(false);
    o->DeleteButton.Enable(false);
    return;
  }
  WCHAR untitled[260];
  LoadUntitledName(untitled, c);
  if (lstrcmpW(trimmed, untitled) == 0) {
    o->SaveButton.Enable(false);
    return;
  }
  if (!IsValidSettingName(text)) {
    StripForbiddenChars(text);
    SetWindowTextW(o->NameList.Window(), text);
    int end = lstrlenW(text);
    // Replacing the text moves the caret to the front; it goes to the end so that typing can
    // continue there.
    SendMessageW(o->NameList.Window(), CB_SETEDITSEL, 0, MAKELPARAM(end, end));
    return;
  }
  StringCchCopyW(o->LastName, 260, text);
  const bool standard = IsStandardPaperName(c, text);
  o->SaveButton.Enable(!standard);
  o->DeleteButton.Enable(false);
}

// At CBN_SELCHANGE the box's own text is still the previous one, so the name is read from the
// selected item. The devmode changes at once; CancelDialog undoes that.
void OnNameSelected(CustomPaperDialogObject* o) {
  HWND list = o->NameList.Window();
  LRESULT i = SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (i < 0) return;
  WCHAR text[kControlTextChars] = {};
  if (o->NameList.GetSelectedText(text) < 0) return;
  TrimBlanks(text);
  CustomPaperEntry entry;
  if (!text[0] || FindCustomPaperByCode((int)SendMessageW(list, CB_GETITEMDATA, (WPARAM)i, 0), &entry) != 1) return;
  o->Current = entry;
  ShowEntry(o);
  ApplyToDevmode(o);
  o->DeleteButton.Enable(true);
  o->SaveButton.Enable(false);
}

// The edits' values become the size being edited, which has no name yet.
void TakeEditedSize(CustomPaperDialogObject* o) {
  double w = 0, l = 0;
  if (!o->WidthEdit.GetValue(&w) || !o->LengthEdit.GetValue(&l)) return;
  // Clearing the entry drops the old name and code, so the edited size cannot pass for the saved
  // one. SaveCurrentSize fills in code, unit and name.
  o->Current = CustomPaperEntry{};
  SetEntrySize(&o->Current, w + 0.00001, l + 0.00001, o->Unit, 1);
  o->SaveButton.Enable(false);
  o->DeleteButton.Enable(false);
  SetUntitledText(o);
}

void OnSizeEditLeft(CustomPaperDialogObject* o, DecimalEdit& edit, bool isLength) {
  if (GetWindowTextLengthW(edit.Window()) == 0) {
    edit.SetValue(edit.Min + 0.00001);
  }
  if (edit.Validate() < 0) return;
  double value = 0;
  if (!edit.GetValue(&value)) return;
  value += 0.00001;
  edit.SetValue(value);
  GetWindowTextW(edit.Window(), edit.LastText, kControlTextChars);
  LengthValue a{600, o->Unit, value, edit.MaxDecimals};
  LengthValue b{600, kUnitDots,
                isLength ? ExactOr(o->Current.ExactLength, o->Current.Length)
                         : ExactOr(o->Current.ExactWidth, o->Current.Width),
                edit.MaxDecimals};
  // Leaving an edit without a real change must keep the name and the Delete button, both of which
  // TakeEditedSize would reset. Lengths are compared, not texts, because Current is in dots.
  if (SameLength(a, b)) return;
  TakeEditedSize(o);
}

void OnSpin(CustomPaperDialogObject* o, NMUPDOWN* n) {
  DecimalSpin& spin = n->hdr.idFrom == kWidthSpin ? o->WidthSpin : o->LengthSpin;
  // Moving the focus makes an edit that had it send EN_KILLFOCUS, so typed text goes through
  // OnSizeEditLeft before the step starts from it.
  SetFocus(spin.Window());
  if (!spin.Step(n->iDelta < 0)) return;
  TakeEditedSize(o);
}

// The checks come first, and each one that fails leaves store and devmode untouched: a blank name,
// one of more than 24 characters, a full store, a declined overwrite, no free code.
void SaveCurrentSize(CustomPaperDialogObject* o) {
  WCHAR name[256];
  ReadName(o, name);
  if (!name[0]) {
    SetFocus(o->NameList.Window());
    return;
  }
  if (lstrlenW(name) > 24) return;
  CustomPaperStore store;
  if (store.CountNames() >= kMaxCustomPapers) {
    WarnById({o->Dialog, 5008});
    return;
  }
  CustomPaperEntry existing;
  int code;
  if (store.Load(name, &existing, sizeof(existing))) {
    if (AskById({o->Dialog, 5010}) != IDYES) return;
    // An overwritten size keeps its code, so a devmode that holds the code still finds the size.
    code = existing.PaperCode;
  } else {
    code = NextFreeCustomPaperCode();
    if (code < 0) return;
  }
  o->Current.PaperCode = code;
  o->Current.Unit = o->Unit;
  memset(o->Current.Name, 0, sizeof(o->Current.Name));
  StringCchCopyW(o->Current.Name, 24, name);
  if (!store.Save(name, &o->Current, sizeof(o->Current))) return;
  // The order matters: the devmode gets the code, the refilled list contains it, and then
  // SelectCurrentPaper can find one through the other.
  ApplyToDevmode(o);
  FillNameList(o);
  SelectCurrentPaper(o);
}

void DeleteCurrentSize(CustomPaperDialogObject* o) {
  DriverUiContext* c = ContextOf(o);
  if (!c) return;
  WCHAR name[256];
  ReadName(o, name);
  if (!name[0]) return;
  CustomPaperStore store;
  CustomPaperEntry doomed{};
  // Loaded before the deletion, because the code is needed afterwards to tell whether the opening
  // paper is lost.
  bool known = store.Load(name, &doomed, sizeof(doomed)) != 0;
  if (!store.Delete(name)) return;
  LRESULT i = SendMessageW(o->NameList.Window(), CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(name));
  if (i >= 0) SendMessageW(o->NameList.Window(), CB_DELETESTRING, (WPARAM)i, 0);
  o->NameList.FitDropWidth();
  // Only the loss of the paper the dialog opened with changes what Cancel restores.
  if (known && (SHORT)doomed.PaperCode == o->OpeningPaper) o->OpeningPaperRemoved = true;
  FillNameList(o);
  CustomPaperEntry saved[kNameTableEntries];
  DEVMODEW& d = c->workingDevmode.dmPublic;
  if (ListCustomPapers(saved) > 0) {
    d.dmPaperSize = (SHORT)saved[0].PaperCode;
    o->Current = saved[0];
    SelectCurrentPaper(o);
    ShowEntry(o);
    ApplyToDevmode(o);
  } else {
    d.dmPaperSize = CountryPaper();
    o->Current = NewEntry(o, 210, 297, kUnitMillimetres);
    ShowEntry(o);
  }
}

// Offers the largest size in the country's unit, 216 x 356 mm or 8.5 x 14 inches. Neither store
// nor devmode changes until it is saved.
void RestoreDialogDefaults(CustomPaperDialogObject* o) {
  SwitchUnit(o, IsMetricCountry() ? kUnitMillimetres : kUnitInches);
  const Limits& l = LimitsOf(o->Unit);
  o->Current = NewEntry(o, l.widthMax, l.lengthMax, o->Unit);
  ApplyUnit(o, o->Unit);
  ShowCurrent(o);
  // SwitchUnit may have put the focus on an edit. It moves away after ShowCurrent, so the check on
  // leaving that edit compares with the new Current.
  SetFocus(GetDlgItem(o->Dialog, kDefaults));
}

// Restores the devmode, not the store: sizes saved or deleted meanwhile stay so. A deleted opening
// paper is therefore replaced by the country's paper, as its code may no longer name a size.
void CancelDialog(CustomPaperDialogObject* o) {
  DriverUiContext* c = ContextOf(o);
  if (c) {
    DEVMODEW& d = c->workingDevmode.dmPublic;
    if (o->OpeningPaperRemoved) {
      // The paper is gone: the country's paper, whole.
      const SHORT paper = CountryPaper();
      const PaperRow* row = FindPaperRow(paper);
      d.dmPaperSize = paper;
      if (row) {
        d.dmPaperWidth = PixelsToTenthMillimetres(row->widthPixels);
        d.dmPaperLength = PixelsToTenthMillimetres(row->lengthPixels);
      }
    } else {
      d.dmPaperWidth = o->OpeningWidth;
      d.dmPaperLength = o->OpeningLength;
      d.dmPaperSize = o->OpeningPaper;
    }
  }
  EndDialog(o->Dialog, 0);
}

// Control id, then string id. 1268 and 1271 start with the millimetre texts; ApplyUnit sets them
// again for the unit in use.
constexpr LabelText kLabels[] = {{IDOK, 175},  {IDCANCEL, 176}, {1112, 1041}, {1267, 4036}, {1109, 4037},
                                 {1165, 1194}, {1110, 4039},    {1111, 4038}, {1064, 1011}, {1268, 1189},
                                 {1271, 1191}, {1420, 1194},    {1421, 5023}, {1417, 5024}};

constexpr HelpEntry kHelp[] = {{1009, 1141}, {1421, 1141}, {1417, 1141}, {1110, 1142},
                               {1111, 1142}, {1358, 1142}, {1442, 1142}, {1064, 2003}};

BOOL InitCustomPaperDialog(HWND dialog, DriverUiContext* c) {
  CustomPaperDialogObject* o = GetCustomPaperDialogObject();
  if (!o || !c) return FALSE;
  // The object can outlive a dialog, so the window of an earlier opening is forgotten first. Until
  // Dialog is set again, OnDialogCommand does nothing but close.
  o->Dialog = nullptr;
  SetDialogTexts(dialog, c->LanguageModule, 294, kLabels, ARRAYSIZE(kLabels));
  SendDlgItemMessageW(dialog, kWidthEdit, EM_LIMITTEXT, 6, 0);
  SendDlgItemMessageW(dialog, kLengthEdit, EM_LIMITTEXT, 6, 0);
  CustomPaperStore store;
  if (!store.CheckFile()) {
    ShowPageBoxText(dialog, u"Initialize paper error.", u"Paper", MB_ICONERROR | MB_OK);
    // FALSE concerns the initial focus and does not close the dialog; OK and Cancel do, through
    // the first branch of OnDialogCommand.
    return FALSE;
  }
  o->Dialog = dialog;
  const DEVMODEW& d = c->workingDevmode.dmPublic;
  o->OpeningWidth = d.dmPaperWidth;
  o->OpeningLength = d.dmPaperLength;
  o->OpeningPaper = d.dmPaperSize;
  o->OpeningPaperRemoved = false;
  o->WidthSpin.Attach(dialog, kWidthSpin);
  o->LengthSpin.Attach(dialog, kLengthSpin);
  o->WidthEdit.Attach(dialog, kWidthEdit);
  o->LengthEdit.Attach(dialog, kLengthEdit);
  o->WidthEdit.MaxLength = o->LengthEdit.MaxLength = 5;
  o->WidthEdit.LastText[0] = o->LengthEdit.LastText[0] = 0;
  o->NameList.Attach(dialog, kNameList);
  o->SaveButton.Attach(dialog, kSaveButton);
  o->DeleteButton.Attach(dialog, kDeleteButton);
  SendMessageW(o->NameList.Window(), CB_LIMITTEXT, 16, 0);
  // The country's unit is the default; a saved size that the devmode already uses brings its own.
  // Codes below 288 are not looked up.
  int unit = IsMetricCountry() ? kUnitMillimetres : kUnitInches;
  CustomPaperEntry opening;
  if (d.dmPaperSize >= kFirstCode && FindCustomPaperByCode(d.dmPaperSize, &opening) == 1)
    unit = opening.Unit == kUnitMillimetres ? kUnitMillimetres : kUnitInches;
  // Called without comparing units: o->Unit may already match from an earlier opening while the
  // labels and buttons of this window are still unset. ShowEntry skips this call when the unit
  // stays the same.
  ApplyUnit(o, unit);
  FillNameList(o);
  LoadCurrentEntry(o);
  ShowEntry(o);
  SelectCurrentPaper(o);
  GetWindowTextW(o->NameList.Window(), o->LastName, 260);
  return TRUE;
}

void OnDialogCommand(CustomPaperDialogObject* o, HWND dialog, int id, UINT code) {
  if (o->Dialog != dialog) {
    // A dialog that could not start only closes.
    if (id == IDOK || id == IDCANCEL) EndDialog(dialog, id == IDOK ? 1 : 0);
    return;
  }
  switch (id) {
    case kMillimetres:
    case kInches:
      if (code == BN_CLICKED) SwitchUnit(o, id == kInches ? kUnitInches : kUnitMillimetres);
      break;
    case kNameList:
      if (code == CBN_SELCHANGE) OnNameSelected(o);
      else if (code == CBN_EDITCHANGE) OnNameEdit(o);
      break;
    case kWidthEdit:
    case kLengthEdit: {
      DecimalEdit& edit = id == kWidthEdit ? o->WidthEdit : o->LengthEdit;
      if (code == EN_KILLFOCUS) OnSizeEditLeft(o, edit, id == kLengthEdit);
      else if (code == EN_CHANGE) edit.OnTextChange();
      break;
    }
    case kSaveButton: SaveCurrentSize(o); break;
    case kDeleteButton: DeleteCurrentSize(o); break;
    case kDefaults: RestoreDialogDefaults(o); break;
    case kHelpButton: ShowPageHelp(dialog, 5100); break;
    case IDOK:
      // An enabled Save button means a usable name that is not stored yet, so OK stores it before
      // closing.
      if (IsWindowEnabled(o->SaveButton.Window())) SaveCurrentSize(o);
      EndDialog(dialog, 1);
      break;
    case IDCANCEL: CancelDialog(o); break;
    default: break;
  }
}

}  // namespace

CustomPaperDialogObject* GetCustomPaperDialogObject() {
  return PageObjectTable::GetOrMake<CustomPaperDialogObject>(kCustomPaperDialogObject);
}

int NextFreeCustomPaperCode() {
  CustomPaperEntry saved[kNameTableEntries];
  int n = ListCustomPapers(saved);
  if (n == 0) return kFirstCode;
  if (n >= kMaxCustomPapers) return -1;
  // The lowest gap is taken, so codes of deleted sizes come back into use: with 288, 289 and 291
  // taken the result is 290.
  for (int code = kFirstCode; code <= kLastCode; ++code) {
    bool used = false;
    for (int i = 0; i < n && !used; ++i) used = saved[i].PaperCode == code;
    if (!used) return code;
  }
  return -1;
}

INT_PTR CALLBACK CustomPaperDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  CustomPaperDialogObject* o = GetCustomPaperDialogObject();
  if (!o) return FALSE;
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      return InitCustomPaperDialog(dialog, reinterpret_cast<DriverUiContext*>(lParam));
    case WM_COMMAND: OnDialogCommand(o, dialog, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header && header->code == UDN_DELTAPOS && o->Dialog == dialog &&
          (header->idFrom == kWidthSpin || header->idFrom == kLengthSpin))
        OnSpin(o, reinterpret_cast<NMUPDOWN*>(header));
      return FALSE;
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlID != kSwatch) return FALSE;
      // A system colour brush belongs to Windows, so it is not deleted after use.
      HBRUSH brush = GetSysColorBrush((item->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_WINDOW);
      FillRect(item->hDC, &item->rcItem, brush);
      return TRUE;
    }
    case WM_HELP:
      ShowControlHelp(dialog, lParam, kHelp, ARRAYSIZE(kHelp));
      return TRUE;
    default: return FALSE;
  }
}
