// The advanced image dialog of the Layout page: negative image, toner
// saving, turning by 180 degrees, mirroring and the print thickness. The
// choices are kept in the dialog's object and reach the devmode only on OK.
// Negative image and toner saving exclude each other, and negative image
// needs one page per sheet at 100 percent.
#include <commctrl.h>
#include <strsafe.h>

#include "controls.h"
#include "page_framework.h"
#include "ui_strings.h"

// Edits five image settings on a copy. WM_INITDIALOG stores the context in the window, loads the
// devmode's values into a per-thread object and attaches the controls; clicks and slider moves
// then change that object, and only IDOK hands it to WriteChoices. The picture is owner drawn from
// the object's fields and the slider, so a handler that changes either must call RepaintPicture.
// Whenever a box is locked, its info icon appears and TipText builds the reason from the devmode
// and the boxes. The object outlives the dialog window, so initialization has to set its handles
// and values again each time.
class AdvancedDialogObject : public ScopedObject {
 public:
  HWND Dialog = nullptr;
  ControlGroup TonerBox, NegativeBox, RotateBox, MirrorBox;
  HWND Slider = nullptr;
  SHORT TonerSaving = 0, Thickness = 1, Negative = 0, Rotate = 0, Mirror = 0;
  HWND NegativeTip = nullptr;  // icon 1448
  HWND TonerTip = nullptr;     // icon 1449
};

