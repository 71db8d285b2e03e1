// The removing page and its removal thread: the removal of one printer, the
// top-level sequence of the full removal, and the check of what is left.
#include "uninst_doing.h"

#include <strsafe.h>
#include <winspool.h>
#include <winspool_setup.h>

#include <vector>

#include "config.h"
#include "local_printers.h"
#include "steps.h"
#include "ui_text.h"
#include "uninst_steps.h"
#include "wizard_page.h"

BEGIN_MESSAGE_MAP(CDlg_UinstallDoing, CUninstallPage)
ON_MESSAGE(WM_UNINSTALL_PROGRESS, &CDlg_UinstallDoing::OnUninstallProgress)
END_MESSAGE_MAP()

namespace {

constexpr WCHAR kPrintUiDelete[] = u"printui.dll,PrintUIEntry /dl /n ";
// The longest printer name the removal passes on.
constexpr size_t kPrinterNameWidth = 255;

DWORD WINAPI RemovalThread(LPVOID parameter) {
  static_cast<CDlg_UinstallDoing*>(parameter)->RunRemoval();
  return 0;
}

bool PrinterExists(const std::u16string& name) {
  bool found = false;
  ForEachLocalPrinter([&](const PRINTER_INFO_2W& p) { return found = p.pPrinterName && name == p.pPrinterName; });
  return found;
}

}  // namespace

bool RunPrintUiDelete(const std::u16string& printerName) {
  // A name cut to fit would name another printer, the one whose name is its
  // beginning: a name that does not fit is not passed on.
  if (printerName.size() > kPrinterNameWidth) {
    OutputDebugStringW(u"printer name too long: not passed to the printer UI");
    return false;
  }
  const std::u16string& name = printerName;
  if (name.find(u'"') != std::u16string::npos) {
    OutputDebugStringW(u"printer name holds a quote: not passed to the printer UI");
    return false;
  }
  WCHAR system[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  std::u16string program(system, n);
  if (program.back() != u'\\') program += u'\\';
  program += u"rundll32.exe";
  std::u16string commandLine = u"rundll32.exe " + std::u16string(kPrintUiDelete) + u"\"" + name + u"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started))
    return false;
  // Its result is not examined: DeletePrinter follows either way.
  WaitForSingleObject(started.hProcess, INFINITE);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return true;
}

CDlg_UinstallDoing::~CDlg_UinstallDoing() {
  if (m_hRemovalThread) {
    // The thread reads the frame and posts to this page: it ends first.
    WaitForSingleObject(m_hRemovalThread, INFINITE);
    CloseHandle(m_hRemovalThread);
  }
}

void CDlg_UinstallDoing::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_UNINSTALL_PROGRESS, m_ProgressBar);
  DDX_Control(dx, IDC_UNINSTALL_STATUS, m_Status);
}

void CDlg_UinstallDoing::PostUninstallMessage(WPARAM wParam, LPARAM lParam) {
  PostMessageW(m_hWnd, WM_UNINSTALL_PROGRESS, wParam, lParam);
}

BOOL CDlg_UinstallDoing::OnInitDialog() {
  CUninstallPage::OnInitDialog();
  AfxSetResourceHandle(m_pFrame->m_hLanguageDll);
  const ControlText texts[] = {{&m_Status, 310}};
  ApplyControlTexts(texts, 1);
  m_ProgressBar.SetRange(0, 100);
  m_ProgressBar.SetStep(1);
  m_ProgressBar.SetPos(0);
  m_hRemovalThread = CreateThread(nullptr, 0, RemovalThread, this, 0, nullptr);
  return TRUE;
}

void CDlg_UinstallDoing::RunRemoval() {
  if (m_pFrame->m_bDeleteAll == 1)
    RunUninstallSequence();
  else
    UninstallOnePrinter(m_pFrame->m_SelectedPrinter, m_pFrame->m_SameDriverCount, m_pFrame->m_SelectedDriver);
  PostUninstallMessage(kUninstallEnded, SomethingLeftInstalled());
}

