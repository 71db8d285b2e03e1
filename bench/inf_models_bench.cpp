// The install check's INF reader over INFs of about a megabyte made to cost
// it time or memory: a manufacturer line of target decorations, names and
// IDs of a long string many times over, one name of that string a few
// hundred thousand times, decorations and long names in one INF, manufacturer
// lines that all name one models section, and decorations none of which is
// this machine's, read as the check reads them (whether the INF lists models
// for another Windows). Each INF is read from its file on the
// bench's machine, as the check reads the package's. The counter "read" is 1
// when the reader took the INF, 0 when it refused it.
#include <benchmark/benchmark.h>
#include <plat/machine.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "inf_models.h"

namespace {

constexpr size_t kMegabyte = 1u << 20;

std::string Decorations(size_t bytes) {
  std::string inf = "[Manufacturer]\r\nVeltrix = Models";
  for (int i = 0; inf.size() < bytes; ++i) inf += ",NT" + std::to_string(i);
  return inf + "\r\n[Models]\r\nVX Model = Install, USBPRINT\\VXMODEL\r\n";
}

// Decorations of which none is this machine's, and models only under the
// last: the check looks at every decorated section for a model line.
std::string DecorationsForAnotherWindows(size_t bytes) {
  std::string inf = "[Manufacturer]\r\nVeltrix = Models";
  int i = 0;
  for (; inf.size() < bytes; ++i) inf += ",NTamd64.99." + std::to_string(i);
  return inf + "\r\n[Models.NTamd64.99." + std::to_string(i - 1) + "]\r\nVX Model = Install, USBPRINT\\VXMODEL\r\n";
}

const std::string kLongStrings =
    "[Strings]\r\nLong = \"" + std::string(511, 'L') + "\"\r\n[Manufacturer]\r\nVeltrix\r\n[Veltrix]\r\n";

std::string LongStrings(size_t bytes) {
  std::string inf = kLongStrings;
  while (inf.size() < bytes) inf += "%Long%%Long%%Long% = Install,%Long%,%Long%,%Long%,%Long%\r\n";
  return inf;
}

std::string OneLongName(size_t bytes) {
  std::string inf = kLongStrings;
  while (inf.size() < bytes) inf += "%Long%";
  return inf + " = Install, USBPRINT\\VXMODEL\r\n";
}

std::string ManyManufacturers(size_t bytes) {
  std::string inf = "[Models]\r\nVX Model = Install, USBPRINT\\VXMODEL\r\n[Manufacturer]\r\n";
  while (inf.size() < bytes) inf += "Veltrix = Models\r\n";
  return inf;
}

// `lists`: the reader also tells whether the INF lists models for any
// Windows, as the install check asks it.
void Read(benchmark::State& state, const std::string& inf, bool lists = false) {
  plat::SetMachineRoot(VX_BENCH_MACHINE);
  std::filesystem::create_directories(std::string(VX_BENCH_MACHINE) + "/c");
  std::ofstream(std::string(VX_BENCH_MACHINE) + "/c/bench.inf", std::ios::binary | std::ios::trunc) << inf;
  bool read = false;
  for (auto _ : state) {
    std::vector<InfModel> models;
    bool listsModels = false;
    read = InfModelsOfFile(u"C:\\bench.inf", &models, lists ? &listsModels : nullptr);
    benchmark::DoNotOptimize(models.data());
  }
  state.counters["read"] = read ? 1 : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inf.size()));
}

void BM_Decorations(benchmark::State& state) { Read(state, Decorations(kMegabyte)); }
void BM_LongStrings(benchmark::State& state) { Read(state, LongStrings(kMegabyte)); }
void BM_OneLongName(benchmark::State& state) { Read(state, OneLongName(kMegabyte)); }
void BM_Both(benchmark::State& state) { Read(state, Decorations(kMegabyte / 2) + LongStrings(kMegabyte / 2)); }
void BM_ManyManufacturers(benchmark::State& state) { Read(state, ManyManufacturers(kMegabyte)); }
void BM_DecorationsForAnotherWindows(benchmark::State& state) {
  Read(state, DecorationsForAnotherWindows(kMegabyte), true);
}

}  // namespace

BENCHMARK(BM_Decorations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLongName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Both)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyManufacturers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecorationsForAnotherWindows)->Unit(benchmark::kMillisecond);