namespace {

enum : int {
  kTonerBox = 1414,
  kNegativeBox = 1394,
  kRotateBox = 1415,
  kMirrorBox = 1416,
  kSlider = 1438,
  kIconNegative = 1448,
  kIconToner = 1449,
  kPicture = 1387,
  kDefaults = 1064,
};

PrivateDevmode& Priv(DriverUiContext* c) { return c->workingDevmode.dmPrivate; }

// TBM_SETPOS sends no WM_HSCROLL, so a caller that needs o->Thickness to follow the thumb must set
// it itself.
void SetSlider(AdvancedDialogObject* o, int position, bool enabled) {
  SendMessageW(o->Slider, TBM_SETPOS, TRUE, position);
  EnableWindow(o->Slider, enabled);
}

int SliderPosition(const AdvancedDialogObject* o) { return (int)SendMessageW(o->Slider, TBM_GETPOS, 0, 0); }

void RepaintPicture(AdvancedDialogObject* o) {
  if (HWND w = GetDlgItem(o->Dialog, kPicture)) InvalidateRect(w, nullptr, TRUE);
}

// Other values, 1 and 22 among them, count as one page here.
bool SeveralPerSheet(SHORT nup) { return nup == 2 || nup == 4 || nup == 9; }

// Changes the box and the icon only. WriteChoices saves o->Negative and not the box, so the field
// is the caller's concern.
void LockNegative(AdvancedDialogObject* o) {
  o->NegativeBox.SetChecked(false);
  o->NegativeBox.Enable(false);
  ShowPageIcon(o->Dialog, kIconNegative, true);
}

void LockToner(AdvancedDialogObject* o) {
  o->TonerBox.SetChecked(false);
  o->TonerBox.Enable(false);
  ShowPageIcon(o->Dialog, kIconToner, true);
}

// The negative box may be used with one page per sheet at 100 percent only.
void NegativeAsTheLayoutAllows(AdvancedDialogObject* o, DriverUiContext* c) {
  // One page at 100 percent enables the box; four pages at 100, or one page at 80, disable it and
  // show the icon. The check mark is not touched.
  if (!SeveralPerSheet(Priv(c).MultipleUp) && Priv(c).ScalePercent == 100) {
    o->NegativeBox.Enable(true);
    ShowPageIcon(o->Dialog, kIconNegative, false);
  } else {
    o->NegativeBox.Enable(false);
    ShowPageIcon(o->Dialog, kIconNegative, true);
  }
}

constexpr LabelText kLabels[] = {{1414, 4057}, {1394, 4058}, {IDCANCEL, 176}, {IDOK, 1125}, {1112, 1041},
                                 {1415, 4059}, {1416, 4060}, {1437, 4061},    {1064, 1011}};

// Control first, help context second. The contexts are among those help_file_test.cpp looks up in
// every language's file, so a new one belongs in its list too.
constexpr HelpEntry kHelp[] = {{1394, 1712}, {1414, 1736}, {1415, 1702}, {1416, 1711}, {1438, 1456}, {1064, 2005}};

BOOL InitAdvancedDialog(HWND dialog, DriverUiContext* c) {
  AdvancedDialogObject* o = GetAdvancedDialogObject();
  // Without a context the dialog still opens, but WM_COMMAND then does nothing except close it on
  // OK or Cancel.
  if (!o || !c) return FALSE;
  o->Dialog = dialog;
  HMODULE m = c->LanguageModule;
  SetDialogTexts(dialog, m, 4062, kLabels, ARRAYSIZE(kLabels));
  SetFocus(GetDlgItem(dialog, kNegativeBox));
  ShowInfoIcon(dialog, kIconNegative);
  o->NegativeTip = CreateInfoToolTip(dialog, kIconNegative);
  ShowInfoIcon(dialog, kIconToner);
  o->TonerTip = CreateInfoToolTip(dialog, kIconToner);
  const PrivateDevmode& p = Priv(c);
  o->Negative = p.Negative;
  o->TonerSaving = p.TonerSavingMode;
  o->Mirror = p.Mirror;
  o->Rotate = p.Rotate180;
  o->Thickness = p.Thickness;
  o->Slider = GetDlgItem(dialog, kSlider);
  o->TonerBox.Attach(dialog, kTonerBox);
  o->NegativeBox.Attach(dialog, kNegativeBox);
  o->RotateBox.Attach(dialog, kRotateBox);
  o->MirrorBox.Attach(dialog, kMirrorBox);
  SendMessageW(o->Slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 2));
  // A stored thickness outside 0 to 2 leaves the thumb where it is, and OK then saves the thumb's
  // position instead of the stored number.
  if (o->Thickness >= 0 && o->Thickness <= 2) SendMessageW(o->Slider, TBM_SETPOS, TRUE, o->Thickness);
  o->NegativeBox.SetChecked(o->Negative > 0);
  if (o->Negative > 0) LockToner(o);
  o->RotateBox.SetChecked(o->Rotate > 0);
  o->TonerBox.SetChecked(o->TonerSaving > 0);
  // Toner saving pins the slider at 0. With a stored thickness of 2 the thumb goes to 2 above and
  // to 0 here, so OK writes 0.
  if (o->TonerSaving > 0) {
    LockNegative(o);
    SetSlider(o, 0, false);
  }
  o->MirrorBox.SetChecked(o->Mirror > 0);
  // Four pages per sheet, or a scale of 80, locks the box and clears the field, so OK also clears
  // a stored negative setting. A MultipleUp of 22 at 100 percent does not lock it.
  if ((p.MultipleUp > 1 && p.MultipleUp != 22) || p.ScalePercent != 100) {
    LockNegative(o);
    o->Negative = 0;
  } else if (o->TonerSaving <= 0) {
    ShowPageIcon(dialog, kIconNegative, false);
  }
  return FALSE;  // the focus is set
}

// The slider needs no change here: while toner saving is on the negative box is disabled, so this
// runs with toner saving off.
void OnNegativeClicked(AdvancedDialogObject* o) {
  o->Negative = o->NegativeBox.IsChecked() ? 1 : 0;
  if (!o->Negative) {
    o->TonerBox.Enable(true);
    ShowPageIcon(o->Dialog, kIconToner, false);
  } else {
    o->TonerSaving = 0;
    LockToner(o);
  }
  RepaintPicture(o);
}

