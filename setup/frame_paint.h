// Painting the wizard frames share: the background bitmap stretched over
// the client area, and the icon a minimised frame shows.
#pragma once

#include <afxwin.h>

// Stretches `background` over `wnd`'s client area; nothing when it holds no bitmap.
void StretchFrameBackground(CWnd* wnd, CDC* dc, CBitmap& background);
// WM_PAINT of a frame: `icon` centred while minimised, else the default painting.
void PaintFrameOrIcon(CDialog* frame, HICON icon);
