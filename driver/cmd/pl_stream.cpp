// jobcmd_c: the PL job stream.
//
// Layout of the stream, in the order the printer reads it:
//
//   PJL header, plain text lines, each ending CR LF:
//     ESC "%-12345X@PJL"
//     "@PJL LANGUAGEVERSION=1.0"
//     "@PJL JOBTIME=" mm:hh:DD:MM:YYYY       (minute, hour, day, month, year)
//     "@PJL JOBOWNER=" '"' <computer name as UTF-16LE bytes, no terminator> '"'
//     "@PJL ENTER LANGUAGE=PL"
//   then framed records and two-byte pads (00 00):
//     [pad] 0x11 [pad] 0x15 0x1F [pad] 0x1E                     start of job
//     per page: [pad] 0x12 [pad] 0x13 [pad] 0x19 [pad] 0x0C,
//               per stripe of 512 rows (the last one shorter): 0x1A + coded stripe,
//               0x1D [pad] 0x18
//     0x1B between the two passes of a manual two-sided job
//     0x17, then ESC "%-12345X@PJL" CR LF "@PJL EOJ" CR LF ESC "%-12345X" CR LF
//
//   Record: 0B, L, opcode, parameters, checksum. L counts every byte of the
//   record (0B and checksum included); the checksum makes all L bytes sum to
//   0 mod 256. Numbers are little-endian. A pad may be missing from the
//   stream when its write failed (a pad's failure does not stop the job).
//
//   opcode  L  parameters (offsets in the record)
//   0x11    9  3 job flags: 80 watermark, 40 manual duplex, 04 poster, 02 N-up
//              (08, 01 never set); 4..7 job id
//   0x15    5  3 density
//   0x1F    5  3 0
//   0x1E   36  fixed: 0B 24 1E 00 1E 24 26 2F 50 06 20 20 20 28 2C, 18 x 20, 0A 00 C8
//   0x12   18  3 paper code; 4 media code; 5 quality / 10; 6 y resolution / 10;
//              7 paper source; 8 0; 9..10 copies; 11..12, 13..14 paper extras (0);
//              15..16 page number
//   0x13   12  3..4 paper width, 5..6 paper height, 7..8 raster width,
//              9..10 raster height (pixels)
//   0x19    7  the screen's byte count in thousands k: 3 k mod 64,
//              4 (k / 64) mod 64, 5 k / 4096 (low 8 bits)
//   0x0C   18  3 0; 4 20; 5..6 width in pixels; 7..8 rows; 9..16 0
//   0x1A   48  3..22 the stripe's JBIG header with little-endian numbers
//              (layers 0 0, 1 plane, width, rows, rows per stripe = rows,
//              mx 0, my 0, order 03, options 58); 23..26 and 27..30 size of
//              the coded stripe that follows the record; 31..34 0;
//              35..38 first row of the stripe; 39..42 3; 43..46 0.
//              The coded stripe (not counted in L) is a complete JBIG image
//              (BIE: its own 20-byte header, then the data).
//   0x1D    6  3, 4: 0
//   0x18    4  -          0x17  4  -          0x1B  4  -
#if JOBCMD_FORM_PL

#include <cstdio>
#include <cstring>

#include "jbig_header.h"
#include "output.h"

namespace {

// ---- Framing ------------------------------------------------------------------

constexpr BYTE kRecordMark = 0x0B;
constexpr size_t kLongestRecord = 48;

// One record being put together: mark, length, opcode, parameters; Close()
// fills in the length and the checksum.
class PlRecord {
 public:
  explicit PlRecord(BYTE opcode) : size_(3) {
    bytes_[0] = kRecordMark;
    bytes_[1] = 0;
    bytes_[2] = opcode;
  }
  PlRecord& Byte(BYTE v) {
    bytes_[size_++] = v;
    return *this;
  }
  PlRecord& Word(WORD v) { return Byte(static_cast<BYTE>(v)).Byte(static_cast<BYTE>(v >> 8)); }
  PlRecord& Dword(DWORD v) { return Word(static_cast<WORD>(v)).Word(static_cast<WORD>(v >> 16)); }
  PlRecord& Bytes(const BYTE* data, size_t n) {
    memcpy(bytes_ + size_, data, n);
    size_ += n;
    return *this;
  }
  PlRecord& Zeros(size_t n) {
    memset(bytes_ + size_, 0, n);
    size_ += n;
    return *this;
  }
  // Length and checksum: all bytes of the record sum to 0 mod 256.
  const BYTE* Close() {
    bytes_[1] = static_cast<BYTE>(size_ + 1);
    BYTE sum = 0;
    for (size_t i = 0; i < size_; ++i) sum = static_cast<BYTE>(sum + bytes_[i]);
    bytes_[size_] = static_cast<BYTE>(0x100 - sum);
    ++size_;
    return bytes_;
  }
  DWORD size() const { return static_cast<DWORD>(size_); }

