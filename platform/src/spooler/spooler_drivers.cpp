// Printer drivers and print processors of the simulated spooler. A driver's
// files are copied into its environment's version folder "3" and listed by
// name; the ones no other driver lists go with it when the caller asks.
#include <plat/machine.h>
#include <plat/spooler.h>
#include <winspool.h>
#include <winspool_setup.h>

#include <cstring>
#include <set>

#include "spooler_db.h"

namespace plat {
namespace {

// DriverOf reads these columns by position, 0 to 9, so a column added or moved here has to be
// added or moved there too. The text ends without a semicolon because the readers append their
// WHERE and ORDER BY parts to it.
constexpr char kDriverColumns[] =
    "SELECT name, environment, version, driver_path, data_file, config_file, help_file, dependents, monitor, datatype"
    " FROM drivers";

// The statement must stand on a row, that is, its last Step() returned true.
DriverRow DriverOf(SpoolStmt& q) {
  DriverRow row;
  row.found = true;
  row.name = q.Text(0);
  row.environment = q.Text(1);
  row.version = (DWORD)q.Int(2);
  row.driverFile = q.Text(3);
  row.dataFile = q.Text(4);
  row.configFile = q.Text(5);
  row.helpFile = q.Text(6);
  // Dependent files are stored as one text with bars between the names, as Joined() writes it.
  // Empty pieces are skipped: "a.dll||b.dll" has bars at 5 and 6, so the piece between them has no
  // length and the result is a.dll and b.dll.
  std::u16string deps = q.Text(7);
  for (size_t at = 0; at < deps.size();) {
    size_t bar = deps.find(u'|', at);
    // The last name has no bar behind it, so the end of the text stands in for one; `at` then
    // passes the size and the loop ends.
    if (bar == std::u16string::npos) bar = deps.size();
    if (bar > at) row.dependents.push_back(deps.substr(at, bar - at));
    at = bar + 1;
  }
  row.monitor = q.Text(8);
  row.datatype = q.Text(9);
  return row;
}

std::u16string Str(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }

// Lays out one DRIVER_INFO_1W, _2W or _3W of `d`.
void PackDriverInfo(const DriverRow& d, DWORD level, BYTE* record, Packer& pack) {
  if (level == 1) {
    reinterpret_cast<DRIVER_INFO_1W*>(record)->pName = pack.Text(d.name);
    return;
  }
  // The database keeps bare file names; full paths are made only here, from the environment of the
  // row.
  std::u16string folder = DriverVersionFolder(d.environment) + u"\\";
  // A file the driver does not have stays an empty string; otherwise it would come back as the
  // path of the folder.
  auto path = [&](const std::u16string& f) { return f.empty() ? std::u16string() : folder + f; };
  // DRIVER_INFO_2W has the same members in the same order as the start of DRIVER_INFO_3W, so one
  // pointer type serves both levels.
  auto* di = reinterpret_cast<DRIVER_INFO_3W*>(record);
  di->cVersion = d.version;
  di->pName = pack.Text(d.name);
  di->pEnvironment = pack.Text(d.environment);
  di->pDriverPath = pack.Text(path(d.driverFile));
  di->pDataFile = pack.Text(path(d.dataFile));
  di->pConfigFile = pack.Text(path(d.configFile));
  // A level 2 record ends here. Writing further would run into the next record, or past the
  // scratch record while measuring.
  if (level == 2) return;
  di->pHelpFile = pack.Text(path(d.helpFile));
  // The dependent files are returned as a list closed by a second null. Each path brings its own
  // null and Text() copies one more behind the string, so two files give "path1\0path2\0" and then
  // the closing null.
  std::u16string deps;
  for (const auto& f : d.dependents) deps += path(f) + std::u16string(1, u'\0');
  // An empty list still needs both nulls: one is added here and the other comes from Text().
  if (deps.empty()) deps.push_back(u'\0');
  di->pDependentFiles = pack.Text(deps);
  di->pMonitorName = pack.Text(d.monitor);
  di->pDefaultDataType = pack.Text(d.datatype);
}

// Anything but 1 and 2 counts as level 3, so callers check the range before they get here.
size_t DriverRecordSize(DWORD level) {
  return level == 1 ? sizeof(DRIVER_INFO_1W) : level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W);
}

BOOL CopyOutDrivers(const std::vector<DriverRow>& rows, DWORD level, LPBYTE out, DWORD cbBuf, LPDWORD pcbNeeded) {
  // The lambda runs once per record to measure and, when the buffer is large enough, once more to
  // fill. Both passes must pack the same strings, or the size reported would not match what is
  // written.
  return CopyOutRecords(
      rows.size(), DriverRecordSize(level),
      [&](size_t i, BYTE* record, Packer& pack) { PackDriverInfo(rows[i], level, record, pack); }, out, cbBuf,
      pcbNeeded);
}

// Where a file named in a driver record comes from: a full path as given, a
// bare name from the environment's driver folder, else the version folder
// when it is there already.
std::u16string DriverSource(const std::u16string& file, const std::u16string& env) {
  // A separator anywhere makes it a path, which is used unchanged.
  if (file.find_first_of(u"\\/") != std::u16string::npos) return file;
  std::u16string inFolder = DriverDirectoryFor(env.c_str()) + u"\\" + file;
  if (WindowsFileExists(inFolder)) return inFolder;
  // This last candidate is returned without looking whether it exists; AddDriverInfo checks every
  // source before it copies.
  return DriverVersionFolder(env) + u"\\" + file;
}

// The inverse of the split in DriverOf: a.dll and b.dll become "a.dll|b.dll", and no names give an
// empty text. Windows file names cannot contain a bar, so the names come apart again as they went
// in.
std::u16string Joined(const std::vector<std::u16string>& names) {
  std::u16string out;
  for (const auto& n : names) out += (out.empty() ? u"" : u"|") + n;
  return out;
}

}  // namespace

