// Stack capture and symbol look-up: what a crash-trace writer walks.
#include <dbghelp.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

struct SymbolRecord {
  SYMBOL_INFO info;
  CHAR more[255];
};

__attribute__((noinline)) USHORT CaptureInner(PVOID* frames, ULONG skip, ULONG count) {
  USHORT n = RtlCaptureStackBackTrace(skip, count, frames, nullptr);
  asm volatile("");  // keeps the call from becoming a tail call
  return n;
}

// Every capture goes through one call site of CaptureInner, so the frame that
// skipping one drops and the frame above it are the same return addresses in
// every capture, however the compiler lays out the test itself.
__attribute__((noinline)) USHORT CaptureHere(PVOID* frames, ULONG skip, ULONG count) {
  USHORT n = CaptureInner(frames, skip, count);
  asm volatile("");
  return n;
}

TEST(DiagSymbols, CapturedFramesResolveToExportedNames) {
  PVOID frames[100] = {};
  USHORT n = CaptureHere(frames, 0, 100);
  ASSERT_GE(n, 3);
  PVOID skipped[100] = {};
  USHORT m = CaptureHere(skipped, 1, 100);
  EXPECT_EQ(m + 1, n);
  EXPECT_EQ(skipped[0], frames[1]);  // skipping one drops the innermost frame
  EXPECT_EQ(CaptureHere(skipped, 0, 2), 2);

  HANDLE self = GetCurrentProcess();
  SymbolRecord rec{};
  rec.info.SizeOfStruct = sizeof(SYMBOL_INFO);
  rec.info.MaxNameLen = 255;
  SetLastError(0);
  EXPECT_FALSE(SymFromAddr(self, reinterpret_cast<DWORD64>(frames[0]), nullptr, &rec.info));  // not initialised
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  ASSERT_TRUE(SymInitialize(self, nullptr, TRUE));

  // An exported function of the layer, by an address inside it.
  auto exported = reinterpret_cast<DWORD64>(&GetTickCount);
  DWORD64 displacement = 99;
  ASSERT_TRUE(SymFromAddr(self, exported + 1, &displacement, &rec.info));
  EXPECT_EQ(std::string(rec.info.Name), "GetTickCount");
  EXPECT_EQ(rec.info.NameLen, 12u);
  EXPECT_EQ(rec.info.Address, exported);
  EXPECT_EQ(displacement, 1u);
  EXPECT_NE(rec.info.ModBase, 0u);

  // A short name buffer takes what fits with its terminator.
  rec.info.MaxNameLen = 4;
  ASSERT_TRUE(SymFromAddr(self, exported, nullptr, &rec.info));
  EXPECT_EQ(std::string(rec.info.Name), "Get");

  // The test runner's frames: every address either resolves or fails cleanly.
  rec.info.MaxNameLen = 255;
  int named = 0;
  for (USHORT i = 0; i < n; ++i) named += SymFromAddr(self, reinterpret_cast<DWORD64>(frames[i]), nullptr, &rec.info);
  EXPECT_GT(named, 0);
  SetLastError(0);
  EXPECT_FALSE(SymFromAddr(self, 16, nullptr, &rec.info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_TRUE(SymCleanup(self));
  EXPECT_FALSE(SymCleanup(self));
}

}  // namespace
