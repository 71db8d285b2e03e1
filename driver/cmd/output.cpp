// The output layer of both command modules: the retrying printer write and
// the routing of every chunk through the record's OutputSink.
#include "output.h"

#include <winddi.h>

#include <cstring>

#include "jbig_header.h"

namespace {

// A printer that does not take the bytes is given this much time between
// attempts, at most this many times.
constexpr DWORD kRetryPauseMs = 150;
constexpr int kRetries = 3;

bool HandleMissing(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }

BOOL WriteToFile(HANDLE file, const OutputSink* sink) {
  DWORD written = 0;
  return WriteFile(file, sink->data, sink->length, &written, nullptr) && written == sink->length;
}

}  // namespace

// Writes with the spooler's printer write. An attempt that fails having
// taken nothing is made again after 150 ms, at most three times more. One
// that fails having taken some bytes is not made again: sending the chunk
// once more would put those bytes on the printer twice, and sending only
// the rest would rest on the spooler's count of a write that failed. The
// pauses are then only waited out. The result is the last attempt's, and
// `written` holds the bytes it reported.
VXAPI BOOL EngWritePrinter_safe(HANDLE hPrinter, LPVOID data, DWORD length, LPDWORD written) {
  DWORD took = 0;
  BOOL ok = EngWritePrinter(hPrinter, data, length, &took);
  bool again = !ok && took == 0;
  for (int round = 0; round < kRetries && !ok; ++round) {
    Sleep(kRetryPauseMs);
    if (!again) continue;
    took = 0;
    ok = EngWritePrinter(hPrinter, data, length, &took);
    again = !ok && took == 0;
  }
  if (written) *written = took > length ? length : took;
  return ok;
}

BOOL WriteSink(OutputSink* sink) {
  if (!sink || (!sink->data && sink->length)) return FALSE;
  if (sink->spool) {
    if (sink->target == kTargetPageFile) {
      if (HandleMissing(sink->pageSpoolFile) || sink->pageIndex >= kSpoolPageSlots) return FALSE;
      if (!WriteToFile(sink->pageSpoolFile, sink)) return FALSE;
      // The replay finds each page in the file by these counts.
      if (sink->pageSizes) sink->pageSizes[sink->pageIndex] += sink->length;
    } else {
      if (HandleMissing(sink->headerSpoolFile) || sink->pageIndex >= kSpoolPageSlots) return FALSE;
      if (!WriteToFile(sink->headerSpoolFile, sink)) return FALSE;
    }
    if (!sink->alsoToPrinter) return TRUE;
  }
  DWORD written = 0;
  return EngWritePrinter_safe(sink->hPrinter, const_cast<void*>(sink->data), sink->length, &written) &&
         written == sink->length;
}

BOOL WriteChunk(OutputSink* sink, const void* data, DWORD length) {
  sink->data = data;
  sink->length = length;
  return WriteSink(sink);
}

void AimSink(OutputSink* sink, DWORD target, bool toPrinterOnly) {
  sink->target = target;
  if (toPrinterOnly) sink->spool = 0;
}

namespace {

// The blocks kept for the next page; a block in use is not among them. The
// graphics DLL calls a module on its rendering thread only, one call at a
// time, so the list needs no lock.
struct KeptBlock {
  BYTE* data;
  size_t size;
};
constexpr size_t kKeptBlocks = 4;
KeptBlock g_kept[kKeptBlocks];

// A kept block with room for `bytes`, or null when none is kept. A kept
// block too small for this page goes, to make room for a larger one.
BYTE* TakeKeptBlock(size_t bytes, size_t* size) {
  BYTE* taken = nullptr;
  BYTE* tooSmall = nullptr;
  for (KeptBlock& k : g_kept) {
    if (!k.data) continue;
    if (k.size >= bytes) {
      taken = k.data;
      *size = k.size;
      k = KeptBlock{nullptr, 0};
      break;
    }
    if (!tooSmall) {
      tooSmall = k.data;
      k = KeptBlock{nullptr, 0};
    }
  }
  if (tooSmall) HeapFree(GetProcessHeap(), 0, tooSmall);
  return taken;
}

// Keeps the block for a later page; false when every place is taken.
bool KeepBlock(BYTE* data, size_t size) {
  for (KeptBlock& k : g_kept) {
    if (!k.data) {
      k = KeptBlock{data, size};
      return true;
    }
  }
  return false;
}

}  // namespace

HeapBlock::HeapBlock(size_t bytes, bool kept) : data_(nullptr), size_(0), kept_(kept) {
  if (bytes == 0) bytes = 1;
  if (kept_) data_ = TakeKeptBlock(bytes, &size_);
  if (data_) return;
  data_ = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), kept_ ? 0 : HEAP_ZERO_MEMORY, bytes));
  if (data_) size_ = bytes;
}

HeapBlock::~HeapBlock() {
  if (data_ && !(kept_ && KeepBlock(data_, size_))) HeapFree(GetProcessHeap(), 0, data_);
}

void ReleasePageBlocks() {
  for (KeptBlock& k : g_kept) {
    if (k.data) HeapFree(GetProcessHeap(), 0, k.data);
    k = KeptBlock{nullptr, 0};
  }
}

bool HasRaster(const SendPageInfo* info) {
  return info && info->raster && info->compress && info->bitsPerRow != 0 && info->rows != 0;
}

bool CodeJbigImage(const SendPageInfo* info, const BYTE* data, DWORD rows, BYTE* out, size_t capacity, INT32 dl,
                   INT32 options, DWORD rowsPerStripe, DWORD* written) {
  JbigBandContext context;
  memset(&context, 0, sizeof(context));
  context.output = out;
  context.capacity = capacity > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(capacity);
  context.written = 0;
  context.dl = dl;
  context.dh = -1;  // the encoder's own highest layer: the only one, with no differential layers
  context.d = 0;
  context.mx = 0;  // the adaptive template pixel stays in place
  context.options = options;
  context.order = kJbigOrderInterleavedStripeMajor;
  context.l0 = rowsPerStripe;
  if (!info->compress(info->bitsPerRow, rows, data, &context)) return false;
  // A coder that claims more than the buffer holds is not believed.
  if (context.written == 0 || context.written > context.capacity) return false;
  *written = context.written;
  return true;
}
