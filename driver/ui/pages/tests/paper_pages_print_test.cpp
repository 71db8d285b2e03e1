// The devmode the sheet returns after the Paper/Quality and Layout pages and
// the advanced image dialog, printed with the print tool and decoded: the
// page records carry the paper, source, size and density chosen, and where
// the tool has options for a setting the job is the one those options give.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "paper_pages_fixture.h"
#include "ui_test_util.h"

namespace {

using namespace paperfix;
using plat::uitest::PumpUntilIdle;

// Four white pages, page k with a black bar at a height of its own.
std::string FourPages() {
  std::string args;
  for (int k = 1; k <= 4; ++k) {
    std::string path = plat::MachineRoot() + "/layout" + std::to_string(k) + ".pgm";
    std::ofstream out(path, std::ios::binary);
    const int w = 800, h = 1200;
    out << "P5\n" << w << " " << h << "\n255\n";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.put(y >= 200 * k && y < 200 * k + 80 && x > 100 && x < 700 ? 0 : (char)255);
    args += " '" + path + "'";
  }
  return args;
}

// The decoded job without the line that carries the job's time.
std::string Decode(const std::string& job) {
  int code = -1;
  std::string out = RunProgram(std::string(VX_VXDECODE) + " '" + job + "'", &code);
  EXPECT_EQ(code, 0) << out;
  std::istringstream lines(out);
  std::string line, kept;
  while (std::getline(lines, line)) {
    if (line.find("JOBTIME") != std::string::npos) continue;
    // Each job has its own number.
    size_t job = line.find(", job ");
    if (job != std::string::npos) line.erase(job);
    kept += line + "\n";
  }
  return kept;
}

std::string Print(const std::string& args, const std::string& job) {
  int code = -1;
  std::string out = RunProgram(std::string(VX_VXPRINT) + args + " -o '" + job + "'", &code);
  EXPECT_EQ(code, 0) << out;
  return Decode(job);
}

class SheetPrints : public PaperSheet {};

TEST_F(SheetPrints, TheChosenSettingsReachThePrinter) {
  StoreCustomPaper(u"Card", 288, 2362, 3543, 1);
  struct Case {
    const char* name;
    int page;
    std::function<void(HWND page)> action;
    bool fourPages;
    std::vector<std::string> records;  // lines the decoded job holds
    const char* options;               // the same job through the tool's options, or null
  } cases[] = {
      {"A5 fed long edge", 1,
       [](HWND page) {
         ChooseData(Item(page, 1404), 11);
         ClickNow(Item(page, 1125));
       },
       false, {"start of page 1: paper 18,", "paper 4960 x 3496"}, " --paper A5 --set FeedOrient=2"},
      {"envelope by hand", 1, [](HWND page) { ChooseData(Item(page, 1404), 20); }, false,
       {"source 1,", "paper 2475 x 5700"}, " --paper 20"},
      {"custom size", 1, [](HWND page) { ChooseData(Item(page, 1404), 288); }, false, {"paper 2362 x 3543"},
       nullptr},
      {"4-up in order 2 with border", 2,
       [](HWND page) {
         ChooseData(Item(page, 1044), 4);
         ChooseData(Item(page, 1393), 1);
       },
       true, {"all checks passed"}, " --nup 4 --set PageOrder=2 --set PageBorder=1"},
      {"poster", 2, [](HWND page) { ChooseData(Item(page, 1044), 22); }, false, {}, " --set MultipleUp=22"},
      {"scale 80", 2, [](HWND page) { TypeAndLeave(Item(page, 1025), u"80"); }, false,
       {"paper 4960 x 7015, raster 3808 x 5440"}, nullptr},
      {"negative, mirrored, turned", 2,
       [](HWND page) {
         PaperSheet::RunDialog(page, 1413, [](HWND dialog) {
           for (int id : {1394, 1415, 1416}) ClickNow(Item(dialog, id));
         });
       },
       false, {}, " --set Negative=1 --set Mirror=1 --set Rotate180=1"},
      {"toner saving", 2,
       [](HWND page) { PaperSheet::RunDialog(page, 1413, [](HWND dialog) { ClickNow(Item(dialog, 1414)); }); },
       false, {"density 0"}, " --set TonerSavingMode=1 --set Thickness=0"},
      {"thickness 2", 2,
       [](HWND page) {
         PaperSheet::RunDialog(page, 1413, [](HWND dialog) {
           plat::uitest::DragTrackbar(Item(dialog, 1438), 2);
           PumpUntilIdle();
         });
       },
       false, {"density 4"}, " --set Thickness=2"},
  };
  const std::string dir = plat::MachineRoot();
  const std::string pages = FourPages();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitDefaultDevmode(input_.get(), uitestfix::kDriver);
    Run(c.page, [&](HWND, HWND page) { c.action(page); });
    const std::string base = dir + "/job" + std::to_string(++n);
    std::ofstream(base + ".devmode", std::ios::binary)
        .write(reinterpret_cast<const char*>(output_.data()), (std::streamsize)sizeof(DriverDevmode));
    const std::string input = c.fourPages ? pages : "";
    std::string sheetJob = Print(" --devmode '" + base + ".devmode'" + input, base + ".prn");
    EXPECT_NE(sheetJob.find("all checks passed"), std::string::npos) << sheetJob;
    for (const std::string& record : c.records) EXPECT_NE(sheetJob.find(record), std::string::npos) << sheetJob;
    if (c.options) {
      std::string optionJob = Print(std::string(" --paper 9") + c.options + input, base + "-options.prn");
      EXPECT_EQ(sheetJob, optionJob);
    }
  }
}

}  // namespace

namespace {

// Values no page writes pass the pages and print as sound settings.
TEST_F(SheetPrints, UnsoundValuesPrintSoundly) {
  input_->dmPrivate.MultipleUp = 3;
  input_->dmPrivate.PageOrder = 9;
  input_->dmPrivate.ScalePercent = 0;
  input_->dmPrivate.FeedOrient = 5;
  input_->dmPublic.dmMediaType = 0xFFFF;
  input_->dmPrivate.Thickness = 7;
  Run(1, [&](HWND sheet, HWND) {
    PropSheet_SetCurSel(sheet, nullptr, 2);
    PumpUntilIdle();
  });
  const std::string base = plat::MachineRoot() + "/unsound";
  std::ofstream(base + ".devmode", std::ios::binary)
      .write(reinterpret_cast<const char*>(output_.data()), (std::streamsize)sizeof(DriverDevmode));
  std::string job = Print(" --devmode '" + base + ".devmode'", base + ".prn");
  EXPECT_NE(job.find("all checks passed"), std::string::npos) << job;
}

}  // namespace
