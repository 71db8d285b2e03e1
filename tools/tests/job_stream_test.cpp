// The job stream reader on streams built here byte by byte, with JBIG
// images coded by JBIG-KIT's own encoder: a sound stream of each form reads
// back without error and decodes to its bitmap; each kind of damage is found.
#include <gtest/gtest.h>

extern "C" {
#include <jbig.h>
}
#include <plat/machine.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "job_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vxdecode::ParseJobStream;
using vxdecode::StreamForm;

// Builds print streams in the PL and JZJZ forms, runs them through ParseJobStream and DecodePage,
// and compares the bitmaps that come out with those that went in. A bitmap goes from RandomBitmap
// through Encode into PlJob or JzJob. The damage tests take a sound job and change bytes at
// offsets counted from the builders' layout, so a field added or moved in a builder shifts those
// offsets too. The last test leaves the streams aside and reads a written PNG back through libpng.
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void Append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// Low byte first, as the PL records want it: 1100 becomes 4C 04 00 00. JZJZ records use the
// big-endian helpers below.
void Le32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}
void Be32(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back((uint8_t)(v >> (8 * i)));
}
void Be16(Bytes& b, uint32_t v) {
  b.push_back((uint8_t)(v >> 8));
  b.push_back((uint8_t)v);
}

// The encoder hands over its output in pieces, so each is appended; file is the Bytes given to
// jbg_enc_init.
void Collect(unsigned char* start, size_t len, void* file) {
  static_cast<Bytes*>(file)->insert(static_cast<Bytes*>(file)->end(), start, start + len);
}

// One JBIG image of `bits` (rows of widthBits, MSB first) as JBIG-KIT codes it.
Bytes Encode(const Bytes& bits, uint32_t widthBits, uint32_t rows, int options, unsigned long l0) {
  Bytes out;
  unsigned char* planes[1] = {const_cast<unsigned char*>(bits.data())};
  jbg_enc_state s;
  // The encoder keeps the plane pointers and reads the bitmap in jbg_enc_out, so planes and bits
  // must outlive that call.
  jbg_enc_init(&s, widthBits, rows, 1, planes, Collect, &out);
  jbg_enc_layers(&s, 0);
  // l0 is the number of rows in a JBIG stripe. PL passes the full image height and gets one
  // stripe; JZJZ passes 128, so 300 rows make three.
  jbg_enc_options(&s, 3, options, l0, 0, 0);
  jbg_enc_out(&s);
  jbg_enc_free(&s);
  return out;
}

// The fixed seed gives the same bitmap on every run. Sparse leaves about fifteen bytes in sixteen
// zero and codes small; otherwise the noise hardly compresses. Callers use widths that are
// multiples of 8, as random padding bits would not survive the coding and the comparison would
// fail.
Bytes RandomBitmap(uint32_t widthBits, uint32_t rows, unsigned seed, bool sparse) {
  Bytes b((widthBits + 7) / 8 * rows);
  std::mt19937 rng(seed);
  for (auto& x : b) x = sparse ? (uint8_t)((rng() % 16 == 0) ? rng() : 0) : (uint8_t)rng();
  return b;
}

// ---- PL --------------------------------------------------------------------------

Bytes PlRecord(uint8_t op, const Bytes& params) {
  // The length byte counts the whole record: mark, length, opcode and checksum add 4 to the
  // parameters, which therefore may be at most 251 bytes.
  Bytes r{0x0B, (uint8_t)(params.size() + 4), op};
  Append(r, params);
  unsigned sum = 0;
  for (uint8_t x : r) sum += x;
  // The checksum brings the sum of all bytes to a multiple of 256. For 0B 05 15 04 the sum is
  // 0x29, so it is 0xD7. The outer modulo covers a sum that is already a multiple.
  r.push_back((uint8_t)((256 - sum % 256) % 256));
  return r;
}

const Bytes kPad{0, 0};

// widthPixels times bitsPerPixel must be a multiple of 8, because PlJob divides it by 8 for the
// row size without rounding up.
struct PlPage {
  uint32_t widthPixels, bitsPerPixel, rows;
  Bytes bitmap;
};

