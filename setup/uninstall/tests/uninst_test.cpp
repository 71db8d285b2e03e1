// The uninstall wizard driven as a user drives it: start-up in uninstall
// mode in-process, clicks and keys in the frame's modal loop, scripted
// boxes, the spooler's printers and jobs, and the machine clock.
#include <snapshot.h>
#include <strsafe.h>

#include <string>
#include <utility>
#include <vector>

#include "build_constants.h"
#include "host_file.h"
#include "uninst_complete.h"
#include "uninst_doing.h"
#include "uninst_fixture.h"
#include "uninst_list.h"

namespace {

using namespace uninst_test;

// A removing page without a window: records what the removal thread posts.
class RecordingDoing : public CDlg_UinstallDoing {
 public:
  using CDlg_UinstallDoing::CDlg_UinstallDoing;
  void PostUninstallMessage(WPARAM w, LPARAM l) override { posted.emplace_back(w, l); }
  std::vector<std::pair<WPARAM, LPARAM>> posted;
};

std::vector<std::string> Started(const std::string& program) {
  std::vector<std::string> out;
  for (const auto& e : plat::JournalEntries("process"))
    if (e.text.find(program) != std::string::npos) out.push_back(e.text);
  return out;
}

std::u16string ListText(HWND list, int row, int column) {
  WCHAR text[512] = {};
  ListView_GetItemText(list, row, column, text, 512);
  return text;
}

std::u16string WindowText(HWND hwnd) {
  WCHAR text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  return text;
}

bool CloseGreyed(HWND frame) {
  return (GetMenuState(GetSystemMenu(frame, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

// Makes the machine's printer UI (the start script "rundll32.exe" of its
// system folders) wait before it runs until the returned file exists: the
// removal stays on its first step meanwhile, however long the test takes.
fs::path HoldPrinterUi() {
  const fs::path release = fs::path(plat::MachineRoot()) / "printer-ui-may-run";
  for (const char* folder : {"Windows/System32", "Windows/SysWOW64"}) {
    const fs::path script = OnDriveC(std::string(folder) + "/rundll32.exe");
    if (!fs::exists(script)) continue;
    std::string held = plat::test::ReadHostFile(script.string());
    const size_t exec = held.find("exec ");
    EXPECT_NE(exec, std::string::npos) << script;
    if (exec == std::string::npos) continue;
    held.insert(exec, "while [ ! -e '" + release.string() + "' ]; do /bin/sleep 0.01; done\n");
    WriteBytes(script, held);
  }
  return release;
}

void CloseAnsweringOk(HWND dialog) {
  plat::ScriptMessageBox(IDOK);
  SendMessageW(dialog, WM_CLOSE, 0, 0);
}

TEST_F(UninstallTest, StartChecksRefuseBeforeAnyPage) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Office K7120", kModelA));
  struct {
    const char* setting;
    const char* value;
    const char* reset;
    bool as32;
    bool arabic;
    std::string box;
  } cases[] = {
      {"UserIsAdmin", "0", "1", false, false, "English: Title|English: administrator needed|00000000"},
      {"UserIsAdmin", "0", "1", false, true, "Arabic: Title|Arabic: administrator needed|00180000"},
      {"PlatformId", "1", "2", false, true, "Arabic: Title|Arabic: no Windows 98|00000000"},
      {"NativeArchitecture", "x64", "x64", true, true, "Arabic: Title|Arabic: no 64-bit system|00180000"},
  };
  for (const auto& c : cases) {
    plat::JournalClear();
    WriteInstalledCopy();
    if (c.arabic) fs::remove(ProgramFolder() / "UnsetupEN.dll");
    plat::SetMachineSetting(c.setting, c.value);
    g_bStartChecks32Bit = c.as32;
    plat::ScriptMessageBox(IDOK);
    EXPECT_EQ(RunUninstall(), 0) << c.box;
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
    // Nothing was removed: no program ran and the printer stays.
    EXPECT_TRUE(plat::JournalEntries("process").empty());
    EXPECT_TRUE(PrinterExists(u"Office K7120"));
    plat::SetMachineSetting(c.setting, c.reset);
    g_bStartChecks32Bit = kIs32BitBuild;
  }
}

// The 32-bit uninstaller started on a 64-bit Windows where the package is
// installed: the start check refuses it with its one message and the machine
// is as it was. The 64-bit build plays the 32-bit one here.
TEST_F(UninstallTest, The32BitUninstallerOnA64BitWindowsIsRefusedAndChangesNothing) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Office K7120", kModelA));
  plat::SetMachineSetting("NativeArchitecture", "x64");
  g_bStartChecks32Bit = true;
  const plat::testing::MachineSnapshot before = plat::testing::TakeSnapshot();
  plat::JournalClear();
  plat::ScriptMessageBox(IDOK);
  bool frameWaited = false;
  EXPECT_EQ(RunUninstall([&](HWND dialog) {
              frameWaited = true;
              CloseAnsweringOk(dialog);
            }),
            0);
  g_bStartChecks32Bit = kIs32BitBuild;
  EXPECT_FALSE(frameWaited) << "the frame ended in its start check";
  plat::uitest::OnModalIdle([](HWND) {});
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"English: Title|English: no 64-bit system|00000000"});
  EXPECT_TRUE(plat::JournalEntries("process").empty()) << "no program was started";
  const std::vector<std::string> diff = plat::testing::SnapshotDiff(before, plat::testing::TakeSnapshot());
  EXPECT_TRUE(diff.empty()) << ::testing::PrintToString(diff);
}

TEST_F(UninstallTest, SecondInstanceSaysSoAndEndsWithZero) {
  HANDLE first = CreateMutexW(nullptr, TRUE, kSingleInstanceMutex);
  ASSERT_TRUE(first);
  plat::ScriptMessageBox(IDOK);
  try {
    RunUninstall();
    ADD_FAILURE() << "the second uninstaller went on";
  } catch (const plat::ProcessExit& e) {
    EXPECT_EQ(e.code, 0u);
  }
  // The constructor had run: the box speaks the module's language.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"|English: already running|00000030"});
  CloseHandle(first);
}

TEST_F(UninstallTest, LanguageModuleIsTheFirstPresentOne) {
  struct {
    const char* name;
    std::string english;  // bytes of UnsetupEN.dll; empty: no file
    std::string config;
    std::u16string language;
    bool loaded, imageUsed;
  } cases[] = {
      {"both present", ModuleBytes("uninst_english"), UninstallConfig(), u"English", true, true},
      {"first fails to load", "not a module", UninstallConfig(), u"", false, false},
      {"first missing", "", UninstallConfig(), u"Arabic", true, false},
      {"module without texts", ModuleBytes("uninst_bare"), UninstallConfig(), u"English", true, true},
      {"no entries", ModuleBytes("uninst_english"), UninstallConfig("1", ""), u"", false, false},
  };
  for (const auto& c : cases) {
    WriteInstalledCopy(c.config);
    if (c.english.empty())
      fs::remove(ProgramFolder() / "UnsetupEN.dll");
    else
      WriteBytes(ProgramFolder() / "UnsetupEN.dll", c.english);
    {
      CDlg_UnistallMainManage frame;
      EXPECT_EQ(std::u16string(frame.m_UiLanguage), c.language) << c.name;
      EXPECT_EQ(frame.m_hLanguageDll != nullptr, c.loaded) << c.name;
      EXPECT_EQ(frame.m_bUseImageDll == 1 && frame.m_hImageDll, c.imageUsed) << c.name;
      if (c.loaded) {
        EXPECT_EQ(AfxGetResourceHandle(), frame.m_hLanguageDll) << c.name;
      }
      // Printer models, the empty one included, then the fax model.
      ASSERT_EQ(frame.m_UninstallModels.size(), 4u);
      EXPECT_EQ(std::u16string(frame.m_UninstallModels[1].modelName), kModelB);
      EXPECT_EQ(std::u16string(frame.m_UninstallModels[3].modelKey), u"K7150FAX");
    }
    AfxSetResourceHandle(nullptr);
  }
}

// The whole name, letter case aside: the spooler's driver names know no case.
TEST_F(UninstallTest, PackagePrinterMatchIsTheWholeName) {
  UninstallModelList models(2);
  StringCchCopyW(models[0].modelName, 256, kModelA);
  for (const auto& [driver, match] : std::vector<std::pair<std::u16string, bool>>{
           {kModelA, true}, {u"VX K7120 Series PCL", false}, {u"VX K7120", false}, {u"vx k7120 series", true},
           {u"", false}}) {
    EXPECT_EQ(IsPackageDriverName(models, driver.c_str()), match) << plat::Utf8(driver);
  }
  EXPECT_FALSE(IsPackageDriverName(models, nullptr));
}

TEST_F(UninstallTest, ListShowsThePackagePrintersTheUserMayAdminister) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Office K7120", kModelA, u"USB001"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"Foreign", u"Other Driver", u"USB002"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"Lab", u"VX K7120 Series PCL", u"USB003"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"Locked", kModelB, u"USB004"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"Hall K7150", kModelB, u"USB005"));
  plat::DenyPrinterAdministration(u"Locked");
  EXPECT_EQ(RunUninstall([&](HWND dialog) {
              CDlg_UnistallMainManage* frame = FrameOf(dialog);
              ASSERT_TRUE(frame && frame->m_pListPage);
              CDlg_Unistall* page = frame->m_pListPage;
              EXPECT_EQ(WindowText(dialog), u"Veltrix K7120");
              HWND list = page->m_PrinterList.m_hWnd;
              HWND one = page->m_btnDeleteOne.m_hWnd;
              // The last enumerated is the first row.
              ASSERT_EQ(ListView_GetItemCount(list), 2);
              EXPECT_EQ(ListText(list, 0, 0), u"Hall K7150");
              EXPECT_EQ(ListText(list, 0, 1), u"USB005");
              EXPECT_EQ(ListText(list, 1, 0), u"Office K7120");
              EXPECT_EQ(WindowText(page->m_Welcome.m_hWnd), u"English: Welcome to the Veltrix K7120 uninstaller");
              EXPECT_EQ(WindowText(page->m_btnDeleteAll.m_hWnd), u"English: Delete all");
              EXPECT_FALSE(IsWindowEnabled(one));
              Paint(dialog, "uninstall-list");

              ASSERT_TRUE(plat::uitest::ClickListViewCell(list, 1, 0));
              EXPECT_TRUE(IsWindowEnabled(one));
              // The keys move nothing and press nothing.
              for (UINT vk : {VK_DOWN, VK_UP, VK_RETURN, VK_ESCAPE, VK_SPACE}) {
                plat::uitest::PressKey(vk);
                EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 1) << vk;
              }
              EXPECT_EQ(frame->UninstallPage, kUninstallListPage);
              EXPECT_TRUE(BoxTexts().empty());
              // Ctrl+click on the other row leaves two selected; its click
              // notification disables delete one.
              ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
              NMITEMACTIVATE click{};
              click.hdr = {list, IDC_UNINSTALL_PRINTERS, static_cast<UINT>(NM_CLICK)};
              click.iItem = 0;
              click.uKeyFlags = LVKF_CONTROL;
              SendMessageW(page->m_hWnd, WM_NOTIFY, IDC_UNINSTALL_PRINTERS, reinterpret_cast<LPARAM>(&click));
              EXPECT_FALSE(IsWindowEnabled(one));

              // Closing asks: Cancel stays, OK closes.
              plat::ScriptMessageBox(IDCANCEL);
              SendMessageW(dialog, WM_CLOSE, 0, 0);
              EXPECT_TRUE(IsWindowVisible(dialog));
              plat::ScriptMessageBox(IDOK);
              ASSERT_TRUE(plat::uitest::Click(page->m_btnExit.m_hWnd));
            }),
            0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"English: Title|English: quit the uninstaller?|00000001",
                                               "English: Title|English: quit the uninstaller?|00000001"}));
  EXPECT_TRUE(plat::JournalEntries("process").empty());
}

