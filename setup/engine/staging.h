// Package file staging: folders of the installation and the copies into them.
#pragma once

#include <windows.h>

#include <string>

#include "install_page.h"
#include "main_manage.h"

// Places the package's files; 1 when they are in place. A missing printer
// INF, a copy failure the user confirms, or a package whose configuration
// values are refused (once its failure is confirmed) end the installer; 3
// when the failure box was not answered OK.
int PrepareInstallFiles(CDlg_Install* page);
void StageInstallFiles(LPCWSTR uiLanguage);
void CopyNormalDlls();
void CopyConfigFile();
std::u16string CopyLanguageDlls(LPCWSTR language);
int CopyFolderTree(LPCWSTR source, LPCWSTR targetRoot, size_t rootLength);
int ShowCopyFailure(HWND owner, LPCWSTR source, LPCWSTR target, size_t sourceLength, LPCWSTR uiLanguage);

// Copy with overwrite; when it fails, the target's attributes are made normal
// and the copy is tried once more.
void StagingCopy(LPCWSTR source, LPCWSTR target);
// The name (as on disk) of the file `path` finds; false when none.
bool FoundFileName(LPCWSTR path, WCHAR* name /*MAX_PATH*/);
// Program Files folder + "\" + each CreateFolder/Folder/Dir (1024 characters).
bool InstallFolder(const CDlg_MainManage& frame, WCHAR* folder);
// System folder + each Dir + uisname (1024 characters), creating each level when asked.
bool UninstallFolder(WCHAR* folder, bool create);
// The Windows folder without its last component ("C:").
bool SystemDrivePrefix(WCHAR* prefix /*MAX_PATH*/);