std::vector<std::u16string> DriverRow::Files() const {
  std::vector<std::u16string> files;
  for (const auto* f : {&driverFile, &dataFile, &configFile, &helpFile})
    if (!f->empty()) files.push_back(*f);
  files.insert(files.end(), dependents.begin(), dependents.end());
  return files;
}

std::u16string EnvironmentOf(const WCHAR* environment) {
  return environment && *environment ? std::u16string(environment) : NativeSpoolerEnvironment();
}

// An unknown environment has no driver directory and would give just "\3", so AddDriverInfo
// refuses such an environment before it uses this folder.
std::u16string DriverVersionFolder(const std::u16string& environment) {
  return DriverDirectoryFor(environment.c_str()) + u"\\3";
}

// `found` stays false both when there is no such driver and when the database cannot be opened.
// Names match without regard to ASCII case, by the collation of the columns.
DriverRow ReadDriver(const std::u16string& name, const std::u16string& environment) {
  DriverRow row;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, (std::string(kDriverColumns) + " WHERE name = ? AND environment = ?").c_str());
    q.Bind(1, name).Bind(2, EnvironmentOf(environment.c_str()));
    if (q.Step()) row = DriverOf(q);
  });
  return row;
}

// An empty environment means the drivers of all environments here, whereas ReadDriver takes it as
// the machine's own.
std::vector<DriverRow> ReadDrivers(const std::u16string& environment) {
  std::vector<DriverRow> rows;
  WithSpoolDb([&](sqlite3* db) {
    // Row order is the order of adding. A driver that is added again replaces its row and gets a
    // new rowid, so it moves to the end.
    SpoolStmt q(db, (std::string(kDriverColumns) + (environment.empty() ? "" : " WHERE environment = ?") +
                     " ORDER BY rowid")
                        .c_str());
    // The text without a WHERE part has no placeholder to bind.
    if (!environment.empty()) q.Bind(1, environment);
    while (q.Step()) rows.push_back(DriverOf(q));
  });
  return rows;
}

