// UI texts by string identifier from the current resource module (the
// language module, or the installer itself when none is loaded), with the
// product headline in place of "%Text%"; the placement of a wizard page on
// its frame; and the fonts several pages share.
#pragma once

#include <afxwin.h>

// The width of every UI text buffer: 1023 characters and the terminator.
constexpr size_t kUiTextWidth = 1024;

// Fills `out` (kUiTextWidth characters, cleared by the caller) with the text
// of `id`. A missing or empty string leaves the buffer as it is; the result
// tells whether a text was found.
bool LoadUiText(UINT id, WCHAR* out);

// One control of a page and the string that is its window text.
struct ControlText {
  CWnd* control;
  int id;
};
// Sets each control's text; a missing string shows "Load String Error!".
void ApplyControlTexts(const ControlText* table, int count);

// Places `page` over control 1100 of `frame` (in the page's parent
// coordinates: the frame's client area for a child page, the screen for a
// pop-up), shows it and gives it the focus.
void PlacePageInFrame(CWnd* frame, CWnd* page);

// The three "MS Shell Dlg" fonts of the pages: 12 bold, 14 bold, 14 normal.
extern CFont g_Font12Bold;
extern CFont g_Font14Bold;
extern CFont g_Font14Normal;
void CreateSharedFonts();
void DeleteSharedFonts();
