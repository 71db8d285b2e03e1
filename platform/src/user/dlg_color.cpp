// ChooseColorW: the colour dialog. The user picks a colour by its red,
// green and blue values (COLOR_RED, COLOR_GREEN, COLOR_BLUE), or by
// clicking one of the 16 custom colour boxes; "Add to Custom Colors" puts
// the current colour into the chosen box (and into the caller's array at
// once). Without CC_FULLOPEN the value fields show only after "Define
// Custom Colors >>". OK answers TRUE with rgbResult set; Cancel FALSE.
#include <dlgs.h>
#include <windows.h>

#include <algorithm>

#include "dlg_build.h"

namespace {

constexpr int kCustomCount = 16;
// The labels of the value fields.
constexpr int kRedLabel = 726, kGreenLabel = 727, kBlueLabel = 728;

struct ColorDialog {
  CHOOSECOLORW* cc;
  int slot = 0;  // the custom box "Add to Custom Colors" fills next
};

ColorDialog* DialogOf(HWND dlg) { return reinterpret_cast<ColorDialog*>(GetWindowLongPtrW(dlg, DWLP_USER)); }

void ShowColor(HWND dlg, COLORREF c) {
  SetDlgItemInt(dlg, COLOR_RED, GetRValue(c), FALSE);
  SetDlgItemInt(dlg, COLOR_GREEN, GetGValue(c), FALSE);
  SetDlgItemInt(dlg, COLOR_BLUE, GetBValue(c), FALSE);
}

// A value above 255 counts as 255, an empty or unreadable field as 0.
COLORREF ReadColor(HWND dlg) {
  auto channel = [&](int id) { return static_cast<BYTE>(std::min(GetDlgItemInt(dlg, id, nullptr, FALSE), 255u)); };
  return RGB(channel(COLOR_RED), channel(COLOR_GREEN), channel(COLOR_BLUE));
}

void ShowCustomPart(HWND dlg, bool show) {
  for (int id : {kRedLabel, COLOR_RED, kGreenLabel, COLOR_GREEN, kBlueLabel, COLOR_BLUE, COLOR_ADD})
    ShowWindow(GetDlgItem(dlg, id), show ? SW_SHOW : SW_HIDE);
  EnableWindow(GetDlgItem(dlg, COLOR_MIX), !show);
}

INT_PTR CALLBACK ColorProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(dlg, DWLP_USER, lParam);
    ColorDialog* d = reinterpret_cast<ColorDialog*>(lParam);
    for (int id : {COLOR_RED, COLOR_GREEN, COLOR_BLUE}) SendDlgItemMessageW(dlg, id, EM_LIMITTEXT, 3, 0);
    ShowColor(dlg, (d->cc->Flags & CC_RGBINIT) ? d->cc->rgbResult : RGB(0, 0, 0));
    ShowCustomPart(dlg, (d->cc->Flags & CC_FULLOPEN) != 0);
    return TRUE;
  }
  ColorDialog* d = DialogOf(dlg);
  if (msg != WM_COMMAND || !d || HIWORD(wParam) != BN_CLICKED) return FALSE;
  int id = LOWORD(wParam);
  switch (id) {
    case IDOK:
      d->cc->rgbResult = ReadColor(dlg);
      EndDialog(dlg, 1);
      return TRUE;
    case IDCANCEL: EndDialog(dlg, 0); return TRUE;
    case COLOR_MIX:
      ShowCustomPart(dlg, true);
      SetFocus(GetDlgItem(dlg, COLOR_RED));
      return TRUE;
    case COLOR_ADD:
      d->cc->lpCustColors[d->slot] = ReadColor(dlg);
      d->slot = (d->slot + 1) % kCustomCount;
      return TRUE;
    default:
      if (id >= COLOR_CUSTOM1 && id < COLOR_CUSTOM1 + kCustomCount) {
        d->slot = id - COLOR_CUSTOM1;
        ShowColor(dlg, d->cc->lpCustColors[d->slot]);
        return TRUE;
      }
      return FALSE;
  }
}

plat::wm::DialogTemplate ColorTemplate() {
  using plat::res::kClassButton;
  using plat::res::kClassEdit;
  using plat::res::kClassStatic;
  plat::wm::DialogTemplate t = plat::wm::CommonDialogTemplate(230, 150, u"Color");
  plat::wm::AddControl(&t, kClassStatic, -1, SS_LEFT, 8, 8, 110, 8, u"&Custom colors:");
  for (int i = 0; i < kCustomCount; ++i)
    plat::wm::AddControl(&t, kClassButton, COLOR_CUSTOM1 + i, WS_TABSTOP, static_cast<short>(8 + (i % 8) * 14),
                         static_cast<short>(20 + (i / 8) * 12), 12, 10);
  plat::wm::AddControl(&t, kClassButton, COLOR_MIX, WS_TABSTOP, 8, 60, 110, 14, u"&Define Custom Colors >>");
  const struct {
    int label, field;
    const char16_t* text;
  } values[] = {{kRedLabel, COLOR_RED, u"&Red:"}, {kGreenLabel, COLOR_GREEN, u"&Green:"}, {kBlueLabel, COLOR_BLUE, u"Bl&ue:"}};
  short y = 20;
  for (const auto& v : values) {
    plat::wm::AddControl(&t, kClassStatic, v.label, SS_RIGHT, 130, static_cast<short>(y + 2), 30, 8, v.text);
    plat::wm::AddControl(&t, kClassEdit, v.field, WS_BORDER | WS_TABSTOP | ES_NUMBER, 165, y, 30, 12);
    y = static_cast<short>(y + 18);
  }
  plat::wm::AddControl(&t, kClassButton, COLOR_ADD, WS_TABSTOP, 130, 74, 90, 14, u"&Add to Custom Colors");
  plat::wm::AddControl(&t, kClassButton, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 8, 128, 50, 14, u"OK");
  plat::wm::AddControl(&t, kClassButton, IDCANCEL, WS_TABSTOP, 64, 128, 50, 14, u"Cancel");
  return t;
}

}  // namespace

extern "C" BOOL WINAPI ChooseColorW(LPCHOOSECOLORW cc) {
  if (!cc || cc->lStructSize != sizeof(CHOOSECOLORW)) {
    plat::wm::SetCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if (!cc->lpCustColors) {
    plat::wm::SetCommDlgError(CDERR_INITIALIZATION);
    return FALSE;
  }
  ColorDialog d{cc};
  return plat::wm::RunCommonDialog(ColorTemplate(), cc->hwndOwner, &ColorProc, reinterpret_cast<LPARAM>(&d)) == 1;
}
