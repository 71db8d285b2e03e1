// Processes, anonymous pipes, the standard handles, the command line, the
// shell's "open", and the process list (psapi and Tool Help).
#pragma once

#include <win/base.h>

// ---- Creation ------------------------------------------------------------------
#define DEBUG_PROCESS 0x00000001u
#define DEBUG_ONLY_THIS_PROCESS 0x00000002u
#define CREATE_SUSPENDED 0x00000004u
#define DETACHED_PROCESS 0x00000008u
#define CREATE_NEW_CONSOLE 0x00000010u
// The priority classes share dwCreationFlags with the creation bits, so a priority is ORed in with
// them.
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
// lpEnvironment is an untyped pointer, so this bit is what tells a wide-character block from a
// narrow one.
#define CREATE_UNICODE_ENVIRONMENT 0x00000400u
#define CREATE_DEFAULT_ERROR_MODE 0x04000000u
#define CREATE_NO_WINDOW 0x08000000u

// These bits go in dwFlags of the startup structure and say which of its other fields count.
// wShowWindow, for example, is meaningful only with STARTF_USESHOWWINDOW.
#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESIZE 0x00000002u
#define STARTF_USEPOSITION 0x00000004u
#define STARTF_USESTDHANDLES 0x00000100u

// GetExitCodeProcess reports this value for a process that is still running. A program that itself
// exits with 259 looks the same, so wait on the handle to be certain.
#define STILL_ACTIVE 259u

// Process access rights.
#define PROCESS_TERMINATE 0x0001u
#define PROCESS_CREATE_THREAD 0x0002u
#define PROCESS_VM_OPERATION 0x0008u
#define PROCESS_VM_READ 0x0010u
#define PROCESS_VM_WRITE 0x0020u
#define PROCESS_DUP_HANDLE 0x0040u
#define PROCESS_CREATE_PROCESS 0x0080u
#define PROCESS_SET_INFORMATION 0x0200u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
// The low 21 bits are all set, which covers each right listed above.
#define PROCESS_ALL_ACCESS 0x001FFFFFu

// By the Win32 contract the caller zeroes the structure and sets cb to its size before use, so
// that unused fields are not read as garbage.
typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  // The three handles count only with STARTF_USESTDHANDLES. The child can use them only if they
  // are inheritable and bInheritHandles is TRUE.
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

// Field for field the same as STARTUPINFOW, except that the three strings are narrow.
typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

// The unsuffixed names are the wide ones whatever the build's character set, so a STARTUPINFO goes
// with CreateProcessW, not CreateProcessA.
typedef STARTUPINFOW STARTUPINFO;
typedef LPSTARTUPINFOW LPSTARTUPINFO;

// Filled in by CreateProcess. The caller owns both handles and closes each of them, even when only
// the process is of interest; the ids need no release.
typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// ShowWindow commands, shared with the window manager.
#ifndef SW_HIDE
#define SW_HIDE 0
// The guard tests SW_HIDE alone, so a header that defines it first must supply the remaining
// commands too.
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#endif

VX_BEGIN_C
// Starts a program of the machine. The program is a file in the machine root
// (one of our Linux executables under its Windows name); its command line
// and image path reach it through its environment. ERROR_FILE_NOT_FOUND
// when no such program exists.
VX_EXPORT BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                                     LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                                     BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                                     LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                                     LPPROCESS_INFORMATION lpProcessInformation);
// lpCommandLine is a writable buffer, as in the wide form, so a string literal should not be
// passed for it.
VX_EXPORT BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                     LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                                     BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                                     LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                                     LPPROCESS_INFORMATION lpProcessInformation);
// Greater than 31 on success, else ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND
// / ERROR_BAD_FORMAT-style small codes.
VX_EXPORT UINT WINAPI WinExec(LPCSTR lpCmdLine, UINT uCmdShow);

VX_EXPORT BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
VX_EXPORT BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode);
// Failure is NULL, not INVALID_HANDLE_VALUE. A handle that was opened is closed by the caller.
VX_EXPORT HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
VX_EXPORT HANDLE WINAPI GetCurrentProcess(void);
VX_EXPORT DWORD WINAPI GetCurrentProcessId(void);
VX_EXPORT DWORD WINAPI GetProcessId(HANDLE Process);
// Because of noreturn the compiler may drop whatever follows a call, so an implementation must not
// return on any path.
[[noreturn]] VX_EXPORT void WINAPI ExitProcess(UINT uExitCode);

