// Folder path creation and the operating-system family's copy-list branch.
#pragma once

#include <windows.h>

// Creates every missing folder along `path` (drive root first).
void CreateFolderPath(LPCWSTR path);
// "/XPSTYLE" on the XP and Server 2003 family, "/W7STYLE" otherwise.
void CopyFilesStyle(WCHAR* style /*16*/);
