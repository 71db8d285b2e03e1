// jobcmd_c's PL job stream, byte for byte, and its raster decoded by
// JBIG-KIT's own decoder.
#include <plat/machine.h>
#include <plat/process.h>
#include <plat/spooler.h>

#include <algorithm>

#include "cmd_fixture.h"

namespace {

using cmdtest::Le16;
using cmdtest::Le32;
using cmdtest::Be32;
using Bytes = std::vector<BYTE>;

class PlStream : public cmdtest::ModuleTest {
 protected:
  void SetUp() override { SetUpModule(true); }
  static Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kPad = {0, 0};
const Bytes kJobSetup = {0x0B, 0x24, 0x1E, 0x00, 0x1E, 0x24, 0x26, 0x2F, 0x50, 0x06, 0x20, 0x20, 0x20, 0x28, 0x2C,
                         0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
                         0x20, 0x20, 0x20, 0x0A, 0x00, 0xC8};

TEST_F(PlStream, StartOfDocumentIsThePjlHeaderAndTheJobRecords) {
  plat::SetMachineSetting("ComputerName", "PRINTHOST");
  plat::SetVirtualClock(true);
  // The virtual clock starts at 1 January 2026, 00:00; the job is at 09:05 on the 3rd.
  plat::AdvanceVirtualClock((uint64_t)((2 * 24 + 9) * 60 + 5) * 60000);
  StartDocInfo doc = DocInfo();
  doc.watermark = 1;
  doc.duplex = 0x40;
  ASSERT_TRUE(m_.startDoc(&doc));
  Bytes owner = Text("@PJL JOBOWNER=\"");
  for (char c : std::string("PRINTHOST")) owner.insert(owner.end(), {(BYTE)c, 0});
  owner.insert(owner.end(), {'"', '\r', '\n'});
  const Bytes expected = Concat({
      Text("\x1b%-12345X@PJL\r\n"),
      Text("@PJL LANGUAGEVERSION=1.0\r\n"),
      Text("@PJL JOBTIME=05:09:03:01:2026\r\n"),
      owner,
      Text("@PJL ENTER LANGUAGE=PL\r\n"),
      kPad,
      {0x0B, 0x09, 0x11, 0xC0, 0x07, 0x00, 0x00, 0x00, 0x14},  // job 7, watermark, manual duplex
      kPad,
      {0x0B, 0x05, 0x15, 0x04, 0xD7},  // density 4
      {0x0B, 0x05, 0x1F, 0x00, 0xD1},
      kPad,
      kJobSetup,
  });
  EXPECT_EQ(JobData(), expected);
}

TEST_F(PlStream, JobFlagsAndOptionFollowTheDocumentRecord) {
  struct Case {
    DWORD watermark, poster, nup, field36;
    BYTE duplex;
    BYTE flags, option;
  } cases[] = {
      {0, 0, 0, 0, 0, 0x00, 0}, {1, 0, 0, 0, 0, 0x80, 0}, {0, 1, 0, 0, 0, 0x04, 0},
      {0, 0, 1, 0, 0, 0x02, 0}, {0, 0, 0, 5, 0, 0x00, 1}, {1, 1, 1, 0, 0x40, 0xC6, 0},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    StartDocInfo doc = DocInfo();
    doc.watermark = c.watermark;
    doc.poster = c.poster;
    doc.nup = c.nup;
    doc.field36 = c.field36;
    doc.duplex = c.duplex;
    ASSERT_TRUE(m_.startDoc(&doc));
    Bytes all = JobData();
    cmdtest::PlStream s = cmdtest::ParsePlRecords(all, std::string(all.begin(), all.end()).rfind("LANGUAGE=PL\r\n") + 13);
    ASSERT_TRUE(s.error.empty()) << s.error;
    ASSERT_EQ(s.records.size(), 4u);
    EXPECT_EQ(s.records[0].bytes[3], c.flags);
    EXPECT_EQ(s.records[2].bytes[3], c.option);
    EXPECT_EQ(s.records[3].bytes, kJobSetup);
    seen = all.size();
  }
  EXPECT_GT(seen, 0u);
}

TEST_F(PlStream, PageRecordsCarryThePaperMediaAndSizes) {
  StartPageInfo page = PageInfo();
  page.copies = 3;
  page.pageNumber = 0x0102;
  ASSERT_TRUE(m_.startPage(&page));
  EXPECT_EQ(page.sink.target, 1u);
  const Bytes expected = Concat({
      kPad,
      // paper 2, media 0 (plain), 600 / 10, 600 / 10, upper tray, 0, 3 copies, 0, 0, page 0x0102
      {0x0B, 0x12, 0x12, 0x02, 0x00, 0x3C, 0x3C, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01, 0x4F},
      kPad,
      // paper 4961 x 7016, raster 4736 x 6784
      {0x0B, 0x0C, 0x13, 0x61, 0x13, 0x68, 0x1B, 0x80, 0x12, 0x80, 0x1A, 0xB3},
      kPad,
  });
  EXPECT_EQ(JobData(), expected);

  // The media byte from the devmode's media type.
  const std::pair<WORD, BYTE> media[] = {{2, 3}, {259, 2}, {260, 0}, {261, 6}, {263, 5}, {286, 4}, {289, 1}, {1, 0}};
  for (auto [type, code] : media) {
    StartPageInfo p = PageInfo();
    p.mediaType = type;
    const size_t before = JobData().size();
    ASSERT_TRUE(m_.startPage(&p));
    EXPECT_EQ(JobData().at(before + 2 + 4), code) << type;
  }
}

TEST_F(PlStream, EndOfPageDocumentAndDuplexTurn) {
  auto endPage = WithSink<EndPageInfo>();
  ASSERT_TRUE(m_.endPage(&endPage));
  OutputSink sink = Sink();
  ASSERT_TRUE(m_.duplex(&sink));
  auto endDoc = WithSink<EndDocInfo>();
  ASSERT_TRUE(m_.endDoc(&endDoc));
  const Bytes expected = Concat({
      {0x0B, 0x06, 0x1D, 0x00, 0x00, 0xD2},
      kPad,
      {0x0B, 0x04, 0x18, 0xD9},
      {0x0B, 0x04, 0x1B, 0xD6},
      {0x0B, 0x04, 0x17, 0xDA},
      Text("\x1b%-12345X@PJL\r\n@PJL EOJ\r\n\x1b%-12345X\r\n"),
  });
  EXPECT_EQ(JobData(), expected);
}

TEST_F(PlStream, APadThatCannotBeWrittenDoesNotFailTheCall) {
  plat::SetVirtualClock(true);
  // The first write of a page start is its pad: fail it and every retry.
  plat::SpoolerFailWrites(4);
  StartPageInfo page = PageInfo();
  ASSERT_TRUE(m_.startPage(&page));
  cmdtest::PlStream s = cmdtest::ParsePlRecords(JobData(), 0);
  ASSERT_EQ(s.records.size(), 2u);
  EXPECT_EQ(s.padsBefore, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(JobData().size(), 18u + 2 + 12 + 2);  // the pad after the last record is there
}

TEST_F(PlStream, RasterIsSentInStripesOf512RowsThatJbigKitDecodes) {
  struct Case {
    DWORD bits, rows;
    BYTE twoBit;
    size_t stripes;
  } cases[] = {
      {64, 10000, 0, 20},   // 19 full stripes and one of 272 rows
      {96, 1024, 0, 2},     // exactly two stripes, no remainder
      {64, 7, 0, 1},        // a raster smaller than one stripe
      {2 * 480, 600, 1, 2}, // two bits per pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " x " + std::to_string(c.rows));
    const Bytes raster = cmdtest::TestRaster(c.bits, c.rows, c.rows);
    const size_t before = JobData().size();
    SendPageInfo send = SendInfo(raster, c.bits, c.rows);
    send.twoBit = c.twoBit;
    send.rasterBytes = 3900000;  // the screen's count: 3900 thousand
    ASSERT_TRUE(m_.sendPage(&send));
    EXPECT_EQ(send.sink.target, 1u);
    Bytes all = JobData();
    cmdtest::PlStream s = cmdtest::ParsePlRecords(Bytes(all.begin() + before, all.end()), 0);
    ASSERT_TRUE(s.error.empty()) << s.error;
    EXPECT_TRUE(s.tail.empty());
    ASSERT_EQ(s.records.size(), 2 + c.stripes);
    EXPECT_EQ(s.records[0].bytes, (Bytes{0x0B, 0x07, 0x19, 60, 60, 0, 0x5D}));  // 3900 = 60 * 64 + 60
    EXPECT_EQ(s.padsBefore[1], 1u);
    const Bytes& format = s.records[1].bytes;
    ASSERT_EQ(format.size(), 18u);
    EXPECT_EQ(format[3], 0);
    EXPECT_EQ(format[4], 0x20);
    EXPECT_EQ(Le16(&format[5]), c.twoBit ? c.bits / 2 : c.bits);  // pixels, not bits
    EXPECT_EQ(Le16(&format[7]), c.rows);
    EXPECT_EQ(Bytes(format.begin() + 9, format.begin() + 17), Bytes(8, 0));

    const size_t stride = c.bits / 8;
    size_t coded = 0;
    for (size_t i = 0; i < c.stripes; ++i) {
      const cmdtest::PlRecord& r = s.records[2 + i];
      ASSERT_EQ(r.opcode, 0x1A);
      ASSERT_EQ(r.bytes.size(), 48u);
      const DWORD first = (DWORD)i * 512, rows = std::min<DWORD>(512, c.rows - first);
      const BYTE* copy = &r.bytes[3];
      // The stripe header copy holds the fields of the header JBIG-KIT
      // wrote in front of the stripe, with the numbers little-endian.
      ASSERT_GE(r.coded.size(), 20u);
      const BYTE* bih = r.coded.data();
      EXPECT_EQ(Bytes(copy, copy + 4), Bytes(bih, bih + 4));
      EXPECT_EQ(Le32(copy + 4), Be32(bih + 4));
      EXPECT_EQ(Le32(copy + 8), Be32(bih + 8));
      EXPECT_EQ(Le32(copy + 12), Be32(bih + 12));
      EXPECT_EQ(Bytes(copy + 16, copy + 20), Bytes(bih + 16, bih + 20));
      EXPECT_EQ(Bytes(copy, copy + 4), (Bytes{0, 0, 1, 0}));
      EXPECT_EQ(Le32(copy + 4), c.bits);
      EXPECT_EQ(Le32(copy + 8), rows);
      EXPECT_EQ(Le32(copy + 12), rows);
      EXPECT_EQ(Bytes(copy + 16, copy + 20), (Bytes{0, 0, 3, 0x58}));
      EXPECT_EQ(Le32(&r.bytes[23]), r.coded.size());
      EXPECT_EQ(Le32(&r.bytes[27]), r.coded.size());
      EXPECT_EQ(Le32(&r.bytes[31]), 0u);
      EXPECT_EQ(Le32(&r.bytes[35]), first);
      EXPECT_EQ(Le32(&r.bytes[39]), 3u);
      EXPECT_EQ(Le32(&r.bytes[43]), 0u);
      DWORD w = 0, h = 0;
      Bytes decoded = cmdtest::DecodeJbig(r.coded, &w, &h);
      EXPECT_EQ(w, c.bits);
      EXPECT_EQ(h, rows);
      EXPECT_TRUE(decoded == Bytes(raster.begin() + first * stride, raster.begin() + (first + rows) * stride))
          << "stripe " << i;
      coded += 48 + r.coded.size();
    }
    EXPECT_EQ(send.codedSize, coded);
    if (c.rows == 10000) {
      EXPECT_EQ(Le32(&s.records.back().bytes[35]), 9728u);
    }
  }
}

TEST_F(PlStream, TonerCountRecordTakesThousandsOfScreenBytes) {
  const std::pair<DWORD, Bytes> cases[] = {
      {999, {0, 0, 0}}, {64000, {0, 1, 0}}, {3900000, {60, 60, 0}}, {4096000 + 65000, {1, 1, 1}}};
  const Bytes raster = cmdtest::TestRaster(32, 4);
  for (const auto& [count, k] : cases) {
    const size_t before = JobData().size();
    SendPageInfo send = SendInfo(raster, 32, 4);
    send.rasterBytes = count;
    ASSERT_TRUE(m_.sendPage(&send));
    Bytes all = JobData();
    EXPECT_EQ(Bytes(all.begin() + before + 3, all.begin() + before + 6), k) << count;
  }
}

TEST(PlJob, AJobThroughTheGraphicsDllParsesAndDecodesPageByPage) {
  const Bytes job = cmdtest::PrintBlankJob(u"PlJobPrinter", u"VX ZX5531B7 Series", 2);
  ASSERT_FALSE(job.empty());
  cmdtest::PlStream s = cmdtest::ParsePl(job);
  ASSERT_TRUE(s.error.empty()) << s.error;
  EXPECT_EQ(s.tail, "\x1b%-12345X@PJL\r\n@PJL EOJ\r\n\x1b%-12345X\r\n");
  std::vector<BYTE> opcodes;
  for (const auto& r : s.records)
    if (r.opcode != 0x1A) opcodes.push_back(r.opcode);
  const std::vector<BYTE> page = {0x12, 0x13, 0x19, 0x0C, 0x1D, 0x18};
  std::vector<BYTE> expected = {0x11, 0x15, 0x1F, 0x1E};
  for (int i = 0; i < 2; ++i) expected.insert(expected.end(), page.begin(), page.end());
  expected.push_back(0x17);
  EXPECT_EQ(opcodes, expected);
  // Every stripe of the (blank) pages decodes to as many white rows as it says.
  size_t stripes = 0;
  for (const auto& r : s.records)
    if (r.opcode == 0x1A) {
      DWORD w = 0, hgt = 0;
      Bytes rows = cmdtest::DecodeJbig(r.coded, &w, &hgt);
      EXPECT_EQ(w, Le32(&r.bytes[3 + 4]));
      EXPECT_EQ(hgt, Le32(&r.bytes[3 + 8]));
      EXPECT_EQ(rows, Bytes(rows.size(), 0));
      ++stripes;
    }
  EXPECT_GT(stripes, 2u);
}

}  // namespace

namespace {

// A raster of random bits: dense, sparse and white rows by turns.
Bytes RandomRaster(DWORD bits, DWORD rows, unsigned seed) {
  const size_t stride = (bits + 7) / 8;
  Bytes r(stride * rows);
  std::mt19937 rng(seed);
  for (DWORD y = 0; y < rows; ++y) {
    const unsigned kind = (y / 97) % 3;
    for (size_t i = 0; i < stride; ++i) {
      BYTE v = (BYTE)rng();
      if (kind == 1) v &= (BYTE)rng() & (BYTE)rng();
      r[y * stride + i] = kind == 2 ? 0 : v;
    }
    if (bits % 8) r[y * stride + stride - 1] &= (BYTE)(0xFF << (8 - bits % 8));
  }
  return r;
}

}  // namespace

// Every stripe of an A4 page at both qualities and of random pages of
// awkward widths and heights decodes to its rows of the raster, and the
// stripes lie one behind the other in page order, each behind its record.
// Random rows code to about the size of their raster, so a stripe placed
// where the one before did not end, or given too little room, shows.
TEST_F(PlStream, StripesOfLargeAndAwkwardPagesDecodeToTheRaster) {
  struct Case {
    DWORD bits, rows;
    BYTE twoBit;
    bool random;
  } cases[] = {
      {4736, 6784, 0, false},      // A4 at 600 dpi
      {2 * 4736, 6784, 1, false},  // A4 at the 1200 quality
      {1, 1500, 0, true},   {13, 1025, 0, true},       {1001, 513, 0, true},
      {4737, 2049, 0, true}, {2 * 2501, 3000, 1, true}, {40, 511, 0, true},
  };
  unsigned seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " x " + std::to_string(c.rows));
    const Bytes raster = c.random ? RandomRaster(c.bits, c.rows, ++seed) : cmdtest::TestRaster(c.bits, c.rows, ++seed);
    const size_t before = JobData().size();
    SendPageInfo info = SendInfo(raster, c.bits, c.rows);
    info.twoBit = c.twoBit;
    ASSERT_TRUE(m_.sendPage(&info));
    const Bytes all = JobData();
    cmdtest::PlStream s = cmdtest::ParsePlRecords(Bytes(all.begin() + (long)before, all.end()), 0);
    ASSERT_TRUE(s.error.empty()) << s.error;
    EXPECT_TRUE(s.tail.empty());
    const size_t stripes = (c.rows + 511) / 512, stride = (c.bits + 7) / 8;
    ASSERT_EQ(s.records.size(), 2 + stripes);
    size_t coded = 0;
    for (size_t i = 0; i < stripes; ++i) {
      const cmdtest::PlRecord& r = s.records[2 + i];
      ASSERT_EQ(r.opcode, 0x1A);
      const DWORD first = (DWORD)i * 512, rows = std::min<DWORD>(512, c.rows - first);
      EXPECT_EQ(Le32(&r.bytes[35]), first);
      DWORD w = 0, h = 0;
      const Bytes decoded = cmdtest::DecodeJbig(r.coded, &w, &h);
      EXPECT_EQ(w, c.bits);
      EXPECT_EQ(h, rows);
      EXPECT_TRUE(decoded == Bytes(raster.begin() + (long)(first * stride),
                                   raster.begin() + (long)((first + rows) * stride)))
          << "stripe " << i;
      coded += 48 + r.coded.size();
    }
    EXPECT_EQ(info.codedSize, coded);
  }
}

