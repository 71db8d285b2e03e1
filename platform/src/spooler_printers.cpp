// Printers and printer drivers of the simulated spooler.
#include <plat/machine.h>
#include <plat/spooler.h>
#include <winspool.h>

#include <cstring>
#include <filesystem>

#include "paths.h"
#include "spooler_db.h"
#include "spooler_printerdata.h"

namespace plat {
namespace {

// Implements the printer and driver calls on top of database rows. A handle carries just the
// printer's name, so calls that report on a printer read its row again and notice when it has been
// deleted. Adding a printer requires its driver to be registered first; CreateTestPrinter performs
// both steps in that order. Calls that return structures measure their strings first, report the
// needed size, and fill the caller's buffer only when everything fits. Driver rows hold bare file
// names, and full paths are built from environment and version on the way out.
PrinterRow RowOf(SpoolStmt& q) {
  PrinterRow row;
  row.found = true;
  // The column numbers follow the SELECT lists in ReadPrinter and ReadPrinters, so all three
  // change together.
  row.name = q.Text(0);
  row.driver = q.Text(1);
  row.port = q.Text(2);
  row.attributes = (DWORD)q.Int(3);
  row.devmode = q.Blob(4);
  return row;
}

// found stays false both when there is no such printer and when the database cannot be opened.
PrinterRow ReadPrinter(const std::u16string& name) {
  PrinterRow row;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, "SELECT name, driver, port, attributes, devmode FROM printers WHERE name = ?");
    q.Bind(1, name);
    if (q.Step()) row = RowOf(q);
  });
  return row;
}

// The file members are names without a folder; DriverFilePath turns them into full paths.
struct DriverRow {
  bool found = false;
  std::u16string name, environment, driverFile, dataFile, configFile;
  DWORD version = 3;
};

// Looks up by name alone and takes the first match whatever its environment, so a caller that
// cares compares the environment itself, as GetPrinterDriverW does.
DriverRow ReadDriver(const std::u16string& name) {
  DriverRow row;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db,
                "SELECT name, environment, version, driver_path, data_file, config_file FROM drivers WHERE name = ?");
    q.Bind(1, name);
    if (q.Step()) {
      row.found = true;
      row.name = q.Text(0);
      row.environment = q.Text(1);
      row.version = (DWORD)q.Int(2);
      row.driverFile = q.Text(3);
      row.dataFile = q.Text(4);
      row.configFile = q.Text(5);
    }
  });
  return row;
}

// Optional strings in the API structures may be null, which a std::u16string cannot be built from.
std::u16string Str(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }

// Driver files live in the version folder; only their names are kept.
std::u16string FileNameOf(const std::u16string& path) {
  // Accepts both kinds of slash: "C:\drv\a.dll" gives "a.dll", and a bare name comes back
  // unchanged.
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

std::u16string DriverFilePath(const DriverRow& d, const std::u16string& file) {
  // An absent optional file must stay empty instead of turning into the path of the folder.
  if (file.empty()) return {};
  // The version folder is one digit, the last of the version: version 3 of an x64 driver puts
  // "a.dll" at "C:\Windows\System32\spool\drivers\x64\3\a.dll".
  return DriverDirectoryFor(d.environment.c_str()) + u"\\" + std::u16string(1, u'0' + (char16_t)(d.version % 10)) +
         u"\\" + file;
}

// The devmode a printer has when nothing was stored for it: the standard
// part with the printer's name, A4 portrait, one copy.
std::string PlainDevmode(const std::u16string& printer) {
  DEVMODEW dm;
  memset(&dm, 0, sizeof(dm));
  // The name field holds CCHDEVICENAME (32) characters, so a longer name is cut to 31. The memset
  // above provides the terminator.
  size_t n = printer.size() < CCHDEVICENAME - 1 ? printer.size() : CCHDEVICENAME - 1;
  memcpy(dm.dmDeviceName, printer.data(), n * sizeof(WCHAR));
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmCopies = 1;
  // The raw bytes of the structure have the same form as a stored devmode, so DocumentPropertiesW
  // can treat both alike.
  return std::string(reinterpret_cast<const char*>(&dm), sizeof(dm));
}

}  // namespace

