#include <gtest/gtest.h>
#include <plat/process.h>
#include <windows.h>

#include <cstring>

#include "heap_in_use.h"

#ifdef VX_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

TEST(Heap, ZeroedBlocksSizesAndBadPointers) {
  HANDLE heap = GetProcessHeap();
  auto* p = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(HeapSize(heap, 0, p), 100u);
  p = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 300));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, p), 300u);
  EXPECT_EQ(p[299], 0);
  EXPECT_TRUE(HeapFree(heap, 0, p));
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));

  int onStack = 0;
  SetLastError(0);
  EXPECT_FALSE(HeapFree(heap, 0, &onStack));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(HeapSize(heap, 0, &onStack), static_cast<SIZE_T>(-1));

  HANDLE own = HeapCreate(0, 0, 0);
  void* q = HeapAlloc(own, 0, 16);
  ASSERT_NE(q, nullptr);
  EXPECT_FALSE(HeapFree(heap, 0, q));  // not a block of the process heap
  EXPECT_TRUE(HeapDestroy(own));       // frees q with the heap
  EXPECT_FALSE(HeapDestroy(own));
}

// Page-sized blocks come and go with every page: a freed one serves the
// next allocation it fits. What the caller sees stays the same: the block's
// own size, cleared memory when asked for, the failure hook, and (under the
// address sanitizer) no access to a freed block or past a block's end.
TEST(Heap, FreedLargeBlocksServeLaterAllocations) {
  // Blocks freed by earlier tests of the process would serve these first.
  plat::ReleaseKeptHeapBlocks();
  HANDLE heap = GetProcessHeap();
  constexpr SIZE_T kPage = 8u << 20;
  auto* first = static_cast<unsigned char*>(HeapAlloc(heap, 0, kPage));
  ASSERT_NE(first, nullptr);
  memset(first, 0xAB, kPage);
  ASSERT_TRUE(HeapFree(heap, 0, first));
#ifdef VX_TEST_ASAN
  EXPECT_TRUE(__asan_address_is_poisoned(first));
  EXPECT_TRUE(__asan_address_is_poisoned(first + kPage - 1));
#endif

  // A smaller block of the same order takes the freed one, with its own size.
  const SIZE_T smaller = kPage - 4096 - 3;
  auto* second = static_cast<unsigned char*>(HeapAlloc(heap, 0, smaller));
  ASSERT_EQ(second, first);
  EXPECT_EQ(HeapSize(heap, 0, second), smaller);
  second[smaller - 1] = 1;
#ifdef VX_TEST_ASAN
  EXPECT_FALSE(__asan_address_is_poisoned(second));
  EXPECT_FALSE(__asan_address_is_poisoned(second + smaller - 1));
  EXPECT_TRUE(__asan_address_is_poisoned(second + smaller + 8));
#endif
  ASSERT_TRUE(HeapFree(heap, 0, second));

  // A cleared block is cleared, whatever was freed before it.
  auto* zeroed = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, kPage));
  ASSERT_NE(zeroed, nullptr);
  bool clear = true;
  for (SIZE_T i = 0; i < kPage; i += 509) clear = clear && zeroed[i] == 0;
  EXPECT_TRUE(clear && zeroed[kPage - 1] == 0);
  ASSERT_TRUE(HeapFree(heap, 0, zeroed));

  // A block far smaller does not take a kept one twice its size.
  auto* little = static_cast<unsigned char*>(HeapAlloc(heap, 0, kPage / 4));
  ASSERT_NE(little, nullptr);
  EXPECT_NE(little, first);
  EXPECT_EQ(HeapSize(heap, 0, little), kPage / 4);
  ASSERT_TRUE(HeapFree(heap, 0, little));

  // The failure hook fails a large allocation even when a kept block fits.
  plat::FailAllocations(1, 4096);
  EXPECT_EQ(HeapAlloc(heap, 0, kPage), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  void* again = HeapAlloc(heap, 0, kPage);
  EXPECT_NE(again, nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, again));
  SetLastError(0);
  EXPECT_FALSE(HeapFree(heap, 0, again));  // freed: no longer a block of the heap
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Memory, FailureHookFailsTheNextLargeAllocations) {
  // A page buffer that is retried: the first two large attempts fail, small
  // ones in between are not affected.
  plat::FailAllocations(2, 4096);
  EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 1 << 20), nullptr);
  void* small = HeapAlloc(GetProcessHeap(), 0, 64);
  EXPECT_NE(small, nullptr);
  EXPECT_EQ(LocalAlloc(LPTR, 8192), nullptr);
  EXPECT_EQ(plat::PendingAllocationFailures(), 0u);
  void* page = HeapAlloc(GetProcessHeap(), 0, 1 << 20);
  EXPECT_NE(page, nullptr);
  HeapFree(GetProcessHeap(), 0, small);
  HeapFree(GetProcessHeap(), 0, page);

  plat::FailAllocations(1);
  EXPECT_EQ(VirtualAlloc(nullptr, 65536, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  void* v = VirtualAlloc(nullptr, 65536, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(v, nullptr);
  static_cast<char*>(v)[65535] = 1;
  EXPECT_FALSE(VirtualFree(v, 65536, MEM_RELEASE));  // a release names no size
  EXPECT_TRUE(VirtualFree(v, 0, MEM_RELEASE));
}

TEST(Memory, LocalAndGlobalHandles) {
  HLOCAL fixed = LocalAlloc(LPTR, 10);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(static_cast<char*>(fixed)[9], 0);
  EXPECT_EQ(LocalSize(fixed), 10u);
  EXPECT_EQ(LocalLock(fixed), fixed);
  EXPECT_EQ(LocalFree(fixed), nullptr);

  HGLOBAL moveable = GlobalAlloc(GHND, 32);
  ASSERT_NE(moveable, nullptr);
  auto* data = static_cast<char*>(GlobalLock(moveable));
  ASSERT_NE(data, nullptr);
  EXPECT_NE(static_cast<void*>(data), moveable);
  EXPECT_EQ(data[31], 0);
  strcpy(data, "kept");
  EXPECT_FALSE(GlobalUnlock(moveable));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  moveable = GlobalReAlloc(moveable, 4096, GMEM_MOVEABLE);
  ASSERT_NE(moveable, nullptr);
  EXPECT_EQ(GlobalSize(moveable), 4096u);
  EXPECT_STREQ(static_cast<char*>(GlobalLock(moveable)), "kept");
  GlobalUnlock(moveable);
  EXPECT_EQ(GlobalFree(moveable), nullptr);

  int onStack = 0;
  SetLastError(0);
  EXPECT_EQ(LocalFree(&onStack), &onStack);  // failure gives the handle back
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalSize(&onStack), 0u);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST(RaiseException, GoesToTheHook) {
  DWORD seen = 0;
  plat::SetRaiseExceptionHook([&seen](DWORD code, DWORD, DWORD, const ULONG_PTR*) { seen = code; });
  RaiseException(0xE0000001u, 0, 0, nullptr);
  EXPECT_EQ(seen, 0xE0000001u);
  plat::SetRaiseExceptionHook(nullptr);
}

}  // namespace
