// Screening an A4 page at 600 dpi on one core: a text-like page (mostly
// white with dark strokes) and a photo-like page (smooth gray gradients with
// noise). Bytes processed are gray input bytes.
#include <benchmark/benchmark.h>

#include <vector>

#include "../driver/render/screen.h"
#include "bench_pages.h"

namespace {

constexpr LONG kWidth = 4960;   // A4 printable width at 600 dpi, a multiple of 32
constexpr LONG kHeight = 7016;  // A4 height at 600 dpi

std::vector<BYTE> TextPage() { return benchpages::TextPage(kWidth, kHeight); }
std::vector<BYTE> PhotoPage() { return benchpages::PhotoPage(kWidth, kHeight); }

void Screen(benchmark::State& state, const std::vector<BYTE>& page, SHORT quality) {
  std::vector<BYTE> out(ScreenOutputBytes(kWidth, kHeight, quality));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ScreenPage(page.data(), kWidth, kHeight, out.data(), quality));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}

void BM_ScreenText600(benchmark::State& s) { static auto p = TextPage(); Screen(s, p, 600); }
void BM_ScreenPhoto600(benchmark::State& s) { static auto p = PhotoPage(); Screen(s, p, 600); }
void BM_ScreenText1200(benchmark::State& s) { static auto p = TextPage(); Screen(s, p, 1200); }
void BM_ScreenPhoto1200(benchmark::State& s) { static auto p = PhotoPage(); Screen(s, p, 1200); }

BENCHMARK(BM_ScreenText600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenPhoto600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenText1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenPhoto1200)->Unit(benchmark::kMillisecond);

}  // namespace