std::shared_ptr<PrinterHandle> LookupPrinter(HANDLE h) {
  KRef o = LookupHandle(h);
  // The cast gives null for an unknown handle and for one that refers to another kind of object,
  // so both end in ERROR_INVALID_HANDLE.
  auto p = std::dynamic_pointer_cast<PrinterHandle>(o);
  if (!p) SetLastError(ERROR_INVALID_HANDLE);
  return p;
}

std::vector<PrinterRow> ReadPrinters() {
  std::vector<PrinterRow> rows;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, "SELECT name, driver, port, attributes, devmode FROM printers ORDER BY rowid");
    while (q.Step()) rows.push_back(RowOf(q));
  });
  return rows;
}

// Used for measuring and for filling, which keeps both passes at the same size. While measuring,
// the packer returns null pointers but still counts each string; even an empty one takes 2 bytes
// for its terminator.
void PackPrinterInfo2(const PrinterRow& row, PRINTER_INFO_2W* pi, Packer& pack) {
  memset(pi, 0, sizeof(PRINTER_INFO_2W));
  pi->pPrinterName = pack.Text(row.name);
  pi->pPortName = pack.Text(row.port);
  pi->pDriverName = pack.Text(row.driver);
  pi->pShareName = pack.Text(u"");
  pi->pComment = pack.Text(u"");
  pi->pLocation = pack.Text(u"");
  pi->pSepFile = pack.Text(u"");
  pi->pPrintProcessor = pack.Text(u"WinPrint");
  pi->pDatatype = pack.Text(u"RAW");
  pi->pParameters = pack.Text(u"");
  // A printer without a stored devmode gets a null pointer here, whereas DocumentPropertiesW makes
  // up a plain one. The packer aligns the offset of this data to 8 bytes.
  pi->pDevMode = row.devmode.empty() ? nullptr : static_cast<LPDEVMODEW>(pack.Data(row.devmode));
  pi->Attributes = row.attributes | PRINTER_ATTRIBUTE_LOCAL;
  pi->Priority = 1;
  pi->DefaultPriority = 1;
}

// No environment means x64. The comparison is exact, and an unknown name gives an empty string,
// which callers must check before using the result as a path.
std::u16string SpoolerFolderFor(const WCHAR* environment, const char16_t* kind) {
  std::u16string env = Str(environment);
  const std::u16string base = u"C:\\Windows\\System32\\spool\\" + std::u16string(kind) + u"\\";
  if (env.empty() || env == u"Windows x64") return base + u"x64";
  if (env == u"Windows NT x86") return base + u"W32X86";
  return {};
}

std::u16string DriverDirectoryFor(const WCHAR* environment) { return SpoolerFolderFor(environment, u"drivers"); }

