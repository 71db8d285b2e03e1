// Reading job streams back (see job_stream.h).
#include "job_stream.h"

extern "C" {
#include <jbig.h>
}
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace vxdecode {

namespace {

// The value is zero-padded to the given digits and grows past them when it needs more: 5 gives
// "0x05", 0x1234 gives "0x1234". The longest 32-bit value takes 11 bytes with its terminator, so
// the buffer holds it.
std::string Hex(uint32_t v, int digits = 2) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

// The four readers build numbers byte by byte, so neither the alignment of p nor the host's byte
// order matters. Bytes 34 12 read as 0x1234 here and as 0x3412 in Be16. They check no bounds: the
// caller must have proved that the bytes exist.
uint32_t Le16(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (uint32_t)Le16(p + 2) << 16; }
uint32_t Be16(const uint8_t* p) { return (uint32_t)p[0] << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }

const char kUel[] = "\x1B%-12345X";  // universal exit sequence, 9 bytes

// The position is compared with the size first, because the unsigned subtraction after it would
// wrap for a position past the end. A text longer than the remaining bytes is simply no match.
bool At(const std::vector<uint8_t>& b, size_t pos, const std::string& text) {
  return pos <= b.size() && b.size() - pos >= text.size() && memcmp(b.data() + pos, text.data(), text.size()) == 0;
}

// ---- PL ------------------------------------------------------------------------

struct PlReader {
  const std::vector<uint8_t>& b;
  JobReport& r;
  // Offset of the next unread byte, which Error also puts into its messages. A record is therefore
  // checked before pos moves past it, so that the message names the record's start.
  size_t pos = 0;
  // Points at the last element of r.pages while a page is open and is null between pages. Adding a
  // page may move the vector's elements, so the pointer has to be taken again after each
  // emplace_back.
  CodedPage* page = nullptr;
  // Sum of the row counts of the stripes accepted for the open page. It is also the row at which
  // the next stripe must start.
  uint32_t pageRowsSeen = 0;

  // Reporting does not stop the reading. The caller decides that by what it returns, so one job
  // can collect several errors.
  void Error(const std::string& what) { r.errors.push_back("offset " + std::to_string(pos) + ": " + what); }

  // The PJL header up to and including the line that enters PL.
  bool Header() {
    const std::string first = std::string(kUel) + "@PJL\r\n";
    if (!At(b, 0, first)) {
      Error("no PJL job header");
      return false;
    }
    r.lines.push_back("PJL  <ESC>%-12345X@PJL");
    pos = first.size();
    for (;;) {
      // This line cannot go through the CR LF search below, since a UTF-16 character may itself
      // contain those byte values. It is read in steps of two bytes from the opening quote.
      if (At(b, pos, "@PJL JOBOWNER=\"")) {
        // The owner is the computer name in UTF-16LE: two bytes a character
        // up to the closing quote.
        size_t start = pos + 15, end = start;
        while (end + 3 <= b.size() && !(b[end] == '"' && b[end + 1] == '\r' && b[end + 2] == '\n')) end += 2;
        // The search also ends when fewer than three bytes are left for the quote, CR and LF,
        // which means that the closing quote was not found.
        if (end + 3 > b.size()) {
          Error("JOBOWNER line does not end");
          return false;
        }
        std::string owner;
        // Characters outside printable ASCII become '?', so the report line stays plain text. A
        // character stored as a surrogate pair shows as two of them and counts as two.
        for (size_t i = start; i < end; i += 2) owner += b[i + 1] == 0 && b[i] >= 0x20 && b[i] < 0x7F ? (char)b[i] : '?';
        r.lines.push_back("PJL  @PJL JOBOWNER=\"" + owner + "\" (UTF-16LE, " + std::to_string((end - start) / 2) +
                          " characters)");
        pos = end + 3;
        continue;
      }
      size_t eol = pos;
      while (eol + 1 < b.size() && !(b[eol] == '\r' && b[eol + 1] == '\n')) ++eol;
      // The first test catches a line with no CR LF before the end of the data, the second a line
      // that is not PJL.
      if (eol + 1 >= b.size() || !At(b, pos, "@PJL ")) {
        Error("PJL header line expected");
        return false;
      }
      std::string line(b.begin() + pos, b.begin() + eol);
      r.lines.push_back("PJL  " + line);
      pos = eol + 2;
      // The loop ends successfully at this exact line, with pos on the first byte of the binary
      // records.
      if (line == "@PJL ENTER LANGUAGE=PL") return true;
    }
  }

  void EndPage() {
    // With no page open this does nothing, so the end-of-job record can follow an end-of-page
    // record without a second row-count report.
    if (!page) return;
    if (pageRowsSeen != page->rows)
      Error("the stripes hold " + std::to_string(pageRowsSeen) + " rows, the page " + std::to_string(page->rows));
    page = nullptr;
  }

  // One record at pos (0B L opcode ... checksum); false ends the reading.
  bool Record() {
    if (b.size() - pos < 4) {
      Error("truncated record");
      return false;
    }
    // The smallest record is four bytes: the 0B mark, the length of the whole record, the opcode
    // and the checksum. The length also has to reach at least 4 so that each skipped record moves
    // the reading forward.
    const uint8_t* p = b.data() + pos;
    const uint32_t len = p[1], op = p[2];
    if (len < 4 || b.size() - pos < len) {
      Error("record length " + std::to_string(len) + " does not fit");
      return false;
    }
    // The last byte is chosen so that all bytes of the record, itself included, add up to 0 modulo
    // 256. Bytes 0B 04 18 sum to 0x27, so their checksum is 0xD9. A mismatch is reported and the
    // record is still interpreted.
    unsigned sum = 0;
    for (uint32_t i = 0; i < len; ++i) sum += p[i];
    if (sum % 256) Error("record " + Hex(op) + ": bad checksum " + Hex(p[len - 1]));
    // The exact length of each known opcode. The switch below indexes p with constants, and this
    // table is what keeps those reads inside the record.
    static const struct {
      uint8_t op, len;
    } kLengths[] = {{0x11, 9},  {0x15, 5},  {0x1F, 5},  {0x1E, 36}, {0x12, 18}, {0x13, 12}, {0x19, 7},
                    {0x0C, 18}, {0x1A, 48}, {0x1D, 6},  {0x18, 4},  {0x17, 4},  {0x1B, 4}};
    int want = -1;
    for (const auto& k : kLengths)
      if (k.op == op) want = k.len;
    // An unknown opcode, or a known one of the wrong length, is stepped over by its own length
    // field, so the records behind it are still read.
    if (want < 0) {
      Error("unknown record " + Hex(op));
      pos += len;
      return true;
    }
    if ((int)len != want) {
      Error("record " + Hex(op) + " has length " + std::to_string(len) + ", not " + std::to_string(want));
      pos += len;
      return true;
    }
    std::string line = Hex(op) + " ";
    switch (op) {
      case 0x11:
        line += "start of job: flags " + Hex(p[3]) + ", job " + std::to_string(Le32(p + 4));
        break;
      case 0x15:
        line += "density " + std::to_string(p[3]);
        break;
      case 0x1F:
        line += "value " + std::to_string(p[3]);
        break;
      case 0x1E: {
        static const uint8_t kFixed[15] = {0x0B, 0x24, 0x1E, 0x00, 0x1E, 0x24, 0x26, 0x2F,
                                           0x50, 0x06, 0x20, 0x20, 0x20, 0x28, 0x2C};
        // Bytes 0 to 14 come from the table, 15 to 32 must be 0x20, and 33 to 35 end the record,
        // the last being its checksum.
        bool same = memcmp(p, kFixed, 15) == 0 && p[33] == 0x0A && p[34] == 0x00 && p[35] == 0xC8;
        for (int i = 15; i < 33; ++i) same = same && p[i] == 0x20;
        if (!same) Error("record 0x1E differs from its fixed bytes");
        line += "fixed job settings";
        break;
      }
      case 0x12:
        // A page still open here had no end-of-page record. Closing it first checks its row count
        // before pageRowsSeen starts again from 0 for the new page.
        EndPage();
        r.pages.emplace_back();
        page = &r.pages.back();
        pageRowsSeen = 0;
        line += "start of page " + std::to_string(Le16(p + 15)) + ": paper " + std::to_string(p[3]) + ", media " +
                std::to_string(p[4]) + ", quality " + std::to_string(p[5] * 10) + ", resolution " +
                std::to_string(p[6] * 10) + ", source " + std::to_string(p[7]) + ", copies " +
                std::to_string(Le16(p + 9));
        break;
      case 0x13:
        line += "paper " + std::to_string(Le16(p + 3)) + " x " + std::to_string(Le16(p + 5)) + ", raster " +
                std::to_string(Le16(p + 7)) + " x " + std::to_string(Le16(p + 9));
        break;
      case 0x19: {
        // The count of thousands is written in base 64, lowest digit first. Digits 48, 63 and 0
        // give 48 + 63 * 64 = 4080, stored as 4080000 bytes. Even three bytes of 255 stay within
        // 32 bits after the multiplication.
        uint32_t k = p[3] + p[4] * 64u + p[5] * 4096u;
        if (p[3] >= 64 || p[4] >= 64) Error("record 0x19 digits out of range");
        if (page) page->rasterBytes = k * 1000;
        line += "raster about " + std::to_string(k) + " thousand bytes";
        break;
      }
      case 0x0C:
        // The stripes are checked against these two values, so this record has to come before the
        // page's first 0x1A record.
        if (page) {
          page->widthPixels = Le16(p + 5);
          page->rows = Le16(p + 7);
        }
        if (p[3] != 0 || p[4] != 0x20) Error("record 0x0C: unexpected flags");
        for (int i = 9; i < 17; ++i)
          if (p[i]) Error("record 0x0C: bytes 9..16 are not zero");
        line += "raster " + std::to_string(Le16(p + 5)) + " pixels x " + std::to_string(Le16(p + 7)) + " rows";
        break;
      case 0x1A:
        // Stripe adds the report line and advances pos itself, over both the record and its data.
        // Falling through to the shared code below would do both twice.
        return Stripe(p, line);
      case 0x1D:
        if (p[3] || p[4]) Error("record 0x1D: parameters are not zero");
        line += "end of page image";
        break;
      case 0x18:
        EndPage();
        line += "end of page";
        break;
      case 0x1B:
        ++r.duplexCommands;
        line += "turn the paper over";
        break;
      case 0x17:
        EndPage();
        line += "end of job";
        break;
    }
    r.lines.push_back(line);
    pos += len;
    // End of job leads straight into the PJL trailer, and Trailer returns false in each case,
    // which ends Run.
    if (op == 0x17) return Trailer();
    return true;
  }

  // Record 0x1A and the coded stripe behind it.
  bool Stripe(const uint8_t* p, std::string line) {
    // The 20 bytes from p + 3 copy the header that starts the coded stripe: four single bytes,
    // then width, rows and l0 as 32-bit numbers, then four more single bytes. The record's own
    // fields follow at p + 23.
    const uint8_t* h = p + 3;
    const uint32_t width = Le32(h + 4), rows = Le32(h + 8), l0 = Le32(h + 12);
    const uint32_t coded = Le32(p + 23), first = Le32(p + 35);
    line += "stripe: first row " + std::to_string(first) + ", " + std::to_string(rows) + " rows, " +
            std::to_string(coded) + " coded bytes";
    r.lines.push_back(line);
    // With l0 equal to the row count, the whole image is a single stripe in JBIG's own sense.
    if (h[0] || h[1] || h[2] != 1 || h[3] || h[16] || h[17] || h[18] != 3 || h[19] != 0x58 || l0 != rows)
      Error("stripe header copy has unexpected fields");
    if (Le32(p + 27) != coded || Le32(p + 31) != 0 || Le32(p + 39) != 3 || Le32(p + 43) != 0)
      Error("record 0x1A: constant fields differ");
    // Past the record itself, whose length of 48 Record has already checked. The coded bytes start
    // right behind it and are not covered by its checksum.
    pos += 48;
    if (b.size() - pos < coded) {
      Error("coded stripe of " + std::to_string(coded) + " bytes runs past the end");
      return false;
    }
    std::vector<uint8_t> bie(b.begin() + pos, b.begin() + pos + coded);
    pos += coded;
    // The copy is the stripe's own JBIG header with little-endian numbers.
    if (coded < 20 || memcmp(bie.data(), h, 4) != 0 || Be32(&bie[4]) != width || Be32(&bie[8]) != rows ||
        Be32(&bie[12]) != l0 || memcmp(&bie[16], h + 16, 4) != 0)
      Error("stripe header copy differs from the coded stripe's header");
    // The coded bytes are already consumed here, so pos stands at the next record and reading can
    // go on without a page to hold the stripe.
    if (!page) {
      Error("stripe outside a page");
      return true;
    }
    if (first != pageRowsSeen) Error("stripe starts at row " + std::to_string(first) + ", expected " +
                                     std::to_string(pageRowsSeen));
    // A page of 1100 rows comes as stripes of 512, 512 and 76 rows. The last one is accepted
    // because 1024 + 76 reaches the page's end.
    if (rows != 512 && first + rows != page->rows) Error("a stripe other than the last is not 512 rows");
    // The page's first stripe sets the row width, and later stripes must repeat it. The depth
    // follows from it: 9600 bits over 4800 pixels is 2 bits a pixel. A page width of 0 is kept out
    // of the division and then fails the comparison below, unless the stripe's width is 0 too.
    if (page->bitsPerRow == 0) {
      page->bitsPerRow = width;
      page->bitsPerPixel = page->widthPixels ? width / page->widthPixels : 1;
      if (page->bitsPerPixel * page->widthPixels != width || (page->bitsPerPixel != 1 && page->bitsPerPixel != 2))
        Error("stripe width " + std::to_string(width) + " bits does not match the page width");
      // A blank page (the filler of a manual-duplex job) carries a count of 0.
      else if (page->rasterBytes != 0 &&
               page->rasterBytes / 1000 != (uint32_t)((uint64_t)width * page->rows / 8 / 1000))
        Error("record 0x19 does not carry the raster's byte count");
    } else if (width != page->bitsPerRow) {
      Error("stripes of different widths");
    }
    pageRowsSeen += rows;
    // images and firstRows grow together, so the same index names a stripe and its first row.
    page->images.push_back(std::move(bie));
    page->firstRows.push_back(first);
    return true;
  }

  bool Trailer() {
    const std::string eoj = std::string(kUel) + "@PJL\r\n@PJL EOJ\r\n" + kUel + "\r\n";
    if (!At(b, pos, eoj)) {
      Error("no PJL end of job after record 0x17");
      return false;
    }
    r.lines.push_back("PJL  @PJL EOJ");
    pos += eoj.size();
    // Trailing bytes are an error, yet the job still counts as complete. The complete flag says
    // that the end of the job was reached, not that the job had no errors.
    if (pos != b.size()) Error(std::to_string(b.size() - pos) + " bytes after the end of job");
    r.complete = true;
    return false;
  }

  void Run() {
    if (!Header()) return;
    while (pos < b.size()) {
      // Padding is taken in pairs of zero bytes, so a single zero before a record falls to the
      // error below.
      if (b[pos] == 0 && pos + 1 < b.size() && b[pos + 1] == 0) {
        pos += 2;  // pad
      } else if (b[pos] == 0x0B) {
        // Whatever made Record return false, be it an error or the trailer, has been reported by
        // then. The message after the loop is left for data that runs out between records.
        if (!Record()) return;
      } else {
        Error("byte " + Hex(b[pos]) + " where a record or pad belongs");
        return;
      }
    }
    Error("the stream ends before the end of job");
  }
};

// ---- JZJZ ----------------------------------------------------------------------

struct JzjzReader {
  const std::vector<uint8_t>& b;
  JobReport& r;
  size_t pos = 0;
  CodedPage* page = nullptr;
  // Set by the image header record and cleared by the end-of-image record. Data records count only
  // between the two.
  bool dataOpen = false;   // data records of the page are being read
  // A data record of exactly 65536 bytes is full and more may follow. Any other size sets this
  // flag, and the next image header clears it.
  bool lastData = false;   // the last data record was not a full one

  void Error(const std::string& what) { r.errors.push_back("offset " + std::to_string(pos) + ": " + what); }

  struct Item {
    uint32_t id, value;
  };

  bool Record() {
    if (b.size() - pos < 16) {
      Error("truncated record header");
      return false;
    }
    const uint8_t* p = b.data() + pos;
    // The header is 16 bytes, big-endian: the record's whole size, type, item count and item
    // bytes, then the signature. The size includes the header, so an accepted record moves pos by
    // at least 16.
    const uint32_t size = Be32(p), type = Be32(p + 4), count = Be32(p + 8), itemBytes = Be16(p + 12);
    if (p[14] != 0x5A || p[15] != 0x5A) {
      Error("record without its ZZ signature");
      return false;
    }
    // In 64 bits: a count times 12 must not wrap into a small item size.
    if (size < 16 || b.size() - pos < size || (uint64_t)itemBytes != (uint64_t)count * 12 ||
        16 + (uint64_t)itemBytes > size) {
      Error("record " + Hex(type) + ": size " + std::to_string(size) + " with " + std::to_string(count) +
            " items does not fit");
      return false;
    }
    std::vector<Item> items;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* it = p + 16 + i * 12;
      // An item is 12 bytes: its own size, a 16-bit id, the bytes 1 and 0, and a 32-bit value. A
      // malformed one is reported and still kept, so the positions of the items after it do not
      // shift.
      if (Be32(it) != 12 || it[6] != 1 || it[7] != 0) Error("record " + Hex(type) + ": malformed item");
      items.push_back({Be16(it + 4), Be32(it + 8)});
    }
    // This reports a wrong size without stopping the record. Cases that read a fixed body must
    // therefore test the size again before they touch it.
    auto fixedSize = [&](uint32_t want) {
      if (size != want) Error("record " + Hex(type) + " has size " + std::to_string(size) + ", not " +
                              std::to_string(want));
    };
    std::string line = Hex(type) + " ";
    switch (type) {
      case 0x11: {
        fixedSize(88);
        static const uint16_t kBody[36] = {0,   81,  115, 110, 150, 122, 100, 150, 200, 100, 81,  100,
                                           100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
                                           120, 135, 150, 180, 200, 120, 150, 190, 350, 400, 100, 100};
        // 36 values of two bytes after the 16-byte header make the expected 88. The loop stops at
        // the first difference, so a foreign body gives one message rather than dozens.
        for (int i = 0; i < 36 && size == 88; ++i)
          if (Be16(p + 16 + 2 * i) != kBody[i]) {
            Error("record 0x11 body differs at value " + std::to_string(i));
            break;
          }
        line += "start of job";
        break;
      }
      case 0x00:
        fixedSize(40);
        if (items.size() != 2 || items[0].id != 1 || items[0].value != 0 || items[1].id != 2 || items[1].value != 1)
          Error("record 0x00 items differ");
        line += "job items";
        break;
      case 0x02:
        // PageItems writes its own report line and advances pos, so the shared code after the
        // switch must not run for it.
        return PageItems(items, size, line);
      case 0x04:
        fixedSize(36);
        if (!page) Error("image header outside a page");
        if (size == 36 && page) {
          // The 20 header bytes are kept so that DecodePage can compare them with the header at
          // the start of the image data.
          page->jzjzHeader.assign(p + 16, p + 36);
          const uint8_t* h = p + 16;
          if (h[0] || h[1] || h[2] != 1 || h[3] || Be32(h + 12) != 128 || h[16] || h[17] || h[18] != 3 ||
              h[19] != 0x5C)
            Error("image header has unexpected fields");
          if (Be32(h + 4) != page->bitsPerRow || Be32(h + 8) != page->rows)
            Error("image header size differs from the page items");
          line += "image header: " + std::to_string(Be32(h + 4)) + " bits x " + std::to_string(Be32(h + 8)) +
                  " rows";
        }
        dataOpen = true;
        lastData = false;
        break;
      case 0x05: {
        const size_t n = size - 16;
        if (!page || !dataOpen) {
          Error("data record outside a page image");
        } else {
          if (lastData) Error("data record after a short one");
          if (n != 65536) {
            lastData = true;
            if (n % 32 != 0 || n == 0) Error("last data record of " + std::to_string(n) + " bytes is not padded to 32");
          }
          // The data records of a page are pieces of one coded image. They are joined in
          // images[0], padding included, and DecodePage later checks and skips that padding.
          if (page->images.empty()) page->images.emplace_back();
          page->images[0].insert(page->images[0].end(), p + 16, p + size);
          page->jzjzDataBytes += n;
        }
        line += "data: " + std::to_string(n) + " bytes";
        break;
      }
      case 0x06:
        fixedSize(16);
        // Data records after this are refused until another image header opens the page's data
        // again.
        dataOpen = false;
        line += "end of page image";
        break;
      case 0x03:
        fixedSize(16);
        page = nullptr;
        line += "end of page";
        break;
      case 0x0B:
        fixedSize(16);
        ++r.duplexCommands;
        line += "turn the paper over";
        break;
      case 0x01:
        fixedSize(16);
        line += "end of job";
        break;
      default:
        Error("unknown record " + Hex(type));
    }
    r.lines.push_back(line);
    pos += size;
    if (type == 0x01) {
      if (!At(b, pos, kUel)) {
        Error("no universal exit after the end of job");
        return false;
      }
      pos += 9;
      r.lines.push_back("UEL");
      if (pos != b.size()) Error(std::to_string(b.size() - pos) + " bytes after the end of job");
      r.complete = true;
      return false;
    }
    return true;
  }

  bool PageItems(const std::vector<Item>& items, uint32_t size, std::string line) {
    static const uint32_t kA4Order[] = {4, 6, 3, 7, 12, 13, 8, 9, 22, 5, 17, 18, 16, 0xFF00};
    static const uint32_t kCustomOrder[] = {4, 6, 3, 7, 12, 13, 8, 9, 22, 5, 17, 18, 16, 24, 25, 26, 0xFF00};
    // The item count alone selects the layout. The 16-byte header plus 14 items of 12 bytes is
    // 184, and 17 items make 220. The longer layout adds items 24, 25 and 26 before the last one.
    const bool custom = items.size() == 17;
    const uint32_t* order = custom ? kCustomOrder : kA4Order;
    if ((items.size() != 14 && !custom) || size != (custom ? 220u : 184u)) {
      Error("page record with " + std::to_string(items.size()) + " items and size " + std::to_string(size));
    } else {
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i].id != order[i]) {
          Error("page item " + std::to_string(i) + " has id " + std::to_string(items[i].id));
          break;
        }
    }
    // The first item with the id wins, and a missing one reads as 0. That lets the checks below
    // run even on a record whose items were just reported as wrong.
    auto value = [&](uint32_t id) -> uint32_t {
      for (const auto& it : items)
        if (it.id == id) return it.value;
      return 0;
    };
    if (value(7) != 1 || value(8) != 600 || value(22) != 1 || (custom && value(26) != 0))
      Error("constant page items differ");
    if (custom && value(3) != 0) Error("custom page items with a paper code");
    if (!custom && value(3) == 0) Error("paper code 0 without the custom size items");
    // The page is added even when its items are faulty, so the image records that follow still
    // have a page to belong to.
    r.pages.emplace_back();
    page = &r.pages.back();
    page->widthPixels = value(17);
    page->bitsPerPixel = value(16);
    page->bitsPerRow = value(12);
    page->rows = value(13);
    // The raster is described twice and both forms must agree: 4800 pixels at 2 bits need 9600
    // bits a row, and the row count must be the same in items 13 and 18.
    if ((page->bitsPerPixel != 1 && page->bitsPerPixel != 2) || page->bitsPerRow != page->widthPixels * page->bitsPerPixel ||
        value(18) != page->rows)
      Error("page items disagree on the raster size");
    line += "start of page " + std::to_string(r.pages.size()) + ": copies " + std::to_string(value(4)) +
            ", media " + std::to_string(value(6)) + ", paper " + std::to_string(value(3)) + ", raster " +
            std::to_string(value(17)) + " x " + std::to_string(value(18)) + ", " + std::to_string(value(16)) +
            " bit, source " + std::to_string(value(5)) + ", density " + std::to_string(value(0xFF00));
    if (custom) line += ", paper size " + std::to_string(value(24)) + " x " + std::to_string(value(25));
    r.lines.push_back(line);
    pos += size;
    return true;
  }

  void Run() {
    const std::string start = std::string(kUel) + "JZJZ";
    if (!At(b, 0, start)) {
      Error("no JZJZ job header");
      return;
    }
    r.lines.push_back("UEL JZJZ");
    pos = start.size();
    while (pos < b.size())
      if (!Record()) return;
    Error("the stream ends before the end of job");
  }
};

}  // namespace