// A failed allocation in the middle of a job fails that page only: it is
// not sent, the later pages are, and nothing is left behind.
TEST(PageAllocation, AFailedAllocationFailsOnePageOfTheJob) {
  for (const char16_t* driver : {u"VX ZX5531B7 Series", u"Another Driver"}) {
    SCOPED_TRACE(plat::Utf8(driver));
    static int serial = 0;
    vxharness::PrintHarness h;
    ASSERT_TRUE(h.SetUpPrinter(u"AllocPrinter" + plat::Utf16(std::to_string(++serial)), driver, VX_RENDER_DLL,
                               VX_JOBCMD_C, VX_JOBCMD_M));
    ASSERT_TRUE(h.LoadDriver());
    DriverDevmode dm = rendertest::MakeDevmode();
    dm.dmPublic.dmPaperSize = 70;  // A6
    ASSERT_TRUE(h.OpenDocument() && h.EnablePdev(&dm.dmPublic) && h.EnableSurface() && h.StartDoc());
    EXPECT_TRUE(h.PrintPage());
    plat::FailAllocations(1);
    EXPECT_FALSE(h.PrintPage());
    EXPECT_EQ(plat::PendingAllocationFailures(), 0u);
    plat::FailAllocations(0);
    EXPECT_TRUE(h.PrintPage());
    EXPECT_TRUE(h.EndDoc());
    h.DisableSurface();
    h.DisablePdev();
    h.CloseDocument();
    const Bytes job = [&] {
      auto v = h.JobBytes();
      return Bytes(v.begin(), v.end());
    }();
    // The records as the printer reads them, a run of data records as one.
    auto collapse = [](std::vector<DWORD> kinds, DWORD data) {
      kinds.erase(std::unique(kinds.begin(), kinds.end(), [&](DWORD a, DWORD b) { return a == data && b == data; }),
                  kinds.end());
      return kinds;
    };
    if (plat::Utf8(driver) == "VX ZX5531B7 Series") {
      cmdtest::PlStream s = cmdtest::ParsePl(job);
      ASSERT_TRUE(s.error.empty()) << s.error;
      std::vector<WORD> pages;
      std::vector<DWORD> kinds;
      for (const auto& r : s.records) {
        if (r.opcode == 0x12) pages.push_back(Le16(&r.bytes[15]));
        kinds.push_back(r.opcode);
      }
      // The failed page's set-up (page record and its settings) went out
      // before its raster failed; no raster or end of it did. The next page
      // follows at once and carries its number again: the printer holds two
      // whole pages, numbered 1 and 2.
      const std::vector<DWORD> page = {0x12, 0x13, 0x19, 0x0C, 0x1A, 0x1D, 0x18};
      std::vector<DWORD> expected = {0x11, 0x15, 0x1F, 0x1E};
      expected.insert(expected.end(), page.begin(), page.end());
      expected.insert(expected.end(), {0x12, 0x13});
      expected.insert(expected.end(), page.begin(), page.end());
      expected.push_back(0x17);
      EXPECT_EQ(collapse(kinds, 0x1A), expected);
      EXPECT_EQ(pages, (std::vector<WORD>{1, 2, 2}));
    } else {
      cmdtest::JzStream s = cmdtest::ParseJzjz(job);
      ASSERT_TRUE(s.error.empty()) << s.error;
      std::vector<DWORD> kinds;
      for (const auto& r : s.records) kinds.push_back(r.type);
      // The failed page's page record alone; the next record is the next
      // page's, which the printer reads whole.
      EXPECT_EQ(collapse(kinds, 0x05), (std::vector<DWORD>{0x11, 0x00, 0x02, 0x04, 0x05, 0x06, 0x03, 0x02, 0x02, 0x04,
                                                            0x05, 0x06, 0x03, 0x01}));
    }
  }
}