BOOL CopyOutSpoolerFolder(LPWSTR server, const WCHAR* environment, DWORD level, const char16_t* kind, LPBYTE out,
                          DWORD cbBuf, LPDWORD pcbNeeded) {
  if (server && *server) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  std::u16string dir = SpoolerFolderFor(environment, kind);
  if (dir.empty()) {
    SetLastError(ERROR_INVALID_ENVIRONMENT);
    return FALSE;
  }
  // In bytes with the terminator: "C:\Windows\System32\spool\drivers\x64" has 37 characters and
  // needs 76.
  DWORD needed = static_cast<DWORD>((dir.size() + 1) * sizeof(WCHAR));
  // Reported before the buffer is checked, so a first call without a buffer learns the size from
  // its failure.
  if (pcbNeeded) *pcbNeeded = needed;
  if (!out || cbBuf < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(out, dir.c_str(), needed);
  return TRUE;
}

// Registers the driver only if its name is unknown, then adds the printer. It returns false when
// the printer already exists, because AddPrinterW refuses duplicates. Only the driver's file name
// is recorded; InstallDriverFile is what puts a file in place.
bool CreateTestPrinter(const std::u16string& printerName, const std::u16string& driverName,
                       const std::u16string& port, const std::u16string& driverFile) {
  if (!ReadDriver(driverName).found) {
    DRIVER_INFO_2W di{};
    di.cVersion = 3;
    di.pName = const_cast<LPWSTR>(driverName.c_str());
    di.pDriverPath = const_cast<LPWSTR>(driverFile.c_str());
    if (!AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&di))) return false;
  }
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = const_cast<LPWSTR>(printerName.c_str());
  pi.pDriverName = const_cast<LPWSTR>(driverName.c_str());
  pi.pPortName = const_cast<LPWSTR>(port.c_str());
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  if (!h) return false;
  // AddPrinterW returns an open handle that only this function knows, so it is closed here.
  ClosePrinter(h);
  return true;
}

bool SetPrinterDevmode(const std::u16string& printerName, const void* devmode, size_t bytes) {
  bool ok = false;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt u(db, "UPDATE printers SET devmode = ? WHERE name = ?");
    u.BindBlob(1, devmode, bytes).Bind(2, printerName);
    // An UPDATE that matches no row still succeeds, so the change count is what reveals an unknown
    // printer.
    ok = u.Run() && sqlite3_changes(db) == 1;
  });
  return ok;
}

// Returns the Linux path of the x64 version 3 folder and creates whatever is missing on the way.
// The result is empty when a path cannot be converted.
std::string PrinterDriverVersionFolder() {
  std::string linux;
  DWORD error = 0;
  std::u16string folder = DriverDirectoryFor(nullptr) + u"\\3";
  // Create the folders one by one so that existing ones keep their case.
  size_t pos = 3;
  while (pos != std::u16string::npos) {
    // The search starts behind "C:\", so the rounds yield "C:\Windows", then
    // "C:\Windows\System32", and so on. Once no backslash is left the full path is handled, which
    // leaves linux holding the final folder.
    pos = folder.find(u'\\', pos + 1);
    std::u16string part = folder.substr(0, pos);
    if (!ToLinuxPath(part, &linux, &error)) return {};
    std::error_code ec;
    // The error is not examined: an existing folder is the normal case, and one that could not be
    // made shows up when a file is copied into it.
    std::filesystem::create_directory(linux, ec);
  }
  return linux;
}

bool InstallDriverFile(const std::string& builtFile, const std::u16string& windowsName) {
  std::string folder = PrinterDriverVersionFolder();
  if (folder.empty()) return false;
  // Copy beside and rename over: a loaded module keeps its old file.
  std::string target = folder + "/" + Utf8(windowsName);
  // Staying in the target's folder keeps the rename within one file system, where it replaces the
  // target in a single step.
  std::string temp = target + ".installing";
  std::error_code ec;
  std::filesystem::copy_file(builtFile, temp, std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec) std::filesystem::rename(temp, target, ec);
  return !ec;
}

}  // namespace plat

using namespace plat;

