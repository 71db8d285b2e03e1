// Printers and printer drivers of the simulated spooler.
#include <plat/machine.h>
#include <plat/spooler.h>
#include <compstui.h>
#include <winddiui.h>
#include <winspool.h>

#include <winspool_data.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "paths.h"
#include "spooler_db.h"
#include "spooler_printerdata.h"

namespace plat {
namespace {

// RowOf reads these columns by position, so a change of order or number must be made in both
// places. The text stops after the table name so that ReadPrinter can append a WHERE and
// ReadPrinters an ORDER BY. The subquery at index 9 counts just the jobs with queued = 1.
constexpr char kPrinterColumns[] =
    "SELECT name, driver, port, attributes, devmode, processor, datatype, server, pending,"
    " (SELECT COUNT(*) FROM jobs WHERE jobs.printer = printers.name AND queued = 1) FROM printers";

// Must run after a Step that returned true, on a statement built from kPrinterColumns.
PrinterRow RowOf(SpoolStmt& q) {
  PrinterRow row;
  row.found = true;
  row.name = q.Text(0);
  row.driver = q.Text(1);
  row.port = q.Text(2);
  row.attributes = (DWORD)q.Int(3);
  row.devmode = q.Blob(4);
  row.processor = q.Text(5);
  row.datatype = q.Text(6);
  row.server = q.Text(7);
  row.pending = q.Int(8) != 0;
  row.jobs = (DWORD)q.Int(9);
  return row;
}

// Null and empty become the same empty string, so callers need a single test for "not given".
std::u16string Str(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }

// The length comes from the structure itself: a dmSize of 220 with 100 driver bytes copies 320
// bytes, all of which the caller must own. A null pointer, or a dmSize that ends before dmFields,
// gives an empty string, which callers take as "no devmode given".
std::string DevmodeBytes(const DEVMODEW* dm) {
  if (!dm || dm->dmSize < offsetof(DEVMODEW, dmFields)) return {};
  return std::string(reinterpret_cast<const char*>(dm), (size_t)dm->dmSize + dm->dmDriverExtra);
}

// The devmode a printer has when nothing was stored for it: the standard
// part with the printer's name, A4 portrait, one copy.
std::string PlainDevmode(const std::u16string& printer) {
  DEVMODEW dm;
  memset(&dm, 0, sizeof(dm));
  // Leaves room for the terminating zero that the memset above has already put there: with a
  // CCHDEVICENAME of 32, a name of 40 characters keeps its first 31.
  size_t n = printer.size() < CCHDEVICENAME - 1 ? printer.size() : CCHDEVICENAME - 1;
  memcpy(dm.dmDeviceName, printer.data(), n * sizeof(WCHAR));
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmCopies = 1;
  return std::string(reinterpret_cast<const char*>(&dm), sizeof(dm));
}

// Both administer bits are tested because OpenPrinterW uses this check for printers and for the
// data channel of a port monitor.
bool IsAdministerAccess(DWORD access) { return (access & (PRINTER_ACCESS_ADMINISTER | SERVER_ACCESS_ADMINISTER)) != 0; }

bool PrinterDenied(const std::u16string& name) {
  bool denied = false;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, "SELECT denied FROM printers WHERE name = ?");
    q.Bind(1, name);
    // A printer without a row counts as not denied; OpenPrinterW has already made sure that the
    // row exists.
    denied = q.Step() && q.Int(0) != 0;
  });
  return denied;
}

// The handle keeps the printer's name and not its row, so calls on it read the current state from
// the database. The run number is what ties it to the present run of the spooler. Devmode and
// datatype are copied, so the caller's defaults need not outlive the call.
HANDLE NewHandle(const std::u16string& object, bool xcv, DWORD access, const PRINTER_DEFAULTSW* defaults) {
  auto obj = std::make_shared<PrinterHandle>();
  obj->printer = object;
  obj->xcv = xcv;
  obj->access = access;
  obj->run = SpoolerRun();
  if (defaults) {
    obj->devmode = DevmodeBytes(defaults->pDevMode);
    obj->datatype = Str(defaults->pDatatype);
  }
  return InsertHandle(obj);
}

// The monitor a port of that name gets when a test does not say.
std::u16string MonitorForName(const std::u16string& port) {
  // The comparison ignores case and covers just the length of the prefix, so "usb001" matches
  // "USB".
  auto starts = [&](const char16_t* p) { return _wcsnicmp(port.c_str(), p, std::char_traits<char16_t>::length(p)) == 0; };
  if (starts(u"USB")) return u"USB Monitor";
  if (starts(u"WSD")) return u"WSD Port";
  // A dot anywhere in the name is enough, but only after the USB and WSD prefixes were ruled out:
  // "USB.1" still gets the USB monitor.
  if (starts(u"IP_") || port.find(u'.') != std::u16string::npos) return u"Standard TCP/IP Port";
  return u"Local Port";
}

}  // namespace

