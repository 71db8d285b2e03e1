// The recording command module (see recording_module.h).
#include "recording_module.h"

#include <windows.h>
#include <winddi.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Guards the globals below. It is not recursive, and Record takes it too, so CmdSendPage ends each
// locked block before calling Record. No write or compression runs while it is held.
std::mutex g_lock;
std::vector<RecCall> g_calls;
std::string g_failName;
DWORD g_failTimes = 0;
bool g_writeCoded = false;
DWORD g_safeWrites = 0;
// RecReset leaves these parameters alone, so a set given to RecSetJbig stays until the next
// RecSetJbig.
JbigBandContext g_jbig = {nullptr, 0, -1, -1, 0, 0, 0x08 | 0x40, 0x03, 128, 0, 0};

// The call is stored before the failure check, so a call told to fail still shows up in RecCount
// and RecGet. Only calls of the matching name use up the count: after RecFail("CmdEndPage", 2) the
// next two CmdEndPage calls fail and the third succeeds. `size` must fit RecCall::record.
bool Record(const char* name, const void* record, DWORD size, RecCall* call = nullptr) {
  RecCall c;
  // Zeroing keeps the name terminated, since strncpy copies at most 23 characters, and leaves the
  // unused tail of the record zero.
  memset(&c, 0, sizeof(c));
  strncpy(c.name, name, sizeof(c.name) - 1);
  memcpy(c.record, record, size);
  c.recordSize = size;
  if (call) {
    c.jbigResult = call->jbigResult;
    c.codedBytes = call->codedBytes;
    c.rasterBytes = call->rasterBytes;
  }
  std::lock_guard<std::mutex> g(g_lock);
  g_calls.push_back(c);
  if (g_failTimes && g_failName == name) {
    --g_failTimes;
    return false;
  }
  return true;
}

// Where each chunk goes, as the real modules route it: the page or header
// spool file (adding page-file chunks to the size table), and the printer
// unless the job spools only.
bool WriteSink(OutputSink* sink, DWORD target, const void* data, DWORD length) {
  if (sink->spool && target == 1) {
    DWORD written = 0;
    if (!sink->pageSpoolFile || sink->pageIndex > 2999 ||
        !WriteFile(sink->pageSpoolFile, data, length, &written, nullptr) || written != length)
      return false;
    // Added up, because a page arrives in several chunks: "[CmdStartPage]", "[CmdSendPage]" and
    // "[CmdEndPage]" make 14 + 13 + 12 = 39 bytes. A chunk counts only once it is written whole.
    sink->pageSizes[sink->pageIndex] += length;
  } else if (sink->spool && target == 0) {
    DWORD written = 0;
    if (!sink->headerSpoolFile || sink->pageIndex >= 3000 ||
        !WriteFile(sink->headerSpoolFile, data, length, &written, nullptr) || written != length)
      return false;
  }
  if (sink->spool && !sink->alsoToPrinter) return true;
  DWORD written = 0;
  return EngWritePrinter(sink->hPrinter, const_cast<void*>(data), length, &written) && written == length;
}

bool Write(OutputSink* sink, DWORD target, const char* name) {
  std::string text = std::string("[") + name + "]";
  return WriteSink(sink, target, text.data(), (DWORD)text.size());
}

}  // namespace

VXAPI DWORD RecCount() {
  std::lock_guard<std::mutex> g(g_lock);
  return (DWORD)g_calls.size();
}

VXAPI BOOL RecGet(DWORD index, RecCall* out) {
  std::lock_guard<std::mutex> g(g_lock);
  if (index >= g_calls.size()) return FALSE;
  *out = g_calls[index];
  return TRUE;
}

VXAPI void RecReset() {
  std::lock_guard<std::mutex> g(g_lock);
  g_calls.clear();
  g_failName.clear();
  g_failTimes = 0;
  g_writeCoded = false;
  g_safeWrites = 0;
}

VXAPI void RecWriteCoded(BOOL on) {
  std::lock_guard<std::mutex> g(g_lock);
  g_writeCoded = on != FALSE;
}

VXAPI DWORD RecSafeWrites() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_safeWrites;
}

