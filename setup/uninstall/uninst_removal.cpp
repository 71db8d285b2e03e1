// The full removal's first step: the package's printers and drivers, its
// driver packages in the driver store, INF copies and device nodes, its
// shortcuts, program files, copied files and folders, and the registry
// clean-up; with the three driver-package uninstalls and the program-file
// removal it calls.
#include <difxapi.h>
#include <strsafe.h>
#include <winspool.h>

#include <algorithm>
#include <string>
#include <vector>

#include "build_constants.h"
#include "config.h"
#include "local_printers.h"
#include "sysutil.h"
#include "ui_text.h"
#include "uninst_doing.h"
#include "uninst_paths.h"
#include "uninst_steps.h"

namespace {

void Trace(const std::u16string& text) { OutputDebugStringW(text.c_str()); }

// The work is done in a local buffer because ReplaceSystembit edits text in place. StringCchCopyW
// cuts longer input to 1023 characters and still ends it with a zero.
std::u16string WithSystembit(LPCWSTR text) {
  WCHAR buffer[1024] = {};
  StringCchCopyW(buffer, std::size(buffer), text);
  ReplaceSystembit(buffer, std::size(buffer));
  return buffer;
}

// An empty result means the folder could not be found. Callers must stop on it, since a path
// joined to an empty base would no longer lie under Program Files.
std::u16string ProgramFilesFolder() {
  WCHAR folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
  return folder;
}

// The package's folder below Program Files, where staging put its INFs and
// the driver-package library; without any folder entry that is the Program
// Files folder itself. False for folder texts that name no folder of it.
bool PackageFolder(std::u16string* folder) {
  if (InstallFolderTexts().empty()) {
    *folder = ProgramFilesFolder();
    return !folder->empty();
  }
  // FolderBelow runs only when InstallFolderRelative has accepted the folder texts, so callers may
  // use `folder` only after a true result.
  std::u16string relative;
  return InstallFolderRelative(&relative) && FolderBelow(ProgramFilesFolder(), relative, folder);
}

// A directory with the same name does not count, and neither does a path whose attributes cannot
// be read.
bool FileExists(const std::u16string& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The configured driver-package library of the package folder, with its two
// uninstall functions kept in the page.
class UninstallLibrary {
 public:
  // Each early return leaves module_ null, so a failed load shows only through Loaded(). Callers
  // must test that before Uninstall, which calls through the function pointers unchecked.
  UninstallLibrary(CDlg_UinstallDoing* page, const std::u16string& folder) {
    WCHAR name[1024] = {};
    ReadConfigAttr("/SERTUP_INFO/DLL_NORMAL/source_dll", u"DIFX", name, std::size(name));
    const std::u16string library = WithSystembit(name);
    if (library.empty() || folder.empty()) return;
    const std::u16string path = JoinOne(folder, library);
    // Loading a library runs its code inside the uninstaller, so a configured name that does not
    // stay under the package folder is refused, as is a path over 511 characters.
    if (path.size() > 511 || !IsStrictlyBelow(path, folder)) return;
    module_ = LoadLibraryW(path.c_str());
    if (!module_) return;
    page->m_pfnDriverPackageGetPath = GetProcAddress(module_, "DriverPackageGetPathW");
    page->m_pfnDriverPackageUninstall = GetProcAddress(module_, "DriverPackageUninstallW");
    getPath_ = reinterpret_cast<DriverPackageGetPathWProc>(page->m_pfnDriverPackageGetPath);
    uninstall_ = reinterpret_cast<DriverPackageUninstallWProc>(page->m_pfnDriverPackageUninstall);
    // Both functions are needed for an uninstall. With one missing the module is released at once
    // and module_ cleared, which makes Loaded() false and keeps the destructor from freeing it
    // twice.
    if (!getPath_ || !uninstall_) {
      FreeLibrary(module_);
      module_ = nullptr;
    }
  }
  ~UninstallLibrary() {
    if (module_) FreeLibrary(module_);
  }
  // A copy would hold the same module handle and free it a second time, so copying is ruled out.
  UninstallLibrary(const UninstallLibrary&) = delete;
  UninstallLibrary& operator=(const UninstallLibrary&) = delete;
  bool Loaded() const { return module_ != nullptr; }

  // Uninstalls the stored copy of `inf`; an INF whose stored path cannot be
  // learnt is skipped.
  void Uninstall(const std::u16string& inf, const char16_t* tracePrefix) {
    DWORD chars = 0;
    // The first call passes no buffer and only asks for the length in characters. Its result is
    // ignored because being told the buffer is too small is the expected answer; a count still at
    // 0 marks the failure.
    getPath_(inf.c_str(), nullptr, &chars);
    if (chars == 0 || chars > 4096) {
      Trace(std::u16string(tracePrefix) + u"DriverPackageGetPath step 2 fail !!!");
      return;
    }
    // The extra zeroed element keeps the path terminated for the trace and for the uninstall call,
    // even if the reported length leaves out the ending zero.
    std::vector<WCHAR> stored(chars + 1, 0);
    if (getPath_(inf.c_str(), stored.data(), &chars) != ERROR_SUCCESS) {
      Trace(std::u16string(tracePrefix) + u"DriverPackageGetPath step 2 fail !!!");
      return;
    }
    Trace(std::u16string(tracePrefix) + u"DriverStoreInfPath's inf path!!" + stored.data());
    BOOL reboot = FALSE;
    // A failure is only traced, so the caller's loop goes on with its next INF. The reboot answer
    // is taken because the function wants somewhere to put it, but nothing acts on it.
    if (uninstall_(stored.data(), DRIVER_PACKAGE_FORCE, nullptr, &reboot) != ERROR_SUCCESS)
      Trace(std::u16string(tracePrefix) + u"DriverPackageUninstall fail !!!");
  }

 private:
  HMODULE module_ = nullptr;
  DriverPackageGetPathWProc getPath_ = nullptr;
  DriverPackageUninstallWProc uninstall_ = nullptr;
};

// Compares major and minor together: 6.1 gives false, 6.2 and 10.0 give true. If the version
// cannot be read the answer is false, and the caller then skips UninstallMatchingDevices.
bool Windows8OrLater() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(&v)) return false;
  return v.dwMajorVersion > 6 || (v.dwMajorVersion == 6 && v.dwMinorVersion >= 2);
}

