// Shell special folders (CSIDL), and the shell's path helpers.
#pragma once

#include <win/base.h>

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_STARTUP 0x0007
#define CSIDL_STARTMENU 0x000b
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_FONTS 0x0014
#define CSIDL_TEMPLATES 0x0015
#define CSIDL_COMMON_STARTMENU 0x0016
#define CSIDL_COMMON_PROGRAMS 0x0017
#define CSIDL_COMMON_STARTUP 0x0018
#define CSIDL_COMMON_DESKTOPDIRECTORY 0x0019
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROFILE 0x0028
#define CSIDL_SYSTEMX86 0x0029
#define CSIDL_PROGRAM_FILESX86 0x002a
#define CSIDL_PROGRAM_FILES_COMMON 0x002b
#define CSIDL_COMMON_TEMPLATES 0x002d
#define CSIDL_COMMON_DOCUMENTS 0x002e
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

VX_BEGIN_C
// S_OK with the folder's path; E_FAIL (wide) or S_FALSE (ANSI) when the folder
// does not exist and CSIDL_FLAG_CREATE was not given; E_INVALIDARG for an
// unknown folder. `path` holds MAX_PATH characters.
VX_EXPORT HRESULT WINAPI SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);
VX_EXPORT HRESULT WINAPI SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath);
VX_EXPORT BOOL WINAPI SHGetSpecialFolderPathW(HWND hwnd, LPWSTR pszPath, int csidl, BOOL fCreate);
VX_EXPORT BOOL WINAPI SHGetSpecialFolderPathA(HWND hwnd, LPSTR pszPath, int csidl, BOOL fCreate);

// Creates a folder and every missing folder above it. ERROR_SUCCESS, or
// ERROR_ALREADY_EXISTS / ERROR_FILE_EXISTS when it exists, ERROR_BAD_PATHNAME
// for a relative path, or the error of the failed step.
VX_EXPORT int WINAPI SHCreateDirectoryExW(HWND hwnd, LPCWSTR pszPath, const SECURITY_ATTRIBUTES* psa);
VX_EXPORT int WINAPI SHCreateDirectory(HWND hwnd, LPCWSTR pszPath);

// Path helpers (shlwapi). Buffers of PathAppend/PathCombine hold MAX_PATH.
VX_EXPORT BOOL WINAPI PathFileExistsW(LPCWSTR pszPath);
VX_EXPORT BOOL WINAPI PathFileExistsA(LPCSTR pszPath);
VX_EXPORT BOOL WINAPI PathIsDirectoryW(LPCWSTR pszPath);
VX_EXPORT BOOL WINAPI PathAppendW(LPWSTR pszPath, LPCWSTR pszMore);
VX_EXPORT LPWSTR WINAPI PathCombineW(LPWSTR pszDest, LPCWSTR pszDir, LPCWSTR pszFile);
VX_EXPORT BOOL WINAPI PathRemoveFileSpecW(LPWSTR pszPath);
VX_EXPORT LPWSTR WINAPI PathFindFileNameW(LPCWSTR pszPath);
VX_EXPORT LPWSTR WINAPI PathFindExtensionW(LPCWSTR pszPath);
VX_EXPORT LPWSTR WINAPI PathAddBackslashW(LPWSTR pszPath);
VX_EXPORT BOOL WINAPI PathIsRelativeW(LPCWSTR pszPath);
VX_END_C

// Environment of Windows programs: per process, seeded from the machine
// (SystemRoot, windir, TEMP, TMP, USERPROFILE, APPDATA, LOCALAPPDATA,
// ProgramFiles, ProgramFiles(x86), ProgramData, ALLUSERSPROFILE, PUBLIC,
// SystemDrive, COMPUTERNAME, USERNAME, ...). Names are case-insensitive.
VX_BEGIN_C
VX_EXPORT DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
VX_EXPORT DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
VX_EXPORT BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);
VX_EXPORT BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue);
VX_EXPORT DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);
VX_EXPORT DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize);
VX_END_C
