// Spool files for collated copies, reverse order and manual duplex: the
// command module writes the job's start of document into the header file and
// every page into the page file, each page's length in the size table; at
// the end of the job the files are replayed to the printer through the
// module's own write, so its retry rule covers the replayed bytes too.
#include "pdev.h"

#include <cstring>

namespace {

// Total of the size table's first `pages` entries: where that page starts.
ULONGLONG PageStart(const PDEV* pdev, DWORD pages) {
  ULONGLONG offset = 0;
  for (DWORD i = 0; i < pages && i < kSpoolPageSlots; ++i) offset += pdev->pageSizes[i];
  return offset;
}

BOOL SeekTo(HANDLE file, ULONGLONG offset) {
  LARGE_INTEGER to;
  to.QuadPart = (LONGLONG)offset;
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
}

// Empties a file: its bytes have been delivered.
void CutToEmpty(HANDLE file) {
  if (SeekTo(file, 0)) SetEndOfFile(file);
}

// Sends the bytes to the job's printer; any byte that went marks the job as
// begun at the printer, even when the rest failed.
BOOL WriteAll(PDEV* pdev, EngWritePrinterSafeFn write, BYTE* data, DWORD length) {
  DWORD written = 0;
  const BOOL ok = write(pdev->hPrinter, data, length, &written) && written == length;
  if (written > 0) pdev->jobFlags |= kJobReachedPrinter;
  return ok;
}

// Reads `length` bytes at `offset` of the file and sends them to the printer.
BOOL ReplayBytes(PDEV* pdev, EngWritePrinterSafeFn write, HANDLE file, ULONGLONG offset, DWORD length) {
  if (length == 0) return TRUE;
  auto* buffer = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, length));
  if (!buffer) return FALSE;
  const BOOL ok = ReadJobFileAt(file, offset, buffer, length) && WriteAll(pdev, write, buffer, length);
  HeapFree(GetProcessHeap(), 0, buffer);
  return ok;
}

}  // namespace

BOOL ReadJobFileAt(HANDLE file, ULONGLONG offset, BYTE* buffer, DWORD length) {
  DWORD read = 0;
  return SeekTo(file, offset) && ReadFile(file, buffer, length, &read, nullptr) && read == length;
}

BOOL WriteJobFileAt(HANDLE file, ULONGLONG offset, const BYTE* data, DWORD length) {
  DWORD written = 0;
  return SeekTo(file, offset) && WriteFile(file, data, length, &written, nullptr) && written == length;
}

void CloseJobFile(HANDLE* handle, CHAR* name) {
  if (*handle && *handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
  *handle = nullptr;
  if (name[0]) DeleteFileA(name);
  name[0] = 0;
}

// The user's own folders only: a job's pages must not lie where other users
// of the machine can read them.
BOOL CreateJobFile(const CHAR* prefix, CHAR* name, HANDLE* handle) {
  *handle = nullptr;
  name[0] = 0;
  CHAR folder[MAX_PATH];
  memset(folder, 0, sizeof(folder));
  if (SHGetFolderPathA(nullptr, CSIDL_TEMPLATES, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) {
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) return FALSE;
  }
  if (!GetTempFileNameA(folder, prefix, 0, name)) {
    name[0] = 0;
    return FALSE;
  }
  HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileA(name);
    name[0] = 0;
    return FALSE;
  }
  *handle = file;
  return TRUE;
}

// Makes the page file ("ps") and the header file ("head") of a job that
// spools. A file that cannot be made leaves neither behind.
BOOL OpenSpoolFiles(PDEV* pdev) {
  pdev->pageSpoolFile = pdev->headerSpoolFile = nullptr;
  pdev->spooledPages = 0;
  memset(pdev->pageSizes, 0, sizeof(pdev->pageSizes));
  pdev->pageSpoolName[0] = pdev->headerSpoolName[0] = 0;
  if (CreateJobFile("ps", pdev->pageSpoolName, &pdev->pageSpoolFile) &&
      CreateJobFile("head", pdev->headerSpoolName, &pdev->headerSpoolFile))
    return TRUE;
  CloseJobFile(&pdev->pageSpoolFile, pdev->pageSpoolName);
  CloseJobFile(&pdev->headerSpoolFile, pdev->headerSpoolName);
  return FALSE;
}

