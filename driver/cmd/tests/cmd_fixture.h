// Shared set-up of the command-module tests: both modules placed in the
// printer-driver folder and loaded from there as the graphics DLL loads
// them, a printer job to write into, records to call them with, readers of
// both streams, and JBIG-KIT's own decoder to check the coded raster.
#pragma once

#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/spooler.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cmd_records.h"
#include "pdev.h"
#include "print_harness.h"
#include "render_fixture.h"

namespace cmdtest {

typedef BOOL (*StartDocFn)(StartDocInfo*);
typedef BOOL (*StartPageFn)(StartPageInfo*);
typedef BOOL (*SendPageFn)(SendPageInfo*);
typedef BOOL (*EndPageFn)(EndPageInfo*);
typedef BOOL (*EndDocFn)(EndDocInfo*);

// One command module's exports, bound by name.
struct Module {
  HMODULE handle = nullptr;
  StartDocFn startDoc = nullptr;
  StartPageFn startPage = nullptr;
  SendPageFn sendPage = nullptr;
  EndPageFn endPage = nullptr;
  EndDocFn endDoc = nullptr;
  CmdSinkFn duplex = nullptr;
  EngWritePrinterSafeFn write = nullptr;

  bool Load(const std::u16string& fileName) {
    WCHAR dir[MAX_PATH];
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, (LPBYTE)dir, sizeof(dir), &needed)) return false;
    handle = LoadLibraryW((std::u16string(dir) + u"\\3\\" + fileName).c_str());
    if (!handle) return false;
    startDoc = (StartDocFn)GetProcAddress(handle, CMD_START_DOC);
    startPage = (StartPageFn)GetProcAddress(handle, CMD_START_PAGE);
    sendPage = (SendPageFn)GetProcAddress(handle, CMD_SEND_PAGE);
    endPage = (EndPageFn)GetProcAddress(handle, CMD_END_PAGE);
    endDoc = (EndDocFn)GetProcAddress(handle, CMD_END_DOC);
    duplex = (CmdSinkFn)GetProcAddress(handle, CMD_SEND_DUPLEX);
    write = (EngWritePrinterSafeFn)GetProcAddress(handle, CMD_WRITE_PRINTER);
    return startDoc && startPage && sendPage && endPage && endDoc && duplex && write &&
           GetProcAddress(handle, "DllEntryPoint");
  }
};

// A bi-level raster of `rows` rows of `bits` bits: solid bars, a diagonal
// and a noisy patch, so that the coder meets every kind of context.
inline std::vector<BYTE> TestRaster(DWORD bits, DWORD rows, unsigned seed = 1) {
  const size_t stride = (bits + 7) / 8;
  std::vector<BYTE> r(stride * rows);
  std::mt19937 rng(seed);
  for (DWORD y = 0; y < rows; ++y)
    for (DWORD x = 0; x < bits; ++x) {
      bool on = (y / 37) % 3 == 0 ? (x / 29) % 2 == 0 : false;
      if (x == (y * 3) % bits) on = true;
      if (y % 300 > 200 && x % 256 < 96) on = rng() & 1;
      if (on) r[y * stride + x / 8] |= (BYTE)(0x80 >> (x % 8));
    }
  return r;
}

// Decodes one JBIG image (BIE) with JBIG-KIT's command-line decoder; the
// rows of the PBM it writes, or nothing when it refused the data.
inline std::vector<BYTE> DecodeJbig(const std::vector<BYTE>& bie, DWORD* width = nullptr, DWORD* height = nullptr) {
  static int serial = 0;
  const std::string base = plat::MachineRoot() + "/decode" + std::to_string(++serial);
  const std::string jbg = base + ".jbg", pbm = base + ".pbm";
  std::ofstream(jbg, std::ios::binary).write((const char*)bie.data(), (std::streamsize)bie.size());
  if (system(("jbgtopbm '" + jbg + "' '" + pbm + "' 2>/dev/null").c_str()) != 0) return {};
  std::ifstream in(pbm, std::ios::binary);
  std::string magic;
  unsigned w = 0, h = 0;
  in >> magic >> w >> h;
  in.get();
  if (magic != "P4") return {};
  if (width) *width = w;
  if (height) *height = h;
  std::vector<BYTE> rows((size_t)(w + 7) / 8 * h);
  in.read((char*)rows.data(), (std::streamsize)rows.size());
  return rows;
}