// Callers must test `found` before they use the rest. They then go on with row.name, the name as
// stored, rather than with the one they asked for.
PrinterRow ReadPrinter(const std::u16string& name) {
  PrinterRow row;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, (std::string(kPrinterColumns) + " WHERE name = ?").c_str());
    q.Bind(1, name);
    if (q.Step()) row = RowOf(q);
  });
  return row;
}

std::vector<PrinterRow> ReadPrinters() {
  std::vector<PrinterRow> rows;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, (std::string(kPrinterColumns) + " ORDER BY rowid").c_str());
    while (q.Step()) rows.push_back(RowOf(q));
  });
  return rows;
}

// The row goes first, so whatever reads the printers table in the steps after it finds the printer
// gone. Jobs are not checked here: DeletePrinter and FinishPendingDeletion do that before they
// call.
void RemovePrinterNow(const std::u16string& name) {
  WithSpoolDb([&](sqlite3* db) { SpoolStmt(db, "DELETE FROM printers WHERE name = ?").Bind(1, name).Run(); });
  DeletePrinterDataValues(name);
  MirrorPrinter(name);
  RefreshHeldFiles();
  ReplaceDeletedDefaultPrinter(name);
}

void FinishPendingDeletion(const std::u16string& name) {
  PrinterRow row = ReadPrinter(name);
  // The second half of a deletion that DeletePrinter had to put off. Nothing happens unless the
  // row exists, is marked pending and has no queued job left, so calling it too early or twice
  // does no harm.
  if (!row.found || !row.pending || row.jobs) return;
  RemovePrinterNow(row.name);
  SpoolJournal("DeletePrinter", row.name, {{"state", "gone"}});
}

// GetPrinterW runs this twice, first with a Packer that only measures and then with the real
// buffer. Both passes must pack the same items, so what is packed may depend on `row` but not on
// the contents of `pi`.
void PackPrinterInfo2(const PrinterRow& row, PRINTER_INFO_2W* pi, Packer& pack) {
  memset(pi, 0, sizeof(PRINTER_INFO_2W));
  pi->pServerName = row.server.empty() ? nullptr : pack.Text(row.server);
  pi->pPrinterName = pack.Text(row.name);
  pi->pPortName = pack.Text(row.port);
  pi->pDriverName = pack.Text(row.driver);
  pi->pShareName = pack.Text(u"");
  pi->pComment = pack.Text(u"");
  pi->pLocation = pack.Text(u"");
  pi->pSepFile = pack.Text(u"");
  // An empty processor or datatype is reported with the same defaults that AddPrinterInfo stores.
  pi->pPrintProcessor = pack.Text(row.processor.empty() ? u"WinPrint" : row.processor);
  pi->pDatatype = pack.Text(row.datatype.empty() ? u"RAW" : row.datatype);
  pi->pParameters = pack.Text(u"");
  pi->pDevMode = row.devmode.empty() ? nullptr : static_cast<LPDEVMODEW>(pack.Data(row.devmode));
  // Local or network is derived from the server column and added to the stored bits: a row with
  // attributes 0 and no server reports PRINTER_ATTRIBUTE_LOCAL.
  pi->Attributes = row.attributes | (row.server.empty() ? PRINTER_ATTRIBUTE_LOCAL : PRINTER_ATTRIBUTE_NETWORK);
  pi->Priority = 1;
  pi->DefaultPriority = 1;
  pi->Status = row.pending ? PRINTER_STATUS_PENDING_DELETION : 0;
  pi->cJobs = row.jobs;
}