JobReport ParseJobStream(const std::vector<uint8_t>& bytes) {
  JobReport r;
  // Both forms begin with the universal exit, so the longer JZJZ prefix has to be tested before
  // the bare exit is taken for PL.
  if (At(bytes, 0, std::string(kUel) + "JZJZ")) {
    r.form = StreamForm::Jzjz;
    JzjzReader{bytes, r}.Run();
  } else {
    r.form = At(bytes, 0, kUel) ? StreamForm::Pl : StreamForm::Unknown;
    // Unknown data goes through the PL reader as well. Its header check fails at once and adds the
    // error that goes with an Unknown form.
    PlReader{bytes, r}.Run();
  }
  return r;
}

// Larger than a 1200-dpi page of any paper the driver prints, in one plane.
constexpr uint64_t kMaxDecodedImageBytes = 256ull << 20;

bool DecodeJbig(const uint8_t* data, size_t size, std::vector<uint8_t>& bitmap, uint32_t& widthBits, uint32_t& rows,
                size_t& used, std::string& error) {
  used = 0;
  // A stray header must not make the decoder reserve more than a page needs:
  // the image size its header claims (planes x rows x row bytes) is checked
  // before the decoder allocates anything.
  if (size >= 20) {
    const uint64_t planes = data[2];
    const uint64_t xd = (uint64_t)data[4] << 24 | (uint64_t)data[5] << 16 | (uint64_t)data[6] << 8 | data[7];
    const uint64_t yd = (uint64_t)data[8] << 24 | (uint64_t)data[9] << 16 | (uint64_t)data[10] << 8 | data[11];
    if (planes * ((xd + 7) / 8) * yd > kMaxDecodedImageBytes) {
      error = "JBIG image larger than a page: " + std::to_string(xd) + " x " + std::to_string(yd) + " in " +
              std::to_string(planes) + " planes";
      return false;
    }
  }
  jbg_dec_state s;
  jbg_dec_init(&s);
  jbg_dec_maxsize(&s, 65535, 65535);
  int rc = jbg_dec_in(&s, const_cast<unsigned char*>(data), size, &used);
  // Anything but JBG_EOK is a failure, including the code for an image that ends before its last
  // row. Cut-off data thus gives an error instead of a partial bitmap.
  bool ok = rc == JBG_EOK;
  if (!ok) {
    error = std::string("JBIG decoder: ") + jbg_strerror(rc);
  } else {
    widthBits = (uint32_t)jbg_dec_getwidth(&s);
    rows = (uint32_t)jbg_dec_getheight(&s);
    const unsigned char* img = jbg_dec_getimage(&s, 0);
    // The first plane is copied out because the image memory belongs to the decoder and goes away
    // with jbg_dec_free, which runs on both paths.
    bitmap.assign(img, img + jbg_dec_getsize(&s));
  }
  jbg_dec_free(&s);
  return ok;
}

