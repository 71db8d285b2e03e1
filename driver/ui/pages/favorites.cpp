// Favorites in the Basic page's favorites box, and the settings snapshot.
#include "favorites.h"

#include <prsht.h>
#include <strsafe.h>

#include <cstring>
#include <memory>

#include "basic_page.h"
#include "devmode_std.h"
#include "page_framework.h"
#include "settings_store.h"
#include "ui_strings.h"

namespace {

// Moves named sets of settings between the favorites store, the working devmode and the text of
// the favorites box, and tells when settings differ from a remembered state. InitFavorites settles
// the default entry and FillFavoritesList fills the box; box notifications then come through
// OnFavoriteBoxCommand, and a pick loads the stored set straight into the page's context. A name
// has a stored form and a shown form, so box text passes through StoredFavoriteName before it is
// looked up, and stored names pass through ShownFavoriteEntry on the way to the box. A settings
// snapshot points into the context's devmode, so that context must outlive it or be replaced by a
// refresh.
constexpr UINT kStringDefaultFavorite = 202;
constexpr UINT kStringStandardPaperFavorite = 4011;
constexpr UINT kStringUntitled = 5005;
constexpr int kFavoriteNameChars = 16;

// The ids tie this table to LiveField: a key added here needs a case there, or a branch of its own
// as the watermark has. The array size is fixed by kSnapshotKeyCount, which has to grow with it.
const SnapshotKey kSnapshotKeys[kSnapshotKeyCount] = {
    {0, "option_scale"},        {1, "option_papersize"},   {2, "option_paperwidth"}, {3, "option_paperheight"},
    {4, "option_duplex"},       {5, "option_copies"},      {6, "option_collect"},    {7, "option_Opposite"},
    {8, "option_resolution"},   {9, "option_papermidea"},  {10, "option_source"},    {11, "option_feedOrient"},
    {12, "option_watermark"},   {13, "option_nup"},        {14, "option_border"},    {15, "option_order"},
    {16, "option_ImgOrient"},   {17, "option_negative"},   {18, "option_tonerSaving"}, {19, "option_rotate180"},
    {20, "option_mirror"},      {21, "option_Thickness"},
};

// Where key `id` lives in the context; null for the watermark key.
SHORT* LiveField(DriverUiContext* c, INT32 id) {
  DEVMODEW& d = c->workingDevmode.dmPublic;
  PrivateDevmode& p = c->workingDevmode.dmPrivate;
  switch (id) {
    case 0: return &p.ScalePercent;
    case 1: return &d.dmPaperSize;
    case 2: return &d.dmPaperWidth;
    case 3: return &d.dmPaperLength;
    case 4: return &d.dmDuplex;
    case 5: return &d.dmCopies;
    case 6: return &d.dmCollate;
    case 7: return &p.ReverseOrder;
    case 8: return &d.dmPrintQuality;
    case 9: return reinterpret_cast<SHORT*>(&d.dmMediaType);  // the low 16 bits (little-endian)
    case 10: return &p.SourceTray;
    case 11: return &p.FeedOrient;
    case 13: return &p.MultipleUp;
    case 14: return &p.PageBorder;
    case 15: return &p.PageOrder;
    case 16: return &d.dmOrientation;
    case 17: return &p.Negative;
    case 18: return &p.TonerSavingMode;
    case 19: return &p.Rotate180;
    case 20: return &p.Mirror;
    case 21: return &p.Thickness;
    // HoldsFavoriteSettings dereferences the result without a test, so it must skip a key that
    // ends up here.
    default: return nullptr;
  }
}

// A store held for one operation.
class HeldFavoriteStore {
 public:
  // The allocation does not throw. When it fails the object stays null, and users have to test the
  // store as a bool before the first ->.
  HeldFavoriteStore() {
    holder_.object = new (std::nothrow) StoreObject();
    AddSharedRef(holder_);
  }
  ~HeldFavoriteStore() { ReleaseSharedRef(holder_); }
  FavoriteStore* operator->() { return get(); }
  // Casts and dereferences without a null check, which is why the bool test has to come first.
  FavoriteStore* get() { return &static_cast<StoreObject*>(holder_.object)->store; }
  explicit operator bool() const { return holder_.object != nullptr; }

