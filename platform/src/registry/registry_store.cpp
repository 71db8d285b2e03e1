// The registry database (see registry_store.h).
#include <algorithm>
#include "registry_store.h"

#include <plat/machine.h>
#include <sqlite3.h>
#include <win/time.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "file_identity.h"
#include "text_internal.h"

namespace plat::reg {
namespace {

constexpr DWORD kErrorRegistryIoFailed = 1016;

DWORD ErrorOf(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_CANTOPEN: return ERROR_CANTOPEN;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_NOMEM: return ERROR_OUTOFMEMORY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return ERROR_REGISTRY_CORRUPT;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    default: return kErrorRegistryIoFailed;
  }
}

[[noreturn]] void Fail(int rc) { throw StoreError{ErrorOf(rc)}; }

// FILETIME of now on the machine's clock, so that last-write times move with
// virtual time as every process of the machine sees it.
uint64_t NowFileTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// One use of a cached statement; reset when it goes out of scope.
class Query {
 public:
  explicit Query(sqlite3_stmt* st) : st_(st) {}
  ~Query() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  Query& Int(int i, int64_t v) {
    Check(sqlite3_bind_int64(st_, i, v));
    return *this;
  }
  Query& Blob(int i, const void* data, size_t size) {
    // A zero-length blob must not be bound as a null pointer: that binds NULL.
    Check(size == 0 ? sqlite3_bind_zeroblob(st_, i, 0)
                    : sqlite3_bind_blob64(st_, i, data, size, SQLITE_TRANSIENT));
    return *this;
  }
  Query& Text(int i, std::u16string_view s) { return Blob(i, s.data(), s.size() * sizeof(char16_t)); }
  // True for a row, false when done.
  bool Step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(rc);
  }
  int64_t IntAt(int col) { return sqlite3_column_int64(st_, col); }
  std::string BlobAt(int col) {
    const void* p = sqlite3_column_blob(st_, col);
    int n = sqlite3_column_bytes(st_, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }
  std::u16string TextAt(int col) {
    std::string b = BlobAt(col);
    std::u16string s(b.size() / 2, u'\0');
    if (!s.empty()) memcpy(s.data(), b.data(), s.size() * 2);
    return s;
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) Fail(rc);
  }
  sqlite3_stmt* st_;
};

}  // namespace

std::u16string FoldName(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) c = text::UpperChar(c);
  return out;
}

void SortSubkeyNames(std::vector<std::u16string>* names) {
  // As Windows lists them: by the names in upper case, code unit by code unit.
  std::stable_sort(names->begin(), names->end(),
                   [](const std::u16string& a, const std::u16string& b) { return FoldName(a) < FoldName(b); });
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && FoldName(a) == FoldName(b);
}

// ---- Opening -------------------------------------------------------------------

Store& Store::Instance() {
  static Store* s = new Store;  // never destroyed: keys may be closed during exit
  return *s;
}

Store::Session::Session() : store_(&Instance()) {
  lock_ = std::unique_lock<std::mutex>(store_->lock_);
  std::string file = MachineRoot() + "/registry.db";
  // The open database serves while the file there is still the one it has
  // open: a machine removed and made afresh at the same root has a new one.
  if (store_->db_ && store_->file_ == file && store_->identity_.StillAt(file)) return;
  store_->Close();
  store_->OpenFor(file);
}

Store::Session::~Session() = default;

void Store::Close() {
  for (auto& s : stmts_) sqlite3_finalize(s.second);
  stmts_.clear();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  file_.clear();
  identity_ = {};
}

void Store::Exec(const char* sql) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
  sqlite3_free(msg);
  if (rc != SQLITE_OK) Fail(rc);
}

void Store::OpenFor(const std::string& file) {
  int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    Close();
    Fail(rc);
  }
  try {
    // Other processes of the machine may hold the file for a while: wait.
    sqlite3_busy_timeout(db_, 60000);
    Exec("PRAGMA foreign_keys=ON");
    // Switching to WAL needs the file to itself; a process starting at the
    // same moment may briefly hold it.
    for (int attempt = 0;; ++attempt) {
      char* msg = nullptr;
      rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, &msg);
      sqlite3_free(msg);
      if (rc == SQLITE_OK) break;
      if ((rc & 0xFF) != SQLITE_BUSY || attempt == 200) Fail(rc);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Exec("PRAGMA synchronous=NORMAL");
    Exec("BEGIN IMMEDIATE");
    try {
      Exec(
          "CREATE TABLE IF NOT EXISTS keys("
          " id INTEGER PRIMARY KEY AUTOINCREMENT,"
          " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
          " name BLOB NOT NULL, fold BLOB NOT NULL, stamp INTEGER NOT NULL DEFAULT 0,"
          " UNIQUE(parent, fold));"
          "CREATE TABLE IF NOT EXISTS vals("
          " id INTEGER PRIMARY KEY AUTOINCREMENT,"
          " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
          " name BLOB NOT NULL, fold BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
          " UNIQUE(key, fold));"
          "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(1, NULL, x'', x'');");
      Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  } catch (...) {
    Close();
    throw;
  }
  identity_ = FileIdentity::At(file);
  file_ = file;
}

sqlite3_stmt* Store::Prepare(const char* sql) {
  for (auto& s : stmts_)
    if (s.first == sql) return s.second;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
  if (rc != SQLITE_OK) Fail(rc);
  stmts_.emplace_back(sql, st);
  return st;
}

// ---- Transactions --------------------------------------------------------------

