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

// Writes `bytes` to a temporary file in OUT's folder and renames it to OUT.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    error = "cannot create a file beside " + path + ": " + strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (size_t)n;
  }
  bool ok = done == bytes.size() && fchmod(fd, 0644) == 0;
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
  std::vector<vxprint::GrayImage> images(options.pages.size());
  for (size_t i = 0; i < options.pages.size(); ++i)
    if (!vxprint::LoadPageImage(options.pages[i], images[i], error)) {
      fprintf(stderr, "vxprint: %s\n", error.c_str());
      return kExitUsage;
    }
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
  vxprint::DrawCalls calls;
  calls.copyBits = h.Fn<decltype(calls.copyBits)>(INDEX_DrvCopyBits);
  calls.bitBlt = h.Fn<decltype(calls.bitBlt)>(INDEX_DrvBitBlt);
  calls.lineTo = h.Fn<decltype(calls.lineTo)>(INDEX_DrvLineTo);
  calls.textOut = h.Fn<decltype(calls.textOut)>(INDEX_DrvTextOut);

  if (!h.OpenDocument(u"vxprint") || !h.EnablePdev(&devmode.dmPublic) || !h.EnableSurface() || !h.StartDoc()) {
    fprintf(stderr, "vxprint: the driver did not start the job (error %u)\n", GetLastError());
    return kExitFailed;
  }
  const bool progress = isatty(STDERR_FILENO);
  const size_t pages = images.empty() ? 1 : images.size();
  bool ok = true;
  for (size_t i = 0; i < pages && ok; ++i) {
    if (progress) fprintf(stderr, "\rvxprint: page %zu of %zu", i + 1, pages);
    vxharness::PrintHarness::DrawPage draw = [&](SURFOBJ* so, POINTL origin) {
      if (images.empty()) return vxprint::DrawTestPage(calls, so, SIZEL{(LONG)h.gdi.ulHorzRes, (LONG)h.gdi.ulVertRes}, origin);
      return vxprint::DrawPageImage(calls, so, images[i], origin);
    };
    if (!h.PrintPage(draw)) {
      if (progress) fputc('\n', stderr);
      fprintf(stderr, "vxprint: the driver failed page %zu (error %u)\n", i + 1, GetLastError());
      ok = false;
    }
  }
  if (progress && ok) fputc('\n', stderr);
  if (!h.EndDoc() && ok) {
    fprintf(stderr, "vxprint: the driver failed the end of the job (error %u)\n", GetLastError());
    ok = false;
  }
  h.DisableSurface();
  h.DisablePdev();
  h.CloseDocument();
  if (!ok) return kExitFailed;

  const std::vector<uint8_t> bytes = h.JobBytes();
  if (!WriteWhole(options.output, bytes, error)) {
    fprintf(stderr, "vxprint: %s\n", error.c_str());
    return kExitFailed;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("vxprint: %zu page%s, %zu bytes, %.2f s -> %s\n", pages, pages == 1 ? "" : "s", bytes.size(), seconds,
         options.output.c_str());
  return 0;
}