TEST_F(UninstallTest, BusyPrinterOrScannerKeepsThePage) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Office K7120", kModelA));
  plat::HoldPrintQueue(u"Office K7120", true);
  ASSERT_NE(plat::QueueTestJob(u"Office K7120", u"report", nullptr, 0), 0u);
  fs::create_directories(OnDriveC("Program Files/Veltrix"));
  fs::copy_file(VX_PROCESS_HELPER, OnDriveC("Program Files/Veltrix/PushScan.exe"), fs::copy_options::overwrite_existing);
  EXPECT_EQ(RunUninstall([&](HWND dialog) {
              CDlg_UnistallMainManage* frame = FrameOf(dialog);
              CDlg_Unistall* page = frame->m_pListPage;
              // One printer: selecting it never enables delete one.
              ASSERT_TRUE(plat::uitest::ClickListViewCell(page->m_PrinterList.m_hWnd, 0, 0));
              EXPECT_FALSE(IsWindowEnabled(page->m_btnDeleteOne.m_hWnd));
              auto tryDeleteAll = [&](const std::u16string& box) {
                plat::ScriptMessageBox(IDOK, box);
                ASSERT_TRUE(plat::uitest::Click(page->m_btnDeleteAll.m_hWnd));
                EXPECT_EQ(frame->UninstallPage, kUninstallListPage);
                EXPECT_TRUE(page->IsWindowVisible());
                EXPECT_EQ(frame->m_pRemovingPage, nullptr);
              };
              tryDeleteAll(u"English: printer is printing");
              plat::HoldPrintQueue(u"Office K7120", false);
              HANDLE twain = CreateMutexW(nullptr, FALSE, u"VxTwainMutex");
              tryDeleteAll(u"English: scanner in use");
              CloseHandle(twain);
              STARTUPINFOW si{};
              si.cb = sizeof si;
              PROCESS_INFORMATION pi{};
              WCHAR line[] = u"\"C:\\Program Files\\Veltrix\\PushScan.exe\" wait 30000";
              ASSERT_TRUE(CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
              tryDeleteAll(u"English: scanner in use");
              TerminateProcess(pi.hProcess, 0);
              WaitForSingleObject(pi.hProcess, INFINITE);
              CloseHandle(pi.hProcess);
              CloseHandle(pi.hThread);
              CloseAnsweringOk(dialog);
            }),
            0);
  EXPECT_EQ(BoxTexts().size(), 4u);
  EXPECT_TRUE(PrinterExists(u"Office K7120"));
  EXPECT_TRUE(Started("rundll32").empty());
}