Store::Txn::Txn(Store& s, bool write) : s_(s) {
  // Writers take the write lock at once: a read transaction that later
  // wants to write can fail at once instead of waiting.
  s_.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Store::Txn::~Txn() {
  if (open_) sqlite3_exec(s_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Store::Txn::Commit() {
  s_.Exec("COMMIT");
  open_ = false;
}

// ---- Keys ------------------------------------------------------------------------

bool Store::Exists(KeyId id) {
  if (id == 0) return false;
  Query q(Prepare("SELECT 1 FROM keys WHERE id=?"));
  return q.Int(1, id).Step();
}

KeyId Store::Child(KeyId parent, std::u16string_view name) {
  Query q(Prepare("SELECT id FROM keys WHERE parent=? AND fold=?"));
  if (!q.Int(1, parent).Text(2, FoldName(name)).Step()) return 0;
  return q.IntAt(0);
}

void Store::Touch(KeyId id) {
  Query q(Prepare("UPDATE keys SET stamp=? WHERE id=?"));
  q.Int(1, static_cast<int64_t>(NowFileTime())).Int(2, id).Step();
}

KeyId Store::CreateChild(KeyId parent, std::u16string_view name) {
  {
    Query q(Prepare("INSERT INTO keys(parent, name, fold, stamp) VALUES(?,?,?,?)"));
    q.Int(1, parent).Text(2, name).Text(3, FoldName(name)).Int(4, static_cast<int64_t>(NowFileTime())).Step();
  }
  KeyId id = sqlite3_last_insert_rowid(db_);
  Touch(parent);
  return id;
}

KeyId Store::Walk(const Path& path) {
  KeyId id = kTop;
  for (const auto& part : path)
    if ((id = Child(id, part)) == 0) return 0;
  return id;
}

KeyId Store::CreatePath(const Path& path, bool* created) {
  KeyId id = kTop;
  bool made = false;
  for (const auto& part : path) {
    KeyId next = Child(id, part);
    made = next == 0;
    id = made ? CreateChild(id, part) : next;
  }
  if (created) *created = made;
  return id;
}

Path Store::PathOf(KeyId id) {
  Path out;
  while (id != kTop && id != 0) {
    Query q(Prepare("SELECT parent, name FROM keys WHERE id=?"));
    if (!q.Int(1, id).Step()) return {};
    out.insert(out.begin(), q.TextAt(1));
    id = q.IntAt(0);
  }
  return out;
}

uint64_t Store::Stamp(KeyId id) {
  Query q(Prepare("SELECT stamp FROM keys WHERE id=?"));
  return q.Int(1, id).Step() ? static_cast<uint64_t>(q.IntAt(0)) : 0;
}

std::vector<std::u16string> Store::Subkeys(KeyId id) {
  std::vector<std::u16string> out;
  Query q(Prepare("SELECT name FROM keys WHERE parent=? ORDER BY id"));
  q.Int(1, id);
  while (q.Step()) out.push_back(q.TextAt(0));
  SortSubkeyNames(&out);
  return out;
}

void Store::DeleteKey(KeyId id) {
  KeyId parent = 0;
  {
    Query q(Prepare("SELECT parent FROM keys WHERE id=?"));
    if (q.Int(1, id).Step()) parent = q.IntAt(0);
  }
  {
    Query q(Prepare("DELETE FROM keys WHERE id=?"));
    q.Int(1, id).Step();  // the subkeys and values go with it (ON DELETE CASCADE)
  }
  if (parent) Touch(parent);
}

void Store::ClearKey(KeyId id) {
  {
    Query q(Prepare("DELETE FROM keys WHERE parent=?"));
    q.Int(1, id).Step();
  }
  {
    Query q(Prepare("DELETE FROM vals WHERE key=?"));
    q.Int(1, id).Step();
  }
  Touch(id);
}

// ---- Values ----------------------------------------------------------------------

std::vector<Value> Store::Values(KeyId id) {
  std::vector<Value> out;
  Query q(Prepare("SELECT name, type, data FROM vals WHERE key=? ORDER BY id"));
  q.Int(1, id);
  while (q.Step()) out.push_back(Value{q.TextAt(0), static_cast<DWORD>(q.IntAt(1)), q.BlobAt(2)});
  return out;
}

bool Store::GetValue(KeyId id, std::u16string_view name, Value* out) {
  Query q(Prepare("SELECT name, type, data FROM vals WHERE key=? AND fold=?"));
  if (!q.Int(1, id).Text(2, FoldName(name)).Step()) return false;
  if (out) *out = Value{q.TextAt(0), static_cast<DWORD>(q.IntAt(1)), q.BlobAt(2)};
  return true;
}

void Store::SetValue(KeyId id, std::u16string_view name, DWORD type, const void* data, size_t size) {
  {
    // Overwriting keeps the value's place in the enumeration and its name's case.
    Query q(Prepare(
        "INSERT INTO vals(key, name, fold, type, data) VALUES(?,?,?,?,?)"
        " ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data"));
    q.Int(1, id).Text(2, name).Text(3, FoldName(name)).Int(4, type).Blob(5, data, size).Step();
  }
  Touch(id);
}

bool Store::DeleteValue(KeyId id, std::u16string_view name) {
  {
    Query q(Prepare("DELETE FROM vals WHERE key=? AND fold=?"));
    q.Int(1, id).Text(2, FoldName(name)).Step();
  }
  if (sqlite3_changes(db_) == 0) return false;
  Touch(id);
  return true;
}

}  // namespace plat::reg