// Everything that can be refused from the input is checked before the first file is copied. The
// row is written only after all files are in place, and the mirror and the held files follow the
// row.
BOOL AddDriverInfo(const DRIVER_INFO_3W& di, DWORD level, const char* call) {
  std::u16string name = Str(di.pName);
  if (name.empty() || !di.pDriverPath || !*di.pDriverPath) return SpoolRefuse(call, name, ERROR_INVALID_PARAMETER);
  std::u16string env = EnvironmentOf(di.pEnvironment);
  if (DriverDirectoryFor(env.c_str()).empty()) return SpoolRefuse(call, name, ERROR_INVALID_ENVIRONMENT);
  DriverRow row;
  row.name = name;
  row.environment = env;
  row.version = 3;
  std::vector<std::u16string> sources;
  // Records one file twice: where to copy it from in `sources`, and its bare name in the row. Null
  // and empty names are passed over, so optional files need no check of their own.
  auto take = [&](const WCHAR* given, std::u16string* into) {
    if (!given || !*given) return;
    sources.push_back(DriverSource(given, env));
    *into = FileNameOf(given);
  };
  take(di.pDriverPath, &row.driverFile);
  take(di.pDataFile, &row.dataFile);
  take(di.pConfigFile, &row.configFile);
  // A level 2 record has no members beyond the config file, so the rest is read for level 3 only.
  if (level == 3) {
    take(di.pHelpFile, &row.helpFile);
    // Walks a list of strings closed by an empty one. For "a.dll\0b.dll\0\0" each step is 5
    // characters plus the null, so the second step lands on the empty string and ends the loop.
    for (const WCHAR* f = di.pDependentFiles; f && *f; f += std::char_traits<char16_t>::length(f) + 1) {
      std::u16string file = FileNameOf(f);
      bool listed = false;
      // Files() holds the named files as well as the dependents taken so far, so a dependent that
      // repeats the data file, even in other case, is neither copied nor listed again.
      for (const auto& have : row.Files()) listed = listed || SameText(have, file);
      if (listed) continue;
      sources.push_back(DriverSource(f, env));
      row.dependents.push_back(file);
    }
    row.monitor = Str(di.pMonitorName);
    row.datatype = Str(di.pDefaultDataType);
  }
  JournalFields fields = {{"level", std::to_string(level)}, {"files", std::to_string(sources.size())}};
  if (!row.monitor.empty()) fields.push_back({"monitor", Utf8(row.monitor)});
  // All sources are checked before any is copied, so a missing file leaves the version folder as
  // it was; the journal line names the first one missing.
  for (const auto& src : sources)
    if (!WindowsFileExists(src)) {
      fields.push_back({"missing", Utf8(FileNameOf(src))});
      return SpoolRefuse(call, name, ERROR_FILE_NOT_FOUND, fields);
    }
  if (!row.monitor.empty() && !MonitorExists(row.monitor))
    return SpoolRefuse(call, name, ERROR_UNKNOWN_PRINT_MONITOR, fields);
  std::u16string folder = DriverVersionFolder(env);
  for (const auto& src : sources)
    if (!CopyMachineFile(src, folder + u"\\" + FileNameOf(src))) return SpoolRefuse(call, name, ERROR_CANTWRITE, fields);
  // Stays false when the database cannot be opened, because the function below is then not run.
  bool ok = false;
  WithSpoolDb([&](sqlite3* db) {
    // The version is a literal 3, so the placeholders run from 1 to 9 and driver_path is number 3,
    // not 4. An existing row of the same name and environment is replaced as a whole.
    SpoolStmt ins(db,
                  "INSERT OR REPLACE INTO drivers(name, environment, version, driver_path, data_file, config_file,"
                  " help_file, dependents, monitor, datatype) VALUES(?, ?, 3, ?, ?, ?, ?, ?, ?, ?)");
    ins.Bind(1, row.name).Bind(2, env).Bind(3, row.driverFile).Bind(4, row.dataFile).Bind(5, row.configFile);
    ins.Bind(6, row.helpFile).Bind(7, Joined(row.dependents)).Bind(8, row.monitor).Bind(9, row.datatype);
    ok = ins.Run();
  });
  if (!ok) return SpoolRefuse(call, name, ERROR_CANTWRITE, fields);
  // Called after the lambda has ended: the spooler lock is not recursive, so code that opens the
  // database again must stay outside WithSpoolDb.
  MirrorDriver(row.name, env);
  RefreshHeldFiles();
  SpoolJournal(call, name, fields);
  return TRUE;
}

}  // namespace plat