 private:
  struct StoreObject : ScopedObject {
    FavoriteStore store;
  };
  SharedRef holder_;
};

using NameTablePtr = std::unique_ptr<NameTable, void (*)(NameTable*)>;
// The deleter is bound here, so an early return frees the table. A null from CreateNameTable is
// kept as null and the deleter is not run for it.
NameTablePtr NewNameTable() { return NameTablePtr(CreateNameTable(), FreeNameTable); }

// A scratch context with a devmode of its own for loads that must not touch the page's.
std::unique_ptr<DriverUiContext> ScratchContext(const DriverUiContext* from) {
  auto scratch = std::make_unique<DriverUiContext>();
  *scratch = *from;
  // The assignment above copies pointer members as they are, so this has to run before the copy is
  // used as a context of its own.
  AimContextParts(scratch.get());
  return scratch;
}

// Case counts: "Draft" and "draft" are two names. lstrcmpW compares by the user's locale, not code
// by code.
bool SameText(const WCHAR* a, const WCHAR* b) { return lstrcmpW(a, b) == 0; }

// Gives the module's own text or nothing, with no fallback. The null test matters because
// LoadStringW with a null module would read the strings of the running program instead.
void LoadString259(HMODULE module, UINT id, WCHAR (&out)[260]) {
  out[0] = 0;
  if (module) LoadStringW(module, id, out, 260);
}

void BoxText(const BasicPageObject* o, WCHAR (&text)[256]) {
  text[0] = 0;
  if (o->FavoritesBox.Window()) GetWindowTextW(o->FavoritesBox.Window(), text, 256);
}

// Setting the text alone would leave the caret at the start. An empty selection at the end moves
// it: for a text of 5 characters both halves of the LPARAM are 5.
void SetBoxTextCaretAtEnd(const BasicPageObject* o, const WCHAR* text) {
  HWND box = o->FavoritesBox.Window();
  if (!box) return;
  SetWindowTextW(box, text);
  int n = lstrlenW(text);
  SendMessageW(box, CB_SETEDITSEL, 0, MAKELPARAM(n, n));
}

// Tells the property sheet, the page's parent, that the page has unsaved changes, which enables
// its Apply button.
void Changed(const BasicPageObject* o) { SendMessageW(GetParent(o->Page), PSM_CHANGED, (WPARAM)o->Page, 0); }

bool DefaultPaperIsA4() { return IsMetricCountry(); }

// The name is taken from the devmode in the process's context, not from string 202, so the two can
// differ and callers compare with both. It stays empty when that context cannot be copied.
void DefaultFavoriteName(WCHAR (&out)[260]) {
  out[0] = 0;
  auto defaults = std::make_unique<DriverUiContext>();
  if (CopyProcessUiContext(defaults.get()))
    StringCchCopyW(out, 260, defaults->workingDevmode.dmPrivate.FavoriteName);
}

HMODULE ModuleOf(const DriverUiContext* c) { return c ? c->LanguageModule : nullptr; }

// A name string as it is stored (its own text, empty when missing) and as it
// is shown (with the fallback text when missing).
struct NameTexts {
  WCHAR own[260];
  WCHAR shown[260];
};

// An empty `own` beside a filled `shown` is how callers recognise a string that the module lacks.
void LoadNameTexts(HMODULE module, UINT id, NameTexts* texts) {
  LoadString259(module, id, texts->own);
  LoadUiString(module, id, texts->shown, 260);
}

// True when the context's settings have the values of the stored favorite
// `name` that the settings snapshot compares.
bool HoldsFavoriteSettings(DriverUiContext* c, const WCHAR* name) {
  HeldFavoriteStore store;
  if (!store || !c) return false;
  auto stored = ScratchContext(c);
  if (!store->Load(name, stored.get(), sizeof(DriverUiContext))) return false;
  for (const SnapshotKey& key : kSnapshotKeys) {
    // The watermark has no SHORT field, so LiveField returns null for it; the whole record is
    // compared after the loop instead.
    if (key.id == kSnapshotWatermarkKey) continue;
    if (*LiveField(c, key.id) != *LiveField(stored.get(), key.id)) return false;
  }
  return memcmp(&c->workingDevmode.dmPrivate.WatermarkData, &stored->workingDevmode.dmPrivate.WatermarkData,
                sizeof(WatermarkRecord)) == 0;
}

// Where the default favorite was kept under no name (saved while the module
// lacked string 202) or under the fallback text that older versions stored,
// that entry takes the default favorite's name `def` in its place; when the
// store already holds the default favorite under `def`, the other one goes.
void SettleDefaultFavoriteEntry(FavoriteStore* store, const DriverUiContext* c, const WCHAR* def) {
  NameTexts texts;
  LoadNameTexts(ModuleOf(c), kStringDefaultFavorite, &texts);
  // Only a name that is the module's own text takes the entry over.
  if (!SameText(def, texts.own)) return;
  // At most one of the two old names is acted on. If string 202 is "Default", there is no fallback
  // and an entry under the empty name becomes "Default". If the string is missing, `def` is empty
  // too, so the empty name is skipped and an entry under the fallback text becomes the empty name.
  const WCHAR* fallback = texts.own[0] ? nullptr : texts.shown;
  for (const WCHAR* old : {static_cast<const WCHAR*>(u""), fallback}) {
    // Loading with a null target and size 0 serves as a test for whether the entry exists.
    if (!old || SameText(old, def) || !store->Load(old, nullptr, 0)) continue;
    // A failure leaves the entries as they were: the default favorite is then saved anew under its name.
    if (store->Load(def, nullptr, 0))
      store->Delete(old);
    else
      store->Rename(old, def);
  }
}

// The position of `name` among the first `count` names of the table, or -1.
int ListedAt(const NameTable* names, int count, const WCHAR* name) {
  // Bounded by the table's capacity as well as by `count`, so a larger count cannot read past the
  // entries. Position 0 is a real hit, distinct from -1.
  for (int i = 0; i < count && i < kNameTableEntries; ++i)
    if (SameText(names->entries[i], name)) return i;
  return -1;
}

}  // namespace

