// The frames' background and minimised icon.
#include "frame_paint.h"

// Stretching copies the bitmap through a memory device context, which gets its old bitmap back
// before it is destroyed; painting a frame takes either its default route or the centred icon.
void StretchFrameBackground(CWnd* wnd, CDC* dc, CBitmap& background) {
  RECT client;
  wnd->GetClientRect(&client);
  BITMAP info{};
  if (!background.m_hObject || !background.GetBitmap(&info)) return;
  CDC memory;
  memory.CreateCompatibleDC(dc);
  HGDIOBJ old = memory.SelectObject(background.m_hObject);
  dc->SetStretchBltMode(COLORONCOLOR);
  dc->StretchBlt(0, 0, client.right, client.bottom, &memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  memory.SelectObject(old);
}

void PaintFrameOrIcon(CDialog* frame, HICON icon) {
  if (!frame->IsIconic()) {
    // The qualified call skips the frame's own override, so that override can call this function
    // without recursing.
    frame->CDialog::OnPaint();
    return;
  }
  CPaintDC dc(frame);
  frame->SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
  RECT client;
  frame->GetClientRect(&client);
  // A client 200 wide and an icon of 32 give (200 - 32 + 1) / 2 = 84.
  int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
  int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
  dc.DrawIcon(x, y, icon);
}
