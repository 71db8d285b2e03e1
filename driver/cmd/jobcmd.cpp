// The command module: turns the graphics DLL's document and page records
// into the printer's byte stream. Built twice: jobcmd_c with the first
// stream form, jobcmd_m with the second.
//
// The stream forms themselves are still to come: for now each call writes
// one marker line naming the form and the record, and a page's JBIG data
// coded through the graphics DLL's callback, so that a job's path through
// the module can be followed in its bytes.
#include <windows.h>
#include <winddi.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmd_records.h"

namespace {

#if JOBCMD_FIRST_FORM
const char kForm[] = "PL";
#else
const char kForm[] = "JZJZ";
#endif

BOOL WriteAll(HANDLE printer, const void* data, DWORD length) {
  DWORD written = 0;
  return EngWritePrinter(printer, const_cast<void*>(data), length, &written) && written == length;
}

BOOL Marker(const OutputSink& sink, const std::string& what) {
  std::string line = std::string("@VX PLACEHOLDER ") + kForm + " " + what + "\n";
  return WriteAll(sink.hPrinter, line.data(), (DWORD)line.size());
}

}  // namespace

VXAPI BOOL CmdStartDoc(void* record) {
  auto* info = static_cast<StartDocInfo*>(record);
  return info && Marker(info->sink, "StartDoc job=" + std::to_string(info->jobId));
}

VXAPI BOOL CmdStartPage(void* record) {
  auto* info = static_cast<StartPageInfo*>(record);
  return info && Marker(info->sink, "StartPage page=" + std::to_string(info->pageNumber));
}

VXAPI BOOL CmdSendPage(void* record) {
  auto* info = static_cast<SendPageInfo*>(record);
  if (!info || !info->raster || !info->compress) return FALSE;
  const DWORD rows = info->rows, bits = info->bitsPerRow;
  // JBIG data can exceed the raw raster a little; leave room for it.
  std::vector<BYTE> coded((size_t)(bits + 7) / 8 * rows + (size_t)(bits + 7) / 8 * rows / 8 + 4096);
  JbigBandContext ctx;
  memset(&ctx, 0, sizeof(ctx));
  ctx.output = coded.data();
  ctx.capacity = (DWORD)coded.size();
  ctx.dl = ctx.dh = -1;
  ctx.d = 0;
  ctx.mx = 0;
  ctx.options = 0x08 | 0x40;  // typical prediction, two-line template
  ctx.order = 0x02 | 0x01;    // interleaved planes, stripes in the middle loop
  ctx.l0 = 128;
  if (!info->compress(bits, rows, info->raster, &ctx)) return FALSE;
  info->codedSize = ctx.written;
  return Marker(info->sink, "SendPage bytes=" + std::to_string(ctx.written)) &&
         WriteAll(info->sink.hPrinter, coded.data(), ctx.written);
}

VXAPI BOOL CmdEndPage(void* record) {
  auto* info = static_cast<EndPageInfo*>(record);
  return info && Marker(info->sink, "EndPage");
}

VXAPI BOOL CmdEndDoc(void* record) {
  auto* info = static_cast<EndDocInfo*>(record);
  return info && Marker(info->sink, "EndDoc");
}

VXAPI BOOL SendDuplexCmd(OutputSink* sink) { return sink && Marker(*sink, "Duplex"); }

VXAPI BOOL EngWritePrinter_safe(HANDLE hPrinter, LPVOID data, DWORD length, LPDWORD written) {
  return EngWritePrinter(hPrinter, data, length, written);
}
