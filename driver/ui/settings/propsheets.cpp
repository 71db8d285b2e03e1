// The property-sheet entry points: the document sheet (Basic, Paper/Quality,
// Layout and Watermark pages) and the device sheet (Device page), added to
// the system's sheet through the Common Property Sheet UI, and the output
// devmode of a document-properties call without a sheet.
#include "propsheets.h"

#include <commctrl.h>
#include <strsafe.h>
#include <winddiui.h>

#include "devmode_std.h"
#include "page_framework.h"
#include "trace.h"
#include "ui_strings.h"

namespace {

constexpr ULONG_PTR kSheetIconId = 64082;
constexpr size_t kPageTitleChars = 256;

// The dialog and title are resource ids looked up in the module that SheetModule picks, so one
// table serves whichever language module is in use.
struct PageEntry {
  WORD dialog;
  UINT title;
  DLGPROC proc;
};

// Pages are added in this order. AddPages has room for four, so a fifth entry here would be
// ignored until its arrays and loop bound grow too.
constexpr PageEntry kDocumentPages[] = {
    {111, 106, &BasicPageProc},
    {693, 216, &PaperPageProc},
    {626, 126, &LayoutPageProc},
    {645, 224, &WatermarkPageProc},
};
constexpr PageEntry kDevicePage = {651, 274, &DevicePageProc};

// Every class of the common controls, for the pages to come, set up in the
// pages' activation context as the pages will run in it.
void InitPageControls() {
  // The activation lasts until the function returns, so it covers the InitCommonControlsEx call
  // below.
  ScopedPageActivation activation(true);
  INITCOMMONCONTROLSEX init{sizeof(init), 0xFFFF};
  InitCommonControlsEx(&init);
}

// Tolerates a null context, because a header request takes its context from UserData, which may be
// empty.
HMODULE SheetModule(const DriverUiContext* context) {
  return context && context->LanguageModule ? context->LanguageModule : ProcessLanguageModule();
}

bool HasDialog(HMODULE module, WORD id) { return module && FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG); }

// One page record as the sheet gets it; `title` must outlive the add.
void DescribePage(const PageEntry& entry, DriverUiContext* context, bool first, WCHAR (&title)[kPageTitleChars],
                  PROPSHEETPAGEW* page) {
  memset(page, 0, sizeof(*page));
  HMODULE module = SheetModule(context);
  page->dwSize = sizeof(PROPSHEETPAGEW);
  page->dwFlags = PSP_USEICONID | PSP_HASHELP;
  // If the string is missing, the flag stays off and the sheet uses the caption of the dialog
  // template instead.
  if (LoadStringW(module, entry.title, title, (int)kPageTitleChars) > 0) {
    page->dwFlags |= PSP_USETITLE;
    page->pszTitle = title;
  }
  HANDLE actCtx = PageActivationContext();
  if (actCtx != INVALID_HANDLE_VALUE) {
    page->dwFlags |= PSP_USEFUSIONCONTEXT;
    page->hActCtx = actCtx;
  }
  // One page per sheet carries the callback, so the repeated apply at release runs once and not
  // once per page.
  if (first) {
    page->dwFlags |= PSP_USECALLBACK;
    page->pfnCallback = &PageReleaseCallback;
  }
  page->hInstance = module;
  page->pszTemplate = MAKEINTRESOURCEW(entry.dialog);
  page->pfnDlgProc = entry.proc;
  // PageReleaseCallback gets the context back from here, so the context must outlive the page.
  page->lParam = reinterpret_cast<LPARAM>(context);
}

LONG GetInfoHeader(DriverUiContext* context, LPWSTR printerName, LPARAM lParam) {
  auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
  if (!header) return -1;
  header->Flags = PSUIHDRF_PROPTITLE;
  header->pTitle = printerName;
  header->hInst = SheetModule(context);
  header->IconID = kSheetIconId;
  return 1;
}

// Passes a page's result on through info->Result; with a null lParam the earlier value stays.
void SetResult(PPROPSHEETUI_INFO info, LPARAM lParam) {
  if (auto* result = reinterpret_cast<SETRESULT_INFO*>(lParam)) info->Result = (ULONG_PTR)result->Result;
}

