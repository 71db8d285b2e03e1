// Whole jobs through the print tool: collated copies, reverse order, manual
// duplex and four pages to a sheet, in both stream forms. Every page of the
// job carries a black bar at a height of its own, so the decoded sheets say
// which page each is, whether it was turned for the back of the paper and
// where on a shared sheet it landed.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "job_stream.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A4 portrait at 600 dpi: the printable area the driver draws and sends.
constexpr int kSheetWidth = 4736, kSheetHeight = 6784;

// The page images: white, with page k's bar at x 300..1299 and
// y 400 + 600 (k - 1) for 300 rows.
constexpr int kImageWidth = 1600, kImageHeight = 3400;
constexpr int kBarLeft = 300, kBarWidth = 1000, kBarTop = 400, kBarStep = 600, kBarHeight = 300;

using tooltest::JobDigest;
using tooltest::ReadFile;
using tooltest::RunTool;
using tooltest::ToolRun;
using tooltest::WriteFile;

std::string Dir() {
  std::string d = plat::MachineRoot() + "/vxprint-jobs";
  fs::create_directories(d);
  return d;
}

// Writes the marked pages 1..count as PGM files; their paths, quoted. With
// `half`, the pages as an application draws them on a logical page of half
// the resolution (300 dpi on a 4-up sheet): every length halved.
std::string MarkedPages(int count, bool half = false) {
  const int d = half ? 2 : 1, width = kImageWidth / d, height = kImageHeight / d;
  std::string args;
  for (int k = 1; k <= count; ++k) {
    std::string head = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes pgm(head.begin(), head.end());
    const size_t start = pgm.size();
    pgm.resize(start + (size_t)width * height, 255);
    const int top = (kBarTop + kBarStep * (k - 1)) / d;
    for (int y = top; y < top + kBarHeight / d; ++y)
      std::fill_n(pgm.begin() + (std::ptrdiff_t)(start + (size_t)y * width + kBarLeft / d), kBarWidth / d, 0);
    const std::string path = Dir() + "/page-" + std::to_string(k) + ".pgm";
    WriteFile(path, pgm);
    args += " '" + path + "'";
  }
  return args;
}

// A bar as found on a decoded sheet: its centre and size in pixels.
struct Bar {
  int x, y, width, height;
};

// Where page k's bar lands: as drawn, turned half round for the back of the
// paper, or reduced to half into one of the four quarters of a 4-up sheet
// (0 top left, 1 top right, 2 bottom left, 3 bottom right).
Bar Straight(int k) {
  return {kBarLeft + kBarWidth / 2, kBarTop + kBarStep * (k - 1) + kBarHeight / 2, kBarWidth, kBarHeight};
}
Bar Turned(int k) {
  Bar b = Straight(k);
  return {kSheetWidth - b.x, kSheetHeight - b.y, b.width, b.height};
}
Bar Quarter(int k, int quarter) {
  Bar b = Straight(k);
  return {(quarter % 2) * kSheetWidth / 2 + b.x / 2, (quarter / 2) * kSheetHeight / 2 + b.y / 2, b.width / 2,
          b.height / 2};
}

// The bars of a decoded sheet: 16-pixel blocks at least half toner, joined
// where they touch, each group's bounding box. Top to bottom, then left to
// right.
std::vector<Bar> FindBars(const Bytes& bitmap, uint32_t bitsPerRow, uint32_t rows, uint32_t bitsPerPixel) {
  constexpr int kBlock = 16;
  const int width = (int)(bitsPerRow / bitsPerPixel), height = (int)rows;
  const size_t rowBytes = (bitsPerRow + 7) / 8;
  const int bw = (width + kBlock - 1) / kBlock, bh = (height + kBlock - 1) / kBlock;
  std::vector<int> toner((size_t)bw * bh, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      bool ink = false;
      for (uint32_t b = 0; b < bitsPerPixel; ++b) {
        const size_t bit = (size_t)x * bitsPerPixel + b;
        ink = ink || (bitmap[(size_t)y * rowBytes + bit / 8] >> (7 - bit % 8) & 1);
      }
      toner[(size_t)(y / kBlock) * bw + x / kBlock] += ink;
    }
  std::vector<char> seen(toner.size(), 0);
  std::vector<Bar> bars;
  for (int start = 0; start < bw * bh; ++start) {
    if (seen[start] || toner[start] < kBlock * kBlock / 2) continue;
    int x0 = bw, x1 = -1, y0 = bh, y1 = -1;
    std::vector<int> stack{start};
    seen[start] = 1;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int bx = at % bw, by = at / bw;
      x0 = std::min(x0, bx), x1 = std::max(x1, bx), y0 = std::min(y0, by), y1 = std::max(y1, by);
      const int next[4][2] = {{bx - 1, by}, {bx + 1, by}, {bx, by - 1}, {bx, by + 1}};
      for (const auto& n : next) {
        if (n[0] < 0 || n[0] >= bw || n[1] < 0 || n[1] >= bh) continue;
        const int i = n[1] * bw + n[0];
        if (seen[i] || toner[i] < kBlock * kBlock / 2) continue;
        seen[i] = 1;
        stack.push_back(i);
      }
    }
    bars.push_back({(x0 + x1 + 1) * kBlock / 2, (y0 + y1 + 1) * kBlock / 2, (x1 - x0 + 1) * kBlock,
                    (y1 - y0 + 1) * kBlock});
  }
  return bars;
}

