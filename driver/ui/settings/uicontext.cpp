// Building the UI context and the process-wide state of the UI DLL.
#include "uicontext.h"

#include <strsafe.h>
#include <winspool_data.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "devmode_std.h"
#include "languages.h"
#include "printer_data.h"
#include "trace.h"

namespace {

constexpr UINT kStringFavoriteName = 202;

std::atomic<HMODULE> g_uiModule{nullptr};

// State shared by every thread of the process; every access holds the lock.
struct ProcessUiState {
  std::mutex lock;
  WCHAR driverName[kProcessDriverNameChars] = {};
  HMODULE languageModule = nullptr;
  std::unique_ptr<DriverUiContext> contextCopy;
  CustomPaperEntry customPapers[kProcessCustomPaperCount] = {};
};

// Lives as long as the DLL: its destructor runs when the DLL is unloaded.
ProcessUiState g_state;

ProcessUiState& State() { return g_state; }

// The private defaults' texts come from the language DLL of the moment.
bool LoadDevmodeText(UINT id, WCHAR* out, size_t cch) {
  HMODULE module = nullptr;
  if (LoadLanguageDll(&module) != 0 || !module) return false;
  int n = LoadStringW(module, id, out, (int)cch);
  FreeLibrary(module);
  return n > 0;
}

// Installed when the DLL is loaded, so that whichever entry point builds
// private defaults first (capabilities, conversion, the device query or a
// sheet) gets the texts of the UI language.
[[maybe_unused]] const bool g_devmodeTextsInstalled = (SetDevmodeStringLoader(LoadDevmodeText), true);

// Printer information with the size of its block.
BYTE* GetPrinterInfo(HANDLE printer, DWORD level, DWORD* bytes) {
  DWORD needed = 0;
  if (!GetPrinterW(printer, level, nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return nullptr;
  if (needed == 0) return nullptr;
  auto* info = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!info) return nullptr;
  if (!GetPrinterW(printer, level, info, needed, &needed)) {
    LocalFree(info);
    return nullptr;
  }
  if (bytes) *bytes = needed;
  return info;
}

bool IsNetworkPrinter(HANDLE printer) {
  BYTE* info = GetPrinterInfo(printer, 4, nullptr);
  if (!info) return false;
  bool network = (reinterpret_cast<PRINTER_INFO_4W*>(info)->Attributes & PRINTER_ATTRIBUTE_NETWORK) != 0;
  LocalFree(info);
  return network;
}

// The printer's own devmode, copied out of the information block so that no
// header can make the merge read past the block: a private part the block
// does not hold is dropped, a standard part it does not hold refuses it.
bool PrinterDevmodeCopy(const BYTE* info, DWORD infoBytes, DriverDevmode* copy) {
  const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_2W*>(info)->pDevMode;
  if (!dm) return false;
  const BYTE* at = reinterpret_cast<const BYTE*>(dm);
  if (at < info || at >= info + infoBytes) return false;
  size_t available = (size_t)(info + infoBytes - at);
  if (available < kStandardDevmodeSize || dm->dmSize != kStandardDevmodeSize) return false;
  memset(copy, 0, sizeof(*copy));
  size_t whole = (size_t)dm->dmSize + dm->dmDriverExtra;
  size_t take = whole <= available && whole <= sizeof(*copy) ? whole : kStandardDevmodeSize;
  memcpy(copy, dm, take);
  if (take < whole) copy->dmPublic.dmDriverExtra = 0;
  return true;
}

// The per-user devmode the printer event stored. The context reads and
// checks it but takes its settings from the printer and the caller.
void CheckUserDevmode(DriverUiContext* context) {
  DWORD length = 0;
  BYTE* saved = ReadPrinterBlob(context->printer, &length, kUserDevmodeBlob);
  if (!saved) return;
  bool usable = length == kDriverDevmodeSize && !context->networkPrinter &&
                memcmp(saved + kStandardDevmodeSize, "PRIV", 4) == 0;
  if (usable) DebugTrace("per-user devmode of %d bytes present\n", (int)length);
  LocalFree(saved);
}

void FailBuild(DriverUiContext* context, BYTE* info) {
  if (info) LocalFree(info);
  FreeUiContext(context);
}

}  // namespace

// ---- Process-wide state --------------------------------------------------------------------

void SetUiModuleHandle(HMODULE module) { g_uiModule = module; }
HMODULE UiModuleHandle() { return g_uiModule; }

void GetProcessDriverName(WCHAR* out, size_t cch) {
  if (!out || cch == 0) return;
  std::lock_guard<std::mutex> g(State().lock);
  StringCchCopyW(out, cch, State().driverName);
}

void NoteProcessDriverName(const WCHAR* driver) {
  if (!driver || !*driver) return;
  std::lock_guard<std::mutex> g(State().lock);
  StringCchCopyNW(State().driverName, kProcessDriverNameChars, driver, kProcessDriverNameChars - 1);
}

void NoteProcessDriver(HANDLE printer) {
  if (!printer) return;
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_2W)) return;
  std::unique_ptr<BYTE[]> info(new (std::nothrow) BYTE[needed]());
  if (info && GetPrinterDriverW(printer, nullptr, 2, info.get(), needed, &needed))
    NoteProcessDriverName(reinterpret_cast<DRIVER_INFO_2W*>(info.get())->pName);
}

bool CopyProcessUiContext(DriverUiContext* out) {
  if (!out) return false;
  std::lock_guard<std::mutex> g(State().lock);
  if (!State().contextCopy) return false;
  *out = *State().contextCopy;
  AimContextParts(out);
  return true;
}

void GetProcessCustomPapers(CustomPaperEntry (&out)[kProcessCustomPaperCount]) {
  std::lock_guard<std::mutex> g(State().lock);
  memcpy(out, State().customPapers, sizeof(out));
}

