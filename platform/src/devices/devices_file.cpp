// Device files: CreateFileW's opener for device names, DeviceIoControl, and
// overlapped reads that wait on a thread of their own.
#include "devices_file.h"

#include "devices_internal.h"
#include "files_internal.h"

#include <plat/failcall.h>
#include <win/sync.h>

#include <map>

#include "overlapped.h"

namespace plat {
namespace {

// Guards both maps below; hold it for every use of Names() and Prefixes().
std::mutex g_namesLock;
std::map<std::u16string, NamedDeviceOpener>& Names() {
  // Allocated on first use and never destroyed, so openers can be registered during static
  // initialisation in any order and looked up during shutdown.
  static auto* names = new std::map<std::u16string, NamedDeviceOpener>;
  return *names;
}
std::map<std::u16string, PrefixDeviceOpener>& Prefixes() {
  static auto* prefixes = new std::map<std::u16string, PrefixDeviceOpener>;
  return *prefixes;
}

// The result must be stored before the event is set, because a waiter may read it as soon as it
// wakes.
void Complete(OVERLAPPED* ov, BOOL ok, DWORD done, DWORD error) {
  OverlappedComplete(ov, ok ? 0 : error, done);
  if (ov->hEvent) SetEvent(ov->hEvent);
}

// Everything the reading thread needs. The shared pointer keeps the device alive if its handle is
// closed meanwhile; the buffer and the OVERLAPPED belong to the caller and must stay valid until
// completion.
struct PendingRead {
  std::shared_ptr<DeviceObject> device;
  void* buffer;
  DWORD bytes;
  OVERLAPPED* ov;
  std::shared_ptr<std::atomic<bool>> cancel;
};

HANDLE Fail(DWORD e) {
  SetLastError(e);
  return INVALID_HANDLE_VALUE;
}

// Device paths ("\\?\usb#...") and "\\.\" names; other "\\?\" names are files.
HANDLE OpenDevice(std::u16string_view name, DWORD access, DWORD share, DWORD, DWORD flags);

}  // namespace

DWORD WINAPI CompletePendingRead(LPVOID arg) {
  // Takes ownership of the record, so it is freed on return.
  std::unique_ptr<PendingRead> r(static_cast<PendingRead*>(arg));
  DWORD done = 0;
  BOOL ok = r->device->ReadWait(r->buffer, r->bytes, &done, r->cancel.get());
  // Read at once, before later calls can change the thread's last error.
  DWORD error = ok ? 0 : GetLastError();
  {
    std::lock_guard<std::mutex> g(r->device->lock_);
    // The entry goes before completion is signalled, since the caller may then reuse its
    // OVERLAPPED. The flag's address identifies this read even if another one uses the same
    // OVERLAPPED.
    r->device->pending_.remove_if([&](const DeviceObject::Pending& p) { return p.cancel == r->cancel; });
  }
  Complete(r->ov, ok, done, error);
  return 0;
}

// The default for devices that never wait: one ReadNow, with its readiness ignored.
BOOL DeviceObject::ReadWait(void* buffer, DWORD bytes, DWORD* done, const std::atomic<bool>*) {
  bool ready;
  return ReadNow(buffer, bytes, done, &ready);
}

// Reports ready together with the failure, so an overlapped read fails at once instead of starting
// a thread.
BOOL DeviceObject::ReadNow(void*, DWORD, DWORD* done, bool* ready) {
  if (done) *done = 0;
  *ready = true;
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

BOOL DeviceObject::IoControl(DWORD, const void*, DWORD, void*, DWORD, DWORD* returned) {
  if (returned) *returned = 0;
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

// A device opened without FILE_FLAG_OVERLAPPED waits right here. Otherwise ReadNow is tried first,
// and only a read that is not ready goes to a thread and returns ERROR_IO_PENDING.
BOOL DeviceObject::ReadOverlapped(void* buffer, DWORD bytes, DWORD* done, OVERLAPPED* ov) {
  if (ov->hEvent) ResetEvent(ov->hEvent);
  DWORD n = 0;
  BOOL ok;
  if (!overlapped) {
    ok = ReadWait(buffer, bytes, &n, nullptr);
  } else {
    bool ready = false;
    ok = ReadNow(buffer, bytes, &n, &ready);
    if (!ready) {
      auto cancel = std::make_shared<std::atomic<bool>>(false);
      {
        std::lock_guard<std::mutex> g(lock_);
        // Listed before the thread starts, so Cancel can find the read from the beginning and the
        // thread finds its entry to remove.
        pending_.push_back(Pending{ov, cancel});
      }
      // Must come before CreateThread: a quick thread could otherwise complete the read first and
      // have its result overwritten with the pending state.
      OverlappedStart(ov);
      auto* r = new PendingRead{std::static_pointer_cast<DeviceObject>(shared_from_this()), buffer, bytes, ov, cancel};
      HANDLE t = CreateThread(nullptr, 0, CompletePendingRead, r, 0, nullptr);
      if (!t) {
        delete r;
        std::lock_guard<std::mutex> g(lock_);
        pending_.remove_if([&](const Pending& p) { return p.cancel == cancel; });
        Complete(ov, FALSE, 0, ERROR_NOT_ENOUGH_MEMORY);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
      }
      CloseHandle(t);
      if (done) *done = 0;
      SetLastError(ERROR_IO_PENDING);
      return FALSE;
    }
  }
  DWORD error = ok ? 0 : GetLastError();
  Complete(ov, ok, n, error);
  if (done) *done = n;
  if (!ok) SetLastError(error);
  return ok;
}

// Writes finish before this returns, so it never reports ERROR_IO_PENDING.
BOOL DeviceObject::WriteOverlapped(const void* buffer, DWORD bytes, DWORD* done, OVERLAPPED* ov) {
  if (ov->hEvent) ResetEvent(ov->hEvent);
  DWORD n = 0;
  BOOL ok = Write(buffer, bytes, &n);
  DWORD error = ok ? 0 : GetLastError();
  Complete(ov, ok, n, error);
  if (done) *done = n;
  if (!ok) SetLastError(error);
  return ok;
}

// Null means every pending read. This only raises flags; each read ends on its own thread, so its
// OVERLAPPED stays in use until that thread completes it.
bool DeviceObject::Cancel(const OVERLAPPED* ov) {
  bool any = false;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (Pending& p : pending_)
      if (!ov || p.ov == ov) {
        p.cancel->store(true);
        any = true;
      }
  }
  // A read waiting on the machine clock looks at its flag when woken.
  if (any) Notify();
  return any;
}

// Names are kept in upper case, which makes lookup ignore case. An empty opener removes the name.
void RegisterNamedDevice(const std::u16string& name, NamedDeviceOpener opener) {
  std::lock_guard<std::mutex> g(g_namesLock);
  if (opener)
    Names()[dev::Upper(name)] = std::move(opener);
  else
    Names().erase(dev::Upper(name));
}

void RegisterDevicePrefix(const std::u16string& prefix, PrefixDeviceOpener opener) {
  std::lock_guard<std::mutex> g(g_namesLock);
  if (opener)
    Prefixes()[dev::Upper(prefix)] = std::move(opener);
  else
    Prefixes().erase(dev::Upper(prefix));
}

std::shared_ptr<DeviceObject> OpenUsbInterface(const std::u16string& path, DWORD access, DWORD* error);

namespace {

HANDLE OpenDevice(std::u16string_view name, DWORD access, DWORD share, DWORD, DWORD flags) {
  CallFailure f;
  if (CallFails("CreateFileW", &f)) return Fail(f.code);
  std::shared_ptr<DeviceObject> device;
  DWORD error = ERROR_FILE_NOT_FOUND;
  NamedDeviceOpener named;
  PrefixDeviceOpener prefixed;
  {
    // The openers are copied under the lock and called after it is released, so an opener may
    // itself register devices without deadlock.
    std::lock_guard<std::mutex> g(g_namesLock);
    std::u16string upper = dev::Upper(name);
    auto it = Names().find(upper);
    if (it != Names().end()) named = it->second;
    // An exact name beats a prefix. There is no early exit, so the last match in map order wins,
    // which is the longest: for "ABCD", prefix "ABC" sorts after "AB" and replaces it.
    for (const auto& [prefix, opener] : Prefixes())
      if (!named && upper.compare(0, prefix.size(), prefix) == 0) prefixed = opener;
  }
  if (named)
    device = named(access, share, flags, &error);
  else if (prefixed)
    device = prefixed(std::u16string(name), access, share, flags, &error);
  else
    device = OpenUsbInterface(std::u16string(name), access, &error);
  if (!device) return Fail(error);
  device->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(device);
}

// The initialiser runs at load time and hooks device names into file opening; the value itself
// carries nothing.
const bool g_opener = (SetDeviceOpener(OpenDevice), true);

// Returns null for an unknown handle as well as for a handle of another type; the latter sets
// ERROR_INVALID_FUNCTION.
std::shared_ptr<DeviceObject> DeviceOf(HANDLE h) {
  KRef o = LookupHandle(h);
  if (!o) return nullptr;
  if (o->Type() != KType::Device) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  return std::static_pointer_cast<DeviceObject>(o);
}

}  // namespace
}  // namespace plat

extern "C" {

BOOL WINAPI DeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                            LPDWORD returned, LPOVERLAPPED ov) {
  auto device = plat::DeviceOf(h);
  if (!device) return FALSE;
  DWORD n = 0;
  BOOL ok = device->IoControl(code, in, inSize, out, outSize, &n);
  DWORD error = ok ? 0 : GetLastError();
  if (returned) *returned = n;
  // The request has already run to its end, so even an overlapped call is completed here and not
  // left pending. The saved error is set again afterwards because signalling may change it.
  if (ov) plat::Complete(ov, ok, n, error);
  if (!ok) SetLastError(error);
  return ok;
}

BOOL WINAPI CancelIoEx(HANDLE h, LPOVERLAPPED ov) {
  plat::KRef o = plat::LookupHandle(h);
  if (!o) return FALSE;
  // ERROR_NOT_FOUND covers both a handle that is not a device and a device with no matching read
  // pending.
  if (o->Type() != plat::KType::Device || !std::static_pointer_cast<plat::DeviceObject>(o)->Cancel(ov)) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI CancelIo(HANDLE h) {
  plat::KRef o = plat::LookupHandle(h);
  if (!o) return FALSE;
  // Unlike CancelIoEx, having nothing to cancel still counts as success.
  if (o->Type() == plat::KType::Device) std::static_pointer_cast<plat::DeviceObject>(o)->Cancel(nullptr);
  return TRUE;
}

}  // extern "C"
