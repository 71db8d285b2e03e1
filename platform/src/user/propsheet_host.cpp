// The property-sheet host: the pages a provider adds (CreatePropertySheetPageW
// or CPSFUNC_ADD_PROPSHEETPAGEW), a modal sheet dialog that creates each
// page when it is first shown, the PSN_ notifications of page changes, OK,
// Apply, Cancel and Help, the PSM_ messages of its pages, and at the end the
// release of every page and the provider's destroy reason.
#include <windows.h>
#include <plat/propsheet.h>

#include "dlg_build.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A page as the host keeps it: its own copy of the provider's record
// (with whatever the provider appended after it) and its window.
struct Page {
  std::vector<BYTE> record;
  HWND hwnd = nullptr;
  bool changed = false;
  PROPSHEETPAGEW* Psp() { return reinterpret_cast<PROPSHEETPAGEW*>(record.data()); }
};

Page* PageOf(HPROPSHEETPAGE h) { return reinterpret_cast<Page*>(h); }

UINT PageCallback(Page* p, HWND hwnd, UINT msg) {
  PROPSHEETPAGEW* psp = p->Psp();
  if (!(psp->dwFlags & PSP_USECALLBACK) || !psp->pfnCallback) return 1;
  return psp->pfnCallback(hwnd, msg, psp);
}

struct Sheet {
  std::vector<Page*> pages;
  int current = -1;
  size_t start = 0;
  HWND hwnd = nullptr;
  std::u16string caption;
  bool noApply = false;
  bool hasHelp = false;
  LONG_PTR setResult = 0;
  DWORD outcome = CPSUI_CANCEL;
  bool restart = false, reboot = false;
};

Sheet* SheetOf(HWND hwnd) { return reinterpret_cast<Sheet*>(GetWindowLongPtrW(hwnd, DWLP_USER)); }

