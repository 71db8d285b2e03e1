// The interface between the graphics DLL and its command modules: the
// records handed to the module's exported functions and the JBIG encoder
// callback. The layouts are shared by separately built DLLs, so every size
// and offset is pinned.
#pragma once

#include <windows.h>

#include <cstddef>

// Where a command module's bytes go.
struct OutputSink {
  HANDLE hPrinter;          // the spooler handle of the PDEV
  const void* data;         // set by the module before each write
  DWORD length;             // set by the module
  DWORD padding;
  HANDLE pageSpoolFile;
  HANDLE headerSpoolFile;
  DWORD pageIndex;          // pages already spooled in this job
  DWORD target;             // 1 page spool file, 0 header spool file (set by the module)
  DWORD spool;              // 1 when the job's bytes go to the spool files
  DWORD alsoToPrinter;      // 1 when they go to the printer as well
  DWORD* pageSizes;         // 3000 page byte counts; the module adds page-file writes to [pageIndex]
};
static_assert(sizeof(OutputSink) == 64);
static_assert(offsetof(OutputSink, data) == 8);
static_assert(offsetof(OutputSink, length) == 16);
static_assert(offsetof(OutputSink, pageSpoolFile) == 24);
static_assert(offsetof(OutputSink, headerSpoolFile) == 32);
static_assert(offsetof(OutputSink, pageIndex) == 40);
static_assert(offsetof(OutputSink, target) == 44);
static_assert(offsetof(OutputSink, spool) == 48);
static_assert(offsetof(OutputSink, alsoToPrinter) == 52);
static_assert(offsetof(OutputSink, pageSizes) == 56);

constexpr DWORD kSpoolPageSlots = 3000;

struct StartDocInfo {
  DWORD jobId;
  DWORD watermark;   // 1 for a text or bitmap watermark
  BYTE duplex;       // 0x40 for manual two-sided printing
  BYTE zero9;
  BYTE padding10[2];
  DWORD zero12;
  DWORD poster;      // 1 in poster mode
  DWORD nup;         // 1 when several pages go on one sheet
  DWORD zero24;
  DWORD zero28;
  BYTE density;
  BYTE padding33[3];
  DWORD field36;     // always 0: no setting travels here
  OutputSink sink;
};
static_assert(sizeof(StartDocInfo) == 104);
static_assert(offsetof(StartDocInfo, duplex) == 8);
static_assert(offsetof(StartDocInfo, poster) == 16);
static_assert(offsetof(StartDocInfo, nup) == 20);
static_assert(offsetof(StartDocInfo, density) == 32);
static_assert(offsetof(StartDocInfo, field36) == 36);
static_assert(offsetof(StartDocInfo, sink) == 40);

struct StartPageInfo {
  BYTE printerPaperCode;
  BYTE unset1;
  WORD mediaType;
  BYTE quality;          // print quality / 10
  BYTE yResolution;      // y resolution / 10
  BYTE paperSource;      // 2 upper tray, 1 manual feed, 0 other
  BYTE unset7;
  WORD copies;
  WORD paperExtra1;
  WORD paperExtra2;
  WORD pageNumber;
  WORD paperWidth;
  WORD paperHeight;
  WORD rasterWidth;
  WORD rasterHeight;
  WORD sentWidth;
  WORD sentHeight;
  WORD systemPaperCode;
  WORD paperSource2;
  WORD density;
  BYTE padding34[6];
  OutputSink sink;
};
static_assert(sizeof(StartPageInfo) == 104);
static_assert(offsetof(StartPageInfo, mediaType) == 2);
static_assert(offsetof(StartPageInfo, quality) == 4);
static_assert(offsetof(StartPageInfo, copies) == 8);
static_assert(offsetof(StartPageInfo, pageNumber) == 14);
static_assert(offsetof(StartPageInfo, rasterWidth) == 20);
static_assert(offsetof(StartPageInfo, sentWidth) == 24);
static_assert(offsetof(StartPageInfo, systemPaperCode) == 28);
static_assert(offsetof(StartPageInfo, paperSource2) == 30);
static_assert(offsetof(StartPageInfo, density) == 32);
static_assert(offsetof(StartPageInfo, sink) == 40);

