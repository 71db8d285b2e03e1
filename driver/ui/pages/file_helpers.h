// Files the pages' dialogs let the user choose: the open-file dialog and
// the quick test that a file is a BMP.
#pragma once

#include <windows.h>

// The open-file dialog over `owner` with `filter` (description and pattern
// pairs), starting in the folder `path` names; the chosen file's full name
// (at most 255 characters) goes into `path` (260 characters). True when a
// file was chosen.
bool BrowseForFile(HWND owner, WCHAR* path, const WCHAR* filter);
// True when the file can be read, is not empty and begins with "BM".
bool IsBmpFile(const WCHAR* path);
