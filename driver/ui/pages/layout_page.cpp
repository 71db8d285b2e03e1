// The Layout page, the third document page: pages per sheet (or a poster),
// their order and border, the orientation and the scale, with a preview and
// the advanced image dialog. It refuses posters with two-sided printing or a
// watermark and several pages per sheet with a negative image or a scale.
#include "layout_page.h"

#include <commctrl.h>
#include <prsht.h>
#include <strsafe.h>

#include <iterator>

#include "basic_page.h"
#include "devmode_std.h"
#include "languages.h"
#include "page_framework.h"
#include "ui_strings.h"

namespace {

// Runs the page as a dialog procedure over one shared working devmode, reached through
// PageContext, and a page object that wraps the controls. A control's message goes through
// LayoutPageProc to a handler, which reads the control, tests the choice against the other
// options, writes the devmode and then sets the dependent controls, repaints and reports the
// change. A refused choice is undone by selecting again what the devmode holds. Initialisation has
// to store the context, attach the wrappers and fill the lists, in that order, before a selection
// can be made.
enum : int {
  kScaleEdit = 1025,
  kNupList = 1044,
  kOrderList = 1046,
  kBorderList = 1393,
  kBorderLabel = 1047,
  kOrderLabel = 1409,
  kPortrait = 1125,
  kLandscape = 1240,
  kAdvanced = 1413,
  kDefaults = 1064,
  kPromptBox = 1454,
  kIconScale = 1452,
  kPreview = 1067,
};

constexpr DWORD kPageHelpContext = 506;
// The MultipleUp value of a poster. It lies above the 2 to 20 range that EnableNupControls takes
// for several pages per sheet, so a poster gets neither order nor border.
constexpr SHORT kPoster = 22;

struct ListEntry {
  SHORT value;
  UINT name;
};
// The row number matters as much as the value: OnNupChange turns the selected row into a value
// here, and the preview's bitmap number is built from the row. Keep the rows in step with
// kNupItems.
constexpr ListEntry kNup[] = {{1, 195}, {2, 143}, {4, 144}, {9, 145}, {22, 147}};
// The lists as the page fills them: string, unused, item data.
constexpr ComboItemRecord kNupItems[] = {{195, 0, 1}, {143, 0, 2}, {144, 0, 4}, {145, 0, 9}, {147, 0, 22}};
// Item data and row number are the same here, which lets OnBorderChange store the selected row as
// PageBorder.
constexpr ComboItemRecord kBorderItems[] = {{4028, 0, 0}, {4029, 0, 1}};
constexpr ComboItemRecord kOrderItems[] = {{150, 0, 2}, {151, 0, 3}, {152, 0, 4}, {153, 0, 5}};
// Both rows carry item data 0, so a search by data cannot tell them apart; with two pages per
// sheet the row number itself is the order.
constexpr ComboItemRecord kTwoPagePortrait[] = {{154, 0, 0}, {155, 0, 0}};
constexpr ComboItemRecord kTwoPageLandscape[] = {{410, 0, 0}, {412, 0, 0}};

DEVMODEW& Std(DriverUiContext* c) { return c->workingDevmode.dmPublic; }
PrivateDevmode& Priv(DriverUiContext* c) { return c->workingDevmode.dmPrivate; }

// Gives the row of a pages-per-sheet value, 22 giving 4, or -1 for a value the list does not
// offer.
int NupIndex(int nup) {
  for (int i = 0; i < 5; ++i)
    if (kNup[i].value == nup) return i;
  return -1;
}

void SetUntitledFavoriteName(DriverUiContext* c) { WriteUntitledFavoriteName(c, 23); }

// An index of -1 clears the selection. CB_SETCURSEL sends no CBN_SELCHANGE, so the handlers can
// call this without being entered again.
void Select(Control& list, int index) {
  if (list.Window()) SendMessageW(list.Window(), CB_SETCURSEL, (WPARAM)index, 0);
}

// A list without a window and a list without a selection both give -1, since CB_ERR is -1.
int SelectedIndex(const Control& list) {
  return list.Window() ? (int)SendMessageW(list.Window(), CB_GETCURSEL, 0, 0) : -1;
}

void Repaint(HWND page, int id) {
  // The test is needed because InvalidateRect with a null window repaints every window on the
  // screen.
  if (HWND w = GetDlgItem(page, id)) InvalidateRect(w, nullptr, TRUE);
}

void SetBasicTwoSidedAllowed(INT32 allowed) {
  if (BasicPageObject* basic = GetBasicPageObject()) basic->TwoSidedAllowed = allowed;
}

void LayoutWarning(HWND page, DriverUiContext* c, UINT id) { ShowPageBox(page, c, id, 5004, MB_ICONWARNING | MB_OK); }

// Switching the field off shows the icon and writes 100 into the field, but this function leaves
// ScalePercent alone. Callers that switch it on again therefore put the devmode's percentage back
// themselves.
void EnableScaleEdit(LayoutPageObject* o, bool on) {
  o->ScaleEdit.Enable(on);
  ShowPageIcon(o->Page, kIconScale, !on);
  if (!on) o->ScaleEdit.SetValue(100);
}

// Fills the order list for the devmode's pages per sheet; `afterNupChange`
// starts 4 and 9 pages per sheet in their first order.
void FillPageOrderList(LayoutPageObject* o, DriverUiContext* c, bool afterNupChange) {
  PrivateDevmode& p = Priv(c);
  // The two-page names depend on the orientation, so this list must be filled again whenever the
  // orientation changes.
  if (p.MultipleUp == 2) {
    FillComboFromIds(o->Page, kOrderList, 2,
                     Std(c).dmOrientation == DMORIENT_LANDSCAPE ? kTwoPageLandscape : kTwoPagePortrait);
    // The stored order is the row, and one that does not fit is shown as the first: PageOrder 3
    // selects row 0 while the devmode keeps 3.
    Select(o->OrderList, p.PageOrder >= 0 && p.PageOrder < 2 ? p.PageOrder : 0);
    return;
  }
  FillComboFromIds(o->Page, kOrderList, (int)std::size(kOrderItems), kOrderItems);
  if (p.MultipleUp == 4 || p.MultipleUp == 9) {
    if (afterNupChange) p.PageOrder = 2;
    // The order is found by item data, so PageOrder 4 selects row 2. An order the list lacks shows
    // as row 0.
    int i = o->OrderList.FindItemByData(p.PageOrder);
    Select(o->OrderList, i >= 0 ? i : 0);
  } else {
    Select(o->OrderList, 0);
  }
}

}  // namespace

