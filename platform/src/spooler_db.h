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
struct SpoolStmt {
  sqlite3_stmt* st = nullptr;
  SpoolStmt(sqlite3* db, const char* sql);
  ~SpoolStmt();
  SpoolStmt& Bind(int i, const std::u16string& text);
  SpoolStmt& Bind(int i, int64_t value);
  SpoolStmt& BindBlob(int i, const void* data, size_t bytes);
  bool Step();  // true while a row is ready
  bool Run();   // steps to the end; true on success
  std::u16string Text(int col);
  int64_t Int(int col);
  std::string Blob(int col);
};

}  // namespace plat

#include <winspool.h>

#include "kobject.h"

#include <cstring>
#include <memory>
#include <vector>

namespace plat {

// What a printer handle of this process refers to.
class PrinterHandle : public KObject {
 public:
  KType Type() const override { return KType::Other; }
  std::u16string printer;
  DWORD job = 0;  // the document in progress on this handle, 0 when none
};
// The printer object behind a handle; sets ERROR_INVALID_HANDLE when it is none.
std::shared_ptr<PrinterHandle> LookupPrinter(HANDLE h);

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

struct PrinterRow {
  bool found = false;
  std::u16string name, driver, port;
  DWORD attributes = 0;
  std::string devmode;
};

// Every printer of the machine, in the order they were added.
std::vector<PrinterRow> ReadPrinters();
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