// ---- Snapshot ---------------------------------------------------------------------------------------

SettingsSnapshot* CreateSettingsSnapshot(DriverUiContext* context) {
  // The caller owns the result and frees it with DestroySettingsSnapshot. With a null context the
  // refresh does nothing, `saved` stays empty, and the snapshot reports no change.
  auto* s = new (std::nothrow) SettingsSnapshot();
  if (!s) return nullptr;
  s->context = context;
  s->keys = kSnapshotKeys;
  s->keyCount = kSnapshotKeyCount;
  RefreshSnapshot(s, context);
  return s;
}

// Stores both the present values and pointers to the fields they came from, so later edits to the
// devmode are seen without another call. A null context leaves the former pointers and values in
// place.
void RefreshSnapshot(SettingsSnapshot* s, DriverUiContext* context) {
  if (!s || !context) return;
  s->context = context;
  for (int i = 0; i < s->keyCount; ++i) {
    INT32 id = s->keys[i].id;
    SHORT* field = id == kSnapshotWatermarkKey ? nullptr : LiveField(context, id);
    // The watermark key is entered too, with value 0 and no live field, because IsSnapshotChanged
    // compares the watermark record when it meets this id in `saved`.
    s->saved[id] = field ? *field : 0;
    s->live[id] = field;
  }
  s->liveWatermark = &context->workingDevmode.dmPrivate.WatermarkData;
  memcpy(s->watermarkCopy, s->liveWatermark, sizeof(s->watermarkCopy));
}

// Compares values, not edits: with 1 copy saved, setting 3 counts as a change and going back to 1
// clears it. A null snapshot counts as unchanged.
bool IsSnapshotChanged(const SettingsSnapshot* s) {
  if (!s) return false;
  for (const auto& [id, saved] : s->saved) {
    if (id == kSnapshotWatermarkKey) {
      if (s->liveWatermark && memcmp(s->watermarkCopy, s->liveWatermark, sizeof(s->watermarkCopy)) != 0) return true;
      continue;
    }
    auto it = s->live.find(id);
    if (it != s->live.end() && it->second && *it->second != saved) return true;
  }
  return false;
}