// A null or empty environment means the native one. An unknown name gives an empty string, which
// CopyOutSpoolerFolder turns into ERROR_INVALID_ENVIRONMENT. For example, kind "drivers" with
// "Windows NT x86" ends in \spool\drivers\W32X86.
std::u16string SpoolerFolderFor(const WCHAR* environment, const char16_t* kind) {
  std::u16string env = Str(environment);
  const std::u16string base = SystemFolder() + u"\\spool\\" + std::u16string(kind) + u"\\";
  if (env.empty()) env = NativeSpoolerEnvironment();
  if (env == u"Windows x64") return base + u"x64";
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
  // The spooler's folders of its environments are always there on Windows,
  // a fresh machine's included: they are made when first asked for.
  if (GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::string linux;
    DWORD error = 0;
    std::error_code ec;
    // A failure to create the folder does not fail the call, which still hands out the path.
    if (ToLinuxPath(dir, &linux, &error)) std::filesystem::create_directories(linux, ec);
  }
  DWORD needed = static_cast<DWORD>((dir.size() + 1) * sizeof(WCHAR));
  // The size in bytes, terminating zero included, is set before the buffer is checked, so a call
  // without a buffer can be used to ask for it.
  if (pcbNeeded) *pcbNeeded = needed;
  if (!out || cbBuf < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(out, dir.c_str(), needed);
  return TRUE;
}

// A stored devmode shorter than DEVMODEW is passed over. The result therefore has at least
// sizeof(DEVMODEW) bytes, which DocumentPropertiesW relies on when it treats the string as a
// DEVMODEW.
std::string PrinterDevmode(const PrinterRow& row) {
  return row.devmode.size() >= sizeof(DEVMODEW) ? row.devmode : PlainDevmode(row.name);
}

// Checks the printer's data but not the user's rights; AddPrinterW asks for an administrator
// before it comes here, while CreateTestPrinter and PnpAddPrinterQueue call directly. Success
// returns an open handle that the caller must close, failure a null one. `call` is the name under
// which the journal records the outcome.
HANDLE AddPrinterInfo(const PRINTER_INFO_2W& pi, const char* call) {
  std::u16string name = Str(pi.pPrinterName);
  if (name.empty() || !pi.pDriverName || !pi.pPortName) {
    SpoolRefuse(call, name, ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  JournalFields fields = {{"driver", Utf8(pi.pDriverName)}, {"port", Utf8(pi.pPortName)}};
  std::u16string processor = pi.pPrintProcessor && *pi.pPrintProcessor ? pi.pPrintProcessor : u"WinPrint";
  std::u16string datatype = pi.pDatatype && *pi.pDatatype ? pi.pDatatype : u"RAW";
  DWORD error = 0;
  // The chain stops at the first problem, so its order decides the error: a name already taken is
  // reported even when the port is unknown too.
  if (ReadPrinter(name).found)
    error = ERROR_PRINTER_ALREADY_EXISTS;
  else if (name.find_first_of(u",\\") != std::u16string::npos)
    error = ERROR_INVALID_PRINTER_NAME;
  else if (!PortExists(pi.pPortName))
    error = ERROR_UNKNOWN_PORT;
  else if (!ReadDriver(pi.pDriverName).found)
    error = ERROR_UNKNOWN_PRINTER_DRIVER;
  else {
    // The default "WinPrint" is looked up like a processor named by the caller, and it must be
    // registered for the native environment.
    bool known = false;
    WithSpoolDb([&](sqlite3* db) {
      SpoolStmt q(db, "SELECT 1 FROM processors WHERE name = ? AND environment = ?");
      known = q.Bind(1, processor).Bind(2, NativeSpoolerEnvironment()).Step();
    });
    if (!known) error = ERROR_UNKNOWN_PRINTPROCESSOR;
  }
  if (error) {
    SpoolRefuse(call, name, error, fields);
    return nullptr;
  }
  std::string devmode = DevmodeBytes(pi.pDevMode);
  bool ok = false;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt ins(db,
                  "INSERT INTO printers(name, driver, port, attributes, devmode, processor, datatype)"
                  " VALUES(?, ?, ?, ?, ?, ?, ?)");
    ins.Bind(1, name).Bind(2, pi.pDriverName).Bind(3, pi.pPortName).Bind(4, (int64_t)pi.Attributes);
    // Without a devmode the column is set to NULL, so the printer has none of its own and
    // PrinterDevmode builds the plain one when asked.
    if (devmode.empty())
      sqlite3_bind_null(ins.st, 5);
    else
      ins.BindBlob(5, devmode.data(), devmode.size());
    ins.Bind(6, processor).Bind(7, datatype);
    ok = ins.Run();
  });
  if (!ok) {
    SpoolRefuse(call, name, ERROR_CANTWRITE, fields);
    return nullptr;
  }
  MirrorPrinter(name);
  RefreshHeldFiles();
  fields.push_back({"processor", Utf8(processor)});
  fields.push_back({"datatype", Utf8(datatype)});
  SpoolJournal(call, name, fields);
  // The name is read back so that the handle carries it as stored. PRINTER_ALL_ACCESS contains the
  // administer bit, so SetPrinterW and DeletePrinter accept this handle.
  return NewHandle(ReadPrinter(name).name, false, PRINTER_ALL_ACCESS, nullptr);
}

// Provides what AddPrinterInfo insists on, in the order driver, port, printer. What an earlier
// step added stays when a later one fails, and a printer that already exists gives false.
bool CreateTestPrinter(const std::u16string& printerName, const std::u16string& driverName,
                       const std::u16string& port, const std::u16string& driverFile) {
  if (!SpoolerEnter("CreateTestPrinter")) return false;
  if (!ReadDriver(driverName).found) {
    std::u16string file = DriverVersionFolder(NativeSpoolerEnvironment()) + u"\\" + FileNameOf(driverFile);
    // Opening the stream creates an empty driver file, but it would also cut an existing one to
    // nothing, hence the check. `file` is the Windows path for the driver record, `folder` the
    // Linux path used for writing.
    if (!WindowsFileExists(file)) {
      std::string folder = PrinterDriverVersionFolder();
      std::ofstream(folder + "/" + Utf8(FileNameOf(driverFile))).flush();
    }
    DRIVER_INFO_3W di{};
    di.cVersion = 3;
    di.pName = const_cast<LPWSTR>(driverName.c_str());
    di.pDriverPath = const_cast<LPWSTR>(file.c_str());
    if (!AddDriverInfo(di, 2, "AddPrinterDriver")) return false;
  }
  if (!PortExists(port) && !AddTestPort(port)) return false;
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = const_cast<LPWSTR>(printerName.c_str());
  pi.pDriverName = const_cast<LPWSTR>(driverName.c_str());
  pi.pPortName = const_cast<LPWSTR>(port.c_str());
  HANDLE h = AddPrinterInfo(pi, "AddPrinter");
  if (!h) return false;
  // Only the printer itself is wanted here, so the handle that came with it is closed.
  ClosePrinter(h);
  return true;
}

bool AddTestPort(const std::u16string& port, const std::u16string& monitor) {
  if (!SpoolerEnter("AddTestPort")) return false;
  if (port.empty() || PortExists(port)) return false;
  // The monitor is guessed from the port's name only when the caller gives none. Either way it
  // must exist, or no port is added.
  std::u16string owner = monitor.empty() ? MonitorForName(port) : monitor;
  if (!MonitorExists(owner)) return false;
  bool ok = false;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt ins(db, "INSERT INTO ports(name, monitor, protocol, port_number) VALUES(?, ?, ?, ?)");
    bool tcp = SameText(owner, u"Standard TCP/IP Port");
    // Ports of the standard TCP/IP monitor get a protocol and a port number; those of other
    // monitors store 0 in both.
    ins.Bind(1, port).Bind(2, owner).Bind(3, (int64_t)(tcp ? 1 : 0)).Bind(4, (int64_t)(tcp ? 9100 : 0));
    ok = ins.Run();
  });
  if (ok) SpoolJournal("AddPort", port, {{"monitor", Utf8(owner)}});
  return ok;
}