// Asks for the real machine rather than the one a 32-bit process is shown under WOW64. The
// function is looked up at run time, and a system without it counts as not 64-bit.
bool NativeSystemIs64Bit() {
  HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
  using Proc = void(WINAPI*)(LPSYSTEM_INFO);
  auto native = kernel ? reinterpret_cast<Proc>(GetProcAddress(kernel, "GetNativeSystemInfo")) : nullptr;
  if (!native) return false;
  SYSTEM_INFO info{};
  native(&info);
  return info.wProcessorArchitecture == 9 || info.wProcessorArchitecture == 6;
}

void RemovePackagePrintersAndDrivers(const UninstallModelList& models) {
  LPWSTR environment = const_cast<LPWSTR>(kSpoolerEnvironment);
  std::vector<std::pair<std::u16string, std::u16string>> printers;  // name, port
  std::vector<std::u16string> drivers;
  // Matches are collected first and deleted afterwards, so the spooler's printer list does not
  // change while it is being visited. `printers` and `drivers` grow together, and index i means
  // the same printer in both.
  ForEachLocalPrinter([&](const PRINTER_INFO_2W& p) {
    if (p.pPrinterName && IsPackageDriverName(models, p.pDriverName)) {
      printers.emplace_back(p.pPrinterName, p.pPortName ? p.pPortName : u"");
      drivers.emplace_back(p.pDriverName);
    }
    return false;
  });
  for (size_t i = 0; i < printers.size(); ++i) {
    const auto& [name, port] = printers[i];
    // Printers on a port whose name contains "WSD" go through RunPrintUiDelete first. The ordinary
    // deletion below still follows, and is passed over if the printer can no longer be opened.
    if (port.find(u"WSD") != std::u16string::npos) RunPrintUiDelete(name);
    // DeletePrinter needs a handle opened with administrative rights; the default access of
    // OpenPrinterW would not be enough.
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE handle = nullptr;
    // The spooler functions take non-const strings, so the name, and later the driver name, are
    // passed as writable copies.
    std::u16string printer = name;
    if (OpenPrinterW(printer.data(), &handle, &access)) {
      Trace(u" ====  DeletePrinter..... ==== ");
      DeletePrinter(handle);
      ClosePrinter(handle);
    }
    // Fails while another printer still uses the driver; the last one's turn removes it.
    std::u16string driver = drivers[i];
    // Only driver files that no other installed driver uses are deleted with it. The result is
    // ignored because failure is normal while the driver is shared.
    DeletePrinterDriverExW(nullptr, environment, driver.data(), DPD_DELETE_UNUSED_FILES, 0);
  }
}