void OnTonerClicked(AdvancedDialogObject* o, DriverUiContext* c) {
  o->TonerSaving = o->TonerBox.IsChecked() ? 1 : 0;
  if (!o->TonerSaving) {
    // Turning toner saving off is not enough to free the negative box; the layout must allow it as
    // well.
    NegativeAsTheLayoutAllows(o, c);
    // The thickness from before toner saving is not remembered: 2 becomes 0 when it is turned on
    // and 1 when it is turned off.
    SetSlider(o, 1, true);
    o->Thickness = 1;
  } else {
    o->Negative = 0;
    LockNegative(o);
    SetSlider(o, 0, false);
  }
  RepaintPicture(o);
}

// Resets the object and the controls but not the devmode, so Cancel after Defaults still keeps the
// old settings.
void RestoreAdvancedDefaults(AdvancedDialogObject* o, DriverUiContext* c) {
  o->Thickness = 1;
  o->TonerSaving = o->Rotate = o->Mirror = o->Negative = 0;
  o->TonerBox.SetChecked(false);
  o->TonerBox.Enable(true);
  SetSlider(o, 1, true);
  o->NegativeBox.SetChecked(false);
  o->RotateBox.SetChecked(false);
  o->MirrorBox.SetChecked(false);
  ShowPageIcon(o->Dialog, kIconToner, false);
  NegativeAsTheLayoutAllows(o, c);
  RepaintPicture(o);
  SetFocus(GetDlgItem(o->Dialog, kDefaults));
}

void WriteChoices(AdvancedDialogObject* o, DriverUiContext* c) {
  PrivateDevmode& p = Priv(c);
  p.Rotate180 = o->Rotate;
  p.Mirror = o->Mirror;
  // Taken from the slider and not from o->Thickness, because toner saving moves the thumb to 0
  // without changing the field.
  p.Thickness = (SHORT)SliderPosition(o);
  p.Negative = o->Negative;
  p.TonerSavingMode = o->TonerSaving;
}

int PictureBitmap(const AdvancedDialogObject* o) {
  static constexpr int kBitmaps[8] = {888, 5012, 5010, 5016, 5009, 5014, 5013, 5018};
  // Negative, rotate and mirror form a three-bit index with weights 4, 2 and 1. Negative with
  // mirror is 4 + 1 = 5, which picks 5014. The table's order depends on these weights.
  return kBitmaps[(o->Negative > 0 ? 4 : 0) + (o->Rotate > 0 ? 2 : 0) + (o->Mirror > 0 ? 1 : 0)];
}

void DrawPicture(AdvancedDialogObject* o, DriverUiContext* c, DRAWITEMSTRUCT* item) {
  HBITMAP bitmap = LoadBitmapW(c->BitmapModule, MAKEINTRESOURCEW(PictureBitmap(o)));
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info)) {
    // The bitmap belongs to this function, so it is deleted here too when its size cannot be read.
    if (bitmap) DeleteObject(bitmap);
    return;
  }
  // The picture keeps the bitmap's own size from the item's top left corner; it is neither
  // stretched nor centred.
  RECT at{item->rcItem.left, item->rcItem.top, item->rcItem.left + info.bmWidth, item->rcItem.top + info.bmHeight};
  DrawShadedBitmap(item->hDC, bitmap, at, o->TonerSaving > 0 ? 0 : SliderPosition(o));
  DeleteObject(bitmap);
}

void AppendText(WCHAR (&text)[1024], HMODULE m, UINT id) {
  WCHAR part[1024];
  LoadUiString(m, id, part, 1024);
  // Appends to what is there, so text must already be terminated. Text that does not fit in 1024
  // characters is cut off.
  StringCchCatW(text, 1024, part);
}

