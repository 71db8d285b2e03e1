// The Watermark page and its text and bitmap watermark dialogs: what they
// share on the calling thread.
#pragma once

#include <windows.h>

#include "controls.h"
#include "devmode.h"
#include "scoped_object.h"
#include "uicontext.h"

// The page object of a thread (position 3 of its slot).
class WatermarkPageObject : public ScopedObject {
 public:
  HWND Page = nullptr;
  Control List;
};
WatermarkPageObject* GetWatermarkPageObject();

// The parameter the page opens a dialog with.
struct WatermarkDialogParam {
  BYTE edit;  // 1 edit the watermark of the devmode, 0 make a new one
  DriverUiContext* context;
};

// What the page and its dialogs share on one thread: the preview in use, and
// whether the printer is this computer's own (bitmap watermarks are offered
// only then).
struct WatermarkThreadState {
  int previewControl = 1193;
  bool printerIsLocal = true;
  WatermarkRecord working{};  // the dialogs' working watermark
};
WatermarkThreadState& WatermarkState();

INT_PTR CALLBACK TextWatermarkDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK BitmapWatermarkDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The font list cache of the text dialog, freed when the page applies or is cancelled.
void FreeFontListCache();

// The preview orientation of a context (1 portrait when it cannot be read).
int PreviewOrientation(DriverUiContext* context);
// Shows the portrait or the landscape preview of a page or dialog and returns its id.
int ShowPreviewForOrientation(HWND window, int orientation);
// Draws the page's and dialogs' owner-drawn pictures (bitmaps of the bitmap DLL).
void DrawWatermarkPicture(DriverUiContext* context, const DRAWITEMSTRUCT* item, int bitmapId, bool centred);
// The untitled name into the devmode's favorite name.
void MarkWatermarkUntitled(DriverUiContext* context);
// True when the bitmap of a bitmap watermark can be read as a BMP.
bool CanLoadWatermarkBitmap(const WCHAR* path);
// What the bitmap dialog thinks of a chosen file: 0 taken, 1 empty or not a
// BMP, 2 larger than 30 MB.
int CheckBitmapFile(const WCHAR* path);
// The bitmap dialog's test of the path at OK: 1 a drive path to a BMP whose
// ".BMP" (any case) ends it, -5 any other path, -6 not a BMP file.
int CheckBitmapPathText(const WCHAR* path);
