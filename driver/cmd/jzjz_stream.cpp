// jobcmd_m: the JZJZ job stream.
//
// Layout of the stream, in the order the printer reads it:
//
//   ESC "%-12345X" (9 bytes), "JZJZ"
//   0x11 + 72-byte body, 0x00 + items 1, 2                       start of job
//   per page: 0x02 + 14 items (17 for a custom paper size),
//             0x04 + 20-byte image header,
//             0x05 data records, 0x06, 0x03
//   0x0B between the two passes of a manual two-sided job
//   0x01, ESC "%-12345X"
//
//   Every number is big-endian. A record starts with a 16-byte header:
//     0..3 record size (header and everything belonging to the record),
//     4..7 type, 8..11 item count, 12..13 item bytes (12 per item, 0 for none),
//     14..15 5A 5A ("ZZ").
//   An item is 12 bytes: 0..3 12, 4..5 id, 6 1, 7 0, 8..11 value.
//
//   type  size          follows
//   0x11  88            36 u16: 0 81 115 110 150 122 100 150 200 100 81, 13 x 100,
//                       120 135 150 180 200 120 150 190 350 400 100 100
//   0x00  40            items id 1 = 0, id 2 = 1
//   0x02  184 (220)     items in this order: 4 copies, 6 media type, 3 paper code,
//                       7 = 1, 12 sent width x bpp, 13 sent height, 8 = 600,
//                       9 y resolution, 22 = 1, 5 paper source, 17 sent width,
//                       18 sent height, 16 bits per pixel (1, or 2 at 1200),
//                       [24 paper width, 25 paper height, 26 = 0: only when the
//                       paper code is 0, a custom size], 0xFF00 density
//   0x04  36            the page's JBIG header (BIH): layers 0 0, 1 plane,
//                       width in bits, rows, 128 rows per stripe, mx 0, my 0,
//                       order 03, options 5C
//   0x05  16 + n        n data bytes. The whole page is one JBIG image (BIE:
//                       the same 20-byte header again, then the data), cut into
//                       records of 65,536 bytes; the rest R goes into a last
//                       record of P = R - (R mod 32) + 32 bytes, zero-filled
//                       after the R coded bytes. No last record when R is 0.
//   0x06  16            end of the page's image
//   0x03  16            end of page
//   0x0B  16            turn the paper over
//   0x01  16            end of job
#if !JOBCMD_FORM_PL

#include <cstring>

#include "jbig_header.h"
#include "output.h"

namespace {

// ---- Framing ------------------------------------------------------------------

constexpr DWORD kRecordHeaderBytes = 16;
constexpr DWORD kItemBytes = 12;

void PutU16(BYTE* at, WORD value) {
  at[0] = static_cast<BYTE>(value >> 8);
  at[1] = static_cast<BYTE>(value);
}

// The 16-byte header of a record of `items` items and `bodyBytes` bytes after
// them; the record's size counts all three.
BOOL WriteRecordHeader(OutputSink* sink, DWORD type, DWORD items, DWORD bodyBytes) {
  BYTE h[kRecordHeaderBytes];
  PutU32(h + 0, kRecordHeaderBytes + items * kItemBytes + bodyBytes, ByteOrder::Big);
  PutU32(h + 4, type, ByteOrder::Big);
  PutU32(h + 8, items, ByteOrder::Big);
  PutU16(h + 12, static_cast<WORD>(items * kItemBytes));
  h[14] = 'Z';  // signature
  h[15] = 'Z';
  return WriteChunk(sink, h, sizeof(h));
}

// One setting of a record: its id and value.
BOOL WriteItem(OutputSink* sink, WORD id, DWORD value) {
  BYTE item[kItemBytes];
  PutU32(item + 0, kItemBytes, ByteOrder::Big);
  PutU16(item + 4, id);
  item[6] = 1;
  item[7] = 0;
  PutU32(item + 8, value, ByteOrder::Big);
  return WriteChunk(sink, item, sizeof(item));
}

struct Item {
  WORD id;
  DWORD value;
};

BOOL WriteItems(OutputSink* sink, const Item* items, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!WriteItem(sink, items[i].id, items[i].value)) return FALSE;
  return TRUE;
}

// A record that is its header alone.
BOOL WriteBareRecord(OutputSink* sink, DWORD type) { return WriteRecordHeader(sink, type, 0, 0); }

