// HTML Help: the compiled help viewer that programs open on a help file.
// The machine has no viewer: a call that would show help opens one hidden
// top-level window per process (class "HH Parent", titled with the help
// file) and journals what was asked ("help" entries), so that tests see
// which topic a program asked for.
#pragma once

#include <windows.h>

#define HH_DISPLAY_TOPIC 0x0000u
#define HH_HELP_CONTEXT 0x000Fu
#define HH_CLOSE_ALL 0x0012u

VX_EXTERN_C VX_EXPORT HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);
#define HtmlHelp HtmlHelpW
