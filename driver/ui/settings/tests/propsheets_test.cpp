// The document and device property sheets, hosted by the Common Property
// Sheet UI under a provider that plays the printing system's own, and
// driven as a user does.
#include "propsheets.h"

#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/machine.h>
#include <plat/propsheet.h>
#include <plat/uitest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devmode_std.h"
#include "page_framework.h"
#include "ui_entry_fixture.h"
#include "uicontext.h"

namespace {

using uitestfix::kPrinter;

// What the test hosts saw.
struct SheetLog {
  std::vector<int> driverReasons;
  std::vector<int> parentReasons;
  std::vector<LONG_PTR> parentResults;
  std::vector<PROPSHEETPAGEW> pages;
  std::vector<LONG> driverResults;
  DriverUiContext* context = nullptr;
  PFNCOMPROPSHEET hostCallback = nullptr;
  PFNPROPSHEETUI driver = nullptr;
  LPARAM header = 0;
};
SheetLog g_log;

LONG_PTR CALLBACK RecordingCallback(HANDLE sheet, UINT function, LPARAM a, LPARAM b) {
  if (function == CPSFUNC_ADD_PROPSHEETPAGEW) g_log.pages.push_back(*reinterpret_cast<PROPSHEETPAGEW*>(a));
  return g_log.hostCallback(sheet, function, a, b);
}

// The driver's provider as the host calls it, its page adds recorded.
LONG CALLBACK DriverUnderTest(PPROPSHEETUI_INFO info, LPARAM lParam) {
  g_log.driverReasons.push_back(info->Reason);
  g_log.hostCallback = info->pfnComPropSheet;
  info->pfnComPropSheet = &RecordingCallback;
  LONG rc = g_log.driver(info, lParam);
  info->pfnComPropSheet = g_log.hostCallback;
  if (info->Reason == PROPSHEETUI_REASON_INIT) g_log.context = reinterpret_cast<DriverUiContext*>(info->UserData);
  g_log.driverResults.push_back(rc);
  return rc;
}

// The printing system's provider: adds the driver's and hears its result.
LONG CALLBACK SystemProvider(PPROPSHEETUI_INFO info, LPARAM lParam) {
  g_log.parentReasons.push_back(info->Reason);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PFNPROPSHEETUIW,
                                   reinterpret_cast<LPARAM>(&DriverUnderTest), g_log.header) > 0
                 ? 1
                 : -1;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      h->pTitle = const_cast<LPWSTR>(kPrinter);
      h->Flags = PSUIHDRF_PROPTITLE;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT:
      g_log.parentResults.push_back(reinterpret_cast<SETRESULT_INFO*>(lParam)->Result);
      return 1;
    default: return 1;
  }
}

class PropertySheets : public uitestfix::DriverMachine {
 protected:
  void SetUp() override {
    DriverMachine::SetUp();
    g_log = SheetLog();
    input_ = std::make_unique<DriverDevmode>();
    InitDefaultDevmode(input_.get(), u"App");
    input_->dmPublic.dmCopies = 3;
    output_.assign(6000, 0xAA);
    header_.cbSize = sizeof(header_);
    header_.hPrinter = printer_;
    header_.pszPrinterName = const_cast<LPWSTR>(kPrinter);
    header_.pdmIn = &input_->dmPublic;
    header_.pdmOut = reinterpret_cast<DEVMODEW*>(output_.data());
    header_.cbOut = 6000;
    header_.fMode = DM_IN_BUFFER | DM_OUT_BUFFER | DM_COPY;
  }
  DWORD RunDocumentSheet() {
    g_log.driver = &DrvDocumentPropertySheets;
    g_log.header = reinterpret_cast<LPARAM>(&header_);
    DWORD result = 99;
    sheetRc_ = CommonPropertySheetUIW(nullptr, &SystemProvider, 0, &result);
    return result;
  }
  std::unique_ptr<DriverDevmode> input_;
  std::vector<BYTE> output_;
  DOCUMENTPROPERTYHEADER header_{};
  LONG sheetRc_ = 0;
};

std::string PngPath(const char* name) {
  return plat::MachineRoot() + "/" + name;
}

