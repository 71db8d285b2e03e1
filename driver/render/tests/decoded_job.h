// Jobs of marked pages through the recording module, read back from the
// printer's bytes: every coded page is decoded with JBIG-KIT's own jbgtopbm.
// Page k carries k black squares of 32 x 32 pixels, so a decoded page names
// itself by its black pixels whatever turn it took.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "render_fixture.h"

namespace rendertest {

constexpr int kMark = 32;
constexpr size_t kMarkPixels = kMark * kMark;

// A decoded bi-level page; 1 is toner (black).
struct DecodedPage {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> bits;  // P4 rows, most significant bit first
  bool Black(unsigned x, unsigned y) const {
    return (bits[(size_t)y * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
  }
  size_t BlackIn(unsigned x0, unsigned y0, unsigned x1, unsigned y1) const {
    size_t n = 0;
    for (unsigned y = y0; y < y1 && y < height; ++y)
      for (unsigned x = x0; x < x1 && x < width; ++x) n += Black(x, y);
    return n;
  }
  size_t BlackCount() const { return BlackIn(0, 0, width, height); }
  // The page number in each cell of a columns x rows grid, row after row.
  std::vector<int> Cells(unsigned columns, unsigned rows) const {
    std::vector<int> out;
    for (unsigned r = 0; r < rows; ++r)
      for (unsigned c = 0; c < columns; ++c)
        out.push_back((int)(BlackIn(width * c / columns, height * r / rows, width * (c + 1) / columns,
                                    height * (r + 1) / rows) /
                            kMarkPixels));
    return out;
  }
};

inline DecodedPage DecodeJbig(const std::vector<uint8_t>& coded) {
  static int serial = 0;
  const std::string base = plat::MachineRoot() + "/decoded" + std::to_string(++serial);
  std::ofstream(base + ".jbg", std::ios::binary).write((const char*)coded.data(), (std::streamsize)coded.size());
  DecodedPage page;
  if (system(("jbgtopbm '" + base + ".jbg' '" + base + ".pbm'").c_str()) != 0) {
    ADD_FAILURE() << "jbgtopbm refused the coded page";
    return page;
  }
  std::ifstream in(base + ".pbm", std::ios::binary);
  std::string magic;
  in >> magic >> page.width >> page.height;
  in.get();
  EXPECT_EQ(magic, "P4");
  page.bits.resize((size_t)(page.width + 7) / 8 * page.height);
  in.read((char*)page.bits.data(), (std::streamsize)page.bits.size());
  std::filesystem::remove(base + ".jbg");
  std::filesystem::remove(base + ".pbm");
  return page;
}

// What reached the printer: "D" start of document, each page's number (0
// for a blank page), "X" the duplex command, "E" the end of document, joined
// by spaces; the decoded pages in that order. A page record that is not
// framed by its start and end of page fails the test.
struct PrintedJob {
  std::string order;
  std::vector<DecodedPage> pages;
};

inline PrintedJob ReadPrintedJob(const std::vector<uint8_t>& bytes) {
  PrintedJob job;
  std::vector<std::string> seen;
  size_t i = 0;
  auto add = [&](const std::string& token) { job.order += (job.order.empty() ? "" : " ") + token; };
  while (i < bytes.size()) {
    if (bytes[i] != '[') {
      ADD_FAILURE() << "stray byte at " << i;
      break;
    }
    size_t close = i;
    while (close < bytes.size() && bytes[close] != ']') ++close;
    std::string item(bytes.begin() + (long)i + 1, bytes.begin() + (long)close);
    i = close + 1;
    std::string name = item.substr(0, item.find(' '));
    seen.push_back(name);
    if (name == "CmdStartDoc") add("D");
    if (name == "SendDuplexCmd") add("X");
    if (name == "CmdEndDoc") add("E");
    if (name == "CmdSendPage") {
      size_t n = std::stoul(item.substr(item.find(' ') + 1));
      std::vector<uint8_t> coded(bytes.begin() + (long)i, bytes.begin() + (long)(i + n));
      i += n;
      job.pages.push_back(DecodeJbig(coded));
      add(std::to_string(job.pages.back().BlackCount() / kMarkPixels));
      EXPECT_TRUE(seen.size() >= 2 && seen[seen.size() - 2] == "CmdStartPage") << job.order;
    }
    if (name == "CmdEndPage") {
      EXPECT_TRUE(seen.size() >= 2 && seen[seen.size() - 2] == "CmdSendPage") << job.order;
    }
  }
  return job;
}

// A printer with the recording module writing every coded page, and pages
// drawn with their marks straight into the page buffer.
class MarkedPages : public RecordingPrinter {
 protected:
  void SetUpMarked(const std::u16string& printer) {
    SetUpPrinter(printer);
    rec_.writeCoded(TRUE);
  }
  PDEV* Pdev() const { return reinterpret_cast<PDEV*>(h_.pdev); }
  // Page k: k squares in a row from (64, 64), 64 pixels apart.
  static void DrawMarks(BYTE* page, INT32 width, int k) {
    for (int m = 0; m < k; ++m)
      for (int y = 64; y < 64 + kMark; ++y) memset(page + (size_t)y * width + 64 + 64 * m, 0, kMark);
  }
  BOOL PrintMarked(int k) {
    if (!h_.Fn<vxharness::PFN_DrvSurfaceCall>(INDEX_DrvStartPage)(h_.so)) return FALSE;
    DrawMarks(Pdev()->pageBuffer, Pdev()->printableWidth, k);
    return h_.Fn<vxharness::PFN_DrvSurfaceCall>(INDEX_DrvSendPage)(h_.so);
  }
  // Pages 1 to n, one after the other.
  void PrintMarkedPages(int first, int last) {
    for (int k = first; k <= last; ++k) ASSERT_TRUE(PrintMarked(k)) << k;
  }
  PrintedJob Printed() const { return ReadPrintedJob(h_.JobBytes()); }
  // Surface, PDEV and document go, so that the next case starts afresh.
  void CloseJob() {
    h_.DisableSurface();
    h_.DisablePdev();
    h_.CloseDocument();
  }
  // Hands the running job to a new PDEV made from `dm` in the engine's
  // order: the new PDEV, the hand-over, then the old surface and PDEV go and
  // the new surface comes.
  void ResetTo(DriverDevmode& dm) {
    DHPDEV old = h_.pdev;
    SURFOBJ* oldSo = h_.so;
    ASSERT_TRUE(h_.EnablePdev(&dm.dmPublic));
    ASSERT_TRUE(h_.Fn<vxharness::PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)(old, h_.pdev));
    EngUnlockSurface(oldSo);
    h_.so = nullptr;
    h_.Fn<vxharness::PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(old);
    h_.Fn<vxharness::PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(old);
    ASSERT_TRUE(h_.EnableSurface());
  }
};

// A6: small pages keep the jobs quick.
inline DriverDevmode MakeA6Devmode() {
  DriverDevmode dm = MakeDevmode();
  dm.dmPublic.dmPaperSize = 70;
  return dm;
}

inline std::string ShellFolder(int csidl) {
  CHAR folder[MAX_PATH];
  return SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK ? folder : "";
}

inline std::string UserTempFolder() {
  CHAR folder[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, folder);
  return n && n < MAX_PATH ? folder : "";
}

// Names of the files in a folder.
inline std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> out;
  if (folder.empty()) return out;
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    std::string name = fd.cFileName;
    if (name != "." && name != "..") out.push_back(name);
  } while (FindNextFileA(find, &fd));
  FindClose(find);
  std::sort(out.begin(), out.end());
  return out;
}

// The first two letters of each name ("ps", "he", "pn"): the rest of a
// temporary name is a hexadecimal number.
inline std::vector<std::string> Prefixes(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& n : names) out.push_back(n.substr(0, 2));
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace rendertest
