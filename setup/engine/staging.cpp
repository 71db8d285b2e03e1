// Package file staging: the uninstall folder, the files under the system
// drive, the driver help file, and the install folder with the package's
// folders, INF, catalog and help files.
#include "staging.h"

#include <strsafe.h>
#include <winspool_setup.h>

#include "build_constants.h"
#include "config.h"
#include "folders.h"
#include "install_page.h"
#include "package_check.h"
#include "paths.h"
#include "steps.h"
#include "ui_text.h"

namespace {

constexpr size_t kPath = 1024;

void CreateFolderIfMissing(LPCWSTR folder) {
  if (PathFileExistsW(folder)) return;
  // A folder that cannot be made shows later as copies into it failing.
  if (CreateDirectoryW(folder, nullptr)) SetFileAttributesW(folder, FILE_ATTRIBUTE_NORMAL);
}

// The configured value of `path` keyed by `key`, with "%Systembit%" replaced.
void ReadPackageValue(ConfigPath path, LPCWSTR key, WCHAR* out) {
  out[0] = 0;
  ReadConfigAttr(path, key, out, kPath);
  ReplaceSystembit(out, kPath);
}

// Copies package file `relative` (joined to the package root with "\") into
// `folder` under the name the file has on disk.
void StageFoundFile(LPCWSTR relative, LPCWSTR folder) {
  WCHAR source[kPath], name[MAX_PATH], target[kPath];
  if (!BuildPath(source, kPath, {PackageRoot, u"\\", relative})) return;
  if (!FoundFileName(source, name)) return;
  if (BuildPath(target, kPath, {folder, u"\\", name})) StagingCopy(source, target);
}

// Creates the destination folders of one COPYFILES group list and copies the
// files each destination's identifier names.
void StageCopyGroups(const ConfigList& groups, LPCWSTR systemDrive) {
  for (const ConfigListEntry& group : groups) {
    WCHAR folder[kPath];
    WCHAR text[kPath];
    StringCchCopyW(text, kPath, group.text);
    ReplaceSystembit(text, kPath);
    if (!BuildPath(folder, kPath, {systemDrive, text})) continue;
    CreateFolderPath(folder);
    ConfigList files;
    ReadConfigAttrList("SERTUP_INFO/COPYFILES/sourcefile", group.value, files);
    for (const ConfigListEntry& file : files) {
      WCHAR source[kPath], name[MAX_PATH], target[kPath];
      StringCchCopyW(text, kPath, file.text);
      ReplaceSystembit(text, kPath);
      if (!BuildPath(source, kPath, {PackageRoot, text}) || !FoundFileName(source, name)) continue;
      if (BuildPath(target, kPath, {folder, u"\\", name})) StagingCopy(source, target);
    }
  }
}

}  // namespace

void StagingCopy(LPCWSTR source, LPCWSTR target) {
  if (CopyFileW(source, target, FALSE)) return;
  // A read-only copy from an earlier run would refuse the overwrite.
  SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
  if (!CopyFileW(source, target, FALSE)) SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
}