// The module is chosen outside the lock: the choice reads the process's
// driver name, which takes the lock itself. Of two threads that load it at
// once, the first to come back keeps its module.
HMODULE ProcessLanguageModule() {
  {
    std::lock_guard<std::mutex> g(State().lock);
    if (State().languageModule) return State().languageModule;
  }
  HMODULE loaded = nullptr;
  LoadLanguageDll(&loaded);
  std::lock_guard<std::mutex> g(State().lock);
  if (!State().languageModule)
    State().languageModule = loaded;
  else if (loaded)
    FreeLibrary(loaded);
  return State().languageModule;
}

bool ProcessLanguageDllPath(WCHAR* out, size_t cch) {
  if (!out || cch == 0) return false;
  {
    std::lock_guard<std::mutex> g(State().lock);
    if (HMODULE loaded = State().languageModule) {
      DWORD n = GetModuleFileNameW(loaded, out, (DWORD)cch);
      return n > 0 && n < cch;
    }
  }
  return LanguageDllPath(out, cch);
}

void ReleaseProcessUiState() {
  std::lock_guard<std::mutex> g(State().lock);
  if (State().languageModule) FreeLibrary(State().languageModule);
  State().languageModule = nullptr;
  State().contextCopy.reset();
}

// ---- Helpers ----------------------------------------------------------------------------------

BYTE* Registry_GetHL(HANDLE printer, DWORD level, DWORD* bytes) {
  BYTE* info = GetPrinterInfo(printer, level, bytes);
  if (!info) DebugTrace("Registry_GetHL fail, level:%d, error code is %d\n", (int)level, (int)GetLastError());
  return info;
}

bool IsCallerProcess(const WCHAR* exeName) {
  if (!exeName) return false;
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  const WCHAR* name = path;
  for (const WCHAR* p = path; *p; ++p)
    if (*p == u'\\' || *p == u'/' || *p == u':') name = p + 1;
  return lstrcmpiW(name, exeName) == 0;
}

// ---- The context ---------------------------------------------------------------------------------

void AimContextParts(DriverUiContext* context) {
  context->devmode = &context->workingDevmode;
  context->standardPart = &context->workingDevmode.dmPublic;
  context->privatePart = &context->workingDevmode.dmPrivate;
}

void InitUiContextTables(DriverUiContext* context) {
  if (!context) return;
  BuildPrivateFieldTable(context);
  context->ActivePage = 0;
  AimContextParts(context);
  InitDefaultDevmode(&context->workingDevmode, context->driverName);
  std::lock_guard<std::mutex> g(State().lock);
  if (!State().contextCopy) State().contextCopy = std::make_unique<DriverUiContext>();
  *State().contextCopy = *context;
  AimContextParts(State().contextCopy.get());
  // The context keeps its own custom paper sizes: the process-wide table
  // holds nothing of the user's and is not copied over them.
}

DriverUiContext* CreateUiContext(HANDLE printer, const DEVMODEW* callerDevmode) {
  SetDevmodeStringLoader(LoadDevmodeText);
  auto* context = new (std::nothrow) DriverUiContext();
  if (!context) return nullptr;
  AimContextParts(context);
  context->printer = printer;

  DWORD infoBytes = 0;
  BYTE* info = Registry_GetHL(printer, 2, &infoBytes);
  if (!info) {
    FailBuild(context, nullptr);
    return nullptr;
  }
  const WCHAR* driver = reinterpret_cast<PRINTER_INFO_2W*>(info)->pDriverName;
  if (!driver || lstrlenW(driver) >= (int)kDriverNameChars) {
    FailBuild(context, info);
    return nullptr;
  }
  StringCchCopyW(context->driverName, kDriverNameChars, driver);
  {
    std::lock_guard<std::mutex> g(State().lock);
    StringCchCopyNW(State().driverName, kProcessDriverNameChars, driver, kProcessDriverNameChars - 1);
  }
  InitUiContextTables(context);

  bool rightToLeft = false;
  if (!context->LanguageModule && LoadLanguageDll(&context->LanguageModule, &rightToLeft) != 0) {
    FailBuild(context, info);
    return nullptr;
  }
  if (rightToLeft) {
    context->BitmapModule = context->LanguageModule;
  } else if (!context->BitmapModule && !(context->BitmapModule = LoadBitmapDll())) {
    FailBuild(context, info);
    return nullptr;
  }

  context->networkPrinter = IsNetworkPrinter(printer) ? 1 : 0;
  CheckUserDevmode(context);

  auto printerDevmode = std::make_unique<DriverDevmode>();
  if (!IsCallerProcess(u"printfilterpipelinesvc.exe") && PrinterDevmodeCopy(info, infoBytes, printerDevmode.get()))
    AcceptDevmode(&context->workingDevmode, &printerDevmode->dmPublic);
  if (callerDevmode) AcceptDevmode(&context->workingDevmode, callerDevmode);

  PrivateDevmode& priv = context->workingDevmode.dmPrivate;
  // The default favorite's own name; a module without it leaves the name
  // empty, which the pages show with the fallback text (never stored).
  if (!priv.FavoriteName[0] && LoadStringW(context->LanguageModule, kStringFavoriteName, priv.FavoriteName, 256) <= 0)
    priv.FavoriteName[0] = 0;
  LocalFree(info);
  return context;
}

void FreeUiContext(DriverUiContext* context) {
  if (!context) return;
  if (context->BitmapModule && context->BitmapModule != context->LanguageModule) FreeLibrary(context->BitmapModule);
  if (context->LanguageModule) FreeLibrary(context->LanguageModule);
  delete context;
}
