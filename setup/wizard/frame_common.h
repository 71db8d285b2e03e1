// What the install and uninstall frames share: the second-instance
// message, the close button's images, the start checks, the background
// bitmap stretched over the client area and the icon a minimised frame shows.
#pragma once

#include <afxwin.h>

#include "pic_button.h"
#include "ui_text.h"

// When another installer runs: text 346 in a box owned by `frame` with an
// empty title, then the process ends with exit code 0.
void EndIfAlreadyRunning(HWND frame, UINT boxDirection);
// The close button's images: 12035 normal, 12034 hover and pressed; the
// button takes the normal image's size.
void SetUpFrameCloseButton(CPicButton& button);
// The start checks: administrator (text `adminText`), Windows NT (168, a
// plain box) and, for the 32-bit build, a 32-bit system (`sixtyFourText`).
// `box` shows a text with its flags for `owner`. False after the failed
// check's box.
bool CheckAdminAndNt(UINT adminText, UINT sixtyFourText, UINT boxDirection,
                     void (*box)(void* owner, UINT text, UINT flags), void* owner);

// Creates `page` from dialog `id` as a child of `frame` unless it exists,
// then places it over the page area. Null when the template cannot be made.
template <class Page, class Frame>
Page* OpenFramePage(Frame* frame, Page*& page, UINT id) {
  if (!page) {
    page = new Page(frame);
    if (!page->Create(id, frame)) {
      delete page;
      page = nullptr;
      return nullptr;
    }
  }
  PlacePageInFrame(frame, page);
  return page;
}
// Enables or greys the Close command of the frame's system menu.
void EnableSystemClose(CWnd* frame, bool enabled);

// Stretches `background` over `wnd`'s client area; nothing when it holds no bitmap.
void StretchFrameBackground(CWnd* wnd, CDC* dc, CBitmap& background);
// WM_PAINT of a frame: `icon` centred while minimised, else the default painting.
void PaintFrameOrIcon(CDialog* frame, HICON icon);

// True when texts of this UI language read right to left.
bool IsRightToLeftLanguage(LPCWSTR uiLanguage);
// MB_RTLREADING | MB_RIGHT for such a language, else 0.
UINT MessageBoxDirection(LPCWSTR uiLanguage);
