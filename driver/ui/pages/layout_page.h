// The Layout page's object: its control wrappers, one per thread.
#pragma once

#include <windows.h>

#include "controls.h"
#include "scoped_object.h"

class LayoutPageObject : public ScopedObject {
 public:
  HWND Page = nullptr;
  IntegerEdit ScaleEdit;  // 1025, 25 to 400
  Control NupList;        // 1044, item data: MultipleUp
  Control OrderList;      // 1046, item data: PageOrder (0 for the two-page orders)
  Control BorderList;     // 1393, item data: PageBorder
  ControlList OrientGroup;
  ControlGroup Portrait, Landscape;  // 1125, 1240
  HWND ScaleTip = nullptr;           // icon 1452
};

// Puts the devmode into the page's controls.
void RefreshLayoutPage(LayoutPageObject* object);
// The layout options that follow pages per sheet `nup`.
void EnableNupControls(LayoutPageObject* object, int nup);
// The bitmap of the layout preview for the devmode of `page`.
int LayoutPreviewBitmap(HWND page);
