// Small operating-system questions and actions the install engine, the
// wizard and the uninstaller share. Each is a free function without state.
#pragma once

#include <windows.h>

// Windows version as one small identifier (7 XP ... 19 Windows 10, 0 other).
// Returns 0 after writing *id, 2 when the version cannot be read.
int GetOsId(int* id);
// The identifier for a version record: `extended` when the record came from
// the extended query, `serverR2` the Server 2003 R2 flag.
int OsIdFromVersion(const OSVERSIONINFOEXW& v, bool extended, bool serverR2);
// The older Windows family the install engine treats apart (ids 7-10, 12-14).
bool IsLegacyOsId(int id);
bool IsModernOs();

bool IsUserAdmin();
bool Is64BitOs();

void KillProcessByName(LPCWSTR exeName);
// 0 when a process of that program runs, 3 when none does.
int IsProcessRunning(LPCWSTR exeName);

// The still-image service "stisvc".
bool StopStiService();
void StartStiService();
bool EnsureStiServiceRunning();

bool RebootSystem();

// The installer's name of the user's UI language ("English" for any other).
void UiLanguageName(WCHAR* name /*128*/);
LPCWSTR UiLanguageNameOf(LANGID language);
// The UI language an earlier installation recorded; 0 found, 3 none.
int ReadInstalledLanguage(WCHAR* name /*128*/);

bool HasWirelessAdapter();