// On the systems where the install published the package's INFs through
// the setup library instead of the driver-package library (the printer,
// fax and web-server INFs and each scanner INF), their copies in the INF
// folder are found again by their bytes, which the staged INFs in the
// package folder still hold.
void RemoveStagedInfCopies() {
  std::u16string folder;
  if (!PackageFolder(&folder)) return;
  std::vector<std::u16string> texts;
  ConfigList infs, scanners;
  ReadConfigList("/SERTUP_INFO/INF/Infinpackage", "", infs);
  ReadConfigList("/SERTUP_INFO/SCINF/InfPath", "ID", scanners);
  for (const ConfigList* list : {&infs, &scanners})
    for (const ConfigListEntry& e : *list) {
      const std::u16string text = WithSystembit(e.text);
      // Entries are compared after the substitution, so two spellings that end up as the same
      // name, or an INF listed for both printer and scanner, are handled once.
      if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    }
  for (const std::u16string& text : texts) {
    const std::u16string path = JoinOne(folder, text);
    // The staged file must still exist because its bytes are what the copies are compared with.
    // This is why the step has to run before the package folder is removed.
    if (path.size() > 511 || !IsStrictlyBelow(path, folder) || !FileExists(path)) continue;
    RemoveOemInfCopiesOf(path.c_str());
  }
}

}  // namespace

// Walks the configured INF list with one loaded library for all entries; the library is released
// on return. Without a package folder or a usable library nothing is uninstalled.
void UninstallPrinterPackage(CDlg_UinstallDoing* page) {
  ConfigList infs;
  ReadConfigList("/SERTUP_INFO/INF/Infinpackage", "", infs);
  std::u16string folder;
  if (!PackageFolder(&folder)) return;
  UninstallLibrary library(page, folder);
  if (!library.Loaded()) return;
  for (const ConfigListEntry& inf : infs) {
    // The search for "EWS" ignores case by raising a to z in a copy. For example, "PrnEws.inf"
    // becomes "PRNEWS.INF" and is skipped, while the original text is kept for the path.
    std::u16string upper = inf.text;
    for (char16_t& c : upper)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (upper.find(u"EWS") != std::u16string::npos) {
      Trace(std::u16string(u"Got the EWS inf in unintall") + inf.text);
      continue;
    }
    if (!inf.text[0]) continue;
    const std::u16string path = JoinOne(folder, inf.text);
    if (path.size() > 511 || !IsStrictlyBelow(path, folder)) continue;
    Trace(path);
    if (!FileExists(path)) {
      Trace(u"Can't find atchINF!");
      continue;
    }
    library.Uninstall(path, u"");
  }
}

void UninstallFaxPackage(CDlg_UinstallDoing* page) {
  WCHAR fax[1024] = {};
  ReadConfigAttr("/SERTUP_INFO/INF/Infinpackage", u"FAX", fax, std::size(fax));
  std::u16string folder;
  if (!fax[0] || !PackageFolder(&folder)) return;
  const std::u16string path = JoinOne(folder, fax);
  if (path.size() > 511 || !IsStrictlyBelow(path, folder)) return;
  Trace(u"Is inf file in TempDirectory path" + path);
  // The library is loaded only once the fax INF's path has been accepted, so a package without a
  // fax entry never loads it here.
  UninstallLibrary library(page, folder);
  if (library.Loaded()) library.Uninstall(path, u"Fax ");
}

