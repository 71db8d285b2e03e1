// Watermarks and overlays on real jobs: printed through the print tool,
// decoded with the job reader, and each page compared with the same job
// printed without the watermark.
#include <gtest/gtest.h>
#include <plat/machine.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../../driver/render/tests/bmp_files.h"
#include "job_stream.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using tooltest::ReadFile;
using tooltest::RunTool;
using tooltest::WriteFile;

constexpr int kImageWidth = 2000, kImageHeight = 3000;
// Image pixels land one to one from the page's top left, so these image rows also serve as page
// rows in the density checks.
constexpr int kBandTop = 300, kBandBottom = 900;  // rows of gray 100 content on the pages

// Every print here reuses page.pgm and job.prn in this one directory, so tests sharing a machine
// root must not run at the same time.
std::string Dir() {
  std::string d = plat::MachineRoot() + "/vxprint-watermark";
  fs::create_directories(d);
  return d;
}

// `count` pages, white but for a band of gray 100 across the page; quoted paths.
std::string Pages(int count) {
  std::string head = "P5\n" + std::to_string(kImageWidth) + " " + std::to_string(kImageHeight) + "\n255\n";
  Bytes pgm(head.begin(), head.end());
  const size_t start = pgm.size();
  pgm.resize(start + (size_t)kImageWidth * kImageHeight, 255);
  std::fill(pgm.begin() + (std::ptrdiff_t)(start + (size_t)kBandTop * kImageWidth),
            pgm.begin() + (std::ptrdiff_t)(start + (size_t)kBandBottom * kImageWidth), 100);
  const std::string path = Dir() + "/page.pgm";
  WriteFile(path, pgm);
  std::string args;
  // The same file is named `count` times, so all pages of a job are equal and any difference
  // between them comes from the driver. The leading space lets the result follow the options
  // directly.
  for (int i = 0; i < count; ++i) args += " '" + path + "'";
  return args;
}