 private:
  BYTE bytes_[kLongestRecord];
  size_t size_;
};

BOOL WriteRecord(OutputSink* sink, PlRecord& record) {
  const BYTE* bytes = record.Close();
  return WriteChunk(sink, bytes, record.size());
}

// Two zero bytes between records. The printer reads on without them, so a
// pad that could not be written does not fail the call.
void WritePad(OutputSink* sink) {
  static const BYTE kPad[2] = {0, 0};
  if (!WriteChunk(sink, kPad, sizeof(kPad))) return;  // ignored: see above
}

BOOL WriteText(OutputSink* sink, const char* text) { return WriteChunk(sink, text, (DWORD)strlen(text)); }

// ---- PJL ------------------------------------------------------------------------

#define PJL_UEL "\x1b%-12345X"  // universal exit: back to PJL from any language

// "mm:hh:DD:MM:YYYY" CR LF of the local time (minute first).
void FormatJobTime(char out[32]) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  snprintf(out, 32, "%02d:%02d:%02d:%02d:%04d\r\n", now.wMinute, now.wHour, now.wDay, now.wMonth, now.wYear);
}

BOOL WriteJobTime(OutputSink* sink) {
  char line[64] = "@PJL JOBTIME=";
  FormatJobTime(line + strlen(line));
  return WriteText(sink, line);
}

// The job's owner as the printer shows it: the computer name in UTF-16LE,
// inside double quotes.
BOOL WriteJobOwner(OutputSink* sink) {
  WCHAR name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &length)) length = 0;  // no name: the owner is empty
  static const char kKey[] = "@PJL JOBOWNER=\"";
  BYTE line[sizeof(kKey) - 1 + 2 * (MAX_COMPUTERNAME_LENGTH + 1) + 3];
  size_t n = sizeof(kKey) - 1;
  memcpy(line, kKey, n);
  for (DWORD i = 0; i < length; ++i) {
    line[n++] = static_cast<BYTE>(name[i]);
    line[n++] = static_cast<BYTE>(name[i] >> 8);
  }
  line[n++] = '"';
  line[n++] = '\r';
  line[n++] = '\n';
  return WriteChunk(sink, line, (DWORD)n);
}

BOOL WritePjlHeader(OutputSink* sink) {
  return WriteText(sink, PJL_UEL "@PJL\r\n") && WriteText(sink, "@PJL LANGUAGEVERSION=1.0\r\n") &&
         WriteJobTime(sink) && WriteJobOwner(sink) && WriteText(sink, "@PJL ENTER LANGUAGE=PL\r\n");
}

BOOL WritePjlEndOfJob(OutputSink* sink) {
  return WriteText(sink, PJL_UEL "@PJL\r\n@PJL EOJ\r\n" PJL_UEL "\r\n");
}

// ---- Job records ------------------------------------------------------------------

// 0x11: start of job, with what the printer must know of the whole job.
BOOL WriteStartJob(OutputSink* sink, const StartDocInfo* info) {
  BYTE flags = 0;
  if (info->watermark) flags |= 0x80;  // pages carry a watermark
  flags |= info->duplex;               // 0x40: two-sided by hand
  flags |= info->zero9;
  if (info->zero12) flags |= 0x08;
  if (info->poster) flags |= 0x04;  // poster tiles
  if (info->nup) flags |= 0x02;     // several pages per sheet
  if (info->zero24) flags |= 0x01;
  PlRecord r(0x11);
  r.Byte(flags).Dword(info->jobId);
  return WriteRecord(sink, r);
}

// 0x15: toner density.
BOOL WriteDensity(OutputSink* sink, const StartDocInfo* info) {
  PlRecord r(0x15);
  r.Byte(info->density);
  return WriteRecord(sink, r);
}

// 0x1F: a job option that no driver setting turns on; sent as 0.
BOOL WriteJobOption(OutputSink* sink, const StartDocInfo* info) {
  PlRecord r(0x1F);
  r.Byte(info->field36 ? 1 : 0);
  return WriteRecord(sink, r);
}

// 0x1E: the printer's fixed job set-up, sent the same for every job.
BOOL WriteJobSetup(OutputSink* sink) {
  static const BYTE kSetup[] = {0x00, 0x1E, 0x24, 0x26, 0x2F, 0x50, 0x06, 0x20, 0x20, 0x20, 0x28, 0x2C};
  PlRecord r(0x1E);
  r.Bytes(kSetup, sizeof(kSetup));
  for (int i = 0; i < 18; ++i) r.Byte(0x20);
  r.Byte(0x0A).Byte(0x00);
  return WriteRecord(sink, r);
}

// 0x17: end of job.
BOOL WriteEndJob(OutputSink* sink) {
  PlRecord r(0x17);
  return WriteRecord(sink, r);
}