Bytes PlJob(const std::vector<PlPage>& pages, bool duplexTurn = false) {
  Bytes b;
  Append(b, std::string("\x1B%-12345X@PJL\r\n@PJL LANGUAGEVERSION=1.0\r\n@PJL JOBTIME=05:09:03:01:2025\r\n"));
  // The length of 22 keeps the zero bytes of the UTF-16 name inside the quotes.
  Append(b, std::string("@PJL JOBOWNER=\"P\0C\0\"\r\n", 22));
  Append(b, std::string("@PJL ENTER LANGUAGE=PL\r\n"));
  Append(b, kPad);
  Append(b, Bytes{0x0B, 0x09, 0x11, 0xC0, 0x07, 0x00, 0x00, 0x00, 0x14});  // job 7, watermark, manual duplex
  Append(b, kPad);
  Append(b, Bytes{0x0B, 0x05, 0x15, 0x04, 0xD7});  // density 4
  Append(b, PlRecord(0x1F, {0}));
  Append(b, kPad);
  // These 15 bytes, 18 of 0x20 and the closing 3 make 36, the 0x24 in the length byte; the last
  // one is the checksum.
  Bytes fixed{0x0B, 0x24, 0x1E, 0x00, 0x1E, 0x24, 0x26, 0x2F, 0x50, 0x06, 0x20, 0x20, 0x20, 0x28, 0x2C};
  fixed.insert(fixed.end(), 18, 0x20);
  Append(fixed, Bytes{0x0A, 0x00, 0xC8});
  Append(b, fixed);
  int number = 0;
  for (const auto& p : pages) {
    const uint32_t bits = p.widthPixels * p.bitsPerPixel, rowBytes = bits / 8;
    Append(b, kPad);
    Append(b, PlRecord(0x12, {1, 0, 60, 60, 0, 0, 1, 0, 0, 0, 0, 0, (uint8_t)++number, 0}));
    Append(b, kPad);
    Append(b, PlRecord(0x13, {0x60, 0x13, 0x67, 0x1B, (uint8_t)p.widthPixels, (uint8_t)(p.widthPixels >> 8),
                              (uint8_t)p.rows, (uint8_t)(p.rows >> 8)}));
    Append(b, kPad);
    // Thousands of bitmap bytes, sent as three base-64 digits, lowest first: 5000 would go out as
    // 8, 14, 1.
    uint32_t k = rowBytes * p.rows / 1000;
    Append(b, PlRecord(0x19, {(uint8_t)(k % 64), (uint8_t)(k / 64 % 64), (uint8_t)(k / 4096)}));
    Append(b, kPad);
    Append(b, PlRecord(0x0C, {0, 0x20, (uint8_t)p.widthPixels, (uint8_t)(p.widthPixels >> 8), (uint8_t)p.rows,
                              (uint8_t)(p.rows >> 8), 0, 0, 0, 0, 0, 0, 0, 0}));
    for (uint32_t first = 0; first < p.rows; first += 512) {
      const uint32_t rows = std::min<uint32_t>(512, p.rows - first);
      Bytes stripe(p.bitmap.begin() + first * rowBytes, p.bitmap.begin() + (first + rows) * rowBytes);
      // Each stripe is coded as an image of its own, so it decodes without the stripes before it.
      Bytes bie = Encode(stripe, bits, rows, 0x58, rows);
      // The first 20 parameter bytes repeat the header that opens the coded image, but with the
      // three sizes low byte first. A change to the arguments of Encode must be made here too.
      Bytes params{0, 0, 1, 0};
      Le32(params, bits);
      Le32(params, rows);
      Le32(params, rows);
      Append(params, Bytes{0, 0, 3, 0x58});
      Le32(params, (uint32_t)bie.size());
      Le32(params, (uint32_t)bie.size());
      Le32(params, 0);
      // The stripe's first row on the page: 0, 512 and 1024 for 1100 rows.
      Le32(params, first);
      Le32(params, 3);
      Le32(params, 0);
      Append(b, PlRecord(0x1A, params));
      // The image follows its record directly, with no pad, and lies outside the record's length
      // and checksum.
      Append(b, bie);
    }
    Append(b, Bytes{0x0B, 0x06, 0x1D, 0x00, 0x00, 0xD2});
    Append(b, kPad);
    Append(b, Bytes{0x0B, 0x04, 0x18, 0xD9});
    // The turn comes after the first page only, however many pages there are.
    if (duplexTurn && number == 1) Append(b, Bytes{0x0B, 0x04, 0x1B, 0xD6});
  }
  Append(b, Bytes{0x0B, 0x04, 0x17, 0xDA});
  Append(b, std::string("\x1B%-12345X@PJL\r\n@PJL EOJ\r\n\x1B%-12345X\r\n"));
  return b;
}