int CDlg_UinstallDoing::UninstallOnePrinter(const std::u16string& printerName, int sameDriverCount,
                                            const std::u16string& driverName) {
  PostProgress(5);
  std::u16string printer = printerName;
  std::u16string driver = driverName.substr(0, kPrinterNameWidth);
  OutputDebugStringW((u"The Prt Name : " + printer).c_str());
  OutputDebugStringW((u"The Drv Name : " + driver).c_str());
  // Cut to fit, a longer name would remove the printer named by its first
  // characters: a printer whose name does not fit is passed over.
  const bool fits = printer.size() <= kPrinterNameWidth;
  if (!fits) OutputDebugStringW(u"printer name too long: the printer is passed over");
  if (fits) RunPrintUiDelete(printer);
  PostProgress(20);

  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE handle = nullptr;
  if (fits && OpenPrinterW(printer.data(), &handle, &access)) {
    DeletePrinter(handle);
    ClosePrinter(handle);
  }
  PostProgress(50);
  Sleep(200);

  for (const UninstallModelEntry& m : m_pFrame->m_UninstallModels) {
    if (!m.modelKey[0]) continue;
    WCHAR flag[1024] = {};
    ReadConfigAttr("/SERTUP_INFO/DEVICEFLAG/Flag", m.modelKey, flag, std::size(flag));
    OutputDebugStringW((std::u16string(u"--- my Uninstall model :") + flag).c_str());
    if (flag[0]) {
      SetDeviceReinstallFlag(flag, 1);
      SetDeviceReinstallFlag((std::u16string(flag) + u"_Fax").c_str(), 1);
    }
    Sleep(80);
  }

  // The device nodes go only with the last printer of their driver.
  if (sameDriverCount == 1 && IsMultiFuncPackage()) DeleteDevices(driver.c_str());

  PostProgress(80);
  Sleep(200);
  PostProgress(100);
  Sleep(200);
  return 1;
}

int CDlg_UinstallDoing::RunUninstallSequence() {
  PostProgress(5);
  RemovePrintersAndDrivers(this);
  PostProgress(80);
  CleanRegistryAndDevices(this);
  Sleep(2000);
  DeleteUiDataFile();
  DeleteFaxDataFile();
  Sleep(2000);
  FlagModelDevicesForReinstall(this);
  PostProgress(100);
  Sleep(200);
  return 1;
}

int CDlg_UinstallDoing::SomethingLeftInstalled() const {
  if (m_pFrame->m_bDeleteAll != 1)
    return PrinterExists(m_pFrame->m_SelectedPrinter) ? 1 : 0;
  const UninstallModelList& models = m_pFrame->m_UninstallModels;
  bool left = false;
  ForEachLocalPrinter([&](const PRINTER_INFO_2W& p) { return left = IsPackageDriverName(models, p.pDriverName); });
  if (left) return 1;
  ForEachPrinterDriver([&](const DRIVER_INFO_2W& d) { return left = IsPackageDriverName(models, d.pName); });
  if (left) return 1;
  return 0;
}

LRESULT CDlg_UinstallDoing::OnUninstallProgress(WPARAM wParam, LPARAM lParam) {
  if (wParam == kUninstallProgress) {
    m_ProgressBar.SetPos(static_cast<int>(lParam));
  } else if (wParam == kUninstallEnded) {
    if (m_hRemovalThread) {
      // The thread has just posted this and ends.
      WaitForSingleObject(m_hRemovalThread, INFINITE);
      CloseHandle(m_hRemovalThread);
      m_hRemovalThread = nullptr;
    }
    ShowWindow(SW_HIDE);
    m_pFrame->UninstallPage = kUninstallDonePage;
    m_pFrame->m_bRemovalIncomplete = lParam != 0 ? 1 : 0;
    m_pFrame->ShowUninstallDonePage();
  }
  return 0;
}