// A new call replaces the previous arrangement; `times` 0 turns failing off.
VXAPI void RecFail(const char* name, DWORD times) {
  std::lock_guard<std::mutex> g(g_lock);
  g_failName = name;
  g_failTimes = times;
}

VXAPI void RecSetJbig(const JbigBandContext* params) {
  std::lock_guard<std::mutex> g(g_lock);
  g_jbig = *params;
}

VXAPI BOOL CmdStartDoc(void* record) {
  auto* info = static_cast<StartDocInfo*>(record);
  return Record("CmdStartDoc", info, sizeof(*info)) && Write(&info->sink, 0, "CmdStartDoc");
}

#ifndef REC_WITHOUT_START_PAGE
VXAPI BOOL CmdStartPage(void* record) {
  auto* info = static_cast<StartPageInfo*>(record);
  return Record("CmdStartPage", info, sizeof(*info)) && Write(&info->sink, 1, "CmdStartPage");
}
#endif

VXAPI BOOL CmdSendPage(void* record) {
  auto* info = static_cast<SendPageInfo*>(record);
  RecCall c;
  memset(&c, 0, sizeof(c));
  // Rows round up to whole bytes: 4 rows of 12 bits take 2 bytes each, 8 in all.
  c.rasterBytes = (DWORD)((info->bitsPerRow + 7) / 8) * info->rows;
  // Touch every byte of the raster the record promises.
  volatile BYTE sum = 0;
  // The volatile sum keeps the compiler from dropping these reads.
  for (DWORD i = 0; i < c.rasterBytes; ++i) sum = sum + info->raster[i];
  JbigBandContext params;
  {
    std::lock_guard<std::mutex> g(g_lock);
    // Works on a copy, so the output fields set below never reach g_jbig.
    params = g_jbig;
  }
  // A capacity set by the test is kept exactly, so a small one can be tried. With 0, an 8000-byte
  // raster gets 8000 + 1000 + 4096 = 13096 bytes.
  std::vector<BYTE> out(params.capacity ? params.capacity : c.rasterBytes + c.rasterBytes / 8 + 4096);
  params.output = out.data();
  params.capacity = (DWORD)out.size();
  params.written = 0;
  c.jbigResult = info->compress(info->bitsPerRow, info->rows, info->raster, &params);
  c.codedBytes = params.written;
  // Set before Record, so the stored copy carries the coded size as well.
  info->codedSize = params.written;
  bool writeCoded;
  {
    std::lock_guard<std::mutex> g(g_lock);
    writeCoded = g_writeCoded;
  }
  // Record comes first, so a failed compression is still listed with its result; either failure
  // writes nothing.
  if (!Record("CmdSendPage", info, sizeof(*info), &c) || !c.jbigResult) return FALSE;
  if (!writeCoded) return Write(&info->sink, 1, "CmdSendPage");
  // "[CmdSendPage <coded bytes>]" and the coded image itself.
  std::string head = "[CmdSendPage " + std::to_string(params.written) + "]";
  return WriteSink(&info->sink, 1, head.data(), (DWORD)head.size()) &&
         WriteSink(&info->sink, 1, out.data(), params.written);
}

VXAPI BOOL CmdEndPage(void* record) {
  auto* info = static_cast<EndPageInfo*>(record);
  return Record("CmdEndPage", info, sizeof(*info)) && Write(&info->sink, 1, "CmdEndPage");
}

VXAPI BOOL CmdEndDoc(void* record) {
  auto* info = static_cast<EndDocInfo*>(record);
  if (!Record("CmdEndDoc", info, sizeof(*info))) return FALSE;
  // A copy, so the caller's record keeps its own spool setting.
  OutputSink sink = info->sink;
  sink.spool = 0;  // the end of the document goes straight to the printer
  return Write(&sink, 0, "CmdEndDoc");
}

VXAPI BOOL SendDuplexCmd(OutputSink* sink) {
  return Record("SendDuplexCmd", sink, sizeof(*sink)) && Write(sink, sink->target, "SendDuplexCmd");
}

// Counted but not stored as a RecCall; the count rises before the write, so failed writes are
// included.
VXAPI BOOL EngWritePrinter_safe(HANDLE hPrinter, LPVOID data, DWORD length, LPDWORD written) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    ++g_safeWrites;
  }
  return EngWritePrinter(hPrinter, data, length, written);
}