// Gives npos when nothing matches, so check the result before using it as an offset.
size_t Find(const Bytes& b, const Bytes& what, size_t from = 0) {
  auto it = std::search(b.begin() + from, b.end(), what.begin(), what.end());
  return it == b.end() ? std::string::npos : (size_t)(it - b.begin());
}

TEST(JobStreamPl, SoundJobReadsBackAndDecodes) {
  // 1100 rows: stripes of 512, 512 and 76; the second page at two bits.
  std::vector<PlPage> pages{{96, 1, 1100, RandomBitmap(96, 1100, 1, true)}, {48, 2, 512, RandomBitmap(96, 512, 2, false)}};
  Bytes job = PlJob(pages, true);
  auto r = ParseJobStream(job);
  EXPECT_EQ(r.form, StreamForm::Pl);
  EXPECT_TRUE(r.errors.empty()) << r.errors[0];
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(r.duplexCommands, 1);
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_EQ(r.pages[0].firstRows, (std::vector<uint32_t>{0, 512, 1024}));
  // PlJob writes no field for the depth: 2 has to come from an image width of 96 bits on a page 48
  // pixels wide.
  EXPECT_EQ(r.pages[1].bitsPerPixel, 2u);
  EXPECT_EQ(r.pages[1].bitsPerRow, 96u);
  EXPECT_NE(std::find(r.lines.begin(), r.lines.end(), "0x11 start of job: flags 0xC0, job 7"), r.lines.end());
  EXPECT_NE(std::find(r.lines.begin(), r.lines.end(), "PJL  @PJL JOBOWNER=\"PC\" (UTF-16LE, 2 characters)"),
            r.lines.end());
  for (size_t i = 0; i < pages.size(); ++i) {
    Bytes bitmap;
    std::string error;
    ASSERT_TRUE(vxdecode::DecodePage(r.pages[i], r.form, bitmap, error)) << error;
    EXPECT_EQ(bitmap, pages[i].bitmap);
  }
}

TEST(JobStreamPl, DamageIsFound) {
  std::vector<PlPage> pages{{64, 1, 600, RandomBitmap(64, 600, 3, true)}};
  const Bytes good = PlJob(pages);
  const size_t density = Find(good, {0x0B, 0x05, 0x15});
  const size_t stripe = Find(good, {0x0B, 0x30, 0x1A});
  // Starting one byte on skips the first match. 600 rows make stripes of 512 and 88, so there is a
  // second.
  const size_t second = Find(good, {0x0B, 0x30, 0x1A}, stripe + 1);
  ASSERT_NE(second, std::string::npos);
  // In a stripe record the checksum is byte 47. Where a field is changed, the checksum is moved
  // the other way, so the record still sums to zero and only the check of the field itself can
  // object. Byte 36 of the second record is the high byte of row 512, and setting it to 1 gives
  // 256. Cutting 40 bytes removes exactly the closing 4-byte record and the 36 bytes of text after
  // it.
  const struct {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* message;
  } cases[] = {
      {"checksum", [&](Bytes& b) { b[density + 4] ^= 1; }, "bad checksum"},
      {"record length", [&](Bytes& b) { b[density + 1] = 6; }, "has length"},
      {"coded size", [&](Bytes& b) { b[stripe + 23] += 1; b[stripe + 47] -= 1; }, "constant fields differ"},
      {"first row", [&](Bytes& b) { b[second + 36] = 1; b[second + 47] += 1; }, "stripe starts at row 256"},
      {"stray byte", [&](Bytes& b) { b.insert(b.begin() + (long)density, 0x55); }, "where a record or pad belongs"},
      {"truncated", [&](Bytes& b) { b.resize(b.size() - 40); }, "end"},
      {"stripe header", [&](Bytes& b) { b[stripe + 3 + 19] = 0x5C; b[stripe + 47] -= 4; }, "stripe header copy"},
  };
  for (const auto& c : cases) {
    Bytes bad = good;
    c.damage(bad);
    auto r = ParseJobStream(bad);
    ASSERT_FALSE(r.errors.empty()) << c.what;
    // One damaged byte can raise several errors, so the expected one may stand anywhere in the
    // list.
    bool found = false;
    for (const auto& e : r.errors) found = found || e.find(c.message) != std::string::npos;
    EXPECT_TRUE(found) << c.what << ": " << r.errors[0];
  }
  // A pad whose write failed is simply missing: still a sound stream.
  Bytes noPad = good;
  noPad.erase(noPad.begin() + (long)density - 2, noPad.begin() + (long)density);
  EXPECT_TRUE(ParseJobStream(noPad).errors.empty());
}