// Universal exit: the printer leaves any language and reads PJL again.
BOOL WriteUniversalExit(OutputSink* sink) {
  static const char kUel[] = "\x1b%-12345X";
  return WriteChunk(sink, kUel, sizeof(kUel) - 1);
}

// ---- Job records -----------------------------------------------------------------

// The stream's marker, after the universal exit.
BOOL WriteStreamMarker(OutputSink* sink) { return WriteChunk(sink, "JZJZ", 4); }

// 0x11: the printer's fixed job table, the same for every job.
BOOL WriteJobTable(OutputSink* sink) {
  static const WORD kTable[36] = {0,   81,  115, 110, 150, 122, 100, 150, 200, 100, 81,  100,
                                  100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
                                  120, 135, 150, 180, 200, 120, 150, 190, 350, 400, 100, 100};
  BYTE body[sizeof(kTable)];
  for (size_t i = 0; i < 36; ++i) PutU16(body + 2 * i, kTable[i]);
  return WriteRecordHeader(sink, 0x11, 0, sizeof(body)) && WriteChunk(sink, body, sizeof(body));
}

// 0x00: start of job with its two fixed settings.
BOOL WriteStartJob(OutputSink* sink) {
  static const Item kItems[] = {{1, 0}, {2, 1}};
  return WriteRecordHeader(sink, 0x00, 2, 0) && WriteItems(sink, kItems, 2);
}

// 0x01: end of job.
BOOL WriteEndJob(OutputSink* sink) { return WriteBareRecord(sink, 0x01); }

// 0x0B: turn the paper over: the second pass of a two-sided job follows.
BOOL WriteDuplexTurn(OutputSink* sink) { return WriteBareRecord(sink, 0x0B); }

// ---- Page records -----------------------------------------------------------------

// 0x02: the page's settings. A custom paper size (paper code 0) also
// carries the paper's own size.
BOOL WritePageSettings(OutputSink* sink, const StartPageInfo* info) {
  const DWORD bpp = info->quality == 120 ? 2 : 1;  // toner bits per pixel at 1200
  const bool custom = info->systemPaperCode == 0;
  Item items[17];
  size_t n = 0;
  items[n++] = {4, info->copies};           // copies the printer makes
  items[n++] = {6, info->mediaType};        // media type as the devmode gives it
  items[n++] = {3, info->systemPaperCode};  // paper size code
  items[n++] = {7, 1};
  items[n++] = {12, (DWORD)info->sentWidth * bpp};  // bits per raster row
  items[n++] = {13, info->sentHeight};              // raster rows
  items[n++] = {8, 600};                            // x resolution
  items[n++] = {9, (DWORD)info->yResolution * 10};  // y resolution
  items[n++] = {22, 1};
  items[n++] = {5, info->paperSource2};  // paper source
  items[n++] = {17, info->sentWidth};    // raster width in pixels
  items[n++] = {18, info->sentHeight};   // raster height in pixels
  items[n++] = {16, bpp};
  if (custom) {
    items[n++] = {24, info->paperWidth};   // paper width in pixels
    items[n++] = {25, info->paperHeight};  // paper height in pixels
    items[n++] = {26, 0};
  }
  items[n++] = {0xFF00, info->density};  // toner density
  return WriteRecordHeader(sink, 0x02, (DWORD)n, 0) && WriteItems(sink, items, n);
}

// 0x06: the page's image is complete.
BOOL WriteImageEnd(OutputSink* sink) { return WriteBareRecord(sink, 0x06); }

// 0x03: end of page: the printer prints the sheet.
BOOL WriteEndPage(OutputSink* sink) { return WriteBareRecord(sink, 0x03); }

// ---- Raster ---------------------------------------------------------------------------

constexpr DWORD kStripeRows = 128;
constexpr BYTE kImageOptions = 0x5C;  // two-line template, typical and deterministic prediction
constexpr DWORD kDataChunk = 65536;
constexpr DWORD kDataAlign = 32;
// Room beyond twice the raster for the coder's fixed overhead, so that even
// a tiny raster fits.
constexpr size_t kImageOverhead = 4096;

// 0x04: the JBIG header of the image the data records carry.
BOOL WriteImageHeader(OutputSink* sink, const SendPageInfo* info) {
  BYTE header[kJbigHeaderBytes];
  MakeJbigHeader(header, info->bitsPerRow, info->rows, kStripeRows, kImageOptions, ByteOrder::Big);
  return WriteRecordHeader(sink, 0x04, 0, sizeof(header)) && WriteChunk(sink, header, sizeof(header));
}