TEST_F(PropertySheets, DocumentSheetOkAppliesAndTheResultReachesTheParent) {
  plat::uitest::OnModalIdle([](HWND sheet) {
    WCHAR caption[64];
    GetWindowTextW(sheet, caption, 64);
    EXPECT_EQ(std::u16string(caption), u"VX Printer Properties");
    for (int i = 3; i >= 0; --i) EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, i));
    EXPECT_EQ(plat::propsheet::InitialisedPageCount(sheet), 4);
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    DriverUiContext* context = PageContext(page);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context, g_log.context);
    EXPECT_EQ(context->NoPermission, 0u);
    plat::uitest::PumpUntilIdle();
    EXPECT_TRUE(plat::gdi::SaveWindowPng(sheet, PngPath("document_sheet.png")));
    plat::uitest::Click(GetDlgItem(sheet, IDOK));
  });
  EXPECT_EQ(RunDocumentSheet(), (DWORD)CPSUI_OK);
  EXPECT_GT(sheetRc_, 0);
  EXPECT_EQ(g_log.driverReasons, (std::vector<int>{PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_DESTROY}));
  EXPECT_EQ(g_log.driverResults, (std::vector<LONG>{1, 1}));
  // Four pages apply at OK, and the first page's release once more.
  EXPECT_EQ(g_log.parentResults, std::vector<LONG_PTR>(5, 1));
  ASSERT_EQ(g_log.pages.size(), 4u);
  const WORD dialogs[] = {111, 693, 626, 645};
  for (size_t i = 0; i < 4; ++i) {
    const PROPSHEETPAGEW& p = g_log.pages[i];
    EXPECT_EQ(p.dwSize, sizeof(PROPSHEETPAGEW));
    DWORD flags = PSP_USEICONID | PSP_HASHELP | PSP_USETITLE | PSP_USEFUSIONCONTEXT | (i == 0 ? PSP_USECALLBACK : 0);
    EXPECT_EQ(p.dwFlags, flags) << i;
    EXPECT_EQ(p.pszTemplate, MAKEINTRESOURCEW(dialogs[i]));
    EXPECT_EQ(reinterpret_cast<DriverUiContext*>(p.lParam), g_log.context);
    EXPECT_NE(p.hActCtx, nullptr);
  }
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(output_.data())->dmCopies, 3);
  EXPECT_EQ(output_[5068], 0xAA);
}

TEST_F(PropertySheets, CancelCopiesNothingAndNoPermissionComesFromTheMode) {
  header_.fMode |= DM_NOPERMISSION;
  plat::uitest::OnModalIdle([](HWND sheet) {
    DriverUiContext* context = PageContext(PropSheet_GetCurrentPageHwnd(sheet));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->NoPermission, 1u);
    plat::uitest::Click(GetDlgItem(sheet, IDCANCEL));
  });
  EXPECT_EQ(RunDocumentSheet(), (DWORD)CPSUI_CANCEL);
  EXPECT_TRUE(g_log.parentResults.empty());
  EXPECT_EQ(output_[0], 0xAA);
}

TEST_F(PropertySheets, ALanguageDllWithoutTheWatermarkDialogGivesThreePages) {
  uitestfix::WriteLanguageDll("ZX5531B7enus.dll", 645);
  plat::uitest::OnModalIdle([](HWND sheet) { plat::uitest::Click(GetDlgItem(sheet, IDCANCEL)); });
  RunDocumentSheet();
  ASSERT_EQ(g_log.pages.size(), 3u);
  EXPECT_EQ(g_log.pages[2].pszTemplate, MAKEINTRESOURCEW(626));
}

TEST_F(PropertySheets, FailuresGiveMinusOne) {
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof(info);
  info.Reason = PROPSHEETUI_REASON_INIT;
  EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), -1);  // no header
  info.lParamInit = reinterpret_cast<LPARAM>(&header_);
  info.Reason = 77;
  EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), -1);
  info.Reason = PROPSHEETUI_REASON_INIT;
  header_.hPrinter = nullptr;  // no context
  EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), -1);
  DEVICEPROPERTYHEADER device{sizeof(device), 0, nullptr, const_cast<LPWSTR>(kPrinter)};
  info.lParamInit = reinterpret_cast<LPARAM>(&device);
  EXPECT_EQ(DrvDevicePropertySheets(&info, 0), -1);
  EXPECT_EQ(DrvDevicePropertySheets(nullptr, 0), -1);
}

