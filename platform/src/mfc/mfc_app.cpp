// CWinApp and the process-wide framework state: the one application
// object, the current resource module, message boxes and window classes.
#include "mfc_internal.h"
#include "wm_window.h"

#include <cstdio>
#include <string>

namespace {

// Starts and drives a framework program around one application object. The object registers itself
// in g_app when constructed, so it must exist before AfxWinMain runs. AfxWinMain then fills in its
// module, arguments, show command and name, calls InitApplication and InitInstance, and enters
// Run. The other functions here read g_app and g_resource to find the main window, the resource
// module or the message-box title.
CWinApp* g_app = nullptr;
// Null until AfxSetResourceHandle is called; while it is null, AfxGetResourceHandle answers with
// the program's own module.
HINSTANCE g_resource = nullptr;

// The program's arguments: the command line after the program name, as the
// system's splitter reads the first argument (quoted or up to white space).
LPCWSTR SkipProgramName(LPCWSTR line) {
  if (!line) return u"";
  LPCWSTR p = line;
  // The result points into the given line, nothing is copied. For "C:\My App\a.exe" /x with the
  // quotes, the scan stops at the closing quote and the result is /x; with no closing quote it is
  // the empty end of the line.
  if (*p == u'"') {
    ++p;
    while (*p && *p != u'"') ++p;
    if (*p == u'"') ++p;
  } else {
    while (*p && *p != u' ' && *p != u'\t') ++p;
  }
  while (*p == u' ' || *p == u'\t') ++p;
  return p;
}

std::u16string ProgramBaseName() {
  WCHAR path[MAX_PATH] = {};
  DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string s(path, n);
  size_t slash = s.find_last_of(u"\\/");
  if (slash != std::u16string::npos) s.erase(0, slash + 1);
  size_t dot = s.rfind(u'.');
  // Only the last extension goes, so C:\Apps\tool.v2.exe gives tool.v2. A name whose only dot
  // comes first keeps it, since cutting there would leave nothing.
  if (dot != std::u16string::npos && dot > 0) s.erase(dot);
  return s;
}

}  // namespace

// The last object constructed becomes the current one. A null name leaves m_pszAppName for
// AfxWinMain to fill from the program's file name.
CWinApp::CWinApp(LPCWSTR appName) {
  if (appName) {
    m_appName = appName;
    m_pszAppName = m_appName.c_str();
  }
  g_app = this;
}

CWinApp::~CWinApp() {
  // A later object may have taken the place, so only the current one clears it.
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
  // Without a main window the walk gets a null limit, and the extra filter below is not used.
  HWND main = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  if (CWnd::WalkPreTranslateTree(main, msg)) return TRUE;
  // A window outside the main window (a modeless or owned pop-up) gets the
  // main window's filter as its last one.
  if (main && msg->hwnd && ::GetAncestor(msg->hwnd, GA_ROOT) != main) return m_pMainWnd->PreTranslateMessage(msg);
  return FALSE;
}

// Drops the temporary wrapper objects, so a pointer to one must not be kept across idle time.
// FALSE says that no more idle work is wanted.
BOOL CWinApp::OnIdle(LONG) {
  CWnd::DeleteTempMap();
  CDC::DeleteTempMap();
  return FALSE;
}

int CWinApp::Run() {
  m_bInRun = true;
  plat::wm::LoopFilter filter{&afx_detail::AfxLoopFilter};
  plat::wm::RunningLoop loop(filter);
  MSG m;
  for (;;) {
    // Idle work runs once each time the queue is found empty, just before GetMessageW blocks.
    // PM_NOREMOVE leaves a waiting message for that call to take.
    if (!::PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) OnIdle(0);
    BOOL got = ::GetMessageW(&m, nullptr, 0, 0);
    if (got <= 0) break;
    // A message the filter takes is finished and must not be dispatched as well.
    if (!filter(&m)) {
      ::TranslateMessage(&m);
      ::DispatchMessageW(&m);
    }
  }
  m_bInRun = false;
  // WM_QUIT carries the code given to PostQuitMessage in wParam. It is stored before ExitInstance
  // runs, so that an override can read it.
  m_nExitCode = static_cast<int>(m.wParam);
  return ExitInstance();
}