LayoutPageObject* GetLayoutPageObject() { return PageObjectTable::GetOrMake<LayoutPageObject>(kLayoutPageObject); }

// Four pages enable the order and border controls and switch the scale off. One page does the
// reverse, unless Negative is set, which keeps the scale off as well. A poster (22) has all of
// them off.
void EnableNupControls(LayoutPageObject* o, int nup) {
  DriverUiContext* c = o->Page ? PageContext(o->Page) : nullptr;
  if (!c) return;
  const bool several = nup >= 2 && nup <= 20;
  for (int id : {kOrderList, kBorderLabel, kBorderList, kOrderLabel})
    if (HWND w = GetDlgItem(o->Page, id)) EnableWindow(w, several);
  if (several) {
    EnableScaleEdit(o, false);
  } else {
    // Only the list's selection goes back to the first row; callers that want PageBorder cleared
    // do that themselves.
    Select(o->BorderList, 0);
    EnableScaleEdit(o, !(nup == kPoster || Priv(c).Negative != 0));
  }
}

// Builds the resource number from parts: 7000, 500 for landscape, 5 for Rotate, then 100 times the
// row, 10 times the order and 1 for a border. Four pages in portrait with order 3 and a border
// give 7000 + 200 + 30 + 1 = 7231. Without a context the result is 0.
int LayoutPreviewBitmap(HWND page) {
  DriverUiContext* c = PageContext(page);
  if (!c) return 0;
  PrivateDevmode& p = Priv(c);
  bool landscape = Std(c).dmOrientation == DMORIENT_LANDSCAPE;
  // MixedOrient 1 turns a landscape picture to portrait and 2 a portrait one to landscape. With
  // one page per sheet it has no effect.
  if (p.MultipleUp > 1 && ((landscape && p.MixedOrient == 1) || (!landscape && p.MixedOrient == 2)))
    landscape = !landscape;
  const int base = 7000 + (landscape ? 500 : 0) + (p.Rotate ? 5 : 0);
  // PosterType and CropMarks count only while PosterPrint is set: type 2 with crop marks in
  // portrait gives 7000 + 400 + 21 = 7421, and without PosterPrint it is 7400.
  if (p.MultipleUp == kPoster) return base + 400 + (p.PosterPrint ? p.PosterType * 10 + (p.CropMarks ? 1 : 0) : 0);
  int index = NupIndex(p.MultipleUp);
  // One page per sheet (row 0) and a value missing from the table (-1) both show the plain page.
  if (index <= 0) return base;
  // Each picture is stored once, under the orders the order list offers for
  // the pages per sheet: any other order shows as the list shows it, the
  // first one (0 for two pages, 2 for four and nine).
  int order = p.PageOrder;
  if (index == 1) order = order == 1 ? 1 : 0;
  else if (order < 2 || order > 5) order = 2;
  return base + index * 100 + order * 10 + (p.PageBorder ? 1 : 0);
}