// Codes the whole page as one JBIG image into `page`. False when it cannot
// be coded within the buffer.
bool EncodeWholePage(const SendPageInfo* info, const HeapBlock& page, DWORD* codedSize) {
  return CodeJbigImage(info, info->raster, info->rows, page.data(), page.size(), 0, kImageOptions, kStripeRows,
                       codedSize);
}

// 0x05: the coded image in records of 64 KiB; the rest in one record padded
// with zeros to the next multiple of 32 (a whole 32 more when it is one
// already), staged in `last`.
BOOL WriteImageData(OutputSink* sink, const BYTE* coded, DWORD size, const HeapBlock& last) {
  DWORD at = 0;
  for (; size - at >= kDataChunk; at += kDataChunk)
    if (!WriteRecordHeader(sink, 0x05, 0, kDataChunk) || !WriteChunk(sink, coded + at, kDataChunk)) return FALSE;
  const DWORD rest = size - at;
  if (rest == 0) return TRUE;
  const DWORD padded = rest - rest % kDataAlign + kDataAlign;
  memcpy(last.data(), coded + at, rest);
  memset(last.data() + rest, 0, padded - rest);
  return WriteRecordHeader(sink, 0x05, 0, padded) && WriteChunk(sink, last.data(), padded);
}

}  // namespace

// ---- Exports ----------------------------------------------------------------------------

// Start of the document: universal exit, the stream marker and the
// start-of-job records, to the header spool file (or the printer).
VXAPI BOOL CmdStartDoc(void* record) {
  auto* info = static_cast<StartDocInfo*>(record);
  if (!info) return FALSE;
  OutputSink* sink = &info->sink;
  AimSink(sink, kTargetHeaderFile);
  return WriteUniversalExit(sink) && WriteStreamMarker(sink) && WriteJobTable(sink) && WriteStartJob(sink);
}

// Start of a physical page: its settings.
VXAPI BOOL CmdStartPage(void* record) {
  auto* info = static_cast<StartPageInfo*>(record);
  if (!info) return FALSE;
  OutputSink* sink = &info->sink;
  AimSink(sink, kTargetPageFile);
  return WritePageSettings(sink, info);
}

// The page's raster, coded as one image through the graphics DLL's JBIG
// callback before anything is written, so a page that cannot be coded fails
// without leaving part of itself in the stream. The coded size is stored in
// the record.
VXAPI BOOL CmdSendPage(void* record) {
  auto* info = static_cast<SendPageInfo*>(record);
  if (!HasRaster(info)) return FALSE;
  OutputSink* sink = &info->sink;
  AimSink(sink, kTargetPageFile);
  const size_t bytes = 2 * RowBytes(info->bitsPerRow) * info->rows + kImageOverhead;
  if (bytes > 0xFFFFFFFFu) return FALSE;
  HeapBlock page(bytes, /*kept=*/true);
  HeapBlock last(kDataChunk);
  if (!page || !last) return FALSE;
  DWORD coded = 0;
  if (!EncodeWholePage(info, page, &coded)) return FALSE;
  info->codedSize = coded;
  return WriteImageHeader(sink, info) && WriteImageData(sink, page.data(), coded, last);
}

// End of a physical page.
VXAPI BOOL CmdEndPage(void* record) {
  auto* info = static_cast<EndPageInfo*>(record);
  if (!info) return FALSE;
  OutputSink* sink = &info->sink;
  AimSink(sink, kTargetPageFile);
  return WriteImageEnd(sink) && WriteEndPage(sink);
}

// End of the document, straight to the printer (the spool files have been
// replayed by now).
VXAPI BOOL CmdEndDoc(void* record) {
  auto* info = static_cast<EndDocInfo*>(record);
  if (!info) return FALSE;
  OutputSink* sink = &info->sink;
  AimSink(sink, kTargetHeaderFile, /*toPrinterOnly=*/true);
  ReleasePageBlocks();
  return WriteEndJob(sink) && WriteUniversalExit(sink);
}

// Between the two passes of a manual two-sided job.
VXAPI BOOL SendDuplexCmd(OutputSink* sink) {
  if (!sink) return FALSE;
  return WriteDuplexTurn(sink);
}

#endif  // !JOBCMD_FORM_PL