void DestroySettingsSnapshot(SettingsSnapshot* snapshot) { delete snapshot; }

// Page 0 means that no page is being tracked yet, so the call takes a new baseline. Otherwise the
// baseline stays and `context` is not used. With the tracker on page 2, a change gives 4 when
// asked for page 2 and 1 when asked for page 3; without a change the answers are 8 and 2. The
// tracker owns the snapshot and frees it in its destructor.
int CheckSettingsChanged(ChangeTracker* tracker, int page, DriverUiContext* context) {
  if (!tracker) return 0;
  if (tracker->page == 0) {
    if (!tracker->snapshot)
      tracker->snapshot = CreateSettingsSnapshot(context);
    else
      RefreshSnapshot(tracker->snapshot, context);
    return 0;
  }
  bool changed = IsSnapshotChanged(tracker->snapshot);
  if (page == tracker->page) return changed ? 4 : 8;
  return changed ? 1 : 2;
}

// ---- Names ------------------------------------------------------------------------------------------

// Names of strings 202 and 5005 are stored as the module's own texts: a
// string the module lacks is stored as the empty name and shown as its
// fallback text, so that a text meant for the eye never reaches a devmode or
// the settings file.
void StoredFavoriteName(const DriverUiContext* c, const WCHAR* shown, WCHAR (&out)[260]) {
  out[0] = 0;
  if (!shown) return;
  for (UINT id : {kStringDefaultFavorite, kStringUntitled}) {
    NameTexts texts;
    LoadNameTexts(ModuleOf(c), id, &texts);
    // Only a missing string is mapped to the empty name. If the module has its own text for the
    // id, that text is stored unchanged, even when the box shows the same words.
    if (!texts.own[0] && SameText(shown, texts.shown)) return;
  }
  StringCchCopyW(out, 260, shown);
}

void ShownFavoriteEntry(const DriverUiContext* c, const WCHAR* stored, WCHAR (&out)[260]) {
  NameTexts texts;
  LoadNameTexts(ModuleOf(c), kStringDefaultFavorite, &texts);
  // A non-empty name is shown as it is. An empty one gets the fallback text only if string 202 is
  // missing; when the module has the string, the empty name does not stand for the default
  // favorite and stays empty.
  StringCchCopyW(out, 260, stored && stored[0] ? stored : texts.own[0] ? u"" : texts.shown);
}

int ShownDevmodeFavorite(BasicPageObject* o, WCHAR (&shown)[260]) {
  shown[0] = 0;
  DriverUiContext* c = o ? o->Context() : nullptr;
  if (!c) return -1;
  WCHAR stored[260];
  StoredFavoriteName(c, c->workingDevmode.dmPrivate.FavoriteName, stored);
  WCHAR untitled[260];
  LoadStoredUntitledName(untitled, c);
  NameTexts def;
  LoadNameTexts(ModuleOf(c), kStringDefaultFavorite, &def);
  // Without strings 202 and 5005 the default favorite and unsaved settings
  // are both kept as the empty name. The devmode carries its settings either
  // way, so they decide: the empty name is the default favorite while the
  // settings are that favorite's, and unsaved settings once they differ.
  const bool emptyMark = !stored[0] && !untitled[0] && (def.own[0] || !HoldsFavoriteSettings(c, u""));
  int at = -1;
  WCHAR entry[260];
  ShownFavoriteEntry(c, stored, entry);
  // The search is skipped for unsaved settings kept as the empty name, since the fallback text of
  // the default favorite would otherwise be found. With both strings missing and the settings
  // changed, `at` stays -1 and the untitled text is shown; with the default's settings intact, the
  // default entry is found and its position returned.
  if (!emptyMark) at = o->FavoritesBox.FindItemByText(entry);
  if (at >= 0)
    StringCchCopyW(shown, 260, entry);
  else if (SameText(stored, untitled))
    LoadUntitledName(shown, c);
  else
    StringCchCopyW(shown, 260, stored);
  return at;
}