void RefreshLayoutPage(LayoutPageObject* o) {
  DriverUiContext* c = o->Page ? PageContext(o->Page) : nullptr;
  if (!c) return;
  PrivateDevmode& p = Priv(c);
  int nup = o->NupList.FindItemByData(p.MultipleUp);
  Select(o->NupList, nup);
  FillPageOrderList(o, c, false);
  Select(o->BorderList, o->BorderList.FindItemByData(p.PageBorder));
  // A poster is row 4 and passes this test too; EnableNupControls below then disables both lists
  // again for it.
  const bool lists = nup > 0;
  o->OrderList.Enable(lists);
  o->BorderList.Enable(lists);
  o->ScaleEdit.SetValue(p.ScalePercent);
  o->OrientGroup.CheckOnly(Std(c).dmOrientation == DMORIENT_LANDSCAPE ? kLandscape : kPortrait);
  CheckDlgButton(o->Page, kPromptBox, p.DuplexPrompt == 1 ? BST_CHECKED : BST_UNCHECKED);
  // While DuplexPrompt is 1 the pages per sheet cannot be changed; ResetLayoutDefaults clears it
  // and frees the list.
  o->NupList.Enable(p.DuplexPrompt != 1);
  EnableNupControls(o, p.MultipleUp);
  if (p.Negative == 0 && p.MultipleUp < 2) EnableScaleEdit(o, true);
  // The devmode's percentage is shown only where the field can be used; elsewhere the 100 written
  // by EnableScaleEdit stays.
  if (p.Negative == 0 && p.MultipleUp < 2) o->ScaleEdit.SetValue(p.ScalePercent);
  // Marks this page as the current one, so PSN_SETACTIVE does not refresh it again until
  // ActivePage has changed.
  c->ActivePage = 3;
}

