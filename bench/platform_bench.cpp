// The platform layer's calls that every reader pays for on each input: the
// case-insensitive name compare, a path lookup through the machine root
// (spelled as on disk, a file about to be made, existing and missing
// components in mixed case), and a named mutex taken and released as the
// settings store does around each call.
#include <benchmark/benchmark.h>
#include <plat/machine.h>
#include <windows.h>

namespace {

void Machine() {
  static bool ready = [] {
    plat::SetMachineRoot(VX_BENCH_MACHINE);
    CreateDirectoryW(u"C:\\BenchFolder", nullptr);
    CreateDirectoryW(u"C:\\BenchFolder\\Settings", nullptr);
    HANDLE f = CreateFileW(u"C:\\BenchFolder\\Settings\\printer.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(f);
    return true;
  }();
  (void)ready;
}

void BM_lstrcmpiW(benchmark::State& state) {
  const WCHAR* a = u"PaperSizeDefault";
  const WCHAR* b = u"papersizedefault";
  const WCHAR* c = u"PaperSourceDefault";
  for (auto _ : state) {
    benchmark::DoNotOptimize(lstrcmpiW(a, b));
    benchmark::DoNotOptimize(lstrcmpiW(a, c));
  }
}

void BM_CompareStringW(benchmark::State& state) {
  const WCHAR* a = u"Résolution, 600 dpi";
  const WCHAR* b = u"RESOLUTION-600 DPI";
  for (auto _ : state)
    benchmark::DoNotOptimize(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | NORM_IGNORESYMBOLS, a, -1, b, -1));
}

// Looks up one path of the bench machine, as a file call does first.
void LookUp(benchmark::State& state, const WCHAR* path) {
  Machine();
  for (auto _ : state) benchmark::DoNotOptimize(GetFileAttributesW(path));
}

void BM_PathExisting(benchmark::State& state) { LookUp(state, u"c:\\benchfolder\\SETTINGS\\Printer.INI"); }
void BM_PathAsOnDisk(benchmark::State& state) { LookUp(state, u"C:\\BenchFolder\\Settings\\printer.ini"); }
void BM_PathNewFile(benchmark::State& state) { LookUp(state, u"C:\\BenchFolder\\Settings\\printer.tmp"); }
void BM_PathMissing(benchmark::State& state) { LookUp(state, u"C:\\BenchFolder\\settings\\missing.ini"); }

void BM_NamedMutex(benchmark::State& state) {
  Machine();
  for (auto _ : state) {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"Local\\BenchSettingsLock");
    WaitForSingleObject(m, INFINITE);
    ReleaseMutex(m);
    CloseHandle(m);
  }
}

void BM_NamedMutexHeld(benchmark::State& state) {
  Machine();
  HANDLE m = CreateMutexW(nullptr, FALSE, u"Local\\BenchSettingsHeld");
  for (auto _ : state) {
    WaitForSingleObject(m, INFINITE);
    ReleaseMutex(m);
  }
  CloseHandle(m);
}

BENCHMARK(BM_lstrcmpiW);
BENCHMARK(BM_CompareStringW);
BENCHMARK(BM_PathExisting);
BENCHMARK(BM_PathAsOnDisk);
BENCHMARK(BM_PathNewFile);
BENCHMARK(BM_PathMissing);
BENCHMARK(BM_NamedMutex);
BENCHMARK(BM_NamedMutexHeld);

}  // namespace