TEST_F(UninstallTest, RemovalThreadPostsItsProgressInOrder) {
  const std::vector<LPARAM> kOne = {5, 20, 50, 80, 100}, kAll = {5, 20, 30, 40, 50, 60, 75, 80, 100};
  struct {
    const char* name;
    std::string multiFunc;
    int deleteAll, sameDriverCount;
    std::vector<LPARAM> progress;
    bool devicesRemoved;
    LPARAM left;
  } cases[] = {
      {"one of a driver, multifunction", "1", 0, 1, kOne, true, 0},
      {"one of two of a driver", "1", 0, 2, kOne, false, 0},
      {"one, printer-only package", "0", 0, 1, kOne, false, 0},
      // The full removal takes both printers and their driver.
      {"everything", "1", 1, 0, kAll, false, 0},
  };
  for (const auto& c : cases) {
    plat::JournalClear();
    WriteInstalledCopy(UninstallConfig(c.multiFunc));
    plat::CreateTestPrinter(u"Office K7120", kModelA, u"USB001");
    plat::CreateTestPrinter(u"Hall K7120", kModelA, u"USB002");
    CDlg_UnistallMainManage frame;
    frame.m_bDeleteAll = c.deleteAll;
    frame.m_SelectedPrinter = u"Office K7120";
    frame.m_SelectedDriver = kModelA;
    frame.m_SameDriverCount = c.sameDriverCount;
    RecordingDoing page(&frame);
    page.RunRemoval();
    std::vector<std::pair<WPARAM, LPARAM>> expected;
    for (LPARAM p : c.progress) expected.emplace_back(kUninstallProgress, p);
    expected.emplace_back(kUninstallEnded, c.left);
    EXPECT_EQ(page.posted, expected) << c.name;
    EXPECT_EQ(Traced("DeleteDevices -->in VX K7120 Series"), c.devicesRemoved) << c.name;
    if (!c.deleteAll) {
      auto runs = Started("rundll32");
      ASSERT_EQ(runs.size(), 1u) << c.name;
      EXPECT_NE(runs[0].find("rundll32.exe|rundll32.exe printui.dll,PrintUIEntry /dl /n \"Office K7120\"|"),
                std::string::npos)
          << runs[0];
      EXPECT_TRUE(Traced("--- my Uninstall model :USBPRINT\\VXK7120")) << c.name;
      EXPECT_FALSE(PrinterExists(u"Office K7120")) << c.name;
      EXPECT_TRUE(PrinterExists(u"Hall K7120")) << c.name;
    } else {
      EXPECT_FALSE(PrinterExists(u"Office K7120")) << c.name;
      EXPECT_FALSE(PrinterExists(u"Hall K7120")) << c.name;
    }
    AfxSetResourceHandle(nullptr);
  }
}