bool Near(const Bar& a, const Bar& b) {
  constexpr int kSlack = 24;
  return abs(a.x - b.x) <= kSlack && abs(a.y - b.y) <= kSlack && abs(a.width - b.width) <= 2 * kSlack &&
         abs(a.height - b.height) <= 2 * kSlack;
}

std::string Describe(const std::vector<Bar>& bars) {
  std::string s;
  for (const Bar& b : bars)
    s += " (" + std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
         std::to_string(b.height) + ")";
  return bars.empty() ? " none" : s;
}

// Decodes one page's images with jbgtopbm, JBIG-KIT's own decoder program,
// and joins their rows; empty when one does not decode.
Bytes JbgToPbm(const vxdecode::CodedPage& page) {
  const std::string dir = Dir(), jbg = dir + "/image.jbg", pbm = dir + "/image.pbm";
  Bytes joined;
  for (const auto& bie : page.images) {
    WriteFile(jbg, bie);
    fs::remove(pbm);
    if (system(("jbgtopbm '" + jbg + "' '" + pbm + "'").c_str()) != 0) return {};
    std::ifstream in(pbm, std::ios::binary);
    std::string magic;
    uint32_t width = 0, rows = 0;
    in >> magic >> width >> rows;
    in.get();
    if (magic != "P4" || width != page.bitsPerRow) return {};
    Bytes bits((size_t)(width + 7) / 8 * rows);
    in.read(reinterpret_cast<char*>(bits.data()), (std::streamsize)bits.size());
    joined.insert(joined.end(), bits.begin(), bits.end());
  }
  return joined;
}

