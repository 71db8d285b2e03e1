// ApplyWatermark on an A4 600-dpi page (the text page of the page path
// benchmark): a text watermark at 45 degrees, and a page-sized 24-bit
// overlay, blended into white areas only and over content.
#include <benchmark/benchmark.h>
#include <plat/machine.h>
#include <plat/spooler.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench_pages.h"
#include "watermark.h"

namespace {

// Times ApplyWatermark on one text page in three settings. The first BenchPdev built sets up the
// machine root, the test printer and the overlay bitmap for the whole process. Each benchmark then
// has its own PDEV and page, and Run restores the page from a clean copy before every timed call.
constexpr LONG kWidth = 4736;  // A4 printable area at 600 dpi
constexpr LONG kHeight = 6784;
constexpr const char16_t* kPrinter = u"Watermark Bench";
constexpr const char16_t* kOverlay = u"C:\\watermark_bench.bmp";

// A page-sized 24-bit bottom-up BMP with a diagonal gray ramp.
void WriteOverlay() {
  // BMP rows are padded to a multiple of 4 bytes; at this width 4736 * 3 = 14208 already is one,
  // so no padding is added.
  const size_t stride = ((size_t)kWidth * 3 + 3) / 4 * 4;
  const DWORD offset = 14 + 40;
  std::vector<BYTE> f(offset + stride * kHeight, 0);
  const DWORD size = (DWORD)f.size();
  f[0] = 'B', f[1] = 'M';
  memcpy(&f[2], &size, 4);
  memcpy(&f[10], &offset, 4);
  // The positive height makes the bitmap bottom-up, so y = 0 in the loop below is the bottom row.
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  memcpy(&f[14], &h, sizeof h);
  for (LONG y = 0; y < kHeight; ++y)
    for (LONG x = 0; x < kWidth; ++x) {
      BYTE* p = &f[offset + stride * y + 3 * (size_t)x];
      // The ramp stays within a byte: the far corner gives (4735 + 6783) * 255 / 11520 = 254.
      p[0] = p[1] = p[2] = (BYTE)((x + y) * 255 / (kWidth + kHeight));
    }
  HANDLE file = CreateFileW(kOverlay, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  if (file == INVALID_HANDLE_VALUE || !WriteFile(file, f.data(), size, &written, nullptr) || written != size)
    fprintf(stderr, "watermark_bench: cannot write the overlay\n");
  CloseHandle(file);
}

// A PDEV with just what ApplyWatermark reads: the page bitmap, the printer
// and the watermark settings.
struct BenchPdev {
  std::unique_ptr<PDEV> pdev = std::make_unique<PDEV>();
  SURFOBJ bitmap{};
  std::vector<BYTE> text = benchpages::TextPage(kWidth, kHeight);
  // Initialized from text, so it must stay declared after it.
  std::vector<BYTE> page = text;
  BenchPdev(int kind, bool overContent) {
    static bool machine = [] {
      // The root comes first, since WriteOverlay opens its C: path through it.
      plat::SetMachineRoot(VX_BENCH_MACHINE);
      plat::CreateTestPrinter(kPrinter, u"VX ZX5531B7 Series");
      WriteOverlay();
      return true;
    }();
    (void)machine;
    memset(pdev.get(), 0, sizeof(PDEV));
    PDEV* p = pdev.get();
    OpenPrinterW(const_cast<LPWSTR>(kPrinter), &p->hPrinter, nullptr);
    bitmap.sizlBitmap = SIZEL{kWidth, kHeight};
    // The PDEV points into this object's own bitmap and page, so both must outlive its use.
    p->lockedBitmap = &bitmap;
    p->pageBuffer = page.data();
    p->pageBufferBytes = (DWORD)page.size();
    p->scale = 100;
    p->watermarkKind = kind;
    p->overlayOnTop = overContent;
    p->wmDarkness = 50;
    p->wmFontSize = 72;
    p->wmAngle = 45;
    memcpy(p->wmText, u"CONFIDENTIAL", 13 * 2);
    memcpy(p->wmFontName, u"Arial", 6 * 2);
    // The count includes the terminator: 22 characters and a NUL. It must change with kOverlay.
    memcpy(p->overlayPath, kOverlay, 23 * 2);
  }
  ~BenchPdev() { ClosePrinter(pdev->hPrinter); }
};

void Run(benchmark::State& state, int kind, bool overContent) {
  BenchPdev b(kind, overContent);
  for (auto _ : state) {
    state.PauseTiming();
    // Without this copy, each iteration would blend over the previous one's result; the pause
    // keeps it out of the measured time.
    b.page = b.text;
    b.pdev->pageBuffer = b.page.data();
    state.ResumeTiming();
    if (!ApplyWatermark(b.pdev.get())) state.SkipWithError("ApplyWatermark failed");
    benchmark::DoNotOptimize(b.page.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_TextWatermark(benchmark::State& state) { Run(state, 1, false); }
void BM_OverlayWhiteAreas(benchmark::State& state) { Run(state, 2, false); }
void BM_OverlayOverContent(benchmark::State& state) { Run(state, 2, true); }

BENCHMARK(BM_TextWatermark)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayWhiteAreas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayOverContent)->Unit(benchmark::kMillisecond);

}  // namespace