// The full removal takes a package printer on a WSD port through the
// system's printer UI, and one on another port by deleting it; another
// maker's printer on a WSD port stays.
TEST_F(UninstallTest, FullRemovalTakesAWsdPrinterThroughThePrinterUi) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Hall K7120", kModelA, u"WSD-5c1e2f3a-0001"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"Office K7120", kModelA, u"USB001"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"Acme Hall", u"Acme Laser", u"WSD-77aa0000-0002", u"acme.dll"));
  plat::JournalClear();
  CDlg_UnistallMainManage frame;
  frame.m_bDeleteAll = 1;
  RecordingDoing page(&frame);
  page.RunRemoval();
  AfxSetResourceHandle(nullptr);
  auto runs = Started("rundll32");
  ASSERT_EQ(runs.size(), 1u) << ::testing::PrintToString(runs);
  EXPECT_NE(runs[0].find("rundll32.exe|rundll32.exe printui.dll,PrintUIEntry /dl /n \"Hall K7120\"|"), std::string::npos)
      << runs[0];
  std::vector<std::string> outcome;
  for (const auto& e : plat::JournalEntries("rundll32")) outcome.push_back(e.text);
  EXPECT_EQ(outcome, std::vector<std::string>{"printui: deleted \"Hall K7120\""});
  EXPECT_FALSE(PrinterExists(u"Hall K7120"));
  EXPECT_FALSE(PrinterExists(u"Office K7120"));
  EXPECT_TRUE(PrinterExists(u"Acme Hall"));
}

