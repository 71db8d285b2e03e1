// The frames' shared start-up pieces and painting.
#include "frame_common.h"

#include "build_constants.h"
#include "quikinst_app.h"
#include "sysutil.h"
#include "ui_text.h"

// Gives the wizard's frames their start checks, close button set-up, painting and message-box
// direction as free functions that keep no state of their own. A second instance is ended here
// with ExitProcess, whereas CheckAdminAndNt only shows a box and returns false, leaving the ending
// to its caller. MessageBoxDirection yields flags of the kind both checks take as boxDirection.
void EndIfAlreadyRunning(HWND frame, UINT boxDirection) {
  if (!g_bAlreadyRunning) return;
  WCHAR text[kUiTextWidth] = {};
  LoadUiText(346, text);
  MessageBoxW(frame, text, u"", MB_ICONEXCLAMATION | boxDirection);
  ExitProcess(0);
}

void SetUpFrameCloseButton(CPicButton& button) {
  constexpr UINT kNormal = 12035, kHover = 12034;
  button.m_nImageKind = CPicButton::kPngImages;
  button.m_nNormalImage = kNormal;
  button.m_nHoverImage = kHover;
  button.m_nPressedImage = kHover;
  UINT width = 0, height = 0;
  button.GetResourceImageSize(kNormal, width, height, CPicButton::kPngImages);
  // A zero width or height leaves the button at the size it had.
  if (width && height) button.ResizeToImage(static_cast<int>(width), static_cast<int>(height));
}

bool CheckAdminAndNt(UINT adminText, UINT sixtyFourText, UINT boxDirection, void (*box)(void*, UINT, UINT),
                     void* owner) {
  if (!IsUserAdmin()) {
    box(owner, adminText, MB_OK | boxDirection);
    return false;
  }
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // GetVersionExW needs the structure's size filled in beforehand; a failed query counts as not
  // being Windows NT.
  if (!GetVersionExW(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT) {
    box(owner, 168, MB_OK);
    return false;
  }
  if (g_bStartChecks32Bit && Is64BitOs()) {
    box(owner, sixtyFourText, MB_OK | boxDirection);
    return false;
  }
  return true;
}

void EnableSystemClose(CWnd* frame, bool enabled) {
  // FALSE yields the window's own modifiable copy of the menu, where TRUE would reset it to the
  // default.
  if (CMenu* menu = frame->GetSystemMenu(FALSE))
    menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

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
  // The bitmap belongs to the caller, so it is selected out before the memory DC goes.
  memory.SelectObject(old);
}

void PaintFrameOrIcon(CDialog* frame, HICON icon) {
  // The default painting opens its own paint DC, so CPaintDC is made only on the minimised path.
  if (!frame->IsIconic()) {
    frame->CDialog::OnPaint();
    return;
  }
  CPaintDC dc(frame);
  frame->SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
  RECT client;
  frame->GetClientRect(&client);
  // The added 1 rounds an odd gap up: a client width of 37 with a 32-pixel icon gives (37 - 32 +
  // 1) / 2 = 3.
  int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
  int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
  dc.DrawIcon(x, y, icon);
}

bool IsRightToLeftLanguage(LPCWSTR uiLanguage) {
  // The match is exact and case-sensitive, so "arabic" counts as left to right.
  return wcscmp(uiLanguage, u"Arabic") == 0 || wcscmp(uiLanguage, u"Hebrew") == 0;
}

UINT MessageBoxDirection(LPCWSTR uiLanguage) {
  return IsRightToLeftLanguage(uiLanguage) ? MB_RTLREADING | MB_RIGHT : 0;
}