bool FoundFileName(LPCWSTR path, WCHAR* name) {
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(path, &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return SUCCEEDED(StringCchCopyW(name, MAX_PATH, found.cFileName));
}

bool InstallFolder(const CDlg_MainManage& frame, WCHAR* folder) {
  ConfigList dirs;
  ReadConfigList("/SERTUP_INFO/CreateFolder/Folder/Dir", "", dirs);
  if (FAILED(StringCchCopyW(folder, kPath, frame.m_ProgramFilesPath))) return false;
  for (const ConfigListEntry& dir : dirs)
    if (FAILED(StringCchCatW(folder, kPath, u"\\")) || FAILED(StringCchCatW(folder, kPath, dir.text))) return false;
  return true;
}

bool UninstallFolder(WCHAR* folder, bool create) {
  if (!GetSystemDirectoryW(folder, MAX_PATH)) return false;
  ConfigList dirs;
  ReadConfigList("/SERTUP_INFO/CreateFolder/Folder/Dir", "", dirs);
  for (const ConfigListEntry& dir : dirs) {
    if (FAILED(StringCchCatW(folder, kPath, u"\\")) || FAILED(StringCchCatW(folder, kPath, dir.text))) return false;
    if (create) CreateFolderIfMissing(folder);
  }
  WCHAR uisname[256] = {};
  ReadConfigText("SERTUP_INFO/CreateFolder/uisname", uisname, std::size(uisname));
  if (FAILED(StringCchCatW(folder, kPath, u"\\")) || FAILED(StringCchCatW(folder, kPath, uisname))) return false;
  if (create) CreateFolderIfMissing(folder);
  return true;
}

bool SystemDrivePrefix(WCHAR* prefix) {
  if (!GetWindowsDirectoryW(prefix, MAX_PATH)) return false;
  WCHAR* last = wcsrchr(prefix, u'\\');
  if (last) *last = 0;
  return true;
}

void StageInstallFiles(LPCWSTR uiLanguage) {
  WCHAR uninstall[kPath];
  if (UninstallFolder(uninstall, true)) {
    WCHAR value[kPath] = {};
    ReadConfigText("SERTUP_INFO/ICON/iconfile", value, kPath);
    StageFoundFile(value, uninstall);
    ReadPackageValue("SERTUP_INFO/DLL_UNSETUP/source_dll", uiLanguage, value);
    StageFoundFile(value, uninstall);
    value[0] = 0;
    ReadConfigText("SERTUP_INFO/CreateFolder/uisexe", value, kPath);
    ReplaceSystembit(value, kPath);
    StageFoundFile(value, uninstall);
  }

  WCHAR style[16], systemDrive[MAX_PATH];
  CopyFilesStyle(style);
  bool xp = wcscmp(style, u"/XPSTYLE") == 0;
  if (SystemDrivePrefix(systemDrive)) {
    ConfigList groups;
    if (xp)
      ReadConfigChildList("SERTUP_INFO/COPYFILES/XPSTYLE/Common", "ID", groups);
    else
      ReadConfigChildList("SERTUP_INFO/COPYFILES/W7STYLE/Common", "ID", groups);
    StageCopyGroups(groups, systemDrive);
#ifdef VX_X86
    if (xp)
      ReadConfigChildList("SERTUP_INFO/COPYFILES/XPSTYLE/x32", "ID", groups);
    else
      ReadConfigChildList("SERTUP_INFO/COPYFILES/W7STYLE/x32", "ID", groups);
#else
    if (xp)
      ReadConfigChildList("SERTUP_INFO/COPYFILES/XPSTYLE/x64", "ID", groups);
    else
      ReadConfigChildList("SERTUP_INFO/COPYFILES/W7STYLE/x64", "ID", groups);
#endif
    StageCopyGroups(groups, systemDrive);
  }

  // The driver's help file for the UI language, into the driver folder's "3".
  WCHAR chm[kPath] = {};
  ReadConfigAttr("SERTUP_INFO/PRTCHMFILE/source_chm", uiLanguage, chm, kPath);
  WCHAR driverDir[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(kSpoolerEnvironment), 1,
                                  reinterpret_cast<BYTE*>(driverDir), sizeof driverDir, &needed))
    return;
  WCHAR source[kPath], name[MAX_PATH], target[kPath];
  if (!BuildPath(source, kPath, {PackageRoot, chm}) || !FoundFileName(source, name)) return;
  if (BuildPath(target, kPath, {driverDir, u"\\3\\", name})) StagingCopy(source, target);
}

void CopyConfigFile() {
  WCHAR uninstall[kPath], source[kPath], target[kPath];
  if (!UninstallFolder(uninstall, false)) return;
  if (BuildPath(source, kPath, {PackageRoot, u"\\Setup\\", kConfigFileName}) &&
      BuildPath(target, kPath, {uninstall, u"\\", kConfigFileName}))
    StagingCopy(source, target);
}

void CopyNormalDlls() {
  WCHAR name[kPath] = {};
  ReadConfigAttr("/SERTUP_INFO/DLL_NORMAL/source_dll", u"Pro", name, kPath);
  WCHAR driverDir[512] = {}, processorDir[512] = {};
  DWORD needed = 0;
  LPWSTR environment = const_cast<LPWSTR>(kSpoolerEnvironment);
  if (!GetPrinterDriverDirectoryW(nullptr, environment, 1, reinterpret_cast<BYTE*>(driverDir), sizeof driverDir,
                                  &needed) ||
      !GetPrintProcessorDirectoryW(nullptr, environment, 1, reinterpret_cast<BYTE*>(processorDir),
                                   sizeof processorDir, &needed))
    return;
  WCHAR source[kPath], target[kPath];
  if (BuildPath(source, kPath, {driverDir, u"\\", name}) && BuildPath(target, kPath, {processorDir, u"\\", name}))
    StagingCopy(source, target);
}

std::u16string CopyLanguageDlls(LPCWSTR language) {
  WCHAR value[kPath];
  ReadPackageValue("/SERTUP_INFO/DLL_SETUP/source_dll", language, value);
  return std::u16string(PackageRoot) + value;
}

