// jobcmd_m's JZJZ job stream, byte for byte, its data records and their
// padding, and its page decoded by JBIG-KIT's own decoder.
#include <plat/process.h>
#include <plat/spooler.h>

#include "cmd_fixture.h"

namespace {

using cmdtest::Be16;
using cmdtest::Be32;
using Bytes = std::vector<BYTE>;
using Items = std::vector<std::pair<WORD, DWORD>>;

// Binds the shared fixture to the module that writes the JZJZ stream. Each test gets its own
// printer with an open document, so a test may compare the whole job from its first byte. Tests
// that call an export several times on that one job note its length first and look only at what
// was added.
class JzjzStream : public cmdtest::ModuleTest {
 protected:
  void SetUp() override { SetUpModule(false); }
};

// Builds the 16-byte head of a record: total size (head included), type, item count and item
// bytes, all big-endian, then the ZZ mark. Type, count and item bytes fill only their low byte, so
// it serves for types up to 255 and at most 21 items (12 * 21 = 252).
Bytes Header(DWORD size, DWORD type, DWORD items) {
  return {(BYTE)(size >> 24), (BYTE)(size >> 16), (BYTE)(size >> 8), (BYTE)size, 0, 0, 0, (BYTE)type, 0, 0, 0,
          (BYTE)items,        0,                  (BYTE)(12 * items), 'Z',       'Z'};
}

TEST_F(JzjzStream, StartAndEndOfDocumentAndDuplexTurn) {
  StartDocInfo doc = DocInfo();
  ASSERT_TRUE(m_.startDoc(&doc));
  EXPECT_EQ(doc.sink.target, 0u);
  OutputSink sink = Sink();
  ASSERT_TRUE(m_.duplex(&sink));
  auto end = WithSink<EndDocInfo>();
  ASSERT_TRUE(m_.endDoc(&end));

  // The marker opens the stream once and is not a record, so no size counts it.
  Bytes expected = {0x1B, '%', '-', '1', '2', '3', '4', '5', 'X', 'J', 'Z', 'J', 'Z'};
  // 88 is the 16-byte head plus the 72 bytes of the 36-word table, which counts as body because
  // the record has no items.
  Bytes h = Header(88, 0x11, 0);
  expected.insert(expected.end(), h.begin(), h.end());
  const WORD table[36] = {0,   81,  115, 110, 150, 122, 100, 150, 200, 100, 81,  100, 100, 100, 100, 100, 100, 100,
                          100, 100, 100, 100, 100, 100, 120, 135, 150, 180, 200, 120, 150, 190, 350, 400, 100, 100};
  for (WORD v : table) expected.insert(expected.end(), {(BYTE)(v >> 8), (BYTE)v});
  // 40 is the head plus two items of 12 bytes. An item is its own length, its number, the bytes 1
  // and 0, then a 32-bit value.
  h = Header(40, 0x00, 2);
  expected.insert(expected.end(), h.begin(), h.end());
  expected.insert(expected.end(), {0, 0, 0, 12, 0, 1, 1, 0, 0, 0, 0, 0});  // item 1 = 0
  expected.insert(expected.end(), {0, 0, 0, 12, 0, 2, 1, 0, 0, 0, 0, 1});  // item 2 = 1
  h = Header(16, 0x0B, 0);
  expected.insert(expected.end(), h.begin(), h.end());
  h = Header(16, 0x01, 0);
  expected.insert(expected.end(), h.begin(), h.end());
  expected.insert(expected.end(), {0x1B, '%', '-', '1', '2', '3', '4', '5', 'X'});
  EXPECT_EQ(JobData(), expected);
}

TEST_F(JzjzStream, PageItemsForAStandardAndACustomPaper) {
  struct Case {
    const char* what;
    // Code 0 makes the paper a custom one: items 24 and 25 then carry the paper width and height,
    // and item 26 follows them.
    WORD systemPaperCode;
    // Going from 60 to 120 doubles item 12 (4736 to 9472) and turns item 16 from 1 to 2, while
    // items 8 and 9 stay at 600.
    BYTE quality;
    Items items;
  } cases[] = {
      {"A4 at 600",
       9,
       60,
       {{4, 2}, {6, 258}, {3, 9}, {7, 1}, {12, 4736}, {13, 6784}, {8, 600}, {9, 600}, {22, 1}, {5, 2},
        {17, 4736}, {18, 6784}, {16, 1}, {0xFF00, 4}}},
      {"custom paper at 1200",
       0,
       120,
       {{4, 2}, {6, 258}, {3, 0}, {7, 1}, {12, 2 * 4736}, {13, 6784}, {8, 600}, {9, 600}, {22, 1}, {5, 2},
        {17, 4736}, {18, 6784}, {16, 2}, {24, 4961}, {25, 7016}, {26, 0}, {0xFF00, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = JobData().size();
    StartPageInfo page = PageInfo();
    page.copies = 2;
    // A value above 255 shows that item 6 carries the media type in full, not just its low byte.
    page.mediaType = 258;
    page.systemPaperCode = c.systemPaperCode;
    page.quality = c.quality;
    ASSERT_TRUE(m_.startPage(&page));
    // The fixture's sink starts with target 0, so a 1 here was set by startPage itself.
    EXPECT_EQ(page.sink.target, 1u);
    Bytes all = JobData();
    // Only the bytes this call added are parsed. ParseJzjz refuses data without the marker, so one
    // is put in front of them.
    Bytes s = {0x1B, '%', '-', '1', '2', '3', '4', '5', 'X', 'J', 'Z', 'J', 'Z'};
    s.insert(s.end(), all.begin() + before, all.end());
    cmdtest::JzStream parsed = cmdtest::ParseJzjz(s);
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    ASSERT_EQ(parsed.records.size(), 1u);
    EXPECT_EQ(parsed.records[0].type, 0x02u);
    // The comparison covers the order of the items as well as their values.
    EXPECT_EQ(parsed.records[0].items, c.items);
    // 14 items take 16 + 14 * 12 = 184 bytes; the three custom-paper items make it 16 + 17 * 12 =
    // 220.
    EXPECT_EQ(all.size() - before, c.items.size() == 14 ? 184u : 220u);
  }
}

// A stand-in for the encoder that produces `g_codedSize` bytes of a known
// pattern, within the buffer's capacity.
DWORD g_codedSize = 0;
// Keeps the coder's contract: it appends at context->written, advances it, and returns 0 without
// touching the buffer when the data would not fit.
DWORD FixedSizeCompress(DWORD, DWORD, const BYTE*, JbigBandContext* context) {
  if (g_codedSize > context->capacity - context->written) return 0;
  for (DWORD i = 0; i < g_codedSize; ++i) context->output[context->written + i] = (BYTE)(i * 7 + 1);
  context->written += g_codedSize;
  return 1;
}

// Each full 65536 bytes make one record of 65552. A rest is padded with zeros to the next multiple
// of 32 strictly above it, so 33 becomes 64 but 64 becomes 96; a rest of zero gets no record.
TEST_F(JzjzStream, CodedDataGoesIn64KiBRecordsAndAPaddedRest) {
  struct Case {
    DWORD coded;
    std::vector<DWORD> recordSizes;  // of the 0x05 records
  } cases[] = {
      {1, {48}},                  // 1 byte and 31 zeros
      {32, {16 + 64}},            // a whole 32 more when the rest is a multiple of 32 already
      {65536, {65552}},           // no rest record
      {65600, {65552, 16 + 96}},  // rest 64: padded to 96
      {131072 + 33, {65552, 65552, 16 + 64}},
  };
  const Bytes raster = cmdtest::TestRaster(4736, 256);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coded);
    // Must be set before sendPage, which runs the coder that reads it.
    g_codedSize = c.coded;
    const size_t before = JobData().size();
    SendPageInfo send = SendInfo(raster, 4736, 256, FixedSizeCompress);
    ASSERT_TRUE(m_.sendPage(&send));
    EXPECT_EQ(send.codedSize, c.coded);
    Bytes all = JobData();
    Bytes s = {0x1B, '%', '-', '1', '2', '3', '4', '5', 'X', 'J', 'Z', 'J', 'Z'};
    s.insert(s.end(), all.begin() + before, all.end());
    cmdtest::JzStream parsed = cmdtest::ParseJzjz(s);
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    EXPECT_TRUE(parsed.tail.empty());
    ASSERT_EQ(parsed.records.size(), 1 + c.recordSizes.size());
    EXPECT_EQ(parsed.records[0].type, 0x04u);
    Bytes joined;
    for (size_t i = 0; i < c.recordSizes.size(); ++i) {
      const cmdtest::JzRecord& r = parsed.records[1 + i];
      EXPECT_EQ(r.type, 0x05u);
      EXPECT_EQ(r.body.size() + 16, c.recordSizes[i]);
      joined.insert(joined.end(), r.body.begin(), r.body.end());
    }
    for (DWORD i = 0; i < c.coded; ++i) ASSERT_EQ(joined[i], (BYTE)(i * 7 + 1)) << i;
    // Whatever follows the coded bytes must be zero: for 65600 coded bytes the bodies join to
    // 65536 + 96 = 65632, leaving 32.
    EXPECT_EQ(Bytes(joined.begin() + c.coded, joined.end()), Bytes(joined.size() - c.coded, 0));
  }
}

TEST_F(JzjzStream, ThePageIsOneJbigImageThatJbigKitDecodes) {
  struct Case {
    DWORD bits, rows;
  } cases[] = {{4736, 700}, {2 * 480, 300}, {32, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const Bytes raster = cmdtest::TestRaster(c.bits, c.rows, c.bits);
    const size_t before = JobData().size();
    SendPageInfo send = SendInfo(raster, c.bits, c.rows);
    ASSERT_TRUE(m_.sendPage(&send));
    auto end = WithSink<EndPageInfo>();
    ASSERT_TRUE(m_.endPage(&end));
    Bytes all = JobData();
    Bytes s = {0x1B, '%', '-', '1', '2', '3', '4', '5', 'X', 'J', 'Z', 'J', 'Z'};
    s.insert(s.end(), all.begin() + before, all.end());
    cmdtest::JzStream parsed = cmdtest::ParseJzjz(s);
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    // At least the image header, one data record and the two records that endPage adds.
    ASSERT_GE(parsed.records.size(), 4u);
    const Bytes& header = parsed.records[0].body;
    ASSERT_EQ(header.size(), 20u);
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 4), (Bytes{0, 0, 1, 0}));
    EXPECT_EQ(Be32(&header[4]), c.bits);
    EXPECT_EQ(Be32(&header[8]), c.rows);
    EXPECT_EQ(Be32(&header[12]), 128u);
    EXPECT_EQ(Bytes(header.begin() + 16, header.end()), (Bytes{0, 0, 3, 0x5C}));
    Bytes joined;
    // Leaves out the first record and the last two, so every record in between must be data.
    for (size_t i = 1; i + 2 < parsed.records.size(); ++i) {
      EXPECT_EQ(parsed.records[i].type, 0x05u);
      joined.insert(joined.end(), parsed.records[i].body.begin(), parsed.records[i].body.end());
    }
    EXPECT_EQ(parsed.records[parsed.records.size() - 2].type, 0x06u);
    EXPECT_EQ(parsed.records.back().type, 0x03u);
    EXPECT_TRUE(parsed.records.back().body.empty());
    // The record's image header is the one the encoder wrote itself.
    ASSERT_GE(joined.size(), send.codedSize);
    EXPECT_EQ(Bytes(joined.begin(), joined.begin() + 20), header);
    DWORD w = 0, h = 0;
    // The decoder gets exactly codedSize bytes, without the zero padding of the last record.
    Bytes decoded = cmdtest::DecodeJbig(Bytes(joined.begin(), joined.begin() + send.codedSize), &w, &h);
    EXPECT_EQ(w, c.bits);
    EXPECT_EQ(h, c.rows);
    // Both sides pack rows into whole bytes, leftmost pixel in the top bit, so they compare
    // directly.
    EXPECT_TRUE(decoded == raster);
  }
}

TEST(JzjzJob, AJobThroughTheGraphicsDllParsesAndDecodesPageByPage) {
  const Bytes job = cmdtest::PrintBlankJob(u"JzJobPrinter", u"Another Driver", 2);
  ASSERT_FALSE(job.empty());
  cmdtest::JzStream s = cmdtest::ParseJzjz(job);
  ASSERT_TRUE(s.error.empty()) << s.error;
  // The closing escape has no record head, so the parser stops there and leaves it as the tail.
  EXPECT_EQ(s.tail, "\x1b%-12345X");
  std::vector<DWORD> types;
  // The number of data records depends on the coded size, so a run of 0x05 counts as one entry.
  for (const auto& r : s.records)
    if (types.empty() || r.type != 0x05 || types.back() != 0x05) types.push_back(r.type);
  // Two document records, the same five types for each of the two pages, then the end record.
  const std::vector<DWORD> expected = {0x11, 0x00, 0x02, 0x04, 0x05, 0x06, 0x03, 0x02, 0x04, 0x05, 0x06, 0x03, 0x01};
  EXPECT_EQ(types, expected);
  // Each page's joined data records decode to a blank page of its size.
  for (size_t i = 0; i < s.records.size(); ++i) {
    if (s.records[i].type != 0x04) continue;
    Bytes joined;
    for (size_t j = i + 1; j < s.records.size() && s.records[j].type == 0x05; ++j)
      joined.insert(joined.end(), s.records[j].body.begin(), s.records[j].body.end());
    DWORD w = 0, hgt = 0;
    // The padding stays on here, as the coded size is not at hand.
    Bytes rows = cmdtest::DecodeJbig(joined, &w, &hgt);
    EXPECT_EQ(w, Be32(&s.records[i].body[4]));
    EXPECT_EQ(hgt, Be32(&s.records[i].body[8]));
    // A refused image gives no rows, which would pass the comparison below as an empty blank page.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows, Bytes(rows.size(), 0));
  }
}

}  // namespace