LRESULT Notify(Sheet* s, Page* p, UINT code, LPARAM lParam) {
  if (!p->hwnd) return 0;
  PSHNOTIFY n{};
  n.hdr.hwndFrom = s->hwnd;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lParam;
  return SendMessageW(p->hwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// The page's resource template as a child of the sheet: caption, frame and
// popup styles give way to WS_CHILD | DS_CONTROL.
bool PageTemplate(const PROPSHEETPAGEW* psp, std::vector<BYTE>* out) {
  HRSRC res = FindResourceW(psp->hInstance, psp->pszTemplate, MAKEINTRESOURCEW(5) /* RT_DIALOG */);
  HGLOBAL data = res ? LoadResource(psp->hInstance, res) : nullptr;
  const BYTE* bytes = data ? static_cast<const BYTE*>(LockResource(data)) : nullptr;
  size_t size = res ? SizeofResource(psp->hInstance, res) : 0;
  if (!bytes || size < sizeof(DLGTEMPLATE)) return false;
  out->assign(bytes, bytes + size);
  WORD sig;
  memcpy(&sig, out->data() + 2, sizeof sig);
  size_t styleAt = sig == 0xFFFF ? 12 : 0;
  if (out->size() < styleAt + 4) return false;
  DWORD style;
  memcpy(&style, out->data() + styleAt, 4);
  style &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE | WS_DISABLED);
  style |= WS_CHILD | DS_CONTROL;
  memcpy(out->data() + styleAt, &style, 4);
  return true;
}

// Pages are made when first shown; WM_INITDIALOG carries the host's copy
// of the page record.
bool CreatePageWindow(Sheet* s, Page* p) {
  if (p->hwnd) return true;
  if (PageCallback(p, nullptr, PSPCB_CREATE) == 0) return false;  // the provider declines the page
  PROPSHEETPAGEW* psp = p->Psp();
  std::vector<BYTE> t;
  // An in-memory template is the provider's own, already made for a child.
  LPCDLGTEMPLATEW tmpl = psp->pResource;
  if (!(psp->dwFlags & PSP_DLGINDIRECT)) {
    if (!PageTemplate(psp, &t)) return false;
    tmpl = reinterpret_cast<LPCDLGTEMPLATEW>(t.data());
  }
  if (!tmpl) return false;
  // The page's activation context is active while its dialog is made.
  ULONG_PTR cookie = 0;
  bool activated = (psp->dwFlags & PSP_USEFUSIONCONTEXT) && psp->hActCtx && ActivateActCtx(psp->hActCtx, &cookie);
  HWND h = CreateDialogIndirectParamW(psp->hInstance, tmpl, s->hwnd, psp->pfnDlgProc, reinterpret_cast<LPARAM>(psp));
  if (activated) DeactivateActCtx(0, cookie);
  if (!h) return false;
  p->hwnd = h;
  SetWindowPos(h, nullptr, plat::propsheet::kPageLeft, plat::propsheet::kPageTop, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  return true;
}

bool HasHelp(Page* p) { return (p->Psp()->dwFlags & PSP_HASHELP) != 0; }
Page* CurrentPage(Sheet* s) { return s->current >= 0 ? s->pages[static_cast<size_t>(s->current)] : nullptr; }

// Shows page `index` (whose window exists) in place of the current one; the
// Help button follows the page's PSP_HASHELP.
void ShowPage(Sheet* s, size_t index) {
  Page* old = CurrentPage(s);
  Page* next = s->pages[index];
  if (old && old != next && old->hwnd) ShowWindow(old->hwnd, SW_HIDE);
  ShowWindow(next->hwnd, SW_SHOW);
  s->current = static_cast<int>(index);
  if (HWND help = GetDlgItem(s->hwnd, plat::propsheet::kHelpButtonId)) EnableWindow(help, HasHelp(next));
}

// Leaves the current page (which may refuse through its PSN_KILLACTIVE
// result) and shows page `index`, which may refuse through PSN_SETACTIVE.
bool SetCurrent(Sheet* s, size_t index) {
  if (index >= s->pages.size()) return false;
  if (s->current == static_cast<int>(index)) return true;
  Page* old = CurrentPage(s);
  if (old && Notify(s, old, PSN_KILLACTIVE, 0) != 0) return false;
  Page* next = s->pages[index];
  if (!CreatePageWindow(s, next)) return false;
  if (Notify(s, next, PSN_SETACTIVE, 0) != 0) return false;
  ShowPage(s, index);
  return true;
}

void UpdateApply(Sheet* s) {
  bool any = std::any_of(s->pages.begin(), s->pages.end(), [](Page* p) { return p->changed; });
  if (HWND apply = GetDlgItem(s->hwnd, plat::propsheet::kApplyButtonId)) EnableWindow(apply, any);
}

// PSN_KILLACTIVE to the current page, then PSN_APPLY to every initialised
// page. False when a page keeps the sheet open.
bool ApplyAll(Sheet* s, bool closing) {
  if (Page* p = CurrentPage(s); p && Notify(s, p, PSN_KILLACTIVE, 0) != 0) return false;
  for (size_t i = 0; i < s->pages.size(); ++i) {
    Page* p = s->pages[i];
    if (!p->hwnd) continue;
    LRESULT r = Notify(s, p, PSN_APPLY, closing ? TRUE : FALSE);
    if (r == PSNRET_INVALID_NOCHANGEPAGE) {
      ShowPage(s, i);
      return false;
    }
    if (r == PSNRET_INVALID) return false;
  }
  for (Page* p : s->pages) p->changed = false;
  UpdateApply(s);
  return true;
}

void Cancel(Sheet* s) {
  if (Page* p = CurrentPage(s); p && Notify(s, p, PSN_QUERYCANCEL, 0) != 0) return;
  for (Page* p : s->pages) Notify(s, p, PSN_RESET, 0);
  s->outcome = CPSUI_CANCEL;
  EndDialog(s->hwnd, IDCANCEL);
}

INT_PTR CALLBACK SheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Sheet* s = msg == WM_INITDIALOG ? reinterpret_cast<Sheet*>(lParam) : SheetOf(hwnd);
  if (!s) return FALSE;
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      s->hwnd = hwnd;
      SetWindowTextW(hwnd, s->caption.c_str());
      if (s->noApply) ShowWindow(GetDlgItem(hwnd, plat::propsheet::kApplyButtonId), SW_HIDE);
      UpdateApply(s);
      // The start page, or the first page after it that can be shown.
      for (size_t k = 0; k < s->pages.size(); ++k)
        if (SetCurrent(s, (s->start + k) % s->pages.size())) break;
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          if (ApplyAll(s, true)) {
            s->outcome = s->reboot ? CPSUI_REBOOTSYSTEM : s->restart ? CPSUI_RESTARTWINDOWS : CPSUI_OK;
            EndDialog(hwnd, IDOK);
          }
          return TRUE;
        case IDCANCEL: Cancel(s); return TRUE;
        case plat::propsheet::kApplyButtonId: ApplyAll(s, false); return TRUE;
        case plat::propsheet::kHelpButtonId:
          // Only a page that has help hears of the button (it is disabled for the others).
          if (Page* p = CurrentPage(s); p && HasHelp(p)) Notify(s, p, PSN_HELP, 0);
          return TRUE;
        default: return FALSE;
      }
    case PSM_SETCURSEL: {
      size_t index = static_cast<size_t>(wParam);
      if (lParam) {
        auto it = std::find(s->pages.begin(), s->pages.end(), PageOf(reinterpret_cast<HPROPSHEETPAGE>(lParam)));
        if (it == s->pages.end()) return FALSE;
        index = static_cast<size_t>(it - s->pages.begin());
      }
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, SetCurrent(s, index));
      return TRUE;
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED:
      for (Page* p : s->pages)
        if (p->hwnd == reinterpret_cast<HWND>(wParam)) p->changed = msg == PSM_CHANGED;
      UpdateApply(s);
      return TRUE;
    case PSM_GETCURRENTPAGEHWND:
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT,
                        reinterpret_cast<LONG_PTR>(CurrentPage(s) ? CurrentPage(s)->hwnd : nullptr));
      return TRUE;
    case PSM_APPLY: SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, ApplyAll(s, false)); return TRUE;
    case PSM_PRESSBUTTON: {
      int id = wParam == PSBTN_OK          ? IDOK
               : wParam == PSBTN_CANCEL    ? IDCANCEL
               : wParam == PSBTN_APPLYNOW  ? plat::propsheet::kApplyButtonId
               : wParam == PSBTN_HELP && s->hasHelp ? plat::propsheet::kHelpButtonId
                                           : 0;
      if (id) PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
      return TRUE;
    }
    case PSM_CANCELTOCLOSE:
      EnableWindow(GetDlgItem(hwnd, IDCANCEL), FALSE);
      SetDlgItemTextW(hwnd, IDOK, u"Close");
      return TRUE;
    case PSM_QUERYSIBLINGS: {
      LRESULT r = 0;
      for (Page* p : s->pages)
        if (p->hwnd && (r = SendMessageW(p->hwnd, PSM_QUERYSIBLINGS, wParam, lParam)) != 0) break;
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, r);
      return TRUE;
    }
    case PSM_RESTARTWINDOWS: s->restart = true; return TRUE;
    case PSM_REBOOTSYSTEM: s->reboot = true; return TRUE;
    default: return FALSE;
  }
}

