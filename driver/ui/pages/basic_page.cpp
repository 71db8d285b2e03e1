// The Basic page, the first document page: copies, collation, reverse order,
// two-sided printing (off, long edge, short edge, manual), the resolution,
// the favorites box and the defaults button, with a picture of orientation
// and two-sided mode, one of collation and reverse order, and three info
// icons whose tooltips say why a setting is not available.
#include "basic_page.h"

#include <commctrl.h>
#include <prsht.h>
#include <strsafe.h>

#include <memory>

#include "devmode_std.h"
#include "page_framework.h"
#include "paper_page.h"
#include "settings_store.h"
#include "ui_strings.h"

namespace {

// Runs a property page whose handlers write straight into the context's working devmode, then mark
// the favorite as untitled and notify the sheet. WM_INITDIALOG stores the context in the window,
// binds the controls to a per-thread object and calls RefreshBasicPage, which loads the controls
// from the devmode and serves again after Defaults. Leaving the page checks the copies, and
// returning compares a snapshot to find changes made on other pages. Two-sided printing, reverse
// order, the poster layout, paper other than plain and the duplex prompt restrict one another, so
// a change to one usually enables or disables other controls and their icons.
enum : int {
  kFavoritesBox = 1009,
  kSaveButton = 1181,
  kDeleteButton = 1182,
  kCopiesEdit = 1019,
  kCopiesSpin = 1020,
  kCollate = 1008,
  kReverseOrder = 1394,
  kDuplexOff = 1240,
  kDuplexLong = 1125,
  kDuplexShort = 1241,
  kDuplexManual = 1414,
  kDpi600 = 1242,
  kDpi1200 = 1243,
  kDefaults = 1064,
  kCollatePicture = 1176,
  kDuplexPicture = 1453,
  kLanguagePicture = 1022,
  kFeedPicture = 1032,
  kIconTwoSided = 1447,
  kIconReverse = 1448,
  kIconCollate = 1450,
};

constexpr DWORD kPageHelpContext = 500;
// The value of MultipleUp that rules out two-sided printing, although it is not a count of pages
// to compare with 2, 4 or 9.
constexpr SHORT kPoster = 22;
constexpr DWORD kPlainPaper = 1;
constexpr UINT kStringStandardPaperFavorite = 4011;

constexpr LabelText kLabels[] = {{1181, 1201}, {1182, 1202}, {1018, 1006}, {1008, 1010}, {1394, 4005},
                                 {1240, 4006}, {1125, 4007}, {1241, 4008}, {1414, 129},  {1242, 3112},
                                 {1243, 3113}, {1395, 4002}, {1396, 4003}, {1397, 4004}, {1398, 4009},
                                 {1064, 1011}};

// Control first, help context second. Related controls share a topic: the favorites box, Save and
// Delete all open 3091.
constexpr HelpEntry kHelp[] = {{1009, 3091}, {1181, 3091}, {1182, 3091}, {1019, 1154}, {1008, 1154},
                               {1394, 1154}, {1240, 1109}, {1125, 1109}, {1241, 1109}, {1414, 1109},
                               {1242, 1155}, {1243, 1155}, {1064, 2001}};

// Null until BindBasicControls has set Page, so functions that start from here do nothing before
// then.
DriverUiContext* ContextOf(const BasicPageObject* o) { return o && o->Page ? PageContext(o->Page) : nullptr; }

DEVMODEW& Std(DriverUiContext* c) { return c->workingDevmode.dmPublic; }
PrivateDevmode& Priv(DriverUiContext* c) { return c->workingDevmode.dmPrivate; }

// Tells the Paper page's object whether the media type may be chosen. The two-sided choices pass
// 0, since they set plain paper themselves, and going back to one-sided passes 1.
void SetMediaEnabled(int value) {
  if (PaperPageObject* paper = GetPaperPageObject()) paper->MediaEnabled = value;
}

// Bitmap of a picture for the devmode as it is; 0 when the control has none.
int PictureBitmap(DriverUiContext* c, int control) {
  if (control == kDuplexPicture) {
    SHORT d = Std(c).dmDuplex;
    bool portrait = Std(c).dmOrientation == DMORIENT_PORTRAIT;
    if (d == DMDUP_SIMPLEX) return portrait ? 631 : 1056;
    if (d == DMDUP_VERTICAL) return portrait ? 902 : 1058;
    // Takes every dmDuplex value other than simplex and vertical, not just horizontal.
    return portrait ? 905 : 1057;
  }
  if (control == kCollatePicture) {
    INT32 collate = 0, reverse = 0;
    // A nonzero answer means the field could not be read, and it then counts as off.
    if (GetStandardField(c, DM_COLLATE, &collate) != 0) collate = 0;
    if (GetStandardField(c, kStandardFieldReverseOrder, &reverse) != 0) reverse = 0;
    if (!collate && !reverse) return 425;
    if (collate == 1 && reverse == 1) return 5008;
    if (!collate && reverse == 1) return 5021;
    // What is left is collation without reverse order: collate 1 with reverse 0 gives 426, while
    // both set gives 5008.
    return 426;
  }
  switch (control) {
    case kLanguagePicture: return 115;
    case kFeedPicture: {
      SHORT feed = 0;
      if (GetPrivateField(c, "FeedOrient", &feed, (INT32)sizeof(feed)) != 0) feed = 0;
      return feed == 0 || feed == 1 ? 902 : 903;
    }
    case 1387: return 902;
    case 1033: return 905;
    case 1066: return 901;
    case 1174: return 631;
    default: return 0;
  }
}

void ShowDuplexPicture(BasicPageObject* o) {
  DriverUiContext* c = ContextOf(o);
  HWND picture = GetDlgItem(o->Page, kDuplexPicture);
  if (!c || !picture) return;
  HBITMAP bitmap = LoadBitmapW(c->BitmapModule, MAKEINTRESOURCEW(PictureBitmap(c, kDuplexPicture)));
  // STM_SETIMAGE hands back the bitmap shown before, which is now ours to delete. Without that
  // each change of mode or orientation would leak one.
  HGDIOBJ old = reinterpret_cast<HGDIOBJ>(
      SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  if (old && old != bitmap) DeleteObject(old);
}

void RepaintCollatePicture(const BasicPageObject* o) {
  // This picture is owner drawn, so repainting is enough: WM_DRAWITEM chooses the bitmap from the
  // devmode. The duplex picture has to be given a new bitmap instead.
  if (HWND picture = GetDlgItem(o->Page, kCollatePicture)) InvalidateRect(picture, nullptr, TRUE);
}

// The group of the duplex radio for a standard dmDuplex value.
int DuplexButtonFor(SHORT duplex) {
  // Values other than vertical and horizontal give the Off button. Manual mode writes 5 and so
  // shows Off here, the same button OnDuplexChoice checks for it.
  return duplex == DMDUP_VERTICAL ? kDuplexLong : duplex == DMDUP_HORIZONTAL ? kDuplexShort : kDuplexOff;
}

// The icon shows exactly when the controls are disabled, so users can find the reason. Manual is
// not a member of TwoSidedList and must be enabled separately.
void ShowTwoSidedOptions(BasicPageObject* o, bool allowed) {
  o->TwoSidedList.EnableAll(allowed);
  o->Manual.Enable(allowed);
  ShowPageIcon(o->Page, kIconTwoSided, !allowed);
}

void EnableReverseOrder(BasicPageObject* o, bool on) {
  o->ReverseOrder.Enable(on);
  ShowPageIcon(o->Page, kIconReverse, !on);
}

void ForceCollate(BasicPageObject* o, DriverUiContext* c) {
  o->Collate.SetChecked(true);
  // The devmode is changed together with the box, because the user can no longer correct it once
  // the box is disabled.
  Std(c).dmCollate = DMCOLLATE_TRUE;
  o->Collate.Enable(false);
  ShowPageIcon(o->Page, kIconCollate, true);
}

void ShowManualBox(BasicPageObject* o, DriverUiContext* c) { o->Manual.SetChecked(IsManualDuplexOn(c)); }

// With the prompt on, reverse order is blocked, collation is forced and the short edge button is
// checked. With it off, the controls are set again from the devmode. The devmode's duplex fields
// are left to the caller.
void ApplyDuplexPromptState(BasicPageObject* o, bool on) {
  DriverUiContext* c = ContextOf(o);
  if (on) {
    EnableReverseOrder(o, false);
    ForceCollate(o, c);
    o->TwoSidedList.CheckOnly(kDuplexShort);
    return;
  }
  int button = DuplexButtonFor(Std(c).dmDuplex);
  EnableReverseOrder(o, !IsTwoSidedOn(c));
  o->Collate.Enable(true);
  ShowPageIcon(o->Page, kIconCollate, false);
  o->TwoSidedList.CheckOnly(button);
  ShowManualBox(o, c);
}

// The four conditions match the four reasons in ToolTipText; a rule added to one needs its text in
// the other.
bool TwoSidedAllowedNow(DriverUiContext* c) {
  return Priv(c).ReverseOrder == 0 && Std(c).dmMediaType == kPlainPaper && Priv(c).MultipleUp != kPoster &&
         Priv(c).DuplexPrompt != 1;
}

}  // namespace

DriverUiContext* BasicPageObject::Context() const { return ContextOf(this); }

// Carries the devmode to the controls, and on the way corrects the favorite name, a copy count
// below 1 and, under the duplex prompt, collation. It does not call NotifyChanged, so a caller
// acting for the user must do that.
void RefreshBasicPage(BasicPageObject* o) {
  DriverUiContext* c = ContextOf(o);
  if (!c) return;
  PrivateDevmode& p = Priv(c);
  DEVMODEW& d = Std(c);
  HWND box = o->FavoritesBox.Window();
  WCHAR stored[260];
  StoredFavoriteName(c, p.FavoriteName, stored);
  StringCchCopyW(p.FavoriteName, 256, stored);
  // The stores keep "Work" and "work" apart: the favorite must match exactly.
  WCHAR shown[260];
  const int i = ShownDevmodeFavorite(o, shown);
  // A negative index means that no favorite matches, so the untitled name goes into the devmode
  // and the box.
  if (i < 0) {
    WriteUntitledFavoriteName(c, 255);
    LoadUntitledName(shown, c);
  }
  // Entry 0 cannot be deleted, nor can a name that is not in the list (index below 0).
  o->DeleteButton.Enable(i > 0 && !c->NoPermission);
  if (i >= 0) SendMessageW(box, CB_SETCURSEL, (WPARAM)i, 0);
  SetWindowTextW(box, shown);

  if (d.dmCopies < 1) d.dmCopies = 1;
  o->CopiesEdit.SetValue(d.dmCopies);
  // Only 1200 checks the 1200 button. Any other quality shows as 600 while the devmode keeps its
  // value.
  o->ResolutionList.CheckOnly(d.dmPrintQuality == 1200 ? kDpi1200 : kDpi600);
  WCHAR standard[260];
  LoadUiString(c->LanguageModule, kStringStandardPaperFavorite, standard, 260);
  if (lstrcmpW(p.FavoriteName, standard) == 0) {
    o->TwoSidedList.EnableAll(true);
    ShowPageIcon(o->Page, kIconTwoSided, false);
    ShowPageIcon(o->Page, kIconReverse, false);
  }
  // Collation is first shown as the devmode has it. This must come before the prompt test below,
  // where ForceCollate may check and lock the box.
  o->Collate.SetChecked(d.dmCollate == DMCOLLATE_TRUE);
  o->Collate.Enable(true);
  ShowPageIcon(o->Page, kIconCollate, false);
  o->ReverseOrder.SetChecked(p.ReverseOrder != 0);
  bool allowed;
  if (p.DuplexPrompt == 1) {
    ForceCollate(o, c);
    allowed = false;
  } else {
    // For example, reverse order 0 on plain paper with MultipleUp 1 allows two-sided printing; the
    // same with 22 does not.
    allowed = p.ReverseOrder == 0 && d.dmMediaType == kPlainPaper && p.MultipleUp != kPoster;
  }
  o->TwoSidedAllowed = allowed;
  ShowDuplexPicture(o);
  o->TwoSidedList.CheckOnly(DuplexButtonFor(d.dmDuplex));
  ShowManualBox(o, c);
  const bool twoSided = IsTwoSidedOn(c);
  ShowPageIcon(o->Page, kIconReverse, twoSided);
  // The media type can be chosen only while no two-sided mode and no duplex prompt is active.
  SetMediaEnabled(!twoSided && p.DuplexPrompt != 1 ? 1 : 0);
  ShowTwoSidedOptions(o, allowed);
  EnableReverseOrder(o, !(p.DuplexPrompt == 1 || twoSided));
  SourceTrayToDefaultSource(p.SourceTray, c);
}

namespace {

void BindBasicControls(BasicPageObject* o, HWND page) {
  // Set first because ContextOf goes through it, and RefreshBasicPage below would otherwise find
  // no context and do nothing.
  o->Page = page;
  o->TipTwoSided = nullptr;
  for (auto [icon, tip] : {std::pair{kIconTwoSided, &o->TipTwoSided}, std::pair{kIconReverse, &o->TipReverse},
                           std::pair{kIconCollate, &o->TipCollate}}) {
    ShowInfoIcon(page, icon);
    *tip = CreateInfoToolTip(page, icon);
  }
  o->CopiesSpin.Attach(page, kCopiesSpin);
  o->CopiesEdit.Attach(page, kCopiesEdit);
  o->CopiesEdit.MaxLength = 3;
  o->CopiesEdit.MaxDecimals = 0;
  // The two limits lie just outside 999 and 1, so both whole numbers are within range even if the
  // comparison is strict or a float is rounded.
  o->CopiesEdit.Max = 999.0001f;
  o->CopiesEdit.Min = 0.9999f;
  o->CopiesEdit.Signed = false;
  o->CopiesSpin.SetBuddy(&o->CopiesEdit);
  o->SaveButton.Attach(page, kSaveButton);
  o->DeleteButton.Attach(page, kDeleteButton);
  o->FavoritesBox.Attach(page, kFavoritesBox);
  SendMessageW(o->FavoritesBox.Window(), CB_LIMITTEXT, 16, 0);
  if (PaperPageObject* paper = GetPaperPageObject()) paper->SourceFree = 0;
  o->Off.Attach(page, kDuplexOff);
  o->LongEdge.Attach(page, kDuplexLong);
  o->ShortEdge.Attach(page, kDuplexShort);
  o->Manual.Attach(page, kDuplexManual);
  // The page object is reused when the thread already has one, so a new list drops the groups
  // added by an earlier binding.
  o->TwoSidedList = ControlList();
  o->TwoSidedList.Attach(page, kDuplexOff);
  // Manual is left out because it is a check box beside the three choices. That is why the code
  // sets and enables it on its own.
  for (ControlGroup* g : {&o->Off, &o->LongEdge, &o->ShortEdge}) o->TwoSidedList.Add(g);
  o->Dpi1200.Attach(page, kDpi1200);
  o->Dpi600.Attach(page, kDpi600);
  o->ResolutionList = ControlList();
  o->ResolutionList.Attach(page, kDpi600);
  o->ResolutionList.Add(&o->Dpi600);
  o->ResolutionList.Add(&o->Dpi1200);
  o->Collate.Attach(page, kCollate);
  o->ReverseOrder.Attach(page, kReverseOrder);
  FillFavoritesList(o);
  // RefreshBasicPage may enable Delete again for a stored favorite; Save stays off until something
  // else enables it.
  o->SaveButton.Enable(false);
  o->DeleteButton.Enable(false);
  o->SelectionMade = 0;
  RefreshBasicPage(o);
  // Read after the refresh, which is what puts the favorite's name into the box.
  GetWindowTextW(o->FavoritesBox.Window(), o->LastName, 256);
  // Kept for as long as the object lives. If the allocation fails it stays null, so users of
  // Tracker test it first.
  if (!o->Tracker) {
    o->Tracker = new (std::nothrow) ChangeTracker();
    if (o->Tracker) o->Tracker->window = page;
  }
}

void InitBasicPage(HWND page) {
  DriverUiContext* c = PageContext(page);
  if (!c) return;
  SetDialogTexts(page, c->LanguageModule, 106, kLabels, ARRAYSIZE(kLabels));
  BasicPageObject* o = GetBasicPageObject();
  if (!o) return;
  InitFavorites(o, c);
  BindBasicControls(o, page);
  if (o->Tracker) {
    // Taken after the controls are bound, so the corrections RefreshBasicPage makes to the devmode
    // belong to the starting state and do not count as a change.
    if (!o->Tracker->snapshot)
      o->Tracker->snapshot = CreateSettingsSnapshot(c);
    else
      RefreshSnapshot(o->Tracker->snapshot, c);
    o->Tracker->page = 1;
  }
  // Makes the first PSN_SETACTIVE return early from ReturnToPage, since the page has just been
  // filled.
  c->ActivePage = 1;
  SetClassLongPtrW(page, GCL_HCURSOR, 0);
}

// Keeps the standard field and the private mark in step. Callers pass 1 as the mark for one-sided
// and 5 in both for manual.
void SetDuplex(BasicPageObject* o, DriverUiContext* c, SHORT standard, SHORT manualMark) {
  Std(c).dmDuplex = standard;
  Priv(c).Duplex = manualMark;
  (void)o;
}

void OnDuplexChoice(BasicPageObject* o, int id) {
  DriverUiContext* c = ContextOf(o);
  if (!c) return;
  HWND page = o->Page;
  DEVMODEW& d = Std(c);
  const bool portrait = d.dmOrientation == DMORIENT_PORTRAIT;
  // Ends a two-sided choice that the poster layout rules out: after the warning, both duplex
  // fields, the buttons and the manual box go back to one-sided.
  auto posterRefusal = [&] {
    if (c->LanguageModule) ShowWarning5032(page, c);
    o->TwoSidedList.CheckOnly(kDuplexOff);
    SetDuplex(o, c, DMDUP_SIMPLEX, 1);
    o->Manual.SetChecked(false);
    MarkSettingsUntitled(o);
  };
  switch (id) {
    case kDuplexOff:
      // Already one-sided with no manual mark, so the click must not turn a named favorite into an
      // untitled one.
      if (d.dmDuplex == DMDUP_SIMPLEX && !IsManualDuplexOn(c)) return;
      o->TwoSidedList.CheckOnly(kDuplexOff);
      SetDuplex(o, c, DMDUP_SIMPLEX, 1);
      o->Manual.SetChecked(false);
      MarkSettingsUntitled(o);
      NotifyChanged(page);
      SetMediaEnabled(1);
      EnableReverseOrder(o, true);
      ShowDuplexPicture(o);
      return;
    case kDuplexLong:
    case kDuplexShort: {
      const SHORT value = id == kDuplexLong ? DMDUP_VERTICAL : DMDUP_HORIZONTAL;
      if (d.dmDuplex == value) return;
      // Two-sided printing needs plain paper, so the choice changes the paper instead of being
      // refused; SetMediaEnabled(0) then holds it there.
      d.dmMediaType = kPlainPaper;
      SetMediaEnabled(0);
      MarkSettingsUntitled(o);
      if (Priv(c).MultipleUp == kPoster) {
        posterRefusal();
        return;
      }
      EnableReverseOrder(o, false);
      o->TwoSidedList.CheckOnly(id);
      SetDuplex(o, c, value, value);
      o->Manual.SetChecked(false);
      MarkSettingsUntitled(o);
      ShowDuplexPicture(o);
      (void)portrait;
      NotifyChanged(page);
      return;
    }
    case kDuplexManual: {
      if (Priv(c).MultipleUp == kPoster) {
        posterRefusal();
        return;
      }
      int mediaEnabled;
      if (o->Manual.IsChecked()) {
        SetDuplex(o, c, 5, 5);
        // Manual mode keeps the Off button checked next to its own box, and reverse order is
        // blocked as in the other two-sided modes.
        o->TwoSidedList.CheckOnly(kDuplexOff);
        EnableReverseOrder(o, false);
        d.dmMediaType = kPlainPaper;
        mediaEnabled = 0;
      } else {
        SetDuplex(o, c, DMDUP_SIMPLEX, 1);
        EnableReverseOrder(o, true);
        mediaEnabled = 1;
      }
      SetMediaEnabled(mediaEnabled);
      MarkSettingsUntitled(o);
      NotifyChanged(page);
      return;
    }
    default: return;
  }
}

void ToggleCollate(BasicPageObject* o) {
  DriverUiContext* c = ContextOf(o);
  if (!c) return;
  // The box is taken to show the state from before the click, so box and devmode flip together:
  // checked with DMCOLLATE_TRUE becomes unchecked with DMCOLLATE_FALSE. When the two disagree
  // nothing is changed.
  const bool checked = o->Collate.IsChecked();
  if (Std(c).dmCollate == DMCOLLATE_TRUE && checked) {
    o->Collate.SetChecked(false);
    Std(c).dmCollate = DMCOLLATE_FALSE;
  } else if (Std(c).dmCollate != DMCOLLATE_TRUE && !checked) {
    o->Collate.SetChecked(true);
    Std(c).dmCollate = DMCOLLATE_TRUE;
  } else {
    return;
  }
  MarkSettingsUntitled(o);
  NotifyChanged(o->Page);
}

void ToggleReverseOrder(BasicPageObject* o) {
  DriverUiContext* c = ContextOf(o);
  if (!c) return;
  INT32 reverse = 0;
  GetStandardField(c, kStandardFieldReverseOrder, &reverse);
  const bool checked = o->ReverseOrder.IsChecked();
  if (reverse && checked) {
    o->ReverseOrder.SetChecked(false);
    // The field is cleared before TwoSidedAllowedNow is asked, because that test reads the reverse
    // order from the devmode.
    SetStandardField(c, kStandardFieldReverseOrder, 0);
    // Turning reverse order off does not by itself allow two-sided printing; paper, poster layout
    // and prompt still count.
    bool allowed = TwoSidedAllowedNow(c);
    o->TwoSidedAllowed = allowed;
    ShowTwoSidedOptions(o, allowed);
  } else if (!reverse && !checked) {
    o->ReverseOrder.SetChecked(true);
    SetStandardField(c, kStandardFieldReverseOrder, 1);
    ShowTwoSidedOptions(o, false);
  } else {
    return;
  }
  MarkSettingsUntitled(o);
  NotifyChanged(o->Page);
}

void OnResolution(BasicPageObject* o, int id) {
  DriverUiContext* c = ContextOf(o);
  if (!c) return;
  Std(c).dmPrintQuality = id == kDpi1200 ? 1200 : 600;
  ControlGroup& button = id == kDpi1200 ? o->Dpi1200 : o->Dpi600;
  // A click on the button that is already checked stops here, so the favorite keeps its name and
  // the sheet is not told of a change.
  if (button.IsChecked()) return;
  o->ResolutionList.CheckOnly(id);
  MarkSettingsUntitled(o);
  NotifyChanged(o->Page);
}

void OnCopiesKillFocus(BasicPageObject* o) {
  DriverUiContext* c = ContextOf(o);
  if (!c) return;
  WCHAR text[kControlTextChars] = {};
  GetWindowTextW(o->CopiesEdit.Window(), text, kControlTextChars);
  int value = 0;
  // Text that cannot be parsed becomes 0 and is then raised to 1, so an empty edit or "0" both end
  // as one copy.
  if (o->CopiesEdit.ParseValue(&value, text) != 1) value = 0;
  o->CopiesEdit.SetValue(value);
  if (value <= 0) {
    value = 1;
    o->CopiesEdit.SetValue(1);
  }
  INT32 current = 0;
  GetStandardField(c, DM_COPIES, &current);
  // Leaving the edit without a new count must not mark the favorite as untitled.
  if (value == current) return;
  // Keeps the spin control in step with a typed number, so its own position matches the edit.
  SendMessageW(o->CopiesSpin.Window(), UDM_SETPOS, 0, MAKELPARAM(value, 0));
  if (SetStandardField(c, DM_COPIES, (SHORT)value) == 0) NotifyChanged(o->Page);
  o->Collate.Enable(Priv(c).DuplexPrompt != 1);
  MarkSettingsUntitled(o);
  NotifyChanged(o->Page);
}

// Takes only this page's fields from the default favorite: copies, two-sided mode, collation,
// resolution and reverse order. Settings of the other pages stay as they are. The favorite is
// loaded into a scratch context so that the rest of its contents never reaches the real one.
void RestoreBasicDefaults(BasicPageObject* o) {
  DriverUiContext* c = ContextOf(o);
  if (!c) return;
  WCHAR boxText[256] = {};
  GetWindowTextW(o->FavoritesBox.Window(), boxText, 256);
  // The default favorite is kept under string 202's own text (empty when the
  // module lacks it); the box shows its fallback text then.
  WCHAR def[260], shownDef[260];
  if (LoadStringW(c->LanguageModule, 202, def, 260) <= 0) def[0] = 0;
  LoadUiString(c->LanguageModule, 202, shownDef, 260);
  StringCchCopyW(Priv(c).FavoriteName, 256, def);
  // The defaults come from the stored default favorite; the driver's own
  // defaults stand in when it cannot be loaded.
  auto scratch = std::make_unique<DriverUiContext>();
  bool loaded = false;
  {
    FavoriteStore store;
    *scratch = *c;
    AimContextParts(scratch.get());
    loaded = store.Load(def, scratch.get(), sizeof(DriverUiContext)) != 0;
  }
  if (!loaded && !CopyProcessUiContext(scratch.get())) return;
  DEVMODEW& from = scratch->workingDevmode.dmPublic;
  INT32 reverse = 0;
  GetStandardField(scratch.get(), kStandardFieldReverseOrder, &reverse);
  Std(c).dmCopies = from.dmCopies;
  // A manual two-sided mark in the favorite is one-sided with the mark.
  SHORT duplex = from.dmDuplex;
  // The mark follows the standard field unless the favorite is manual: duplex 2 gives 2, while
  // duplex 1 with a stored mark of 5 keeps 5.
  SHORT mark = scratch->workingDevmode.dmPrivate.Duplex == 5 ? 5 : duplex;
  Std(c).dmDuplex = duplex;
  Priv(c).Duplex = mark;
  Std(c).dmCollate = from.dmCollate;
  Std(c).dmPrintQuality = from.dmPrintQuality;
  SetStandardField(c, kStandardFieldReverseOrder, (SHORT)reverse);
  // The default favorite's name is kept only if the box already showed it. From any other name the
  // result is untitled, because the other pages' settings were not restored.
  if (lstrcmpW(boxText, shownDef) != 0) WriteUntitledFavoriteName(c, 23);
  o->SaveButton.Enable(false);
  o->DeleteButton.Enable(false);
  // Comes last, since it reads the fields set above and decides again whether Delete is enabled.
  RefreshBasicPage(o);
}

void OnBasicPageCommand(HWND page, int id, UINT code) {
  BasicPageObject* o = GetBasicPageObject();
  if (!o || !o->Page) return;
  switch (id) {
    case kSaveButton: SaveFavoriteFromBox(o); break;
    case kDeleteButton: DeleteFavoriteFromBox(o); break;
    case kFavoritesBox:
      OnFavoriteBoxCommand(o, code);
      // A newly selected favorite can bring other collation and reverse order values, which the
      // owner-drawn picture shows only after a repaint.
      if (code == CBN_SELCHANGE) RepaintCollatePicture(o);
      break;
    case kCollate:
      ToggleCollate(o);
      RepaintCollatePicture(o);
      break;
    case kReverseOrder:
      ToggleReverseOrder(o);
      RepaintCollatePicture(o);
      break;
    case kDuplexOff:
    case kDuplexLong:
    case kDuplexShort:
    case kDuplexManual: OnDuplexChoice(o, id); break;
    case kDpi600:
    case kDpi1200: OnResolution(o, id); break;
    case kCopiesEdit:
      // The count reaches the devmode when the focus leaves the edit; the changes on the way there
      // only go to the edit's own handler.
      if (code == EN_KILLFOCUS) OnCopiesKillFocus(o);
      else if (code == EN_CHANGE) o->CopiesEdit.OnTextChange();
      break;
    case kDefaults:
      RestoreBasicDefaults(o);
      RepaintCollatePicture(o);
      NotifyChanged(page);
      SetFocus(GetDlgItem(page, kDefaults));
      break;
    default: break;
  }
}

void AppendReason(WCHAR (&text)[1024], HMODULE module, UINT id) {
  WCHAR part[1024];
  // The separator, string 408, goes between reasons only. Two reasons give first, separator,
  // second, while a single one stands alone.
  if (text[0]) {
    WCHAR separator[10];
    LoadUiString(module, 408, separator, ARRAYSIZE(separator));
    StringCchCatW(text, 1024, separator);
  }
  LoadUiString(module, id, part, 1024);
  StringCchCatW(text, 1024, part);
}

// The tooltip text of an info icon.
void ToolTipText(DriverUiContext* c, int icon, WCHAR (&text)[1024]) {
  text[0] = 0;
  HMODULE m = c->LanguageModule;
  PrivateDevmode& p = Priv(c);
  // All reasons that apply are listed, because removing just one of them would not make the
  // setting available.
  if (icon == kIconTwoSided) {
    if (Std(c).dmMediaType != kPlainPaper) AppendReason(text, m, 5031);
    if (p.MultipleUp == kPoster) AppendReason(text, m, 5049);
    if (p.DuplexPrompt == 1) AppendReason(text, m, 6007);
    if (p.ReverseOrder != 0) AppendReason(text, m, 5040);
  } else if (icon == kIconReverse) {
    // When both apply, the duplex prompt's text 6010 is shown rather than 5039.
    if (IsTwoSidedOn(c) || p.DuplexPrompt == 1) LoadUiString(m, p.DuplexPrompt == 1 ? 6010 : 5039, text, 1024);
  } else if (icon == kIconCollate) {
    if (p.DuplexPrompt == 1) LoadUiString(m, 6013, text, 1024);
  }
}

INT_PTR CopiesCheck(BasicPageObject* o, HWND page, DriverUiContext* c) {
  if (o->Tracker) o->Tracker->page = 0;
  // A template without the copies edit has nothing to check.
  if (!GetDlgItem(page, kCopiesEdit)) return 0;
  char narrow[256] = {};
  GetDlgItemTextA(page, kCopiesEdit, narrow, 256);
  if (!narrow[0]) {
    o->CopiesEdit.SetValue(Std(c).dmCopies);
    ShowPageBox(page, c, 2001, 2000, MB_ICONWARNING | MB_OK);
    // A property sheet reads the answer to PSN_KILLACTIVE from DWLP_MSGRESULT; a nonzero value
    // keeps the user on this page.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, -1);
    return -1;
  }
  BOOL translated = FALSE;
  // Read as signed so that "-5" arrives as -5 and is refused. Text that is not a number gives 0
  // and fails the same test.
  int value = (int)GetDlgItemInt(page, kCopiesEdit, &translated, TRUE);
  if (value <= 0 || value >= 1000) {
    o->CopiesEdit.SetValue(Std(c).dmCopies);
    return -1;
  }
  // Takes over a count that the edit's focus handler has not stored yet.
  if (value != Std(c).dmCopies) {
    o->CopiesEdit.SetValue(value);
    if (SetStandardField(c, DM_COPIES, (SHORT)value) == 0) NotifyChanged(page);
  }
  return 0;
}

void ReturnToPage(BasicPageObject* o, DriverUiContext* c) {
  // ActivePage still being 1 means that no other page has been active since, so there is nothing
  // to compare.
  if (c->ActivePage == 1) return;
  if (o->Tracker) {
    o->Tracker->page = 1;
    // Compares with the snapshot under the number of the page just left, so ActivePage may be
    // changed only afterwards. The snapshot is then renewed, or the same change would be found
    // again on the next return.
    if (CheckSettingsChanged(o->Tracker, (int)c->ActivePage, c) == 1) {
      MarkSettingsUntitled(o);
      RefreshSnapshot(o->Tracker->snapshot, c);
    }
  }
  c->ActivePage = 1;
  bool allowed = false;
  if (Std(c).dmMediaType == kPlainPaper) {
    if (Priv(c).ReverseOrder != 0 || Priv(c).MultipleUp == kPoster) {
      allowed = false;
    } else if (Priv(c).DuplexPrompt == 1) {
      ApplyDuplexPromptState(o, true);
      // Matches the short edge button that ApplyDuplexPromptState has just checked. allowed stays
      // false, so the user cannot change the choice.
      Priv(c).Duplex = 3;
    } else {
      // A manual two-sided mark stays; any other mode follows the standard field.
      if (!IsManualDuplexOn(c)) Priv(c).Duplex = Std(c).dmDuplex;
      ApplyDuplexPromptState(o, false);
      allowed = true;
    }
  }
  o->TwoSidedAllowed = allowed;
  ShowTwoSidedOptions(o, allowed);
  ShowDuplexPicture(o);
}

LRESULT OnBasicPageNotify(HWND page, NMHDR* header) {
  DriverUiContext* c = PageContext(page);
  BasicPageObject* o = GetBasicPageObject();
  if (!header) return 0;
  switch (header->code) {
    case UDN_DELTAPOS:
      if (header->idFrom == kCopiesSpin && o && c) {
        auto* n = reinterpret_cast<NMUPDOWN*>(header);
        // Step puts the new number into the edit, and the text is read back from there, so the
        // devmode gets exactly what the user sees.
        if (o->CopiesSpin.Step(n->iDelta < 0)) {
          MarkSettingsUntitled(o);
          WCHAR text[kControlTextChars] = {};
          GetWindowTextW(o->CopiesEdit.Window(), text, kControlTextChars);
          int value = 0;
          if (o->CopiesEdit.ParseValue(&value, text) != 1) value = 0;
          Std(c).dmCopies = (SHORT)value;
          NotifyChanged(page);
        }
      }
      return 0;
    case TTN_GETDISPINFOW:
      AnswerToolTip(header, [c](int icon, WCHAR (&text)[1024]) {
        if (c) ToolTipText(c, icon, text);
      });
      return 0;
    case PSN_HELP: return ShowPageHelp(page, kPageHelpContext);
    case PSN_RESET:
      if (c) c->Applied = 0;
      return 0;
    case PSN_APPLY: return ApplyDocumentSettings(page, c);
    // Nonzero when the copies are refused; without an object or a context the page can always be
    // left.
    case PSN_KILLACTIVE: return o && c ? CopiesCheck(o, page, c) : 0;
    case PSN_SETACTIVE:
      if (o && c) ReturnToPage(o, c);
      return 0;
    default: return 0;
  }
}

void DrawBasicPicture(HWND page, DRAWITEMSTRUCT* item) {
  DriverUiContext* c = PageContext(page);
  if (!c || !item || item->CtlType != ODT_STATIC) return;
  // Picture 1022 is the language DLL's; every other one the bitmap DLL's.
  HMODULE module = item->CtlID == kLanguagePicture ? c->LanguageModule : c->BitmapModule;
  DrawResourceBitmapCentred(item->hDC, module, PictureBitmap(c, (int)item->CtlID), item->rcItem);
}

void DisableForNoPermission(HWND page) {
  // Ids that the template lacks are skipped. Delete follows separately below.
  for (int id : {1181, 1018, 1008, 1400, 1028, 1255, 1404, 1009, 1064})
    if (HWND w = GetDlgItem(page, id)) EnableWindow(w, FALSE);
  // Delete stays off as well: the caller may not change the saved settings.
  if (HWND w = GetDlgItem(page, kDeleteButton)) EnableWindow(w, FALSE);
}

}  // namespace

INT_PTR CALLBACK BasicPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      INT_PTR result = TRUE;
      // Must run before InitBasicPage, which reads the context that this call puts into the
      // window.
      HandleCommonPageMessage(page, msg, wParam, lParam, &result);
      InitBasicPage(page);
      return TRUE;
    }
    case WM_COMMAND: OnBasicPageCommand(page, LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_NOTIFY: {
      // A nonzero answer is read back from DWLP_MSGRESULT, which the
      // handlers that answer so have set (or left on purpose).
      return OnBasicPageNotify(page, reinterpret_cast<NMHDR*>(lParam));
    }
    case WM_DRAWITEM: DrawBasicPicture(page, reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_HELP:
      ShowControlHelp(page, lParam, kHelp, ARRAYSIZE(kHelp));
      return 0;
    // Arrives after WM_INITDIALOG, so this disabling overrides what the first refresh enabled.
    case WM_SHOWWINDOW: {
      DriverUiContext* c = PageContext(page);
      if (c && c->NoPermission) DisableForNoPermission(page);
      return 0;
    }
    default: return 0;
  }
}
