// autorun: the disc's start program. It fades a splash picture in, pauses,
// fades it out and starts the installer build that fits the machine:
// "SETUP\Setup64.exe" on a 64-bit system, "SETUP\Setup.exe" otherwise, both
// beside the splash program itself. Only one splash runs at a time: a second
// start brings the running one to the front and ends.
#pragma once

#include <afxwin.h>

// Identifiers of the program's own resources.
constexpr UINT IDD_AUTORUN_DIALOG = 127;
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDB_SPLASH = 129;

constexpr UINT_PTR kSplashTimer = 1;
constexpr UINT kSplashTimerMs = 500;
constexpr DWORD kFadeInMs = 800;
constexpr DWORD kLaunchPauseMs = 500;
constexpr DWORD kFadeOutMs = 1500;

// The property that marks a running splash window, and its value.
extern const WCHAR* const kSplashProperty;
// The named mutex that marks a running splash from its first instruction
// on, before its window exists.
extern const WCHAR* const kSplashMutexName;
constexpr ULONG_PTR kSplashPropertyValue = 0x41;

// The installer builds, relative to the splash program's folder.
inline const WCHAR kSetup64Relative[] = u"SETUP\\Setup64.exe";
inline const WCHAR kSetup32Relative[] = u"SETUP\\Setup.exe";

// EnumWindows callback: stops at the first top-level window whose splash
// property has the splash value and hands it back through `found` (an HWND*).
BOOL CALLBACK FindRunningSplash(HWND window, LPARAM found);
// True when the native system's processor is AMD64 or IA64; false as well
// when the system cannot say (no GetNativeSystemInfo).
bool IsNativeX64();
// The full path of the installer build to start (`x64` picks the 64-bit
// one) in the splash program's folder, into `path` (MAX_PATH characters).
// False when the path does not fit.
bool SplashSetupPath(bool x64, WCHAR* path);

class CAutorunDlg : public CDialog {
 public:
  explicit CAutorunDlg(CWnd* parent = nullptr);
  ~CAutorunDlg() override;

  // Paints once, pauses, fades out, destroys the window and starts the
  // installer. Runs at most once however often it is called.
  void SplashLaunchSetup();

  HICON m_hIcon = nullptr;
  HBITMAP m_hSplash = nullptr;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnInitDialog() override;

  int OnCreate(LPCREATESTRUCTW create);
  void OnPaint();
  void OnTimer(UINT_PTR id);
  void OnClose();
  BOOL OnEraseBkgnd(CDC* dc);
  HCURSOR OnQueryDragIcon();
  BOOL OnHelpInfo(HELPINFO* info);
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void DeleteGdiObjects();
  bool m_bLaunched = false;
};

class CAutorunApp : public CWinApp {
 public:
  CAutorunApp() = default;
  ~CAutorunApp() override;
  // The whole run; always FALSE, so that the process ends afterwards.
  BOOL InitInstance() override;

 private:
  HANDLE m_hInstanceMutex = nullptr;
};