TEST_F(PropertySheets, ALanguageDllWithoutPagesGivesMinusOne) {
  uitestfix::WriteLanguageDll("ZX5531B7enus.dll", 111);
  // Only the Basic page is missing: the sheet has three; none of the five
  // leaves nothing to show.
  std::vector<BYTE> bytes;
  std::string error;
  ASSERT_TRUE(plat::res::CompileModuleText("STRINGTABLE {\n 106 \"Basic\"\n}\n", ".", &bytes, &error));
  std::ofstream(plat::PrinterDriverVersionFolder() + "/ZX5531B7enus.dll", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  g_log.driver = &DrvDocumentPropertySheets;
  g_log.header = reinterpret_cast<LPARAM>(&header_);
  DWORD result = 0;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, &SystemProvider, 0, &result), ERR_CPSUI_GETLASTERROR);
  EXPECT_EQ(g_log.driverResults.front(), -1);
}

TEST_F(PropertySheets, DeviceSheetHasPage651AndItsApplyCopiesNothing) {
  DEVICEPROPERTYHEADER device{sizeof(device), 0, printer_, const_cast<LPWSTR>(kPrinter)};
  g_log.driver = &DrvDevicePropertySheets;
  g_log.header = reinterpret_cast<LPARAM>(&device);
  plat::uitest::OnModalIdle([](HWND sheet) {
    DriverUiContext* context = PageContext(PropSheet_GetCurrentPageHwnd(sheet));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->DeviceSheet, 1u);
    plat::uitest::PumpUntilIdle();
    EXPECT_TRUE(plat::gdi::SaveWindowPng(sheet, PngPath("device_sheet.png")));
    plat::uitest::Click(GetDlgItem(sheet, IDOK));
  });
  DWORD result = 0;
  EXPECT_GT(CommonPropertySheetUIW(nullptr, &SystemProvider, 0, &result), 0);
  EXPECT_EQ(result, (DWORD)CPSUI_OK);
  ASSERT_EQ(g_log.pages.size(), 1u);
  EXPECT_EQ(g_log.pages[0].pszTemplate, MAKEINTRESOURCEW(651));
  EXPECT_EQ(g_log.pages[0].dwFlags & PSP_USECALLBACK, PSP_USECALLBACK);
  EXPECT_TRUE(g_log.parentResults.empty());
  EXPECT_EQ(g_log.driverReasons, (std::vector<int>{PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_DESTROY}));
}

// A page object that writes its position into a shared log when destroyed.
std::vector<int>* g_destroyed = nullptr;
struct TestPageObject : ScopedObject {
  int position;
  explicit TestPageObject(int p) : position(p) {}
  ~TestPageObject() override {
    if (g_destroyed) g_destroyed->push_back(position);
  }
};

TEST_F(PropertySheets, DestroyFreesThePageObjectsInOrderAndTheContextWithItsModules) {
  std::vector<int> destroyed;
  g_destroyed = &destroyed;
  for (int i = 0; i < 8; ++i) PageObjectTable::Set(i, new TestPageObject(i));
  for (const WCHAR* language : {u"English", u"Hebrew"}) {
    uitestfix::SetLanguage(language);
    if (language[0] == u'H') uitestfix::WriteLanguageDll("ZX5531B7he.dll");
    DriverUiContext* context = CreateUiContext(printer_, nullptr);
    ASSERT_NE(context, nullptr);
    HMODULE bitmaps = context->BitmapModule;
    HMODULE language_dll = context->LanguageModule;
    HMODULE shared = ProcessLanguageModule();  // holds the same file once more
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof(info);
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    info.lParamInit = reinterpret_cast<LPARAM>(&header_);
    info.UserData = reinterpret_cast<ULONG_PTR>(context);
    EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), 1);
    WCHAR path[MAX_PATH];
    if (bitmaps != language_dll) {
      EXPECT_EQ(GetModuleFileNameW(bitmaps, path, MAX_PATH), 0u);
    } else {
      // Right to left: the bitmap module is the language module, freed once,
      // so the process-wide reference still holds it.
      EXPECT_EQ(shared, language_dll);
      EXPECT_GT(GetModuleFileNameW(language_dll, path, MAX_PATH), 0u);
    }
    ReleaseProcessUiState();
  }
  // The watermark dialogs' objects go with the sheet as well, last.
  EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 2, 3, 5, 4, 6, 7}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(PageObjectTable::Get(i), nullptr) << i;
  g_destroyed = nullptr;
  uitestfix::SetLanguage(nullptr);
}

