// The handle table and the thread's last-error code.
#include "kobject.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace plat {
namespace {

// A slot is in use while its object is non-null. Emptied slots stay in the vector, because a
// handle's value is computed from its slot's index and must not shift when others close.
struct Slot {
  KRef object;
  bool inheritable = false;
  bool protectFromClose = false;
};

struct Table {
  std::mutex lock;
  std::vector<Slot> slots;
  // Indexes of emptied slots, reused last in, first out: after 0x104 is closed, the next insert
  // gives 0x104 again, so a stale handle can name a new object.
  std::vector<size_t> free;
};

Table& GetTable() {
  static Table* t = new Table;  // never destroyed: handles may be closed during exit
  return *t;
}

constexpr uintptr_t kFirstHandle = 0x100;

// Turns a handle value into a slot index: 0x108 gives (0x108 - 0x100) / 4 = 2. It knows nothing of
// the table's size, so callers still compare the index with slots.size() under the lock.
bool IndexOf(HANDLE h, size_t* index) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v < kFirstHandle || (v & 3) != 0) return false;
  *index = (v - kFirstHandle) / 4;
  return true;
}

}  // namespace

ThreadKey CurrentThreadKey() {
  // Cached per thread, so the system call is made once in each thread.
  static thread_local ThreadKey key = static_cast<ThreadKey>(syscall(SYS_gettid));
  return key;
}

BOOL KObject::Read(void*, DWORD, DWORD* done) {
  if (done) *done = 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL KObject::Write(const void*, DWORD, DWORD* done) {
  if (done) *done = 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

HANDLE InsertHandle(KRef object, bool inheritable) {
  Table& t = GetTable();
  std::lock_guard<std::mutex> g(t.lock);
  size_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    index = t.slots.size();
    t.slots.emplace_back();
  }
  t.slots[index].object = std::move(object);
  t.slots[index].inheritable = inheritable;
  // Both flags are set anew here, since the slot may have served another handle before.
  t.slots[index].protectFromClose = false;
  return reinterpret_cast<HANDLE>(kFirstHandle + index * 4);
}

KRef LookupHandle(HANDLE h) {
  // GetCurrentThread's pseudo handle stands for the calling thread.
  if (h == reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2))) return CurrentThreadObject();
  Table& t = GetTable();
  size_t index;
  if (IndexOf(h, &index)) {
    std::lock_guard<std::mutex> g(t.lock);
    // The reference is copied under the lock, so the object outlives a close of the handle by
    // another thread while the caller uses it.
    if (index < t.slots.size() && t.slots[index].object) return t.slots[index].object;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// Fails for an unknown, empty or protected slot without setting the last error; CloseHandle does
// that itself.
bool RemoveHandle(HANDLE h) {
  Table& t = GetTable();
  size_t index;
  KRef dropped;  // released outside the lock: a destructor may close other handles
  {
    if (!IndexOf(h, &index)) return false;
    std::lock_guard<std::mutex> g(t.lock);
    if (index >= t.slots.size() || !t.slots[index].object || t.slots[index].protectFromClose) return false;
    dropped = std::move(t.slots[index].object);
    // Clears the flags too, and leaves the object null, which marks the slot as free.
    t.slots[index] = Slot{};
    t.free.push_back(index);
  }
  return true;
}

bool HandleInheritable(HANDLE h) {
  Table& t = GetTable();
  size_t index;
  if (!IndexOf(h, &index)) return false;
  std::lock_guard<std::mutex> g(t.lock);
  return index < t.slots.size() && t.slots[index].object && t.slots[index].inheritable;
}

void SetHandleInheritable(HANDLE h, bool inheritable) {
  Table& t = GetTable();
  size_t index;
  if (!IndexOf(h, &index)) return;
  std::lock_guard<std::mutex> g(t.lock);
  if (index < t.slots.size() && t.slots[index].object) t.slots[index].inheritable = inheritable;
}

// Sets the close protection and, when `was` is given, hands back the earlier value read under the
// same lock.
static bool SetProtect(HANDLE h, bool protect, bool* was) {
  Table& t = GetTable();
  size_t index;
  if (!IndexOf(h, &index)) return false;
  std::lock_guard<std::mutex> g(t.lock);
  if (index >= t.slots.size() || !t.slots[index].object) return false;
  if (was) *was = t.slots[index].protectFromClose;
  t.slots[index].protectFromClose = protect;
  return true;
}

}  // namespace plat

namespace {
// Each thread has its own code, so a failure in one thread does not overwrite what another is
// about to read.
thread_local DWORD t_lastError = 0;
}

extern "C" {

DWORD WINAPI GetLastError(void) { return t_lastError; }
void WINAPI SetLastError(DWORD code) { t_lastError = code; }

// Pseudo handles of the current process and thread need no closing.
static bool IsPseudoHandle(HANDLE h) {
  return h == reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)) ||
         h == reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}

BOOL WINAPI CloseHandle(HANDLE h) {
  if (IsPseudoHandle(h)) return TRUE;
  if (!plat::LookupHandle(h)) return FALSE;  // sets ERROR_INVALID_HANDLE
  if (!plat::RemoveHandle(h)) {
    // Reached when the handle is protected from closing, or when another thread closed it after
    // the look-up.
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE srcProcess, HANDLE src, HANDLE dstProcess, LPHANDLE dst, DWORD, BOOL inherit,
                            DWORD options) {
  // Only duplication within this process is supported.
  (void)srcProcess;
  (void)dstProcess;
  if (!dst) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  plat::KRef o = plat::LookupHandle(src);
  if (!o) return FALSE;
  *dst = plat::InsertHandle(o, inherit != FALSE);
  // The source goes only after the new handle exists, so the two values differ and the object
  // keeps an owner throughout. A pseudo handle as source has no slot, and nothing is removed.
  if (options & DUPLICATE_CLOSE_SOURCE) plat::RemoveHandle(src);
  return TRUE;
}

BOOL WINAPI GetHandleInformation(HANDLE h, LPDWORD flags) {
  if (!flags) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool prot = false;
  if (!plat::LookupHandle(h) || !plat::SetProtect(h, false, &prot)) return FALSE;
  plat::SetProtect(h, prot, nullptr);
  *flags = (plat::HandleInheritable(h) ? HANDLE_FLAG_INHERIT : 0) | (prot ? HANDLE_FLAG_PROTECT_FROM_CLOSE : 0);
  return TRUE;
}

BOOL WINAPI SetHandleInformation(HANDLE h, DWORD mask, DWORD flags) {
  if (!plat::LookupHandle(h)) return FALSE;
  // Only flags named in `mask` change: with both bits in `mask` and just HANDLE_FLAG_INHERIT in
  // `flags`, inheritance is turned on and protection off.
  if (mask & HANDLE_FLAG_INHERIT) plat::SetHandleInheritable(h, (flags & HANDLE_FLAG_INHERIT) != 0);
  if (mask & HANDLE_FLAG_PROTECT_FROM_CLOSE) plat::SetProtect(h, (flags & HANDLE_FLAG_PROTECT_FROM_CLOSE) != 0, nullptr);
  return TRUE;
}

}  // extern "C"
