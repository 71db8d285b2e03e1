// What the printer, fax and web-server interface steps share: package paths
// under the install folder, keyed configuration reads, the driver-package
// library, the INF store copy and the dependent-file list.
#pragma once

#include <difxapi.h>
#include <windows.h>
#include <winspool.h>

#include <cstddef>
#include <vector>

#include "config.h"
#include "main_manage.h"

// The keyed value of `path` with "%Systembit%" replaced; empty when none.
void ReadPackageKeyed(ConfigPath path, LPCWSTR key, WCHAR* out, size_t width);
// The text of `path` (empty when none).
void ReadPackageText(ConfigPath path, WCHAR* out, size_t width);

// A package file as staging placed it: the install folder (Program Files
// folder and each CreateFolder Dir), then `name`, one backslash between parts
// whatever the texts carry. False (out empty) when it does not fit `width`.
bool StagedFilePath(const CDlg_MainManage& frame, LPCWSTR name, WCHAR* out, size_t width);

// The spooler's printer-driver directory of the installer's environment.
bool DriverDirectory(WCHAR* out /*MAX_PATH*/);

// The "#"-separated `names` as a list of zero-terminated names ending with a
// second terminator, in a zero-filled buffer of `width` characters. Empty
// (no names) when the list does not fit.
std::vector<WCHAR> DependentFileList(LPCWSTR names, size_t width);

// A version-3 driver record of the installer's spooler environment, without
// a help file, for raw data.
DRIVER_INFO_3W DriverRecord(LPWSTR name, LPWSTR driverPath, LPWSTR dataFile, LPWSTR configFile, LPWSTR dependents,
                            LPWSTR monitor);

// The driver-package library the configuration's "DIFX" entry names, loaded
// from the install folder, with its entry points bound.
class DriverPackageLibrary {
 public:
  // `width`: the bound of the library's path.
  DriverPackageLibrary(const CDlg_MainManage& frame, size_t width);
  ~DriverPackageLibrary();
  DriverPackageLibrary(const DriverPackageLibrary&) = delete;
  DriverPackageLibrary& operator=(const DriverPackageLibrary&) = delete;
  bool Loaded() const { return module_ != nullptr; }

  DriverPackagePreinstallWProc preinstall = nullptr;
  DriverPackageInstallWProc install = nullptr;
  DriverPackageGetPathWProc getPath = nullptr;

 private:
  HMODULE module_ = nullptr;
};

// Copies an INF into the system's INF store (result ignored by the steps).
void CopyInfToStore(LPCWSTR infPath, size_t destinationWidth);

// Traces `prefix` followed by `text`.
void TraceText(LPCWSTR prefix, LPCWSTR text);