// Two sheets initialised at once on two threads, in a process whose
// language DLL is not loaded yet: both return, and each thread's
// destruction frees only its own page objects.
LONG_PTR CALLBACK CountingHost(HANDLE, UINT function, LPARAM, LPARAM) {
  return function == CPSFUNC_ADD_PROPSHEETPAGEW ? 1 : 0;
}

TEST_F(PropertySheets, SheetsOnTwoThreadsKeepTheirOwnPageObjects) {
  ReleaseProcessUiState();
  std::atomic<int> ready{0};
  std::vector<int> destroyed[2];
  LONG rcInit[2] = {}, rcDestroy[2] = {};
  struct OwnObject : ScopedObject {
    std::vector<int>* log;
    int who;
    OwnObject(std::vector<int>* l, int w) : log(l), who(w) {}
    ~OwnObject() override { log->push_back(who); }
  };
  auto run = [&](int who) {
    PageObjectTable::Set(kBasicPageObject, new OwnObject(&destroyed[who], who));
    ++ready;
    while (ready < 2) std::this_thread::yield();
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof(info);
    info.Reason = PROPSHEETUI_REASON_INIT;
    info.lParamInit = reinterpret_cast<LPARAM>(&header_);
    info.pfnComPropSheet = &CountingHost;
    rcInit[who] = DrvDocumentPropertySheets(&info, 0);
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    rcDestroy[who] = DrvDocumentPropertySheets(&info, 0);
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  EXPECT_EQ(rcInit[0], 1);
  EXPECT_EQ(rcInit[1], 1);
  EXPECT_EQ(rcDestroy[0], 1);
  EXPECT_EQ(rcDestroy[1], 1);
  EXPECT_EQ(destroyed[0], std::vector<int>{0});
  EXPECT_EQ(destroyed[1], std::vector<int>{1});
}

// Every thread that showed a sheet gives its slot of the page object table
// back when the sheet is destroyed: the table does not grow with threads.
TEST_F(PropertySheets, DestroyedSheetsLeaveNoSlotBehind) {
  const size_t before = PageObjectTable::SlotCount();
  // The objects a sheet's thread made: its pages', a paper dialog's, and the
  // text and bitmap watermark dialogs' alone or with the pages'.
  const std::vector<int> made[] = {{kBasicPageObject, kCustomPaperDialogObject},
                                   {kTextWatermarkDialogObject},
                                   {kBitmapWatermarkDialogObject},
                                   {kWatermarkPageObject, kTextWatermarkDialogObject, kBitmapWatermarkDialogObject},
                                   {kTextWatermarkDialogObject}};
  for (const std::vector<int>& positions : made) {
    const int round = (int)(&positions - made);
    LONG rcDestroy = 0;
    size_t during = 0;
    std::thread t([&] {
      for (int position : positions) PageObjectTable::Set(position, new TestPageObject(position));
      during = PageObjectTable::SlotCount();
      DriverUiContext* context = CreateUiContext(printer_, nullptr);
      PROPSHEETUI_INFO info{};
      info.cbSize = sizeof(info);
      info.Reason = PROPSHEETUI_REASON_DESTROY;
      info.lParamInit = reinterpret_cast<LPARAM>(&header_);
      info.UserData = reinterpret_cast<ULONG_PTR>(context);
      rcDestroy = DrvDocumentPropertySheets(&info, 0);
    });
    t.join();
    EXPECT_EQ(rcDestroy, 1);
    EXPECT_EQ(during, before + 1);
    EXPECT_EQ(PageObjectTable::SlotCount(), before) << round;
  }
}

// The driver's own answers to the sheet's information header and result
// reasons, called as the Common Property Sheet UI calls them: the header
// names the printer with the language DLL's icon; the result of the document
// sheet is copied and the settings applied into the caller's devmode; the
// device sheet's copies the result and hands no devmode out.
LONG_PTR CALLBACK ResultHost(HANDLE, UINT function, LPARAM, LPARAM) { return function == CPSFUNC_SET_RESULT ? 1 : 0; }

TEST_F(PropertySheets, InfoHeaderAndSetResultOfBothSheets) {
  DEVICEPROPERTYHEADER device{};
  device.cbSize = sizeof(device);
  device.hPrinter = printer_;
  device.pszPrinterName = const_cast<LPWSTR>(kPrinter);
  const struct Case {
    const char* sheet;
    PFNPROPSHEETUI entry;
    LPARAM header;
    bool copiesOut;
  } cases[] = {{"document", &DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header_), true},
               {"device", &DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&device), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    output_.assign(6000, 0xAA);
    DriverUiContext* context = CreateUiContext(printer_, c.copiesOut ? header_.pdmIn : nullptr);
    ASSERT_NE(context, nullptr);
    context->DeviceSheet = c.copiesOut ? 0 : 1;
    context->documentHeader = c.copiesOut ? &header_ : nullptr;
    context->sheetCallback = reinterpret_cast<void*>(&ResultHost);
    context->workingDevmode.dmPublic.dmCopies = 7;
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof(info);
    info.lParamInit = c.header;
    info.UserData = reinterpret_cast<ULONG_PTR>(context);
    info.pfnComPropSheet = &ResultHost;

    info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
    PROPSHEETUI_INFO_HEADER title{};
    title.cbSize = sizeof(title);
    EXPECT_EQ(c.entry(&info, reinterpret_cast<LPARAM>(&title)), 1);
    EXPECT_EQ(title.Flags, 4u);
    EXPECT_EQ(std::u16string(title.pTitle), kPrinter);
    EXPECT_EQ(title.hInst, context->LanguageModule);
    EXPECT_EQ(title.IconID, (ULONG_PTR)64082);

    info.Reason = PROPSHEETUI_REASON_SET_RESULT;
    SETRESULT_INFO result{};
    result.cbSize = sizeof(result);
    result.Result = CPSUI_RESTARTWINDOWS;
    EXPECT_EQ(c.entry(&info, reinterpret_cast<LPARAM>(&result)), 1);
    EXPECT_EQ(info.Result, (ULONG_PTR)CPSUI_RESTARTWINDOWS);
    EXPECT_EQ(context->Applied, 1u);
    const auto* out = reinterpret_cast<const DriverDevmode*>(output_.data());
    if (c.copiesOut) {
      EXPECT_EQ(out->dmPublic.dmCopies, 7);
      EXPECT_EQ(memcmp(&out->dmPrivate, "PRIV", 4), 0);
    } else {
      EXPECT_EQ(output_[0], 0xAA);
    }
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(c.entry(&info, 0), 1);
  }
}