struct JbigBandContext;
// Encodes one bi-level image and appends the whole JBIG image entity to the
// context's buffer. Returns 1, or 0 when it could not be encoded within the
// buffer's capacity or memory ran out.
typedef DWORD (*JbigCompressBandFn)(DWORD widthBits, DWORD rows, const BYTE* data, JbigBandContext* context);

struct SendPageInfo {
  BYTE zero0;
  BYTE twoBit;          // 1 at the 1200 print quality
  BYTE zero2;
  BYTE flag3;           // 0x20
  WORD bitsPerRow;
  WORD rows;
  DWORD unset8;
  DWORD codedSize;      // stored by the module
  const BYTE* raster;   // MSB first, 1 = toner
  DWORD rasterBytes;
  DWORD padding28;
  OutputSink sink;
  JbigCompressBandFn compress;
};
static_assert(sizeof(SendPageInfo) == 104);
static_assert(offsetof(SendPageInfo, bitsPerRow) == 4);
static_assert(offsetof(SendPageInfo, codedSize) == 12);
static_assert(offsetof(SendPageInfo, raster) == 16);
static_assert(offsetof(SendPageInfo, rasterBytes) == 24);
static_assert(offsetof(SendPageInfo, sink) == 32);
static_assert(offsetof(SendPageInfo, compress) == 96);

struct EndPageInfo {
  BYTE unused[24];
  OutputSink sink;
};
static_assert(sizeof(EndPageInfo) == 88);
static_assert(offsetof(EndPageInfo, sink) == 24);

struct EndDocInfo {
  BYTE unused[8];
  OutputSink sink;
};
static_assert(sizeof(EndDocInfo) == 72);
static_assert(offsetof(EndDocInfo, sink) == 8);

// Encoding parameters and output buffer handed to JbigCompressBand.
struct JbigBandContext {
  BYTE* output;     // owned and sized by the module
  DWORD written;    // bytes written so far (0 before the call)
  INT32 dl;         // lowest resolution layer to send (negative: encoder default)
  INT32 dh;         // highest resolution layer to send (negative: encoder default)
  INT32 d;          // differential layers; negative: chosen for a lowest layer of at most 640 x 480
  INT32 mx;         // maximum horizontal offset of the adaptive template pixel
  INT32 options;    // JBIG-KIT option bits
  INT32 order;      // JBIG-KIT order bits
  DWORD l0;         // rows per stripe
  DWORD capacity;   // bytes the output buffer holds
  DWORD padding44;
};
static_assert(sizeof(JbigBandContext) == 48);
static_assert(offsetof(JbigBandContext, written) == 8);
static_assert(offsetof(JbigBandContext, dl) == 12);
static_assert(offsetof(JbigBandContext, d) == 20);
static_assert(offsetof(JbigBandContext, options) == 28);
static_assert(offsetof(JbigBandContext, order) == 32);
static_assert(offsetof(JbigBandContext, l0) == 36);
static_assert(offsetof(JbigBandContext, capacity) == 40);

// The command module's exports.
typedef BOOL (*CmdRecordFn)(void* record);
typedef BOOL (*CmdSinkFn)(OutputSink* sink);
typedef BOOL (*EngWritePrinterSafeFn)(HANDLE hPrinter, LPVOID data, DWORD length, LPDWORD written);

#define CMD_START_DOC "CmdStartDoc"
#define CMD_START_PAGE "CmdStartPage"
#define CMD_SEND_PAGE "CmdSendPage"
#define CMD_END_PAGE "CmdEndPage"
#define CMD_END_DOC "CmdEndDoc"
#define CMD_SEND_DUPLEX "SendDuplexCmd"
#define CMD_WRITE_PRINTER "EngWritePrinter_safe"
