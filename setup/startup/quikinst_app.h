// CQuikinstApp: the installer's application object. Its start-up reads the
// switches, keeps uninstall mode to an installed copy in its place, takes
// the single-instance mutex, registers the frame's window class and runs one
// modal wizard frame; the process ends when the frame closes.
#pragma once

#include <afxwin.h>

// 1 when the single-instance mutex existed already; the frames read it when
// they initialise and then end the process.
extern int g_bAlreadyRunning;

inline constexpr WCHAR kSingleInstanceMutex[] = u"Local\\SFP_TOPAZ6_FLAG_INS";
inline constexpr WCHAR kFrameWindowClass[] = u"TOPAZ6 SFP WNDCLASS_INS";

// Registers the frame's window class: the standard dialog class under the
// name by which the wireless tool finds the installer's window.
void RegisterFrameClass();

// The language restart hands the single instance over: it lets the mutex go
// just before it starts the new installer and takes it again when that fails.
void ReleaseSingleInstance();
void TakeSingleInstance();

// 1 in the uninstall build: every start is in uninstall mode, whatever the
// command line says ("-install" first only adds its pause).
extern int g_bUninstallBuild;

// Builds the uninstall frame of uninstall mode; null while there is none.
using UninstallFrameFactory = CDialog* (*)();
extern UninstallFrameFactory g_pfnMakeUninstallFrame;

// Builds the install frame for a requested UI language (empty: none). The
// installer program sets it; the uninstall build, which holds no install
// frame, leaves it null.
using InstallFrameFactory = CDialog* (*)(LPCWSTR language);
extern InstallFrameFactory g_pfnMakeInstallFrame;

class CQuikinstApp : public CWinApp {
 public:
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  DECLARE_MESSAGE_MAP()
};

// What start-up takes from the command line: uninstall mode, the requested
// UI language (at most 199 characters) and whether it pauses.
struct StartArguments {
  bool uninstall = false;
  bool pause = false;
  WCHAR language[200] = {};
};
// False when the command line cannot be split.
bool ParseStartArguments(LPCWSTR commandLine, StartArguments* out);
// True when `programPath` lies exactly three folder levels below the system folder.
bool IsInstalledUninstallCopy(LPCWSTR programPath);