void UninstallScannerPackage(CDlg_UinstallDoing* page) {
  if (!IsMultiFuncPackage()) return;
  std::u16string folder;
  if (!PackageFolder(&folder)) return;
  Trace(u"Is inf file in TempDirectory path" + folder);
  ConfigList entries;
  ReadConfigList("/SERTUP_INFO/SCINF/InfPath", "ID", entries);
  // Several scanner entries may name the same INF. Keeping the first of each, in configuration
  // order, avoids asking for an uninstall of a package already removed.
  std::vector<std::u16string> distinct;
  for (const ConfigListEntry& e : entries) {
    std::u16string text = e.text;
    if (std::find(distinct.begin(), distinct.end(), text) == distinct.end()) distinct.push_back(text);
  }
  UninstallLibrary library(page, folder);
  if (!library.Loaded()) return;
  for (const std::u16string& text : distinct) {
    const std::u16string relative = WithSystembit(text.c_str());
    const std::u16string path = JoinOne(folder, relative);
    if (!relative.empty() && path.size() <= 511 && IsStrictlyBelow(path, folder) && FileExists(path)) {
      Trace(path);
      library.Uninstall(path, u"");
    }
    Sleep(200);
  }
}

// For each destination folder, reads the source files listed under the same attribute name and
// deletes files of those names there. It leaves the folders themselves to
// RemovePackageFolderBelow.
void DeleteProgramFiles() {
  const std::u16string programFiles = ProgramFilesFolder();
  if (programFiles.empty()) return;
  ConfigList destinations;
#ifdef VX_X86
  ReadConfigChildList("/SERTUP_INFO/Program/Dst/x32", "ID", destinations);
#else
  ReadConfigChildList("/SERTUP_INFO/Program/Dst/x64", "ID", destinations);
#endif
  for (const ConfigListEntry& destination : destinations) {
    ConfigList files;
    ReadConfigAttrList("/SERTUP_INFO/Program/sourcefile", destination.value, files);
    std::u16string folder;
    if (!destination.text[0] || !FolderBelow(programFiles, destination.text, &folder)) continue;
    for (const ConfigListEntry& file : files) {
      Trace(u"files to delete is checking..." + folder);
      const std::u16string text = WithSystembit(file.text);
      // Source paths may carry folders that the destination does not have, so only the last part
      // counts: "bin\tool.exe" gives "tool.exe". Without a backslash rfind returns npos, and
      // adding 1 wraps to 0, which keeps the whole text; "bin\" gives an empty name and is
      // skipped.
      const std::u16string name = text.substr(text.rfind(u'\\') + 1);
      if (name.empty()) continue;
      const std::u16string path = JoinOne(folder, name);
      if (path.size() > 511 || !IsStrictlyBelow(path, programFiles)) continue;
      Trace(u"files is Deleting...");
      DeleteFileW(path.c_str());
      Sleep(100);
    }
  }
}

