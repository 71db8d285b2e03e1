// TWAIN data sources and program files. Folder and entry texts are joined
// as they stand: a destination text begins and ends with its backslash.
#include <strsafe.h>

#include "build_constants.h"
#include "config.h"
#include "folders.h"
#include "paths.h"
#include "staging.h"
#include "steps.h"

namespace {

constexpr size_t kFolder = 512;
constexpr size_t kPath = 1024;

// The package file of `entry` ("%Systembit%" replaced) and the name it has
// on disk; false when the package does not hold it.
bool FindPackageFile(LPCWSTR entry, WCHAR* source /*kPath*/, WCHAR* name /*MAX_PATH*/) {
  WCHAR text[kPath];
  StringCchCopyW(text, kPath, entry);
  ReplaceSystembit(text, kPath);
  return BuildPath(source, kPath, {PackageRoot, text}) && FoundFileName(source, name);
}

}  // namespace

void CopyTwainFiles(CDlg_Install*) {
  TraceStepEntry("CopyTwainFiles");
  ConfigList folders, files;
  ReadConfigList("SERTUP_INFO/TwainFile/DstName", "ID", folders);
  ReadConfigChildList("SERTUP_INFO/TwainFile/sourcefile", "", files);
  WCHAR drive[MAX_PATH];
  if (!SystemDrivePrefix(drive)) return;
  for (const ConfigListEntry& entry : folders) {
    WCHAR folder[kFolder];
    if (!BuildPath(folder, kFolder, {drive, entry.text})) continue;
    CreateFolderPath(folder);
    for (const ConfigListEntry& file : files) {
      WCHAR source[kPath], name[MAX_PATH], target[kPath];
      if (FindPackageFile(file.text, source, name) && BuildPath(target, kPath, {folder, name}))
        CopyFileW(source, target, FALSE);  // a TWAIN file that cannot be copied is passed over
    }
  }
}

void CopyProgramFiles(CDlg_Install* page) {
  TraceStepEntry("CopyProgramFiles");
  const CDlg_MainManage& frame = *page->m_pFrame;
  ConfigList folders;
#ifdef VX_X86
  ReadConfigChildList("/SERTUP_INFO/Program/Dst/x32", "ID", folders);
#else
  ReadConfigChildList("/SERTUP_INFO/Program/Dst/x64", "ID", folders);
#endif
  OutputDebugStringW(u"Ready Copy files to Program...");
  for (const ConfigListEntry& entry : folders) {
    ConfigList files;
    ReadConfigAttrList("/SERTUP_INFO/Program/sourcefile", entry.value, files);
    WCHAR folder[kFolder];
    if (!BuildPath(folder, kFolder, {frame.m_ProgramFilesPath, entry.text})) continue;
    CreateFolderPath(folder);
    for (const ConfigListEntry& file : files) {
      OutputDebugStringW(u"Files is checking to copy...");
      WCHAR source[kPath], name[MAX_PATH], target[kPath];
      bool found = FindPackageFile(file.text, source, name);
      OutputDebugStringW(source);
      if (!found) continue;
      OutputDebugStringW(u"files is coping....");
      if (BuildPath(target, kPath, {folder, name})) StagingCopy(source, target);
    }
  }
}