// An image that claims more rows than its page has left is refused from its
// header, before the decoder works through what it claims.
TEST(JobStreamPl, AnImageClaimingMoreRowsThanItsPageIsRefusedFromItsHeader) {
  const struct {
    std::vector<uint32_t> imageRows;
    const char* message;
  } cases[] = {
      {{4096}, "image 0 claims 4096 rows, the page has 8 left"},
      {{8, 1}, "image 1 claims 1 rows, the page has 0 left"},
  };
  for (const auto& c : cases) {
    // The page is filled in by hand, so DecodePage is tested without the parser's checks. In the
    // second case the first image fills all 8 rows, which leaves none for the next.
    vxdecode::CodedPage page;
    page.bitsPerRow = 64;
    page.rows = 8;
    for (uint32_t rows : c.imageRows)
      page.images.push_back(Encode(RandomBitmap(64, rows, rows, true), 64, rows, JBG_TPBON, rows));
    Bytes bitmap;
    std::string error;
    EXPECT_FALSE(vxdecode::DecodePage(page, StreamForm::Pl, bitmap, error));
    EXPECT_EQ(error, c.message);
  }
}

// ---- JZJZ ----------------------------------------------------------------------

Bytes JzHeader(uint32_t size, uint32_t type, uint32_t items) {
  // A header is 16 bytes and size counts it as well: two items of 12 bytes make a record of 40.
  // The two 0x5A bytes at offset 14 are the signature.
  Bytes b;
  Be32(b, size);
  Be32(b, type);
  Be32(b, items);
  Be16(b, items * 12);
  b.push_back(0x5A);
  b.push_back(0x5A);
  return b;
}
Bytes JzItem(uint32_t id, uint32_t value) {
  Bytes b;
  Be32(b, 12);
  Be16(b, id);
  b.push_back(1);
  b.push_back(0);
  Be32(b, value);
  return b;
}

// Data records for a coded page, with `extraPad` more zero bytes than the rule.
Bytes JzData(const Bytes& bie, size_t extraPad = 0) {
  Bytes b;
  size_t full = bie.size() / 65536 * 65536;
  for (size_t off = 0; off < full; off += 65536) {
    Append(b, JzHeader(65552, 0x05, 0));
    b.insert(b.end(), bie.begin() + (long)off, bie.begin() + (long)off + 65536);
  }
  size_t r = bie.size() - full;
  if (r) {
    // The padding rounds up to the next multiple of 32 and is never empty: 100 bytes become 128,
    // and so do 96.
    size_t p = r - r % 32 + 32 + extraPad;
    Append(b, JzHeader((uint32_t)(p + 16), 0x05, 0));
    b.insert(b.end(), bie.begin() + (long)full, bie.end());
    b.insert(b.end(), p - r, 0);
  }
  return b;
}