bool IsSavableFavoriteName(const DriverUiContext* context, const WCHAR* name) {
  HMODULE module = context ? context->LanguageModule : nullptr;
  WCHAR refused[260];
  // Saving over the default favorite would put the user's settings where
  // the driver's defaults belong and move them from the first place.
  for (UINT id : {kStringStandardPaperFavorite, kStringUntitled, kStringDefaultFavorite}) {
    LoadString259(module, id, refused);
    // A string the module lacks loads as empty and must not refuse anything. An empty `name`
    // therefore passes this function, so callers deal with it beforehand.
    if (refused[0] && SameText(name, refused)) return false;
  }
  WCHAR def[260];
  DefaultFavoriteName(def);
  if (def[0] && SameText(name, def)) return false;
  return true;
}

void MarkSettingsUntitled(BasicPageObject* o) {
  if (!o) return;
  WCHAR text[256];
  BoxText(o, text);
  WCHAR untitled[260];
  LoadUntitledName(untitled, o->Context());
  // Nothing is left to do once the box shows the untitled text, so repeated calls on further edits
  // end here.
  if (SameText(text, untitled)) return;
  o->SaveButton.Enable(false);
  o->DeleteButton.Enable(false);
  SetBoxTextCaretAtEnd(o, untitled);
  // Kept in step with the box, because OnFavoriteKillFocus puts LastName back when the user leaves
  // the box empty.
  StringCchCopyW(o->LastName, 260, untitled);
  WriteUntitledFavoriteName(o->Context(), 255);
}

// ---- Initialisation and listing ---------------------------------------------------------------------

void InitFavorites(BasicPageObject*, DriverUiContext* context) {
  HeldFavoriteStore store;
  if (!store || !context) return;
  PrivateDevmode& p = context->workingDevmode.dmPrivate;
  DEVMODEW& d = context->workingDevmode.dmPublic;
  WCHAR def[260];
  DefaultFavoriteName(def);
  const SHORT defaultPaper = DefaultPaperIsA4() ? DMPAPER_A4 : DMPAPER_LETTER;
  WCHAR untitled[260];
  LoadStoredUntitledName(untitled, context);
  // A fallback text that an older devmode carries is taken for the name it stood for.
  WCHAR name[260];
  StoredFavoriteName(context, p.FavoriteName, name);
  StringCchCopyW(p.FavoriteName, 256, name);
  // The default name is kept only while paper size, two-sided printing and paper source are still
  // the default ones. A devmode with the default name and two-sided printing on becomes untitled,
  // so its settings are not taken for the defaults.
  if (SameText(p.FavoriteName, def) &&
      (d.dmPaperSize != defaultPaper || IsTwoSidedOn(context) || d.dmDefaultSource != 7))
    StringCchCopyW(p.FavoriteName, 256, untitled);
  // Has to come before the load below: an entry still under its old name would not be found, and a
  // second default favorite would be saved beside it.
  SettleDefaultFavoriteEntry(store.get(), context, def);
  auto scratch = ScratchContext(context);
  if (!store->Load(def, scratch.get(), sizeof(DriverUiContext))) {
    auto defaults = std::make_unique<DriverUiContext>();
    // The default entry is filled from the process's context, not from `context`, whose settings
    // the user may already have changed.
    if (CopyProcessUiContext(defaults.get())) store->Save(def, defaults.get(), sizeof(DriverUiContext));
  }
  // The load into the scratch context only asks whether the name is stored. Unsaved settings are
  // not given an entry, and the save comes last so that it runs just for a new, real name. Cutting
  // the name afterwards keeps the devmode equal to the listed entry; a shorter name ends before
  // that position and is unaffected.
  if (!store->Load(p.FavoriteName, scratch.get(), sizeof(DriverUiContext)) && !SameText(p.FavoriteName, untitled) &&
      store->Save(p.FavoriteName, context, sizeof(DriverUiContext))) {
    // The store keeps 31 characters: the name becomes the one it lists.
    p.FavoriteName[kStoreNameKeptChars] = 0;
  }
}

