// The spooler's persistent state: one SQLite database under the machine root,
// shared by every process of the machine.
#pragma once

#include <win/base.h>

#include <sqlite3.h>

#include <functional>
#include <mutex>
#include <string>

namespace plat {

// Runs `fn` with the open database, under the process's spooler lock.
// False when the database cannot be opened.
bool WithSpoolDb(const std::function<void(sqlite3*)>& fn);

// Small helpers over prepared statements.
// A statement of the spooler database's connection is kept prepared and
// given again to the next SpoolStmt of the same text.
struct SpoolStmt {
  sqlite3_stmt* st = nullptr;
  SpoolStmt(sqlite3* db, const char* sql);
  ~SpoolStmt();
  SpoolStmt(const SpoolStmt&) = delete;
  SpoolStmt& operator=(const SpoolStmt&) = delete;
  SpoolStmt& Bind(int i, const std::u16string& text);
  SpoolStmt& Bind(int i, int64_t value);
  SpoolStmt& BindBlob(int i, const void* data, size_t bytes);
  bool Step();  // true while a row is ready
  bool Run();   // steps to the end; true on success
  std::u16string Text(int col);
  int64_t Int(int col);
  std::string Blob(int col);

 private:
  bool* cached_ = nullptr;  // the kept statement's busy mark, when it is one
};

}  // namespace plat

#include <winspool.h>

#include "kobject.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace plat {

// What a spooler handle of this process refers to: a printer, or a port
// monitor's data channel (",XcvMonitor <name>").
class PrinterHandle : public KObject {
 public:
  KType Type() const override { return KType::Other; }
  std::u16string printer;  // the printer, or the monitor of an Xcv handle
  bool xcv = false;
  DWORD access = 0;        // what the open was granted
  uint64_t run = 0;        // the spooler run the handle belongs to
  std::string devmode;     // the open's devmode, empty for none
  std::u16string datatype; // the open's data type, empty for none
  DWORD job = 0;  // the document in progress on this handle, 0 when none
  // The open spool file of that document and how many of its bytes are
  // whole: a write that fails is cut back to them.
  int jobFile = -1;
  uint64_t jobBytes = 0;
  std::mutex jobLock;  // one write at a time to the spool file
  ~PrinterHandle() override;
};
// The spool file that holds the bytes of job `id`: one file per job beside
// the spooler database, so that a job's bytes are appended as they come.
std::string JobFilePath(DWORD id);
// The printer object behind a handle; fails with RPC_S_SERVER_UNAVAILABLE
// while the spooler does not run and with ERROR_INVALID_HANDLE for anything
// else than a printer handle of the spooler's present run.
std::shared_ptr<PrinterHandle> LookupPrinter(HANDLE h);
// The same for either kind of handle.
std::shared_ptr<PrinterHandle> LookupSpoolHandle(HANDLE h);

// ---- The spooler service ----------------------------------------------------
// Every spooler call starts here: false with the last error set when the
// spooler does not run (RPC_S_SERVER_UNAVAILABLE) or a test made `call` fail.
// After a start of the service the spooler reads its registry mirror first.
bool SpoolerEnter(const char* call);
// The spooler run now (0 when it does not run).
uint64_t SpoolerRun();
// Whether the user is an administrator with an elevated token.
bool UserIsAdministrator();
// A machine-wide change: refused with ERROR_ACCESS_DENIED (journalled) for
// anyone but an elevated administrator.
bool RequireAdministrator(const char* call, const std::u16string& object);
// The journal line of a change or refusal: "<call> <object> k=v ... error=N".
using JournalFields = std::vector<std::pair<std::string, std::string>>;
void SpoolJournal(const char* call, const std::u16string& object, const JournalFields& fields = {},
                  DWORD error = 0);
// SpoolJournal of a refusal that also sets the last error; returns FALSE.
BOOL SpoolRefuse(const char* call, const std::u16string& object, DWORD error, const JournalFields& fields = {});
// After a change: the registry mirror of the objects and the files the
// running spooler holds.
void MirrorPrinter(const std::u16string& name);
void MirrorDriver(const std::u16string& name, const std::u16string& environment);
void MirrorProcessor(const std::u16string& name, const std::u16string& environment);
void MirrorMonitor(const std::u16string& name);
void RefreshHeldFiles();
// "C:\Windows\System32" and the like, as full Windows paths.
std::u16string SystemFolder();
bool WindowsFileExists(const std::u16string& path);
// Copies a file of the machine beside the target and renames it over, so
// that a loaded module keeps its old file. A copy that fails leaves no
// partial file; the last error is then ERROR_DISK_FULL when the disk filled.
bool CopyMachineFile(const std::u16string& from, const std::u16string& to);
std::u16string FileNameOf(const std::u16string& path);
bool SameText(const std::u16string& a, const std::u16string& b);

// Lays a record out with its strings and data behind it, as the spooler's
// level structures are returned: the record first, then each string.
class Packer {
 public:
  Packer(BYTE* buffer, DWORD capacity, size_t recordBytes)
      : buffer_(buffer), capacity_(capacity), used_(recordBytes) {}
  LPWSTR Text(const std::u16string& s) {
    size_t bytes = (s.size() + 1) * sizeof(WCHAR);
    LPWSTR at = Fits(bytes) ? reinterpret_cast<LPWSTR>(buffer_ + used_) : nullptr;
    if (at) memcpy(at, s.c_str(), bytes);
    used_ += bytes;
    return at;
  }
  void* Data(const std::string& bytes) {
    used_ = (used_ + 7) & ~size_t(7);
    void* at = Fits(bytes.size()) ? buffer_ + used_ : nullptr;
    if (at) memcpy(at, bytes.data(), bytes.size());
    used_ += bytes.size();
    return at;
  }
  size_t Needed() const { return used_; }