TEST_F(UninstallTest, OnePrinterRemovalWithBadNames) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Locked", kModelA, u"USB001"));
  plat::DenyPrinterAdministration(u"Locked");
  const std::u16string longName(300, u'n');
  // The printer a name cut to 255 characters would name.
  ASSERT_TRUE(plat::CreateTestPrinter(longName.substr(0, 255), kModelA, u"USB003"));
  const std::u16string quoted = u"Q\" /n \"Locked";
  const bool quotedMade = plat::CreateTestPrinter(quoted, kModelA, u"USB002");
  struct {
    const char* name;
    std::u16string printer;
    std::string commandLine;  // empty: no printer UI run
    LPARAM left;
  } cases[] = {
      // Neither the printer UI nor DeletePrinter may remove it; the flags are still set.
      {"cannot be opened", u"Locked", "rundll32.exe printui.dll,PrintUIEntry /dl /n \"Locked\"|", 1},
      // Passed over: cut, it would name the printer of its first 255 characters.
      {"300 characters", longName, "", 0},
      {"holds a quote", quoted, "", 0},
  };
  for (const auto& c : cases) {
    if (c.printer == quoted && !quotedMade) continue;
    plat::JournalClear();
    // The printer UI reports what it could not do.
    plat::ScriptMessageBox(IDOK, {}, u"rundll32.exe");
    CDlg_UnistallMainManage frame;
    frame.m_bDeleteAll = 0;
    frame.m_SelectedPrinter = c.printer;
    frame.m_SelectedDriver = kModelA;
    frame.m_SameDriverCount = 1;
    RecordingDoing page(&frame);
    page.RunRemoval();
    ASSERT_FALSE(page.posted.empty());
    EXPECT_EQ(page.posted.back(), std::make_pair(kUninstallEnded, c.left)) << c.name;
    auto runs = Started("rundll32");
    if (c.commandLine.empty()) {
      EXPECT_TRUE(runs.empty()) << c.name;
    } else {
      ASSERT_EQ(runs.size(), 1u) << c.name;
      EXPECT_NE(runs[0].find(c.commandLine), std::string::npos) << runs[0];
    }
    EXPECT_TRUE(Traced("--- my Uninstall model :USBPRINT\\VXK7120")) << c.name;
    if (c.printer == longName) {
      EXPECT_TRUE(Traced("printer name too long: the printer is passed over"));
    }
    AfxSetResourceHandle(nullptr);
  }
  EXPECT_TRUE(PrinterExists(u"Locked"));
  EXPECT_TRUE(PrinterExists(longName.substr(0, 255)));
  EXPECT_FALSE(PrinterExists(quoted));
}

TEST_F(UninstallTest, DeleteOneRunsForwardAndClosesAtOnce) {
  ASSERT_TRUE(plat::CreateTestPrinter(u"Office K7120", kModelA, u"USB001"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"Hall K7120", kModelA, u"USB002"));
  ASSERT_TRUE(plat::CreateTestPrinter(u"Foreign", u"Other Driver", u"USB003"));
  const fs::path release = HoldPrinterUi();
  EXPECT_EQ(RunUninstall([&](HWND dialog) {
              CDlg_UnistallMainManage* frame = FrameOf(dialog);
              CDlg_Unistall* list = frame->m_pListPage;
              ASSERT_TRUE(plat::uitest::ClickListViewCell(list->m_PrinterList.m_hWnd, 1, 0));
              ASSERT_TRUE(plat::uitest::Click(list->m_btnDeleteOne.m_hWnd));
              EXPECT_EQ(frame->m_bDeleteAll, 0);
              EXPECT_EQ(frame->m_SelectedPrinter, u"Office K7120");
              EXPECT_EQ(frame->m_SameDriverCount, 2);
              ASSERT_TRUE(frame->m_pRemovingPage);
              EXPECT_EQ(frame->UninstallPage, kUninstallRemovingPage);
              EXPECT_FALSE(list->IsWindowVisible());
              Paint(dialog, "uninstall-removing");
              // Nothing closes the frame while the removal runs.
              EXPECT_TRUE(CloseGreyed(dialog));
              SendMessageW(dialog, WM_CLOSE, 0, 0);
              SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
              plat::uitest::PressKeyWith(VK_MENU, VK_F4);
              plat::uitest::Click(frame->m_btnClose.m_hWnd);
              EXPECT_EQ(frame->UninstallPage, kUninstallRemovingPage);
              EXPECT_TRUE(IsWindowVisible(dialog));
              EXPECT_TRUE(BoxTexts().empty());

              WriteBytes(release, "1");
              ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame->UninstallPage == kUninstallDonePage; }, 60000));
              EXPECT_EQ(frame->m_pRemovingPage->m_ProgressBar.GetPos(), 100);
              ASSERT_TRUE(frame->m_pDonePage);
              EXPECT_FALSE(CloseGreyed(dialog));
              EXPECT_EQ(WindowText(frame->m_pDonePage->m_Message.m_hWnd), u"English: removed");
              EXPECT_EQ(WindowText(frame->m_pDonePage->m_btnFinish.m_hWnd), u"English: Finish");
              Paint(dialog, "uninstall-done");
              plat::uitest::PressKey(VK_RETURN);
              plat::uitest::PressKey(VK_ESCAPE);
              EXPECT_TRUE(IsWindowVisible(dialog));
              ASSERT_TRUE(plat::uitest::Click(frame->m_pDonePage->m_btnFinish.m_hWnd));
            }),
            0);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(PrinterExists(u"Office K7120"));
  EXPECT_TRUE(PrinterExists(u"Hall K7120"));
  EXPECT_TRUE(PrinterExists(u"Foreign"));
  EXPECT_EQ(Started("rundll32").size(), 1u);
  EXPECT_TRUE(Started("cmd.exe").empty());
  EXPECT_TRUE(plat::JournalEntries("shutdown").empty());
  EXPECT_FALSE(Traced("DeleteFolderTree -->in C:\\Windows\\System32\\Veltrix\\K7120"));
  EXPECT_TRUE(fs::exists(ProgramFolder() / "setup.exe"));
}

