// Favorites (named sets of all settings in the per-user settings file) as
// the Basic page's favorites box runs them, and the settings snapshot that
// notices changes made on any page.
#pragma once

#include <windows.h>

#include <map>

#include "devmode.h"
#include "uicontext.h"

constexpr int kSnapshotKeyCount = 22;
constexpr int kSnapshotWatermarkKey = 12;

struct SnapshotKey {
  INT32 id;
  char name[32];
};

struct SettingsSnapshot {
  std::map<INT32, SHORT> saved;
  std::map<INT32, SHORT*> live;
  DriverUiContext* context = nullptr;
  BYTE watermarkCopy[sizeof(WatermarkRecord)] = {};
  const SnapshotKey* keys = nullptr;
  INT32 keyCount = 0;
  WatermarkRecord* liveWatermark = nullptr;
};

SettingsSnapshot* CreateSettingsSnapshot(DriverUiContext* context);
void RefreshSnapshot(SettingsSnapshot* snapshot, DriverUiContext* context);
bool IsSnapshotChanged(const SettingsSnapshot* snapshot);
void DestroySettingsSnapshot(SettingsSnapshot* snapshot);

class ChangeTracker {
 public:
  virtual ~ChangeTracker() { DestroySettingsSnapshot(snapshot); }
  INT32 page = 0;
  HWND window = nullptr;
  SettingsSnapshot* snapshot = nullptr;
};

// 0 (tracker's page 0: snapshot taken again), 4 or 8 (changed or not, asked
// for the tracker's own page), 1 or 2 (asked for another page).
int CheckSettingsChanged(ChangeTracker* tracker, int page, DriverUiContext* context);

class BasicPageObject;
// Favorites part of the page's initialisation: the default favorite saved
// when missing, the current name saved when it is new.
void InitFavorites(BasicPageObject* object, DriverUiContext* context);
void FillFavoritesList(BasicPageObject* object);
// The favorites box's notifications (CBN_* codes of control 1009).
void OnFavoriteBoxCommand(BasicPageObject* object, UINT code);
void SaveFavoriteFromBox(BasicPageObject* object);
void DeleteFavoriteFromBox(BasicPageObject* object);
void MarkSettingsUntitled(BasicPageObject* object);
// The name the store and the devmode keep for a name shown in the box: the
// fallback text of a missing string 202 or 5005 is the empty name.
void StoredFavoriteName(const DriverUiContext* context, const WCHAR* shown, WCHAR (&out)[260]);
// The box text of the stored favorite name `stored`.
void ShownFavoriteEntry(const DriverUiContext* context, const WCHAR* stored, WCHAR (&out)[260]);
// The box entry the devmode's FavoriteName stands for (-1 for none, as for
// the unsaved-settings name) and in `shown` the text the box shows for it.
int ShownDevmodeFavorite(BasicPageObject* object, WCHAR (&shown)[260]);
// True when `name` is one the user may save a favorite under.
bool IsSavableFavoriteName(const DriverUiContext* context, const WCHAR* name);
