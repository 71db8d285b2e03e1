// The property-sheet host as a driver UI module meets it: pages added
// through CPSFUNC_ADD_PROPSHEETPAGEW are made when first shown, a page
// refuses PSN_KILLACTIVE through DWLP_MSGRESULT, OK applies every
// initialised page, Cancel asks PSN_QUERYCANCEL and then resets, and at the
// end every page is released before the provider's destroy reason.
#include <gtest/gtest.h>
#include <plat/propsheet.h>
#include <plat/uitest.h>

#include <string>
#include <vector>

#include "mfc_fixture.h"

namespace {

// Runs modal property sheets whose page callbacks and dialog procedures append short words such as
// init0 or apply1ok to shared logs, which the tests compare with the exact order expected. The
// actions inside a sheet are queued with OnModalIdle before the call that runs it, because that
// call returns only when the sheet is closed. The provider stores the sheet handle and callback
// that the pages use later when they apply. Pages are told apart by the index in their record's
// lParam.
std::vector<std::string> g_log;
// Each entry holds for one refusal: PageProc clears it after answering, so the next attempt to
// leave the page succeeds.
bool g_refuseKill[3];
bool g_refuseCancel = false;
// Unlike the refusal flags, an entry stays set until the next SetUp.
bool g_declineCreate[3];
HMODULE g_module = nullptr;
HANDLE g_sheetHandle = nullptr;
// Set while the provider handles its init reason; PageProc calls through it on PSN_APPLY, so a
// page that uses PageProc needs Provider to have run first.
PFNCOMPROPSHEET g_callback = nullptr;

int PageIndex(const PROPSHEETPAGEW* psp) { return static_cast<int>(psp->lParam); }

INT_PTR CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // The record the host hands over carries the provider's lParam.
    SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
    g_log.push_back("init" + std::to_string(PageIndex(reinterpret_cast<const PROPSHEETPAGEW*>(lParam))));
    return TRUE;
  }
  if (msg != WM_NOTIFY) return FALSE;
  // Valid only after WM_INITDIALOG has stored the index; before that the slot reads 0, which would
  // look like page 0.
  int i = static_cast<int>(GetWindowLongPtrW(hwnd, DWLP_USER));
  auto* n = reinterpret_cast<PSHNOTIFY*>(lParam);
  LONG_PTR answer = 0;
  switch (n->hdr.code) {
    case PSN_SETACTIVE: g_log.push_back("setactive" + std::to_string(i)); break;
    case PSN_KILLACTIVE:
      g_log.push_back("killactive" + std::to_string(i));
      answer = g_refuseKill[i];
      g_refuseKill[i] = false;
      break;
    case PSN_APPLY:
      // The notification's lParam is nonzero when the sheet is closing through OK, so the log
      // reads apply0ok there and apply0 for the Apply button.
      g_log.push_back("apply" + std::to_string(i) + (n->lParam ? "ok" : ""));
      g_callback(g_sheetHandle, CPSFUNC_SET_RESULT, 0, 1);
      PropSheet_UnChanged(GetParent(hwnd), hwnd);
      answer = PSNRET_NOERROR;
      break;
    case PSN_QUERYCANCEL:
      g_log.push_back("querycancel" + std::to_string(i));
      answer = g_refuseCancel;
      g_refuseCancel = false;
      break;
    case PSN_RESET: g_log.push_back("reset" + std::to_string(i)); break;
    default: return FALSE;
  }
  // The return value of a dialog procedure only says that the message was handled. The answer
  // itself has to be stored here before returning TRUE, or a refusal would never reach the sheet.
  SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, answer);
  return TRUE;
}

// Returning 0 for PSPCB_CREATE stops the page from being made; release is logged even for a page
// that was declined or never shown.
UINT CALLBACK PageCallback(HWND, UINT msg, PROPSHEETPAGEW* psp) {
  int i = PageIndex(psp);
  if (msg == PSPCB_CREATE) {
    g_log.push_back("create" + std::to_string(i));
    return g_declineCreate[i] ? 0 : 1;
  }
  if (msg == PSPCB_RELEASE) g_log.push_back("release" + std::to_string(i));
  return 0;
}

// A page record of the fixture module; pages with a callback get PageCallback.
PROPSHEETPAGEW PageRecord(int index, DWORD flags, DLGPROC proc, WORD dialog = 133) {
  PROPSHEETPAGEW psp{};
  psp.dwSize = sizeof psp;
  psp.dwFlags = flags;
  psp.hInstance = g_module;
  psp.pszTemplate = MAKEINTRESOURCEW(dialog);
  psp.pfnDlgProc = proc;
  // Set for every record, but used only when the flags contain PSP_USECALLBACK. The help pages
  // leave that flag out and so log no create or release.
  psp.pfnCallback = PageCallback;
  psp.lParam = index;
  return psp;
}

