// The page path: an A4 600-dpi gray page screened, coded
// and framed by the command module (jobcmd_c: PL stripes of 512 rows;
// jobcmd_m: one JZJZ image in 64 KiB records) into a spool file, side by
// side with JBIG-KIT alone coding the same screened bitmap with the same
// options. The ratio of the two is the path's overhead over the coder.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <plat/machine.h>
#include <spawn.h>
#include <sys/wait.h>

extern "C" {
#include <jbig.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_pages.h"
#include "job_options.h"
#include "page_draw.h"
#include "pdev.h"
#include "print_harness.h"
#include "screen.h"

extern char** environ;

namespace {

constexpr LONG kWidth = 4736;   // A4 printable area at 600 dpi, as the driver sends it
constexpr LONG kHeight = 6784;

using CmdFn = BOOL (*)(void*);

struct Module {
  CmdFn sendPage = nullptr;
  explicit Module(const char* path) {
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (h) sendPage = reinterpret_cast<CmdFn>(dlsym(h, "CmdSendPage"));
    if (!sendPage) fprintf(stderr, "page_path_bench: cannot load %s\n", path);
  }
};

// The spool file the module writes the page to (the job's collated-copies
// route), rewound before every page.
HANDLE SpoolFile() {
  static HANDLE file = [] {
    plat::SetMachineRoot(VX_BENCH_MACHINE);
    return CreateFileW(u"C:\\page_path_bench.spl", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  }();
  return file;
}

struct Page {
  std::vector<BYTE> gray, screened;
};

Page MakePage(bool photo, SHORT quality) {
  Page p;
  p.gray = photo ? benchpages::PhotoPage(kWidth, kHeight) : benchpages::TextPage(kWidth, kHeight);
  p.screened.resize(ScreenOutputBytes(kWidth, kHeight, quality));
  ScreenPage(p.gray.data(), kWidth, kHeight, p.screened.data(), quality);
  return p;
}

// Screens the gray sheet, then the module's send-page call (coding and
// framing) into the spool file; false when the module fails.
bool ScreenAndSend(const Module& module, const BYTE* gray, std::vector<BYTE>& screened, std::vector<DWORD>& sizes,
                   SHORT quality) {
  const DWORD bpp = quality == 1200 ? 2 : 1;
  SetFilePointer(SpoolFile(), 0, nullptr, FILE_BEGIN);
  SendPageInfo info;
  memset(&info, 0, sizeof(info));
  info.twoBit = bpp == 2;
  info.flag3 = 0x20;
  info.bitsPerRow = (WORD)(kWidth * bpp);
  info.rows = (WORD)kHeight;
  info.raster = screened.data();
  info.rasterBytes = ScreenPage(gray, kWidth, kHeight, screened.data(), quality);
  info.sink.pageSpoolFile = SpoolFile();
  info.sink.spool = 1;
  info.sink.pageSizes = sizes.data();
  info.compress = JbigCompressBand;
  const BOOL ok = module.sendPage(&info);
  sizes[0] = 0;
  benchmark::DoNotOptimize(info.codedSize);
  return ok;
}

// Screen, then the module's send-page call (coding and framing) into the spool file.
void WholePath(benchmark::State& state, const Module& module, const Page& page, SHORT quality) {
  if (!module.sendPage || SpoolFile() == INVALID_HANDLE_VALUE) {
    state.SkipWithError("no module or spool file");
    return;
  }
  std::vector<BYTE> screened(page.screened.size());
  std::vector<DWORD> sizes(kSpoolPageSlots);
  for (auto _ : state)
    if (!ScreenAndSend(module, page.gray.data(), screened, sizes, quality)) state.SkipWithError("CmdSendPage failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}

// A 4-up sheet: four logical pages of half the sheet each way kept in the
// driver's N-up store and composed onto the sheet by the driver, then the
// whole path. The sheet's pixels count, as for one page.
void FourUpPath(benchmark::State& state, const Module& module, SHORT quality) {
  if (!module.sendPage || SpoolFile() == INVALID_HANDLE_VALUE) {
    state.SkipWithError("no module or spool file");
    return;
  }
  constexpr LONG kPageWidth = kWidth / 2, kPageHeight = kHeight / 2;
  const std::vector<BYTE> logical = benchpages::TextPage(kPageWidth, kPageHeight);
  std::vector<BYTE> page(logical.size()), sheet((size_t)kWidth * kHeight);
  static PDEV pdev;
  memset(&pdev, 0, sizeof(pdev));
  pdev.nup = 4;
  pdev.pageOrder = 3;
  pdev.orientation = DMORIENT_PORTRAIT;
  pdev.printableWidth = kPageWidth;
  pdev.printableHeight = kPageHeight;
  pdev.pageBuffer = page.data();
  pdev.pageBufferBytes = (DWORD)page.size();
  pdev.workBuffer = sheet.data();
  pdev.workBufferBytes = (DWORD)sheet.size();
  pdev.workWidth = pdev.surfaceWidth = kWidth;
  pdev.workHeight = pdev.surfaceHeight = kHeight;
  if (!OpenNupStore(&pdev)) {
    state.SkipWithError("no N-up store");
    return;
  }
  std::vector<BYTE> screened(ScreenOutputBytes(kWidth, kHeight, quality));
  std::vector<DWORD> sizes(kSpoolPageSlots);
  for (auto _ : state) {
    memset(sheet.data(), 255, sheet.size());
    pdev.nupCount = 0;
    pdev.nupEndOffset = 0;
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
      memcpy(page.data(), logical.data(), logical.size());
      ok = StoreNupPage(&pdev);
    }
    ok = ok && ComposeNupSheet(&pdev) && ScreenAndSend(module, sheet.data(), screened, sizes, quality);
    if (!ok) state.SkipWithError("the 4-up sheet failed");
  }
  CloseJobFile(&pdev.nupFile, pdev.nupFileName);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}

void CountOutput(unsigned char*, size_t len, void* total) { *static_cast<size_t*>(total) += len; }

size_t CodeWithJbigKit(const BYTE* bits, unsigned long widthBits, unsigned long rows, int options, unsigned long l0) {
  size_t total = 0;
  unsigned char* planes[1] = {const_cast<BYTE*>(bits)};
  jbg_enc_state s;
  jbg_enc_init(&s, widthBits, rows, 1, planes, CountOutput, &total);
  jbg_enc_layers(&s, 0);
  jbg_enc_options(&s, JBG_ILEAVE | JBG_SMID, options, l0, 0, 0);
  jbg_enc_out(&s);
  jbg_enc_free(&s);
  return total;
}

// JBIG-KIT alone on the screened bitmap: PL codes stripes of 512 rows each
// as an image of its own (options 0x58), JZJZ the whole page at once with
// stripes of 128 rows (options 0x5C).
void JbigKitAlone(benchmark::State& state, const Page& page, SHORT quality, bool stripes) {
  const unsigned long bits = kWidth * (quality == 1200 ? 2 : 1), rowBytes = bits / 8;
  for (auto _ : state) {
    size_t total = 0;
    if (stripes) {
      for (LONG first = 0; first < kHeight; first += 512) {
        unsigned long rows = kHeight - first < 512 ? kHeight - first : 512;
        total += CodeWithJbigKit(page.screened.data() + first * rowBytes, bits, rows, 0x58, rows);
      }
    } else {
      total = CodeWithJbigKit(page.screened.data(), bits, kHeight, 0x5C, 128);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}

const Module& Pl() {
  static Module m(VX_JOBCMD_C);
  return m;
}
const Module& Jzjz() {
  static Module m(VX_JOBCMD_M);
  return m;
}
const Page& Text() {
  static Page p = MakePage(false, 600);
  return p;
}
const Page& Photo() {
  static Page p = MakePage(true, 600);
  return p;
}

// The 4-up sheet of text pages as JBIG-KIT alone codes it.
const Page& FourUpSheet() {
  static Page p = [] {
    Page sheet;
    const std::vector<BYTE> logical = benchpages::TextPage(kWidth / 2, kHeight / 2);
    sheet.gray.assign((size_t)kWidth * kHeight, 255);
    // The driver's layout: pages 1 and 2 side by side, 3 and 4 below them.
    for (LONG y = 0; y < kHeight; ++y) {
      const BYTE* row = &logical[(size_t)(y % (kHeight / 2)) * (kWidth / 2)];
      memcpy(&sheet.gray[(size_t)y * kWidth], row, kWidth / 2);
      memcpy(&sheet.gray[(size_t)y * kWidth + kWidth / 2], row, kWidth / 2);
    }
    sheet.screened.resize(ScreenOutputBytes(kWidth, kHeight, 600));
    ScreenPage(sheet.gray.data(), kWidth, kHeight, sheet.screened.data(), 600);
    return sheet;
  }();
  return p;
}

void BM_PlPathText(benchmark::State& s) { WholePath(s, Pl(), Text(), 600); }
void BM_PlJbigKitText(benchmark::State& s) { JbigKitAlone(s, Text(), 600, true); }
void BM_PlPathPhoto(benchmark::State& s) { WholePath(s, Pl(), Photo(), 600); }
void BM_PlJbigKitPhoto(benchmark::State& s) { JbigKitAlone(s, Photo(), 600, true); }
void BM_JzjzPathText(benchmark::State& s) { WholePath(s, Jzjz(), Text(), 600); }
void BM_JzjzJbigKitText(benchmark::State& s) { JbigKitAlone(s, Text(), 600, false); }
void BM_JzjzPathPhoto(benchmark::State& s) { WholePath(s, Jzjz(), Photo(), 600); }
void BM_JzjzJbigKitPhoto(benchmark::State& s) { JbigKitAlone(s, Photo(), 600, false); }

void BM_PlPathFourUp(benchmark::State& s) { FourUpPath(s, Pl(), 600); }
void BM_PlJbigKitFourUp(benchmark::State& s) { JbigKitAlone(s, FourUpSheet(), 600, true); }
void BM_JzjzPathFourUp(benchmark::State& s) { FourUpPath(s, Jzjz(), 600); }
void BM_JzjzJbigKitFourUp(benchmark::State& s) { JbigKitAlone(s, FourUpSheet(), 600, false); }

// ---- The whole path as a user runs it ---------------------------------------------
// Jobs of PGM pages through the graphics DLL and the real modules: in this
// process through the driver's entry points (drawing, screening, coding,
// spooling), and through vxprint as a process of its own, with the peak
// resident memory of each job. JBIG-KIT alone on the same screened pages
// (BM_*JbigKit*) and pbmtojbg as a process stand beside them.

const Page& PageOf(bool photo, SHORT quality) {
  static Page pages[2][2] = {{MakePage(false, 600), MakePage(false, 1200)}, {MakePage(true, 600), MakePage(true, 1200)}};
  return pages[photo][quality == 1200];
}

std::string BenchFolder() {
  static const std::string folder = [] {
    SpoolFile();  // the machine root
    std::string f = std::string(VX_BENCH_MACHINE) + "/page_path";
    std::string command = "mkdir -p '" + f + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "page_path_bench: cannot make %s\n", f.c_str());
    return f;
  }();
  return folder;
}

// The gray page as a PGM file, and its screened 600-dpi bitmap as a PBM.
std::string PageFile(bool photo, bool bitmap) {
  const std::string path = BenchFolder() + (photo ? "/photo" : "/text") + (bitmap ? ".pbm" : ".pgm");
  static bool written[2][2];
  if (!written[photo][bitmap]) {
    const Page& p = PageOf(photo, 600);
    std::ofstream out(path, std::ios::binary);
    out << (bitmap ? "P4\n" : "P5\n") << kWidth << " " << kHeight << (bitmap ? "\n" : "\n255\n");
    const std::vector<BYTE>& data = bitmap ? p.screened : p.gray;
    out.write(reinterpret_cast<const char*>(data.data()), (std::streamsize)data.size());
    written[photo][bitmap] = true;
  }
  return path;
}

// Runs a program to its end under /usr/bin/time, which reports the
// program's own peak resident memory (this process's large pages would
// count in a direct child's): wall seconds and that peak in MB.
bool RunProcess(const std::vector<std::string>& program, double* seconds, double* peakMb) {
  const std::string report = BenchFolder() + "/peak.txt";
  std::vector<std::string> args = {"/usr/bin/time", "-f", "%M", "-o", report};
  args.insert(args.end(), program.begin(), program.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double kb = 0;
  std::ifstream(report) >> kb;
  *peakMb = kb / 1024.0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each iteration one run of the program, timed by hand; the largest peak
// memory of the runs is reported.
void TimeProcess(benchmark::State& state, const std::vector<std::string>& args) {
  double peak = 0;
  for (auto _ : state) {
    double seconds = 0, mb = 0;
    if (!RunProcess(args, &seconds, &mb)) {
      state.SkipWithError((args[0] + " failed").c_str());
      break;
    }
    state.SetIterationTime(seconds);
    peak = std::max(peak, mb);
  }
  state.counters["peak_MB"] = peak;
}

// vxprint --quality Q PAGE x N -o OUT as a process. Args: pages, photo,
// quality.
void BM_VxprintProcess(benchmark::State& state) {
  const int pages = (int)state.range(0);
  const bool photo = state.range(1) != 0;
  const SHORT quality = (SHORT)state.range(2);
  setenv("VX_MACHINE_ROOT", VX_BENCH_MACHINE, 1);
  std::vector<std::string> args = {VX_VXPRINT, "--quality", std::to_string(quality)};
  for (int i = 0; i < pages; ++i) args.push_back(PageFile(photo, false));
  args.push_back("-o");
  args.push_back(BenchFolder() + "/out.prn");
  TimeProcess(state, args);
  state.counters["s_per_page"] = benchmark::Counter((double)pages, benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
}

// pbmtojbg on the same screened 600-dpi bitmap, as a process. Arg: photo.
void BM_PbmToJbgProcess(benchmark::State& state) {
  const std::vector<std::string> args = {"/usr/bin/pbmtojbg", "-q", "-o", "3", "-p", "88", "-s", "512", "-m", "0",
                                         PageFile(state.range(0) != 0, true), BenchFolder() + "/out.jbg"};
  TimeProcess(state, args);
}

// This process's resident memory now and its peak since the last reset,
// in MB (from /proc/self/status); the peak is reset through
// /proc/self/clear_refs, so that each job's own peak can be read.
double StatusMb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0) return atof(line.c_str() + n) / 1024.0;
  return 0;
}
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A job of N pages through the driver's entry points in this process, with
// the peak resident memory the job adds to the process (job_MB: the peak
// during the job less the memory held before it).
// Args: pages, photo, quality.
void BM_DriverJob(benchmark::State& state) {
  const int pages = (int)state.range(0);
  const bool photo = state.range(1) != 0;
  const SHORT quality = (SHORT)state.range(2);
  static vxharness::PrintHarness* h = [] {
    SpoolFile();
    auto* harness = new vxharness::PrintHarness;
    if (!harness->SetUpPrinter(u"VX ZX5531B7 Series", u"VX ZX5531B7 Series", VX_RENDER_DLL, VX_JOBCMD_C, VX_JOBCMD_M) ||
        !harness->LoadDriver())
      fprintf(stderr, "page_path_bench: cannot set up the printer\n");
    return harness;
  }();
  vxprint::JobOptions options;
  options.quality = quality;
  DriverDevmode devmode;
  std::string error;
  vxprint::GrayImage image;
  image.width = kWidth;
  image.height = kHeight;
  image.pixels = PageOf(photo, 600).gray;
  vxprint::DrawCalls calls;
  calls.copyBits = h->Fn<decltype(calls.copyBits)>(INDEX_DrvCopyBits);
  if (!vxprint::BuildJobDevmode(options, devmode, error) || !calls.copyBits) {
    state.SkipWithError("no devmode or drawing call");
    return;
  }
  double jobPeak = 0;
  for (auto _ : state) {
    const double before = StatusMb("VmRSS:");
    ResetPeakMemory();
    bool ok = h->OpenDocument(u"page_path_bench") && h->EnablePdev(&devmode.dmPublic) && h->EnableSurface() &&
              h->StartDoc();
    for (int i = 0; i < pages && ok; ++i)
      ok = h->PrintPage([&](SURFOBJ* so, POINTL origin) { return vxprint::DrawPageImage(calls, so, image, origin); });
    ok = h->EndDoc() && ok;
    h->DisableSurface();
    h->DisablePdev();
    h->CloseDocument();
    jobPeak = std::max(jobPeak, StatusMb("VmHWM:") - before);
    if (!ok) {
      state.SkipWithError("the job failed");
      break;
    }
  }
  state.counters["job_MB"] = jobPeak;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * pages);
}

void BM_PlJbigKit(benchmark::State& s) { JbigKitAlone(s, PageOf(s.range(0) != 0, (SHORT)s.range(1)), (SHORT)s.range(1), true); }

void ProcessArgs(benchmark::internal::Benchmark* b) {
  for (int photo : {0, 1})
    for (int quality : {600, 1200})
      for (int pages : {1, 10}) b->Args({pages, photo, quality});
  b->ArgNames({"pages", "photo", "quality"});
}

BENCHMARK(BM_VxprintProcess)->Apply(ProcessArgs)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PbmToJbgProcess)->Arg(0)->Arg(1)->ArgName("photo")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverJob)->Apply(ProcessArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlJbigKit)->ArgsProduct({{0, 1}, {600, 1200}})->ArgNames({"photo", "quality"})->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PlPathText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlJbigKitText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlPathPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlJbigKitPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JzjzPathText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JzjzJbigKitText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JzjzPathPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JzjzJbigKitPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlPathFourUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlJbigKitFourUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JzjzPathFourUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JzjzJbigKitFourUp)->Unit(benchmark::kMillisecond);

}  // namespace
