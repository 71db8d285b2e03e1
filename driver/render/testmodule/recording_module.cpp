// The recording command module (see recording_module.h).
#include "recording_module.h"

#include <windows.h>
#include <winddi.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_lock;
std::vector<RecCall> g_calls;
std::string g_failName;
DWORD g_failTimes = 0;
JbigBandContext g_jbig = {nullptr, 0, -1, -1, 0, 0, 0x08 | 0x40, 0x03, 128, 0, 0};

bool Record(const char* name, const void* record, DWORD size, RecCall* call = nullptr) {
  RecCall c;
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

BOOL Write(HANDLE printer, const char* name) {
  std::string text = std::string("[") + name + "]";
  DWORD written = 0;
  return EngWritePrinter(printer, text.data(), (DWORD)text.size(), &written) && written == text.size();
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
}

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
  return Record("CmdStartDoc", info, sizeof(*info)) && Write(info->sink.hPrinter, "CmdStartDoc");
}

#ifndef REC_WITHOUT_START_PAGE
VXAPI BOOL CmdStartPage(void* record) {
  auto* info = static_cast<StartPageInfo*>(record);
  return Record("CmdStartPage", info, sizeof(*info)) && Write(info->sink.hPrinter, "CmdStartPage");
}
#endif

VXAPI BOOL CmdSendPage(void* record) {
  auto* info = static_cast<SendPageInfo*>(record);
  RecCall c;
  memset(&c, 0, sizeof(c));
  c.rasterBytes = (DWORD)((info->bitsPerRow + 7) / 8) * info->rows;
  // Touch every byte of the raster the record promises.
  volatile BYTE sum = 0;
  for (DWORD i = 0; i < c.rasterBytes; ++i) sum = sum + info->raster[i];
  JbigBandContext params;
  {
    std::lock_guard<std::mutex> g(g_lock);
    params = g_jbig;
  }
  std::vector<BYTE> out(params.capacity ? params.capacity : c.rasterBytes + c.rasterBytes / 8 + 4096);
  params.output = out.data();
  params.capacity = (DWORD)out.size();
  params.written = 0;
  c.jbigResult = info->compress(info->bitsPerRow, info->rows, info->raster, &params);
  c.codedBytes = params.written;
  info->codedSize = params.written;
  return Record("CmdSendPage", info, sizeof(*info), &c) && c.jbigResult && Write(info->sink.hPrinter, "CmdSendPage");
}

VXAPI BOOL CmdEndPage(void* record) {
  auto* info = static_cast<EndPageInfo*>(record);
  return Record("CmdEndPage", info, sizeof(*info)) && Write(info->sink.hPrinter, "CmdEndPage");
}

VXAPI BOOL CmdEndDoc(void* record) {
  auto* info = static_cast<EndDocInfo*>(record);
  return Record("CmdEndDoc", info, sizeof(*info)) && Write(info->sink.hPrinter, "CmdEndDoc");
}

VXAPI BOOL SendDuplexCmd(OutputSink* sink) {
  return Record("SendDuplexCmd", sink, sizeof(*sink)) && Write(sink->hPrinter, "SendDuplexCmd");
}

VXAPI BOOL EngWritePrinter_safe(HANDLE hPrinter, LPVOID data, DWORD length, LPDWORD written) {
  return EngWritePrinter(hPrinter, data, length, written);
}