bool RemoveTestPort(const std::u16string& port) {
  if (!SpoolerEnter("RemoveTestPort")) return false;
  bool ok = false;
  WithSpoolDb([&](sqlite3* db) {
    // A DELETE that matches no row still runs without error, so the change count is what makes an
    // unknown port return false.
    ok = SpoolStmt(db, "DELETE FROM ports WHERE name = ?").Bind(1, port).Run() && sqlite3_changes(db) == 1;
  });
  if (ok) SpoolJournal("DeletePort", port);
  return ok;
}

bool PnpAddPrinterQueue(const std::u16string& modelName, const std::u16string& driverName,
                        const std::u16string& port) {
  if (!SpoolerEnter("PnpAddPrinterQueue")) return false;
  // The driver store is tried only for a driver the spooler does not know yet.
  if (!ReadDriver(driverName).found && FAILED(InstallDriverFromStore(driverName))) {
    SpoolRefuse("PnpAddPrinterQueue", modelName, ERROR_UNKNOWN_PRINTER_DRIVER, {{"driver", Utf8(driverName)}});
    return false;
  }
  std::u16string name = modelName;
  // The suffix is put on the model name each time, so suffixes do not pile up: with "Model" and
  // "Model (Copy 1)" taken, the second turn ends at "Model (Copy 2)".
  for (int n = 1; ReadPrinter(name).found; ++n) name = modelName + u" (Copy " + Utf16(std::to_string(n)) + u")";
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = name.data();
  pi.pDriverName = const_cast<LPWSTR>(driverName.c_str());
  pi.pPortName = const_cast<LPWSTR>(port.c_str());
  // The port is not created here, so an unknown one is refused by AddPrinterInfo.
  HANDLE h = AddPrinterInfo(pi, "PnpAddPrinterQueue");
  if (!h) return false;
  ClosePrinter(h);
  return true;
}

