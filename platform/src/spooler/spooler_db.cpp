// The spooler database: printers, drivers and jobs with their bytes.
#include "spooler_db.h"

#include <plat/machine.h>
#include <unistd.h>

#include <unordered_map>

#include "file_identity.h"

namespace plat {
namespace {

std::mutex g_spoolLock;

const char* kSchema =
    "CREATE TABLE IF NOT EXISTS drivers(name TEXT COLLATE NOCASE, environment TEXT COLLATE NOCASE, version INTEGER,"
    " driver_path TEXT, data_file TEXT, config_file TEXT, help_file TEXT, dependents TEXT, monitor TEXT,"
    " datatype TEXT, PRIMARY KEY(name, environment));"
    "CREATE TABLE IF NOT EXISTS printers(name TEXT PRIMARY KEY COLLATE NOCASE, driver TEXT, port TEXT,"
    " attributes INTEGER, devmode BLOB, processor TEXT, datatype TEXT, server TEXT DEFAULT '',"
    " pending INTEGER DEFAULT 0, held INTEGER DEFAULT 0, denied INTEGER DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS jobs(id INTEGER PRIMARY KEY AUTOINCREMENT, printer TEXT COLLATE NOCASE, document TEXT,"
    " state INTEGER, user TEXT, datatype TEXT, driver TEXT, devmode BLOB, queued INTEGER DEFAULT 1,"
    " submitted INTEGER DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS monitors(name TEXT PRIMARY KEY COLLATE NOCASE, dll TEXT, environment TEXT,"
    " kind TEXT);"
    "CREATE TABLE IF NOT EXISTS ports(name TEXT PRIMARY KEY COLLATE NOCASE, monitor TEXT COLLATE NOCASE,"
    " host TEXT DEFAULT '', ip TEXT DEFAULT '', queue TEXT DEFAULT '', community TEXT DEFAULT '',"
    " protocol INTEGER DEFAULT 0, port_number INTEGER DEFAULT 0, snmp INTEGER DEFAULT 0, snmp_index INTEGER DEFAULT 0,"
    " configure BLOB, config_ex BLOB);"
    "CREATE TABLE IF NOT EXISTS processors(name TEXT COLLATE NOCASE, environment TEXT COLLATE NOCASE, dll TEXT,"
    " PRIMARY KEY(name, environment));"
    "CREATE TABLE IF NOT EXISTS monitor_calls(seq INTEGER PRIMARY KEY AUTOINCREMENT, monitor TEXT COLLATE NOCASE,"
    " command TEXT, bytes BLOB, status INTEGER);"
    "CREATE TABLE IF NOT EXISTS monitor_models(monitor TEXT COLLATE NOCASE, taken TEXT, command TEXT,"
    " status INTEGER);"
    "CREATE TABLE IF NOT EXISTS monitor_port_models(monitor TEXT COLLATE NOCASE, port TEXT COLLATE NOCASE,"
    " status INTEGER);"
    "CREATE TABLE IF NOT EXISTS oem_infs(published TEXT PRIMARY KEY COLLATE NOCASE, number INTEGER, source TEXT,"
    " store TEXT, digest TEXT);"
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS printer_data(printer TEXT COLLATE NOCASE, name TEXT COLLATE NOCASE,"
    " type INTEGER, data BLOB, PRIMARY KEY(printer, name));";

// The process's one connection to the database. Opening the file and
// checking its tables costs more than most spooler calls, so the connection
// stays open between calls; it holds no lock between them, so the other
// processes of the machine are not held up. It is opened anew for another
// machine root, for a file that was replaced and in a forked child.
// Its statements are kept prepared too, one per text: most calls run the
// same few statements every time.
struct CachedStatement {
  sqlite3_stmt* st = nullptr;
  bool busy = false;  // a SpoolStmt has it now
};
struct SpoolConnection {
  sqlite3* db = nullptr;
  std::string path;
  FileIdentity file;  // held open by the connection, so that its inode stays its own
  pid_t process = 0;
  std::unordered_map<std::string, CachedStatement> statements;
};
SpoolConnection g_connection;  // under g_spoolLock

void CloseConnection(SpoolConnection& c) {
  for (auto& entry : c.statements) sqlite3_finalize(entry.second.st);
  c.statements.clear();
  sqlite3_close(c.db);
}

bool StillOpenFor(const SpoolConnection& c, const std::string& path) {
  return c.db && c.process == getpid() && c.path == path && c.file.StillAt(path);
}

sqlite3* ConnectionFor(const std::string& path) {
  if (StillOpenFor(g_connection, path)) return g_connection.db;
  // A forked child leaves its parent's connection alone.
  if (g_connection.db && g_connection.process == getpid()) CloseConnection(g_connection);
  g_connection = SpoolConnection{};
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  FileIdentity file;
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK || !(file = FileIdentity::At(path)).known) {
    sqlite3_close(db);
    return nullptr;
  }
  g_connection = SpoolConnection{db, path, file, getpid(), {}};
  return db;
}

}  // namespace

bool WithSpoolDb(const std::function<void(sqlite3*)>& fn) {
  std::lock_guard<std::mutex> g(g_spoolLock);
  sqlite3* db = ConnectionFor(MachineRoot() + "/spooler.db");
  if (!db) return false;
  fn(db);
  return true;
}

SpoolStmt::SpoolStmt(sqlite3* db, const char* sql) {
  // The connection's own statement of that text when it is free; a second
  // one of the same text at the same time is prepared for itself.
  if (db && db == g_connection.db && g_connection.process == getpid()) {
    CachedStatement& kept = g_connection.statements[sql];
    if (!kept.busy) {
      if (!kept.st) sqlite3_prepare_v2(db, sql, -1, &kept.st, nullptr);
      if (kept.st) {
        kept.busy = true;
        st = kept.st;
        cached_ = &kept.busy;
        return;
      }
    }
  }
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
}
SpoolStmt::~SpoolStmt() {
  if (!cached_) {
    sqlite3_finalize(st);
    return;
  }
  // Back to the connection, done and with nothing bound.
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  *cached_ = false;
}

SpoolStmt& SpoolStmt::Bind(int i, const std::u16string& text) {
  std::string u = Utf8(text);
  sqlite3_bind_text(st, i, u.data(), (int)u.size(), SQLITE_TRANSIENT);
  return *this;
}
SpoolStmt& SpoolStmt::Bind(int i, int64_t value) {
  sqlite3_bind_int64(st, i, value);
  return *this;
}
SpoolStmt& SpoolStmt::BindBlob(int i, const void* data, size_t bytes) {
  if (bytes == 0)
    sqlite3_bind_zeroblob(st, i, 0);
  else
    sqlite3_bind_blob64(st, i, data, bytes, SQLITE_TRANSIENT);
  return *this;
}
bool SpoolStmt::Step() { return st && sqlite3_step(st) == SQLITE_ROW; }
bool SpoolStmt::Run() {
  if (!st) return false;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE;
}
std::u16string SpoolStmt::Text(int col) {
  const unsigned char* t = sqlite3_column_text(st, col);
  return t ? Utf16(reinterpret_cast<const char*>(t)) : std::u16string();
}
int64_t SpoolStmt::Int(int col) { return sqlite3_column_int64(st, col); }
std::string SpoolStmt::Blob(int col) {
  const void* b = sqlite3_column_blob(st, col);
  int n = sqlite3_column_bytes(st, col);
  return b && n > 0 ? std::string(static_cast<const char*>(b), (size_t)n) : std::string();
}

}  // namespace plat
