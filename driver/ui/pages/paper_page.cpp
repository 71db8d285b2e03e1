// The Paper/Quality page, the second document page: the paper size (the
// standard sizes, then the user's saved custom sizes), the media type, the
// paper source and the feed orientation of A5, under the rules that tie
// them to each other and to two-sided printing, with info icons whose
// tooltips say why a choice is forced.
#include "paper_page.h"

#include <commctrl.h>
#include <prsht.h>
#include <strsafe.h>

#include <cmath>

#include "basic_page.h"
#include "devmode_std.h"
#include "languages.h"
#include "page_framework.h"
#include "paper_table.h"
#include "paper_units.h"
#include "settings_store.h"
#include "ui_strings.h"

namespace {

enum : int {
  kPaperList = 1404,
  kMediaList = 1009,
  kSourceList = 1393,
  kFeedShort = 1240,  // FeedOrient 1
  kFeedLong = 1125,   // FeedOrient 2
  kCustomButton = 1407,
  kDefaults = 1064,
  kIconMedia = 1446,
  kIconSource = 1450,
  kIconFeed = 1449,
  kPicturePaper = 1315,
  kPictureQuality = 1318,
  kPictureSource = 1387,
};

constexpr DWORD kPageHelpContext = 512;
constexpr DWORD kPlainPaper = 1;
constexpr SHORT kA5 = 11;

// Each pair is a paper code and its name string. The order is also the order of the combo box, and
// two places rely on it: RestorePaperDefaults selects index 0 for code 1 and index 1 for code 9,
// and FillPaperSizeList inserts the first custom size at index 28. Reordering or resizing the
// table means changing them too.
constexpr StandardPaper kPapers[kStandardPaperCount] = {
    {1, 108},    {9, 116},    {5, 110},    {13, 118},   {37, 123},   {27, 120},   {28, 121},
    {20, 122},   {11, 119},   {43, 4063},  {264, 4064}, {263, 4065}, {260, 4067}, {266, 4068},
    {70, 340},   {34, 4069},  {7, 111},    {14, 109},   {269, 4070}, {6, 411},    {31, 4072},
    {270, 4073}, {271, 4074}, {276, 6001}, {277, 6002}, {278, 6003}, {73, 6004},  {280, 6005},
};

struct SourceEntry {
  SHORT tray;
  UINT name;
};
// The tray number becomes the item data and is what SourceTray stores. Tray 0 has to stay first,
// because RestorePaperDefaults selects index 0 and writes SourceTray 0 without reading the list
// back.
constexpr SourceEntry kSources[3] = {{0, 4017}, {1, 4018}, {2, 4019}};

// Capability rows: which sources may feed the paper, and whether it may be
// printed on both sides.
struct CapabilityRow {
  // The flags are tested together and not one by one: a single zero locks the source list to tray
  // 1, so a row that bars just one other tray would still lead to the manual one.
  BYTE source[3];
  BYTE twoSided;
};
constexpr CapabilityRow kFull{{1, 1, 1}, 1};
constexpr CapabilityRow kManualOnly{{0, 1, 0}, 0};
constexpr CapabilityRow kAnySourceOneSided{{1, 1, 1}, 0};
// Indexed by the row number that CapabilityRowOf returns, so a row can't be moved without changing
// the numbers in the paper table as well.
constexpr CapabilityRow kCapabilities[24] = {
    kFull, kFull, kFull, kFull,                          // 0-3
    kManualOnly, kManualOnly, kManualOnly, kManualOnly,  // 4-7
    kFull, kManualOnly,                                  // 8, 9
    kFull, kFull, kFull, kFull, kFull, kFull, kFull, kFull, kFull, kFull,  // 10-19
    kManualOnly, kManualOnly, kFull, kAnySourceOneSided,                   // 20-23
};

// Paper code to capability row (-1: none).
int CapabilityRowOf(int code) { return PaperCodeIndex(nullptr).PaperRow(code); }

// While DuplexPrompt is 1 these are the accepted papers. OnPaperSizeChange refuses another choice,
// and RefreshPaperPage replaces a devmode paper that is not listed here.
constexpr SHORT kDuplexPromptPapers[] = {1, 5, 9, 14, 263, 269};
// These media are refused while two-sided printing is on. Other media than plain paper are
// accepted then, and OnMediaTypeChange turns two-sided printing off instead.
constexpr DWORD kOneSidedMedia[] = {2, 259, 261, 286, 289};
// This list just picks the tooltip text of the source icon. Whether the source is locked comes
// from the capability rows, so a paper added there may need an entry here to get its explanation.
constexpr SHORT kEnvelopeTipPapers[] = {20, 27, 28, 31, 37, 43, 270, 276, 277, 278, 279, 280};

// Both sides are widened to long long so that SHORT, int and DWORD values compare by their numeric
// value. A SHORT of -1 would otherwise equal a DWORD of 0xFFFFFFFF after the usual conversions.
template <class T, size_t N, class V>
bool In(const T (&set)[N], V value) {
  for (const T& t : set)
    if ((long long)t == (long long)value) return true;
  return false;
}

// Set at the end of OnPaperSizeChange and shared by the whole process, not kept per document.
// RefreshPaperPage falls back to it when the devmode's paper conflicts with the duplex prompt.
SHORT g_lastChosenPaper = 0;

DEVMODEW& Std(DriverUiContext* c) { return c->workingDevmode.dmPublic; }
PrivateDevmode& Priv(DriverUiContext* c) { return c->workingDevmode.dmPrivate; }

SHORT CountryPaper() { return IsMetricCountry() ? 9 : 1; }

void WriteUntitledName(DriverUiContext* c) { WriteUntitledFavoriteName(c, 255); }

// When no item carries the data, the negative index goes to CB_SETCURSEL, which clears the
// selection rather than keeping the old one.
void SelectByData(Control& list, LPARAM data) {
  int i = list.FindItemByData(data);
  if (list.Window()) SendMessageW(list.Window(), CB_SETCURSEL, (WPARAM)i, 0);
}

// Returns -1 both without a window and without a selection, so callers can treat a negative result
// as nothing chosen.
LPARAM SelectedData(const Control& list) {
  LRESULT i = list.Window() ? SendMessageW(list.Window(), CB_GETCURSEL, 0, 0) : -1;
  return i < 0 ? -1 : SendMessageW(list.Window(), CB_GETITEMDATA, (WPARAM)i, 0);
}

// The data goes to the index that CB_ADDSTRING returns, since a sorted combo box may not place the
// item last. A negative return means the string was not added, and no data is set.
void AddItem(Control& list, const WCHAR* text, LPARAM data) {
  LRESULT i = SendMessageW(list.Window(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (i >= 0) SendMessageW(list.Window(), CB_SETITEMDATA, (WPARAM)i, data);
}

// Locks the list on tray 1 and stores that tray, but leaves dmDefaultSource alone. The callers
// have to bring it into line afterwards, either by writing 4 or through SourceTrayToDefaultSource.
void ForceManualSource(PaperPageObject* o, DriverUiContext* c) {
  SelectByData(o->SourceList, 1);
  o->SourceList.Enable(false);
  ShowPageIcon(o->Page, kIconSource, true);
  o->SourceFree = 0;
  Priv(c).SourceTray = 1;
}

// Unlocks the list without restoring an earlier tray: after a forced manual source SourceTray
// stays 1 until the user picks another one or the defaults are restored.
void FreeSource(PaperPageObject* o) {
  o->SourceList.Enable(true);
  ShowPageIcon(o->Page, kIconSource, false);
  o->SourceFree = 1;
}

// The Basic page's object may not exist, and then the value is dropped.
void SetBasicTwoSidedAllowed(INT32 allowed) {
  if (BasicPageObject* basic = GetBasicPageObject()) basic->TwoSidedAllowed = allowed;
}


}  // namespace

SHORT LastChosenPaper() { return g_lastChosenPaper; }

const StandardPaper* StandardPapers() { return kPapers; }

DriverUiContext* PaperPageObject::Context() const { return Page ? PageContext(Page) : nullptr; }

// A code without a row has no restrictions. Row 10 has all three flags and gives true; row 4 has
// {0, 1, 0} and gives false.
bool PaperAllowsEverySource(int code) {
  int row = CapabilityRowOf(code);
  if (row < 0) return true;
  const CapabilityRow& r = kCapabilities[row];
  return r.source[0] && r.source[1] && r.source[2];
}

bool PaperAllowsTwoSided(int code) {
  int row = CapabilityRowOf(code);
  if (row >= 0 && row < 23 && !kCapabilities[row].twoSided) return false;
  // Codes 288 to 308, both ends included, are one-sided whatever their row says. A code with no
  // row outside that range passes.
  return !(code >= 288 && code <= 308);
}

// Gives the unit of dmPaperWidth and dmPaperLength. With 4960 dots and decimals 2, 4960 * 25.4 /
// 600 is 209.9733 mm, cut to 209.973; times 10 plus 0.5 truncates to 2100. The limit of 65536 dots
// keeps the result near 27744 at most, which still fits a SHORT.
SHORT CustomDotsToTenthMillimetres(FLOAT exact, SHORT rounded, int decimals) {
  // A stored float that is not a sound length gives way to the rounded dots.
  double dots = std::isfinite(exact) && exact > 0 && exact < 65536 ? (double)exact : (double)rounded;
  LengthValue v;
  v.unit = kUnitDots;
  v.value = dots;
  v.decimals = decimals;
  return (SHORT)(int)(LengthToMillimetres(v) * 10 + 0.5);
}

// Resetting the combo box drops its selection and nothing here restores it, so callers run
// RefreshPaperPage afterwards. The page must already be bound, because Context() is null without
// it.
void FillPaperSizeList(PaperPageObject* o) {
  DriverUiContext* c = o->Context();
  HWND list = o->PaperList.Window();
  if (!c || !list) return;
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  WCHAR text[256];
  for (const StandardPaper& p : kPapers) {
    LoadUiString(c->LanguageModule, p.name, text, 256);
    AddItem(o->PaperList, text, p.code);
  }
  CustomPaperEntry saved[16];
  const int n = LoadAllCustomPapers(saved);
  const bool comma = UsesDecimalComma(c->LanguageModule);
  for (int i = 0; i < n; ++i) {
    CustomPaperEntry& e = saved[i];
    // The name is forced to end inside its array before the string functions below read it,
    // whatever the store delivered.
    e.Name[ARRAYSIZE(e.Name) - 1] = 0;
    WCHAR unit[64];
    WCHAR size[128];
    if (e.Unit == kUnitInches) {
      // A length above 8408 dots is shown as 8402, which comes out as 14.00 inches. The cap
      // affects the text and not the saved entry.
      int length = e.Length > 8408 ? 8402 : e.Length;
      // Works in whole hundredths of an inch so that the integer and decimal parts can be printed
      // separately around a dot or a comma. 5100 dots give 850, shown as 8.50.
      int w = (int)(e.Width * 100 / 600.0 + 0.5), l = (int)(length * 100 / 600.0 + 0.5);
      LoadUiString(c->LanguageModule, 192, unit, 64);
      StringCchPrintfW(size, 128, comma ? u"(%d,%02d \u00D7 %d,%02d %s)" : u"(%d.%02d \u00D7 %d.%02d %s)", w / 100,
                       w % 100, l / 100, l % 100, unit);
    } else {
      // The same split in tenths of a millimetre: 4960 dots give 2099.73, rounded to 2100 and
      // shown as 210.0.
      int w = (int)(e.Width * 10 * 25.4 / 600 + 0.5), l = (int)(e.Length * 10 * 25.4 / 600 + 0.5);
      LoadUiString(c->LanguageModule, 191, unit, 64);
      StringCchPrintfW(size, 128, comma ? u"(%d,%01d \u00D7 %d,%01d %s)" : u"(%d.%01d \u00D7 %d.%01d %s)", w / 10,
                       w % 10, l / 10, l % 10, unit);
    }
    StringCchCopyW(text, 256, e.Name);
    StringCchCatW(text, 256, size);
    // CB_INSERTSTRING places the item at the given index even in a sorted list, so the custom
    // sizes keep their stored order behind the 28 standard ones.
    LRESULT at = SendMessageW(list, CB_INSERTSTRING, (WPARAM)(28 + i), reinterpret_cast<LPARAM>(text));
    if (at >= 0) SendMessageW(list, CB_SETITEMDATA, (WPARAM)at, (LPARAM)e.PaperCode);
  }
  o->PaperList.FitDropWidth();
}

// Reads dmPaperSize, so it has to run after a new paper is stored. For other papers than A5 it
// also writes FeedOrient 1 into the devmode; going from A5 to another size and back therefore
// loses a long-edge choice.
void RefreshFeedOrient(PaperPageObject* o) {
  DriverUiContext* c = o->Context();
  if (!c) return;
  if (Std(c).dmPaperSize == kA5) {
    o->FeedGroup.EnableAll(true);
    o->FeedGroup.CheckOnly(Priv(c).FeedOrient == 2 ? kFeedLong : kFeedShort);
    ShowPageIcon(o->Page, kIconFeed, false);
  } else {
    Priv(c).FeedOrient = 1;
    o->FeedGroup.CheckOnly(kFeedShort);
    o->FeedGroup.EnableAll(false);
    ShowPageIcon(o->Page, kIconFeed, true);
  }
}

// Besides filling the controls this corrects the devmode where paper, media and source disagree,
// so it can change settings. The paper list must be filled first, since a code not found in it is
// replaced.
void RefreshPaperPage(PaperPageObject* o) {
  DriverUiContext* c = o->Context();
  if (!c) return;
  DEVMODEW& d = Std(c);
  PrivateDevmode& p = Priv(c);
  // This check comes before the list lookup below, so a last chosen custom size that has since
  // been deleted still ends up as the country's paper.
  if (p.DuplexPrompt == 1 && !In(kDuplexPromptPapers, d.dmPaperSize)) {
    d.dmPaperSize = g_lastChosenPaper > 0 ? g_lastChosenPaper : CountryPaper();
    SelectByData(o->PaperList, d.dmPaperSize);
    if (c->LanguageModule) ShowWarning6019(o->Page, c);
  }
  if (o->PaperList.FindItemByData(d.dmPaperSize) < 0) d.dmPaperSize = CountryPaper();
  SelectByData(o->PaperList, d.dmPaperSize);
  // The source is free when both the paper and the media permit it. Letter on plain paper
  // qualifies; Letter on another media type does not.
  if (PaperAllowsEverySource(d.dmPaperSize) && d.dmMediaType == kPlainPaper) {
    SelectByData(o->SourceList, p.SourceTray);
    FreeSource(o);
  } else {
    ForceManualSource(o, c);
    d.dmDefaultSource = 4;
  }
  // A media code that is not in the list leaves both the current selection and dmMediaType as they
  // are.
  int media = o->MediaList.FindItemByData((LPARAM)d.dmMediaType);
  if (media >= 0) SendMessageW(o->MediaList.Window(), CB_SETCURSEL, (WPARAM)media, 0);
  o->MediaList.Enable(o->MediaEnabled == 1);
  ShowPageIcon(o->Page, kIconMedia, o->MediaEnabled != 1);
  RefreshFeedOrient(o);
}

namespace {

// The combo box has already moved its selection when this runs, so the previous item is found
// through the code still held in the devmode. That index is what a refusal returns to.
void OnPaperSizeChange(PaperPageObject* o) {
  DriverUiContext* c = o->Context();
  if (!c) return;
  DEVMODEW& d = Std(c);
  PrivateDevmode& p = Priv(c);
  HWND list = o->PaperList.Window();
  int previous = o->PaperList.FindItemByData(d.dmPaperSize);
  int selected = (int)SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (previous < 0 || previous == selected || selected < 0) return;
  const int code = (int)SendMessageW(list, CB_GETITEMDATA, (WPARAM)selected, 0);
  if (p.DuplexPrompt == 1 && !In(kDuplexPromptPapers, code)) {
    if (c->LanguageModule) ShowWarning6019(o->Page, c);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so putting the old item back does not enter this
    // handler again.
    SendMessageW(list, CB_SETCURSEL, (WPARAM)previous, 0);
    return;
  }
  // Only a change that is taken makes the settings untitled.
  WriteUntitledName(c);
  if (PaperAllowsEverySource(code)) {
    FreeSource(o);
  } else {
    ForceManualSource(o, c);
  }
  // The paper's rule was applied just above and the media's rule goes on top: media other than
  // plain paper lock a source that the paper had freed, while plain paper doesn't free one that
  // the paper has locked.
  if (d.dmMediaType != kPlainPaper) ForceManualSource(o, c);
  else if (o->SourceFree == 1) FreeSource(o);
  // Runs after the locking steps because they may have changed SourceTray to 1, and
  // dmDefaultSource has to follow the final tray.
  SourceTrayToDefaultSource(p.SourceTray, c);
  if (code < kFirstCustomPaperCode) {
    d.dmPaperSize = (SHORT)code;
  } else {
    SetStandardField(c, DM_PAPERSIZE, (SHORT)code);
    CustomPaperEntry entry;
    // The dimensions are taken from the store and not from the list text, which is rounded. If the
    // code is not found, this branch leaves dmPaperWidth and dmPaperLength untouched.
    if (FindCustomPaperByCode(code, &entry) == 1) {
      d.dmPaperSize = (SHORT)entry.PaperCode;
      d.dmPaperWidth = CustomDotsToTenthMillimetres(entry.ExactWidth, entry.Width, 2);
      d.dmPaperLength = CustomDotsToTenthMillimetres(entry.ExactLength, entry.Length, 1);
    }
  }
  g_lastChosenPaper = (SHORT)code;
  RefreshFeedOrient(o);
  NotifyChanged(o->Page);
}

// A new media type can end two-sided printing, lock the source and change what the Basic page
// permits. These are updated together here so that the devmode and both pages agree.
void OnMediaTypeChange(PaperPageObject* o) {
  DriverUiContext* c = o->Context();
  if (!c) return;
  INT32 current = 0;
  if (GetStandardField(c, DM_MEDIATYPE, &current) != 0) {
    NotifyChanged(o->Page);
    return;
  }
  LPARAM chosen = SelectedData(o->MediaList);
  if (chosen < 0 || (INT32)chosen == current) return;
  const DWORD type = (DWORD)chosen;
  int previous = o->MediaList.FindItemByData(current);
  if (previous < 0) return;
  if (IsTwoSidedOn(c) && In(kOneSidedMedia, type)) {
    // The refusal names the media: its name, then why and what to do.
    ShowMediaWarning(o->Page, type);
    SendMessageW(o->MediaList.Window(), CB_SETCURSEL, (WPARAM)previous, 0);
    // The list is locked without touching MediaEnabled, so the next RefreshPaperPage decides again
    // from that field whether it opens.
    o->MediaList.Enable(false);
    return;
  }
  WriteUntitledName(c);
  NotifyChanged(o->Page);
  DEVMODEW& dm = Std(c);
  INT32 allowed;
  if (type != kPlainPaper) {
    // Two-sided printing ends in both of the fields that can hold it.
    dm.dmDuplex = DMDUP_SIMPLEX;
    if (Priv(c).Duplex == 5) Priv(c).Duplex = 1;
    allowed = 0;
    ForceManualSource(o, c);
    dm.dmDefaultSource = 4;
  } else {
    allowed = PaperAllowsTwoSided(dm.dmPaperSize) ? 1 : 0;
    // Going back to plain paper frees the source just when the paper has no restriction of its
    // own; with an envelope that is manual-only the lock stays.
    if (PaperAllowsEverySource(dm.dmPaperSize)) FreeSource(o);
  }
  SetBasicTwoSidedAllowed(allowed);
  dm.dmMediaType = type;
  NotifyChanged(o->Page);
}

// SourceTray and dmDefaultSource describe the same choice and are changed together.
void OnSourceTrayChange(PaperPageObject* o) {
  DriverUiContext* c = o->Context();
  LPARAM value = SelectedData(o->SourceList);
  if (!c || value < 0 || (SHORT)value == Priv(c).SourceTray) return;
  WriteUntitledName(c);
  Priv(c).SourceTray = (SHORT)value;
  SourceTrayToDefaultSource((SHORT)value, c);
  InvalidateRect(o->SourceList.Window(), nullptr, TRUE);
  NotifyChanged(o->Page);
}

void OnFeedOrient(PaperPageObject* o, int id) {
  DriverUiContext* c = o->Context();
  if (!c) return;
  const SHORT value = id == kFeedShort ? 1 : 2;
  SHORT current = Priv(c).FeedOrient;
  if (current == value) return;
  WriteUntitledName(c);
  o->FeedGroup.CheckOnly(id);
  Priv(c).FeedOrient = value;
  NotifyChanged(o->Page);
}

// Nothing is written or notified when the four settings already have their default values; the
// focus still returns to the button.
void RestorePaperDefaults(PaperPageObject* o) {
  DriverUiContext* c = o->Context();
  if (!c) return;
  DEVMODEW& d = Std(c);
  PrivateDevmode& p = Priv(c);
  const SHORT paper = CountryPaper();
  bool changed = p.SourceTray != 0 || d.dmMediaType != kPlainPaper || p.FeedOrient != 1 || d.dmPaperSize != paper;
  if (changed) {
    // Index 0 has to be plain paper in MediaNameTable, because the devmode gets kPlainPaper
    // without reading the item's data.
    SendMessageW(o->MediaList.Window(), CB_SETCURSEL, 0, 0);
    d.dmMediaType = kPlainPaper;
    NotifyChanged(o->Page);
    SendMessageW(o->PaperList.Window(), CB_SETCURSEL, paper == 9 ? 1 : 0, 0);
    d.dmPaperSize = paper;
    NotifyChanged(o->Page);
    SendMessageW(o->SourceList.Window(), CB_SETCURSEL, 0, 0);
    // Both possible default papers go with plain paper here, so the source is freed directly.
    // SourceTray and dmDefaultSource must be written separately, as FreeSource leaves them alone.
    FreeSource(o);
    p.SourceTray = 0;
    d.dmDefaultSource = 7;
    NotifyChanged(o->Page);
    p.FeedOrient = 1;
    // Needs the new dmPaperSize from above: neither default paper is A5, so the feed buttons end
    // up locked on the short edge.
    RefreshFeedOrient(o);
    NotifyChanged(o->Page);
    SetBasicTwoSidedAllowed(1);
  }
  SetFocus(GetDlgItem(o->Page, kDefaults));
}

// The dialog is modal, and the saved sizes may differ when it closes. The refill drops the
// selection and the refresh restores it, or picks the country's paper if the selected size is
// gone.
void RunCustomPaperDialog(PaperPageObject* o) {
  DriverUiContext* c = o->Context();
  if (!c) return;
  DialogBoxParamW(c->LanguageModule, MAKEINTRESOURCEW(657), o->Page, &CustomPaperDialogProc,
                  reinterpret_cast<LPARAM>(c));
  FillPaperSizeList(o);
  RefreshPaperPage(o);
  NotifyChanged(o->Page);
}

// Composes the text from the current settings each time a tooltip asks for it. The text stays
// empty when the reason for the icon doesn't apply.
void ToolTipText(DriverUiContext* c, int icon, WCHAR (&text)[1024]) {
  text[0] = 0;
  HMODULE m = c->LanguageModule;
  DEVMODEW& d = Std(c);
  PrivateDevmode& p = Priv(c);
  if (icon == kIconMedia) {
    if (d.dmDuplex != DMDUP_SIMPLEX || p.DuplexPrompt == 1 || IsManualDuplexOn(c))
      LoadUiString(m, p.DuplexPrompt == 1 ? 6009 : 5030, text, 1024);
  } else if (icon == kIconSource) {
    // Media and paper can each force the manual source. If both do, the result is string 5033, the
    // separator 408 and string 5050 in one tip; otherwise just the one that applies.
    const bool envelope = In(kEnvelopeTipPapers, d.dmPaperSize);
    if (d.dmMediaType == kPlainPaper) {
      if (envelope) LoadUiString(m, 5050, text, 1024);
    } else {
      LoadUiString(m, 5033, text, 1024);
      if (envelope) {
        WCHAR part[1024];
        LoadUiString(m, 408, part, 1024);
        StringCchCatW(text, 1024, part);
        LoadUiString(m, 5050, part, 1024);
        StringCchCatW(text, 1024, part);
      }
    }
  } else if (icon == kIconFeed) {
    if (d.dmPaperSize != kA5) LoadUiString(m, 2069, text, 1024);
  }
}

constexpr LabelText kLabels[] = {{1401, 4013}, {1400, 1001}, {1028, 1008}, {1402, 4016}, {1403, 4012},
                                 {1030, 1003}, {1240, 4014}, {1125, 4015}, {1407, 406},  {1064, 1011}};

void FillFixedLists(PaperPageObject* o, HMODULE m) {
  WCHAR text[256];
  SendMessageW(o->MediaList.Window(), CB_RESETCONTENT, 0, 0);
  for (const MediaName& e : MediaNameTable) {
    LoadUiString(m, e.stringId, text, 256);
    AddItem(o->MediaList, text, (LPARAM)e.mediaCode);
  }
  SendMessageW(o->SourceList.Window(), CB_RESETCONTENT, 0, 0);
  for (const SourceEntry& e : kSources) {
    LoadUiString(m, e.name, text, 256);
    AddItem(o->SourceList, text, e.tray);
  }
}

// Binds the shared page object to this window. If the custom paper file fails its check, Page
// stays null, and the command handler and PSN_SETACTIVE then ignore the page.
void InitPaperPage(HWND page) {
  DriverUiContext* c = PageContext(page);
  PaperPageObject* o = GetPaperPageObject();
  if (!c || !o) return;
  SetDialogTexts(page, c->LanguageModule, 216, kLabels, ARRAYSIZE(kLabels));
  CustomPaperStore store;
  if (!store.CheckFile()) {
    ShowPageBoxText(page, u"Initialize paper error.", u"Paper", MB_ICONERROR | MB_OK);
    o->Page = nullptr;
    return;
  }
  SetClassLongPtrW(page, GCL_HCURSOR, 0);
  // Set before the first PSN_SETACTIVE arrives, so the page isn't refreshed a second time right
  // after this function has done it.
  c->ActivePage = 2;
  // From here on Context() works; the fill and refresh steps below return at once without it.
  o->Page = page;
  o->PaperList.Attach(page, kPaperList);
  o->MediaList.Attach(page, kMediaList);
  o->SourceList.Attach(page, kSourceList);
  FillFixedLists(o, c->LanguageModule);
  o->FeedShort.Attach(page, kFeedShort);
  o->FeedLong.Attach(page, kFeedLong);
  // Starts from an empty group so that initializing the same object again does not add the buttons
  // twice.
  o->FeedGroup = ControlList();
  o->FeedGroup.Attach(page, kFeedShort);
  o->FeedGroup.Add(&o->FeedShort);
  o->FeedGroup.Add(&o->FeedLong);
  o->FeedGroup.EnableAll(false);
  o->FeedGroup.CheckOnly(kFeedShort);
  for (auto [icon, tip] : {std::pair{kIconMedia, &o->MediaTip}, std::pair{kIconSource, &o->SourceTip},
                           std::pair{kIconFeed, &o->FeedTip}}) {
    ShowInfoIcon(page, icon);
    *tip = CreateInfoToolTip(page, icon);
  }
  FillPaperSizeList(o);
  RefreshPaperPage(o);
}

// Messages that arrive before the page is bound, such as those sent while the dialog is being
// created, fail the Page test and change nothing.
void OnPaperPageCommand(HWND page, int id, UINT code) {
  PaperPageObject* o = GetPaperPageObject();
  if (!o || o->Page != page) return;
  switch (id) {
    case kPaperList:
      if (code == CBN_SELCHANGE) OnPaperSizeChange(o);
      break;
    case kMediaList:
      if (code == CBN_SELCHANGE) OnMediaTypeChange(o);
      break;
    case kSourceList:
      if (code == CBN_SELCHANGE) OnSourceTrayChange(o);
      break;
    case kFeedShort:
    case kFeedLong:
      if (code == BN_CLICKED) OnFeedOrient(o, id);
      break;
    case kCustomButton:
      if (code == BN_CLICKED) RunCustomPaperDialog(o);
      break;
    case kDefaults:
      if (code == BN_CLICKED) RestorePaperDefaults(o);
      break;
    default: break;
  }
}

LRESULT OnPaperPageNotify(HWND page, NMHDR* header) {
  DriverUiContext* c = PageContext(page);
  PaperPageObject* o = GetPaperPageObject();
  if (!header) return 0;
  switch (header->code) {
    case TTN_GETDISPINFOW:
      AnswerToolTip(header, [c](int icon, WCHAR (&text)[1024]) {
        if (c) ToolTipText(c, icon, text);
      });
      return 0;
    // Other pages work on the same devmode, so returning from one of them reloads the controls.
    // ActivePage tells such a return from a page that is already current.
    case PSN_SETACTIVE:
      // A page left unbound by a settings file it could not use stays as it is.
      if (c && o && o->Page == page && c->ActivePage != 2) {
        RefreshPaperPage(o);
        c->ActivePage = 2;
      }
      return 0;
    case PSN_APPLY: return ApplyDocumentSettings(page, c);
    case PSN_RESET:
      if (c) c->Applied = 0;
      return 0;
    case PSN_HELP: return ShowPageHelp(page, kPageHelpContext);
    default: return 0;
  }
}

void DrawPaperPicture(HWND page, DRAWITEMSTRUCT* item) {
  DriverUiContext* c = PageContext(page);
  // Owner-drawn combo boxes send the same message and are not pictures, so they are left out.
  if (!c || !item || item->CtlType == ODT_COMBOBOX) return;
  int bitmap = 0;
  if (item->CtlID == kPicturePaper) bitmap = 119;
  else if (item->CtlID == kPictureQuality) bitmap = Priv(c).ImageAdjustMode != 0 ? 0 : 120;
  else if (item->CtlID == kPictureSource) bitmap = 901;
  DrawResourceBitmapCentred(item->hDC, c->BitmapModule, bitmap, item->rcItem);
}

constexpr HelpEntry kHelp[] = {{1404, 1157}, {1009, 1157}, {1407, 1157}, {1393, 1158},
                               {1240, 1158}, {1125, 1158}, {1064, 2002}};

}  // namespace

INT_PTR CALLBACK PaperPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      INT_PTR result = TRUE;
      HandleCommonPageMessage(page, msg, wParam, lParam, &result);
      InitPaperPage(page);
      return TRUE;
    }
    case WM_COMMAND: OnPaperPageCommand(page, LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_NOTIFY: return OnPaperPageNotify(page, reinterpret_cast<NMHDR*>(lParam));
    case WM_DRAWITEM: DrawPaperPicture(page, reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_HELP:
      ShowControlHelp(page, lParam, kHelp, ARRAYSIZE(kHelp));
      return 0;
    case WM_SHOWWINDOW: {
      DriverUiContext* c = PageContext(page);
      // Without permission the button for the defaults is disabled each time the page is shown or
      // hidden.
      if (c && c->NoPermission)
        if (HWND w = GetDlgItem(page, kDefaults)) EnableWindow(w, FALSE);
      return 0;
    }
    default: return 0;
  }
}