namespace {

// The N-up list shows the devmode's pages per sheet after every change or refusal.
void ShowCurrentNup(LayoutPageObject* o, DriverUiContext* c) {
  Select(o->NupList, o->NupList.FindItemByData(Priv(c).MultipleUp));
}

// Stores an already checked value and brings everything that depends on it into line; the refusals
// are all in OnNupChange.
void AcceptNup(LayoutPageObject* o, DriverUiContext* c, int n) {
  PrivateDevmode& p = Priv(c);
  p.MultipleUp = (SHORT)n;
  if (n == 1 || n == kPoster) {
    p.PageBorder = 0;
    Select(o->BorderList, 0);
  }
  // The old order may mean nothing under the new value. The fill below raises 0 to 2 for four and
  // nine pages, while the other values keep 0.
  p.PageOrder = 0;
  FillPageOrderList(o, c, true);
  EnableNupControls(o, n);
  if (p.MultipleUp != 4 && p.MultipleUp != 9) Select(o->OrderList, 0);
  ShowCurrentNup(o, c);
  SetUntitledFavoriteName(c);
  Repaint(o->Page, kOrderList);
  Repaint(o->Page, kPreview);
  NotifyChanged(o->Page);
}

// Tests two-sided printing and the watermark for a poster first, then the negative image, then the
// scale. AcceptNup runs only when all of them let the value pass.
void OnNupChange(LayoutPageObject* o) {
  DriverUiContext* c = PageContext(o->Page);
  if (!c) return;
  PrivateDevmode& p = Priv(c);
  const int index = SelectedIndex(o->NupList);
  // Row 3 means 9 pages; no selection counts as one page per sheet.
  const int n = index >= 0 && index < 5 ? kNup[index].value : 1;
  if (n == kPoster) {
    const SHORT d = Std(c).dmDuplex;
    // Values 2 and 3 are the standard two-sided modes, 5 the manual one. ApplyDocumentSettings
    // moves a 5 into the private Duplex and leaves the standard field one-sided, so both places
    // have to be tested.
    if (d == 2 || d == 3 || d == 5 || p.Duplex == 5) {
      if (c->LanguageModule) ShowWarning5032(o->Page, c);
      // Unlike the other refusals, this one does not keep the earlier layout: the devmode falls
      // back to one page without a border, and that counts as a change.
      p.MultipleUp = 1;
      p.PageBorder = 0;
      p.PageOrder = 0;
      FillPageOrderList(o, c, false);
      EnableNupControls(o, 1);
      Select(o->OrderList, 0);
      ShowCurrentNup(o, c);
      Select(o->BorderList, 0);
      SetUntitledFavoriteName(c);
      Repaint(o->Page, kOrderList);
      Repaint(o->Page, kPreview);
      NotifyChanged(o->Page);
      return;
    }
    // Here the devmode is untouched, so selecting its value again is all the undoing needed.
    if (p.WatermarkData.Index > 0) {
      if (c->LanguageModule) ShowDuplexWarning(o->Page, 1, c);
      ShowCurrentNup(o, c);
      return;
    }
    SetBasicTwoSidedAllowed(0);
  } else {
    SetBasicTwoSidedAllowed(1);
  }
  if (p.Negative == 1) {
    // One page and a poster go with a negative image, though with the scale switched off; any
    // other value is refused.
    if (n != 1 && n != kPoster) {
      LayoutWarning(o->Page, c, 5048);
      ShowCurrentNup(o, c);
      return;
    }
    EnableScaleEdit(o, false);
  }
  // A scale other than 100 goes only with one page: at 150 percent a choice of 4 falls through to
  // the warning and the list returns to its old row. Choosing the current value again changes and
  // reports nothing.
  if (p.ScalePercent == 100 || n == 1) {
    if (n != p.MultipleUp) AcceptNup(o, c, n);
    return;
  }
  LayoutWarning(o->Page, c, n == kPoster ? 5045 : 5044);
  ShowCurrentNup(o, c);
}

void OnOrderChange(LayoutPageObject* o) {
  DriverUiContext* c = PageContext(o->Page);
  int index = SelectedIndex(o->OrderList);
  if (!c || index < 0) return;
  PrivateDevmode& p = Priv(c);
  // With two pages the row is the order, because the item data is 0 in both rows. Otherwise the
  // data counts: row 2 gives order 4.
  SHORT order = p.MultipleUp == 2 ? (SHORT)index
                                  : (SHORT)SendMessageW(o->OrderList.Window(), CB_GETITEMDATA, (WPARAM)index, 0);
  if (order == p.PageOrder) return;
  p.PageOrder = order;
  SetUntitledFavoriteName(c);
  Repaint(o->Page, kPreview);
  NotifyChanged(o->Page);
}

void OnBorderChange(LayoutPageObject* o) {
  DriverUiContext* c = PageContext(o->Page);
  int index = SelectedIndex(o->BorderList);
  if (!c || index < 0 || index == Priv(c).PageBorder) return;
  Priv(c).PageBorder = (SHORT)index;
  SetUntitledFavoriteName(c);
  Repaint(o->Page, kPreview);
  NotifyChanged(o->Page);
}

void OnOrientation(LayoutPageObject* o, int id) {
  DriverUiContext* c = PageContext(o->Page);
  if (!c) return;
  const SHORT value = id == kLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  // A click on the orientation already set must not mark the settings as changed.
  if (Std(c).dmOrientation == value) return;
  SetStandardField(c, DM_ORIENTATION, value);
  o->OrientGroup.CheckOnly(id);
  // The two-page list has other names in each orientation, so it is filled again and starts at its
  // first order. Four and nine pages keep their order.
  if (Priv(c).MultipleUp == 2) {
    Priv(c).PageOrder = 0;
    FillPageOrderList(o, c, false);
    Select(o->OrderList, 0);
  }
  Repaint(o->Page, kOrderList);
  Repaint(o->Page, kPreview);
  Repaint(o->Page, kNupList);
  SetUntitledFavoriteName(c);
  NotifyChanged(o->Page);
}

// Sets `ok` only for text that is not empty and parses as a number. The range is not checked here;
// both callers test 25 to 400.
int ScaleValue(const LayoutPageObject* o, bool* ok) {
  WCHAR text[kControlTextChars] = {};
  GetWindowTextW(o->ScaleEdit.Window(), text, kControlTextChars);
  int value = 0;
  *ok = o->ScaleEdit.ParseValue(&value, text) == 1 && text[0];
  return value;
}

void OnScaleTyped(LayoutPageObject* o) {
  DriverUiContext* c = PageContext(o->Page);
  if (!c || o->ScaleEdit.OnTextChange() != 1) return;
  bool ok = false;
  int value = ScaleValue(o, &ok);
  // Runs while the user is still typing, so values out of range are passed over without a message:
  // on the way to 150 the field holds 1 and 15, and only 150 is stored.
  if (!ok || value < 25 || value > 400 || value == Priv(c).ScalePercent) return;
  SetStandardField(c, DM_SCALE, (SHORT)value);
  Repaint(o->Page, kPreview);
  NotifyChanged(o->Page);
}

void OnScaleLeft(LayoutPageObject* o) {
  DriverUiContext* c = PageContext(o->Page);
  // A disabled field shows 100 whatever the devmode holds, so its text must not be stored.
  if (!c || !IsWindowEnabled(o->ScaleEdit.Window())) return;
  if (o->ScaleEdit.Validate() < 0) return;
  bool ok = false;
  int value = ScaleValue(o, &ok);
  if (ok && value >= 25 && value <= 400 && value != Priv(c).ScalePercent) {
    SetStandardField(c, DM_SCALE, (SHORT)value);
    NotifyChanged(o->Page);
    SetUntitledFavoriteName(c);
    Repaint(o->Page, kPreview);
  }
  // Whatever was typed, the field ends up showing the stored percentage, which replaces empty text
  // or a number that was not taken.
  o->ScaleEdit.SetValue(Priv(c).ScalePercent);
}

void RunAdvancedDialog(LayoutPageObject* o) {
  DriverUiContext* c = PageContext(o->Page);
  if (!c) return;
  DialogBoxParamW(c->LanguageModule, MAKEINTRESOURCEW(1049), o->Page, &AdvancedImageDialogProc,
                  reinterpret_cast<LPARAM>(c));
  // The dialog works on the same context and may have changed Negative, so the scale field is
  // judged anew. Switching it off writes 100 into it; the next line restores the real percentage
  // when it is on.
  EnableScaleEdit(o, Priv(c).Negative != 1 && Priv(c).MultipleUp <= 1);
  if (IsWindowEnabled(o->ScaleEdit.Window())) o->ScaleEdit.SetValue(Priv(c).ScalePercent);
  NotifyChanged(o->Page);
}

void ResetLayoutDefaults(LayoutPageObject* o) {
  DriverUiContext* c = PageContext(o->Page);
  if (!c) return;
  PrivateDevmode& p = Priv(c);
  Select(o->NupList, 0);
  p.MultipleUp = 1;
  EnableNupControls(o, 1);
  FillPageOrderList(o, c, false);
  Select(o->OrderList, 0);
  p.PageOrder = 0;
  p.PageBorder = 0;
  Select(o->BorderList, 0);
  o->OrientGroup.CheckOnly(kPortrait);
  Std(c).dmOrientation = DMORIENT_PORTRAIT;
  o->ScaleEdit.SetValue(100);
  SetStandardField(c, DM_SCALE, 100);
  // Negative is not among the values reset here, so the field stays off while it is set.
  EnableScaleEdit(o, p.Negative < 1);
  SendMessageW(o->ScaleEdit.Window(), EM_SETREADONLY, FALSE, 0);
  // The box, the devmode and the lock on the N-up list belong together: clearing the prompt must
  // also enable the list again.
  p.DuplexPrompt = 0;
  CheckDlgButton(o->Page, kPromptBox, BST_UNCHECKED);
  o->NupList.Enable(true);
  Repaint(o->Page, kPreview);
  NotifyChanged(o->Page);
  SetFocus(GetDlgItem(o->Page, kDefaults));
}

// Leaving the page with a typed scale of the scale option: it must be sound.
LRESULT OnKillActive(LayoutPageObject* o, DriverUiContext* c) {
  PrivateDevmode& p = Priv(c);
  // Only one page per sheet with ScaleFlag 2 is checked; in the other cases the page can be left
  // whatever the field shows.
  if (p.MultipleUp > 1 || p.ScaleFlag != 2) return 0;
  WCHAR text[kControlTextChars] = {};
  GetWindowTextW(o->ScaleEdit.Window(), text, kControlTextChars);
  BOOL translated = FALSE;
  int value = (int)GetDlgItemInt(o->Page, kScaleEdit, &translated, TRUE);
  if (!translated) {
    value = 0;
    // Reads the leading digits when GetDlgItemInt gives no number; text that starts with a letter
    // yields 0 and fails the range test. The bound ends the loop at 999999 at most, long before an
    // int overflows.
    for (const WCHAR* t = text; *t >= u'0' && *t <= u'9' && value < 100000; ++t) value = value * 10 + (*t - u'0');
  }
  if (!text[0] || value < 25 || value > 400) {
    // A nonzero message result for PSN_KILLACTIVE makes the property sheet stay on this page.
    SetWindowLongPtrW(o->Page, DWLP_MSGRESULT, 1);
    return 1;
  }
  if (value != p.ScaleRadio) {
    p.ScaleRadio = value;
    NotifyChanged(o->Page);
    o->ScaleEdit.SetValue(value);
  }
  return 0;
}

void AppendText(WCHAR (&text)[1024], HMODULE m, UINT id) {
  WCHAR part[1024];
  LoadUiString(m, id, part, 1024);
  // Text that does not fit is cut off at the end of the buffer and still terminated.
  StringCchCatW(text, 1024, part);
}

// Explains why the scale is off. A negative image with one page gives one string, several pages
// without a negative another, and both together join the two with string 408 between them. If
// neither applies the text stays empty.
void ScaleTipText(DriverUiContext* c, WCHAR (&text)[1024]) {
  text[0] = 0;
  HMODULE m = c->LanguageModule;
  const bool negative = Priv(c).Negative == 1;
  if (Priv(c).MultipleUp != 1) {
    if (negative) {
      AppendText(text, m, 5047);
      AppendText(text, m, 408);
    }
    AppendText(text, m, 5043);
  } else if (negative) {
    AppendText(text, m, 5047);
  }
}

// Drawing a list's closed field puts the lists back on the devmode's pages
// per sheet and order, so that a refused choice never stays selected. On
// screens below 150 dots per inch the closed field is the system's: the
// selection is left as it is.
void ReselectCurrentLayout(HWND page, HDC dc) {
  DriverUiContext* c = PageContext(page);
  LayoutPageObject* o = GetLayoutPageObject();
  // The division is in whole numbers: 144 dots per inch give 24 and stop here, 150 give 25 and go
  // on.
  if (!c || !o || o->Page != page || GetDeviceCaps(dc, LOGPIXELSY) * 12 / 72 < 25) return;
  const PrivateDevmode& p = Priv(c);
  const int nup = o->NupList.FindItemByData(p.MultipleUp);
  // Selects only on a difference: this runs while the field is being drawn, and a needless
  // selection would make it draw again.
  if (nup >= 0 && SendMessageW(o->NupList.Window(), CB_GETCURSEL, 0, 0) != nup) Select(o->NupList, nup);
  int order;
  // Both item data are 0 here, so the row comes from the order itself, with 2 and 3 shown as rows
  // 0 and 1.
  if (p.MultipleUp == 2)
    order = p.PageOrder > 1 ? p.PageOrder - 2 : p.PageOrder;
  else
    order = o->OrderList.FindItemByData(p.PageOrder);
  if (order >= 0 && SendMessageW(o->OrderList.Window(), CB_GETCURSEL, 0, 0) != order) Select(o->OrderList, order);
}

void DrawLayoutItem(HWND page, DRAWITEMSTRUCT* item) {
  DriverUiContext* c = PageContext(page);
  if (!c || !item) return;
  PrivateDevmode& p = Priv(c);
  if (item->CtlType == ODT_COMBOBOX) {
    HBITMAP mark = nullptr;
    const WCHAR* text = nullptr;
    WCHAR current[256] = {};
    if ((item->itemState & ODS_COMBOBOXEDIT) && (item->CtlID == kNupList || item->CtlID == kOrderList))
      ReselectCurrentLayout(page, item->hDC);
    if (item->CtlID == kNupList) {
      // An item number of -1 means there is no item to draw, so its data is not used.
      const int value = item->itemID != (UINT)-1 ? (int)item->itemData : 0;
      // While an overlay or watermark lock is set, the open list marks each choice except one page
      // and the current value. The closed field gets no mark.
      if ((p.OverlayFlag || p.WatermarkLock) && value != 1 && value != p.MultipleUp && !(item->itemState & ODS_COMBOBOXEDIT))
        mark = LoadBitmapW(c->LanguageModule, MAKEINTRESOURCEW(118));
      // The closed field takes its text from the devmode and not from the selection, so a choice
      // that is about to be refused does not appear in it.
      if (item->itemState & ODS_COMBOBOXEDIT) {
        int i = NupIndex(p.MultipleUp);
        if (i >= 0) {
          LoadUiString(c->LanguageModule, kNup[i].name, current, 256);
          text = current;
        }
      }
    }
    DrawMarkedListItem(page, item, mark, text);
    if (mark) DeleteObject(mark);
    return;
  }
  if (item->CtlID == kPreview) {
    HBITMAP bitmap = LoadBitmapW(c->BitmapModule, MAKEINTRESOURCEW(LayoutPreviewBitmap(page)));
    if (bitmap) {
      // A stored percentage outside 25 to 400 is drawn as 100.
      DrawScaledPreview(item->hDC, bitmap, item->rcItem, p.ScalePercent >= 25 && p.ScalePercent <= 400 ? p.ScalePercent : 100);
      DeleteObject(bitmap);
    }
    return;
  }
  int bitmap = 0;
  // Two of the pictures are left out in a right-to-left interface. The number then stays 0, for
  // which DrawResourceBitmapCentred draws nothing.
  if (item->CtlID == 1387 && !IsRightToLeftUi()) bitmap = 4026;
  else if (item->CtlID == 1388) bitmap = 901;
  else if (item->CtlID == 1412 && !IsRightToLeftUi()) bitmap = 4027;
  DrawResourceBitmapCentred(item->hDC, c->BitmapModule, bitmap, item->rcItem);
}

constexpr LabelText kLabels[] = {{1408, 4020}, {1409, 4021}, {1043, 1204}, {1410, 4022}, {1411, 1057}, {1125, 4023},
                                 {1240, 4024}, {1047, 1015}, {1064, 1011}, {1413, 4046}, {1454, 6006}};

constexpr HelpEntry kHelp[] = {{1044, 1172}, {1393, 1172}, {1046, 1172}, {1025, 1172},
                               {1240, 1165}, {1125, 1165}, {1413, 1125}, {1064, 2004}};

void SetStaticBitmap(HWND page, int id, HMODULE module, int bitmapId) {
  HWND w = GetDlgItem(page, id);
  if (!w || !module) return;
  HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(bitmapId));
  // STM_SETIMAGE hands back the picture shown before, which is deleted here; the new one must live
  // on, as the control goes on using it.
  HGDIOBJ old = reinterpret_cast<HGDIOBJ>(SendMessageW(w, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  if (old && old != bitmap) DeleteObject(old);
}

void InitLayoutPage(HWND page) {
  DriverUiContext* c = PageContext(page);
  LayoutPageObject* o = GetLayoutPageObject();
  if (!c || !o) return;
  HMODULE m = c->LanguageModule;
  SetDialogTexts(page, m, 126, kLabels, ARRAYSIZE(kLabels));
  SetStaticBitmap(page, 1450, c->BitmapModule, 4026);
  SetStaticBitmap(page, 1449, c->BitmapModule, 4027);
  // Has to come before the fills below, which reach the controls and the context through o->Page.
  o->Page = page;
  o->ScaleEdit.Attach(page, kScaleEdit);
  o->ScaleEdit.Min = 24.99999f;
  o->ScaleEdit.Max = 400.0f;
  o->ScaleEdit.MaxDecimals = 0;
  o->ScaleEdit.MaxLength = 3;
  o->ScaleEdit.LastText[0] = 0;
  o->NupList.Attach(page, kNupList);
  o->OrderList.Attach(page, kOrderList);
  o->BorderList.Attach(page, kBorderList);
  o->Portrait.Attach(page, kPortrait);
  o->Landscape.Attach(page, kLandscape);
  // The object may already have served an earlier window, so the group starts afresh and does not
  // hold the two buttons twice.
  o->OrientGroup = ControlList();
  o->OrientGroup.Attach(page, kPortrait);
  o->OrientGroup.Add(&o->Portrait);
  o->OrientGroup.Add(&o->Landscape);
  // The lists must be filled before the selections below, which look their rows up by item data.
  FillComboFromIds(page, kNupList, (int)std::size(kNupItems), kNupItems);
  FillComboFromIds(page, kBorderList, (int)std::size(kBorderItems), kBorderItems);
  PrivateDevmode& p = Priv(c);
  FillPageOrderList(o, c, false);
  Select(o->NupList, o->NupList.FindItemByData(p.MultipleUp));
  Select(o->BorderList, o->BorderList.FindItemByData(p.PageBorder));
  o->ScaleEdit.SetValue(p.ScalePercent);
  GetWindowTextW(o->ScaleEdit.Window(), o->ScaleEdit.LastText, kControlTextChars);
  o->OrientGroup.CheckOnly(Std(c).dmOrientation == DMORIENT_LANDSCAPE ? kLandscape : kPortrait);
  ShowInfoIcon(page, kIconScale);
  o->ScaleTip = CreateInfoToolTip(page, kIconScale);
  if (HWND box = GetDlgItem(page, kPromptBox)) ShowWindow(box, SW_HIDE);
  EnableNupControls(o, p.MultipleUp);
  EnableScaleEdit(o, p.Negative == 0 && p.MultipleUp <= 1);
  // EnableNupControls or EnableScaleEdit may have put 100 into the field; where the scale applies,
  // the devmode's value is shown last.
  if (p.Negative == 0 && p.MultipleUp <= 1) o->ScaleEdit.SetValue(p.ScalePercent);
}

void OnLayoutCommand(HWND page, int id, UINT code) {
  LayoutPageObject* o = GetLayoutPageObject();
  // Drops commands that controls send before InitLayoutPage has set Page, and those of a window
  // the object does not belong to.
  if (!o || o->Page != page) return;
  switch (id) {
    case kNupList:
      if (code == CBN_SELCHANGE) OnNupChange(o);
      break;
    case kOrderList:
      if (code == CBN_SELCHANGE) OnOrderChange(o);
      break;
    case kBorderList:
      if (code == CBN_SELCHANGE) OnBorderChange(o);
      break;
    case kPortrait:
    case kLandscape:
      if (code == BN_CLICKED) OnOrientation(o, id);
      break;
    case kScaleEdit:
      if (code == EN_CHANGE) OnScaleTyped(o);
      else if (code == EN_KILLFOCUS) OnScaleLeft(o);
      break;
    case kAdvanced:
      if (code == BN_CLICKED) RunAdvancedDialog(o);
      break;
    case kDefaults:
      if (code == BN_CLICKED) ResetLayoutDefaults(o);
      break;
    default: break;
  }
}

LRESULT OnLayoutNotify(HWND page, NMHDR* header) {
  DriverUiContext* c = PageContext(page);
  LayoutPageObject* o = GetLayoutPageObject();
  if (!header) return 0;
  switch (header->code) {
    case TTN_GETDISPINFOW:
      AnswerToolTip(header, [c](int icon, WCHAR (&text)[1024]) {
        if (c && icon == kIconScale) ScaleTipText(c, text);
      });
      return 0;
    case PSN_SETACTIVE:
      // The page is refreshed only on coming from another page; RefreshLayoutPage then sets
      // ActivePage to 3.
      if (c && o && o->Page == page && c->ActivePage != 3) RefreshLayoutPage(o);
      return 0;
    case PSN_KILLACTIVE: return c && o && o->Page == page ? OnKillActive(o, c) : 0;
    case PSN_APPLY: return ApplyDocumentSettings(page, c);
    case PSN_RESET:
      // Takes back the mark that ApplyDocumentSettings sets, so a cancelled sheet does not count
      // as applied.
      if (c) c->Applied = 0;
      return 0;
    case PSN_HELP: return ShowPageHelp(page, kPageHelpContext);
    default: return 0;
  }
}

}  // namespace

INT_PTR CALLBACK LayoutPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      INT_PTR result = TRUE;
      // Stores the context pointer in the window. Without this step first, PageContext gives null
      // and InitLayoutPage returns at once.
      HandleCommonPageMessage(page, msg, wParam, lParam, &result);
      InitLayoutPage(page);
      return TRUE;
    }
    case WM_COMMAND: OnLayoutCommand(page, LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_NOTIFY: return OnLayoutNotify(page, reinterpret_cast<NMHDR*>(lParam));
    case WM_DRAWITEM: DrawLayoutItem(page, reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); return TRUE;
    // Windows sends this for owner-drawn combo boxes before WM_INITDIALOG, when the window has no
    // context yet; MeasureListItem needs none.
    case WM_MEASUREITEM: MeasureListItem(page, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)); return TRUE;
    case WM_HELP:
      ShowControlHelp(page, lParam, kHelp, ARRAYSIZE(kHelp));
      return 0;
    case WM_SHOWWINDOW: {
      DriverUiContext* c = PageContext(page);
      // Done when the page is shown, after initialisation has enabled controls by the devmode, so
      // that the missing permission has the last word.
      if (c && c->NoPermission)
        for (int id : {1015, 1043, 1047, 1044, 1025, 1064, 1443})
          if (HWND w = GetDlgItem(page, id)) EnableWindow(w, FALSE);
      return 0;
    }
    default: return 0;
  }
}
