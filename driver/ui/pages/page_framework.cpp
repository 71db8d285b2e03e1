// The page framework shared by the settings pages.
#include "page_framework.h"

#include <win/actctx.h>
#include <winddiui.h>

#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "basic_page.h"
#include "devmode_std.h"
#include "paper_page.h"

namespace {

// Slots by the whole thread identifier: two threads never share one, so a
// sheet's destruction never reaches another thread's pages.
struct PageTable {
  std::mutex lock;
  std::unordered_map<DWORD, std::array<ScopedObject*, kPageObjectPositions>> slots;
};

PageTable& Table() {
  static auto* t = new PageTable();
  return *t;
}

std::mutex g_actCtxLock;
// Null: not tried yet. Read without the lock by activations that must not
// make it (the lock is held while it is made, which loads the language DLL).
std::atomic<HANDLE> g_actCtx{nullptr};

}  // namespace

ScopedObject* PageObjectTable::Get(int position) {
  if (position < 0 || position >= kPageObjectPositions) return nullptr;
  std::lock_guard<std::mutex> g(Table().lock);
  auto it = Table().slots.find(GetCurrentThreadId());
  return it == Table().slots.end() ? nullptr : it->second[(size_t)position];
}

void PageObjectTable::Set(int position, ScopedObject* object) {
  if (position < 0 || position >= kPageObjectPositions) return;
  std::lock_guard<std::mutex> g(Table().lock);
  auto [it, added] = Table().slots.try_emplace(GetCurrentThreadId());
  if (added) it->second.fill(nullptr);
  it->second[(size_t)position] = object;
}

size_t PageObjectTable::SlotCount() {
  std::lock_guard<std::mutex> g(Table().lock);
  return Table().slots.size();
}

void ReleaseThreadPages() {
  // The watermark dialogs' objects go with the sheet too: a thread that
  // opened one and ended would otherwise keep its slot and the object for
  // good, one more with every such thread.
  for (int position : {kBasicPageObject, kPaperPageObject, kLayoutPageObject, kWatermarkPageObject,
                       kAdvancedDialogObject, kCustomPaperDialogObject, kTextWatermarkDialogObject,
                       kBitmapWatermarkDialogObject}) {
    ScopedObject* object = PageObjectTable::Get(position);
    PageObjectTable::Set(position, nullptr);
    delete object;
  }
  // A thread's slot goes with its last object, so that the table does not
  // grow with every thread that ever showed a sheet.
  std::lock_guard<std::mutex> g(Table().lock);
  auto it = Table().slots.find(GetCurrentThreadId());
  if (it == Table().slots.end()) return;
  for (ScopedObject* object : it->second)
    if (object) return;
  Table().slots.erase(it);
}

BasicPageObject* GetBasicPageObject() { return PageObjectTable::GetOrMake<BasicPageObject>(kBasicPageObject); }
PaperPageObject* GetPaperPageObject() { return PageObjectTable::GetOrMake<PaperPageObject>(kPaperPageObject); }

int ApplyDocumentSettings(HWND page, DriverUiContext* context) {
  if (!context) return 0;
  auto* basic = static_cast<BasicPageObject*>(PageObjectTable::Get(kBasicPageObject));
  if (basic && basic->Tracker) {
    basic->Tracker->page = (INT32)context->ActivePage;
    if (CheckSettingsChanged(basic->Tracker, (int)context->ActivePage, context) == 4) {
      MarkSettingsUntitled(basic);
      RefreshSnapshot(basic->Tracker->snapshot, context);
    }
  }
  DEVMODEW& dm = context->workingDevmode.dmPublic;
  // Manual two-sided printing travels in the private part; the standard
  // field says one-sided to everyone else.
  if (dm.dmDuplex == 5) {
    context->workingDevmode.dmPrivate.Duplex = 5;
    dm.dmDuplex = DMDUP_SIMPLEX;
  }
  context->Applied = 1;
  if (page) {
    SetLastError(0);
    if (SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR) == 0 && GetLastError() != 0) return 1;
    SendMessageW(GetParent(page), PSM_UNCHANGED, reinterpret_cast<WPARAM>(page), 0);
  }
  if (context->DeviceSheet) return 1;
  auto* header = static_cast<DOCUMENTPROPERTYHEADER*>(context->documentHeader);
  if (header && (header->fMode & (DM_UPDATE | DM_COPY)) && header->pdmOut)
    CopyDevmodeOut(&context->workingDevmode, header->pdmIn, header->pdmOut, header->cbOut);
  if (auto callback = reinterpret_cast<PFNCOMPROPSHEET>(context->sheetCallback))
    callback(context->propertySheet, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
  return 1;
}

HANDLE CreatePageActivationContext() {
  WCHAR path[MAX_PATH];
  if (!ProcessLanguageDllPath(path, MAX_PATH)) return INVALID_HANDLE_VALUE;
  ACTCTXW request{};
  request.cbSize = sizeof(request);
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = path;
  request.lpResourceName = MAKEINTRESOURCEW(2);
  return CreateActCtxW(&request);
}

HANDLE PageActivationContext() {
  std::lock_guard<std::mutex> g(g_actCtxLock);
  if (!g_actCtx.load()) g_actCtx = CreatePageActivationContext();
  return g_actCtx.load();
}

void ReleasePageActivationContext() {
  std::lock_guard<std::mutex> g(g_actCtxLock);
  HANDLE made = g_actCtx.exchange(nullptr);
  if (made && made != INVALID_HANDLE_VALUE) ReleaseActCtx(made);
}

ScopedPageActivation::ScopedPageActivation(bool make) {
  HANDLE context = make ? PageActivationContext() : g_actCtx.load();
  if (context && context != INVALID_HANDLE_VALUE) active_ = ActivateActCtx(context, &cookie_) != FALSE;
}

ScopedPageActivation::~ScopedPageActivation() {
  if (active_) DeactivateActCtx(0, cookie_);
}

DriverUiContext* PageContext(HWND page) {
  return reinterpret_cast<DriverUiContext*>(GetWindowLongPtrW(page, DWLP_USER));
}

bool HandleCommonPageMessage(HWND page, UINT msg, WPARAM, LPARAM lParam, INT_PTR* result) {
  if (msg == WM_INITDIALOG) {
    auto* record = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
    SetWindowLongPtrW(page, DWLP_USER, record ? record->lParam : 0);
    *result = TRUE;
    return true;
  }
  if (msg == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == PSN_APPLY) {
      *result = ApplyDocumentSettings(page, PageContext(page));
      return true;
    }
  }
  return false;
}