void FillFavoritesList(BasicPageObject* o) {
  DriverUiContext* c = o->Context();
  HeldFavoriteStore store;
  if (!store || !c || !EnsureFavoriteNodes()) return;
  int count = store->CountNames();
  // An empty store gets the working settings as its first entry, so the list has one line. A name
  // that is too long or a failed save leaves the box untouched.
  if (count == 0) {
    const WCHAR* name = c->workingDevmode.dmPrivate.FavoriteName;
    if (lstrlenW(name) > kStoreNameMaxChars) return;
    if (!store->Save(name, c, sizeof(DriverUiContext))) return;
    store->SaveCurrent(name, c);
    count = 1;
  }
  NameTablePtr names = NewNameTable();
  if (!names || store->ListNames(names.get(), count) != count) return;
  HWND box = o->FavoritesBox.Window();
  // Cleared only after the names were read in full, so a failed listing keeps the old entries on
  // screen.
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) {
    WCHAR shown[260];
    ShownFavoriteEntry(c, names->entries[i], shown);
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown));
  }
  // Selects no entry and empties the edit field.
  SendMessageW(box, CB_SETCURSEL, (WPARAM)-1, 0);
}

// ---- Box notifications ------------------------------------------------------------------------------

namespace {

void OnFavoriteSelected(BasicPageObject* o) {
  DriverUiContext* c = o->Context();
  // Set before anything can fail, so that a closing list which finds it set does not put the
  // former text back.
  o->SelectionMade = 1;
  WCHAR name[kControlTextChars];
  if (o->FavoritesBox.GetSelectedText(name) < 0 || !c) {
    o->SaveButton.Enable(false);
    return;
  }
  TrimBlanks(name);
  if (!name[0]) {
    ShowPageBox(o->Page, c, 2064, 2060, MB_OK);
    return;
  }
  PrivateDevmode& p = c->workingDevmode.dmPrivate;
  DEVMODEW& d = c->workingDevmode.dmPublic;
  WCHAR stored[260];
  StoredFavoriteName(c, name, stored);
  // Picking the current favorite again still goes on to the load below, which returns edited
  // settings to their stored values.
  if (SameText(stored, p.FavoriteName)) {
    o->SaveButton.Enable(false);
    if (SameText(o->LastName, name)) o->DeleteButton.Enable(true);
    StringCchCopyW(o->LastName, 260, name);
  }
  HeldFavoriteStore store;
  if (!store || !store->Load(stored, c, sizeof(DriverUiContext))) {
    ShowPageBox(o->Page, c, 2062, 2060, MB_OK);
    return;
  }
  // Written after the load, because the load fills the same context that holds the name.
  StringCchCopyW(p.FavoriteName, 256, stored);
  const SHORT defaultPaper = DefaultPaperIsA4() ? DMPAPER_A4 : DMPAPER_LETTER;
  // Codes above 287 are looked up among the custom papers, which may have changed since the
  // favorite was saved. If a favorite asks for code 300 and no custom paper has it, the paper
  // becomes A4 or Letter.
  if (d.dmPaperSize > 287) {
    CustomPaperEntry papers[16];
    int n = LoadAllCustomPapers(papers);
    bool found = false;
    for (int i = 0; i < n && !found; ++i) found = papers[i].PaperCode == d.dmPaperSize;
    if (!found) d.dmPaperSize = defaultPaper;
  }
  std::vector<WatermarkRecord> marks;
  if (LoadAllWatermarks(&marks) > 0) {
    bool found = false;
    for (const WatermarkRecord& m : marks) found = found || m.Index == p.WatermarkData.Index;
    // A favorite whose watermark is no longer listed takes the first listed one. When no watermark
    // can be loaded, the record stays as it was.
    if (!found) SetPrivateField(c, "WatermarkData", &marks.front(), (INT32)sizeof(WatermarkRecord));
  }
  RefreshBasicPage(o);
  StringCchCopyW(o->LastName, 260, name);
  WCHAR standard[260];
  LoadUiString(c->LanguageModule, kStringStandardPaperFavorite, standard, 260);
  if (SameText(name, standard)) {
    bool a4 = DefaultPaperIsA4();
    d.dmPaperSize = a4 ? DMPAPER_A4 : DMPAPER_LETTER;
    // Sizes are in tenths of a millimetre, as DEVMODE has them: 2100 by 2970 is A4 (210 x 297 mm),
    // 2159 by 2794 is Letter (215.9 x 279.4 mm).
    d.dmPaperWidth = a4 ? 2100 : 2159;
    d.dmPaperLength = a4 ? 2970 : 2794;
    o->DeleteButton.Enable(false);
  }
  o->SaveButton.Enable(false);
  Changed(o);
}

void OnFavoriteEditChange(BasicPageObject* o) {
  DriverUiContext* c = o->Context();
  WCHAR text[256];
  BoxText(o, text);
  TrimBlanks(text);
  if (!text[0]) {
    o->SaveButton.Enable(false);
  } else if (!IsValidSettingName(text)) {
    // Read again because `text` has been trimmed; stripping the raw text keeps the blanks the user
    // typed.
    WCHAR raw[256];
    BoxText(o, raw);
    StripForbiddenChars(raw);
    SetBoxTextCaretAtEnd(o, raw);
    return;
  } else if (!IsSavableFavoriteName(c, text)) {
    o->SaveButton.Enable(false);
  } else {
    StringCchCopyW(o->LastName, 260, text);
    // LastName takes any savable name, but saving needs one of at most 16 characters: 16 enables
    // the button, 17 does not.
    o->SaveButton.Enable(lstrlenW(text) <= kFavoriteNameChars && !(c && c->NoPermission));
  }
  o->DeleteButton.Enable(false);
}

void OnFavoriteKillFocus(BasicPageObject* o) {
  WCHAR text[256];
  BoxText(o, text);
  WCHAR untitled[260];
  LoadUntitledName(untitled, o->Context());
  if (!text[0]) {
    SetBoxTextCaretAtEnd(o, o->LastName);
    // Read back so that the test below sees the restored name, which may be the untitled one.
    BoxText(o, text);
  }
  if (SameText(text, untitled)) o->SaveButton.Enable(false);
}

void OnFavoriteSelCancel(BasicPageObject* o) {
  WCHAR name[kControlTextChars];
  if (o->FavoritesBox.GetSelectedText(name) < 0) return;
  TrimBlanks(name);
  DriverUiContext* c = o->Context();
  // The entry as the box shows it: the fallback text when the string is missing.
  WCHAR def[260];
  LoadUiString(PageLanguageModule(c), kStringDefaultFavorite, def, 260);
  if (def[0] && SameText(name, def)) {
    o->SaveButton.Enable(false);
    o->DeleteButton.Enable(false);
  }
}

}  // namespace