struct Page {
  int width = 0, height = 0;
  Bytes bits;  // rows of 1 bit per pixel, 1 = toner
  // Rows are padded to whole bytes and the leftmost pixel is the top bit: at width 2000 a row
  // takes 250 bytes, so pixel (10, 1) is bit 5 of byte 251. There is no range check; x and y must
  // lie on the page.
  bool Toner(int x, int y) const { return (bits[(size_t)y * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1; }
  // Share of toner pixels, 0 to 1, in a box whose right and bottom edges are excluded. The box
  // must not be empty, as its area is the divisor.
  double Density(int x0, int y0, int x1, int y1) const {
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Toner(x, y);
    return (double)n / ((double)(x1 - x0) * (y1 - y0));
  }
};

// Returns the printed sides, which can be fewer than `pages` (four-up) or more (poster). Checks
// are EXPECT because gtest's ASSERT needs a void function, so callers check the size themselves.
// The next call overwrites job.prn, but the result is already decoded in memory.
std::vector<Page> Print(const std::string& options, int pages) {
  const std::string out = Dir() + "/job.prn";
  auto r = RunTool(std::string(VX_VXPRINT) + " --paper A6 " + options + Pages(pages) + " -o '" + out + "'");
  EXPECT_EQ(r.code, 0) << r.out;
  auto report = vxdecode::ParseJobStream(ReadFile(out));
  EXPECT_TRUE(report.errors.empty());
  std::vector<Page> decoded;
  for (const auto& coded : report.pages) {
    Page p;
    std::string error;
    EXPECT_TRUE(vxdecode::DecodePage(coded, report.form, p.bits, error)) << error;
    // Toner reads one bit per pixel, and only at that depth is bitsPerRow also the width in
    // pixels.
    EXPECT_EQ(coded.bitsPerPixel, 1u);
    p.width = (int)coded.bitsPerRow;
    p.height = (int)coded.rows;
    decoded.push_back(std::move(p));
  }
  return decoded;
}

// The pixels that differ between two pages: count, centre and main axis
// (degrees counter-clockwise), within a box of the page.
struct Diff {
  double count = 0, cx = 0, cy = 0, angle = 0;
};
// Sums the coordinates of the differing pixels and their products; the means give the centre, and
// the covariances give the direction in which the pixels spread most. Both pages must cover the
// box.
Diff DiffOf(const Page& a, const Page& b, int x0, int y0, int x1, int y1) {
  Diff d;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (a.Toner(x, y) != b.Toner(x, y)) d.count += 1, sx += x, sy += y, sxx += (double)x * x, syy += (double)y * y, sxy += (double)x * y;
  // Equal pages would divide by zero below; they give a count of 0 instead.
  if (!d.count) return d;
  d.cx = sx / d.count, d.cy = sy / d.count;
  const double vxx = sxx / d.count - d.cx * d.cx, vyy = syy / d.count - d.cy * d.cy, vxy = sxy / d.count - d.cx * d.cy;
  // The minus sign is there because y grows downwards. A stroke rising to the right at 45 degrees
  // has vxx = vyy and vxy < 0, so atan2 gives -90 and the angle is +45. Results stay within -90 to
  // 90, as an axis has no front or back.
  d.angle = -0.5 * std::atan2(2 * vxy, vxx - vyy) * 180 / M_PI;
  return d;
}
Diff DiffOf(const Page& a, const Page& b) { return DiffOf(a, b, 0, 0, a.width, a.height); }

std::string Text(int angle) {
  return " --set WatermarkData.Type=1 --set WatermarkData.Text=DRAFT --set WatermarkData.FontName=Arial"
         " --set WatermarkData.FontSize=72 --set WatermarkData.Position=5 --set WatermarkData.Angle=" +
         std::to_string(angle);
}

TEST(VxprintWatermark, TextLiesOnItsAnchorAtItsAngle) {
  const auto plain = Print("", 1);
  ASSERT_EQ(plain.size(), 1u);
  const Page& p = plain[0];
  for (int angle : {0, 45, -30}) {
    const auto marked = Print(Text(angle), 1);
    ASSERT_EQ(marked.size(), 1u);
    const Diff d = DiffOf(p, marked[0]);
    // Centre and angle mean something only when enough pixels differ; a missing watermark would
    // give 0 here.
    EXPECT_GT(d.count, 20000) << angle;
    EXPECT_NEAR(d.cx, p.width / 2.0, 150) << angle;
    EXPECT_NEAR(d.cy, p.height / 2.0, 150) << angle;
    EXPECT_NEAR(d.angle, angle, 5) << angle;
  }
  // Placed at 30 %, 70 %, darker with each darkness step.
  double last = 0;
  for (int darkness = 0; darkness <= 4; ++darkness) {
    // Text already sets Position=5, so this relies on the later --set for the same field winning.
    const auto marked = Print(Text(0) + " --set WatermarkData.Position=1 --set WatermarkData.PositionX=30"
                                        " --set WatermarkData.PositionY=70 --set WatermarkData.Darkness=" +
                                  std::to_string(darkness), 1);
    const Diff d = DiffOf(p, marked[0]);
    EXPECT_NEAR(d.cx, p.width * 0.3, 150) << darkness;
    EXPECT_NEAR(d.cy, p.height * 0.7, 150) << darkness;
    // `last` starts at 0, so even the lowest darkness must leave a mark.
    EXPECT_GT(d.count, last) << darkness;
    last = d.count;
  }
}

TEST(VxprintWatermark, FirstPageOnlyFourUpAndLandscape) {
  const auto plain = Print("", 2);
  const auto first = Print(Text(0) + " --set FirstPageOnly=1", 2);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_GT(DiffOf(plain[0], first[0]).count, 20000);
  EXPECT_TRUE(plain[1].bits == first[1].bits);

  // A poster counts each band as a logical page: the first band only.
  const auto poster = Print("--set MultipleUp=22", 1), posterMarked = Print("--set MultipleUp=22 --set FirstPageOnly=1" + Text(0), 1);
  ASSERT_EQ(posterMarked.size(), poster.size());
  // With a single band, the last one would also be the first and the check on it below would
  // contradict the marked band.
  ASSERT_GT(poster.size(), 1u);
  size_t changed = 0;
  for (size_t i = 0; i < poster.size(); ++i) changed += poster[i].bits != posterMarked[i].bits;
  EXPECT_EQ(changed, 1u);
  EXPECT_TRUE(poster.back().bits == posterMarked.back().bits);

  // Four pages to a sheet: one watermark in each cell, on its centre.
  const auto plain4 = Print("--nup 4", 4), marked4 = Print("--nup 4" + Text(0), 4);
  ASSERT_EQ(marked4.size(), 1u);
  const Page& s = plain4[0];
  for (int cell = 0; cell < 4; ++cell) {
    // Cells count row by row: cell 2 starts at x 0 and half the height. Only differences inside
    // the cell are measured, so a mark spilling over from a neighbour would pull the centre away.
    const int x0 = (cell % 2) * s.width / 2, y0 = (cell / 2) * s.height / 2;
    const Diff d = DiffOf(s, marked4[0], x0, y0, x0 + s.width / 2, y0 + s.height / 2);
    EXPECT_GT(d.count, 5000) << cell;
    EXPECT_NEAR(d.cx, x0 + s.width / 4.0, 120) << cell;
    EXPECT_NEAR(d.cy, y0 + s.height / 4.0, 120) << cell;
  }

  // Landscape: the second of two equal pages comes out as the first.
  const auto land = Print("--orientation landscape" + Text(20), 2);
  ASSERT_EQ(land.size(), 2u);
  // Anything the first page leaves behind in the driver, such as a turned or shifted watermark,
  // would show up as a difference here.
  EXPECT_TRUE(land[0].bits == land[1].bits);
  EXPECT_GT(DiffOf(Print("--orientation landscape", 1)[0], land[0]).count, 20000);
}

TEST(VxprintWatermark, OverlaysShowTheirGrayInWhiteAreas) {
  const auto plain = Print("", 1);
  const Page& p = plain[0];
  // Left half gray 64, right half white; the file lies on drive C.
  const std::string folder = plat::MachineRoot() + "/c/forms";
  fs::create_directories(folder);
  const struct {
    int bits;
    bool core;
  } cases[] = {{1, false}, {4, false}, {8, false}, {24, false}, {24, true}};
  for (const auto& c : cases) {
    // A 4-bit gray ramp steps by 255 / 15 = 17, and 68 is 4 x 17; one bit has only black and
    // white, so black is used.
    const uint8_t left = c.bits == 1 ? 0 : 68;  // a gray every depth's ramp holds
    WriteFile(folder + "/logo.bmp",
              rendertest::MakeBmp(c.bits, 40, 30, c.core, [&](int x, int) { return x < 20 ? left : (uint8_t)255; }));
    for (bool transparent : {false, true}) {
      SCOPED_TRACE(std::to_string(c.bits) + (c.core ? " core" : "") + (transparent ? " transparent" : ""));
      // Each separator is two backslashes in the string, because the argument is unquoted and a
      // shell turns each pair into one.
      const auto marked = Print(std::string(" --set WatermarkData.Type=2 --set WatermarkData.BitmapPath=C:\\\\forms\\\\logo.bmp"
                                            " --set WatermarkData.Transparent=") + (transparent ? "1" : "0"), 1);
      ASSERT_EQ(marked.size(), 1u);
      const Page& m = marked[0];
      // White area below the content: the overlay's gray, as dot density.
      const int y0 = p.height * 3 / 5, y1 = p.height * 4 / 5;
      // Gray 68 should give a density of 1 - 68 / 255 = 0.73, and black 1. The box spans 10 to 40
      // % of the width, clear of the edge between the halves at 50 %.
      EXPECT_NEAR(m.Density(p.width / 10, y0, p.width * 4 / 10, y1), 1 - left / 255.0, 0.08);
      EXPECT_NEAR(m.Density(p.width * 6 / 10, y0, p.width * 9 / 10, y1), p.Density(p.width * 6 / 10, y0, p.width * 9 / 10, y1), 0.01);
      // The content band under the dark half: kept, or lightened by the blend.
      const int b0 = kBandTop + 50, b1 = kBandBottom - 50;
      const double before = p.Density(p.width / 10, b0, p.width * 4 / 10, b1);
      const double after = m.Density(p.width / 10, b0, p.width * 4 / 10, b1);
      // The required drop of 0.2 is far beyond the 0.01 allowed otherwise, so neither mode can
      // pass for the other.
      if (transparent)
        EXPECT_LT(after, before - 0.2);
      else
        EXPECT_NEAR(after, before, 0.01);
    }
  }
}

TEST(VxprintWatermark, FailuresPrintThePageAsWithout) {
  const auto plain = Print("", 1);
  const std::string folder = plat::MachineRoot() + "/c/forms";
  fs::create_directories(folder);
  Bytes shortFile = rendertest::MakeBmp(24, 8, 8, false, [](int, int) { return 0; });
  // Bytes 2 to 5 of a BMP hold the file size; declaring one byte less than the real length makes
  // the header disagree with the file.
  const uint32_t lie = (uint32_t)shortFile.size() - 1;
  memcpy(&shortFile[2], &lie, 4);
  WriteFile(folder + "/short.bmp", shortFile);
  // An absent file, a wrong size field and a network path. Print also expects exit code 0, so a
  // bad overlay must not fail the job.
  for (const char* path : {"C:\\\\forms\\\\missing.bmp", "C:\\\\forms\\\\short.bmp", "\\\\\\\\host\\\\forms\\\\logo.bmp"}) {
    const auto marked = Print(std::string(" --set WatermarkData.Type=2 --set WatermarkData.BitmapPath=") + path, 1);
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_TRUE(marked[0].bits == plain[0].bits) << path;
  }
}

}  // namespace