// The sheet's own dialog: OK, Cancel, Apply and perhaps Help below a page area.
plat::wm::DialogTemplate SheetTemplate(bool help) {
  plat::wm::DialogTemplate t =
      plat::wm::CodeDialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_CONTROLPARENT, 280, 260, u"");
  // Without Help the other buttons move one place to the right.
  short x = help ? 56 : 112;
  plat::wm::AddControl(&t, plat::res::kClassButton, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, x, 240, 50, 14, u"OK");
  plat::wm::AddControl(&t, plat::res::kClassButton, IDCANCEL, WS_TABSTOP, x + 56, 240, 50, 14, u"Cancel");
  plat::wm::AddControl(&t, plat::res::kClassButton, plat::propsheet::kApplyButtonId, WS_TABSTOP, x + 112, 240, 50, 14,
                       u"&Apply");
  if (help) plat::wm::AddControl(&t, plat::res::kClassButton, plat::propsheet::kHelpButtonId, WS_TABSTOP, 224, 240, 50, 14, u"Help");
  return t;
}

// Runs the sheet modally; releases nothing.
INT_PTR RunSheet(Sheet* s, HWND owner) {
  if (s->pages.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // The Help button exists when the header asks for it or one of the pages
  // the sheet starts with has help.
  s->hasHelp = s->hasHelp || std::any_of(s->pages.begin(), s->pages.end(), HasHelp);
  return plat::wm::RunModalDialog(GetModuleHandleW(nullptr), SheetTemplate(s->hasHelp), owner, &SheetProc,
                                  reinterpret_cast<LPARAM>(s));
}

void ReleasePages(Sheet* s) {
  for (Page* p : s->pages) DestroyPropertySheetPage(reinterpret_cast<HPROPSHEETPAGE>(p));
  s->pages.clear();
}

// ---- The Common Property Sheet UI side --------------------------------------------------------
struct CpsuiSheet;

// One page provider of the sheet: the top-level one, or one that another
// provider added with CPSFUNC_ADD_PFNPROPSHEETUIW. Its handle is the
// hComPropSheet it calls back with.
struct Provider {
  CpsuiSheet* sheet = nullptr;
  Provider* parent = nullptr;
  PFNPROPSHEETUI pfn = nullptr;
  PROPSHEETUI_INFO info{};
};

struct CpsuiSheet : Sheet {
  Provider root;
  std::vector<std::unique_ptr<Provider>> children;  // in the order they were added
};

LONG_PTR CALLBACK ComPropSheet(HANDLE handle, UINT function, LPARAM lParam1, LPARAM lParam2);

LONG CallProvider(Provider* p, WORD reason, LPARAM lParam) {
  p->info.Reason = reason;
  return p->pfn(&p->info, lParam);
}

void InitInfo(Provider* p, LPARAM lParamInit) {
  p->info.cbSize = sizeof p->info;
  p->info.Version = PROPSHEETUI_INFO_VERSION;
  p->info.Flags = PSUIINFO_UNICODE;
  p->info.hComPropSheet = p;
  p->info.pfnComPropSheet = &ComPropSheet;
  p->info.lParamInit = lParamInit;
}

LONG_PTR CALLBACK ComPropSheet(HANDLE handle, UINT function, LPARAM lParam1, LPARAM lParam2) {
  auto* caller = static_cast<Provider*>(handle);
  if (!caller || !caller->sheet) return 0;
  CpsuiSheet* s = caller->sheet;
  switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      HPROPSHEETPAGE h = CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(lParam1));
      if (!h) return 0;
      s->pages.push_back(PageOf(h));
      return reinterpret_cast<LONG_PTR>(h);
    }
    case CPSFUNC_ADD_HPROPSHEETPAGE: {
      auto h = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
      if (!h) return 0;
      s->pages.push_back(PageOf(h));
      return lParam1;
    }
    case CPSFUNC_ADD_PFNPROPSHEETUIW: {
      // The added provider is initialised at once with its own information
      // record; a provider that fails its initialisation is not kept.
      auto pfn = reinterpret_cast<PFNPROPSHEETUI>(lParam1);
      if (!pfn) return 0;
      auto child = std::make_unique<Provider>();
      child->sheet = s;
      child->parent = caller;
      child->pfn = pfn;
      InitInfo(child.get(), lParam2);
      Provider* added = child.get();
      s->children.push_back(std::move(child));
      if (CallProvider(added, PROPSHEETUI_REASON_INIT, lParam2) <= 0) {
        s->children.pop_back();
        return 0;
      }
      return reinterpret_cast<LONG_PTR>(added);
    }
    case CPSFUNC_GET_PAGECOUNT: return static_cast<LONG_PTR>(s->pages.size());
    case CPSFUNC_SET_HSTARTPAGE: {
      auto it = std::find(s->pages.begin(), s->pages.end(), PageOf(reinterpret_cast<HPROPSHEETPAGE>(lParam1)));
      if (it == s->pages.end()) return 0;
      s->start = static_cast<size_t>(it - s->pages.begin());
      return 1;
    }
    case CPSFUNC_DELETE_HCOMPROPSHEET: {
      auto it = std::find(s->pages.begin(), s->pages.end(), PageOf(reinterpret_cast<HPROPSHEETPAGE>(lParam1)));
      if (it == s->pages.end() || (*it)->hwnd) return 0;  // a shown page stays
      DestroyPropertySheetPage(reinterpret_cast<HPROPSHEETPAGE>(*it));
      s->pages.erase(it);
      return 1;
    }
    case CPSFUNC_SET_RESULT: {
      // The provider that added the caller hears of the result through its
      // set-result reason; for the top-level provider the result is the
      // sheet's caller's to read.
      if (!caller->parent) {
        s->setResult = lParam2;
        return 1;
      }
      SETRESULT_INFO result{};
      result.cbSize = sizeof result;
      result.hSetResult = caller;
      result.Result = lParam2;
      CallProvider(caller->parent, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result));
      return 1;
    }
    default: SetLastError(ERROR_NOT_SUPPORTED); return 0;
  }
}

}  // namespace

