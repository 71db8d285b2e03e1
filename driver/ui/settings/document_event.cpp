// DrvDocumentEvent, called in the application's process around each
// document: the status monitor at its start, the manual-duplex prompt once
// it has started, and the settings-file flag the monitor reads.
#include <strsafe.h>
#include <winddiui.h>
#include <winspool.h>

#include <cstring>
#include <memory>

#include "devmode.h"
#include "events.h"
#include "trace.h"
#include "uicontext.h"

namespace {

const WCHAR kMonitorProgram[] = u"ZX5531B7sm.exe";
const WCHAR kPromptProgram[] = u"ZX5531B7Flipdlg.exe";
constexpr int kFlagAttempts = 5;
constexpr DWORD kMonitorStartWaitMs = 500;

// The job's information (level 2) in a zeroed block, with its size.
std::unique_ptr<BYTE[]> ReadJob(HANDLE printer, DWORD job, DWORD* bytes) {
  DWORD needed = 0;
  GetJobW(printer, job, 2, nullptr, 0, &needed);
  if (needed < sizeof(JOB_INFO_2W)) return nullptr;
  std::unique_ptr<BYTE[]> info(new (std::nothrow) BYTE[needed]());
  if (!info || !GetJobW(printer, job, 2, info.get(), needed, &needed)) return nullptr;
  *bytes = needed;
  return info;
}

void AfterStartOfDocument(HANDLE printer, ULONG inputBytes, PVOID input) {
  // The job id is read only from an input that holds it.
  if (!input || inputBytes < sizeof(DWORD)) return;
  DWORD job = 0;
  memcpy(&job, input, sizeof(job));
  DWORD bytes = 0;
  std::unique_ptr<BYTE[]> info = ReadJob(printer, job, &bytes);
  if (!info) return;
  auto* ji = reinterpret_cast<JOB_INFO_2W*>(info.get());
  if (!ji->pDriverName || !JobNeedsFlipPrompt(info.get(), bytes, ji->pDevMode)) return;
  StartFlipPrompt(ji->pDriverName);
}

}  // namespace

bool JobNeedsFlipPrompt(const BYTE* block, DWORD blockBytes, const DEVMODEW* devmode) {
  const BYTE* at = reinterpret_cast<const BYTE*>(devmode);
  if (!devmode || at < block || at >= block + blockBytes) return false;
  DWORD room = (DWORD)(block + blockBytes - at);
  if (room < kDriverDevmodeSize) return false;
  // The duplex words count only in a devmode of this driver's layout.
  if (devmode->dmSize != kStandardDevmodeSize || devmode->dmDriverExtra != kPrivateDevmodeSize ||
      memcmp(at + kStandardDevmodeSize, "PRIV", 4) != 0)
    return false;
  SHORT prompt = 0, manual = 0;
  memcpy(&prompt, at + kStandardDevmodeSize + offsetof(PrivateDevmode, DuplexPrompt), sizeof(prompt));
  // Manual two-sided printing: one-sided in the standard part, 5 in the private one.
  memcpy(&manual, at + kStandardDevmodeSize + offsetof(PrivateDevmode, Duplex), sizeof(manual));
  return devmode->dmDuplex != DMDUP_SIMPLEX || prompt == 1 || manual == 5;
}

void ExecutePrinterMonitor(const WCHAR* printerName) {
  DebugTrace("  -----SM Test enter ExecutePrinterMonitor -----   ");
  WCHAR system[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(system, MAX_PATH - 1);
  if (n == 0 || n >= MAX_PATH - 1) return;
  WCHAR program[MAX_PATH] = {};
  if (FAILED(StringCchPrintfW(program, MAX_PATH, u"%s\\%s", system, kMonitorProgram))) return;
  // The system folder is the program's working folder; the application's
  // own current folder stays as it is.
  ShellExecuteW(nullptr, nullptr, program, printerName, system, SW_HIDE);
  Sleep(kMonitorStartWaitMs);
}

void ResetFlipPromptFlag(const WCHAR* printerName) {
  WCHAR path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path))) return;
  // The file's folders are made when missing.
  for (const WCHAR* part : {u"\\VX", u"\\ZX5531B7"}) {
    if (FAILED(StringCchCatW(path, MAX_PATH, part))) return;
    CreateDirectoryW(path, nullptr);
  }
  if (FAILED(StringCchCatW(path, MAX_PATH, u"\\ZX5531B7sm.dat"))) return;
  for (int attempt = 0; attempt < kFlagAttempts; ++attempt)
    if (WritePrivateProfileStringW(printerName, u"UserCloseFlipdlg", u"0", path)) return;
  // A read-only file is made writable for one last try, whose result does not matter.
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  WritePrivateProfileStringW(printerName, u"UserCloseFlipdlg", u"0", path);
}

void StartFlipPrompt(const WCHAR* driverName) {
  WCHAR folder[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof(folder), &needed))
    return;
  WCHAR program[MAX_PATH] = {};
  if (FAILED(StringCchPrintfW(program, MAX_PATH, u"%s\\3\\%s", folder, kPromptProgram))) return;
  ShellExecuteW(nullptr, nullptr, program, driverName, nullptr, SW_SHOWNORMAL);
}

VX_EXTERN_C VX_EXPORT INT WINAPI DrvDocumentEvent(HANDLE printer, HDC, INT event, ULONG inputBytes, PVOID input, ULONG,
                                                  PVOID) {
  switch (event) {
    case DOCUMENTEVENT_STARTDOC: {
      BYTE* info = Registry_GetHL(printer, 2);
      if (info) {
        const WCHAR* name = reinterpret_cast<PRINTER_INFO_2W*>(info)->pPrinterName;
        if (name) {
          ExecutePrinterMonitor(name);
          ResetFlipPromptFlag(name);
        }
        LocalFree(info);
      }
      return DOCUMENTEVENT_SUCCESS;
    }
    case DOCUMENTEVENT_STARTDOCPOST:
      AfterStartOfDocument(printer, inputBytes, input);
      return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_CREATEDCPRE:
    case DOCUMENTEVENT_STARTPAGE:
    case DOCUMENTEVENT_DELETEDC:
    case DOCUMENTEVENT_ENDDOCPOST: return DOCUMENTEVENT_SUCCESS;
    default: return DOCUMENTEVENT_UNSUPPORTED;
  }
}
