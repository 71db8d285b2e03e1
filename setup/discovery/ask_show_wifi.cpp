// The ask-Wi-Fi page: the two answers and the interactive run of the
// wireless tool behind a hidden frame.
#include "ask_show_wifi.h"

#include "main_manage.h"
#include "ui_text.h"

BEGIN_MESSAGE_MAP(Dlg_AskShowWIFI, CWizardPage)
ON_BN_CLICKED(IDC_ASK_BACK, &Dlg_AskShowWIFI::OnBack)
ON_BN_CLICKED(IDC_ASK_NEXT, &Dlg_AskShowWIFI::OnNext)
ON_BN_CLICKED(IDC_ASK_EXIT, &Dlg_AskShowWIFI::OnExit)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

Dlg_AskShowWIFI::Dlg_AskShowWIFI(CDlg_MainManage* frame) : CWizardPage(IDD_ASK_WIFI, frame) { m_Host.frame = frame; }

void Dlg_AskShowWIFI::DoDataExchange(CDataExchange* dx) {
  CWizardPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_ASK_TEXT, m_stcText);
  DDX_Control(dx, IDC_ASK_BACK, m_btnBack);
  DDX_Control(dx, IDC_ASK_NEXT, m_btnNext);
  DDX_Control(dx, IDC_ASK_EXIT, m_btnExit);
  DDX_Radio(dx, IDC_ASK_YES, m_nAnswer);
}

BOOL Dlg_AskShowWIFI::OnInitDialog() {
  CWizardPage::OnInitDialog();
  m_brBackground.CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  if (m_pFrame->m_bUseImageDll && m_pFrame->m_hImageDll) AfxSetResourceHandle(m_pFrame->m_hImageDll);
  for (CxSkinButton* b : {&m_btnExit, &m_btnNext, &m_btnBack}) b->SetSkinBitmaps(149, 150, 151, 152);
  // The language module again, or the program itself when none is loaded.
  AfxSetResourceHandle(m_pFrame->m_hLanguageDll);
  const ControlText texts[] = {
      {&m_btnBack, 159}, {&m_btnNext, 158}, {&m_btnExit, 160},
      {&m_stcText, 312}, {GetDlgItem(IDC_ASK_YES), 313}, {GetDlgItem(IDC_ASK_NO), 314},
  };
  ApplyControlTexts(texts, static_cast<int>(std::size(texts)));
  return TRUE;
}

void Dlg_AskShowWIFI::OnBack() {
  ShowWindow(SW_HIDE);
  m_pFrame->WizardState = kStateConnectionType;
  m_pFrame->ShowPage(kStateConnectionType);
}

void Dlg_AskShowWIFI::OnExit() { m_pFrame->PostMessage(WM_CLOSE); }

void Dlg_AskShowWIFI::OnNext() {
  UpdateData(TRUE);
  CDlg_MainManage& f = *m_pFrame;
  if (m_nAnswer != 0) {
    ShowWindow(SW_HIDE);
    f.StopNetworkSearch();
    f.WizardState = kStateNetSearch;
    f.ShowPage(kStateNetSearch);
    return;
  }
  // A tool that cannot be started leaves the page as it is.
  if (CallWifiExe(&m_Host, 0) != 1) return;
  // The tool's own wizard runs alone; its finish message waits in the
  // frame's queue until the frame is back.
  f.ShowWindow(SW_HIDE);
  WaitForSingleObject(m_Host.process.hProcess, INFINITE);
  f.ShowWindow(SW_SHOW);
  SetForegroundWindow();
  CloseHandle(m_Host.process.hThread);
  CloseHandle(m_Host.process.hProcess);
  m_Host.process = {};
}

HBRUSH Dlg_AskShowWIFI::OnCtlColor(CDC* dc, CWnd*, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_DLG) dc->SetTextColor(RGB(0, 0, 0));
  return m_brBackground;
}