bool AddPrinterConnection(const std::u16string& server, const std::u16string& share,
                          const std::u16string& driverName) {
  if (!SpoolerEnter("AddPrinterConnection")) return false;
  // The server may come with or without its leading backslashes: "srv" and "\\srv" with the share
  // "laser" both give "\\srv\laser".
  std::u16string host = server.rfind(u"\\\\", 0) == 0 ? server : u"\\\\" + server;
  std::u16string name = host + u"\\" + share;
  bool ok = false;
  WithSpoolDb([&](sqlite3* db) {
    // The row is inserted directly because AddPrinterInfo would refuse the backslashes in the
    // name. The connection's name also serves as its port, and the filled server column is what
    // marks it as a network printer in PackPrinterInfo2.
    SpoolStmt ins(db,
                  "INSERT INTO printers(name, driver, port, attributes, processor, datatype, server)"
                  " VALUES(?, ?, ?, ?, 'WinPrint', 'RAW', ?)");
    ins.Bind(1, name).Bind(2, driverName).Bind(3, name).Bind(4, (int64_t)PRINTER_ATTRIBUTE_NETWORK).Bind(5, host);
    ok = ins.Run();
  });
  if (ok) SpoolJournal("AddPrinterConnection", name, {{"driver", Utf8(driverName)}});
  return ok;
}

// The flag takes effect when OpenPrinterW is next asked for administer access. Handles already
// open keep theirs, since SetPrinterW and DeletePrinter look at the access stored in the handle.
void DenyPrinterAdministration(const std::u16string& printerName, bool deny) {
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt(db, "UPDATE printers SET denied = ? WHERE name = ?").Bind(1, (int64_t)deny).Bind(2, printerName).Run();
  });
}

// Stores the bytes as given, without looking at dmSize. The change count makes the call return
// false when no printer has that name.
bool SetPrinterDevmode(const std::u16string& printerName, const void* devmode, size_t bytes) {
  bool ok = false;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt u(db, "UPDATE printers SET devmode = ? WHERE name = ?");
    u.BindBlob(1, devmode, bytes).Bind(2, printerName);
    ok = u.Run() && sqlite3_changes(db) == 1;
  });
  return ok;
}

// Returns the Linux path of the native driver folder, or an empty string when a part of the path
// cannot be translated.
std::string PrinterDriverVersionFolder() {
  std::string linux;
  DWORD error = 0;
  std::u16string folder = DriverDirectoryFor(nullptr) + u"\\3";
  // Create the folders one by one so that existing ones keep their case.
  size_t pos = 3;
  // The search starts behind the drive, so for C:\Windows\System32 the first part is C:\Windows.
  // In the last turn `pos` is npos and substr yields the whole path, so `linux` ends as the full
  // folder. Each part is translated anew, after its parent has been created.
  while (pos != std::u16string::npos) {
    pos = folder.find(u'\\', pos + 1);
    std::u16string part = folder.substr(0, pos);
    if (!ToLinuxPath(part, &linux, &error)) return {};
    std::error_code ec;
    std::filesystem::create_directory(linux, ec);
  }
  return linux;
}

bool InstallDriverFile(const std::string& builtFile, const std::u16string& windowsName) {
  std::string folder = PrinterDriverVersionFolder();
  if (folder.empty()) return false;
  // Copy beside and rename over: a loaded module keeps its old file.
  std::string target = folder + "/" + Utf8(windowsName);
  // The temporary file lies in the target's own folder, so the rename stays within one file
  // system. If the copy fails, the rename is skipped and the installed file stays as it was.
  std::string temp = target + ".installing";
  std::error_code ec;
  std::filesystem::copy_file(builtFile, temp, std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec) std::filesystem::rename(temp, target, ec);
  return !ec;
}

}  // namespace plat

using namespace plat;

VX_EXTERN_C BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  if (!phPrinter || !pPrinterName || !*pPrinterName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phPrinter = nullptr;
  if (!SpoolerEnter("OpenPrinterW")) return FALSE;
  std::u16string name = pPrinterName;
  // No defaults, or a DesiredAccess of 0, means plain use, which needs no administrator.
  DWORD access = pDefault && pDefault->DesiredAccess ? pDefault->DesiredAccess : PRINTER_ACCESS_USE;
  // ",XcvMonitor <name>": the data channel of a port monitor.
  const std::u16string xcv = u",XcvMonitor ";
  // Tested before the printers are searched; the prefix includes its trailing space, so
  // ",XcvMonitor Local Port" leaves "Local Port" as the monitor.
  if (name.rfind(xcv, 0) == 0) {
    std::u16string monitor = name.substr(xcv.size());
    if (!MonitorExists(monitor)) return SpoolRefuse("OpenPrinter", name, ERROR_INVALID_PRINTER_NAME);
    if (IsAdministerAccess(access) && !UserIsAdministrator())
      return SpoolRefuse("OpenPrinter", name, ERROR_ACCESS_DENIED);
    *phPrinter = NewHandle(monitor, true, access, pDefault);
    return TRUE;
  }
  PrinterRow row = ReadPrinter(name);
  // A printer waiting for its deletion cannot be opened again, though handles opened earlier still
  // find its row.
  if (!row.found || row.pending) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  // Being an administrator is not enough when DenyPrinterAdministration was set for the printer.
  if (IsAdministerAccess(access) && (!UserIsAdministrator() || PrinterDenied(row.name)))
    return SpoolRefuse("OpenPrinter", row.name, ERROR_ACCESS_DENIED);
  *phPrinter = NewHandle(row.name, false, access, pDefault);
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  // Two lookups answer two questions: this one whether the handle is a printer handle at all, the
  // next whether it can still be used in the present run.
  auto o = std::dynamic_pointer_cast<PrinterHandle>(LookupHandle(hPrinter));
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto p = LookupSpoolHandle(hPrinter);
  if (!p) {
    // A handle of an earlier run of the spooler is dead; it only goes.
    if (GetLastError() == ERROR_INVALID_HANDLE) RemoveHandle(hPrinter);
    return FALSE;
  }
  // A document left open on the handle ends with it.
  if (p->job) EndDocPrinter(hPrinter);
  RemoveHandle(hPrinter);
  return TRUE;
}