// data comes apart from bie so that a test can pass records that do not match the image. The sizes
// and item counts below are written out and must follow any change to the items.
Bytes JzJob(uint32_t widthPixels, uint32_t rows, const Bytes& bie, bool custom, const Bytes& data) {
  Bytes b;
  Append(b, std::string("\x1B%-12345XJZJZ"));
  Append(b, JzHeader(88, 0x11, 0));
  // 36 values of two bytes and the header make the 88 bytes announced above.
  for (uint32_t v : {0, 81, 115, 110, 150, 122, 100, 150, 200, 100, 81, 100, 100, 100, 100, 100, 100, 100, 100, 100,
                     100, 100, 100, 100, 120, 135, 150, 180, 200, 120, 150, 190, 350, 400, 100, 100})
    Be16(b, v);
  Append(b, JzHeader(40, 0x00, 2));
  Append(b, JzItem(1, 0));
  Append(b, JzItem(2, 1));
  Append(b, JzHeader(custom ? 220 : 184, 0x02, custom ? 17 : 14));
  // Thirteen items here and the 0xFF00 one below make 14; a custom size adds three, for 17.
  for (auto [id, v] : std::vector<std::pair<uint32_t, uint32_t>>{
           {4, 1}, {6, 1}, {3, custom ? 0u : 9u}, {7, 1}, {12, widthPixels}, {13, rows}, {8, 600}, {9, 600},
           {22, 1}, {5, 0}, {17, widthPixels}, {18, rows}, {16, 1}}) {
    Append(b, JzItem(id, v));
  }
  if (custom) {
    Append(b, JzItem(24, 5000));
    Append(b, JzItem(25, 7000));
    Append(b, JzItem(26, 0));
  }
  Append(b, JzItem(0xFF00, 4));
  Append(b, JzHeader(36, 0x04, 0));
  // The first 20 bytes are the JBIG header. JzData sends the image whole, so they appear again at
  // the start of the data.
  b.insert(b.end(), bie.begin(), bie.begin() + 20);
  Append(b, data);
  Append(b, JzHeader(16, 0x06, 0));
  Append(b, JzHeader(16, 0x03, 0));
  Append(b, JzHeader(16, 0x0B, 0));
  Append(b, JzHeader(16, 0x01, 0));
  Append(b, std::string("\x1B%-12345X"));
  return b;
}

TEST(JobStreamJzjz, SoundJobsReadBackAndDecode) {
  // A sparse page codes small (one short record); a noisy one takes more
  // than one full record of 64 KiB.
  for (bool noisy : {false, true}) {
    // 1024 by 700 pixels are 89600 bytes of noise, enough to stay above 65536 once coded.
    const uint32_t w = 1024, h = noisy ? 700 : 300;
    Bytes bitmap = RandomBitmap(w, h, 4, !noisy);
    Bytes bie = Encode(bitmap, w, h, 0x5C, 128);
    auto r = ParseJobStream(JzJob(w, h, bie, noisy, JzData(bie)));
    EXPECT_EQ(r.form, StreamForm::Jzjz);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0];
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.duplexCommands, 1);
    ASSERT_EQ(r.pages.size(), 1u);
    if (noisy) {
      EXPECT_GT(r.pages[0].jzjzDataBytes, 65536u);
    }
    Bytes decoded;
    std::string error;
    ASSERT_TRUE(vxdecode::DecodePage(r.pages[0], r.form, decoded, error)) << error;
    EXPECT_EQ(decoded, bitmap);
  }
}

