// What the printer, fax and web-server interface steps share.
#include "printer_steps.h"

#include <setupapi.h>
#include <strsafe.h>
#include <winspool.h>

#include <string>

#include "build_constants.h"
#include "paths.h"
#include "staging.h"

// A failed read may leave something in `out`, so it is emptied again; callers rely on the first
// character to tell whether there is a value.
void ReadPackageKeyed(ConfigPath path, LPCWSTR key, WCHAR* out, size_t width) {
  out[0] = 0;
  if (!ReadConfigAttr(path, key, out, width)) out[0] = 0;
  ReplaceSystembit(out, width);
}

// Unlike ReadPackageKeyed, this leaves "%Systembit%" in the text as it stands.
void ReadPackageText(ConfigPath path, WCHAR* out, size_t width) {
  out[0] = 0;
  if (!ReadConfigText(path, out, width)) out[0] = 0;
}

// Leading backslashes are dropped before joining, so "\x64\a.inf" and "x64\a.inf" give the same
// path. An empty name is refused rather than yielding the folder itself.
bool StagedFilePath(const CDlg_MainManage& frame, LPCWSTR name, WCHAR* out, size_t width) {
  out[0] = 0;
  WCHAR folder[1024];
  if (!name || !*name || !InstallFolder(frame, folder)) return false;
  while (*name == u'\\') ++name;
  return BuildPath(out, width, {folder, u"\\", name});
}

bool DriverDirectory(WCHAR* out) {
  out[0] = 0;
  DWORD needed = 0;
  // The spooler takes the buffer size in bytes, not characters.
  if (GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(kSpoolerEnvironment), 1, reinterpret_cast<BYTE*>(out),
                                 MAX_PATH * sizeof(WCHAR), &needed))
    return true;
  out[0] = 0;
  return false;
}

std::vector<WCHAR> DependentFileList(LPCWSTR names, size_t width) {
  std::vector<WCHAR> list(width, 0);
  // For "a.dll#b.dll" the length is 11, so a width of 13 is the smallest that holds it.
  size_t length = names ? wcslen(names) : 0;
  // The names, their terminator and the list's own.
  if (length + 2 > width) return std::vector<WCHAR>(width, 0);
  // Only the separators need writing as zeros; the zero-filled rest of the buffer supplies both
  // closing terminators.
  for (size_t i = 0; i < length; ++i) list[i] = names[i] == u'#' ? u'\0' : names[i];
  return list;
}

DRIVER_INFO_3W DriverRecord(LPWSTR name, LPWSTR driverPath, LPWSTR dataFile, LPWSTR configFile, LPWSTR dependents,
                            LPWSTR monitor) {
  // Static because the returned record still points at it; the other pointers refer to the
  // caller's buffers.
  static WCHAR raw[] = u"RAW";
  DRIVER_INFO_3W driver{};
  driver.cVersion = 3;
  driver.pName = name;
  driver.pEnvironment = const_cast<LPWSTR>(kSpoolerEnvironment);
  driver.pDriverPath = driverPath;
  driver.pDataFile = dataFile;
  driver.pConfigFile = configFile;
  driver.pHelpFile = nullptr;
  driver.pDependentFiles = dependents;
  driver.pMonitorName = monitor;
  driver.pDefaultDataType = raw;
  return driver;
}

DriverPackageLibrary::DriverPackageLibrary(const CDlg_MainManage& frame, size_t width) {
  WCHAR relative[1024], path[1024];
  ReadPackageKeyed("/SERTUP_INFO/DLL_NORMAL/source_dll", u"DIFX", relative, std::size(relative));
  // The width is checked against the local buffer first. Any early return leaves the entry points
  // null and Loaded() false.
  if (width > std::size(path) || !StagedFilePath(frame, relative, path, width)) return;
  module_ = LoadLibraryW(path);
  if (!module_) return;
  // An export the library lacks stays null, so users test each pointer they call as well as
  // Loaded().
  preinstall = reinterpret_cast<DriverPackagePreinstallWProc>(GetProcAddress(module_, "DriverPackagePreinstallW"));
  install = reinterpret_cast<DriverPackageInstallWProc>(GetProcAddress(module_, "DriverPackageInstallW"));
  getPath = reinterpret_cast<DriverPackageGetPathWProc>(GetProcAddress(module_, "DriverPackageGetPathW"));
}

// Pointers copied from this object are invalid from here on.
DriverPackageLibrary::~DriverPackageLibrary() {
  if (module_) FreeLibrary(module_);
}

void CopyInfToStore(LPCWSTR infPath, size_t destinationWidth) {
  std::vector<WCHAR> destination(destinationWidth, 0);
  DWORD required = 0;
  PWSTR part = nullptr;
  std::u16string source(infPath);
  // With no source location given, SPOST_PATH makes the INF's own folder the source.
  SetupCopyOEMInfW(source.c_str(), nullptr, SPOST_PATH, SP_COPY_NEWER_OR_SAME, destination.data(),
                   static_cast<DWORD>(destinationWidth), &required, &part);
}

void TraceText(LPCWSTR prefix, LPCWSTR text) {
  std::u16string line = std::u16string(prefix) + (text ? text : u"");
  OutputDebugStringW(line.c_str());
}