using namespace plat;

VX_EXTERN_C BOOL WINAPI AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
  if (!SpoolerEnter("AddPrinterDriverW")) return FALSE;
  if (pName && *pName) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (Level != 2 && Level != 3) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!pDriverInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DRIVER_INFO_3W di{};
  // Only as many bytes as the caller's level has are read; the members beyond a level 2 record
  // stay null from the initialisation.
  memcpy(&di, pDriverInfo, Level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W));
  if (!RequireAdministrator("AddPrinterDriver", Str(di.pName))) return FALSE;
  return AddDriverInfo(di, Level, "AddPrinterDriver");
}

VX_EXTERN_C BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                          DWORD cbBuf, LPDWORD pcbNeeded) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return FALSE;
  if (Level < 1 || Level > 3) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  PrinterRow printer = ReadPrinter(p->printer);
  // The printer gives only the driver's name; the caller picks the environment, and null means the
  // machine's own. A printer that is not found has an empty driver name, which AddDriverInfo does
  // not accept, so the call ends as an unknown driver.
  DriverRow d = ReadDriver(printer.driver, Str(pEnvironment));
  if (!d.found) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  return CopyOutDrivers({d}, Level, pDriverInfo, cbBuf, pcbNeeded);
}

VX_EXTERN_C BOOL WINAPI EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                            DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  // Set first, so that every failure, the size query included, reports no records.
  if (pcReturned) *pcReturned = 0;
  if (!SpoolerEnter("EnumPrinterDriversW")) return FALSE;
  if (pName && *pName) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (Level < 1 || Level > 3) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  std::u16string env = EnvironmentOf(pEnvironment);
  if (DriverDirectoryFor(env.c_str()).empty()) {
    SetLastError(ERROR_INVALID_ENVIRONMENT);
    return FALSE;
  }
  std::vector<DriverRow> rows = ReadDrivers(env);
  // With no drivers the needed size is 0 and this succeeds even without a buffer.
  if (!CopyOutDrivers(rows, Level, pDriverInfo, cbBuf, pcbNeeded)) return FALSE;
  if (pcReturned) *pcReturned = (DWORD)rows.size();
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI DeletePrinterDriverExW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName,
                                               DWORD dwDeleteFlag, DWORD) {
  if (!SpoolerEnter("DeletePrinterDriverExW")) return FALSE;
  std::u16string name = Str(pDriverName);
  if (pName && *pName) return SpoolRefuse("DeletePrinterDriver", name, ERROR_INVALID_NAME);
  if (!RequireAdministrator("DeletePrinterDriver", name)) return FALSE;
  JournalFields fields = {{"flags", std::to_string(dwDeleteFlag)}};
  DriverRow d = ReadDriver(name, Str(pEnvironment));
  if (!d.found) return SpoolRefuse("DeletePrinterDriver", name, ERROR_UNKNOWN_PRINTER_DRIVER, fields);
  // Rows with a server name do not hold the driver. The environment is not compared, so a local
  // printer using this name blocks the removal for every environment.
  for (const PrinterRow& p : ReadPrinters())
    if (p.server.empty() && SameText(p.driver, d.name))
      return SpoolRefuse("DeletePrinterDriver", d.name, ERROR_PRINTER_DRIVER_IN_USE, fields);
  // The files another driver of the environment lists stay.
  std::set<std::u16string> shared;
  // The set keeps this driver's own spelling of a shared name. The later lookup compares exactly,
  // so storing the other driver's "UNIDRV.DLL" would miss a "unidrv.dll" listed here.
  for (const DriverRow& other : ReadDrivers(d.environment))
    if (!SameText(other.name, d.name))
      for (const auto& f : other.Files())
        for (const auto& mine : d.Files())
          if (SameText(f, mine)) shared.insert(mine);
  // Deleting all files is refused as long as one is shared, before anything is removed; deleting
  // the unused ones goes ahead and skips the shared ones.
  if ((dwDeleteFlag & DPD_DELETE_ALL_FILES) && !shared.empty())
    return SpoolRefuse("DeletePrinterDriver", d.name, ERROR_PRINTER_DRIVER_IN_USE, fields);
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt(db, "DELETE FROM drivers WHERE name = ? AND environment = ?").Bind(1, d.name).Bind(2, d.environment).Run();
  });
  MirrorDriver(d.name, d.environment);
  RefreshHeldFiles();
  // Counts the files really removed, for the journal. A file that cannot be deleted does not fail
  // the call, and without a delete flag only the row goes.
  int deleted = 0;
  if (dwDeleteFlag & (DPD_DELETE_UNUSED_FILES | DPD_DELETE_ALL_FILES))
    for (const auto& f : d.Files())
      if (!shared.count(f) && DeleteFileW((DriverVersionFolder(d.environment) + u"\\" + f).c_str())) ++deleted;
  fields.push_back({"deleted", std::to_string(deleted)});
  SpoolJournal("DeletePrinterDriver", d.name, fields);
  return TRUE;
}