// Records of the PL stream after its PJL header.
struct PlRecord {
  BYTE opcode = 0;
  std::vector<BYTE> bytes;  // the whole record, mark to checksum
  std::vector<BYTE> coded;  // for 0x1A: the coded stripe that follows
};
struct PlStream {
  std::string pjl;  // the PJL header up to "ENTER LANGUAGE=PL" CR LF
  std::vector<PlRecord> records;
  std::vector<size_t> padsBefore;  // pads in front of each record
  std::string tail;                // what follows the last record
  std::string error;               // empty when every record checked out
};

inline DWORD Le32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | (DWORD)p[3] << 24; }
inline DWORD Be32(const BYTE* p) { return (DWORD)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
inline WORD Le16(const BYTE* p) { return (WORD)(p[0] | p[1] << 8); }
inline WORD Be16(const BYTE* p) { return (WORD)(p[0] << 8 | p[1]); }

// Reads records (0x0B, L, ..., checksum) and pads (00 00) from `at`,
// checking each length and checksum; stops at the first other byte.
inline PlStream ParsePlRecords(const std::vector<BYTE>& s, size_t at) {
  PlStream out;
  size_t pads = 0;
  while (at < s.size()) {
    if (s[at] == 0 && at + 1 < s.size() && s[at + 1] == 0) {
      at += 2;
      ++pads;
      continue;
    }
    if (s[at] != 0x0B) break;
    if (at + 3 > s.size() || s[at + 1] < 4 || at + s[at + 1] > s.size()) {
      out.error = "short record at " + std::to_string(at);
      return out;
    }
    PlRecord r;
    r.opcode = s[at + 2];
    r.bytes.assign(s.begin() + at, s.begin() + at + s[at + 1]);
    BYTE sum = 0;
    for (BYTE b : r.bytes) sum = (BYTE)(sum + b);
    if (sum != 0) out.error = "bad checksum at " + std::to_string(at);
    at += r.bytes.size();
    if (r.opcode == 0x1A && r.bytes.size() == 48) {
      DWORD n = Le32(&r.bytes[23]);
      if (at + n > s.size()) {
        out.error = "short stripe";
        return out;
      }
      r.coded.assign(s.begin() + at, s.begin() + at + n);
      at += n;
    }
    out.padsBefore.push_back(pads);
    pads = 0;
    out.records.push_back(std::move(r));
  }
  out.tail.assign(s.begin() + at, s.end());
  return out;
}

inline PlStream ParsePl(const std::vector<BYTE>& s) {
  const std::string text(s.begin(), s.end());
  const std::string enter = "@PJL ENTER LANGUAGE=PL\r\n";
  size_t at = text.find(enter);
  if (at == std::string::npos) {
    PlStream out;
    out.error = "no PJL header";
    return out;
  }
  at += enter.size();
  PlStream out = ParsePlRecords(s, at);
  out.pjl = text.substr(0, at);
  return out;
}

// Records of the JZJZ stream after its marker.
struct JzRecord {
  DWORD type = 0;
  std::vector<std::pair<WORD, DWORD>> items;
  std::vector<BYTE> body;  // what follows the items
};
struct JzStream {
  std::vector<JzRecord> records;
  std::string tail;
  std::string error;
};

inline JzStream ParseJzjz(const std::vector<BYTE>& s) {
  JzStream out;
  if (s.size() < 13 || memcmp(s.data(), "\x1b%-12345XJZJZ", 13) != 0) {
    out.error = "no marker";
    return out;
  }
  size_t at = 13;
  while (at + 16 <= s.size() && s[at + 14] == 'Z' && s[at + 15] == 'Z') {
    const DWORD size = Be32(&s[at]), count = Be32(&s[at + 8]), itemBytes = Be16(&s[at + 12]);
    if (size < 16 + itemBytes || at + size > s.size() || itemBytes != 12 * count) {
      out.error = "bad record at " + std::to_string(at);
      return out;
    }
    JzRecord r;
    r.type = Be32(&s[at + 4]);
    for (DWORD i = 0; i < count; ++i) {
      const BYTE* item = &s[at + 16 + 12 * i];
      if (Be32(item) != 12 || item[6] != 1 || item[7] != 0) out.error = "bad item";
      r.items.push_back({Be16(item + 4), Be32(item + 8)});
    }
    r.body.assign(s.begin() + at + 16 + itemBytes, s.begin() + at + size);
    out.records.push_back(std::move(r));
    at += size;
  }
  out.tail.assign(s.begin() + at, s.end());
  return out;
}

// A job of `pages` blank A4 pages printed through the graphics DLL on a
// printer of `driverName` with both real modules; its bytes, or nothing.
inline std::vector<BYTE> PrintBlankJob(const std::u16string& printer, const std::u16string& driverName, int pages) {
  vxharness::PrintHarness h;
  if (!h.SetUpPrinter(printer, driverName, VX_RENDER_DLL, VX_JOBCMD_C, VX_JOBCMD_M) || !h.LoadDriver()) return {};
  DriverDevmode dm = rendertest::MakeDevmode();
  if (!h.RunJob(&dm.dmPublic, pages)) return {};
  auto job = h.JobBytes();
  return std::vector<BYTE>(job.begin(), job.end());
}

// A printer with the built graphics DLL and both modules in its driver
// folder, a job open on it, and the module of the form under test loaded.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUpModule(bool firstForm) {
    static int serial = 0;
    std::u16string printer = u"CmdPrinter" + plat::Utf16(std::to_string(++serial));
    ASSERT_TRUE(h_.SetUpPrinter(printer, u"VX ZX5531B7 Series", VX_RENDER_DLL, VX_JOBCMD_C, VX_JOBCMD_M));
    ASSERT_TRUE(m_.Load(firstForm ? u"ZX5531B7drjobcmd_c.dll" : u"ZX5531B7drjobcmd_m.dll"));
    ASSERT_TRUE(h_.OpenDocument());
  }
  void TearDown() override {
    plat::SpoolerFailWrites(0);
    plat::SetVirtualClock(false);
  }
  // A sink straight to the printer.
  OutputSink Sink() const {
    OutputSink s;
    memset(&s, 0, sizeof(s));
    s.hPrinter = h_.printer;
    return s;
  }
  StartDocInfo DocInfo() const {
    StartDocInfo d;
    memset(&d, 0, sizeof(d));
    d.jobId = 7;
    d.density = 4;
    d.sink = Sink();
    return d;
  }
  // An A4 page at 600 dots per inch.
  StartPageInfo PageInfo() const {
    StartPageInfo p;
    memset(&p, 0, sizeof(p));
    p.printerPaperCode = 2;
    p.mediaType = 1;
    p.quality = 60;
    p.yResolution = 60;
    p.paperSource = 2;
    p.copies = 1;
    p.pageNumber = 1;
    p.paperWidth = 4961;
    p.paperHeight = 7016;
    p.rasterWidth = p.sentWidth = 4736;
    p.rasterHeight = p.sentHeight = 6784;
    p.systemPaperCode = 9;
    p.paperSource2 = 2;
    p.density = 4;
    p.sink = Sink();
    return p;
  }
  SendPageInfo SendInfo(const std::vector<BYTE>& raster, DWORD bits, DWORD rows,
                        JbigCompressBandFn compress = JbigCompressBand) const {
    SendPageInfo s;
    memset(&s, 0, sizeof(s));
    s.flag3 = 0x20;
    s.bitsPerRow = (WORD)bits;
    s.rows = (WORD)rows;
    s.raster = raster.data();
    s.rasterBytes = (DWORD)raster.size();
    s.sink = Sink();
    s.compress = compress;
    return s;
  }
  template <class T>
  T WithSink() const {
    T t;
    memset(&t, 0, sizeof(t));
    t.sink = Sink();
    return t;
  }
  std::vector<BYTE> JobData() const {
    auto v = h_.JobBytes();
    return std::vector<BYTE>(v.begin(), v.end());
  }
  vxharness::PrintHarness h_;
  Module m_;
};

}  // namespace cmdtest
