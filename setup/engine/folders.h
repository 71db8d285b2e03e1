// Folder path creation, the operating-system family's copy-list branch and
// the all-users start-menu programs folder.
#pragma once

#include <windows.h>

// Creates every missing folder along `path` (drive root first).
void CreateFolderPath(LPCWSTR path);
// "/XPSTYLE" on the XP and Server 2003 family, "/W7STYLE" otherwise.
void CopyFilesStyle(WCHAR* style /*16*/);
// The all-users start-menu programs folder from "Common Programs" under the
// machine's Shell Folders, on the Windows folder's drive (a value without a
// colon as read). False when the value cannot be read.
bool CommonProgramsFolderPath(WCHAR* out /*1024*/);
