// The machine's INF store: published INF files ("C:\Windows\inf\oemN.inf"
// with their PNF) and their staged copies in the driver store, and the
// spooler's install of a printer driver from a staged INF.
#include <plat/failcall.h>
#include <plat/machine.h>
#include <setupapi.h>
#include <winspool.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files_internal.h"
#include "paths.h"
#include "setupapi_inf.h"
#include "spooler_db.h"

namespace plat {
namespace {

// The INF folder and the driver store, in the Windows folder wherever it is.
std::u16string InfFolder() { return MachineFolder(CSIDL_WINDOWS) + u"\\inf"; }
std::u16string Repository() { return MachineFolder(CSIDL_SYSTEM) + u"\\DriverStore\\FileRepository"; }

// False covers both a path that does not map to a Linux one and a file that does not open. Neither
// case touches `*bytes` or sets the last error, so callers choose the code to report.
bool ReadMachineFile(const std::u16string& path, std::string* bytes) {
  std::string linux;
  DWORD error = 0;
  if (!ToLinuxPath(path, &linux, &error)) return false;
  std::ifstream in(linux, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *bytes = ss.str();
  return true;
}

// Written beside the target and renamed over it once whole: a write that
// fails (a full disk shows only when the file is closed) leaves no file.
bool WriteMachineFile(const std::u16string& path, const std::string& bytes) {
  std::string linux;
  DWORD error = 0;
  if (!ToLinuxPath(path, &linux, &error)) return false;
  // The temporary name sits in the target's own folder, so the rename stays on one file system and
  // replaces an older file in a single step.
  std::string temp = linux + ".installing";
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  // Taken right after the close, before the rename or the removal below can change errno. It
  // counts only when the stream or the rename has failed.
  bool full = errno == ENOSPC;
  std::error_code ec;
  if (!out.fail()) std::filesystem::rename(temp, linux, ec);
  if (!out.fail() && !ec) return true;
  std::filesystem::remove(temp, ec);
  SetLastError(full ? ERROR_DISK_FULL : ERROR_CANTWRITE);
  return false;
}

// Takes a single file or a whole folder tree. A path that is not there is no error, and failures
// are dropped, so a clean-up can call this for things that were perhaps not written yet.
void RemoveMachinePath(const std::u16string& path) {
  std::string linux;
  DWORD error = 0;
  std::error_code ec;
  if (ToLinuxPath(path, &linux, &error)) std::filesystem::remove_all(linux, ec);
}

// Each byte is XORed in and the result multiplied modulo 2^64, so the order of the bytes counts.
// The 16 hex digits, padded with zeros, are stored in `oem_infs` and form part of the store
// folder's name: with other constants, INFs published earlier would no longer be found as the
// same.
std::string Digest(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char out[17];
  snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// Only A to Z change; other letters stay as they are, unlike InfUpper's mapping. It shapes the
// store folder's name and is not used for comparing.
std::u16string Lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

// Either slash separates, and the result has none at its end: "C:\pkg\a.inf" gives "C:\pkg". A
// bare file name gives an empty string.
std::u16string FolderOf(const std::u16string& path) {
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

void StoreJournal(const char* call, const std::u16string& object, const JournalFields& fields, DWORD error) {
  std::string text = call;
  if (!object.empty()) text += " " + Utf8(object);
  for (const auto& [k, v] : fields) text += " " + k + "=" + v;
  if (error) text += " error=" + std::to_string(error);
  JournalAdd("setupapi", text);
}

// The journal entry comes first and SetLastError last, so nothing done while journalling can
// replace the code the caller reads.
BOOL StoreRefuse(const char* call, const std::u16string& object, DWORD error, const JournalFields& fields = {}) {
  StoreJournal(call, object, fields, error);
  SetLastError(error);
  return FALSE;
}

// One row of `oem_infs`: `name` is "oemN.inf" with N in `number`, `source` the full path it was
// published from, and `store` the folder of its staged copy.
struct Published {
  std::u16string name, source, store;
  int number = 0;
};

// `where` becomes part of the SQL text, so pass only literals there and give the value through
// `arg`, which fills the one "?". An empty `arg` is not bound. Rows come in rising number, so
// front() is the lowest.
std::vector<Published> ReadPublished(const char* where = "", const std::u16string& arg = {}) {
  std::vector<Published> rows;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, (std::string("SELECT published, source, store, number FROM oem_infs ") + where +
                     " ORDER BY number")
                        .c_str());
    if (!arg.empty()) q.Bind(1, arg);
    while (q.Step()) rows.push_back({q.Text(0), q.Text(1), q.Text(2), (int)q.Int(3)});
  });
  return rows;
}

// A device installed from the published INF: its driver key under
// Control\Class names it as "InfPath".
bool InfUsedByDevice(const std::u16string& published) {
  const std::u16string classes = u"SYSTEM\\CurrentControlSet\\Control\\Class";
  HKEY root = nullptr;
  // A Class key that does not open counts as no device using the INF.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, classes.c_str(), 0, KEY_READ, &root) != ERROR_SUCCESS) return false;
  bool used = false;
  WCHAR name[256];
  for (DWORD i = 0; !used; ++i) {
    // RegEnumKeyExW overwrites the size with the length of the name it returns, so it is set again
    // for each call; the inner loop does the same with `m`.
    DWORD n = 256;
    if (RegEnumKeyExW(root, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY cls = nullptr;
    if (RegOpenKeyExW(root, name, 0, KEY_READ, &cls) != ERROR_SUCCESS) continue;
    WCHAR inst[256];
    for (DWORD j = 0; !used; ++j) {
      DWORD m = 256;
      if (RegEnumKeyExW(cls, j, inst, &m, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      WCHAR value[MAX_PATH] = {};
      // One character is held back so that the zeroed array keeps its terminator. A longer value
      // makes the call fail and counts as no match.
      DWORD bytes = sizeof value - sizeof(WCHAR);
      if (RegGetValueW(cls, inst, u"InfPath", RRF_RT_REG_SZ, nullptr, value, &bytes) == ERROR_SUCCESS)
        used = NameEquals(value, published);
    }
    RegCloseKey(cls);
  }
  RegCloseKey(root);
  return used;
}

// The files an INF brings: its [SourceDisksFiles] sections, as (source, name).
std::vector<std::pair<std::u16string, std::u16string>> SourceFiles(const InfFile& inf, const std::u16string& folder) {
  std::vector<std::pair<std::u16string, std::u16string>> files;
  // The plain section and the one for this platform both count, in that order; the second adds to
  // the first and does not replace it.
  for (const std::u16string& sec : {std::u16string(u"SourceDisksFiles"), u"SourceDisksFiles." + NativeInfPlatform()})
    for (const InfLine& l : inf.Section(sec)) {
      if (l.key.empty()) continue;
      // The second field is a subfolder of the INF's folder: "a.dll = 1,x64" in "C:\pkg" gives the
      // source "C:\pkg\x64\a.dll" and the name "a.dll". The name drops the subfolder, so the
      // staged files lie flat beside the INF, where InstallFromInf looks for them.
      std::u16string sub = l.fields.size() > 1 ? l.fields[1] : std::u16string();
      files.emplace_back(folder + (sub.empty() ? u"" : u"\\" + sub) + u"\\" + l.key, FileNameOf(l.key));
    }
  return files;
}

// The install section of a model in the INF's models sections, empty when none.
std::u16string InstallSectionOf(const InfFile& inf, const std::u16string& driverName) {
  // Each manufacturer line leads to one models section, whose keys are driver names and whose
  // first field is the install section. The first match wins. A line that names no models section
  // yields no lines and is passed over.
  for (const InfLine& m : inf.Section(u"Manufacturer"))
    for (const InfLine& l : inf.Section(inf.ModelsSection(m)))
      if (NameEquals(l.key, driverName) && !l.fields.empty()) return l.fields[0];
  return {};
}

// ERROR_UNKNOWN_PRINTER_DRIVER for an INF that does not list the model is a code
// InstallDriverFromStore relies on: it tells "not in this INF" from a real failure.
HRESULT InstallFromInf(const std::u16string& infPath, const std::u16string& driverName, const std::u16string& env) {
  std::string bytes;
  if (!ReadMachineFile(infPath, &bytes)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  InfFile inf = InfFile::Parse(bytes);
  std::u16string install = InstallSectionOf(inf, driverName);
  if (install.empty()) return HRESULT_FROM_WIN32(ERROR_UNKNOWN_PRINTER_DRIVER);
  // The most specific section wins: with the platform "amd64", "Inst" is looked up as
  // "Inst.NTamd64", then "Inst.NT", then "Inst". If none exists the name stays plain and the
  // lookups below come back empty.
  for (const std::u16string& suffix : {u".NT" + NativeInfPlatform(), std::u16string(u".NT"), std::u16string()})
    if (inf.HasSection(install + suffix)) {
      install += suffix;
      break;
    }
  std::u16string data = inf.Value(install, u"DataSection");
  // The install section's own entry goes before the one in its DataSection, which serves only when
  // the first is missing or empty.
  auto value = [&](const char16_t* key) {
    std::u16string v = inf.Value(install, key);
    return v.empty() && !data.empty() ? inf.Value(data, key) : v;
  };
  std::u16string folder = FolderOf(infPath);
  // Any folder in the INF's entry is dropped, since the package's files are expected right beside
  // the INF. An empty name stays empty, so a missing entry does not turn into the folder's path.
  auto full = [&](const std::u16string& f) { return f.empty() ? f : folder + u"\\" + FileNameOf(f); };
  std::u16string driverFile = full(value(u"DriverFile")), dataFile = full(value(u"DataFile")),
                 configFile = full(value(u"ConfigFile")), helpFile = full(value(u"HelpFile"));
  std::u16string deps;
  // A CopyFiles field is either "@file", naming one file directly, or the name of a section that
  // lists files. A listed line without "=" has an empty key, so its first field is the name.
  for (const InfLine& l : inf.Section(install)) {
    if (!NameEquals(l.key, u"CopyFiles")) continue;
    for (const auto& f : l.fields) {
      std::vector<std::u16string> names;
      if (!f.empty() && f[0] == u'@')
        names.push_back(f.substr(1));
      else
        for (const InfLine& c : inf.Section(f))
          if (!c.fields.empty()) names.push_back(c.key.empty() ? c.fields[0] : c.key);
      for (const auto& n : names) {
        std::u16string path = full(n);
        bool main = false;
        // The driver, data, config and help files have their own members in DRIVER_INFO_3W, so
        // they are kept out of the dependent files.
        for (const auto* m : {&driverFile, &dataFile, &configFile, &helpFile}) main = main || NameEquals(*m, path);
        if (!main) deps += path + std::u16string(1, u'\0');
      }
    }
  }
  // The list's closing null: two files give "a\0b\0\0", as a multi-string needs. The null after
  // each path was added in the loop.
  deps.push_back(u'\0');
  std::vector<std::u16string> monitor;
  for (const InfLine& l : inf.Section(install))
    if (NameEquals(l.key, u"LanguageMonitor")) monitor = l.fields;
  // With several LanguageMonitor lines the last one counts. Its fields are the monitor's name and
  // its DLL; a monitor that exists already is left alone, and its DLL is not copied again.
  if (!monitor.empty() && !monitor[0].empty() && !MonitorExists(monitor[0])) {
    std::u16string dll = monitor.size() > 1 ? monitor[1] : std::u16string();
    // The DLL has to be in the system folder before AddMonitorW, which is given only its bare file
    // name.
    if (dll.empty() || !CopyMachineFile(full(dll), SystemFolder() + u"\\" + FileNameOf(dll)))
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    MONITOR_INFO_2W mi{};
    mi.pName = monitor[0].data();
    std::u16string dllName = FileNameOf(dll);
    mi.pDLLName = dllName.data();
    if (!AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&mi))) return HRESULT_FROM_WIN32(GetLastError());
  }
  DRIVER_INFO_3W di{};
  // The structure takes writable pointers, so the const arguments are copied into locals. These
  // must outlive the AddDriverInfo call, as `di` only points into them.
  std::u16string name = driverName, environment = env, datatype = u"RAW";
  di.cVersion = 3;
  di.pName = name.data();
  di.pEnvironment = environment.data();
  di.pDriverPath = driverFile.data();
  di.pDataFile = dataFile.data();
  di.pConfigFile = configFile.data();
  di.pHelpFile = helpFile.data();
  di.pDependentFiles = deps.data();
  di.pMonitorName = monitor.empty() ? nullptr : monitor[0].data();
  di.pDefaultDataType = datatype.data();
  if (!AddDriverInfo(di, 3, "InstallPrinterDriverFromPackage")) return HRESULT_FROM_WIN32(GetLastError());
  return S_OK;
}

}  // namespace

// Returns 0 or a Win32 error and leaves it to the caller to set the last error and write the
// journal, for which `fields` collects details, on failure too. `*existed` tells a package found
// from one newly stored.
DWORD PublishInf(const std::u16string& source, std::u16string* published, bool* existed, JournalFields* fields) {
  *existed = false;
  std::string bytes;
  if (!ReadMachineFile(source, &bytes)) return ERROR_FILE_NOT_FOUND;
  // The digest covers the INF's bytes alone, so the same INF from another path gets the name it
  // already has, and nothing is copied.
  std::string digest = Digest(bytes);
  std::vector<Published> same = ReadPublished("WHERE digest = ?", Utf16(digest));
  if (!same.empty()) {
    *published = same.front().name;
    *existed = true;
    return 0;
  }
  InfFile inf = InfFile::Parse(bytes);
  auto files = SourceFiles(inf, FolderOf(source));
  // Every listed file is checked before the first copy, so an incomplete package is refused with
  // nothing written.
  for (const auto& [from, name] : files)
    if (!WindowsFileExists(from)) {
      fields->push_back({"missing", Utf8(name)});
      return ERROR_FILE_NOT_FOUND;
    }
  // The lowest number neither published nor taken by a file of the folder.
  int n = 0;
  for (bool taken = true; taken;) {
    // With rows for 0 and 1 and a stray "oem2.inf" in the folder, the loop ends at 3.
    taken = !ReadPublished("WHERE number = ?", Utf16(std::to_string(n))).empty() ||
            WindowsFileExists(InfFolder() + u"\\oem" + Utf16(std::to_string(n)) + u".inf");
    if (taken) ++n;
  }
  std::u16string stem = InfFolder() + u"\\oem" + Utf16(std::to_string(n));
  std::u16string infName = FileNameOf(source);
  // "Printer.inf" on "amd64" gives "printer.inf_amd64_" and the 16 digits. The digest gives INFs
  // of the same name but different content separate folders, so taking one back leaves the other.
  std::u16string store = Repository() + u"\\" + Lower(infName) + u"_" + NativeInfPlatform() + u"_" + Utf16(digest);
  // A copy that fails (a full disk) takes back what was written before it,
  // so that no part of the package stays behind.
  SetLastError(0);
  bool ok = CopyMachineFile(source, store + u"\\" + infName);
  // After the first failure `ok` skips each later copy, so the last error still belongs to that
  // failure when it is read below.
  for (const auto& [from, name] : files) ok = ok && CopyMachineFile(from, store + u"\\" + name);
  ok = ok && CopyMachineFile(source, stem + u".inf") &&
       WriteMachineFile(stem + u".PNF", "PNF\x01" + Utf8(source) + std::string(1, '\0') + Utf8(store));
  if (ok)
    WithSpoolDb([&](sqlite3* db) {
      // The row is added after the files are in place, so a published name is not handed out for a
      // package still being copied.
      SpoolStmt ins(db, "INSERT INTO oem_infs(published, number, source, store, digest) VALUES(?, ?, ?, ?, ?)");
      ok = ins.Bind(1, u"oem" + Utf16(std::to_string(n)) + u".inf")
               .Bind(2, (int64_t)n)
               .Bind(3, source)
               .Bind(4, store)
               .Bind(5, Utf16(digest))
               .Run();
    });
  if (!ok) {
    // Read before the removals, which may change the last error. Only a full disk keeps its own
    // code; other failures become ERROR_CANTWRITE.
    DWORD error = GetLastError() == ERROR_DISK_FULL ? ERROR_DISK_FULL : ERROR_CANTWRITE;
    RemoveMachinePath(stem + u".inf");
    RemoveMachinePath(stem + u".PNF");
    RemoveMachinePath(store);
    return error;
  }
  *published = u"oem" + Utf16(std::to_string(n)) + u".inf";
  fields->insert(fields->end(), {{"published", Utf8(*published)}, {"files", std::to_string(files.size())}});
  return 0;
}

// Accepts a path or a bare "oemN.inf". The staged INF keeps its original file name, so the result
// is built from `source`, not from the published name. Empty when nothing is published under that
// name.
std::u16string StagedInfOf(const std::u16string& published) {
  std::vector<Published> rows = ReadPublished("WHERE published = ?", FileNameOf(published));
  if (rows.empty()) return {};
  return rows.front().store + u"\\" + FileNameOf(rows.front().source);
}

// Checks neither the caller's rights nor whether a device uses the INF; SetupUninstallOEMInfW does
// both first. The row goes last, so the number stays taken until the files have been dealt with.
// False means only that no such row exists.
bool UnpublishInf(const std::u16string& published) {
  std::vector<Published> rows = ReadPublished("WHERE published = ?", published);
  if (rows.empty()) return false;
  const Published& p = rows.front();
  std::u16string stem = InfFolder() + u"\\oem" + Utf16(std::to_string(p.number));
  RemoveMachinePath(stem + u".inf");
  RemoveMachinePath(stem + u".PNF");
  RemoveMachinePath(p.store);
  WithSpoolDb([&](sqlite3* db) { SpoolStmt(db, "DELETE FROM oem_infs WHERE published = ?").Bind(1, p.name).Run(); });
  return true;
}

// Tries the packages by rising number and stops at the first that installs. If none does, the last
// real failure is returned: when oem0 lacks the model, oem1 fails to copy its monitor and oem2
// lacks the model, the caller gets oem1's error.
HRESULT InstallDriverFromStore(const std::u16string& driverName) {
  HRESULT last = HRESULT_FROM_WIN32(ERROR_UNKNOWN_PRINTER_DRIVER);
  for (const Published& p : ReadPublished()) {
    HRESULT hr = InstallFromInf(p.store + u"\\" + FileNameOf(p.source), driverName, NativeSpoolerEnvironment());
    if (SUCCEEDED(hr)) return hr;
    if (hr != HRESULT_FROM_WIN32(ERROR_UNKNOWN_PRINTER_DRIVER)) last = hr;
  }
  return last;
}

}  // namespace plat

using namespace plat;

VX_EXTERN_C BOOL WINAPI SetupCopyOEMInfW(PCWSTR SourceInfFileName, PCWSTR, DWORD, DWORD CopyStyle,
                                         PWSTR DestinationInfFileName, DWORD DestinationInfFileNameSize,
                                         PDWORD RequiredSize, PWSTR* DestinationInfFileNameComponent) {
  CallFailure failure;
  if (CallFails("SetupCopyOEMInfW", &failure)) {
    SetLastError(failure.code);
    return FALSE;
  }
  if (!SourceInfFileName || !*SourceInfFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string source;
  DWORD error = 0;
  if (!FullWindowsPath(SourceInfFileName, &source, &error)) return StoreRefuse("SetupCopyOEMInf", SourceInfFileName, error);
  if (!UserIsAdministrator()) return StoreRefuse("SetupCopyOEMInf", source, ERROR_ACCESS_DENIED);
  std::u16string published;
  bool existed = false;
  JournalFields fields;
  if (DWORD refused = PublishInf(source, &published, &existed, &fields))
    return StoreRefuse("SetupCopyOEMInf", source, refused, fields);
  if (!existed) StoreJournal("SetupCopyOEMInf", source, fields, 0);
  // Held back until the outputs are filled, so a caller that forbids overwriting still learns the
  // name the INF already has.
  DWORD refusal = existed && (CopyStyle & SP_COPY_NOOVERWRITE) ? ERROR_FILE_EXISTS : 0;
  std::u16string destination = InfFolder() + u"\\" + published;
  // Counted in characters with the terminator: "C:\Windows\inf\oem3.inf" has 23, so 24 are needed,
  // and the component pointer lands at 23 - 8 = 15, on "oem3.inf".
  DWORD needed = static_cast<DWORD>(destination.size() + 1);
  if (RequiredSize) *RequiredSize = needed;
  if (DestinationInfFileName) {
    // The INF stays published when the buffer is too small; a second call with more room finds it
    // by its digest.
    if (DestinationInfFileNameSize < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    memcpy(DestinationInfFileName, destination.c_str(), needed * sizeof(WCHAR));
    if (DestinationInfFileNameComponent)
      *DestinationInfFileNameComponent = DestinationInfFileName + (destination.size() - published.size());
  }
  if (refusal) return StoreRefuse("SetupCopyOEMInf", source, refusal, {{"published", Utf8(published)}});
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI SetupUninstallOEMInfW(PCWSTR InfFileName, DWORD Flags, PVOID) {
  CallFailure failure;
  if (CallFails("SetupUninstallOEMInfW", &failure)) {
    SetLastError(failure.code);
    return FALSE;
  }
  std::u16string name = InfFileName ? InfFileName : u"";
  // Only a bare published name is accepted; one with a folder in it is a bad parameter, not a
  // missing file.
  if (name.empty() || name.find_first_of(u"\\/") != std::u16string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!UserIsAdministrator()) return StoreRefuse("SetupUninstallOEMInf", name, ERROR_ACCESS_DENIED);
  std::vector<Published> rows = ReadPublished("WHERE published = ?", name);
  if (rows.empty()) return StoreRefuse("SetupUninstallOEMInf", name, ERROR_FILE_NOT_FOUND);
  const Published& p = rows.front();
  // SUOI_FORCEDELETE skips the search through the device classes altogether.
  if (!(Flags & SUOI_FORCEDELETE) && InfUsedByDevice(p.name))
    return StoreRefuse("SetupUninstallOEMInf", p.name, ERROR_INF_IN_USE_BY_DEVICES);
  UnpublishInf(p.name);
  StoreJournal("SetupUninstallOEMInf", p.name, {{"flags", std::to_string(Flags)}}, 0);
  return TRUE;
}

VX_EXTERN_C HRESULT WINAPI InstallPrinterDriverFromPackageW(LPCWSTR pszServer, LPCWSTR pszInfPath,
                                                            LPCWSTR pszDriverName, LPCWSTR pszEnvironment, DWORD) {
  if (!SpoolerEnter("InstallPrinterDriverFromPackageW")) return HRESULT_FROM_WIN32(GetLastError());
  std::u16string driver = pszDriverName ? pszDriverName : u"";
  if (pszServer && *pszServer) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  if (driver.empty() || !pszInfPath || !*pszInfPath) return E_INVALIDARG;
  if (!RequireAdministrator("InstallPrinterDriverFromPackage", driver)) return E_ACCESSDENIED;
  std::u16string env = EnvironmentOf(pszEnvironment);
  if (DriverDirectoryFor(env.c_str()).empty()) return HRESULT_FROM_WIN32(ERROR_INVALID_ENVIRONMENT);
  // A published "oemN.inf" stands for its staged copy, beside the package's files.
  std::u16string inf = pszInfPath, staged;
  // Falls back to the path as given when the INF folder's file has no row, so an INF there that
  // was not published this way is read in place.
  if (NameEquals(FolderOf(inf), InfFolder()) && !(staged = StagedInfOf(inf)).empty()) inf = staged;
  HRESULT hr = InstallFromInf(inf, driver, env);
  if (FAILED(hr))
    SpoolJournal("InstallPrinterDriverFromPackage", driver, {{"inf", Utf8(FileNameOf(pszInfPath))}},
                 static_cast<DWORD>(hr));
  return hr;
}
