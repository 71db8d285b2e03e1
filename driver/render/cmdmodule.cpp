// The command module: which one a printer needs, where it is, how it is
// bound, and the start of a job through it.
#include "drv.h"

#include <strsafe.h>

#include <cstring>

namespace {

// Driver names of the printers whose module writes the first stream form.
const WCHAR* const kFirstFormDrivers[] = {u"VX ZX5531B7 Series", u"VX ZX5531C4 Series", u"VX ZX5531C7 Series"};

}  // namespace

bool JobSpools(const PDEV* pdev) {
  return (pdev->collate && pdev->copies > 1) || pdev->reverseOrder || pdev->duplexMode == 1 || pdev->duplexMode == 2;
}

bool JobAlsoToPrinter(const PDEV* pdev) {
  return pdev->collate && pdev->copies > 1 && !pdev->reverseOrder && pdev->duplexMode == 0;
}

void FillOutputSink(PDEV* pdev, OutputSink* sink) {
  memset(sink, 0, sizeof(*sink));
  sink->hPrinter = pdev->hPrinter;
  sink->pageSpoolFile = pdev->pageSpoolFile;
  sink->headerSpoolFile = pdev->headerSpoolFile;
  sink->pageIndex = pdev->spooledPages;
  sink->spool = JobSpools(pdev) ? 1 : 0;
  sink->alsoToPrinter = JobAlsoToPrinter(pdev) ? 1 : 0;
  sink->pageSizes = pdev->pageSizes;
}

BOOL GetCommandModuleFolder(WCHAR* buffer, DWORD capacity) {
  DWORD needed = 0;
  if (!buffer || capacity == 0) return FALSE;
  buffer[0] = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(buffer), capacity * sizeof(WCHAR),
                                  &needed))
    return FALSE;
  return SUCCEEDED(StringCchCatW(buffer, capacity, u"\\3")) ? TRUE : FALSE;
}

BYTE* GetPrinterDriverInfo(HANDLE hPrinter, DWORD level) {
  DWORD needed = 0;
  if (GetPrinterDriverW(hPrinter, nullptr, level, nullptr, 0, &needed) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || !needed)
    return nullptr;
  auto* info = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, needed));
  if (!info) return nullptr;
  if (!GetPrinterDriverW(hPrinter, nullptr, level, info, needed, &needed)) {
    HeapFree(GetProcessHeap(), 0, info);
    return nullptr;
  }
  return info;
}

// The file name after the last separator (none after the first character
// gives an empty name), without its last extension (none gives an empty name).
void StemFromDriverPath(const WCHAR* path, WCHAR* buffer) {
  buffer[0] = 0;
  if (!path) return;
  WCHAR copy[MAX_PATH];
  if (FAILED(StringCchCopyW(copy, MAX_PATH, path)) && copy[0] == 0) return;
  size_t len = 0;
  StringCchLengthW(copy, MAX_PATH, &len);
  size_t cut = 0;
  for (size_t i = len; i-- > 1;) {
    if (copy[i] == u'\\' || copy[i] == u'/') {
      cut = i;
      break;
    }
  }
  if (!cut) return;
  StringCchCopyW(buffer, MAX_PATH, copy + cut + 1);
  StringCchLengthW(buffer, MAX_PATH, &len);
  while (len > 0 && buffer[len - 1] != u'.') buffer[--len] = 0;
  if (len > 0) buffer[--len] = 0;
}

BOOL GetDriverFileStem(HANDLE hPrinter, WCHAR* buffer) {
  buffer[0] = 0;
  BYTE* info = GetPrinterDriverInfo(hPrinter, 2);
  if (!info) return FALSE;
  StemFromDriverPath(reinterpret_cast<DRIVER_INFO_2W*>(info)->pDriverPath, buffer);
  HeapFree(GetProcessHeap(), 0, info);
  return TRUE;
}

const WCHAR* CommandModuleName(const WCHAR* driverName) {
  for (const WCHAR* name : kFirstFormDrivers)
    if (driverName && lstrcmpW(driverName, name) == 0) return u"jobcmd_c.dll";
  return u"jobcmd_m.dll";
}

// Loads the module the printer needs (once per PDEV), opens the files the
// job needs and starts the document through the module.
BOOL LoadCommandModule(PDEV* pdev) {
  const bool spool = JobSpools(pdev);
  if (!pdev->commandModule) {
    WCHAR stem[MAX_PATH];
    if (!GetDriverFileStem(pdev->hPrinter, stem)) return FALSE;
    PRINTER_INFO_2W* info = GetPrinterInfo2(pdev->hPrinter);
    if (!info) return FALSE;
    WCHAR name[MAX_PATH];
    StringCchCopyW(name, MAX_PATH, stem);
    HRESULT hr = StringCchCatW(name, MAX_PATH, CommandModuleName(info->pDriverName));
    HeapFree(GetProcessHeap(), 0, info);
    WCHAR path[MAX_PATH];
    if (FAILED(hr) || !GetCommandModuleFolder(path, MAX_PATH)) return FALSE;
    if (FAILED(StringCchCatW(path, MAX_PATH, u"\\")) || FAILED(StringCchCatW(path, MAX_PATH, name))) return FALSE;
    // The module stays loaded for the life of the process.
    pdev->commandModule = LoadLibraryW(path);
    if (!pdev->commandModule) return FALSE;
  }
  auto startDoc = reinterpret_cast<CmdRecordFn>(GetProcAddress(pdev->commandModule, CMD_START_DOC));
  if (!startDoc) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  const bool nup = pdev->nup == 2 || pdev->nup == 4 || pdev->nup == 9;
  if ((nup && !OpenNupStore(pdev)) || (spool && !OpenSpoolFiles(pdev))) {
    CloseJobFiles(pdev);
    return FALSE;
  }
  StartDocInfo info;
  memset(&info, 0, sizeof(info));
  info.jobId = pdev->jobId;
  info.watermark = (pdev->watermarkKind == 1 || pdev->watermarkKind == 2) ? 1 : 0;
  info.duplex = (pdev->duplexMode == 1 || pdev->duplexMode == 2) ? 0x40 : 0;
  info.poster = pdev->posterMode == 2 ? 1 : 0;
  info.nup = nup ? 1 : 0;
  info.density = pdev->density;
  info.field36 = 0;
  FillOutputSink(pdev, &info.sink);
  if (!startDoc(&info)) {
    // The job has not started: the next page start begins it again.
    CloseJobFiles(pdev);
    return FALSE;
  }
  // A job that spools only keeps its start in the header file until the replay.
  if (!spool || JobAlsoToPrinter(pdev)) pdev->jobFlags |= kJobReachedPrinter;
  return TRUE;
}