// 0x1B: turn the paper over: the second pass of a two-sided job follows.
BOOL WriteDuplexTurn(OutputSink* sink) {
  PlRecord r(0x1B);
  return WriteRecord(sink, r);
}

// ---- Page records -----------------------------------------------------------------

// The printer's media code for a devmode media type.
BYTE MediaTypeCode(WORD dmMediaType) {
  switch (dmMediaType) {
    case 2: return 3;
    case 259: return 2;
    case 261: return 6;
    case 263: return 5;
    case 286: return 4;
    case 289: return 1;
    default: return 0;
  }
}

// 0x12: paper, media, resolution, source and copies of the page.
BOOL WritePageSetup(OutputSink* sink, const StartPageInfo* info) {
  PlRecord r(0x12);
  r.Byte(info->printerPaperCode)
      .Byte(MediaTypeCode(info->mediaType))
      .Byte(info->quality)      // print quality / 10
      .Byte(info->yResolution)  // y resolution / 10
      .Byte(info->paperSource)  // 2 upper tray, 1 manual feed
      .Byte(0)
      .Word(info->copies)  // copies the printer makes of the page
      .Word(info->paperExtra1)
      .Word(info->paperExtra2)
      .Word(info->pageNumber);
  return WriteRecord(sink, r);
}

// 0x13: paper and raster size in pixels.
BOOL WritePageSize(OutputSink* sink, const StartPageInfo* info) {
  PlRecord r(0x13);
  r.Word(info->paperWidth).Word(info->paperHeight).Word(info->rasterWidth).Word(info->rasterHeight);
  return WriteRecord(sink, r);
}

// 0x19: how much toner the page needs, as the screen's byte count in
// thousands, six bits per byte.
BOOL WriteTonerCount(OutputSink* sink, DWORD rasterBytes) {
  const DWORD k = rasterBytes / 1000;
  PlRecord r(0x19);
  r.Byte(k % 64).Byte((k / 64) % 64).Byte(static_cast<BYTE>(k / 4096));
  return WriteRecord(sink, r);
}

// 0x0C: the raster that follows: its format, width in pixels and rows.
BOOL WriteRasterStart(OutputSink* sink, const SendPageInfo* info) {
  const WORD pixels = info->twoBit == 1 ? info->bitsPerRow / 2 : info->bitsPerRow;
  PlRecord r(0x0C);
  r.Byte(info->zero0).Byte(info->zero2 | info->flag3).Word(pixels).Word(info->rows).Zeros(8);
  return WriteRecord(sink, r);
}

// 0x1D: the page's raster is complete.
BOOL WriteRasterEnd(OutputSink* sink) {
  PlRecord r(0x1D);
  r.Byte(0).Byte(0);
  return WriteRecord(sink, r);
}

// 0x18: end of page: the printer prints the sheet.
BOOL WriteEndPage(OutputSink* sink) {
  PlRecord r(0x18);
  return WriteRecord(sink, r);
}

// ---- Raster -------------------------------------------------------------------------

constexpr DWORD kStripeRows = 512;
constexpr BYTE kStripeOptions = 0x58;  // two-line template, typical prediction of both kinds
// Room beyond twice the stripe's raster for the coder's fixed overhead, so
// that even a tiny raster fits.
constexpr size_t kStripeOverhead = 1024;

// 0x1A: announces one coded stripe; put in the page buffer in front of it.
DWORD MakeStripeRecord(BYTE* at, DWORD widthBits, DWORD rows, DWORD codedSize, DWORD firstRow) {
  BYTE header[kJbigHeaderBytes];
  MakeJbigHeader(header, widthBits, rows, rows, kStripeOptions, ByteOrder::Little);
  PlRecord r(0x1A);
  r.Bytes(header, sizeof(header))
      .Dword(codedSize)  // bytes of the coded stripe after this record
      .Dword(codedSize)
      .Dword(0)
      .Dword(firstRow)  // where the stripe goes on the page
      .Dword(3)
      .Dword(0);
  // Close() first: it adds the checksum byte that size() then counts.
  const BYTE* bytes = r.Close();
  memcpy(at, bytes, r.size());
  return r.size();
}

constexpr DWORD kStripeRecordBytes = 48;

// Bytes a stripe may take in the page block: its record, then room for
// twice its raster and the coder's overhead.
size_t StripeRegionBytes(const SendPageInfo* info) {
  return kStripeRecordBytes + 2 * RowBytes(info->bitsPerRow) * kStripeRows + kStripeOverhead;
}