VX_EXTERN_C HANDLE WINAPI AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
  if (!SpoolerEnter("AddPrinterW")) return nullptr;
  if (pName && *pName) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return nullptr;
  }
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(pPrinter);
  if (!pi) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The rights are checked after the level and the pointer, because the printer's name for the
  // check is read from the structure.
  if (!RequireAdministrator("AddPrinter", Str(pi->pPrinterName))) return nullptr;
  return AddPrinterInfo(*pi, "AddPrinter");
}

VX_EXTERN_C BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return FALSE;
  // What counts is the access granted when the handle was opened, not the user's present rights.
  if (!(p->access & PRINTER_ACCESS_ADMINISTER)) return SpoolRefuse("DeletePrinter", p->printer, ERROR_ACCESS_DENIED);
  PrinterRow row = ReadPrinter(p->printer);
  if (!row.found || row.pending) return SpoolRefuse("DeletePrinter", p->printer, ERROR_INVALID_PRINTER_NAME);
  // With 2 queued jobs the row is only marked pending and FinishPendingDeletion removes it later;
  // with none it goes at once. Both ways return TRUE, and a second call on a pending printer has
  // already failed above.
  if (row.jobs) {
    // It waits for its last job; no new job comes.
    WithSpoolDb([&](sqlite3* db) {
      SpoolStmt(db, "UPDATE printers SET pending = 1 WHERE name = ?").Bind(1, row.name).Run();
    });
    MirrorPrinter(row.name);
    SpoolJournal("DeletePrinter", row.name, {{"state", "pending"}, {"jobs", std::to_string(row.jobs)}});
    return TRUE;
  }
  RemovePrinterNow(row.name);
  SpoolJournal("DeletePrinter", row.name);
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return FALSE;
  if (Level == 4) return GetPrinterInfo4(p->printer, pPrinter, cbBuf, pcbNeeded);
  if (Level != 1 && Level != 2 && Level != 8) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  PrinterRow row = ReadPrinter(p->printer);
  if (!row.found) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  // Measure first, then fill only when everything fits.
  size_t record = Level == 1 ? sizeof(PRINTER_INFO_1W) : Level == 8 ? sizeof(PRINTER_INFO_8W) : sizeof(PRINTER_INFO_2W);
  // One function fills the record in both passes, so the measured size and the written layout
  // cannot drift apart. Other levels were refused above, which leaves level 1 for the part after
  // the two ifs.
  auto fill = [&](BYTE* info, Packer& pack) {
    if (Level == 2) {
      PackPrinterInfo2(row, reinterpret_cast<PRINTER_INFO_2W*>(info), pack);
      return;
    }
    // Level 8 always supplies a devmode, the plain one if need be, while level 2 leaves the
    // pointer null when nothing is stored.
    if (Level == 8) {
      reinterpret_cast<PRINTER_INFO_8W*>(info)->pDevMode = static_cast<LPDEVMODEW>(pack.Data(PrinterDevmode(row)));
      return;
    }
    // Level 1 describes the printer as "name,driver,location".
    auto* pi = reinterpret_cast<PRINTER_INFO_1W*>(info);
    pi->Flags = PRINTER_ENUM_ICON8;
    pi->pDescription = pack.Text(row.name + u"," + row.driver + u",");
    pi->pName = pack.Text(row.name);
    pi->pComment = pack.Text(u"");
  };
  // The largest of the three records, so the measuring pass can write any of them into it. Its
  // contents are thrown away; only the size counts.
  PRINTER_INFO_2W scratch;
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