int CopyFolderTree(LPCWSTR source, LPCWSTR targetRoot, size_t rootLength) {
  if (!source || !targetRoot || !*source || !*targetRoot) return 2;
  WCHAR pattern[512];
  if (!BuildPath(pattern, std::size(pattern), {source, u"\\*"})) return 2;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return 2;
  do {
    if (wcscmp(found.cFileName, u".") == 0 || wcscmp(found.cFileName, u"..") == 0) continue;
    WCHAR from[kPath], to[kPath];
    if (!BuildPath(from, kPath, {source, u"\\", found.cFileName})) continue;
    // The part below the top folder of the copy keeps its place under the target.
    LPCWSTR below = wcslen(from) > rootLength ? from + rootLength + 1 : u"";
    if (!BuildPath(to, kPath, {targetRoot, u"\\", below})) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CreateFolderIfMissing(to);
      CopyFolderTree(from, targetRoot, rootLength);
    } else {
      CopyFileW(from, to, FALSE);  // a file that cannot be copied is passed over
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return 0;
}

namespace {

// Tells the user the package's files could not be copied; the installer
// ends when the message is confirmed.
int EndWithCopyFailure(HWND owner, LPCWSTR uiLanguage) {
  WCHAR text[1024] = {}, title[1024] = {};
  LoadUiText(203, text);
  LoadUiText(156, title);
  if (MessageBoxW(owner, text, title, MB_OK | MessageBoxDirection(uiLanguage)) == IDOK) ExitProcess(1);
  return 3;
}

}  // namespace

int ShowCopyFailure(HWND owner, LPCWSTR source, LPCWSTR target, size_t sourceLength, LPCWSTR uiLanguage) {
  int r = CopyFolderTree(source, target, sourceLength);
  if (r != 2) return r;
  return EndWithCopyFailure(owner, uiLanguage);
}

int PrepareInstallFiles(CDlg_Install* page) {
  CDlg_MainManage& frame = *page->m_pFrame;
  // A package whose values would place what its removal cannot find again
  // (an uninstaller where the uninstall build refuses to start, keys or
  // device entries beyond the package's own) is refused before anything is
  // installed.
  if (!PackageValuesHold(frame)) {
    OutputDebugStringW(u"PrepareInstallFiles: the package configuration is refused");
    return EndWithCopyFailure(page->m_hWnd, frame.m_UiLanguage);
  }
  StageInstallFiles(frame.m_UiLanguage);
  CopyTwainFiles(page);
  CopyProgramFiles(page);
  CopyConfigFile();
  EnsureFlashControl(page);
  ReportProgress(page, 5);

  WCHAR inf[kPath] = {}, infPath[kPath] = {};
  ReadPackageValue("SERTUP_INFO/INF/Infinpackage", u"PRINTER", inf);
  WIN32_FIND_DATAW found{};
  HANDLE find = INVALID_HANDLE_VALUE;
  // An empty value names no file; a path that does not fit names none either.
  if (inf[0] && BuildPath(infPath, kPath, {PackageRoot, u"\\", inf})) find = FindFirstFileW(infPath, &found);
  if (find == INVALID_HANDLE_VALUE) {
    WCHAR missing[1024] = {}, title[1024] = {}, text[2048];
    LoadUiText(201, missing);
    LoadUiText(156, title);
    StringCchPrintfW(text, std::size(text), u"%s\\%s%s", PackageRoot, inf, missing);
    MessageBoxW(page->m_hWnd, text, title, MB_ICONWARNING | MessageBoxDirection(frame.m_UiLanguage));
    ExitProcess(1);
  }
  FindClose(find);
  ReportProgress(page, 10);

  // Without its install folder nothing of the package has a place to go:
  // staging ends as a failed copy does, never with copies into the drive's root.
  WCHAR installFolder[kPath];
  if (!InstallFolder(frame, installFolder)) return EndWithCopyFailure(page->m_hWnd, frame.m_UiLanguage);
  {
    WCHAR folder[kPath];
    StringCchCopyW(folder, kPath, frame.m_ProgramFilesPath);
    ConfigList dirs;
    ReadConfigList("/SERTUP_INFO/CreateFolder/Folder/Dir", "", dirs);
    for (const ConfigListEntry& dir : dirs) {
      if (!BuildPath(folder, kPath, {std::u16string(folder).c_str(), u"\\", dir.text})) break;
      CreateFolderIfMissing(folder);
    }
  }
  ReportProgress(page, 15);

  ConfigList folders;
  ReadConfigList("/SERTUP_INFO/FOLDER/sourcefolder2temp", "", folders);
  for (const ConfigListEntry& entry : folders) {
    WCHAR text[kPath], source[MAX_PATH], target[kPath];
    StringCchCopyW(text, kPath, entry.text);
    ReplaceSystembit(text, kPath);
    // The text carries its own leading backslash.
    if (!BuildPath(source, MAX_PATH, {PackageRoot, text})) source[0] = 0;
    if (!BuildPath(target, kPath, {installFolder, text})) target[0] = 0;
    // A value of more than one level gets every missing level, so its files
    // are not lost to a folder that could not be made.
    if (target[0]) CreateFolderPath(target);
    if (ShowCopyFailure(page->m_hWnd, source, target, wcslen(source), frame.m_UiLanguage) == 3) return 3;
  }
  ReportProgress(page, 25);

  WCHAR target[kPath];
  if (BuildPath(target, kPath, {installFolder, u"\\", inf})) StagingCopy(infPath, target);
  for (ConfigPath list : {ConfigPath("/SERTUP_INFO/CAT/catfile"), ConfigPath("/SERTUP_INFO/PRTCHMFILE/source_chm")}) {
    ConfigList files;
    ReadConfigList(list, "", files);
    for (const ConfigListEntry& file : files) {
      WCHAR source[kPath];
      if (BuildPath(source, kPath, {PackageRoot, u"\\", file.text}) &&
          BuildPath(target, kPath, {installFolder, u"\\", file.text}))
        StagingCopy(source, target);
    }
  }
  return 1;
}