TEST_F(UninstallTest, DeleteAllOffersARestartAndLeavesTheBatch) {
  struct {
    const char* name;
    bool printers;
    int answer;
    std::u16string doneText;
    size_t restarts;
  } cases[] = {
      {"nothing left, no restart", false, IDCANCEL, u"English: removed", 0},
      {"printers left, restart", true, IDOK, u"English: not everything was removed", 1},
  };
  for (const auto& c : cases) {
    plat::JournalClear();
    WriteInstalledCopy();
    if (c.printers) {
      // A printer the user may not administer stays.
      plat::CreateTestPrinter(u"Office K7120", kModelA, u"USB001");
      plat::DenyPrinterAdministration(u"Office K7120");
    }
    EXPECT_EQ(RunUninstall([&](HWND dialog) {
                CDlg_UnistallMainManage* frame = FrameOf(dialog);
                ASSERT_TRUE(plat::uitest::Click(frame->m_pListPage->m_btnDeleteAll.m_hWnd));
                EXPECT_EQ(frame->m_bDeleteAll, 1);
                ASSERT_TRUE(
                    plat::uitest::PumpUntil([&] { return frame->UninstallPage == kUninstallDonePage; }, 60000));
                EXPECT_EQ(WindowText(frame->m_pDonePage->m_Message.m_hWnd), c.doneText) << c.name;
                // The question is in the module's language although the
                // folder removal frees the module first.
                plat::ScriptMessageBox(c.answer, u"English: restart now?");
                ASSERT_TRUE(plat::uitest::Click(frame->m_pDonePage->m_btnFinish.m_hWnd));
              }),
              0)
        << c.name;
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"English: Title|English: restart now?|00000001"}) << c.name;
    EXPECT_TRUE(Traced("DeleteFolderTree -->in C:\\Windows\\System32\\Veltrix\\K7120")) << c.name;
    EXPECT_TRUE(Traced("RemoveEmptyFolders -->in C:\\Windows\\System32\\Veltrix\\K7120")) << c.name;
    auto restarts = plat::JournalEntries("shutdown");
    ASSERT_EQ(restarts.size(), c.restarts) << c.name;
    if (c.restarts) {
      EXPECT_EQ(restarts[0].text.substr(0, 16), "flags=0x00000006");
    }
    auto batches = Started("cmd.exe");
    ASSERT_EQ(batches.size(), 1u) << c.name;
    EXPECT_NE(batches[0].find("DelSelf.bat"), std::string::npos) << batches[0];
    EXPECT_NE(batches[0].find("|0|"), std::string::npos) << batches[0];  // hidden
    // The batch takes the program, then itself.
    std::u16string batch;
    ASSERT_TRUE(SelfDeleteBatchPath(kProgram, &batch));
    EXPECT_TRUE(plat::uitest::PumpUntil(
        [&] { return !WindowsFileExists(kProgram) && !WindowsFileExists(batch); }, 60000))
        << c.name;
  }
}

