// The install finished page: the installed printers' names, the hints by
// how the installation went, the test pages and the package version.
#include "install_complete.h"

#include <strsafe.h>

#include "config.h"
#include "main_manage.h"
#include "page_images.h"
#include "product_registry.h"
#include "ui_text.h"

BEGIN_MESSAGE_MAP(CDlg_InstallComplete, CWizardPage)
ON_BN_CLICKED(IDC_DONE_TEST_PAGE, &CDlg_InstallComplete::PrintTestPage)
ON_BN_CLICKED(IDC_DONE_FINISH, &CDlg_InstallComplete::FinishInstallation)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace {

// A string of the current module as it is, without the headline in it.
std::u16string PlainText(UINT id) {
  WCHAR text[kUiTextWidth] = {};
  LoadStringW(AfxGetResourceHandle(), id, text, static_cast<int>(kUiTextWidth));
  return text;
}

std::u16string WithoutLeadingSpace(const WCHAR* text) {
  std::u16string s = text;
  size_t first = s.find_first_not_of(u" \t\r\n\v\f");
  return first == std::u16string::npos ? std::u16string() : s.substr(first);
}

void Trace(const std::u16string& line) { OutputDebugStringW(line.c_str()); }

enum class PrinterUiWait { kEnded, kNotEnded, kWizardEnded };

// Waits for the printer UI `process` to end, at most `ms` on the machine
// clock, serving this thread's messages meanwhile as the frame's modal loop
// does, so that the wizard paints and answers and its Finish and close work.
// Gives up at once when the frame's modal run has ended or the thread is to
// quit (the quit is left for the loop outside).
PrinterUiWait WaitServingMessages(HANDLE process, DWORD ms, CWnd* frame) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (;;) {
    if (!frame->ContinueModal()) return PrinterUiWait::kWizardEnded;
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    const DWORD woken = MsgWaitForMultipleObjects(1, &process, FALSE, left, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) return PrinterUiWait::kEnded;
    if (woken != WAIT_OBJECT_0 + 1) return PrinterUiWait::kNotEnded;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return PrinterUiWait::kWizardEnded;
      }
      if (!AfxPreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (!frame->ContinueModal()) return PrinterUiWait::kWizardEnded;
    }
  }
}

}  // namespace

bool TestPageParameters(const std::u16string& printer, std::u16string* parameters) {
  // A quote would end the name early and hand the rest to the printer UI as switches.
  if (printer.empty() || printer.find(u'"') != std::u16string::npos) return false;
  *parameters = u"printui.dll,PrintUIEntry /n \"" + printer + u"\" /k";
  return true;
}

void CDlg_InstallComplete::DoDataExchange(CDataExchange* dx) {
  CWizardPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_DONE_PICTURE, m_stcPicture);
  DDX_Control(dx, IDC_DONE_TITLE, m_stcTitle);
  DDX_Control(dx, IDC_DONE_CONGRATULATION, m_stcCongratulation);
  DDX_Control(dx, IDC_DONE_CABLE_HINT, m_stcCableHint);
  DDX_Control(dx, IDC_DONE_TEST_HINT, m_stcTestHint);
  DDX_Control(dx, IDC_DONE_FINISH, m_btnFinish);
  DDX_Control(dx, IDC_DONE_TEST_PAGE, m_btnTestPage);
}

BOOL CDlg_InstallComplete::OnInitDialog() {
  CWizardPage::OnInitDialog();
  {
    PageImageScope images(m_pFrame);
    if (m_bmpPicture.LoadBitmap(m_pFrame->m_bWifiToolUsed ? IDB_DONE_WIFI : IDB_DONE_USB))
      m_stcPicture.SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_bmpPicture.m_hObject));
  }
  const ControlText texts[] = {{&m_stcTitle, 215}, {&m_btnFinish, 220}, {&m_btnTestPage, 343}, {&m_stcTestHint, 353}};
  ApplyControlTexts(texts, static_cast<int>(std::size(texts)));
  GetPrintNameArr();
  m_WhiteBrush.CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));

  std::u16string names;
  if (m_pFrame->m_bNoPrinterInstall) {
    names = ProductHeadline;
  } else {
    for (size_t i = 0; i < m_PrinterNames.size(); ++i) names += (i ? u" | " : u"") + m_PrinterNames[i];
  }
  // A network install whose every printer the system refused made none:
  // the page says so in place of the congratulation.
  const bool noPrinterMade = !m_pFrame->m_bNoPrinterInstall && m_pFrame->ConnectionKind != kConnectionUsb &&
                             !m_pFrame->m_NetInstallTargets.empty() && m_PrinterNames.empty();
  std::u16string congratulation = PlainText(noPrinterMade ? IDS_DONE_NO_PRINTER : 351);
  for (size_t at = congratulation.find(u"%Text%"); at != std::u16string::npos;
       at = congratulation.find(u"%Text%", at + names.size()))
    congratulation.replace(at, 6, names);
  if (noPrinterMade) Trace(u"No printer was installed");
  m_stcCongratulation.SetWindowText(congratulation.c_str());

  bool cableHint = false, testPage = true;
  if (names.empty()) {
    OutputDebugStringA("strPrintName == NULL");
    testPage = false;
  } else if (m_pFrame->m_bNoPrinterInstall) {
    m_stcCableHint.SetWindowText(PlainText(362).c_str());
    cableHint = true;
    testPage = false;
  } else if (m_pFrame->m_bWifiToolUsed) {
    m_stcCableHint.SetWindowText(PlainText(352).c_str());
    cableHint = true;
  }
  m_stcCableHint.ShowWindow(cableHint ? SW_SHOW : SW_HIDE);
  m_stcTestHint.ShowWindow(testPage ? SW_SHOW : SW_HIDE);
  m_btnTestPage.ShowWindow(testPage ? SW_SHOW : SW_HIDE);
  return TRUE;
}

