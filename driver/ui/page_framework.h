// What the settings pages share: the per-thread table of page objects, the
// common apply step, the pages' activation context, and the handling every
// page has at its start and at apply.
#pragma once

#include <windows.h>
#include <prsht.h>

#include "scoped_object.h"
#include "uicontext.h"

// Positions of a thread's slot in the page object table.
enum PageObjectPosition {
  kBasicPageObject = 0,
  kPaperPageObject = 1,
  kLayoutPageObject = 2,
  kWatermarkPageObject = 3,
  kCustomPaperDialogObject = 4,
  kAdvancedDialogObject = 5,
  kTextWatermarkDialogObject = 6,
  kBitmapWatermarkDialogObject = 7,
  kPageObjectPositions = 16,
};

// The page object table: one slot of sixteen positions per thread, keyed by
// the thread's whole identifier. A position holds a page object or null.
class PageObjectTable {
 public:
  // The calling thread's object at `position` (null when empty).
  static ScopedObject* Get(int position);
  // Puts `object` at `position` of the calling thread's slot; the object
  // there before is the caller's to release.
  static void Set(int position, ScopedObject* object);
  // The calling thread's object at `position`, made with `make` when the
  // position is empty; null when it cannot be made (the next call tries again).
  template <class T>
  static T* GetOrMake(int position) {
    if (ScopedObject* o = Get(position)) return static_cast<T*>(o);
    T* made = new (std::nothrow) T();
    Set(position, made);
    return made;
  }
};

// Destroys the calling thread's page objects of positions 0 to 5 in the
// order 0, 1, 2, 3, 5, 4 and empties their positions; 6 and 7 stay.
void ReleaseThreadPages();

// The apply step of every page and of the sheet entry points: 1 when
// handled, 0 for a null context.
int ApplyDocumentSettings(HWND page, DriverUiContext* context);

// The activation context made from the manifest (resource 2) of the
// process-wide language DLL, or INVALID_HANDLE_VALUE.
HANDLE CreatePageActivationContext();
// The pages' activation context, made once per process; INVALID_HANDLE_VALUE
// when it cannot be made.
HANDLE PageActivationContext();
// Releases it at process detach.
void ReleasePageActivationContext();

// The context of a page window (kept in its DWLP_USER slot at WM_INITDIALOG).
DriverUiContext* PageContext(HWND page);
// What every page does before its own handling: at WM_INITDIALOG the
// context of the page record goes into the window; at PSN_APPLY the settings
// are applied. True when the message was handled, with *result the answer.
bool HandleCommonPageMessage(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result);

// The page procedures (each in its own file).
INT_PTR CALLBACK BasicPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PaperPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LayoutPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WatermarkPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DevicePageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