// Decodes the page's images in order and joins their rows into one bitmap. On failure the bitmap
// may already hold the rows of earlier images, so it is to be used only when the result is true.
bool DecodePage(const CodedPage& page, StreamForm form, std::vector<uint8_t>& bitmap, std::string& error) {
  const size_t rowBytes = (page.bitsPerRow + 7) / 8;
  bitmap.clear();
  if (page.images.empty() || page.bitsPerRow == 0) {
    error = "the page carries no image";
    return false;
  }
  uint32_t rowsDone = 0;
  for (size_t i = 0; i < page.images.size(); ++i) {
    const auto& bie = page.images[i];
    std::vector<uint8_t> part;
    uint32_t w = 0, h = 0;
    size_t used = 0;
    // An image may claim neither another width nor more rows than its page
    // has left: the decoder would work through all it claims (from a few
    // bytes, billions of pixels) before the checks after it.
    if (bie.size() >= 20) {
      const uint32_t xd = (uint32_t)bie[4] << 24 | (uint32_t)bie[5] << 16 | (uint32_t)bie[6] << 8 | bie[7];
      const uint32_t yd = (uint32_t)bie[8] << 24 | (uint32_t)bie[9] << 16 | (uint32_t)bie[10] << 8 | bie[11];
      if (xd != page.bitsPerRow) {
        error = "image " + std::to_string(i) + " is " + std::to_string(xd) + " bits wide, the page " +
                std::to_string(page.bitsPerRow);
        return false;
      }
      if (yd > page.rows - rowsDone) {
        error = "image " + std::to_string(i) + " claims " + std::to_string(yd) + " rows, the page has " +
                std::to_string(page.rows - rowsDone) + " left";
        return false;
      }
    }
    if (!DecodeJbig(bie.data(), bie.size(), part, w, h, used, error)) return false;
    if (w != page.bitsPerRow) {
      error = "image " + std::to_string(i) + " is " + std::to_string(w) + " bits wide, the page " +
              std::to_string(page.bitsPerRow);
      return false;
    }
    // A PL stripe states its exact coded length, so the decoder must consume all of it.
    if (form == StreamForm::Pl && used != bie.size()) {
      error = "stripe " + std::to_string(i) + " has " + std::to_string(bie.size() - used) + " bytes after its image";
      return false;
    }
    if (form == StreamForm::Jzjz) {
      // The data records carry the image and 1 to 32 zero bytes after the
      // part that does not fill a whole record.
      const size_t r = used % 65536;
      // An image of 70000 bytes has r = 4464 beyond one full record. That rounds to 4448 + 32 =
      // 4480, so 70016 bytes are expected, 16 of them zeros. An r of 64 becomes 96, a full 32
      // bytes of padding, and an r of 0 gets none.
      const size_t expect = used - r + (r ? r - r % 32 + 32 : 0);
      if (bie.size() != expect) {
        error = "data records hold " + std::to_string(bie.size()) + " bytes for a " + std::to_string(used) +
                "-byte image, not " + std::to_string(expect);
        return false;
      }
      for (size_t k = used; k < bie.size(); ++k)
        if (bie[k]) {
          error = "padding after the image is not zero";
          return false;
        }
      // A page without a valid image header record has an empty jzjzHeader and fails at the size
      // test, before the comparison reads from it.
      if (page.jzjzHeader.size() != 20 || bie.size() < 20 || memcmp(bie.data(), page.jzjzHeader.data(), 20) != 0) {
        error = "the image header record differs from the image's own header";
        return false;
      }
    }
    // Each row takes whole bytes, 1200 for 9600 bits. Parts of exactly this size can be appended
    // without breaking the row alignment of the page.
    if (part.size() != rowBytes * h) {
      error = "decoded image has an unexpected size";
      return false;
    }
    bitmap.insert(bitmap.end(), part.begin(), part.end());
    rowsDone += h;
  }
  if (rowsDone != page.rows) {
    error = "the images hold " + std::to_string(rowsDone) + " rows, the page " + std::to_string(page.rows);
    return false;
  }
  return true;
}