 private:
  bool Fits(size_t bytes) const { return buffer_ && used_ + bytes <= capacity_; }
  BYTE* buffer_;
  DWORD capacity_;
  size_t used_;
};

// The enumeration protocol of the spooler's level records: measures the
// `count` records of `record` bytes that `packOne(i, recordAddress, packer)`
// lays out, gives the size in *pcbNeeded and fills `out` only when all fit
// (ERROR_INSUFFICIENT_BUFFER otherwise).
template <class PackOne>
BOOL CopyOutRecords(size_t count, size_t record, PackOne packOne, LPBYTE out, DWORD cbBuf, LPDWORD pcbNeeded) {
  std::vector<BYTE> scratch(record);
  Packer measure(nullptr, 0, record * count);
  for (size_t i = 0; i < count; ++i) packOne(i, scratch.data(), measure);
  DWORD needed = static_cast<DWORD>(measure.Needed());
  if (pcbNeeded) *pcbNeeded = needed;
  if (needed && (!out || cbBuf < needed)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (count == 0) return TRUE;
  memset(out, 0, record * count);
  Packer pack(out, cbBuf, record * count);
  for (size_t i = 0; i < count; ++i) packOne(i, out + i * record, pack);
  return TRUE;
}

struct PrinterRow {
  bool found = false;
  std::u16string name, driver, port, processor, datatype, server;
  DWORD attributes = 0;
  bool pending = false;  // deleted, waiting for its last job
  DWORD jobs = 0;        // jobs in its queue
  std::string devmode;
};

// Every printer of the machine and connection of the user, in the order they were added.
std::vector<PrinterRow> ReadPrinters();
PrinterRow ReadPrinter(const std::u16string& name);
// Removes the printer, its data values and its mirror key.
void RemovePrinterNow(const std::u16string& name);
// After a printer went: when it was the user's default printer, the oldest
// printer left becomes the default, or there is none when no printer is left.
void ReplaceDeletedDefaultPrinter(const std::u16string& deleted);
// A printer waiting for deletion goes once its queue is empty.
void FinishPendingDeletion(const std::u16string& name);

struct DriverRow {
  bool found = false;
  std::u16string name, environment, driverFile, dataFile, configFile, helpFile, monitor, datatype;
  std::vector<std::u16string> dependents;
  DWORD version = 3;
  // Every file of the driver: the four named ones and the dependent files.
  std::vector<std::u16string> Files() const;
};
// The driver of that name for the environment (empty: the machine's own).
DriverRow ReadDriver(const std::u16string& name, const std::u16string& environment = {});
std::vector<DriverRow> ReadDrivers(const std::u16string& environment = {});
// "Windows x64" for an empty environment.
std::u16string EnvironmentOf(const WCHAR* environment);
// The version folder of an environment's drivers, "...\driversd".
std::u16string DriverVersionFolder(const std::u16string& environment);
// Adds (or replaces) a driver from a filled DRIVER_INFO_3W whose file paths
// are full or name files of the environment's driver folder: copies its
// files into the version folder. No administrator check.
BOOL AddDriverInfo(const DRIVER_INFO_3W& di, DWORD level, const char* call);
// Makes a printer without the administrator check (Plug and Play, tests).
HANDLE AddPrinterInfo(const PRINTER_INFO_2W& pi, const char* call);
bool PortExists(const std::u16string& port);
// The stored devmode of the printer, else its plain default.
std::string PrinterDevmode(const PrinterRow& row);
// Adds a driver from the first published INF of the driver store that has it.
HRESULT InstallDriverFromStore(const std::u16string& driverName);
// The INF store, shared by the Setup API and the driver-package library:
// publishes `source` as "C:\Windows\inf\oemN.inf" with its PNF and stages it,
// with the files its [SourceDisksFiles] sections name, in the driver store.
// An INF of the same bytes is found again (`*existed`). 0 or the error; a
// failed copy (ERROR_DISK_FULL, ERROR_CANTWRITE) leaves none of it behind.
// `fields` gets what the caller journals.
DWORD PublishInf(const std::u16string& source, std::u16string* published, bool* existed, JournalFields* fields);
// The staged copy of a published INF ("oemN.inf" or its full path) in the
// driver store; empty when it is not published.
std::u16string StagedInfOf(const std::u16string& published);
// Takes a published INF, its PNF and its staged folder away; false when
// it is not published.
bool UnpublishInf(const std::u16string& published);
bool MonitorExists(const std::u16string& monitor);
// Takes ended jobs of a printer whose queue is not held out of the queue.
void ReleaseEndedJobs(const std::u16string& printer);
// One PRINTER_INFO_2W of `row`, its strings and devmode laid out by `pack`
// (which only measures when it has no buffer).
void PackPrinterInfo2(const PrinterRow& row, PRINTER_INFO_2W* pi, Packer& pack);

// "C:\Windows\System32\spool\drivers\x64" and the like, by environment;
// empty for an environment the spooler does not know.
std::u16string DriverDirectoryFor(const WCHAR* environment);

// The spooler folder of an environment under C:\Windows\System32\spool\<kind>
// ("drivers", "prtprocs") copied out with the size-query protocol: a remote
// server name, a level other than 1 or an unknown environment are refused.
BOOL CopyOutSpoolerFolder(LPWSTR server, const WCHAR* environment, DWORD level, const char16_t* kind, LPBYTE out,
                          DWORD cbBuf, LPDWORD pcbNeeded);

}  // namespace plat
