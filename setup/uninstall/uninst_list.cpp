// The uninstall list page: the package's installed printers, the choice of
// one printer or everything, and the busy checks before the removal.
#include "uninst_list.h"

#include <strsafe.h>
#include <winspool.h>
#include <winspool_jobs.h>
#include <winspool_setup.h>

#include <string>

#include "config.h"
#include "local_printers.h"
#include "paths.h"
#include "sysutil.h"
#include "ui_text.h"
#include "uninst_doing.h"
#include "wizard_page.h"

// IDOK and IDCANCEL are mapped to the page's own handlers, which do not call the base class, so
// CDialog's default of ending the dialog does not run.
BEGIN_MESSAGE_MAP(CDlg_Unistall, CUninstallPage)
ON_BN_CLICKED(IDOK, &CDlg_Unistall::OnDeleteAll)
ON_BN_CLICKED(IDCANCEL, &CDlg_Unistall::OnExit)
ON_BN_CLICKED(IDC_UNINSTALL_DELETE_ONE, &CDlg_Unistall::OnDeleteOne)
ON_NOTIFY(NM_CLICK, IDC_UNINSTALL_PRINTERS, &CDlg_Unistall::OnClickList)
END_MESSAGE_MAP()

void CDlg_Unistall::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDOK, m_btnDeleteAll);
  DDX_Control(dx, IDCANCEL, m_btnExit);
  DDX_Control(dx, IDC_UNINSTALL_DELETE_ONE, m_btnDeleteOne);
  DDX_Control(dx, IDC_UNINSTALL_WELCOME, m_Welcome);
  DDX_Control(dx, IDC_UNINSTALL_PRINTERS, m_PrinterList);
}

BOOL CDlg_Unistall::OnInitDialog() {
  CUninstallPage::OnInitDialog();
  for (CxSkinButton* b : {&m_btnDeleteAll, &m_btnExit, &m_btnDeleteOne}) m_pFrame->LoadSkinFaces(*b);
  const ControlText texts[] = {
      {&m_Welcome, 239}, {&m_btnDeleteAll, 177}, {&m_btnDeleteOne, 176}, {&m_btnExit, 160}};
  ApplyControlTexts(texts, static_cast<int>(std::size(texts)));

  // Column heads show only in report view, so the style is set before the columns go in.
  m_PrinterList.ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
  // The column heads come straight from the string table, without the headline.
  HINSTANCE module = AfxGetResourceHandle();
  WCHAR heading[kUiTextWidth] = {};
  if (!module || LoadStringW(module, 194, heading, static_cast<int>(std::size(heading))) <= 0) heading[0] = 0;
  m_PrinterList.InsertColumn(0, heading, LVCFMT_LEFT, 210);
  // The buffer still holds the first heading; clearing it on failure keeps that text from
  // appearing over the second column as well.
  if (!module || LoadStringW(module, 235, heading, static_cast<int>(std::size(heading))) <= 0) heading[0] = 0;
  m_PrinterList.InsertColumn(1, heading, LVCFMT_LEFT, 140);
  m_PrinterList.SetFocus();
  m_PrinterList.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);

  CollectInstalledPrinters();
  m_btnDeleteOne.EnableWindow(FALSE);
  FillUninstallList();
  return TRUE;
}

// Fills m_InstalledPrinters, on which the list, the choice of one printer and the busy checks
// rely, so it runs before FillUninstallList. The callback returns false on every path because it
// collects and does not search.
void CDlg_Unistall::CollectInstalledPrinters() {
  ForEachLocalPrinter([this](const PRINTER_INFO_2W& p) {
    if (!p.pPrinterName || !IsPackageDriverName(m_pFrame->m_UninstallModels, p.pDriverName)) return false;
    WCHAR line[600];
    StringCchPrintfW(line, std::size(line), u"%s %s 长度是：%d", p.pDriverName, p.pDriverName,
                     static_cast<int>(wcslen(p.pDriverName)));
    OutputDebugStringW(line);
    // Listed only when the user may administer it.
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE handle = nullptr;
    // The same access that UninstallOnePrinter later asks for, so a printer that could not be
    // opened for deletion is not offered.
    if (!OpenPrinterW(p.pPrinterName, &handle, &access)) return false;
    ClosePrinter(handle);
    // In these records modelKey holds the printer's name, not a model: the list shows it, and
    // ChooseOnePrinter and StartRemoval look printers up by it.
    PrinterRecord& r = m_InstalledPrinters.emplace_back();
    StringCchCopyNW(r.modelKey, std::size(r.modelKey), p.pPrinterName, 259);
    StringCchCopyNW(r.portName, std::size(r.portName), p.pPortName ? p.pPortName : u"", 255);
    StringCchCopyNW(r.driverName, std::size(r.driverName), p.pDriverName, 255);
    return false;
  });
}

void CDlg_Unistall::FillUninstallList() {
  for (const PrinterRecord& r : m_InstalledPrinters) {
    // Each printer goes in at the top, pushing earlier ones down, so a row number is no index into
    // m_InstalledPrinters; ChooseOnePrinter therefore matches by name.
    int row = m_PrinterList.InsertItem(0, r.modelKey);
    m_PrinterList.SetItemText(row, 1, r.portName);
  }
  if (m_InstalledPrinters.size() < 2) m_btnDeleteOne.EnableWindow(FALSE);
}