// The common controls are set up, and the context's resource DLLs loaded, in
// the pages' activation context (made from the language DLL's manifest), as
// the pages themselves run in it. Loads outside any context are journalled
// too: there is none, the language DLL's first load of the process included.
TEST_F(PropertySheets, ControlsAndResourceDllsOfASheetAreSetUpInThePagesActivationContext) {
  ReleaseProcessUiState();
  ReleasePageActivationContext();
  plat::JournalClear();
  plat::uitest::OnModalIdle([](HWND sheet) { plat::uitest::Click(GetDlgItem(sheet, IDCANCEL)); });
  RunDocumentSheet();
  std::vector<std::string> seen;
  for (const auto& e : plat::JournalEntries("actctx")) seen.push_back(e.text);
  const std::string language = plat::Utf8(uitestfix::ProgramFolder()) + "ZX5531B7enus.dll";
  const std::string context = " in " + language;
  auto has = [&](const std::string& text) { return std::find(seen.begin(), seen.end(), text) != seen.end(); };
  EXPECT_TRUE(has("InitCommonControlsEx" + context));
  EXPECT_TRUE(has("LoadLibraryExW " + language + context));
  EXPECT_TRUE(has("LoadLibraryExW " + plat::Utf8(uitestfix::ProgramFolder()) + "ZX5531B7ResBmp.dll" + context));
  for (const std::string& e : seen) EXPECT_NE(e.find(context), std::string::npos) << e;
}

}  // namespace