TEST(SelfDeleteBatch, GoldenBytesPerCodePage) {
  const std::string kTail = " \n set /a DelSelfTries+=1 \n if %DelSelfTries% geq 30 goto done \n"
                            " ping -n 2 127.0.0.1 > nul \n goto pepeat \n:done \n del /f ";
  struct {
    const char* codePage;
    std::u16string program, batch;
    std::string programBytes, batchBytes;
  } cases[] = {
      {"1252", u"C:\\Windows\\System32\\spool\\drivers\\x64\\Caf\u00e9\\setup.exe",
       u"C:\\Users\\User\\AppData\\Local\\Temp\\DelSelf.bat",
       "C:\\Windows\\System32\\spool\\drivers\\x64\\Caf\xE9\\setup.exe",
       "C:\\Users\\User\\AppData\\Local\\Temp\\DelSelf.bat"},
      {"936", u"C:\\\u6253\u5370\\setup.exe", u"C:\\Temp\\100%\\DelSelf.bat", "C:\\\xB4\xF2\xD3\xA1\\setup.exe",
       "C:\\Temp\\100%%\\DelSelf.bat"},
  };
  for (const auto& c : cases) {
    plat::SetMachineSetting("AnsiCodePage", c.codePage);
    std::string bytes;
    ASSERT_TRUE(BuildSelfDeleteBatch(c.program.c_str(), c.batch.c_str(), &bytes)) << c.codePage;
    const std::string p = "\"" + c.programBytes + "\"";
    EXPECT_EQ(bytes, "set /a DelSelfTries=0 \n:pepeat \n del /f " + p + " \n if not exist " + p + " goto done" +
                         kTail + "\"" + c.batchBytes + "\"")
        << c.codePage;
  }
  // A path the code page cannot hold gets no batch, not a "?" wildcard.
  plat::SetMachineSetting("AnsiCodePage", "1252");
  std::string bytes = "x";
  EXPECT_FALSE(BuildSelfDeleteBatch(u"C:\\\u6253\u5370\\setup.exe", u"C:\\Temp\\DelSelf.bat", &bytes));
  EXPECT_TRUE(bytes.empty());
  // Nor does a look-alike that a best-fit conversion would turn into the
  // name of another file ("Ā" into "A", a fullwidth stop into ".").
  for (const char16_t* lookAlike : {u"C:\\Progr\u0100m\\setup.exe", u"C:\\Temp\\setup\uFF0Eexe"}) {
    bytes = "x";
    EXPECT_FALSE(BuildSelfDeleteBatch(lookAlike, u"C:\\Temp\\DelSelf.bat", &bytes)) << plat::Utf8(lookAlike);
    EXPECT_TRUE(bytes.empty());
  }
}

TEST_F(UninstallTest, BatchDeletesTheProgramOnceItIsFreeAndGivesUpInTime) {
  std::u16string batch;
  ASSERT_TRUE(SelfDeleteBatchPath(kProgram, &batch));
  // Windows XP has no timeout program: the pause between tries must hold there too.
  for (const char* os : {"5.1.2600", "10.0.19045"})
  for (bool released : {true, false}) {
    SCOPED_TRACE(os);
    plat::SetMachineSetting("OsVersion", os);
    plat::JournalClear();
    WriteInstalledCopy();
    // The running program's file refuses deletion while it is held.
    HANDLE held = CreateFileW(kProgram, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
      CDlg_UnistallMainManage frame;
      frame.WriteSelfDeleteBatch();
    }
    AfxSetResourceHandle(nullptr);
    Sleep(5000);
    EXPECT_TRUE(WindowsFileExists(kProgram)) << released;
    EXPECT_TRUE(WindowsFileExists(batch)) << released;
    if (released) {
      CloseHandle(held);
      EXPECT_TRUE(plat::uitest::PumpUntil(
          [&] { return !WindowsFileExists(kProgram) && !WindowsFileExists(batch); }, 10000));
    } else {
      // About thirty tries a second apart, then the batch goes by itself.
      EXPECT_TRUE(plat::uitest::PumpUntil([&] { return !WindowsFileExists(batch); }, 60000));
      EXPECT_TRUE(WindowsFileExists(kProgram));
      CloseHandle(held);
    }
  }
}

// The frame without a caption is dragged from its background: the press
// moves it by the caption's command and then has its default handling.
class RecordingUninstallFrame : public CDlg_UnistallMainManage {
 public:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_LBUTTONDOWN || (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MOVE))
      handled.push_back(message == WM_LBUTTONDOWN ? "press" : "move " + std::to_string(wParam));
    return CDlg_UnistallMainManage::DefWindowProc(message, wParam, lParam);
  }
  std::vector<std::string> handled;
};

TEST_F(UninstallTest, FrameIsDraggedFromItsBackground) {
  RecordingUninstallFrame frame;
  plat::uitest::OnModalIdle([&](HWND dialog) {
    RECT before, after;
    GetWindowRect(dialog, &before);
    // Above the page area, clear of the close button.
    POINT from{before.left + 20, before.top + 10}, to{from.x + 30, from.y + 20};
    EXPECT_TRUE(plat::uitest::Drag(dialog, from, to));
    GetWindowRect(dialog, &after);
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 20);
    CloseAnsweringOk(dialog);
  });
  frame.DoModal();
  AfxSetResourceHandle(nullptr);
  EXPECT_EQ(frame.handled, (std::vector<std::string>{"move 61458", "press"}));
}