// The handle output is set to null before the lookup, so an unknown printer leaves no stale handle
// behind. Empty and null names are rejected, so this call gives no handle for the server as a
// whole.
VX_EXTERN_C BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW) {
  if (!phPrinter || !pPrinterName || !*pPrinterName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phPrinter = nullptr;
  PrinterRow row = ReadPrinter(pPrinterName);
  if (!row.found) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  auto obj = std::make_shared<PrinterHandle>();
  // Keeps the name as stored in the database, not as the caller spelled it, since later queries
  // and job rows use it.
  obj->printer = row.name;
  *phPrinter = InsertHandle(obj);
  JournalAdd("spooler", "OpenPrinter " + Utf8(row.name));
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return FALSE;
  // A document left open on the handle ends with it.
  if (p->job) EndDocPrinter(hPrinter);
  RemoveHandle(hPrinter);
  return TRUE;
}

VX_EXTERN_C HANDLE WINAPI AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
  if (pName && *pName) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return nullptr;
  }
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(pPrinter);
  // Driver and port must be present, but only the printer name is checked for being empty here.
  if (!pi || !pi->pPrinterName || !*pi->pPrinterName || !pi->pDriverName || !pi->pPortName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Checked before the duplicate test, so an unknown driver is the error reported when both apply.
  if (!ReadDriver(pi->pDriverName).found) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return nullptr;
  }
  if (ReadPrinter(pi->pPrinterName).found) {
    SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
    return nullptr;
  }
  std::string devmode;
  // A devmode is stored only if its stated size reaches dmFields, and then with the driver's
  // private bytes behind it: dmSize 220 and dmDriverExtra 100 store 320 bytes. A shorter one is
  // ignored as if none was given.
  if (pi->pDevMode && pi->pDevMode->dmSize >= offsetof(DEVMODEW, dmFields))
    devmode.assign(reinterpret_cast<const char*>(pi->pDevMode), pi->pDevMode->dmSize + pi->pDevMode->dmDriverExtra);
  bool ok = false;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt ins(db, "INSERT INTO printers(name, driver, port, attributes, devmode) VALUES(?, ?, ?, ?, ?)");
    ins.Bind(1, pi->pPrinterName).Bind(2, pi->pDriverName).Bind(3, pi->pPortName).Bind(4, (int64_t)pi->Attributes);
    // Stores NULL instead of an empty blob when there is no devmode.
    if (devmode.empty())
      sqlite3_bind_null(ins.st, 5);
    else
      ins.BindBlob(5, devmode.data(), devmode.size());
    ok = ins.Run();
  });
  if (!ok) {
    SetLastError(ERROR_CANTWRITE);
    return nullptr;
  }
  JournalAdd("spooler", "AddPrinter " + Utf8(pi->pPrinterName) + " driver=" + Utf8(pi->pDriverName) +
                            " port=" + Utf8(pi->pPortName));
  // The new printer is opened through the normal path. If that fails, the result is null with the
  // last error OpenPrinterW left, although the printer has been added.
  HANDLE h = nullptr;
  OpenPrinterW(pi->pPrinterName, &h, nullptr);
  return h;
}