// The order matters: processes end first, printers go before their drivers and driver packages,
// and the package folder below Program Files goes last because earlier steps still read INFs and
// the library from it. Single failures do not stop the run, and the result is always 0.
int RemovePrintersAndDrivers(CDlg_UinstallDoing* page) {
  const UninstallModelList& models = page->m_pFrame->m_UninstallModels;
  WCHAR windows[1024] = {}, appData[MAX_PATH] = {}, driverFolder[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, std::size(windows));
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
  DWORD needed = 0;
  // `driverFolder` starts zeroed and is tested before use further down, so a failed call here
  // merely skips the store folders.
  GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(kSpoolerEnvironment), 1, reinterpret_cast<BYTE*>(driverFolder),
                             sizeof driverFolder, &needed);

  ConfigList stop;
  ReadConfigList("/SERTUP_INFO/STOPPROCESS/files", "", stop);
  // A running program keeps its own file locked against deletion, so the listed processes are
  // ended before any file is removed.
  for (const ConfigListEntry& process : stop) {
    if (!process.text[0]) continue;
    KillProcessByName(process.text);
    Sleep(50);
  }
  page->PostProgress(20);

  RemovePackagePrintersAndDrivers(models);
  if (Windows8OrLater()) UninstallMatchingDevices();
  int osId = 0;
  GetOsId(&osId);
  if (!IsLegacyOsId(osId)) {
    UninstallPrinterPackage(page);
    UninstallFaxPackage(page);
    UninstallScannerPackage(page);
  }
  page->PostProgress(30);

  WCHAR model[1024] = {}, infData[1024] = {};
  ReadConfigText("/SERTUP_INFO/PriName/PriModel", model, std::size(model));
  ReadConfigText("/SERTUP_INFO/InfInfo/Inf_Data", infData, std::size(infData));
  RemoveOemInfPackages(model, infData);
  Sleep(200);
  // The buffers are reused, so they are emptied first. Otherwise a missing fax entry could leave
  // the printer's values in place and repeat the printer's removal.
  model[0] = infData[0] = 0;
  ReadConfigText("/SERTUP_INFO/FaxName/FaxModel", model, std::size(model));
  ReadConfigText("/SERTUP_INFO/FaxInfData/Inf_Data", infData, std::size(infData));
  if (model[0] && infData[0]) RemoveOemInfPackages(model, infData);
  // Needs the staged INFs, so it must stay ahead of the file and folder removals below.
  if (IsLegacyOsId(osId)) RemoveStagedInfCopies();

  if (IsMultiFuncPackage()) {
    ConfigList oems;
    ReadConfigList("/SERTUP_INFO/ScannerOem/oem_data", "ID", oems);
    for (const ConfigListEntry& oem : oems) RemoveOemInfPackages(oem.value, oem.text);
    DeleteScannerDevices(u"");
    DeleteDevices(u"");
    WCHAR base[kUiTextWidth] = {}, desktop[MAX_PATH] = {};
    LoadUiText(243, base);
    if (base[0] && SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop))) {
      for (const UninstallModelEntry& m : models) {
        // Shortcuts are named from the UI text, a space and the model key: "Scan" and "M1" would
        // give "Scan M1.lnk". An empty key would form a name that belongs to no model.
        if (!m.modelKey[0]) continue;
        std::u16string link;
        if (FolderBelow(desktop, std::u16string(base) + u" " + m.modelKey + u".lnk", &link)) DeleteFileW(link.c_str());
        Sleep(10);
      }
    }
    // The still-image service can hold scanner driver files loaded, so it is stopped, and given a
    // second to finish, before those files are deleted. The matching start comes after the folder
    // removals.
    StopStiService();
    Trace(u"pause stisvc sucess");
    Sleep(1000);
    DeleteCopiedFiles();
    DeleteTwainFiles();
  }
  page->PostProgress(40);

  Trace(u"delete PRT files start!");
  RemoveInstalledFiles();
  Trace(u"delete PRT files over!");
  DeleteProgramFiles();
  if (appData[0]) RemovePackageFolderBelow(appData);
  RemovePerUserData();

  ConfigList stores;
  ReadConfigList("/SERTUP_INFO/STOREXP/Store_Info", "ID", stores);
  for (const ConfigListEntry& store : stores) {
    std::u16string folder;
    // DeleteFolderTree removes everything under its argument, so both texts must be present. An
    // empty store text would otherwise point at the spooler's shared driver directory itself.
    if (store.text[0] && driverFolder[0] && FolderBelow(driverFolder, store.text, &folder))
      DeleteFolderTree(folder.c_str());
  }
  page->PostProgress(50);

  // Uses the same condition as the stop above, so the two must be changed together or the service
  // could stay stopped.
  if (IsMultiFuncPackage()) StartStiService();
  RemovePackageFolderBelow(windows);
  DeleteDriverRegistryKeys(page);
  DeletePrinterRegistryKeys(page);
  DeleteProductKey();
  DeleteMonitorRunValue();
  DeleteStartupRunValue();
  // Only a 64-bit Windows has the Wow6432Node branch, where registry entries written by 32-bit
  // programs are kept.
  if (NativeSystemIs64Bit() && IsMultiFuncPackage()) DeleteWow64ProductKeys(u"SOFTWARE\\Wow6432Node");
  page->PostProgress(60);

  ConfigList flags;
  ReadConfigList("/SERTUP_INFO/DEVICEFLAG/Flag", "ID", flags);
  // An empty flag text names no enumerator and is passed over before the call.
  for (const ConfigListEntry& flag : flags)
    if (flag.text[0]) MarkDevicesForReinstall(flag.text);
  RemovePrinterClassKeys();
  const std::u16string programFiles = ProgramFilesFolder();
  // This comes last because it takes away the staged INFs and the driver-package library that the
  // steps above load and compare with.
  if (!programFiles.empty()) RemovePackageFolderBelow(programFiles);
  page->PostProgress(75);
  return 0;
}