TEST(JobStreamJzjz, DamageIsFound) {
  const uint32_t w = 512, h = 200;
  Bytes bitmap = RandomBitmap(w, h, 5, true);
  Bytes bie = Encode(bitmap, w, h, 0x5C, 128);
  // 32 more zero bytes than the padding rule gives.
  auto r = ParseJobStream(JzJob(w, h, bie, false, JzData(bie, 32)));
  // The padded record is well formed in itself, so parsing accepts it; the surplus shows only when
  // the page is decoded.
  ASSERT_TRUE(r.errors.empty());
  Bytes decoded;
  std::string error;
  EXPECT_FALSE(vxdecode::DecodePage(r.pages[0], r.form, decoded, error));
  EXPECT_NE(error.find("data records hold"), std::string::npos) << error;

  Bytes job = JzJob(w, h, bie, false, JzData(bie));
  Bytes badSig = job;
  // Records start at byte 13, after the 9-byte escape sequence and the four letters JZJZ.
  badSig[13 + 14] = 0x5B;  // the signature of record 0x11
  EXPECT_FALSE(ParseJobStream(badSig).errors.empty());
  Bytes badBody = job;
  // The body starts 16 bytes into the record, and value 1 is big-endian, so its low byte is at
  // offset 3.
  badBody[13 + 16 + 3] = 82;  // body value 1 is 81
  EXPECT_FALSE(ParseJobStream(badBody).errors.empty());
  Bytes badSize = job;
  badSize[13 + 3] = 90;  // record 0x11 of 90 bytes
  EXPECT_FALSE(ParseJobStream(badSize).errors.empty());
  Bytes cut = job;
  // Takes off exactly the closing escape sequence and leaves every record whole.
  cut.resize(cut.size() - 9);
  EXPECT_FALSE(ParseJobStream(cut).errors.empty());
  // A 24-byte record whose item count times 12 wraps to 8 in 32 bits.
  Bytes wrapped(job.begin(), job.begin() + 13);
  // 0x15555556 times 12 is 4294967304, which is 2^32 + 8. The record has 8 bytes after its header,
  // so a product kept in 32 bits would seem to fit.
  const uint8_t record[24] = {0, 0, 0, 24, 0, 0, 0, 0x11, 0x15, 0x55, 0x55, 0x56, 0, 8, 0x5A, 0x5A,
                              0, 0, 0, 12, 0, 1, 1, 0};
  wrapped.insert(wrapped.end(), record, record + sizeof(record));
  auto w24 = ParseJobStream(wrapped);
  ASSERT_FALSE(w24.errors.empty());
  EXPECT_NE(w24.errors[0].find("does not fit"), std::string::npos) << w24.errors[0];
}

// A page written as a PNG reads back as gray levels: no toner white, full
// toner black, the two middle levels of a two-bit page between; a width
// that ends inside a byte keeps its last pixels.
TEST(PagePng, LevelsReadBackAsGray) {
  // Gray is 255 less the level's share of the maximum: at two bits each level takes off 85. Rows
  // of 11 and 14 bits both end inside their second byte.
  struct Case {
    uint32_t bitsPerPixel;
    Bytes levels;  // one row, then the same row reversed
    Bytes gray;
  } cases[] = {
      {1, {0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0}, {255, 0, 0, 255, 0, 255, 255, 255, 0, 0, 255}},
      {2, {0, 1, 2, 3, 3, 0, 1}, {255, 170, 85, 0, 0, 255, 170}},
  };
  const std::string path = plat::MachineRoot() + "/page.png";
  for (const Case& c : cases) {
    const uint32_t width = static_cast<uint32_t>(c.levels.size()), bitsPerRow = width * c.bitsPerPixel;
    const size_t rowBytes = (bitsPerRow + 7) / 8;
    Bytes bitmap(rowBytes * 2);
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t level = y == 0 ? c.levels[x] : c.levels[width - 1 - x];
        const uint32_t bit = x * c.bitsPerPixel;
        // Pixels are packed from the high bit down: at two bits, pixel 1 with level 1 is shifted
        // by 4 and gives 0x10. One and two divide 8, so no pixel straddles two bytes.
        bitmap[y * rowBytes + bit / 8] |= static_cast<uint8_t>(level << (8 - c.bitsPerPixel - bit % 8));
      }
    ASSERT_TRUE(vxdecode::WritePng(path, bitmap, bitsPerRow, 2, c.bitsPerPixel)) << c.bitsPerPixel;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << c.bitsPerPixel;
    // The format must be set between the two read calls, and before PNG_IMAGE_SIZE, which depends
    // on it. It has libpng expand the file's samples to one byte a pixel.
    image.format = PNG_FORMAT_GRAY;
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, 2u);
    Bytes gray(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, gray.data(), 0, nullptr)) << c.bitsPerPixel;
    Bytes reversed(c.gray.rbegin(), c.gray.rend());
    EXPECT_EQ(Bytes(gray.begin(), gray.begin() + width), c.gray) << c.bitsPerPixel;
    EXPECT_EQ(Bytes(gray.begin() + width, gray.end()), reversed) << c.bitsPerPixel;
  }
  // A bitmap shorter than its rows is refused, not read past.
  EXPECT_FALSE(vxdecode::WritePng(path, Bytes(1), 16, 2, 1));
}

}  // namespace