// Removes the row and the printer's data values at once. The handle stays open and still needs
// ClosePrinter, but reading the printer through it now fails with ERROR_INVALID_PRINTER_NAME. Its
// jobs are not touched.
VX_EXTERN_C BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return FALSE;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt del(db, "DELETE FROM printers WHERE name = ?");
    del.Bind(1, p->printer).Run();
  });
  DeletePrinterDataValues(p->printer);
  JournalAdd("spooler", "DeletePrinter " + Utf8(p->printer));
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return FALSE;
  // Level 4 does its own reading and sizing, so it branches off before the row is fetched.
  if (Level == 4) return GetPrinterInfo4(p->printer, pPrinter, cbBuf, pcbNeeded);
  if (Level != 1 && Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  PrinterRow row = ReadPrinter(p->printer);
  if (!row.found) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  // Measure first, then fill only when everything fits.
  size_t record = Level == 1 ? sizeof(PRINTER_INFO_1W) : sizeof(PRINTER_INFO_2W);
  // One function serves both passes below, so the measured size cannot drift from what is written.
  // A new string added here is counted without further changes.
  auto fill = [&](BYTE* info, Packer& pack) {
    if (Level == 2) {
      PackPrinterInfo2(row, reinterpret_cast<PRINTER_INFO_2W*>(info), pack);
      return;
    }
    // Level 1 describes the printer as "name,driver,location".
    auto* pi = reinterpret_cast<PRINTER_INFO_1W*>(info);
    pi->Flags = PRINTER_ENUM_ICON8;
    // The location is empty, which leaves a trailing comma: printer "Office" with driver "Generic"
    // gives "Office,Generic,".
    pi->pDescription = pack.Text(row.name + u"," + row.driver + u",");
    pi->pName = pack.Text(row.name);
    pi->pComment = pack.Text(u"");
  };
  // A throwaway target for the measuring pass. It has the size of the larger structure, so it
  // serves both levels.
  PRINTER_INFO_2W scratch;
  // Without a buffer the packer copies nothing and only adds up sizes, starting at the size of the
  // record itself.
  Packer measure(nullptr, 0, record);
  fill(reinterpret_cast<BYTE*>(&scratch), measure);
  DWORD needed = (DWORD)measure.Needed();
  if (pcbNeeded) *pcbNeeded = needed;
  if (!pPrinter || cbBuf < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Packer pack(pPrinter, cbBuf, record);
  fill(pPrinter, pack);
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
  if (pName && *pName) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (Level != 2 && Level != 3) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // A level 3 structure begins with the same members as level 2, so one cast covers both. The
  // members that follow in level 3 are not read.
  auto* di = reinterpret_cast<DRIVER_INFO_2W*>(pDriverInfo);
  if (!di || !di->pName || !*di->pName || !di->pDriverPath || !*di->pDriverPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string env = di->pEnvironment && *di->pEnvironment ? di->pEnvironment : u"Windows x64";
  // An empty folder is how an unknown environment shows, so the driver is refused before anything
  // is stored.
  if (DriverDirectoryFor(env.c_str()).empty()) {
    SetLastError(ERROR_INVALID_ENVIRONMENT);
    return FALSE;
  }
  bool ok = false;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt ins(db,
                  "INSERT OR REPLACE INTO drivers(name, environment, version, driver_path, data_file, config_file)"
                  " VALUES(?, ?, ?, ?, ?, ?)");
    // Version 0 counts as not given and becomes 3, the version folder that InstallDriverFile
    // fills.
    ins.Bind(1, di->pName).Bind(2, env).Bind(3, (int64_t)(di->cVersion ? di->cVersion : 3));
    // Only the file names are kept. Where the caller had the files does not matter later, as paths
    // are rebuilt from the driver folder.
    ins.Bind(4, FileNameOf(di->pDriverPath)).Bind(5, FileNameOf(Str(di->pDataFile)));
    ins.Bind(6, FileNameOf(Str(di->pConfigFile)));
    ok = ins.Run();
  });
  if (!ok) {
    SetLastError(ERROR_CANTWRITE);
    return FALSE;
  }
  JournalAdd("spooler", "AddPrinterDriver " + Utf8(di->pName));
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                          DWORD cbBuf, LPDWORD pcbNeeded) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return FALSE;
  if (Level != 1 && Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  PrinterRow printer = ReadPrinter(p->printer);
  // If the printer was deleted meanwhile, its row is empty and so is the driver name; the call
  // then normally ends as an unknown driver.
  DriverRow d = ReadDriver(printer.driver);
  if (!d.found) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  // A caller that names an environment gets the driver only on an exact match; null or empty
  // accepts whichever was found.
  if (pEnvironment && *pEnvironment && d.environment != pEnvironment) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  size_t record = Level == 1 ? sizeof(DRIVER_INFO_1W) : sizeof(DRIVER_INFO_2W);
  std::u16string driverPath = DriverFilePath(d, d.driverFile), dataPath = DriverFilePath(d, d.dataFile),
                 configPath = DriverFilePath(d, d.configFile);
  // The strings counted here must be the ones packed below, or the reported size would be wrong.
  // At level 1 with 8-byte pointers, the name "Generic" needs 8 + 16 = 24 bytes.
  Packer measure(nullptr, 0, record);
  measure.Text(d.name);
  if (Level == 2)
    for (const auto* s : {&d.environment, &driverPath, &dataPath, &configPath}) measure.Text(*s);
  DWORD needed = (DWORD)measure.Needed();
  if (pcbNeeded) *pcbNeeded = needed;
  if (!pDriverInfo || cbBuf < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memset(pDriverInfo, 0, record);
  Packer pack(pDriverInfo, cbBuf, record);
  if (Level == 1) {
    reinterpret_cast<DRIVER_INFO_1W*>(pDriverInfo)->pName = pack.Text(d.name);
    return TRUE;
  }
  auto* di = reinterpret_cast<DRIVER_INFO_2W*>(pDriverInfo);
  di->cVersion = d.version;
  di->pName = pack.Text(d.name);
  di->pEnvironment = pack.Text(d.environment);
  di->pDriverPath = pack.Text(driverPath);
  di->pDataFile = pack.Text(dataPath);
  di->pConfigFile = pack.Text(configPath);
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                   LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded) {
  // Gives the folder of the environment without the version digit, so it ends in "x64" and not in
  // "x64\3".
  return plat::CopyOutSpoolerFolder(pName, pEnvironment, Level, u"drivers", pDriverDirectory, cbBuf, pcbNeeded);
}

// Works on a copy of the printer's devmode and stores nothing; SetPrinterDevmode is what changes
// the stored one. A handle takes precedence over the device name.
VX_EXTERN_C LONG WINAPI DocumentPropertiesW(HWND, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                            PDEVMODEW pDevModeInput, DWORD fMode) {
  std::u16string name;
  if (hPrinter) {
    auto p = LookupPrinter(hPrinter);
    if (!p) return -1;
    name = p->printer;
  } else {
    name = Str(pDeviceName);
  }
  PrinterRow row = ReadPrinter(name);
  if (!row.found) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return -1;
  }
  // A stored devmode too short for the standard structure is replaced by the plain one, so dm can
  // be read as a DEVMODEW from here on.
  std::string dm = row.devmode.size() >= sizeof(DEVMODEW) ? row.devmode : PlainDevmode(row.name);
  // Mode 0 asks for the size. The output buffer of a later call must hold that many bytes, private
  // driver data included.
  if (fMode == 0) return (LONG)dm.size();
  if (fMode & DM_IN_BUFFER) {
    // The caller's settings replace the stored ones, within the stored size.
    // A devmode of the same layout is taken whole; another keeps the stored
    // header and gives only its standard settings.
    if (pDevModeInput && pDevModeInput->dmSize >= offsetof(DEVMODEW, dmFields)) {
      size_t in = (size_t)pDevModeInput->dmSize + pDevModeInput->dmDriverExtra;
      auto* stored = reinterpret_cast<DEVMODEW*>(dm.data());
      if (in == dm.size() && pDevModeInput->dmSize == stored->dmSize) {
        memcpy(dm.data(), pDevModeInput, in);
      } else {
        size_t from = offsetof(DEVMODEW, dmFields);
        // Only settings that both sides have are copied. With input dmSize 188 and stored 220, the
        // bytes from 72 (the offset of dmFields) up to 188 are taken. The stored dmSize and
        // dmDriverExtra lie before that range, so they go on describing the length of dm.
        size_t to = pDevModeInput->dmSize < stored->dmSize ? pDevModeInput->dmSize : stored->dmSize;
        if (to > sizeof(DEVMODEW)) to = sizeof(DEVMODEW);
        if (to > from) memcpy(dm.data() + from, reinterpret_cast<const BYTE*>(pDevModeInput) + from, to - from);
      }
    }
  }
  if (fMode & DM_OUT_BUFFER) {
    if (!pDevModeOutput) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    // The input was merged into dm beforehand, so the caller may pass the same buffer for input
    // and output.
    memcpy(pDevModeOutput, dm.data(), dm.size());
  }
  return IDOK;
}