void CWinApp::SetRegistryKey(LPCWSTR key) {
  m_registryKey = key ? key : u"";
  m_pszRegistryKey = m_registryKey.c_str();
}

HICON CWinApp::LoadIcon(UINT id) const { return LoadIcon(MAKEINTRESOURCEW(id)); }

HICON CWinApp::LoadIcon(LPCWSTR name) const {
  HICON icon = ::LoadIconW(AfxGetResourceHandle(), name);
  // A resource module that lacks the icon, such as a language module, falls back to the program's
  // own.
  return icon ? icon : ::LoadIconW(AfxGetInstanceHandle(), name);
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

HINSTANCE AfxGetInstanceHandle() {
  if (g_app && g_app->m_hInstance) return g_app->m_hInstance;
  return ::GetModuleHandleW(nullptr);
}

HINSTANCE AfxGetResourceHandle() { return g_resource ? g_resource : AfxGetInstanceHandle(); }

void AfxSetResourceHandle(HINSTANCE module) { g_resource = module; }

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
  CWnd* main = AfxGetMainWnd();
  HWND owner = main ? main->m_hWnd : nullptr;
  // The calling thread's active window is preferred over the main window, so a box raised from a
  // dialog is owned by that dialog.
  if (HWND active = ::GetActiveWindow()) owner = active;
  LPCWSTR title = g_app && g_app->m_pszAppName ? g_app->m_pszAppName : u"";
  return ::MessageBoxW(owner, text ? text : u"", title, type);
}

int AfxMessageBox(UINT textId, UINT type, UINT) {
  CString text;
  text.LoadString(textId);
  return AfxMessageBox(text, type, 0);
}

BOOL AfxRegisterClass(WNDCLASSW* wndClass) {
  if (!wndClass || !wndClass->lpszClassName) return FALSE;
  // The match is by module and name only: an earlier class keeps its attributes even when the new
  // record differs.
  WNDCLASSW existing{};
  // A class the process registered already counts as registered.
  if (::GetClassInfoW(wndClass->hInstance, wndClass->lpszClassName, &existing)) return TRUE;
  return ::RegisterClassW(wndClass) != 0;
}

// The returned name lives in a buffer of the calling thread, and the next call on that thread
// overwrites it. Equal attributes give an equal name, which AfxRegisterClass then finds already
// registered.
LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  // One class per distinct set of attributes, named after them.
  thread_local WCHAR name[128];
  char text[128];
  snprintf(text, sizeof text, "VxAfx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
           static_cast<void*>(background), static_cast<void*>(icon));
  size_t i = 0;
  // The text is plain ASCII, so widening each character is enough. The bound stops at index 127 at
  // the latest, which leaves room for the closing zero.
  for (; text[i] && i + 1 < sizeof text; ++i) name[i] = static_cast<WCHAR>(text[i]);
  name[i] = 0;
  WNDCLASSW wc{};
  wc.style = classStyle;
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name;
  return AfxRegisterClass(&wc) ? name : nullptr;
}

BOOL AfxOleInit() { return TRUE; }

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPWSTR cmdLine, int cmdShow) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  app->m_hInstance = instance ? instance : ::GetModuleHandleW(nullptr);
  // The arguments are copied into the object, so m_lpCmdLine stays valid after the caller's buffer
  // is gone.
  app->m_cmdLine = cmdLine ? cmdLine : u"";
  app->m_lpCmdLine = app->m_cmdLine.data();
  // As on Windows, the show command the starter gave wins.
  STARTUPINFOW startup;
  ::GetStartupInfoW(&startup);
  app->m_nCmdShow = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : cmdShow;
  if (!app->m_pszAppName) {
    app->m_appName = ProgramBaseName();
    app->m_pszAppName = app->m_appName.c_str();
  }
  // A failed start still goes through ExitInstance, whose value becomes the exit code; any main
  // window already made is destroyed first.
  if (!app->InitApplication() || !app->InitInstance()) {
    if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
  }
  return app->Run();
}

int AfxWinMain() {
  std::u16string args = SkipProgramName(::GetCommandLineW());
  return AfxWinMain(::GetModuleHandleW(nullptr), nullptr, args.data(), SW_SHOWNORMAL);
}
