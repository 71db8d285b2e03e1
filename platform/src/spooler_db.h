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

#include "kobject.h"

#include <memory>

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

// "C:\Windows\System32\spool\drivers\x64" and the like, by environment;
// empty for an environment the spooler does not know.
std::u16string DriverDirectoryFor(const WCHAR* environment);

}  // namespace plat