// The elevated uninstaller's batch lies beside the installed program, below
// the system folder, never in the user's temporary folder, where a process
// without elevation could put its own commands in it. A batch of that name
// there is neither opened nor started; a stale one beside the program is
// replaced.
TEST_F(UninstallTest, SelfDeleteBatchLiesWhereOnlyAdministratorsWrite) {
  WCHAR temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::u16string planted = std::u16string(temp) + u"DelSelf.bat";
  std::u16string batch;
  ASSERT_TRUE(SelfDeleteBatchPath(kProgram, &batch));
  EXPECT_EQ(batch, u"C:\\Windows\\System32\\spool\\drivers\\x64\\DelSelf.bat");
  // A copy outside its installed folder has no batch place.
  std::u16string none = u"unchanged";
  EXPECT_FALSE(SelfDeleteBatchPath(u"C:\\Users\\User\\Downloads\\setup.exe", &none));
  EXPECT_EQ(none, u"unchanged");

  const std::string plantedText = "start calc.exe\n";
  ASSERT_TRUE(CreateDirectoryW(temp, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  HANDLE f = CreateFileW(planted.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, plantedText.data(), static_cast<DWORD>(plantedText.size()), &written, nullptr);
  CloseHandle(f);
  WriteBytes(ProgramFolder() / "DelSelf.bat", "stale");
  plat::JournalClear();
  HANDLE held = CreateFileW(kProgram, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  {
    CDlg_UnistallMainManage frame;
    frame.WriteSelfDeleteBatch();
  }
  AfxSetResourceHandle(nullptr);
  auto read = [](const std::u16string& path) {
    std::string out(4096, '\0');
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    DWORD got = 0;
    if (h == INVALID_HANDLE_VALUE || !ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &got, nullptr)) got = 0;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    out.resize(got);
    return out;
  };
  const std::string text = read(batch);
  EXPECT_EQ(text.rfind("set /a DelSelfTries=0 \n:pepeat \n", 0), 0u) << text;
  EXPECT_EQ(read(planted), plantedText);
  auto batches = Started("cmd.exe");
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_NE(batches[0].find("spool\\drivers\\x64\\DelSelf.bat"), std::string::npos) << batches[0];
  CloseHandle(held);
  EXPECT_TRUE(plat::uitest::PumpUntil([&] { return !WindowsFileExists(kProgram) && !WindowsFileExists(batch); }, 10000));
  EXPECT_TRUE(WindowsFileExists(planted));
}

}  // namespace

namespace {

using namespace uninst_test;

TEST_F(UninstallTest, MissingTextsAndEntriesShowWhatThereIsAndNeverFail) {
  const std::string kNoEntries = R"(<?xml version="1.0" encoding="utf-8"?>
<SERTUP_INFO><Headingline><Content>Veltrix K7120</Content></Headingline><MultiFunc><Type>1</Type></MultiFunc></SERTUP_INFO>
)";
  struct {
    const char* name;
    std::string config;
    bool bareModule;
    std::u16string welcome, done;
    std::string question;
  } cases[] = {
      {"module without texts", UninstallConfig(), true, u"Load String Error!", u"Load String Error!", "||00000001"},
      {"configuration without entries", kNoEntries, false,
       u"欢迎您使用Veltrix K7120-K7150-K7160系列打印机卸载向导，要删除一台打印机请在列表中选择一台后单击“删除一台”，"
       u"删除全部驱动和打印机请直接单击“全部删除”。",
       u"已成功卸载Veltrix K7120-K7150-K7160系列打印机驱动，感谢您的使用。",
       "Veltrix K7120-K7150-K7160 Series|为了不影响您下次使用，完成Veltrix K7150-K7160系列驱动软件的卸载需要重启电脑。"
       "\n\n您确定要执行重启电脑的操作吗？|00000001"},
  };
  plat::CreateTestPrinter(u"Office K7120", kModelA, u"USB001");
  for (const auto& c : cases) {
    plat::JournalClear();
    WriteInstalledCopy(c.config);
    if (c.bareModule) WriteBytes(ProgramFolder() / "UnsetupEN.dll", ModuleBytes("uninst_bare"));
    EXPECT_EQ(RunUninstall([&](HWND dialog) {
                CDlg_UnistallMainManage* frame = FrameOf(dialog);
                CDlg_Unistall* list = frame->m_pListPage;
                ASSERT_TRUE(list) << c.name;
                EXPECT_EQ(WindowText(list->m_Welcome.m_hWnd), c.welcome) << c.name;
                EXPECT_EQ(ListView_GetItemCount(list->m_PrinterList.m_hWnd), c.bareModule ? 1 : 0) << c.name;
                Paint(dialog, std::string("uninstall-list-") + (c.bareModule ? "bare" : "builtin"));
                ASSERT_TRUE(plat::uitest::Click(list->m_btnDeleteAll.m_hWnd));
                ASSERT_TRUE(plat::uitest::PumpUntil([&] { return frame->UninstallPage == kUninstallDonePage; }, 60000));
                if (!c.bareModule) {
                  EXPECT_EQ(WindowText(frame->m_pDonePage->m_Message.m_hWnd), c.done) << c.name;
                }
                plat::ScriptMessageBox(IDCANCEL);
                ASSERT_TRUE(plat::uitest::Click(frame->m_pDonePage->m_btnFinish.m_hWnd));
              }),
              0)
        << c.name;
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.question}) << c.name;
    EXPECT_EQ(Started("cmd.exe").size(), 1u) << c.name;
  }
  // Without folder entries there is no install folder to remove.
  EXPECT_FALSE(Traced("DeleteFolderTree -->in C:\\Windows\\System32"));
}

}  // namespace
