// Heaps, local and global memory, virtual memory and RaiseException.
//
// Every block is known by its address in one table, so that a size query or
// a free of something that is not a live block fails with the Windows error
// instead of corrupting memory. Moveable local/global memory returns a handle
// (a small record of its own) that Lock turns into the block's address.
#include <plat/process.h>
#include <windows.h>

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "kept_blocks.h"

namespace plat {
namespace {

enum class BlockKind { Heap, Fixed, MoveableHandle, Virtual };

struct Block {
  BlockKind kind;
  size_t size;
  uintptr_t heap;      // the heap a Heap block belongs to
  void* data;          // MoveableHandle: the memory it stands for
  unsigned locks = 0;  // MoveableHandle: lock count
  size_t capacity = 0;  // a Heap block of the process heap: what its memory holds
};

// A large block of the process heap that was freed and is kept for the next
// allocation it fits: page-sized rasters come and go with every page and
// device, and a block fresh from the system costs a fault for every page
// of it the first time it is touched.
struct FreeBlock {
  void* data;
  size_t capacity;
};

struct Memory {
  std::mutex lock;
  std::map<uintptr_t, Block> blocks;
  std::deque<FreeBlock> kept;  // oldest first
  size_t keptBytes = 0;
  std::map<uintptr_t, size_t> keptSizes;  // what AllocateKeptBlock's blocks hold
  std::map<uintptr_t, bool> heaps;  // created heaps (the process heap is not listed)
  uintptr_t nextHeap = 0x10000;
  unsigned failCount = 0;
  size_t failMinBytes = 0;
  std::function<void(DWORD, DWORD, DWORD, const ULONG_PTR*)> raiseHook;
};

Memory& M() {
  static Memory* m = new Memory;
  return *m;
}

constexpr uintptr_t kProcessHeap = 0x0FF00;

uintptr_t Key(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// With M().lock held: true when the test hook makes this allocation fail.
bool InjectedFailureLocked(size_t bytes) {
  Memory& m = M();
  if (m.failCount == 0 || bytes < m.failMinBytes) return false;
  --m.failCount;
  return true;
}

// Blocks of this size and more (page buffers of rasters) are backed by huge
// pages where the system has them: first touching such a block then costs
// one fault per 2 MB instead of one per 4 KB. A block that is not cleared
// starts on a huge page's boundary, so that all of it but its tail can be
// (a cleared one comes cleared from the system, untouched).
constexpr size_t kHugeBlockBytes = 2u << 20;
constexpr uintptr_t kHugePageBytes = 2u << 20;

void* RawAlloc(size_t bytes, bool zero) {
  size_t n = bytes ? bytes : 1;
  void* p = nullptr;
  if (zero)
    p = calloc(1, n);
  else if (n < kHugeBlockBytes || posix_memalign(&p, kHugePageBytes, n) != 0)
    p = malloc(n);
  if (p && n >= kHugeBlockBytes) {
    const uintptr_t first = (Key(p) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const uintptr_t end = (Key(p) + n) & ~(kHugePageBytes - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);  // only advice
  }
  return p;
}

// What the process keeps of its freed large blocks: blocks the C library
// would map afresh from the system (128 KB and more), sixteen of them and
// 192 MB at the most.
constexpr size_t kKeptMinBytes = 128u << 10;
constexpr size_t kKeptBlocks = 16;
constexpr size_t kKeptBytes = 192u << 20;

// With M().lock held: the smallest kept block that holds `bytes` without
// wasting more than its size again, taken out of the kept list; null when
// none fits. Its memory is whatever its last user left.
void* TakeKeptLocked(size_t bytes, size_t* capacity) {
  Memory& m = M();
  auto best = m.kept.end();
  for (auto it = m.kept.begin(); it != m.kept.end(); ++it)
    if (it->capacity >= bytes && it->capacity / 2 <= bytes && (best == m.kept.end() || it->capacity < best->capacity))
      best = it;
  if (best == m.kept.end()) return nullptr;
  void* p = best->data;
  *capacity = best->capacity;
  m.keptBytes -= best->capacity;
  m.kept.erase(best);
  ASAN_UNPOISON_MEMORY_REGION(p, *capacity);
  return p;
}

// With M().lock held: frees a block of the process heap that holds
// `capacity` bytes, keeping it when it is large enough to be worth it; the
// oldest kept blocks go to make room. A kept block stays unreadable to the
// sanitizer until it is handed out again.
void ReleaseLocked(void* p, size_t capacity) {
  Memory& m = M();
  if (capacity < kKeptMinBytes || capacity > kKeptBytes) {
    free(p);
    return;
  }
  while (!m.kept.empty() && (m.kept.size() >= kKeptBlocks || m.keptBytes + capacity > kKeptBytes)) {
    ASAN_UNPOISON_MEMORY_REGION(m.kept.front().data, m.kept.front().capacity);
    free(m.kept.front().data);
    m.keptBytes -= m.kept.front().capacity;
    m.kept.pop_front();
  }
  ASAN_POISON_MEMORY_REGION(p, capacity);  // with the tail a smaller last user left poisoned
  m.kept.push_back(FreeBlock{p, capacity});
  m.keptBytes += capacity;
}

// With M().lock held: a large block, a kept one when one
// fits, else one from the system; `*capacity` is what its memory holds. What
// lies past `bytes` is unreadable to the sanitizer.
void* LargeBlockLocked(size_t bytes, bool zero, size_t* capacity) {
  void* p = TakeKeptLocked(bytes, capacity);
  if (p && zero) memset(p, 0, bytes);
  if (!p && (p = RawAlloc(bytes, zero))) *capacity = bytes;
  if (p) ASAN_POISON_MEMORY_REGION(static_cast<char*>(p) + bytes, *capacity - bytes);
  return p;
}

bool KnownHeap(HANDLE heap) {
  uintptr_t h = Key(heap);
  return h == kProcessHeap || M().heaps.count(h) != 0;
}

// Allocates a block of `kind`, failing as the hook or the system says.
void* AllocateLocked(BlockKind kind, size_t bytes, bool zero, uintptr_t heap) {
  if (InjectedFailureLocked(bytes)) return nullptr;
  void* p = RawAlloc(bytes, zero);
  if (!p) return nullptr;
  M().blocks[Key(p)] = Block{kind, bytes, heap, nullptr};
  return p;
}

void* ReallocateLocked(Block& block, void* p, size_t bytes, bool zero) {
  if (InjectedFailureLocked(bytes)) return nullptr;
  uintptr_t old = Key(p);
  if (block.capacity > block.size) ASAN_UNPOISON_MEMORY_REGION(p, block.capacity);
  void* q = realloc(p, bytes ? bytes : 1);
  if (!q) return nullptr;
  if (zero && bytes > block.size) memset(static_cast<char*>(q) + block.size, 0, bytes - block.size);
  Block moved = block;
  moved.size = bytes;
  if (moved.capacity) moved.capacity = bytes ? bytes : 1;
  M().blocks.erase(old);
  M().blocks[Key(q)] = moved;
  return q;
}

Block* FindLocked(const void* p) {
  auto it = M().blocks.find(Key(p));
  return it == M().blocks.end() ? nullptr : &it->second;
}

// ---- Local and global memory, which share one contract -----------------------------
HANDLE MemAlloc(UINT flags, SIZE_T bytes) {
  Memory& m = M();
  std::lock_guard<std::mutex> g(m.lock);
  bool zero = (flags & LMEM_ZEROINIT) != 0;
  void* data = AllocateLocked(BlockKind::Fixed, bytes, zero, 0);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!(flags & LMEM_MOVEABLE)) return data;
  // The handle is an address of its own that only Lock turns into the data.
  void* handle = malloc(sizeof(void*));
  if (!handle) {
    m.blocks.erase(Key(data));
    free(data);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  m.blocks[Key(handle)] = Block{BlockKind::MoveableHandle, bytes, 0, data};
  return handle;
}

// The block a handle or fixed pointer stands for, with its data address;
// null with ERROR_INVALID_HANDLE for anything else.
Block* MemFindLocked(HANDLE h, void** data) {
  Block* b = FindLocked(h);
  if (!b || (b->kind != BlockKind::Fixed && b->kind != BlockKind::MoveableHandle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (data) *data = b->kind == BlockKind::MoveableHandle ? b->data : h;
  return b;
}

HANDLE MemFree(HANDLE h) {
  if (!h) return nullptr;
  Memory& m = M();
  std::lock_guard<std::mutex> g(m.lock);
  void* data;
  Block* b = MemFindLocked(h, &data);
  if (!b) return h;
  if (b->kind == BlockKind::MoveableHandle) {
    m.blocks.erase(Key(data));
    free(data);
  }
  m.blocks.erase(Key(h));
  free(h);
  return nullptr;
}

SIZE_T MemSize(HANDLE h) {
  Memory& m = M();
  std::lock_guard<std::mutex> g(m.lock);
  Block* b = MemFindLocked(h, nullptr);
  if (!b) return 0;
  return b->size;
}

void* MemLock(HANDLE h) {
  Memory& m = M();
  std::lock_guard<std::mutex> g(m.lock);
  void* data;
  Block* b = MemFindLocked(h, &data);
  if (!b) return nullptr;
  if (b->kind == BlockKind::MoveableHandle) ++b->locks;
  return data;
}

BOOL MemUnlock(HANDLE h) {
  Memory& m = M();
  std::lock_guard<std::mutex> g(m.lock);
  Block* b = MemFindLocked(h, nullptr);
  if (!b) return FALSE;
  if (b->kind == BlockKind::Fixed || b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

HANDLE MemReAlloc(HANDLE h, SIZE_T bytes, UINT flags) {
  Memory& m = M();
  std::lock_guard<std::mutex> g(m.lock);
  void* data;
  Block* b = MemFindLocked(h, &data);
  if (!b) return nullptr;
  if (flags & LMEM_MODIFY) return h;  // only the flags change, which are not kept
  Block* dataBlock = b->kind == BlockKind::MoveableHandle ? FindLocked(data) : b;
  bool moveable = b->kind == BlockKind::MoveableHandle;
  // A fixed block may move only when the caller allows it.
  if (!moveable && !(flags & LMEM_MOVEABLE) && bytes > b->size) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* q = ReallocateLocked(*dataBlock, data, bytes, (flags & LMEM_ZEROINIT) != 0);
  if (!q) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!moveable) return q;
  Block* handleBlock = FindLocked(h);
  handleBlock->data = q;
  handleBlock->size = bytes;
  return h;
}

}  // namespace

void FailAllocations(unsigned count, size_t minBytes) {
  std::lock_guard<std::mutex> g(M().lock);
  M().failCount = count;
  M().failMinBytes = minBytes;
}

unsigned PendingAllocationFailures() {
  std::lock_guard<std::mutex> g(M().lock);
  return M().failCount;
}

void ReleaseKeptHeapBlocks() {
  std::lock_guard<std::mutex> g(M().lock);
  Memory& m = M();
  for (const FreeBlock& b : m.kept) {
    ASAN_UNPOISON_MEMORY_REGION(b.data, b.capacity);
    free(b.data);
  }
  m.kept.clear();
  m.keptBytes = 0;
}

void* AllocateKeptBlock(size_t bytes, bool zero) {
  std::lock_guard<std::mutex> g(M().lock);
  if (bytes < kKeptMinBytes) return RawAlloc(bytes, zero);
  size_t capacity = 0;
  void* p = LargeBlockLocked(bytes, zero, &capacity);
  if (p) M().keptSizes[Key(p)] = capacity;
  return p;
}

void FreeKeptBlock(void* block, size_t bytes) {
  if (!block) return;
  std::lock_guard<std::mutex> g(M().lock);
  auto it = bytes == 0 || bytes >= kKeptMinBytes ? M().keptSizes.find(Key(block)) : M().keptSizes.end();
  if (it == M().keptSizes.end()) {
    free(block);  // a small block
    return;
  }
  // What lies past the block, when it was taken from a larger one.
  const size_t capacity = it->second;
  M().keptSizes.erase(it);
  ASAN_UNPOISON_MEMORY_REGION(block, capacity);
  ReleaseLocked(block, capacity);
}

void SetRaiseExceptionHook(std::function<void(DWORD, DWORD, DWORD, const ULONG_PTR*)> hook) {
  std::lock_guard<std::mutex> g(M().lock);
  M().raiseHook = std::move(hook);
}

}  // namespace plat

extern "C" {

HANDLE WINAPI GetProcessHeap(void) { return reinterpret_cast<HANDLE>(plat::kProcessHeap); }

HANDLE WINAPI HeapCreate(DWORD, SIZE_T, SIZE_T) {
  plat::Memory& m = plat::M();
  std::lock_guard<std::mutex> g(m.lock);
  uintptr_t h = m.nextHeap;
  m.nextHeap += 0x10000;
  m.heaps[h] = true;
  return reinterpret_cast<HANDLE>(h);
}

BOOL WINAPI HeapDestroy(HANDLE heap) {
  plat::Memory& m = plat::M();
  std::lock_guard<std::mutex> g(m.lock);
  uintptr_t h = plat::Key(heap);
  if (!m.heaps.count(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Destroying a heap frees every block still in it.
  for (auto it = m.blocks.begin(); it != m.blocks.end();) {
    if (it->second.kind == plat::BlockKind::Heap && it->second.heap == h) {
      free(reinterpret_cast<void*>(it->first));
      it = m.blocks.erase(it);
    } else {
      ++it;
    }
  }
  m.heaps.erase(h);
  return TRUE;
}

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  plat::Memory& m = plat::M();
  std::lock_guard<std::mutex> g(m.lock);
  if (!plat::KnownHeap(heap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A large block of the process heap may be one freed before.
  const bool zero = (flags & HEAP_ZERO_MEMORY) != 0;
  const bool processHeap = plat::Key(heap) == plat::kProcessHeap;
  void* p = nullptr;
  if (processHeap && bytes >= plat::kKeptMinBytes) {
    if (plat::InjectedFailureLocked(bytes)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    size_t capacity = 0;
    p = plat::LargeBlockLocked(bytes, zero, &capacity);
    if (p) m.blocks[plat::Key(p)] = plat::Block{plat::BlockKind::Heap, bytes, plat::Key(heap), nullptr, 0, capacity};
  } else {
    p = plat::AllocateLocked(plat::BlockKind::Heap, bytes, zero, plat::Key(heap));
    if (p && processHeap) m.blocks[plat::Key(p)].capacity = bytes;
  }
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID mem, SIZE_T bytes) {
  plat::Memory& m = plat::M();
  std::lock_guard<std::mutex> g(m.lock);
  plat::Block* b = plat::FindLocked(mem);
  if (!plat::KnownHeap(heap) || !b || b->kind != plat::BlockKind::Heap || b->heap != plat::Key(heap)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((flags & HEAP_REALLOC_IN_PLACE_ONLY) && bytes > b->size) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
    b->size = bytes;
    return mem;
  }
  void* q = plat::ReallocateLocked(*b, mem, bytes, (flags & HEAP_ZERO_MEMORY) != 0);
  if (!q) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return q;
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD, LPVOID mem) {
  if (!mem) return TRUE;
  plat::Memory& m = plat::M();
  std::lock_guard<std::mutex> g(m.lock);
  plat::Block* b = plat::FindLocked(mem);
  if (!plat::KnownHeap(heap) || !b || b->kind != plat::BlockKind::Heap || b->heap != plat::Key(heap)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const size_t size = b->size, capacity = b->capacity;
  m.blocks.erase(plat::Key(mem));
  if (capacity > size) ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(mem) + size, capacity - size);
  plat::ReleaseLocked(mem, capacity);
  return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE heap, DWORD, LPCVOID mem) {
  plat::Memory& m = plat::M();
  std::lock_guard<std::mutex> g(m.lock);
  plat::Block* b = plat::FindLocked(mem);
  if (!plat::KnownHeap(heap) || !b || b->kind != plat::BlockKind::Heap || b->heap != plat::Key(heap)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<SIZE_T>(-1);
  }
  return b->size;
}

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) { return plat::MemAlloc(flags, bytes); }
HLOCAL WINAPI LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags) { return plat::MemReAlloc(mem, bytes, flags); }
HLOCAL WINAPI LocalFree(HLOCAL mem) { return plat::MemFree(mem); }
SIZE_T WINAPI LocalSize(HLOCAL mem) { return plat::MemSize(mem); }
LPVOID WINAPI LocalLock(HLOCAL mem) { return plat::MemLock(mem); }
BOOL WINAPI LocalUnlock(HLOCAL mem) { return plat::MemUnlock(mem); }

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) { return plat::MemAlloc(flags, bytes); }
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) { return plat::MemReAlloc(mem, bytes, flags); }
HGLOBAL WINAPI GlobalFree(HGLOBAL mem) { return plat::MemFree(mem); }
SIZE_T WINAPI GlobalSize(HGLOBAL mem) { return plat::MemSize(mem); }
LPVOID WINAPI GlobalLock(HGLOBAL mem) { return plat::MemLock(mem); }
BOOL WINAPI GlobalUnlock(HGLOBAL mem) { return plat::MemUnlock(mem); }

LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
  if (size == 0 || !(type & (MEM_COMMIT | MEM_RESERVE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  plat::Memory& m = plat::M();
  std::lock_guard<std::mutex> g(m.lock);
  // Committing inside a region already reserved needs nothing more: the
  // pages are there.
  if (address) {
    for (const auto& [start, block] : m.blocks)
      if (block.kind == plat::BlockKind::Virtual && plat::Key(address) >= start &&
          plat::Key(address) + size <= start + block.size)
        return address;
    SetLastError(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  if (plat::InjectedFailureLocked(size)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  int prot = protect == PAGE_NOACCESS ? PROT_NONE
             : protect == PAGE_READONLY ? PROT_READ
                                        : PROT_READ | PROT_WRITE;
  void* p = mmap(nullptr, size, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  m.blocks[plat::Key(p)] = plat::Block{plat::BlockKind::Virtual, size, 0, nullptr};
  return p;
}

BOOL WINAPI VirtualFree(LPVOID address, SIZE_T size, DWORD type) {
  plat::Memory& m = plat::M();
  std::lock_guard<std::mutex> g(m.lock);
  plat::Block* b = plat::FindLocked(address);
  if (type & MEM_DECOMMIT) {
    if (!b || b->kind != plat::BlockKind::Virtual) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    return TRUE;  // the pages stay mapped until released
  }
  if (!(type & MEM_RELEASE) || size != 0 || !b || b->kind != plat::BlockKind::Virtual) {
    SetLastError(b ? ERROR_INVALID_PARAMETER : ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  munmap(address, b->size);
  m.blocks.erase(plat::Key(address));
  return TRUE;
}

void WINAPI RaiseException(DWORD code, DWORD flags, DWORD argc, const ULONG_PTR* args) {
  std::function<void(DWORD, DWORD, DWORD, const ULONG_PTR*)> hook;
  {
    std::lock_guard<std::mutex> g(plat::M().lock);
    hook = plat::M().raiseHook;
  }
  if (argc > EXCEPTION_MAXIMUM_PARAMETERS) argc = EXCEPTION_MAXIMUM_PARAMETERS;
  if (hook) {
    hook(code, flags, argc, args);
    if (!(flags & EXCEPTION_NONCONTINUABLE)) return;
  }
  fprintf(stderr, "unhandled exception 0x%08X (flags 0x%X)\n", code, flags);
  abort();
}

}  // extern "C"