// Raw PBM packs eight dots to a byte with 1 as black, so the bitmap is written unchanged. The
// width is given in bits, which makes a 2-bit pixel two dots wide.
bool WritePbm(const std::string& path, const std::vector<uint8_t>& bitmap, uint32_t bitsPerRow, uint32_t rows) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fprintf(f, "P4\n%u %u\n", bitsPerRow, rows) > 0 &&
            fwrite(bitmap.data(), 1, bitmap.size(), f) == bitmap.size();
  // The file is closed first, whatever ok says, and the close counts towards the result because
  // buffered data may fail to reach the disk only then.
  return fclose(f) == 0 && ok;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& bitmap, uint32_t bitsPerRow, uint32_t rows,
              uint32_t bitsPerPixel) {
  if (bitsPerPixel != 1 && bitsPerPixel != 2) return false;
  const uint32_t width = bitsPerRow / bitsPerPixel;
  const size_t rowBytes = (bitsPerRow + 7) / 8;
  // The row loop reads rowBytes * rows bytes without further checks, so a shorter bitmap is
  // refused before the file is created.
  if (bitmap.size() < rowBytes * rows) return false;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Gray at the page's own depth: a printer level counts toner, a PNG gray
  // level light, so each packed level is written inverted (level 0, no
  // toner, is white).
  std::vector<png_byte> row(rowBytes);
  bool ok = false;
  // libpng reports its errors by jumping back to this setjmp with a nonzero value, which skips the
  // block and leaves ok false. The row buffer is built before it, so the jump passes over no
  // destructor.
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, width, rows, static_cast<int>(bitsPerPixel), PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The picture is for looking at: the fastest compression and no row
    // filters, since pages of bilevel text compress well either way.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (uint32_t y = 0; y < rows; ++y) {
      const uint8_t* src = bitmap.data() + (size_t)y * rowBytes;
      // Inverting the whole byte inverts each packed level: at 2 bits, 0x1B holds levels 0, 1, 2,
      // 3 and becomes 0xE4, which is grays 3, 2, 1, 0.
      for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<png_byte>(~src[i]);
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  // Reached after success, after a libpng error and when creating the structures failed. The call
  // accepts pointers that are still null.
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0 && ok;
}

}  // namespace vxdecode