VX_EXTERN_C BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return FALSE;
  if (!(p->access & PRINTER_ACCESS_ADMINISTER)) return SpoolRefuse("SetPrinter", p->printer, ERROR_ACCESS_DENIED);
  if ((Level != 2 && Level != 8) || Command != 0) {
    // A Command other than 0 decides the error even when the level is wrong as well.
    SetLastError(Command ? ERROR_INVALID_PARAMETER : ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!pPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The row serves as a working copy: level 2 overwrites parts of it, and the update below writes
  // it back. For level 8 that update merely repeats the values read here.
  PrinterRow row = ReadPrinter(p->printer);
  if (!row.found) return SpoolRefuse("SetPrinter", p->printer, ERROR_INVALID_PRINTER_NAME);
  JournalFields fields = {{"level", std::to_string(Level)}};
  std::string devmode;
  if (Level == 8) {
    devmode = DevmodeBytes(reinterpret_cast<PRINTER_INFO_8W*>(pPrinter)->pDevMode);
    if (devmode.empty()) return SpoolRefuse("SetPrinter", row.name, ERROR_INVALID_PARAMETER, fields);
  } else {
    auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(pPrinter);
    // A null or empty text keeps the stored value, whereas the attributes are replaced in any
    // case.
    if (pi->pPortName && *pi->pPortName) row.port = pi->pPortName;
    if (pi->pDriverName && *pi->pDriverName) row.driver = pi->pDriverName;
    if (pi->pPrintProcessor && *pi->pPrintProcessor) row.processor = pi->pPrintProcessor;
    if (pi->pDatatype && *pi->pDatatype) row.datatype = pi->pDatatype;
    // These two bits are not stored from the caller's value, since PackPrinterInfo2 derives them
    // from the server column.
    row.attributes = pi->Attributes & ~(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_NETWORK);
    devmode = DevmodeBytes(pi->pDevMode);
    fields.insert(fields.end(), {{"driver", Utf8(row.driver)}, {"port", Utf8(row.port)},
                                 {"attributes", std::to_string(row.attributes)}});
    // Port and driver are checked after `fields` is filled, so a refusal records what was asked
    // for, and before anything is written, so the printer is unchanged by it.
    if (!PortExists(row.port)) return SpoolRefuse("SetPrinter", row.name, ERROR_UNKNOWN_PORT, fields);
    if (!ReadDriver(row.driver).found)
      return SpoolRefuse("SetPrinter", row.name, ERROR_UNKNOWN_PRINTER_DRIVER, fields);
  }
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt u(db,
                "UPDATE printers SET driver = ?, port = ?, processor = ?, datatype = ?, attributes = ? WHERE name = ?");
    u.Bind(1, row.driver).Bind(2, row.port).Bind(3, row.processor).Bind(4, row.datatype);
    u.Bind(5, (int64_t)row.attributes).Bind(6, row.name).Run();
    // A separate update, so that level 2 without a devmode leaves the stored one in place.
    if (!devmode.empty()) {
      SpoolStmt d(db, "UPDATE printers SET devmode = ? WHERE name = ?");
      d.BindBlob(1, devmode.data(), devmode.size()).Bind(2, row.name).Run();
    }
  });
  MirrorPrinter(row.name);
  RefreshHeldFiles();
  SpoolJournal("SetPrinter", row.name, fields);
  return TRUE;
}

namespace {

using DocumentSheetsProc = LONG(WINAPI*)(PPROPSHEETUI_INFO, LPARAM);

// The document sheets of the printer's driver: DrvDocumentPropertySheets of
// its configuration file, loaded from the driver's folder for one call (the
// caller frees `*module`). Null when the driver has none.
DocumentSheetsProc DriverDocumentSheets(const PrinterRow& printer, HMODULE* module) {
  *module = nullptr;
  DriverRow driver = ReadDriver(printer.driver);
  if (!driver.found || driver.configFile.empty()) return nullptr;
  std::u16string path = DriverVersionFolder(driver.environment) + u"\\" + driver.configFile;
  if (!WindowsFileExists(path)) return nullptr;
  HMODULE ui = LoadLibraryW(path.c_str());
  if (!ui) return nullptr;
  // The step through a plain function pointer avoids the compiler's warning about casting between
  // unlike function types.
  auto sheets = reinterpret_cast<DocumentSheetsProc>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(ui, "DrvDocumentPropertySheets")));
  // Without the export the module is released here; otherwise it passes to the caller, who must
  // keep it loaded while the returned function is in use.
  if (!sheets) {
    FreeLibrary(ui);
    return nullptr;
  }
  *module = ui;
  return sheets;
}

// The printing system's provider above the driver's sheets: it adds the
// driver's sheet function with the call's header and names the sheet after
// the printer.
struct DocumentSheetCall {
  // Both pointers are borrowed: the function is valid while the driver's module stays loaded, and
  // the header is a local of DriverDocumentProperties.
  DocumentSheetsProc sheets;
  DOCUMENTPROPERTYHEADER* header;
};

