// The splash's start-up: the single-instance test, then one modal dialog.
#include <commctrl.h>
#include <strsafe.h>

#include "autorun.h"

// Set when the program starts, as every window of a run looks it up.
const WCHAR* const kSplashProperty = u"K8100_AUTORUN";
const WCHAR* const kSplashMutexName = u"K8100_AUTORUN_SPLASH";

BOOL CALLBACK FindRunningSplash(HWND window, LPARAM found) {
  if (reinterpret_cast<ULONG_PTR>(GetPropW(window, kSplashProperty)) != kSplashPropertyValue) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

bool IsNativeX64() {
  using NativeInfo = void(WINAPI*)(LPSYSTEM_INFO);
  HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
  auto native = kernel ? reinterpret_cast<NativeInfo>(GetProcAddress(kernel, "GetNativeSystemInfo")) : nullptr;
  // A system without the native query runs no 64-bit programs.
  if (!native) return false;
  SYSTEM_INFO info{};
  native(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
         info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

bool SplashSetupPath(bool x64, WCHAR* path) {
  WCHAR image[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, image, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  // The folder with its last backslash.
  DWORD folder = length;
  while (folder > 0 && image[folder - 1] != u'\\') --folder;
  if (folder == 0) return false;
  image[folder] = 0;
  return SUCCEEDED(StringCchCopyW(path, MAX_PATH, image)) &&
         SUCCEEDED(StringCchCatW(path, MAX_PATH, x64 ? kSetup64Relative : kSetup32Relative));
}

BOOL CAutorunApp::InitInstance() {
  // Taken first: a second start from here on sees it, even before this
  // start has made its window. Kept until the process ends.
  m_hInstanceMutex = CreateMutexW(nullptr, FALSE, kSplashMutexName);
  const bool another = GetLastError() == ERROR_ALREADY_EXISTS;
  HWND running = nullptr;
  EnumWindows(&FindRunningSplash, reinterpret_cast<LPARAM>(&running));
  if (another && !running) return FALSE;  // the first splash has no window yet
  if (running) {
    ::ShowWindow(running, SW_SHOWNORMAL);
    ::SetForegroundWindow(running);
    return FALSE;
  }
  INITCOMMONCONTROLSEX init{sizeof(init), 0xFF};
  InitCommonControlsEx(&init);
  CWinApp::InitInstance();
  AfxEnableControlContainer();
  CAutorunDlg dialog;
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}

CAutorunApp::~CAutorunApp() {
  if (m_hInstanceMutex) CloseHandle(m_hInstanceMutex);
}