// Sends the spooled job to the printer: all pages (mode 1), side one of a
// manual-duplex job, its odd pages first to last (mode 2), or side two, its
// even pages last first (mode 3). Extra collated copies repeat the pages.
BOOL ReplaySpool(PDEV* pdev, int mode) {
  auto write = pdev->commandModule ? reinterpret_cast<EngWritePrinterSafeFn>(
                                         GetProcAddress(pdev->commandModule, CMD_WRITE_PRINTER))
                                   : nullptr;
  if (!write || !pdev->pageSpoolFile || !pdev->headerSpoolFile) return FALSE;
  const bool alsoToPrinter = JobAlsoToPrinter(pdev);
  DWORD copies = 1;
  if (pdev->collate && pdev->copies > 1) copies = alsoToPrinter ? pdev->copies - 1u : pdev->copies;

  // The start of document reached the printer already when the job wrote
  // to it as well.
  if (mode != kReplaySideTwo && !alsoToPrinter) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(pdev->headerSpoolFile, &size) || size.QuadPart < 0 || size.QuadPart > 0xFFFFFFFFll) return FALSE;
    if (!ReplayBytes(pdev, write, pdev->headerSpoolFile, 0, (DWORD)size.QuadPart)) return FALSE;
  }

  DWORD pages = 0;
  while (pages < kSpoolPageSlots && pdev->pageSizes[pages] != 0) ++pages;
  if (pages == 0) return FALSE;

  // Side one walks forward through the odd pages even with reverse order,
  // so that side two's even pages, last first, land on their backs.
  const DWORD step = mode == kReplayAll ? 1 : 2;
  const bool lastFirst = mode == kReplaySideTwo || (mode == kReplayAll && pdev->reverseOrder);
  for (DWORD copy = 0; copy < copies; ++copy) {
    for (DWORD p = 0; p < pages; p += step) {
      const DWORD page = lastFirst ? pages - 1 - p : p;
      if (!ReplayBytes(pdev, write, pdev->pageSpoolFile, PageStart(pdev, page), pdev->pageSizes[page]))
        return FALSE;
    }
  }

  if (mode != kReplaySideOne) {
    // The job is delivered: a job handed to a new PDEV spools afresh and
    // never sends this start of document or these pages again.
    pdev->spooledPages = 0;
    memset(pdev->pageSizes, 0, sizeof(pdev->pageSizes));
    CutToEmpty(pdev->pageSpoolFile);
    CutToEmpty(pdev->headerSpoolFile);
  }
  return TRUE;
}

// Replays the job at its end: side one, the module's duplex command and side
// two for manual duplex, else everything at once. The first failure ends it.
BOOL FinishSpool(PDEV* pdev) {
  if (pdev->duplexMode != 1 && pdev->duplexMode != 2) return ReplaySpool(pdev, kReplayAll);
  auto duplex = pdev->commandModule
                    ? reinterpret_cast<CmdSinkFn>(GetProcAddress(pdev->commandModule, CMD_SEND_DUPLEX))
                    : nullptr;
  // Straight to the printer: target 0, no spooling.
  OutputSink sink;
  memset(&sink, 0, sizeof(sink));
  sink.hPrinter = pdev->hPrinter;
  return ReplaySpool(pdev, kReplaySideOne) && duplex && duplex(&sink) && ReplaySpool(pdev, kReplaySideTwo);
}

// A page that failed part-way may have left bytes in the page file and its
// size table entry: both go, so that no replay carries a broken page.
void DropSpooledPage(PDEV* pdev) {
  if (!JobSpools(pdev) || !pdev->pageSpoolFile || pdev->spooledPages >= kSpoolPageSlots) return;
  if (SeekTo(pdev->pageSpoolFile, PageStart(pdev, pdev->spooledPages))) SetEndOfFile(pdev->pageSpoolFile);
  pdev->pageSizes[pdev->spooledPages] = 0;
}
