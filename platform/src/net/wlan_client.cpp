// Client handles and the memory the Native Wi-Fi functions return, both per
// process. Every buffer handed out is counted until WlanFreeMemory; freeing
// one the API never returned, or freeing it twice, ends the process at once
// with a message, since on Windows it would corrupt the heap.
#include "wlan_client.h"

#include <plat/wlan.h>
#include <wlanapi.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "wlan_internal.h"

namespace plat {
namespace {

struct Clients {
  std::mutex lock;
  std::map<uintptr_t, DWORD> handles;  // handle value -> negotiated version
  uintptr_t next = 1;
  std::set<void*> blocks;
};

Clients& C() {
  static Clients* c = new Clients;
  return *c;
}

}  // namespace

HANDLE OpenWlanClient(DWORD version) {
  std::lock_guard<std::mutex> g(C().lock);
  uintptr_t h = C().next++;
  C().handles[h] = version;
  return reinterpret_cast<HANDLE>(h);
}

bool CloseWlanClient(HANDLE h) {
  std::lock_guard<std::mutex> g(C().lock);
  return C().handles.erase(reinterpret_cast<uintptr_t>(h)) == 1;
}

bool WlanClientOpen(HANDLE h) {
  std::lock_guard<std::mutex> g(C().lock);
  return C().handles.count(reinterpret_cast<uintptr_t>(h)) == 1;
}

void* WlanAlloc(size_t bytes) {
  void* p = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
  if (!p) return nullptr;
  std::lock_guard<std::mutex> g(C().lock);
  C().blocks.insert(p);
  return p;
}

void WlanFree(void* p) {
  {
    std::lock_guard<std::mutex> g(C().lock);
    if (C().blocks.erase(p) != 1) {
      fprintf(stderr, "WlanFreeMemory: %p was not returned by the API or is already freed\n", p);
      abort();
    }
  }
  HeapFree(GetProcessHeap(), 0, p);
}

size_t WlanOutstandingAllocations() {
  std::lock_guard<std::mutex> g(C().lock);
  return C().blocks.size();
}

size_t WlanOpenClientHandles() {
  std::lock_guard<std::mutex> g(C().lock);
  return C().handles.size();
}

}  // namespace plat
