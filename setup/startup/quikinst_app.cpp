// The installer's start-up: switches, the uninstall location rule, the
// single-instance mutex, the frame's window class and the one modal frame.
#include "quikinst_app.h"

#include <commctrl.h>
#include <strsafe.h>

#include <memory>
#include <string>


int g_bAlreadyRunning = 0;
int g_bUninstallBuild = 0;
UninstallFrameFactory g_pfnMakeUninstallFrame = nullptr;
InstallFrameFactory g_pfnMakeInstallFrame = nullptr;

BEGIN_MESSAGE_MAP(CQuikinstApp, CWinApp)
END_MESSAGE_MAP()

namespace {

// The mutex this process holds while its frame runs.
HANDLE g_hInstanceMutex = nullptr;

bool AsciiEqualNoCase(LPCWSTR a, LPCWSTR b) {
  for (; *a && *b; ++a, ++b) {
    WCHAR x = *a >= u'A' && *a <= u'Z' ? static_cast<WCHAR>(*a + 32) : *a;
    WCHAR y = *b >= u'A' && *b <= u'Z' ? static_cast<WCHAR>(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

void CreateInstanceMutex() {
  g_hInstanceMutex = CreateMutexW(nullptr, TRUE, kSingleInstanceMutex);
  if (g_hInstanceMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(g_hInstanceMutex);
    g_hInstanceMutex = nullptr;
    g_bAlreadyRunning = 1;
  }
}

}  // namespace

void RegisterFrameClass() {
  WNDCLASSW wc{};
  if (!GetClassInfoW(AfxGetInstanceHandle(), u"#32770", &wc)) return;
  wc.lpszClassName = kFrameWindowClass;
  AfxRegisterClass(&wc);
}

void ReleaseSingleInstance() {
  if (!g_hInstanceMutex) return;
  ReleaseMutex(g_hInstanceMutex);
  CloseHandle(g_hInstanceMutex);
  g_hInstanceMutex = nullptr;
}

void TakeSingleInstance() {
  if (g_hInstanceMutex) return;
  // Another installer that took the name meanwhile keeps it.
  HANDLE m = CreateMutexW(nullptr, TRUE, kSingleInstanceMutex);
  if (m && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(m);
    m = nullptr;
  }
  g_hInstanceMutex = m;
}

bool ParseStartArguments(LPCWSTR commandLine, StartArguments* out) {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(commandLine, &count);
  if (!args) return false;
  *out = StartArguments{};
  if (count >= 2) {
    if (AsciiEqualNoCase(args[1], u"-uninstall")) {
      out->uninstall = true;
    } else if (AsciiEqualNoCase(args[1], u"-install")) {
      // A language name that does not fit is not taken, rather than cut to
      // another name.
      if (count >= 4 && AsciiEqualNoCase(args[2], u"-Languange") && wcslen(args[3]) < std::size(out->language))
        StringCchCopyW(out->language, std::size(out->language), args[3]);
      out->pause = true;
    }
  }
  LocalFree(args);
  return true;
}

bool IsInstalledUninstallCopy(LPCWSTR programPath) {
  WCHAR path[MAX_PATH] = {};
  if (FAILED(StringCchCopyW(path, std::size(path), programPath ? programPath : u""))) return false;
  // Folder texts with their own backslashes leave doubled separators in the
  // installed path: one counts as one level.
  WCHAR* to = path;
  for (const WCHAR* from = path; *from; ++from)
    if (!(*from == u'\\' && to > path && to[-1] == u'\\')) *to++ = *from;
  *to = 0;
  for (int cut = 0; cut < 4; ++cut) {
    WCHAR* slash = wcsrchr(path, u'\\');
    if (!slash) {
      path[0] = 0;
      break;
    }
    *slash = 0;
  }
  WCHAR system[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH || !path[0]) return false;
  return AsciiEqualNoCase(path, system);
}

BOOL CQuikinstApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  CWinApp::InitInstance();
  AfxEnableControlContainer();
  AfxOleInit();

  LPCWSTR commandLine = GetCommandLineW();
  StartArguments start;
  if (!ParseStartArguments(commandLine, &start)) {
    OutputDebugStringW(u"CommandLineToArgvW error");
    return FALSE;
  }
  OutputDebugStringW(commandLine);
  if (start.pause) Sleep(200);
  if (g_bUninstallBuild) {
    // The uninstall frame chooses its own language.
    start.uninstall = true;
    start.language[0] = 0;
  }

  if (start.uninstall) {
    WCHAR program[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || !IsInstalledUninstallCopy(program)) return FALSE;
  }

  g_bAlreadyRunning = 0;
  CreateInstanceMutex();
  RegisterFrameClass();

  // Owned here, so that the frame goes however its modal run ends.
  std::unique_ptr<CDialog> frame;
  if (!start.uninstall && g_pfnMakeInstallFrame)
    frame.reset(g_pfnMakeInstallFrame(start.language));
  else if (start.uninstall && g_pfnMakeUninstallFrame)
    frame.reset(g_pfnMakeUninstallFrame());
  if (frame) {
    m_pMainWnd = frame.get();
    frame->DoModal();
    m_pMainWnd = nullptr;
  } else {
    OutputDebugStringW(start.uninstall ? u"uninstall frame not available" : u"install frame not available");
  }

  ReleaseSingleInstance();
  return FALSE;
}

int CQuikinstApp::ExitInstance() { return CWinApp::ExitInstance(); }
