// Named kernel objects: the namespace that events, mutexes and semaphores
// share within one process, and the files under <root>/objects/ through which
// processes of one machine share them.
//
// One folder per name (the name escaped for the file system, case kept, as
// object names are case-sensitive). Every process that has the object open
// keeps a presence file "<pid>-<serial>" there holding the object's kind; the
// object's shared state lives in further files of that folder (an event's
// state byte, a mutex's lock file, a semaphore's counts). Presence files of
// processes that died are ignored and removed.
#pragma once

#include "kobject.h"

#include <functional>
#include <string>

namespace plat {

// The files of one named object as seen from this process.
class NamedFiles {
 public:
  ~NamedFiles();
  // Registers this process's presence. `existedElsewhere` tells whether a
  // live process other than this one has the name open. `init` runs under
  // the name's guard lock when no other process has it open (so the shared
  // state can be reset), unless `openOnly`. Fails with ERROR_INVALID_HANDLE
  // when another process has the name open as another kind, and with
  // ERROR_FILE_NOT_FOUND for `openOnly` when nobody else has it open.
  static std::unique_ptr<NamedFiles> Attach(const std::u16string& name, const char* kind, bool openOnly,
                                            bool* existedElsewhere, const std::function<void(NamedFiles&)>& init,
                                            DWORD* error);
  // Opens (creating) a file of the folder with O_CLOEXEC; -1 with
  // ERROR_ACCESS_DENIED in `*error` (when given) on failure.
  int OpenFile(const char* leaf, DWORD* error = nullptr) const;
  // Replaces the contents of a file of the folder with `size` bytes: an
  // object's first state, written by `init` while nobody else has the name
  // open.
  void ResetFile(const char* leaf, const void* bytes, size_t size) const;
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  std::string presence_;
};

// Holds an exclusive flock() on an open state file for as long as it lives,
// so that a read and the write that follows it are one step for every
// process of the machine (the threads of this process are kept apart by the
// scheduler lock).
class StateFileLock {
 public:
  explicit StateFileLock(int fd);
  ~StateFileLock();
  StateFileLock(const StateFileLock&) = delete;
  StateFileLock& operator=(const StateFileLock&) = delete;

 private:
  int fd_;
};

// In-process namespace. Finds the live object of that name, or else makes one
// with `make` (under the namespace's lock, so one process never makes two).
// Fails with ERROR_INVALID_HANDLE when the name belongs to another kind, or
// with the error `make` gives. `*existed`: the object existed before, in this
// process or another (make reports the latter).
using NamedMaker = std::function<KRef(bool* existedElsewhere, DWORD* error)>;
KRef FindOrCreateNamed(const std::u16string& name, KType type, const NamedMaker& make, bool* existed,
                       DWORD* error);

// What Create* and Open* of events, mutexes and semaphores share: an unnamed
// object (null or empty name) is made at once, a named one found or made in
// the namespace. Sets the last error to ERROR_ALREADY_EXISTS or 0 on success
// (Open*: a missing name gives ERROR_INVALID_PARAMETER). `*existed` (may be
// null) tells whether the named object existed before.
HANDLE CreateOrOpenObject(LPCWSTR name, KType type, bool openOnly, bool inherit, const NamedMaker& make,
                          bool* existed = nullptr);

}  // namespace plat
