// The splash dialog: fade in, the splash picture over the whole client area,
// then at the first paint (or the timer, whichever comes first) the launch
// of the installer after a pause and a fade-out.
#include <strsafe.h>

#include <string>

#include "autorun.h"

BEGIN_MESSAGE_MAP(CAutorunDlg, CDialog)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_ERASEBKGND()
ON_WM_QUERYDRAGICON()
ON_WM_HELPINFO()
ON_WM_SYSCOMMAND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// Starts `path` as a command line of its own, with no arguments. A path the
// ANSI code page cannot carry would name another file (a look-alike letter
// written as the plain one): nothing starts then.
void StartSetup(const WCHAR* path) {
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
    OutputDebugStringW(u"autorun: the installer is missing");
    return;
  }
  BOOL lossy = FALSE;
  int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, nullptr, 0, nullptr, &lossy);
  if (size <= 0 || lossy) {
    OutputDebugStringW(u"autorun: the installer's path has no ANSI form");
    return;
  }
  std::string ansi(static_cast<size_t>(size), '\0');
  lossy = FALSE;
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, ansi.data(), size, nullptr, &lossy) <= 0 || lossy)
    return;
  ansi.resize(static_cast<size_t>(size - 1));
  // Quoted, so that a folder with blanks stays one program name.
  std::string commandLine = "\"" + ansi + "\"";
  WinExec(commandLine.c_str(), SW_SHOWNORMAL);
}

}  // namespace

CAutorunDlg::CAutorunDlg(CWnd* parent) : CDialog(IDD_AUTORUN_DIALOG, parent) {
  HINSTANCE module = AfxGetResourceHandle();
  m_hIcon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  m_hSplash = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(IDB_SPLASH), IMAGE_BITMAP, 0, 0, 0));
}

CAutorunDlg::~CAutorunDlg() { DeleteGdiObjects(); }

void CAutorunDlg::DeleteGdiObjects() {
  if (m_hIcon) DestroyIcon(m_hIcon);
  if (m_hSplash) DeleteObject(m_hSplash);
  m_hIcon = nullptr;
  m_hSplash = nullptr;
}

void CAutorunDlg::DoDataExchange(CDataExchange* dx) { CDialog::DoDataExchange(dx); }

BOOL CAutorunDlg::PreTranslateMessage(MSG* msg) {
  // The keyboard cannot end the splash.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
    return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

BOOL CAutorunDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!GetModuleHandleW(nullptr)) return 3;
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  return TRUE;
}

int CAutorunDlg::OnCreate(LPCREATESTRUCTW create) {
  if (CDialog::OnCreate(create) == -1) return -1;
  // Marked before the fade-in, which blocks this thread: a second start in
  // that time finds this splash instead of starting the installer again.
  SetPropW(m_hWnd, kSplashProperty, reinterpret_cast<HANDLE>(kSplashPropertyValue));
  CenterWindow();
  AnimateWindow(kFadeInMs, AW_BLEND);
  SetTimer(kSplashTimer, kSplashTimerMs, nullptr);
  return 0;
}

void CAutorunDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
    RECT client;
    GetClientRect(&client);
    int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    // The default painting erases with the splash picture.
    CDialog::OnPaint();
  }
  SplashLaunchSetup();
}

void CAutorunDlg::SplashLaunchSetup() {
  if (m_bLaunched || !m_hWnd) return;
  m_bLaunched = true;
  // From the timer the picture is painted first; from the paint it is done.
  UpdateWindow();
  Sleep(kLaunchPauseMs);
  bool x64 = IsNativeX64();
  AnimateWindow(kFadeOutMs, AW_HIDE | AW_BLEND);
  // Ends the modal run.
  DestroyWindow();
  WCHAR path[MAX_PATH] = {};
  if (SplashSetupPath(x64, path)) StartSetup(path);
}

void CAutorunDlg::OnTimer(UINT_PTR id) {
  if (id != kSplashTimer) {
    CDialog::OnTimer(id);
    return;
  }
  KillTimer(kSplashTimer);
  PostMessage(WM_CLOSE);
  SplashLaunchSetup();
}

void CAutorunDlg::OnClose() {
  // Closed before the launch: the splash goes and nothing starts.
  if (m_bLaunched) return;
  m_bLaunched = true;
  AnimateWindow(kFadeOutMs, AW_HIDE | AW_BLEND);
  DestroyWindow();
}

BOOL CAutorunDlg::OnEraseBkgnd(CDC* dc) {
  RECT client;
  GetClientRect(&client);
  BITMAP info{};
  if (m_hSplash && GetObjectW(m_hSplash, sizeof info, &info)) {
    CDC memory;
    memory.CreateCompatibleDC(dc);
    HGDIOBJ old = memory.SelectObject(m_hSplash);
    dc->StretchBlt(0, 0, client.right, client.bottom, &memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    memory.SelectObject(old);
  }
  return TRUE;
}

HCURSOR CAutorunDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

BOOL CAutorunDlg::OnHelpInfo(HELPINFO*) { return TRUE; }

void CAutorunDlg::OnSysCommand(UINT id, LPARAM lParam) { CDialog::OnSysCommand(id, lParam); }

void CAutorunDlg::OnDestroy() {
  CDialog::OnDestroy();
  DeleteGdiObjects();
}