// Adds the described pages, stopping at the first the sheet refuses, and
// hands the context to the sheet. -1 when nothing was described.
LONG AddPages(PPROPSHEETUI_INFO info, DriverUiContext* context, const PageEntry* entries, size_t count,
              void* header) {
  if (!ProcessLanguageModule()) return -1;
  HMODULE module = SheetModule(context);
  // Both arrays live on this stack frame, which is enough because the add calls below finish
  // before it returns.
  PROPSHEETPAGEW pages[4];
  WCHAR titles[4][kPageTitleChars];
  int described = 0;
  for (size_t i = 0; i < count && i < 4; ++i) {
    // A page whose dialog the module lacks is skipped and leaves no gap: without dialog 693, the
    // other three fill slots 0 to 2, and without 111 the callback moves to the next page present.
    if (!HasDialog(module, entries[i].dialog)) continue;
    DescribePage(entries[i], context, described == 0, titles[described], &pages[described]);
    ++described;
  }
  // Nothing has been stored in the context or in info yet, so on -1 the caller still owns the
  // context and frees it.
  if (described == 0) return -1;
  context->propertySheet = info->hComPropSheet;
  context->sheetCallback = reinterpret_cast<void*>(info->pfnComPropSheet);
  for (int i = 0; i < described; ++i)
    if (!info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&pages[i]),
                               0))
      break;
  context->documentHeader = header;
  // Later calls for this sheet find the context here, and the destroy call frees it.
  info->UserData = reinterpret_cast<ULONG_PTR>(context);
  info->Result = 0;
  return 1;
}

}  // namespace

UINT CALLBACK PageReleaseCallback(HWND, UINT msg, PROPSHEETPAGEW* page) {
  // Returning 0 for this message would keep the page from being created.
  if (msg == PSPCB_CREATE) return 1;
  if (msg == PSPCB_RELEASE && page) {
    auto* context = reinterpret_cast<DriverUiContext*>(page->lParam);
    if (context && context->Applied) ApplyDocumentSettings(nullptr, context);
  }
  return 0;
}

LONG FillOutputDevmode(DOCUMENTPROPERTYHEADER* header) {
  if (!header) return 0;
  // The caller's buffer size as given: no more is ever written.
  DWORD capacity = header->cbOut;
  // Overwrites the field capacity was read from, so the two lines cannot be swapped. The full size
  // is reported even when the call fails further down.
  header->cbOut = kDriverDevmodeSize;
  // A size query ends here, before a context is built.
  if (header->fMode == 0 || !header->pdmOut) return (LONG)kDriverDevmodeSize;
  DriverUiContext* context = CreateUiContext(header->hPrinter, header->pdmIn);
  if (!context) return -1;
  // With neither flag set, the output buffer is left untouched and the call still returns 1.
  if (header->fMode & (DM_UPDATE | DM_COPY))
    CopyDevmodeOut(&context->workingDevmode, header->pdmIn, header->pdmOut, capacity);
  FreeUiContext(context);
  return 1;
}

VX_EXTERN_C VX_EXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  InitPageControls();
  // Without a sheet, lParam itself is the document header; with one, the header comes through
  // lParamInit.
  if (!info) return FillOutputDevmode(reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam));
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit);
  if (!header) return -1;
  // A context is created at INIT alone; the other reasons reuse the one AddPages left in UserData,
  // which may be null.
  DriverUiContext* context = info->Reason == PROPSHEETUI_REASON_INIT
                                 ? CreateUiContext(header->hPrinter, header->pdmIn)
                                 : reinterpret_cast<DriverUiContext*>(info->UserData);
  if (context) context->NoPermission = (header->fMode & DM_NOPERMISSION) ? 1 : 0;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_GET_INFO_HEADER: return GetInfoHeader(context, header->pszPrinterName, lParam);
    case PROPSHEETUI_REASON_DESTROY:
      ReleaseThreadPages();
      FreeUiContext(context);
      // Cleared so that a later call finds null and not a freed context.
      info->UserData = 0;
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT:
      ApplyDocumentSettings(nullptr, context);
      SetResult(info, lParam);
      return 1;
    case PROPSHEETUI_REASON_INIT: {
      if (!context) return -1;
      context->DeviceSheet = 0;
      LONG rc = AddPages(info, context, kDocumentPages, ARRAYSIZE(kDocumentPages), header);
      // A negative result means AddPages did not put the context in UserData, so no destroy call
      // would find it to free it.
      if (rc < 0) FreeUiContext(context);
      return rc;
    }
    default: return -1;
  }
}

VX_EXTERN_C VX_EXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  InitPageControls();
  if (!info) return -1;
  auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit);
  if (!header) return -1;
  DriverUiContext* context = info->Reason == PROPSHEETUI_REASON_INIT
                                 ? CreateUiContext(header->hPrinter, nullptr)
                                 : reinterpret_cast<DriverUiContext*>(info->UserData);
  if (context) context->NoPermission = (header->Flags & DPS_NOPERMISSION) ? 1 : 0;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_GET_INFO_HEADER: return GetInfoHeader(context, header->pszPrinterName, lParam);
    case PROPSHEETUI_REASON_DESTROY:
      FreeUiContext(context);
      info->UserData = 0;
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT:
      SetResult(info, lParam);
      ApplyDocumentSettings(nullptr, context);
      return 1;
    case PROPSHEETUI_REASON_INIT: {
      if (!context) return -1;
      context->DeviceSheet = 1;
      // There is no document header to remember, so documentHeader is set to null for this sheet.
      LONG rc = AddPages(info, context, &kDevicePage, 1, nullptr);
      if (rc < 0) FreeUiContext(context);
      return rc;
    }
    default: return -1;
  }
}