extern "C" {

HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
  if (!page || page->dwSize < PROPSHEETPAGEW_V1_SIZE || page->dwSize > 0x10000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_unique<Page>();
  p->record.assign(std::max<size_t>(page->dwSize, sizeof(PROPSHEETPAGEW)), 0);
  memcpy(p->record.data(), page, page->dwSize);
  PROPSHEETPAGEW* psp = p->Psp();
  if ((psp->dwFlags & PSP_USEREFPARENT) && psp->pcRefParent) ++*psp->pcRefParent;
  PageCallback(p.get(), nullptr, PSPCB_ADDREF);
  return reinterpret_cast<HPROPSHEETPAGE>(p.release());
}

BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE handle) {
  Page* p = PageOf(handle);
  if (!p) return FALSE;
  if (p->hwnd && IsWindow(p->hwnd)) DestroyWindow(p->hwnd);
  p->hwnd = nullptr;
  PageCallback(p, nullptr, PSPCB_RELEASE);
  PROPSHEETPAGEW* psp = p->Psp();
  if ((psp->dwFlags & PSP_USEREFPARENT) && psp->pcRefParent && *psp->pcRefParent) --*psp->pcRefParent;
  delete p;
  return TRUE;
}

INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW header) {
  if (!header || header->dwSize < offsetof(PROPSHEETHEADERW, pfnCallback) || (header->dwFlags & PSH_MODELESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  Sheet s;
  s.caption = header->pszCaption ? header->pszCaption : u"";
  if (header->dwFlags & PSH_PROPTITLE) s.caption += u" Properties";
  s.noApply = (header->dwFlags & PSH_NOAPPLYNOW) != 0;
  s.hasHelp = (header->dwFlags & PSH_HASHELP) != 0;
  s.start = header->nStartPage < header->nPages ? header->nStartPage : 0;
  const BYTE* record = reinterpret_cast<const BYTE*>(header->ppsp);
  for (UINT i = 0; i < header->nPages; ++i) {
    HPROPSHEETPAGE h = nullptr;
    if (header->dwFlags & PSH_PROPSHEETPAGE) {
      auto* psp = reinterpret_cast<LPCPROPSHEETPAGEW>(record);
      h = CreatePropertySheetPageW(psp);
      if (psp) record += psp->dwSize;
    } else {
      h = header->phpage ? header->phpage[i] : nullptr;
    }
    if (h) s.pages.push_back(PageOf(h));
  }
  INT_PTR r = RunSheet(&s, header->hwndParent);
  ReleasePages(&s);
  if (r < 0) return -1;
  if (s.outcome == CPSUI_CANCEL) return 0;
  return s.reboot ? ID_PSREBOOTSYSTEM : s.restart ? ID_PSRESTARTWINDOWS : 1;
}

LONG WINAPI CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI provider, LPARAM lParam, LPDWORD result) {
  if (!provider) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERR_CPSUI_GETLASTERROR;
  }
  CpsuiSheet s;
  s.root.sheet = &s;
  s.root.pfn = provider;
  InitInfo(&s.root, lParam);

  LONG rc = ERR_CPSUI_GETLASTERROR;
  if (CallProvider(&s.root, PROPSHEETUI_REASON_INIT, lParam) > 0) {
    WCHAR title[256] = {};
    PROPSHEETUI_INFO_HEADER hdr{};
    hdr.cbSize = sizeof hdr;
    hdr.hWndParent = owner;
    hdr.pTitle = title;
    if (CallProvider(&s.root, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&hdr)) > 0) {
      s.caption = hdr.pTitle ? hdr.pTitle : u"";
      if ((hdr.Flags & PSUIHDRF_PROPTITLE) && !(hdr.Flags & PSUIHDRF_EXACT_PTITLE)) s.caption += u" Properties";
      s.noApply = (hdr.Flags & PSUIHDRF_NOAPPLYNOW) != 0;
      if (RunSheet(&s, owner) >= 0) rc = 1;
    }
  }
  // Pages go first (their release callbacks may still use the providers'
  // state), then the added providers, last added first, and the top-level
  // provider learn the sheet is gone.
  ReleasePages(&s);
  LPARAM ok = s.outcome != CPSUI_CANCEL;
  for (auto it = s.children.rbegin(); it != s.children.rend(); ++it)
    CallProvider(it->get(), PROPSHEETUI_REASON_DESTROY, ok);
  CallProvider(&s.root, PROPSHEETUI_REASON_DESTROY, ok);
  if (result) *result = s.outcome;
  return rc;
}

}  // extern "C"

namespace plat::propsheet {

LONG_PTR LastSetResult(HWND sheet) {
  Sheet* s = SheetOf(sheet);
  return s ? s->setResult : 0;
}

int InitialisedPageCount(HWND sheet) {
  Sheet* s = SheetOf(sheet);
  if (!s) return 0;
  return static_cast<int>(std::count_if(s->pages.begin(), s->pages.end(), [](Page* p) { return p->hwnd != nullptr; }));
}

}  // namespace plat::propsheet