// Hands the choice to the removal thread through the frame: printer, driver and the number of
// listed printers sharing that driver. With two printers on driver A and one on B, choosing an A
// gives 2 and UninstallOnePrinter keeps the device nodes; choosing the B gives 1, which lets them
// go in a multifunction package.
void CDlg_Unistall::ChooseOnePrinter() {
  m_pFrame->m_bDeleteAll = 0;
  int row = m_PrinterList.GetNextItem(-1, LVNI_SELECTED);
  m_pFrame->m_SelectedPrinter = row >= 0 ? std::u16string(m_PrinterList.GetItemText(row, 0).GetString()) : u"";
  for (const PrinterRecord& r : m_InstalledPrinters) {
    if (m_pFrame->m_SelectedPrinter == r.modelKey) {
      m_pFrame->m_SelectedDriver = r.driverName;
      break;
    }
  }
  int same = 0;
  for (const PrinterRecord& r : m_InstalledPrinters)
    if (m_pFrame->m_SelectedDriver == r.driverName) ++same;
  m_pFrame->m_SameDriverCount = same;
}

// Expects m_bDeleteAll, and for a single printer the selection too, to be set already. Each check
// that finds something in use shows a box and returns with this page still open and nothing
// removed.
void CDlg_Unistall::StartRemoval() {
  const UINT flags = MB_OK | m_pFrame->BoxDirection();
  bool busy = false;
  if (m_pFrame->m_bDeleteAll == 0) {
    busy = IsPrinterBusy(m_pFrame->m_SelectedPrinter.c_str()) > 0;
  } else {
    // One printer with queued jobs is enough to hold back the full removal, so it does not begin
    // and then stop halfway.
    for (const PrinterRecord& r : m_InstalledPrinters) {
      if (IsPrinterBusy(r.modelKey) > 0) {
        busy = true;
        break;
      }
    }
  }
  if (busy) {
    m_pFrame->ShowUninstallBox(m_hWnd, 302, flags);
    return;
  }
  if (IsMultiFuncPackage()) {
    WCHAR pushExe[1024] = {};
    ReadConfigText("/SERTUP_INFO/CreateFolder/pushexe", pushExe, std::size(pushExe));
    LPCWSTR name = LastPathComponent(pushExe);
    OutputDebugStringW(name);
    // IsScannerBusy reports use as 3, while from IsProcessRunning it is 0 that counts as in use
    // here. Without a configured program name the process check is left out.
    if (IsScannerBusy() == 3 || (name[0] && IsProcessRunning(name) == 0)) {
      m_pFrame->ShowUninstallBox(m_hWnd, 244, flags);
      return;
    }
  }
  // The removing page starts its thread while its dialog initialises, so every check and every
  // choice must be finished by now.
  ShowWindow(SW_HIDE);
  m_pFrame->UninstallPage = kUninstallRemovingPage;
  m_pFrame->ShowRemovingPage();
}

void CDlg_Unistall::OnDeleteAll() {
  m_pFrame->m_bDeleteAll = 1;
  StartRemoval();
}

// Posted, not sent, so this handler returns before the frame deals with the close.
void CDlg_Unistall::OnExit() { m_pFrame->PostMessage(WM_CLOSE); }

void CDlg_Unistall::OnDeleteOne() {
  ChooseOnePrinter();
  StartRemoval();
}

void CDlg_Unistall::OnClickList(NMHDR*, LRESULT* result) {
  // With a single printer listed the button stays off, which leaves full removal as the only
  // choice.
  m_btnDeleteOne.EnableWindow(m_InstalledPrinters.size() > 1 && m_PrinterList.GetSelectedCount() == 1);
  *result = 0;
}

// Returns the number of queued jobs, whatever their state. An empty name, a printer that cannot be
// opened and a failed query all give 0, which StartRemoval takes as not busy.
int IsPrinterBusy(LPCWSTR printerName) {
  if (!printerName || !*printerName) return 0;
  std::u16string name = printerName;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return 0;
  int jobs = 0;
  DWORD needed = 0;
  // Called without a buffer only to learn the size needed; the second call fetches the data.
  // EnumJobsW below is used the same way.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed > 0) {
    std::vector<BYTE> info(needed);
    if (GetPrinterW(printer, 2, info.data(), needed, &needed)) {
      const DWORD queued = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->cJobs;
      DWORD bytes = 0, returned = 0;
      if (queued > 0) {
        // The job count from the printer's info serves as the upper limit of jobs to list.
        EnumJobsW(printer, 0, queued, 2, nullptr, 0, &bytes, &returned);
        if (bytes > 0) {
          std::vector<BYTE> list(bytes);
          if (EnumJobsW(printer, 0, queued, 2, list.data(), bytes, &bytes, &returned))
            jobs = static_cast<int>(returned);
        }
      }
    }
  }
  ClosePrinter(printer);
  return jobs;
}

// Detects use by a named mutex: creating one whose name already exists opens it and sets
// ERROR_ALREADY_EXISTS. Returns 3 then, and 0 otherwise or when no name is configured.
int IsScannerBusy() {
  WCHAR name[1024] = {};
  ReadConfigText("/SERTUP_INFO/CreateFolder/TwainMutex", name, std::size(name));
  if (!name[0]) return 0;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  // Read straight after the creation, before another call can change the last error.
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  // Closing at once keeps a mutex created here from being found by the next check.
  if (mutex) CloseHandle(mutex);
  return existed ? 3 : 0;
}