// How many pages precede each paper turn of the job, in order.
std::vector<int> TurnsAfterPages(const vxdecode::JobReport& report) {
  std::vector<int> turns;
  int pages = 0;
  auto endsWith = [](const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  for (const auto& line : report.lines) {
    if (endsWith(line, "end of page")) ++pages;
    if (endsWith(line, "turn the paper over")) turns.push_back(pages);
  }
  return turns;
}

struct JobCase {
  const char* name;
  std::string options;
  int pages;
  bool halfPages;  // drawn for a logical page of half the resolution
  std::vector<std::vector<Bar>> sheets;  // each sheet's bars, in FindBars' order
  std::vector<int> turnsAfter;
};

// The digests (JobDigest) of the jobs' bytes in the PL and the JZJZ form, as
// the driver has always printed them: a change to how pages travel (buffers,
// threads, spooling) must leave every byte as it was.
struct KeptBytes {
  const char* name;
  uint64_t pl, jzjz;
};
const KeptBytes kKeptBytes[] = {
    {"collated copies", 0x33A8651F91B2B62Cull, 0x6FA0E4E4178CA523ull},
    {"reverse order", 0x1B4A2175DFA0FE3Eull, 0x85D0C85D0B7424ADull},
    {"manual duplex", 0x4925405920F77B5Cull, 0xEEDF77B4285D93F2ull},
    {"four up", 0xAA302576FC78ACB5ull, 0xF2CA6C66C5848714ull},
    {"one page", 0x8AF46C8B275DD137ull, 0xC688A1FAFEBE6A8Aull},
    {"two pages", 0xC24D1EBE38CE28C8ull, 0xC5115C3D86F925ADull},
    {"ten pages", 0x75D31395205BA13Eull, 0xA26A2F2AF502A421ull},
};

uint64_t KeptDigest(const std::string& name, bool pl) {
  for (const KeptBytes& k : kKeptBytes)
    if (name == k.name) return pl ? k.pl : k.jzjz;
  return 1;
}

std::string Hex(uint64_t v) {
  char text[24];
  snprintf(text, sizeof text, "0x%016llX", (unsigned long long)v);
  return text;
}

std::vector<JobCase> JobCases() {
  return {
      {"collated copies", "--copies 3 --collate", 3, false,
       {{Straight(1)}, {Straight(2)}, {Straight(3)}, {Straight(1)}, {Straight(2)}, {Straight(3)},
        {Straight(1)}, {Straight(2)}, {Straight(3)}},
       {}},
      {"reverse order", "--reverse", 4, false, {{Straight(4)}, {Straight(3)}, {Straight(2)}, {Straight(1)}}, {}},
      // Side one: the odd pages first to last. Side two after the turn: the
      // even pages last first, each turned for the back of its sheet, led by
      // the blank filler that backs page 5.
      {"manual duplex", "--duplex manual", 5, false,
       {{Straight(1)}, {Straight(3)}, {Straight(5)}, {}, {Turned(4)}, {Turned(2)}},
       {3}},
      // Four pages a sheet, row after row; the fifth starts a sheet of its
      // own. The logical page is half the sheet each way at 300 dpi.
      {"four up", "--nup 4", 5, true,
       {{Quarter(1, 0), Quarter(2, 1), Quarter(3, 2), Quarter(4, 3)}, {Quarter(5, 0)}},
       {}},
  };
}

TEST(VxprintJobs, SheetsComeOutInTheJobsOrderInBothStreamForms) {
  const std::string dir = Dir();
  for (const char* driver : {"VX ZX5531B7 Series", "Other Printer Series"}) {
    const bool pl = driver[0] == 'V';
    for (const JobCase& c : JobCases()) {
      SCOPED_TRACE(std::string(driver) + ": " + c.name);
      const std::string out = dir + "/job.prn";
      ToolRun r = RunTool(std::string(VX_VXPRINT) + " --driver '" + driver + "' " + c.options + MarkedPages(c.pages, c.halfPages) +
                          " -o '" + out + "'");
      ASSERT_EQ(r.code, 0) << r.out;

      const uint64_t digest = JobDigest(ReadFile(out));
      EXPECT_EQ(digest, KeptDigest(c.name, pl)) << Hex(digest);

      ToolRun d = RunTool(std::string(VX_VXDECODE) + " '" + out + "' --quiet");
      EXPECT_EQ(d.code, 0) << d.out;
      const std::string summary = std::to_string(c.sheets.size()) + " pages, " +
                                  std::to_string(c.turnsAfter.size()) + " paper turn" +
                                  (c.turnsAfter.size() == 1 ? "" : "s") + ", all checks passed";
      EXPECT_NE(d.out.find(std::string(pl ? "PL" : "JZJZ") + " stream"), std::string::npos) << d.out;
      EXPECT_NE(d.out.find(summary), std::string::npos) << d.out;

      auto report = vxdecode::ParseJobStream(ReadFile(out));
      ASSERT_TRUE(report.errors.empty()) << report.errors[0];
      EXPECT_TRUE(report.complete);
      EXPECT_EQ(TurnsAfterPages(report), c.turnsAfter);
      ASSERT_EQ(report.pages.size(), c.sheets.size());
      for (size_t i = 0; i < report.pages.size(); ++i) {
        const auto& page = report.pages[i];
        Bytes bitmap;
        std::string error;
        ASSERT_TRUE(vxdecode::DecodePage(page, report.form, bitmap, error)) << "sheet " << i + 1 << ": " << error;
        ASSERT_EQ(page.bitsPerRow / page.bitsPerPixel, (uint32_t)kSheetWidth);
        ASSERT_EQ(page.rows, (uint32_t)kSheetHeight);
        // The job reader's decoding is JBIG-KIT's own program's.
        if (i == 0) {
          EXPECT_TRUE(JbgToPbm(page) == bitmap) << "jbgtopbm decodes the first sheet otherwise";
        }
        const auto bars = FindBars(bitmap, page.bitsPerRow, page.rows, page.bitsPerPixel);
        const auto& want = c.sheets[i];
        bool same = bars.size() == want.size();
        for (size_t b = 0; same && b < bars.size(); ++b) same = Near(bars[b], want[b]);
        EXPECT_TRUE(same) << "sheet " << i + 1 << ": bars" << Describe(bars) << ", expected" << Describe(want);
      }
    }
  }
}

// Jobs of one, two and ten plain pages keep their bytes in both forms.
TEST(VxprintJobs, PlainJobsKeepTheirBytes) {
  const std::string out = Dir() + "/plain.prn";
  const struct {
    const char* name;
    std::string pages;
  } jobs[] = {
      {"one page", MarkedPages(1)},
      {"two pages", MarkedPages(2)},
      {"ten pages", MarkedPages(5) + MarkedPages(5)},
  };
  for (const char* driver : {"VX ZX5531B7 Series", "Other Printer Series"}) {
    const bool pl = driver[0] == 'V';
    for (const auto& job : jobs) {
      SCOPED_TRACE(std::string(driver) + ": " + job.name);
      ToolRun r = RunTool(std::string(VX_VXPRINT) + " --driver '" + driver + "'" + job.pages + " -o '" + out + "'");
      ASSERT_EQ(r.code, 0) << r.out;
      const uint64_t digest = JobDigest(ReadFile(out));
      EXPECT_EQ(digest, KeptDigest(job.name, pl)) << Hex(digest);
    }
  }
}

}  // namespace