void OnFavoriteBoxCommand(BasicPageObject* o, UINT code) {
  if (!o) return;
  DriverUiContext* c = o->Context();
  switch (code) {
    case CBN_SELCHANGE:
      OnFavoriteSelected(o);
      // The pick has changed the fields that the snapshot points to. Taking the baseline again
      // makes the loaded favorite the unchanged state.
      if (o->Tracker) RefreshSnapshot(o->Tracker->snapshot, c);
      break;
    case CBN_EDITCHANGE:
      OnFavoriteEditChange(o);
      if (o->Tracker) RefreshSnapshot(o->Tracker->snapshot, c);
      break;
    case CBN_KILLFOCUS: OnFavoriteKillFocus(o); break;
    case CBN_DROPDOWN: o->SelectionMade = 0; break;
    case CBN_CLOSEUP:
      // The flag is cleared when the list opens and set by a pick. If it is still 0, the list
      // closed without a choice, and the box goes back to the name the devmode stands for.
      if (o->SelectionMade == 0) {
        WCHAR shown[260];
        ShownDevmodeFavorite(o, shown);
        if (c) SetWindowTextW(o->FavoritesBox.Window(), shown);
        InvalidateRect(o->FavoritesBox.Window(), nullptr, TRUE);
      } else {
        o->SelectionMade = 0;
      }
      break;
    case CBN_SELENDCANCEL: OnFavoriteSelCancel(o); break;
    default: break;
  }
}