// The string is not the caller's to free, unlike the array from CommandLineToArgvW.
VX_EXPORT LPWSTR WINAPI GetCommandLineW(void);
VX_EXPORT LPSTR WINAPI GetCommandLineA(void);
// Splits a command line by the Windows rules. The array is one LocalAlloc
// block: free it with LocalFree.
VX_EXPORT LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs);
VX_EXPORT void WINAPI GetStartupInfoW(LPSTARTUPINFOW lpStartupInfo);
VX_EXPORT void WINAPI GetStartupInfoA(LPSTARTUPINFOA lpStartupInfo);
VX_END_C

// ---- Pipes and standard handles --------------------------------------------------
#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

VX_BEGIN_C
VX_EXPORT BOOL WINAPI CreatePipe(PHANDLE hReadPipe, PHANDLE hWritePipe, LPSECURITY_ATTRIBUTES lpPipeAttributes,
                                 DWORD nSize);
// Looks at waiting bytes without removing them, so a caller can check lpTotalBytesAvail before a
// read that would otherwise block.
VX_EXPORT BOOL WINAPI PeekNamedPipe(HANDLE hNamedPipe, LPVOID lpBuffer, DWORD nBufferSize, LPDWORD lpBytesRead,
                                    LPDWORD lpTotalBytesAvail, LPDWORD lpBytesLeftThisMessage);
// nStdHandle is one of the STD_ constants, which are negative numbers cast to DWORD: -10 becomes
// 0xFFFFFFF6.
VX_EXPORT HANDLE WINAPI GetStdHandle(DWORD nStdHandle);
VX_EXPORT BOOL WINAPI SetStdHandle(DWORD nStdHandle, HANDLE hHandle);
VX_END_C

// ---- Shell "open" ----------------------------------------------------------------
#define SEE_MASK_DEFAULT 0x00000000u
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
#define SEE_MASK_NOASYNC 0x00000100u

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

typedef struct _SHELLEXECUTEINFOW {
  // Set to the size of the structure before the call to ShellExecuteExW.
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  // An output: above 32 on success, otherwise one of the SE_ERR_ codes, all of which are below 32.
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  // An output that is asked for with SEE_MASK_NOCLOSEPROCESS; the caller then closes it. It can be
  // NULL even on success, when no process was started.
  HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;

VX_BEGIN_C
// "open" (or no verb) of a program starts it; of a document or a URL it is
// journalled as "shell" and reported as done. The result is above 32 on success.
VX_EXPORT HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                         LPCWSTR lpDirectory, INT nShowCmd);
VX_EXPORT HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                                         LPCSTR lpDirectory, INT nShowCmd);
// Unlike ShellExecuteW the result is a plain BOOL, and the finer code is left in hInstApp.
VX_EXPORT BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW* pExecInfo);
VX_END_C

// ---- The machine's processes -------------------------------------------------------
#define TH32CS_SNAPPROCESS 0x00000002u

typedef struct tagPROCESSENTRY32W {
  // Must hold the size of the structure before Process32FirstW is called, or the call fails.
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  // The parent may have ended already and its id may have been reused, so this alone does not
  // prove which process it was.
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];
} PROCESSENTRY32W, *PPROCESSENTRY32W, *LPPROCESSENTRY32W;

VX_BEGIN_C
VX_EXPORT BOOL WINAPI EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded);
// cb and lpcbNeeded count bytes, not entries. With 8-byte handles an array of 4 is cb = 32, and 24
// bytes needed means 3 modules. A needed size above cb means the list was cut short.
VX_EXPORT BOOL WINAPI EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, LPDWORD lpcbNeeded);
// nSize counts characters, not bytes, here and in GetModuleFileNameExW.
VX_EXPORT DWORD WINAPI GetModuleBaseNameW(HANDLE hProcess, HMODULE hModule, LPWSTR lpBaseName, DWORD nSize);
VX_EXPORT DWORD WINAPI GetModuleFileNameExW(HANDLE hProcess, HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// Failure is INVALID_HANDLE_VALUE rather than NULL. The snapshot is closed with CloseHandle.
VX_EXPORT HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
// Starts the walk over a snapshot; Process32NextW then continues it with the same structure until
// it returns FALSE.
VX_EXPORT BOOL WINAPI Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
VX_EXPORT BOOL WINAPI Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
VX_END_C