// Registers a processor whose file already lies in the environment's processor folder; unlike a
// driver's files, it is not copied.
VX_EXTERN_C BOOL WINAPI AddPrintProcessorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pPathName,
                                           LPWSTR pPrintProcessorName) {
  if (!SpoolerEnter("AddPrintProcessorW")) return FALSE;
  std::u16string name = Str(pPrintProcessorName);
  if (pName && *pName) return SpoolRefuse("AddPrintProcessor", name, ERROR_INVALID_NAME);
  if (name.empty() || !pPathName || !*pPathName) return SpoolRefuse("AddPrintProcessor", name, ERROR_INVALID_PARAMETER);
  if (!RequireAdministrator("AddPrintProcessor", name)) return FALSE;
  std::u16string env = EnvironmentOf(pEnvironment);
  WCHAR folder[MAX_PATH];
  DWORD needed = 0;
  if (!GetPrintProcessorDirectoryW(nullptr, env.data(), 1, reinterpret_cast<LPBYTE>(folder), sizeof folder, &needed))
    return SpoolRefuse("AddPrintProcessor", name, GetLastError());
  // Only the name part of the given path counts: "C:\temp\x.dll" is looked for as x.dll in the
  // processor folder.
  std::u16string file = FileNameOf(pPathName);
  JournalFields fields = {{"file", Utf8(file)}};
  bool present = false;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, "SELECT 1 FROM processors WHERE name = ? AND environment = ?");
    present = q.Bind(1, name).Bind(2, env).Step();
  });
  // A processor already registered is refused, whereas adding a driver again replaces it.
  if (present) return SpoolRefuse("AddPrintProcessor", name, ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED, fields);
  if (!WindowsFileExists(std::u16string(folder) + u"\\" + file))
    return SpoolRefuse("AddPrintProcessor", name, ERROR_FILE_NOT_FOUND, fields);
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt(db, "INSERT INTO processors(name, environment, dll) VALUES(?, ?, ?)")
        .Bind(1, name).Bind(2, env).Bind(3, file).Run();
  });
  MirrorProcessor(name, env);
  RefreshHeldFiles();
  SpoolJournal("AddPrintProcessor", name, fields);
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                   LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded) {
  // Gives the environment's folder without the version folder, which is where DriverSource first
  // looks for a bare file name.
  return plat::CopyOutSpoolerFolder(pName, pEnvironment, Level, u"drivers", pDriverDirectory, cbBuf, pcbNeeded);
}