void TipText(AdvancedDialogObject* o, DriverUiContext* c, int icon, WCHAR (&text)[1024]) {
  text[0] = 0;
  HMODULE m = c->LanguageModule;
  const PrivateDevmode& p = Priv(c);
  const bool tonerChecked = o->TonerBox.IsChecked();
  if (icon == kIconNegative) {
    if (tonerChecked) LoadUiString(m, 5028, text, 1024);
    // Starts the text afresh, so a later reason replaces an earlier one. At 80 percent with four
    // pages and the toner box checked, the 5046 text is overwritten and the result is 5035, 408
    // and 5028 joined.
    auto reason = [&](UINT id, bool withToner) {
      text[0] = 0;
      AppendText(text, m, id);
      if (withToner) {
        AppendText(text, m, 408);
        AppendText(text, m, 5028);
      }
    };
    if (p.ScalePercent != 100) reason(5046, p.TonerSavingMode > 0 || tonerChecked);
    if (SeveralPerSheet(p.MultipleUp)) reason(5035, tonerChecked);
  } else if (icon == kIconToner) {
    if (p.Negative > 0 || o->NegativeBox.IsChecked()) LoadUiString(m, 5029, text, 1024);
  }
}

}  // namespace

AdvancedDialogObject* GetAdvancedDialogObject() {
  return PageObjectTable::GetOrMake<AdvancedDialogObject>(kAdvancedDialogObject);
}

INT_PTR CALLBACK AdvancedImageDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Fetched for each message, so the object is made by the first one to arrive, even if that comes
  // before WM_INITDIALOG.
  AdvancedDialogObject* o = GetAdvancedDialogObject();
  DriverUiContext* c = PageContext(dialog);
  if (!o) return FALSE;
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      // Takes the context from lParam because c was read before DWLP_USER was set.
      return InitAdvancedDialog(dialog, reinterpret_cast<DriverUiContext*>(lParam));
    case WM_COMMAND: {
      if (!c || o->Dialog != dialog) {
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
        return TRUE;
      }
      switch (LOWORD(wParam)) {
        case kNegativeBox: OnNegativeClicked(o); break;
        case kTonerBox: OnTonerClicked(o, c); break;
        case kRotateBox:
          o->Rotate = o->RotateBox.IsChecked() ? 1 : 0;
          RepaintPicture(o);
          break;
        case kMirrorBox:
          o->Mirror = o->MirrorBox.IsChecked() ? 1 : 0;
          RepaintPicture(o);
          break;
        case kDefaults: RestoreAdvancedDefaults(o, c); break;
        case IDOK:
          WriteChoices(o, c);
          RepaintPicture(o);
          EndDialog(dialog, 0);
          break;
        case IDCANCEL: EndDialog(dialog, 0); break;
        default: break;
      }
      return TRUE;
    }
    case WM_HSCROLL:
      if (c && reinterpret_cast<HWND>(lParam) == o->Slider) {
        const int code = LOWORD(wParam);
        // Line and page moves carry no position, so the slider is asked; the two thumb codes carry
        // it in the high word. TB_ENDTRACK brings nothing new and needs no repaint.
        if (code >= TB_LINEUP && code <= TB_PAGEDOWN) o->Thickness = (SHORT)SliderPosition(o);
        else if (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) o->Thickness = (SHORT)HIWORD(wParam);
        else return TRUE;
        RepaintPicture(o);
      }
      return TRUE;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (c && header && header->code == TTN_GETDISPINFOW)
        AnswerToolTip(header, [o, c](int icon, WCHAR (&text)[1024]) { TipText(o, c, icon, text); });
      return FALSE;
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (!c || !item || item->CtlID != kPicture) return FALSE;
      DrawPicture(o, c, item);
      return TRUE;
    }
    case WM_MOUSEMOVE: {
      // The tooltips learn of the pointer only through relayed mouse messages, so both get a copy
      // of each move over the dialog.
      MSG relay{dialog, msg, wParam, lParam, 0, {}};
      for (HWND tip : {o->NegativeTip, o->TonerTip})
        if (tip) SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
      return FALSE;
    }
    case WM_HELP:
      ShowControlHelp(dialog, lParam, kHelp, ARRAYSIZE(kHelp));
      return TRUE;
    default: return FALSE;
  }
}