// A positive return lets the host go on, and -1 reports failure. The init reason adds pages 0 to 2
// and leaves a marker in UserData, which must come back unchanged at the destroy reason.
LONG CALLBACK Provider(PPROPSHEETUI_INFO info, LPARAM lParam) {
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      g_sheetHandle = info->hComPropSheet;
      g_callback = info->pfnComPropSheet;
      EXPECT_EQ(info->lParamInit, 77);
      for (int i = 0; i < 3; ++i) {
        // Template 102 is a popup template: it becomes a child page.
        PROPSHEETPAGEW psp = PageRecord(i, PSP_USECALLBACK | PSP_USEICONID | PSP_HASHELP, PageProc, i == 1 ? 102 : 133);
        // The record is local to this pass of the loop, so the host has to take what it needs from
        // it before the call returns.
        if (!info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&psp), 0))
          return -1;
      }
      EXPECT_EQ(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_GET_PAGECOUNT, 0, 0), 3);
      info->UserData = 0x5A;
      info->Result = 0;
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* hdr = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
      // With this flag the host builds the caption from the title: "Office Printer" is shown as
      // "Office Printer Properties".
      hdr->Flags = PSUIHDRF_PROPTITLE;
      hdr->pTitle = const_cast<LPWSTR>(u"Office Printer");
      hdr->hInst = g_module;
      hdr->IconID = 64082;
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      EXPECT_EQ(info->UserData, 0x5Au);
      // A nonzero lParam marks a sheet closed with OK, giving destroyok; after Cancel or a failed
      // start the log has plain destroy.
      g_log.push_back(std::string("destroy") + (lParam ? "ok" : ""));
      return 1;
    default: return -1;
  }
}

class PropSheetHost : public ::testing::Test {
 protected:
  void SetUp() override {
    g_module = LoadMfcFixture();
    AfxSetResourceHandle(nullptr);
    g_log.clear();
    for (int i = 0; i < 3; ++i) g_refuseKill[i] = g_declineCreate[i] = false;
    g_refuseCancel = false;
  }
  void TearDown() override { FreeLibrary(g_module); }
  static HWND Current(HWND sheet) { return PropSheet_GetCurrentPageHwnd(sheet); }
  // Gives -1 when there is no current page, so that case cannot be mistaken for page 0.
  static int CurrentIndex(HWND sheet) {
    HWND page = Current(sheet);
    return page ? static_cast<int>(GetWindowLongPtrW(page, DWLP_USER)) : -1;
  }
};

TEST_F(PropSheetHost, RefusedKillActiveKeepsThePageAndOkAppliesEveryInitialisedPage) {
  g_refuseKill[0] = true;
  plat::uitest::OnModalIdle([](HWND sheet) {
    WCHAR caption[64];
    GetWindowTextW(sheet, caption, 64);
    EXPECT_EQ(std::u16string(caption), u"Office Printer Properties");
    EXPECT_EQ(CurrentIndex(sheet), 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, plat::propsheet::kApplyButtonId)));
    // The first page refuses to be left.
    EXPECT_FALSE(PropSheet_SetCurSel(sheet, nullptr, 1));
    EXPECT_EQ(CurrentIndex(sheet), 0);
    EXPECT_TRUE(IsWindowVisible(Current(sheet)));
    // Only page 0 exists so far, although three were added: the refused move must not have made
    // page 1.
    EXPECT_EQ(plat::propsheet::InitialisedPageCount(sheet), 1);
    // Now it lets go; page 1 is made and shown, page 2 never is.
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
    HWND page1 = Current(sheet);
    EXPECT_EQ(CurrentIndex(sheet), 1);
    EXPECT_TRUE(GetWindowLongW(page1, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(GetParent(page1), sheet);
    PropSheet_Changed(sheet, page1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, plat::propsheet::kApplyButtonId)));
    // OK while the current page refuses to be left keeps the sheet open.
    g_refuseKill[1] = true;
    // The refusal set just before is used up by this click, so the second script's OK goes
    // through.
    plat::uitest::Click(GetDlgItem(sheet, IDOK));
    EXPECT_TRUE(IsWindowVisible(sheet));
  });
  plat::uitest::OnModalIdle([](HWND sheet) {
    plat::uitest::Click(GetDlgItem(sheet, IDOK));
    EXPECT_EQ(plat::propsheet::LastSetResult(sheet), 1);
  });
  // 99 is neither CPSUI_OK nor CPSUI_CANCEL, so a result that was never written fails the check
  // below.
  DWORD result = 99;
  EXPECT_GT(CommonPropertySheetUIW(nullptr, Provider, 77, &result), 0);
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_OK));
  // Page 2 has no create entry but does have a release, because release follows from having been
  // added, not from having been shown.
  std::vector<std::string> expected = {
      "create0",     "init0",   "setactive0", "killactive0",  // refused
      "killactive0", "create1", "init1",      "setactive1",  //
      "killactive1",                                          // refused at the first OK
      "killactive1", "apply0ok", "apply1ok",                 // page 2 was never made
      "release0",    "release1", "release2",  "destroyok"};
  EXPECT_EQ(g_log, expected);
}

