// What both command modules share: the retrying printer write, the routing
// of each chunk of output through the record's OutputSink, and the page
// buffers they allocate.
#pragma once

#include <windows.h>

#include <type_traits>

#include "cmd_records.h"

// Where the writes of each export go (the sink's target field).
constexpr DWORD kTargetHeaderFile = 0;
constexpr DWORD kTargetPageFile = 1;

// The record exports of both modules. The graphics DLL calls each through
// CmdRecordFn, so each takes its record as a plain pointer and reads it as
// its own record type; calling a function through a pointer of another type
// is undefined. A definition with another parameter type does not compile.
VXAPI BOOL CmdStartDoc(void* record);
VXAPI BOOL CmdStartPage(void* record);
VXAPI BOOL CmdSendPage(void* record);
VXAPI BOOL CmdEndPage(void* record);
VXAPI BOOL CmdEndDoc(void* record);
VXAPI BOOL SendDuplexCmd(OutputSink* sink);
static_assert(std::is_same_v<decltype(&CmdStartDoc), CmdRecordFn> && std::is_same_v<decltype(&CmdEndDoc), CmdRecordFn>);
static_assert(std::is_same_v<decltype(&SendDuplexCmd), CmdSinkFn>);

// The spooler's printer write, retried while the printer is not taking the
// bytes; exported under this name for the graphics DLL's spool replay.
VXAPI BOOL EngWritePrinter_safe(HANDLE hPrinter, LPVOID data, DWORD length, LPDWORD written);
static_assert(std::is_same_v<decltype(&EngWritePrinter_safe), EngWritePrinterSafeFn>);

// Writes the sink's data and length to the page spool file, the header spool
// file and/or the printer, as the sink says. Every byte a module produces
// goes through it, one chunk per call, in stream order.
BOOL WriteSink(OutputSink* sink);

// Sets the sink's data and length to the chunk and writes it.
BOOL WriteChunk(OutputSink* sink, const void* data, DWORD length);

// Points the writes of one export at their target (before its first write).
// `toPrinterOnly` makes them go straight to the printer, bypassing the spool
// files, as the end of the document does.
void AimSink(OutputSink* sink, DWORD target, bool toPrinterOnly = false);

// A block from the process heap, freed when it goes out of scope. The heap
// (not operator new) is used so that a failed allocation is a result, never
// an exception across an export. A plain block is zeroed. A kept block is a
// page-sized output block kept from page to page: taken from the blocks the
// module keeps (or obtained when none is large enough) and given back when
// it goes out of scope, so the pages of a job reuse the same memory; it is
// not cleared, as every user writes a byte before it reads it.
class HeapBlock {
 public:
  explicit HeapBlock(size_t bytes, bool kept = false);
  ~HeapBlock();
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  BYTE* data() const { return data_; }
  size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  BYTE* data_;
  size_t size_;
  bool kept_;
};

// Frees the kept blocks no page is using: at the end of each document and
// when the module is unloaded.
void ReleasePageBlocks();

// Bytes of one raster row of `bitsPerRow` bits (rows start on a byte).
inline size_t RowBytes(DWORD bitsPerRow) { return (static_cast<size_t>(bitsPerRow) + 7) / 8; }

// Codes `rows` rows of the page's raster from `data` as one JBIG image into
// `out` (at most `capacity` bytes) through the graphics DLL's callback, with
// one layer, interleaved stripes of `rowsPerStripe` rows and `options`.
// False when the callback fails or codes nothing; `written` is the size.
bool CodeJbigImage(const SendPageInfo* info, const BYTE* data, DWORD rows, BYTE* out, size_t capacity, INT32 dl,
                   INT32 options, DWORD rowsPerStripe, DWORD* written);

// The checks every CmdSendPage makes before it writes: a raster to code and
// the encoder to code it with.
bool HasRaster(const SendPageInfo* info);
