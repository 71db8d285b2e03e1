// The print tool and the job reader as programs, and the whole path from a
// page image to the printer's bytes: every JBIG image of the output decoded
// by jbgtopbm (JBIG-KIT's own decoder program) and compared bit for bit with
// the halftone screen applied to the page.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "job_options.h"
#include "job_stream.h"
#include "tool_run.h"
#include "page_draw.h"
#include "page_image.h"
#include "print_harness.h"
#include "screen.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A4 portrait at 600 dpi: the printable area the driver draws and sends.
constexpr int kA4Width = 4736, kA4Height = 6784;

using tooltest::FromFirstPage;
using tooltest::ReadFile;
using tooltest::RunTool;
using tooltest::ToolRun;
using tooltest::WriteFile;

std::string Dir() {
  std::string d = plat::MachineRoot() + "/vxprint";
  fs::create_directories(d);
  return d;
}

Bytes Pgm(int w, int h, const std::vector<BYTE>& pixels) {
  std::string head = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  Bytes b(head.begin(), head.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST(VxprintTool, RefusesBadCommandLinesAndLeavesTheOutputAlone) {
  const std::string dir = Dir(), out = dir + "/kept.prn";
  WriteFile(out, Bytes{'o', 'l', 'd'});
  WriteFile(dir + "/bad.pgm", Bytes{'P', '5', '\n', '9'});
  WriteFile(dir + "/good.pgm", Pgm(16, 16, std::vector<BYTE>(256, 0)));
  WriteFile(dir + "/short.pgm", Pgm(100, 100, std::vector<BYTE>(10, 0)));
  const struct {
    std::string args, message;
  } cases[] = {
      {"--colour", "unknown option: --colour"},
      {"--duplex both", "--duplex takes"},
      {"--set NoSuchField=1", "unknown private field: NoSuchField"},
      {"'" + dir + "/missing.pgm'", "cannot read"},
      {"'" + dir + "/bad.pgm'", "bad image size"},
      // Every page is checked before the first is printed.
      {"'" + dir + "/good.pgm' '" + dir + "/short.pgm'", "image data is shorter than 100 x 100 pixels"},
  };
  for (const auto& c : cases) {
    ToolRun r = RunTool(std::string(VX_VXPRINT) + " " + c.args + " -o '" + out + "'");
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
  EXPECT_EQ(ReadFile(out), (Bytes{'o', 'l', 'd'}));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find("kept.prn."), std::string::npos) << e.path();
}

// Decodes one JBIG image with jbgtopbm; the PBM's bits, or empty.
Bytes JbgToPbm(const Bytes& bie, uint32_t& width, uint32_t& rows) {
  const std::string dir = Dir(), jbg = dir + "/stripe.jbg", pbm = dir + "/stripe.pbm";
  WriteFile(jbg, bie);
  fs::remove(pbm);
  if (system(("jbgtopbm '" + jbg + "' '" + pbm + "'").c_str()) != 0) return {};
  std::ifstream in(pbm, std::ios::binary);
  std::string magic;
  in >> magic >> width >> rows;
  in.get();
  if (magic != "P4") return {};
  Bytes bits((size_t)(width + 7) / 8 * rows);
  in.read(reinterpret_cast<char*>(bits.data()), (std::streamsize)bits.size());
  return bits;
}

// The page's bits as the printer must get them: the image at the top left
// of a white printable area, screened.
Bytes ScreenedPage(const vxprint::GrayImage& image, int width, int height, SHORT quality) {
  std::vector<BYTE> gray((size_t)width * height, 255);
  for (int y = 0; y < std::min(image.height, height); ++y)
    memcpy(&gray[(size_t)y * width], &image.pixels[(size_t)y * image.width], std::min(image.width, width));
  Bytes out(ScreenOutputBytes(width, height, quality));
  EXPECT_EQ(ScreenPage(gray.data(), width, height, out.data(), quality), out.size());
  return out;
}

// Every image of every page decoded by jbgtopbm and joined.
std::vector<Bytes> DecodeWithJbgToPbm(const vxdecode::JobReport& report) {
  std::vector<Bytes> pages;
  for (const auto& page : report.pages) {
    Bytes joined;
    for (const auto& bie : page.images) {
      uint32_t w = 0, h = 0;
      Bytes bits = JbgToPbm(bie, w, h);
      EXPECT_EQ(w, page.bitsPerRow);
      joined.insert(joined.end(), bits.begin(), bits.end());
    }
    pages.push_back(joined);
  }
  return pages;
}

TEST(VxprintEndToEnd, PgmPageIsScreenedAndCodedBitForBit) {
  // A photo-like page larger than the printable area on the right, shorter
  // at the bottom: the overflow is cut off, the rest stays white.
  vxprint::GrayImage image;
  image.width = kA4Width + 300;
  image.height = 5000;
  image.pixels.resize((size_t)image.width * image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.pixels[(size_t)y * image.width + x] = (BYTE)((x / 7 + y / 5 + ((x * 31 + y * 17) % 23)) & 0xFF);
  const std::string dir = Dir(), page = dir + "/photo.pgm";
  WriteFile(page, Pgm(image.width, image.height, image.pixels));
  for (SHORT quality : {600, 1200}) {
    SCOPED_TRACE(quality);
    const std::string out = dir + "/photo-" + std::to_string(quality) + ".prn";
    ToolRun r = RunTool(std::string(VX_VXPRINT) + " --quality " + std::to_string(quality) + " '" + page + "' -o '" +
                    out + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("vxprint: 1 page, "), std::string::npos) << r.out;
    auto report = vxdecode::ParseJobStream(ReadFile(out));
    ASSERT_TRUE(report.errors.empty()) << report.errors[0];
    ASSERT_EQ(report.pages.size(), 1u);
    EXPECT_EQ(report.pages[0].images.size(), (size_t)(kA4Height + 511) / 512);
    auto decoded = DecodeWithJbgToPbm(report);
    EXPECT_TRUE(decoded[0] == ScreenedPage(image, kA4Width, kA4Height, quality));
  }
}

// Every page file of the page reader's fuzz corpus (its seeds and the
// inputs that once broke it) through the tool itself, on A6 to keep runs
// short: a page the reader reads prints as a job of one page that reads
// back, a page it refuses ends the tool with exit code 2 and no output file.
TEST(VxprintEndToEnd, PagesOfTheReaderCorpusPrintOrAreRefused) {
  const std::string out = Dir() + "/corpus.prn";
  std::vector<fs::path> pages;
  for (const auto& e : fs::directory_iterator(VX_PAGE_IMAGE_CORPUS))
    if (e.is_regular_file()) pages.push_back(e.path());
  ASSERT_FALSE(pages.empty()) << VX_PAGE_IMAGE_CORPUS;
  for (const fs::path& page : pages) {
    SCOPED_TRACE(page.filename().string());
    vxprint::GrayImage image;
    std::string error;
    const bool read = vxprint::LoadPageImage(page.string(), image, error);
    fs::remove(out);
    ToolRun r = RunTool(std::string(VX_VXPRINT) + " --paper A6 '" + page.string() + "' -o '" + out + "'");
    if (read) {
      ASSERT_EQ(r.code, 0) << r.out;
      auto report = vxdecode::ParseJobStream(ReadFile(out));
      EXPECT_TRUE(report.errors.empty()) << report.errors[0];
      EXPECT_EQ(report.pages.size(), 1u);
    } else {
      EXPECT_EQ(r.code, 2) << r.out;
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

// The built-in page drawn by the engine itself on a plain bitmap is what the
// driver must send, screened.
TEST(VxprintEndToEnd, BuiltInPageIsScreenedAndCodedBitForBit) {
  vxprint::GrayImage page;
  page.width = kA4Width;
  page.height = kA4Height;
  page.pixels.assign((size_t)kA4Width * kA4Height, 255);
  HBITMAP bitmap = EngCreateBitmap(SIZEL{kA4Width, kA4Height}, kA4Width, BMF_8BPP, BMF_TOPDOWN, page.pixels.data());
  ASSERT_NE(bitmap, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  ASSERT_NE(so, nullptr);
  ASSERT_TRUE(vxprint::DrawTestPage(vxprint::EngineDrawCalls(), so, SIZEL{kA4Width, kA4Height}, POINTL{0, 0}));
  EngUnlockSurface(so);
  EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
  size_t dark = 0;
  for (BYTE v : page.pixels) dark += v < 128;
  EXPECT_GT(dark, (size_t)kA4Width * 100);  // the page has content

  for (SHORT quality : {600, 1200}) {
    SCOPED_TRACE(quality);
    const std::string out = Dir() + "/builtin-" + std::to_string(quality) + ".prn";
    ToolRun r = RunTool(std::string(VX_VXPRINT) + " --quality " + std::to_string(quality) + " -o '" + out + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    auto report = vxdecode::ParseJobStream(ReadFile(out));
    ASSERT_TRUE(report.errors.empty()) << report.errors[0];
    ASSERT_EQ(report.pages.size(), 1u);
    EXPECT_TRUE(DecodeWithJbgToPbm(report)[0] == ScreenedPage(page, kA4Width, kA4Height, quality));
  }
}

// A photo-like page of an awkward size prints at both qualities into a job
// whose every stripe JBIG-KIT decodes, and prints the same bytes again.
TEST(VxprintEndToEnd, AnAwkwardPhotoPagePrintsTheSameDecodableJobEachTime) {
  std::vector<BYTE> pixels((size_t)1999 * 3001);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (BYTE)((i % 1999) / 9 + (i / 1999) / 13 + (i * 7919) % 31);
  const std::string dir = Dir(), photo = dir + "/awkward.pgm";
  WriteFile(photo, Pgm(1999, 3001, pixels));
  for (SHORT quality : {600, 1200}) {
    SCOPED_TRACE(quality);
    std::vector<Bytes> files;
    for (int run = 0; run < 2; ++run) {
      const std::string out = dir + "/awkward-" + std::to_string(run) + ".prn";
      ToolRun r = RunTool(std::string(VX_VXPRINT) + " --quality " + std::to_string(quality) + " '" + photo +
                          "' -o '" + out + "'");
      ASSERT_EQ(r.code, 0) << r.out;
      Bytes job = ReadFile(out);
      auto report = vxdecode::ParseJobStream(job);
      ASSERT_TRUE(report.errors.empty()) << report.errors[0];
      ASSERT_EQ(report.pages.size(), 1u);
      ASSERT_EQ(DecodeWithJbgToPbm(report).size(), 1u);
      files.push_back(FromFirstPage(job));
    }
    ASSERT_GT(files[0].size(), 1000u);
    EXPECT_TRUE(files[0] == files[1]);
  }
}

// A page file drawn a band of rows at a time lands where the whole image
// does, on a whole page and on bands of a banding surface at their origins
// (the image wider than the page and cut at its bottom).
TEST(VxprintPageFile, DrawnInBandsAsTheWholeImage) {
  vxprint::GrayImage image;
  image.width = 700;
  image.height = 1000;
  image.pixels.resize((size_t)image.width * image.height);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = (BYTE)(i * 2654435761u >> 13);
  const std::string path = Dir() + "/bands.pgm";
  WriteFile(path, Pgm(image.width, image.height, image.pixels));
  vxprint::PageImageFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path, error)) << error;
  std::vector<BYTE> band;
  const struct {
    SIZEL target;
    POINTL origin;
  } cases[] = {{{640, 1200}, {0, 0}}, {{640, 333}, {0, 0}}, {{640, 333}, {0, 666}}, {{640, 333}, {0, 999}},
               {{640, 333}, {0, 1332}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.target.cy) + " rows at " + std::to_string(c.origin.y));
    std::vector<BYTE> whole((size_t)c.target.cx * c.target.cy, 255), banded = whole;
    for (std::vector<BYTE>* bits : {&whole, &banded}) {
      HBITMAP bitmap = EngCreateBitmap(c.target, c.target.cx, BMF_8BPP, BMF_TOPDOWN, bits->data());
      SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
      ASSERT_NE(so, nullptr);
      EXPECT_TRUE(bits == &whole ? vxprint::DrawPageImage(vxprint::EngineDrawCalls(), so, image, c.origin)
                                 : vxprint::DrawPageFile(vxprint::EngineDrawCalls(), so, file, band, c.origin, error))
          << error;
      EngUnlockSurface(so);
      EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
    }
    EXPECT_TRUE(whole == banded);
  }
}

// A page file cut short by another program after the tool opened it fails
// the page with a message naming the lost rows, never a crash, and the job
// dropped at that page holds no page.
TEST(VxprintPageFile, FileCutShortWhilePrintingFailsThePage) {
  const std::string path = Dir() + "/cut.pgm";
  WriteFile(path, Pgm(kA4Width, 3000, std::vector<BYTE>((size_t)kA4Width * 3000, 40)));
  vxprint::PageImageFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path, error)) << error;
  fs::resize_file(path, fs::file_size(path) - (size_t)kA4Width * 2000);

  vxharness::PrintHarness h;
  const std::u16string driver = u"VX ZX5531B7 Series";
  ASSERT_TRUE(h.SetUpPrinter(driver, driver, VX_RENDER_DLL, VX_JOBCMD_C, VX_JOBCMD_M));
  ASSERT_TRUE(h.LoadDriver());
  vxprint::JobOptions options;
  DriverDevmode dm;
  ASSERT_TRUE(vxprint::BuildJobDevmode(options, dm, error));
  vxprint::DrawCalls calls;
  calls.copyBits = h.Fn<decltype(calls.copyBits)>(INDEX_DrvCopyBits);
  ASSERT_TRUE(h.OpenDocument(u"cut", &dm.dmPublic) && h.EnablePdev(&dm.dmPublic) && h.EnableSurface() && h.StartDoc());
  std::vector<BYTE> band;
  error.clear();
  EXPECT_FALSE(h.PrintPage([&](SURFOBJ* so, POINTL origin) {
    return vxprint::DrawPageFile(calls, so, file, band, origin, error);
  }));
  EXPECT_NE(error.find("the file ends before row"), std::string::npos) << error;
  EXPECT_NE(error.find("of 3000"), std::string::npos) << error;
  EXPECT_TRUE(h.EndDoc(ED_ABORTDOC));
  h.DisableSurface();
  h.DisablePdev();
  h.CloseDocument();
  EXPECT_TRUE(vxdecode::ParseJobStream(h.JobBytes()).pages.empty());
}

// A job without drawing on the real modules: both stream forms read back
// sound and decode to white pages.
TEST(VxdecodeTool, ReadsBothStreamFormsOfTheRealModules) {
  for (const char16_t* driver : {u"VX ZX5531B7 Series", u"Other Printer Series"}) {
    vxharness::PrintHarness h;
    ASSERT_TRUE(h.SetUpPrinter(driver, driver, VX_RENDER_DLL, VX_JOBCMD_C, VX_JOBCMD_M));
    ASSERT_TRUE(h.LoadDriver());
    vxprint::JobOptions options;
    options.quality = 1200;
    DriverDevmode dm;
    std::string error;
    ASSERT_TRUE(vxprint::BuildJobDevmode(options, dm, error));
    ASSERT_TRUE(h.RunJob(&dm.dmPublic, 2));
    const std::string out = Dir() + "/white.prn", pages = Dir() + "/white";
    WriteFile(out, h.JobBytes());
    ToolRun r = RunTool(std::string(VX_VXDECODE) + " '" + out + "' --pages '" + pages + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    const bool pl = driver[0] == u'V';
    EXPECT_NE(r.out.find(pl ? "vxdecode: PL stream" : "vxdecode: JZJZ stream"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 pages, 0 paper turns, all checks passed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("page 2: 4736 x 6784 pixels, 2 bits, " + std::string(pl ? "14 images" : "1 image") +
                         ", 0 toner bits"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::exists(pages + "/page-002.png"));
    // "P4\n9472 6784\n" and the bits.
    EXPECT_EQ(fs::file_size(pages + "/page-001.pbm"), 13u + 9472 / 8 * 6784);
  }
}

}  // namespace
