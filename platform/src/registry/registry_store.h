// The registry database: a tree of keys with values, in <root>/registry.db.
//
// One SQLite connection per process, used under one lock, kept for as long
// as the machine root names the file it has open; several processes
// share the file through SQLite's write-ahead log and its busy wait. Every
// operation runs inside a transaction (Txn) so that a change made of several
// rows (a key with its missing parents, a tree deletion) is seen whole.
// Failures of the database are thrown as StoreError and turned into the
// registry's error code at the exported entry points.
#pragma once

#include <win/base.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "file_identity.h"

struct sqlite3;
struct sqlite3_stmt;

namespace plat::reg {

using KeyId = int64_t;                     // 0: no key
using Path = std::vector<std::u16string>;  // components from the top ("HKEY_LOCAL_MACHINE", ...)

struct StoreError {
  DWORD code;
};

struct Value {
  std::u16string name;
  DWORD type = 0;
  std::string data;  // raw bytes
};

// Names compare by this folding (upper case), as the registry compares them.
std::u16string FoldName(std::u16string_view name);
// Sorts subkey names into the order Windows enumerates them.
void SortSubkeyNames(std::vector<std::u16string>* names);
bool SameName(std::u16string_view a, std::u16string_view b);

class Store {
 public:
  // The store of the current machine root, opened (or reopened after the
  // root changed) and locked for the caller.
  class Session {
   public:
    Session();
    ~Session();
    Store& operator*() { return *store_; }
    Store* operator->() { return store_; }

   private:
    std::unique_lock<std::mutex> lock_;
    Store* store_;
  };

  // A transaction; rolled back unless committed.
  class Txn {
   public:
    Txn(Store& s, bool write);
    ~Txn();
    void Commit();

   private:
    Store& s_;
    bool open_ = true;
  };

  bool Exists(KeyId id);
  KeyId Child(KeyId parent, std::u16string_view name);
  KeyId CreateChild(KeyId parent, std::u16string_view name);
  // The key at `path` from the top, 0 when a component is missing.
  KeyId Walk(const Path& path);
  // Creates what is missing of `path`; *created tells whether the last one was new.
  KeyId CreatePath(const Path& path, bool* created);
  Path PathOf(KeyId id);
  uint64_t Stamp(KeyId id);  // FILETIME of the key's last change

  std::vector<std::u16string> Subkeys(KeyId id);  // creation order
  std::vector<Value> Values(KeyId id);            // creation order
  bool GetValue(KeyId id, std::u16string_view name, Value* out);
  void SetValue(KeyId id, std::u16string_view name, DWORD type, const void* data, size_t size);
  bool DeleteValue(KeyId id, std::u16string_view name);
  void DeleteKey(KeyId id);     // with everything below it
  void ClearKey(KeyId id);      // its subkeys and values; the key stays

  static constexpr KeyId kTop = 1;  // invisible parent of the root keys

 private:
  Store() = default;
  static Store& Instance();
  void OpenFor(const std::string& file);
  void Close();
  void Exec(const char* sql);
  sqlite3_stmt* Prepare(const char* sql);
  void Touch(KeyId id);

  std::mutex lock_;
  std::string file_;
  FileIdentity identity_;  // of file_, which the connection holds open
  sqlite3* db_ = nullptr;
  std::vector<std::pair<const char*, sqlite3_stmt*>> stmts_;
  friend class Session;
};

}  // namespace plat::reg
