// Modules: LoadLibrary over the dynamic loader, GetProcAddress by name, and
// the module paths. A module is a file of the machine root under its Windows
// name; the system's own DLL names bind to the platform layer's exports.
#pragma once

#include <win/base.h>

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020u
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040u
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100u
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000u

// DllMain reasons.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// A function found by name is cast to its real type by the caller. The
// compiler takes void (*)(void) as the type that converts to any function
// pointer without a warning, so FARPROC is that here.
typedef void(WINAPI* FARPROC)(void);
typedef void(WINAPI* PROC)(void);

VX_BEGIN_C
VX_EXPORT HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
VX_EXPORT HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
VX_EXPORT HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
VX_EXPORT HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
VX_EXPORT BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// By name only; an ordinal gives ERROR_PROC_NOT_FOUND.
VX_EXPORT FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
VX_EXPORT HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
VX_EXPORT HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
// The length copied without the terminator; when the buffer is too small, the
// truncated terminated path, nSize and ERROR_INSUFFICIENT_BUFFER.
VX_EXPORT DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
VX_EXPORT DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
VX_END_C
