// NotifyAddrChange: one signal at the next change of the IPv4 address table
// of the process's network namespace. Each request watches the kernel's
// address and link messages on a thread of its own and compares the visible
// table with the one it started from, so that IPv6 changes and links that
// come and go without an IPv4 address do not count. The request holds its
// event object: the caller may close its handle meanwhile.
#include <plat/network.h>
#include <iphlpapi.h>
#include <plat/failcall.h>

#include <map>
#include <mutex>
#include <thread>

#include "net_links.h"
#include "overlapped.h"
#include "ws2_posix.h"

namespace plat {
namespace {

struct ChangeRequest {
  ~ChangeRequest() { posix::CloseSocket(wakeFd); }
  OVERLAPPED* ov = nullptr;
  KRef event;   // the request's event (may be null)
  KRef done;    // the handle given to the caller, set at completion too
  int wakeFd = -1;
  std::unique_ptr<net::ChangeWatch> watch;
  std::string startKey;
};

std::mutex g_requestsLock;
std::map<OVERLAPPED*, std::shared_ptr<ChangeRequest>> g_requests;

std::string CurrentKey() {
  net::Snapshot s;
  net::ReadNetwork(&s, false);
  return net::Ipv4TableKey(s);
}

void Finish(const std::shared_ptr<ChangeRequest>& r, DWORD error) {
  if (r->ov) OverlappedComplete(r->ov, error, 0);
  SignalEventObject(r->event);
  SignalEventObject(r->done);
}

void Watch(std::shared_ptr<ChangeRequest> r) {
  DWORD error = ERROR_OPERATION_ABORTED;
  while (r->watch->WaitChange(r->wakeFd)) {
    if (CurrentKey() != r->startKey) {
      error = 0;
      break;
    }
  }
  {
    std::lock_guard<std::mutex> g(g_requestsLock);
    auto it = g_requests.find(r->ov);
    if (it != g_requests.end() && it->second == r) g_requests.erase(it);
  }
  Finish(r, error);
}

// A manual-reset event object of the layer's own, for the caller's handle.
KRef NewEventObject(HANDLE* handle) {
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  KRef o = h ? LookupHandle(h) : nullptr;
  if (handle) *handle = h;
  else if (h) CloseHandle(h);
  return o;
}

}  // namespace

size_t PendingAddressChangeRequests() {
  std::lock_guard<std::mutex> g(g_requestsLock);
  return g_requests.size();
}

}  // namespace plat

extern "C" {

DWORD WINAPI NotifyAddrChange(PHANDLE handle, LPOVERLAPPED overlapped) {
  plat::CallFailure f;
  if (plat::CallFails("NotifyAddrChange", &f)) return f.code;
  auto r = std::make_shared<plat::ChangeRequest>();
  // The watch opens before the table is read, so no change falls in between.
  r->watch = std::make_unique<plat::net::ChangeWatch>();
  if (!r->watch->ok()) return ERROR_NOT_SUPPORTED;
  r->wakeFd = plat::posix::OpenWakeFd();
  r->startKey = plat::CurrentKey();
  bool synchronous = !handle && !overlapped;
  HANDLE doneHandle = nullptr;
  r->done = plat::NewEventObject(synchronous ? &doneHandle : handle);
  if (overlapped) {
    if (overlapped->hEvent && !(r->event = plat::EventOf(overlapped->hEvent))) return ERROR_INVALID_HANDLE;
    r->ov = overlapped;
    plat::OverlappedStart(overlapped);
    plat::ResetEventObject(r->event);
    std::lock_guard<std::mutex> g(plat::g_requestsLock);
    plat::g_requests[overlapped] = r;
  }
  std::thread(plat::Watch, r).detach();
  if (!synchronous) return ERROR_IO_PENDING;
  DWORD rc = WaitForSingleObject(doneHandle, INFINITE) == WAIT_OBJECT_0 ? NO_ERROR : GetLastError();
  CloseHandle(doneHandle);
  return rc;
}

BOOL WINAPI CancelIPChangeNotify(LPOVERLAPPED overlapped) {
  std::shared_ptr<plat::ChangeRequest> r;
  {
    std::lock_guard<std::mutex> g(plat::g_requestsLock);
    auto it = plat::g_requests.find(overlapped);
    if (it == plat::g_requests.end()) return FALSE;
    r = it->second;
  }
  plat::posix::SignalWakeFd(r->wakeFd);
  return TRUE;
}

}  // extern "C"
