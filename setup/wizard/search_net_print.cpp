// The network search wait page: its bar, the search thread of each showing
// and the way on to the network printer page.
#include "search_net_print.h"

#include "address_search.h"
#include "install_page.h"
#include "main_manage.h"
#include "ui_text.h"

// Runs a network search on a worker thread, one at a time, while the page shows a moving bar.
// OnShowWindow starts SearchThread, which waits out the lead time, searches and posts
// WM_INSTALL_PROGRESS; OnSearchEnded then joins the thread and moves the frame on to the printer
// page. A non-null m_hThread means a search is still out, and m_hLeaving lets the destructor cut
// the lead time short.
BEGIN_MESSAGE_MAP(CDlg_SearchNetPrint, CWizardPage)
ON_WM_SHOWWINDOW()
ON_WM_TIMER()
ON_MESSAGE(WM_INSTALL_PROGRESS, &CDlg_SearchNetPrint::OnSearchEnded)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlg_SearchNetPrint::CDlg_SearchNetPrint(CDlg_MainManage* frame)
    : CWizardPage(IDD_SEARCH_NET_PRINT, frame), m_hLeaving(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CDlg_SearchNetPrint::~CDlg_SearchNetPrint() {
  // Set before the join, or the destructor would sit out the rest of the lead time; closed last,
  // because the thread waits on it.
  if (m_hLeaving) SetEvent(m_hLeaving);
  JoinThread();
  if (m_hLeaving) CloseHandle(m_hLeaving);
}

void CDlg_SearchNetPrint::JoinThread() {
  if (!m_hThread) return;
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  m_hThread = nullptr;
}

void CDlg_SearchNetPrint::DoDataExchange(CDataExchange* dx) {
  CWizardPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_SNP_PROGRESS, m_Progress);
  DDX_Control(dx, IDC_SNP_TEXT, m_stcText);
}

BOOL CDlg_SearchNetPrint::OnInitDialog() {
  CWizardPage::OnInitDialog();
  m_brBackground.CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  AfxSetResourceHandle(m_pFrame->m_hLanguageDll);
  const ControlText texts[] = {{&m_stcText, 186}};
  ApplyControlTexts(texts, 1);
  m_nTimer = SetTimer(kSearchBarTimer, 1000, nullptr);
  // Both limits are packed into lParam: low word 0 is the minimum, high word 0x64 the maximum, so
  // the bar runs from 0 to 100.
  m_Progress.SendMessage(PBM_SETRANGE, 0, 0x640000);
  m_Progress.SetStep(1);
  return TRUE;
}

void CDlg_SearchNetPrint::OnTimer(UINT_PTR id) {
  CWizardPage::OnTimer(id);
  // The counter stays within one round: 10, 20, ..., 100, 0, 10, ...
  m_nCounter = (m_nCounter + 10) % 110;
  m_Progress.SetPos(m_nCounter);
}

void CDlg_SearchNetPrint::OnShowWindow(BOOL show, UINT status) {
  CWizardPage::OnShowWindow(show, status);
  if (!show) return;
  m_Progress.SetPos(0);
  // A search that has not ended yet ends this showing too: one at a time.
  if (m_hThread) return;
  DWORD id = 0;
  m_hThread = CreateThread(nullptr, 0, SearchThread, this, 0, &id);
}

DWORD WINAPI CDlg_SearchNetPrint::SearchThread(LPVOID argument) {
  auto* page = static_cast<CDlg_SearchNetPrint*>(argument);
  // A timeout means the lead time is over and the search may begin; a signalled event ends the
  // thread without one.
  if (WaitForSingleObject(page->m_hLeaving, kSearchLeadMs) == WAIT_OBJECT_0) return 0;
  SearchNetPrintersByPing(page->m_pFrame);
  ::PostMessageW(page->m_hWnd, WM_INSTALL_PROGRESS, 0, 0);
  return 0;
}

LRESULT CDlg_SearchNetPrint::OnSearchEnded(WPARAM wParam, LPARAM) {
  if (wParam != 0) return 0;
  // Resets m_hThread, without which the next showing would start no search.
  JoinThread();
  ShowWindow(SW_HIDE);
  m_pFrame->WizardState = kStateNetPrinter;
  m_pFrame->ShowPage(kStateNetPrinter);
  return 0;
}

HBRUSH CDlg_SearchNetPrint::OnCtlColor(CDC* dc, CWnd*, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_STATIC) dc->SetTextColor(RGB(0, 0, 0));
  return m_brBackground;
}