TEST_F(PropSheetHost, CancelAsksQueryCancelThenResetsAndNothingIsApplied) {
  g_declineCreate[0] = true;  // the start page declines: the next one is shown
  g_refuseCancel = true;
  plat::uitest::OnModalIdle([](HWND sheet) {
    EXPECT_EQ(CurrentIndex(sheet), 1);
    // Posted, so the close is handled after this script returns; the next script then finds the
    // sheet still open.
    PostMessageW(sheet, WM_CLOSE, 0, 0);  // refused by the page
  });
  plat::uitest::OnModalIdle([](HWND sheet) {
    EXPECT_TRUE(IsWindowVisible(sheet));
    plat::uitest::Click(GetDlgItem(sheet, IDCANCEL));
  });
  DWORD result = 99;
  EXPECT_GT(CommonPropertySheetUIW(nullptr, Provider, 77, &result), 0);
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_CANCEL));
  // The first querycancel1 answers WM_CLOSE and is refused, the second answers the Cancel button.
  // Only page 1 gets a reset, since page 0 declined and page 2 was never reached.
  std::vector<std::string> expected = {"create0",      "create1", "init1",    "setactive1", "querycancel1",
                                       "querycancel1", "reset1",  "release0", "release1",   "release2",
                                       "destroy"};
  EXPECT_EQ(g_log, expected);
}

// Adds one good page, checks that a record with too small a dwSize is turned down with 0, then
// fails. The rejected record must not show up as a second release.
LONG CALLBACK FailingProvider(PPROPSHEETUI_INFO info, LPARAM) {
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    PROPSHEETPAGEW psp = PageRecord(2, PSP_USECALLBACK, PageProc);
    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&psp), 0);
    PROPSHEETPAGEW tooSmall = psp;
    tooSmall.dwSize = 8;
    EXPECT_EQ(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                    reinterpret_cast<LPARAM>(&tooSmall), 0),
              0);
    return -1;
  }
  if (info->Reason == PROPSHEETUI_REASON_DESTROY) g_log.push_back("destroy");
  return 1;
}

TEST_F(PropSheetHost, FailedInitialisationShowsNoSheetButStillReleasesPages) {
  DWORD result = 99;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, FailingProvider, 0, &result), ERR_CPSUI_GETLASTERROR);
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_CANCEL));
  EXPECT_EQ(g_log, (std::vector<std::string>{"release2", "destroy"}));
  EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
}

}  // namespace

// ---- The Help button and the pages' activation context ------------------------------------------
namespace {

std::vector<std::string> g_help;
// Starts as INVALID_HANDLE_VALUE because nullptr is a real answer, meaning that no context is
// active; the two must stay distinct.
HANDLE g_ctxAtInit = INVALID_HANDLE_VALUE;

INT_PTR CALLBACK HelpPageProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, psp->lParam);
    // This call adds a reference to the context it returns, which the test has to release.
    GetCurrentActCtx(&g_ctxAtInit);
    return TRUE;
  }
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == PSN_HELP) {
    g_help.push_back("help" + std::to_string(GetWindowLongPtrW(hwnd, DWLP_USER)));
    return TRUE;
  }
  // Other notifications stay unhandled, so the sheet uses its defaults and the page can be left or
  // cancelled freely.
  return FALSE;
}

PROPSHEETPAGEW HelpPage(int index, DWORD flags, HANDLE actCtx = nullptr) {
  PROPSHEETPAGEW psp = PageRecord(index, flags, HelpPageProc);
  // The handle is stored whatever the flags say; it takes effect only with PSP_USEFUSIONCONTEXT.
  psp.hActCtx = actCtx;
  return psp;
}

// The header points straight into the vector, which therefore has to live until the modal call
// returns. Cancelling gives 0, the value the callers expect.
INT_PTR RunSheetOf(const std::vector<PROPSHEETPAGEW>& pages, DWORD flags) {
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE | flags;
  h.pszCaption = u"Sheet";
  h.nPages = static_cast<UINT>(pages.size());
  h.ppsp = pages.data();
  return PropertySheetW(&h);
}

}  // namespace

