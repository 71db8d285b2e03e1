// The Basic page's object: its control wrappers, the favorites state and the
// change tracker, one per thread (page object position 0).
#pragma once

#include <windows.h>

#include "controls.h"
#include "favorites.h"
#include "scoped_object.h"

class BasicPageObject : public ScopedObject {
 public:
  ~BasicPageObject() override { delete Tracker; }

  IntegerSpin CopiesSpin;
  IntegerEdit CopiesEdit;
  Control FavoritesBox;
  ControlList TwoSidedList;
  ControlGroup Off, LongEdge, ShortEdge, Manual;
  ControlList ResolutionList;
  ControlGroup Dpi1200, Dpi600;
  ControlGroup Collate;
  ControlGroup ReverseOrder;
  Control SaveButton;
  Control DeleteButton;
  HWND Page = nullptr;
  ChangeTracker* Tracker = nullptr;
  WCHAR LastName[260] = {};
  BYTE SelectionMade = 0;
  INT32 TwoSidedAllowed = 1;
  HWND TipTwoSided = nullptr;  // icon 1447
  HWND TipReverse = nullptr;   // icon 1448
  HWND TipCollate = nullptr;   // icon 1450

  DriverUiContext* Context() const;
};

// Puts the devmode into the page's controls.
void RefreshBasicPage(BasicPageObject* object);
