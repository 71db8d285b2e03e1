// vxprint: prints page images (or the built-in test page) on a printer of
// the driver, playing application, spooler and engine around the graphics
// DLL, and writes the job's bytes to a file.
//
//   vxprint [options] [PAGE ...] -o OUT.prn
//
// Exit codes: 0 printed, 1 the driver failed the job or OUT could not be
// written, 2 bad command line or unreadable page. OUT is only ever replaced
// whole: the bytes go to a temporary file beside it that is renamed at the end.
#include <windows.h>
#include <plat/machine.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "job_options.h"
#include "page_draw.h"
#include "page_image.h"
#include "print_harness.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage(const std::string& error) {
  fprintf(stderr, "vxprint: %s\n%s", error.c_str(), vxprint::UsageText());
  return kExitUsage;
}

// Writes the job's bytes, as the spooler hands them over piece by piece, to
// a temporary file in OUT's folder and renames it to OUT. `bytes` is the
// job's size.
bool WriteWhole(const std::string& path, const vxharness::PrintHarness& h, size_t& bytes, std::string& error) {
  bytes = 0;
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    error = "cannot create a file beside " + path + ": " + strerror(errno);
    return false;
  }
  bool ok = h.ReadJobBytes([&](const uint8_t* data, size_t length) {
    size_t done = 0;
    while (done < length) {
      ssize_t n = write(fd, data + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += (size_t)n;
    }
    bytes += length;
    return true;
  });
  ok = ok && fchmod(fd, 0644) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(name.data(), path.c_str()) == 0) return true;
  error = "cannot write " + path + ": " + strerror(errno);
  unlink(name.data());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  vxprint::JobOptions options;
  std::string error;
  if (!vxprint::ParseJobOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) return Usage(error);
  if (options.help) {
    fputs(vxprint::UsageText(), stdout);
    return 0;
  }
  // Every page is checked before the job starts; each is read only while it
  // is drawn, a band of rows at a time into the one band buffer of the job.
  for (const std::string& page : options.pages)
    if (!vxprint::CheckPageImage(page, error)) {
      fprintf(stderr, "vxprint: %s\n", error.c_str());
      return kExitUsage;
    }
  std::vector<BYTE> band;
  DriverDevmode devmode;
  if (!vxprint::BuildJobDevmode(options, devmode, error)) return Usage(error);

  // The printer is named after its driver, so every driver name keeps one
  // printer in the machine.
  const std::u16string driver = plat::Utf16(options.driver);
  vxharness::PrintHarness h;
  if (!h.SetUpPrinter(driver, driver, VX_RENDER_DLL, VX_JOBCMD_C, VX_JOBCMD_M) || !h.LoadDriver()) {
    fprintf(stderr, "vxprint: cannot set up the printer \"%s\" (error %u)\n", options.driver.c_str(), GetLastError());
    return kExitFailed;
  }
  if (options.uiEvents && !h.LoadUiDll(VX_PRNUI_DLL)) {
    fprintf(stderr, "vxprint: cannot load the driver UI DLL (error %u)\n", GetLastError());
    return kExitFailed;
  }
  vxprint::DrawCalls calls;
  calls.copyBits = h.Fn<decltype(calls.copyBits)>(INDEX_DrvCopyBits);
  calls.bitBlt = h.Fn<decltype(calls.bitBlt)>(INDEX_DrvBitBlt);
  calls.lineTo = h.Fn<decltype(calls.lineTo)>(INDEX_DrvLineTo);
  calls.textOut = h.Fn<decltype(calls.textOut)>(INDEX_DrvTextOut);

  if (!h.OpenDocument(u"vxprint", &devmode.dmPublic) || !h.EnablePdev(&devmode.dmPublic) || !h.EnableSurface() || !h.StartDoc()) {
    fprintf(stderr, "vxprint: the driver did not start the job (error %u)\n", GetLastError());
    return kExitFailed;
  }
  const bool progress = isatty(STDERR_FILENO);
  const bool testPage = options.pages.empty();
  vxprint::TestPageImages testImages;
  const size_t pages = testPage ? 1 : options.pages.size();
  bool ok = true;
  int exitCode = kExitFailed;
  for (size_t i = 0; i < pages && ok; ++i) {
    if (progress) fprintf(stderr, "\rvxprint: page %zu of %zu", i + 1, pages);
    vxprint::PageImageFile file;
    if (!testPage && !file.Open(options.pages[i], error)) {
      if (progress) fputc('\n', stderr);
      fprintf(stderr, "vxprint: %s\n", error.c_str());
      exitCode = kExitUsage;
      ok = false;
      break;
    }
    error.clear();
    vxharness::PrintHarness::DrawPage draw = [&](SURFOBJ* so, POINTL origin) {
      if (testPage)
        return vxprint::DrawTestPage(calls, so, SIZEL{(LONG)h.gdi.ulHorzRes, (LONG)h.gdi.ulVertRes}, origin,
                                     &testImages);
      return vxprint::DrawPageFile(calls, so, file, band, origin, error);
    };
    if (!h.PrintPage(draw)) {
      if (progress) fputc('\n', stderr);
      if (!error.empty()) {
        // The page's file was cut short while it was drawn: the job is
        // dropped as for a page that could not be read at all.
        fprintf(stderr, "vxprint: %s\n", error.c_str());
        exitCode = kExitUsage;
      } else {
        fprintf(stderr, "vxprint: the driver failed page %zu (error %u)\n", i + 1, GetLastError());
      }
      ok = false;
    }
  }
  if (progress && ok) fputc('\n', stderr);
  // A page that could not be read ends the job as an abort: nothing is written.
  if (exitCode == kExitUsage) {
    h.EndDoc(ED_ABORTDOC);
  } else if (!h.EndDoc() && ok) {
    fprintf(stderr, "vxprint: the driver failed the end of the job (error %u)\n", GetLastError());
    ok = false;
  }
  h.DisableSurface();
  h.DisablePdev();
  h.CloseDocument();
  if (!ok) return exitCode;

  size_t bytes = 0;
  if (!WriteWhole(options.output, h, bytes, error)) {
    fprintf(stderr, "vxprint: %s\n", error.c_str());
    return kExitFailed;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("vxprint: %zu page%s, %zu bytes, %.2f s -> %s\n", pages, pages == 1 ? "" : "s", bytes, seconds,
         options.output.c_str());
  return 0;
}
