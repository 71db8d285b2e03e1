// Screening an A4 page at 600 dpi on one core: a text-like page (mostly
// white with dark strokes) and a photo-like page (smooth gray gradients with
// noise). Bytes processed are gray input bytes.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "../driver/render/screen.h"

namespace {

constexpr LONG kWidth = 4960;   // A4 printable width at 600 dpi, a multiple of 32
constexpr LONG kHeight = 7016;  // A4 height at 600 dpi

std::vector<BYTE> TextPage() {
  std::vector<BYTE> page(static_cast<size_t>(kWidth) * kHeight, 255);
  std::mt19937 rng(1);
  for (LONG line = 200; line + 60 < kHeight; line += 100)
    for (LONG y = line; y < line + 50; ++y)
      for (LONG x = 300; x < kWidth - 300; ++x)
        if ((rng() & 7) < 2) page[static_cast<size_t>(y) * kWidth + x] = 0;
  return page;
}

std::vector<BYTE> PhotoPage() {
  std::vector<BYTE> page(static_cast<size_t>(kWidth) * kHeight);
  std::mt19937 rng(2);
  for (LONG y = 0; y < kHeight; ++y)
    for (LONG x = 0; x < kWidth; ++x) {
      int v = (x * 255 / kWidth + y * 255 / kHeight) / 2 + static_cast<int>(rng() % 17) - 8;
      page[static_cast<size_t>(y) * kWidth + x] = static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  return page;
}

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