// ---- Save and delete --------------------------------------------------------------------------------

void SaveFavoriteFromBox(BasicPageObject* o) {
  DriverUiContext* c = o->Context();
  if (!c) return;
  WCHAR name[256];
  BoxText(o, name);
  TrimBlanks(name);
  if (!name[0]) {
    ShowPageBox(o->Page, c, 2062, 2000, MB_OK);
    return;
  }
  if (!IsSavableFavoriteName(c, name)) return;
  HeldFavoriteStore store;
  if (!store) return;
  int count = store->CountNames();
  if (count >= store->MaxEntries()) {
    ShowPageBox(o->Page, c, 2061, 2000, MB_OK);
    return;
  }
  HWND box = o->FavoritesBox.Window();
  if (count > 0) {
    NameTablePtr names = NewNameTable();
    if (!names || store->ListNames(names.get(), count) != count) return;
    if (NameTableContains(names.get(), name)) {
      if (ShowPageBox(o->Page, c, 2063, 2000, MB_YESNO | MB_ICONWARNING) != IDYES) return;
      const int at = o->FavoritesBox.FindItemByText(name);
      if (at >= 0) SendMessageW(box, CB_DELETESTRING, (WPARAM)at, 0);
      // The replaced line has left the box, so the insert position moves down with it. With 5
      // entries, a replacement goes in at index 4 and a new name at index 5, both the end of the
      // list.
      --count;
    }
  }
  // Set before the save so that the stored settings carry their own name. The size argument
  // includes the terminator, so a longer name is cut to kStoreNameKeptChars characters.
  StringCchCopyW(c->workingDevmode.dmPrivate.FavoriteName, kStoreNameKeptChars + 1, name);
  if (!store->Save(name, c, sizeof(DriverUiContext))) return;
  SendMessageW(box, CB_INSERTSTRING, (WPARAM)count, reinterpret_cast<LPARAM>(name));
  // Selecting by message sends no CBN_SELCHANGE, so the favorite just saved is not loaded again.
  SendMessageW(box, CB_SETCURSEL, (WPARAM)count, 0);
  o->FavoritesBox.FitDropWidth();
  o->SaveButton.Enable(false);
  o->DeleteButton.Enable(!c->NoPermission);
  Changed(o);
}

void DeleteFavoriteFromBox(BasicPageObject* o) {
  DriverUiContext* c = o->Context();
  if (!c) return;
  WCHAR name[256];
  BoxText(o, name);
  TrimBlanks(name);
  if (!name[0]) return;
  HeldFavoriteStore store;
  if (!store) return;
  int count = store->CountNames();
  // A single entry is taken to be the default favorite, so there is nothing that may be deleted.
  if (count <= 1) {
    ShowPageBoxText(o->Page, u"The default settings can not be deleted", u"Error", MB_OK);
    return;
  }
  NameTablePtr names = NewNameTable();
  if (!names || store->ListNames(names.get(), count) != count) {
    ShowPageBoxText(o->Page, u"Get setting error", u"Error", MB_OK);
    return;
  }
  // The first entry is the driver's defaults: never deleted.
  WCHAR stored[260];
  // The store is searched by the stored name and the box further down by the shown one. A name
  // that is not listed gives -1 and ends here as quietly as the first entry does.
  StoredFavoriteName(c, name, stored);
  if (ListedAt(names.get(), count, stored) <= 0) return;
  store->Delete(stored);
  HWND box = o->FavoritesBox.Window();
  const int at = o->FavoritesBox.FindItemByText(name);
  if (at >= 0) SendMessageW(box, CB_DELETESTRING, (WPARAM)at, 0);
  o->FavoritesBox.FitDropWidth();
  RefreshBasicPage(o);
  Changed(o);
}
