// The prompt's start-up: the single-instance test, the "Flipdlg" window
// class, the language choice and one modal dialog.
#include <commctrl.h>

#include "flipdlg.h"

BOOL CFlipdlgApp::InitInstance() {
  HWND running = nullptr;
  EnumWindows(&FindRunningPrompt, reinterpret_cast<LPARAM>(&running));
  if (running) {
    // The earlier prompt comes forward and keeps its language and frames.
    ::ShowWindow(running, SW_SHOWNORMAL);
    ::SetForegroundWindow(running);
    return FALSE;
  }
  INITCOMMONCONTROLSEX init{sizeof(init), 0xFF};
  InitCommonControlsEx(&init);
  CFlipdlgDlg prompt;
  CFlipdlgDlgArabic mirrored;
  WNDCLASSW wc{};
  if (GetClassInfoW(nullptr, u"#32770", &wc)) {
    wc.hInstance = m_hInstance;
    wc.lpszClassName = kPromptClass;
    RegisterClassW(&wc);  // already there when a second dialog of this process registers it
  }
  WCHAR key[kPromptKeyChars + 1];
  PromptKeyPath(m_lpCmdLine, key);
  WCHAR name[260];
  int index = GetPromptLanguageDll(name, ARRAYSIZE(name), key);
  CDialog& dialog = IsRightToLeftPrompt(index) ? static_cast<CDialog&>(mirrored) : static_cast<CDialog&>(prompt);
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}