void CDlg_InstallComplete::GetPrintNameArr() {
  m_PrinterNames.clear();
  OutputDebugStringA("GetPrintNameArr()");
  if (m_pFrame->ConnectionKind == kConnectionUsb) {
    for (const PrinterRecord& record : m_pFrame->m_UsbInstallTargets) {
      WCHAR name[260] = {};
      FindInstalledPrinterName(name, record.modelKey, record.portName);
      std::u16string trimmed = WithoutLeadingSpace(name);
      if (!trimmed.empty()) m_PrinterNames.push_back(trimmed);
    }
  } else {
    // Only the targets whose printer the install made: one it passed over
    // or the spooler refused is no installed printer.
    for (const NetInstallTarget& target : m_pFrame->m_NetInstallTargets) {
      if (!IsInstalledPrinter(target.printerName, target.modelKey)) {
        Trace(u"No printer was installed for the target: " + std::u16string(target.printerName));
        continue;
      }
      std::u16string trimmed = WithoutLeadingSpace(target.printerName);
      if (!trimmed.empty()) m_PrinterNames.push_back(trimmed);
    }
  }
  for (size_t i = 0; i < m_PrinterNames.size(); ++i) {
    WCHAR index[16];
    StringCchPrintfW(index, std::size(index), u"%d: ", static_cast<int>(i));
    Trace(index + m_PrinterNames[i] + u"\r\n");
  }
}

void CDlg_InstallComplete::PrintTestPage() {
  // One round at a time: the button is greyed while a round goes out.
  if (m_bPrintingTestPage || m_PrinterNames.empty()) return;
  // The printer UI's host from the system folder, never one that the
  // program's or the current folder may hold.
  WCHAR system[MAX_PATH] = {};
  UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  std::u16string rundll = std::u16string(system) + u"\\rundll32.exe";
  m_bPrintingTestPage = true;
  m_btnTestPage.EnableWindow(FALSE);
  // The printer UI prints the test page and ends; it tells the user itself
  // when the printer is gone or refuses the job, and ends with a failure
  // then. The page says a test page was sent only for a printer whose job
  // was taken: of a printer UI that has not ended in time nothing is known.
  const std::u16string* taken = nullptr;
  bool wizardEnded = false;
  for (const std::u16string& name : m_PrinterNames) {
    std::u16string parameters;
    if (!TestPageParameters(name, &parameters)) {
      Trace(u"No test page for a printer name with a quote: " + name);
      continue;
    }
    Trace(parameters);
    SHELLEXECUTEINFOW run{};
    run.cbSize = sizeof run;
    run.fMask = SEE_MASK_NOCLOSEPROCESS;
    run.hwnd = m_hWnd;
    run.lpVerb = u"open";
    run.lpFile = rundll.c_str();
    run.lpParameters = parameters.c_str();
    run.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&run) || !run.hProcess) {
      OutputDebugStringA("Send test page fail! nRet <= 32");
      continue;
    }
    const PrinterUiWait waited = WaitServingMessages(run.hProcess, kTestPageWaitMs, m_pFrame);
    DWORD code = 1;
    if (waited == PrinterUiWait::kEnded && !GetExitCodeProcess(run.hProcess, &code)) code = 1;
    CloseHandle(run.hProcess);
    if (waited == PrinterUiWait::kWizardEnded) {
      wizardEnded = true;
      break;
    }
    if (waited == PrinterUiWait::kNotEnded) {
      Trace(u"The printer UI has not ended in time; the test page is not known to be sent: " + name);
    } else if (code == 0) {
      taken = &name;
      OutputDebugStringA("Send test page success!");
    } else {
      Trace(u"The printer took no test page: " + name);
    }
  }
  m_bPrintingTestPage = false;
  // The wizard ends: no word of the test pages.
  if (wizardEnded) return;
  m_btnTestPage.EnableWindow(TRUE);
  if (!taken) return;
  WCHAR text[kUiTextWidth] = {};
  LoadUiText(345, text);
  MessageBoxW(m_hWnd, text, taken->c_str(), MB_OK | m_pFrame->BoxDirection());
}

void CDlg_InstallComplete::FinishInstallation() {
  // Without a version in the package nothing is recorded; the wizard ends either way.
  WriteDriverPackageVersion(m_pFrame->m_ModelKey);
  m_pFrame->OnOK();
}

HBRUSH CDlg_InstallComplete::OnCtlColor(CDC* dc, CWnd* control, UINT) {
  dc->SetTextColor(control && control->GetDlgCtrlID() == IDC_DONE_CABLE_HINT ? kCableHintColour : RGB(0, 0, 0));
  return m_WhiteBrush;
}
