// The open-file dialog and the BMP test of the pages' dialogs.
#include "file_helpers.h"

#include <commdlg.h>
#include <strsafe.h>

// Lets the user pick a file, and tests whether a file begins with the BMP signature. `path` goes
// in as the starting folder and comes out as the chosen file, so it needs room for MAX_PATH
// characters; cancelling leaves it unchanged.
bool BrowseForFile(HWND owner, WCHAR* path, const WCHAR* filter) {
  if (!path) return false;
  WCHAR folder[MAX_PATH] = {};
  StringCchCopyW(folder, MAX_PATH, path);
  WCHAR name[520] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name;
  ofn.nMaxFile = ARRAYSIZE(name);
  ofn.lpstrInitialDir = folder;
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOLONGNAMES;
  if (!GetOpenFileNameW(&ofn)) return false;
  StringCchCopyNW(path, MAX_PATH, name, 255);
  return true;
}

bool IsBmpFile(const WCHAR* path) {
  if (!path) return false;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool result = false;
  LARGE_INTEGER size{};
  BYTE head[32] = {};
  DWORD got = 0;
  // An empty, unreadable or one-byte file is no BMP; beyond the first two bytes nothing is
  // checked.
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && ReadFile(file, head, sizeof(head), &got, nullptr))
    result = got >= 2 && head[0] == 'B' && head[1] == 'M';
  CloseHandle(file);
  return result;
}