// Codes the raster in stripes of 512 rows (the last one shorter), in page
// order, each a JBIG image of its own behind its 0x1A record. Each stripe is
// coded straight into the page block right behind the one before, so the
// block holds the coded page as it is sent and nothing is copied or moved.
// A stripe may take no more than its region (StripeRegionBytes), and the
// block holds a region for every stripe, so the coder never writes past the
// block. False when a stripe cannot be coded within its region; `codedSize`
// is every byte put into the block.
bool EncodeStripes(const SendPageInfo* info, const HeapBlock& page, DWORD* codedSize) {
  const size_t region = StripeRegionBytes(info);
  const size_t stride = RowBytes(info->bitsPerRow);
  const DWORD stripes = (info->rows + kStripeRows - 1) / kStripeRows;
  if (page.size() < stripes * region) return false;
  size_t used = 0;
  for (DWORD stripe = 0; stripe < stripes; ++stripe) {
    const DWORD first = stripe * kStripeRows;
    const DWORD rows = info->rows - first < kStripeRows ? info->rows - first : kStripeRows;
    DWORD coded = 0;
    if (!CodeJbigImage(info, info->raster + first * stride, rows, page.data() + used + kStripeRecordBytes,
                       region - kStripeRecordBytes, -1, kStripeOptions, rows, &coded))
      return false;
    used += MakeStripeRecord(page.data() + used, info->bitsPerRow, rows, coded, first);
    used += coded;
  }
  *codedSize = static_cast<DWORD>(used);
  return true;
}

}  // namespace

// ---- Exports ----------------------------------------------------------------------------

// Start of the document: the PJL header that enters the PL language and the
// start-of-job records, to the header spool file (or the printer).
VXAPI BOOL CmdStartDoc(void* record) {
  auto* info = static_cast<StartDocInfo*>(record);
  if (!info) return FALSE;
  OutputSink* sink = &info->sink;
  AimSink(sink, kTargetHeaderFile);
  if (!WritePjlHeader(sink)) return FALSE;
  WritePad(sink);
  if (!WriteStartJob(sink, info)) return FALSE;
  WritePad(sink);
  if (!WriteDensity(sink, info) || !WriteJobOption(sink, info)) return FALSE;
  WritePad(sink);
  return WriteJobSetup(sink);
}

// Start of a physical page: its paper and raster set-up.
VXAPI BOOL CmdStartPage(void* record) {
  auto* info = static_cast<StartPageInfo*>(record);
  if (!info) return FALSE;
  OutputSink* sink = &info->sink;
  AimSink(sink, kTargetPageFile);
  WritePad(sink);
  if (!WritePageSetup(sink, info)) return FALSE;
  WritePad(sink);
  if (!WritePageSize(sink, info)) return FALSE;
  WritePad(sink);
  return TRUE;
}

// The page's raster: coded stripe by stripe through the graphics DLL's JBIG
// callback before anything is written, so a page that cannot be coded fails
// without leaving part of itself in the stream. The coded size (records and
// stripes) is stored in the record.
VXAPI BOOL CmdSendPage(void* record) {
  auto* info = static_cast<SendPageInfo*>(record);
  if (!HasRaster(info)) return FALSE;
  OutputSink* sink = &info->sink;
  AimSink(sink, kTargetPageFile);
  const size_t stripes = (info->rows + kStripeRows - 1) / kStripeRows;
  const size_t bytes = stripes * StripeRegionBytes(info);
  if (bytes > 0xFFFFFFFFu) return FALSE;
  HeapBlock page(bytes, /*kept=*/true);
  if (!page) return FALSE;
  DWORD coded = 0;
  if (!EncodeStripes(info, page, &coded)) return FALSE;
  info->codedSize = coded;
  if (!WriteTonerCount(sink, info->rasterBytes)) return FALSE;
  WritePad(sink);
  return WriteRasterStart(sink, info) && WriteChunk(sink, page.data(), coded);
}

// End of a physical page.
VXAPI BOOL CmdEndPage(void* record) {
  auto* info = static_cast<EndPageInfo*>(record);
  if (!info) return FALSE;
  OutputSink* sink = &info->sink;
  AimSink(sink, kTargetPageFile);
  if (!WriteRasterEnd(sink)) return FALSE;
  WritePad(sink);
  return WriteEndPage(sink);
}

// End of the document, straight to the printer (the spool files have been
// replayed by now): the end-of-job record and the PJL end of job.
VXAPI BOOL CmdEndDoc(void* record) {
  auto* info = static_cast<EndDocInfo*>(record);
  if (!info) return FALSE;
  OutputSink* sink = &info->sink;
  AimSink(sink, kTargetHeaderFile, /*toPrinterOnly=*/true);
  ReleasePageBlocks();
  return WriteEndJob(sink) && WritePjlEndOfJob(sink);
}

// Between the two passes of a manual two-sided job.
VXAPI BOOL SendDuplexCmd(OutputSink* sink) {
  if (!sink) return FALSE;
  return WriteDuplexTurn(sink);
}

#endif  // JOBCMD_FORM_PL