TEST_F(PropSheetHost, HelpButtonSendsPsnHelpOnlyToACurrentPageThatHasHelp) {
  g_help.clear();
  plat::uitest::OnModalIdle([](HWND sheet) {
    HWND help = GetDlgItem(sheet, plat::propsheet::kHelpButtonId);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(IsWindowEnabled(help));
    EXPECT_TRUE(plat::uitest::Click(help));
    EXPECT_EQ(g_help, (std::vector<std::string>{"help0"}));
    // The second page has no help: the button is disabled and a press of
    // PSBTN_HELP reaches no page.
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
    EXPECT_FALSE(IsWindowEnabled(help));
    PropSheet_PressButton(sheet, PSBTN_HELP);
    // PropSheet_PressButton posts its message, so the queue must be emptied before the log says
    // anything about the press.
    plat::uitest::PumpUntilIdle();
    EXPECT_EQ(g_help.size(), 1u);
    // Back on the first page the button works again, for that page only.
    EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 0));
    EXPECT_TRUE(IsWindowEnabled(help));
    PropSheet_PressButton(sheet, PSBTN_HELP);
    plat::uitest::PumpUntilIdle();
    EXPECT_EQ(g_help, (std::vector<std::string>{"help0", "help0"}));
    plat::uitest::Click(GetDlgItem(sheet, IDCANCEL));
  });
  EXPECT_EQ(RunSheetOf({HelpPage(0, PSP_HASHELP), HelpPage(1, 0)}, 0), 0);
  EXPECT_EQ(plat::uitest::PendingModalScript(), 0u);
}

TEST_F(PropSheetHost, SheetWithoutHelpHasNoHelpButtonUnlessTheHeaderAsks) {
  // With 0 the button must be absent; with PSH_HASHELP it exists but stays disabled, because the
  // page lacks PSP_HASHELP.
  for (DWORD flags : {0u, static_cast<unsigned>(PSH_HASHELP)}) {
    g_help.clear();
    plat::uitest::OnModalIdle([flags](HWND sheet) {
      HWND help = GetDlgItem(sheet, plat::propsheet::kHelpButtonId);
      EXPECT_EQ(help != nullptr, flags != 0);
      if (help) {
        EXPECT_FALSE(IsWindowEnabled(help));  // the page itself has no help
      }
      PropSheet_PressButton(sheet, PSBTN_HELP);
      plat::uitest::PumpUntilIdle();
      EXPECT_TRUE(g_help.empty());
      plat::uitest::Click(GetDlgItem(sheet, IDCANCEL));
    });
    EXPECT_EQ(RunSheetOf({HelpPage(0, 0)}, flags), 0);
  }
}

TEST_F(PropSheetHost, PageDialogIsMadeInsideThePageActivationContext) {
  std::string dir = plat::MachineRoot() + "/c/actctx";
  std::filesystem::create_directories(dir);
  // The manifest is resource 2 so that it matches ISOLATIONAWARE_MANIFEST_RESOURCE_ID, the name
  // given to CreateActCtxW below.
  std::ofstream(dir + "/lang.rc") << "MANIFEST 2 TEXT \"<assembly manifestVersion=\\\"1.0\\\"/>\"\n";
  std::string error;
  ASSERT_TRUE(plat::res::CompileModule(dir + "/lang.rc", dir + "/lang.dll", &error)) << error;
  ACTCTXW ac{};
  ac.cbSize = sizeof ac;
  ac.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  // The same file as the one compiled above, since the machine root's c folder is drive C.
  ac.lpSource = u"C:\\actctx\\lang.dll";
  ac.lpResourceName = MAKEINTRESOURCEW(ISOLATIONAWARE_MANIFEST_RESOURCE_ID);
  HANDLE ctx = CreateActCtxW(&ac);
  ASSERT_NE(ctx, INVALID_HANDLE_VALUE);
  // The second pass hands over the same context without the flag and expects it to be ignored, so
  // the page sees nullptr.
  for (DWORD flags : {static_cast<unsigned>(PSP_USEFUSIONCONTEXT), 0u}) {
    g_ctxAtInit = INVALID_HANDLE_VALUE;
    plat::uitest::OnModalIdle([](HWND sheet) { plat::uitest::Click(GetDlgItem(sheet, IDCANCEL)); });
    EXPECT_EQ(RunSheetOf({HelpPage(0, flags, ctx)}, 0), 0);
    EXPECT_EQ(g_ctxAtInit, flags ? ctx : nullptr);
    // Gives back the reference taken in WM_INITDIALOG; both nullptr and the unset marker hold
    // none.
    if (g_ctxAtInit && g_ctxAtInit != INVALID_HANDLE_VALUE) ReleaseActCtx(g_ctxAtInit);
    HANDLE now = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(GetCurrentActCtx(&now));
    EXPECT_EQ(now, nullptr);  // deactivated once the page was made
  }
  ReleaseActCtx(ctx);
}