// Called back by CommonPropertySheetUIW with a changing Reason; lParamInit brings back the
// DocumentSheetCall that was passed to it.
LONG CALLBACK DocumentSheetProvider(PPROPSHEETUI_INFO info, LPARAM lParam) {
  auto* call = reinterpret_cast<DocumentSheetCall*>(info->lParamInit);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      // A result above 0 means the driver's sheets were added; -1 reports the failure.
      return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PFNPROPSHEETUIW,
                                   reinterpret_cast<LPARAM>(call->sheets),
                                   reinterpret_cast<LPARAM>(call->header)) > 0
                 ? 1
                 : -1;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      h->pTitle = call->header->pszPrinterName;
      h->Flags = PSUIHDRF_PROPTITLE;
      return 1;
    }
    default: return 1;
  }
}

// DocumentPropertiesW through the driver: the size of its devmode, its
// devmode made from the caller's, or its sheets shown to the user.
LONG DriverDocumentProperties(DocumentSheetsProc sheets, HWND owner, HANDLE printer, std::u16string name,
                              PDEVMODEW out, PDEVMODEW in, DWORD mode) {
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer;
  // `name` was taken by value, so this writable pointer refers to the function's own copy and
  // holds until the sheets are closed.
  header.pszPrinterName = name.data();
  // With fMode still 0 and no buffers set, the driver answers with the size of its devmode. That
  // is the whole answer for mode 0, and a result of 0 or less is passed on as it is.
  LONG size = sheets(nullptr, reinterpret_cast<LPARAM>(&header));
  if (mode == 0 || size <= 0) return size;
  // A buffer reaches the driver only when its mode bit is set, even if the caller passed a
  // pointer.
  header.pdmIn = (mode & DM_IN_BUFFER) ? in : nullptr;
  header.pdmOut = (mode & DM_OUT_BUFFER) ? out : nullptr;
  header.cbOut = static_cast<DWORD>(size);
  header.fMode = mode;
  if (!(mode & DM_IN_PROMPT)) return sheets(nullptr, reinterpret_cast<LPARAM>(&header)) > 0 ? IDOK : -1;
  DocumentSheetCall call{sheets, &header};
  // Starts as cancel, so a dialog that reports nothing is not taken for OK. A negative return
  // means the sheets could not be shown and gives -1, apart from the user's own IDCANCEL.
  DWORD result = CPSUI_CANCEL;
  if (CommonPropertySheetUIW(owner, &DocumentSheetProvider, reinterpret_cast<LPARAM>(&call), &result) < 0) return -1;
  return result == CPSUI_OK ? IDOK : IDCANCEL;
}

}  // namespace

VX_EXTERN_C LONG WINAPI DocumentPropertiesW(HWND owner, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                            PDEVMODEW pDevModeInput, DWORD fMode) {
  std::u16string name;
  // A handle takes precedence, and pDeviceName is then ignored.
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
  // A driver with a UI DLL answers for itself, on a handle of the printer;
  // the DLL is let go again after the call, as the printing system does.
  HMODULE ui = nullptr;
  if (DocumentSheetsProc sheets = DriverDocumentSheets(row, &ui)) {
    HANDLE printer = hPrinter;
    LONG result = -1;
    // Without a handle from the caller one is opened with default access for this call and closed
    // again below. If that fails, the result stays -1 and the module is still freed.
    if (printer || OpenPrinterW(name.data(), &printer, nullptr)) {
      result = DriverDocumentProperties(sheets, owner, printer, name, pDevModeOutput, pDevModeInput, fMode);
      if (!hPrinter) ClosePrinter(printer);
    }
    FreeLibrary(ui);
    return result;
  }
  // A working copy: input is merged into it and it is handed out, but the stored devmode does not
  // change.
  std::string dm = PrinterDevmode(row);
  // The size includes any driver bytes and is what the caller must provide for DM_OUT_BUFFER,
  // since that copy writes all of it.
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
        // The smaller dmSize limits the copy: an input of 156 against a stored 220 takes over
        // bytes 72 to 155, as dmFields begins at 72.
        size_t to = pDevModeInput->dmSize < stored->dmSize ? pDevModeInput->dmSize : stored->dmSize;
        // A stored dmSize may claim more than the standard part; this bound keeps the copy within
        // the bytes PrinterDevmode guarantees.
        if (to > sizeof(DEVMODEW)) to = sizeof(DEVMODEW);
        // The lengths are unsigned, so without this test a `to` below `from` would wrap to a huge
        // count.
        if (to > from) memcpy(dm.data() + from, reinterpret_cast<const BYTE*>(pDevModeInput) + from, to - from);
      }
    }
  }
  if (fMode & DM_OUT_BUFFER) {
    if (!pDevModeOutput) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    memcpy(pDevModeOutput, dm.data(), dm.size());
  }
  return IDOK;
}
