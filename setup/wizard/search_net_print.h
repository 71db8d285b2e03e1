// CDlg_SearchNetPrint (dialog 131): the network search wait page of state 4.
// Every showing runs the typed-address search on a worker thread, at least
// six seconds long, while a bar moves once a second; then the network
// printer page shows what was found.
#pragma once

#include <afxcmn.h>

#include "static_trans.h"
#include "wizard_page.h"

constexpr UINT IDD_SEARCH_NET_PRINT = 131;
constexpr int IDC_SNP_PROGRESS = 1017;
constexpr int IDC_SNP_TEXT = 1018;
constexpr UINT_PTR kSearchBarTimer = 1;
// The page stays up at least this long, however soon the search ends.
constexpr DWORD kSearchLeadMs = 6000;

class CDlg_SearchNetPrint : public CWizardPage {
 public:
  explicit CDlg_SearchNetPrint(CDlg_MainManage* frame);
  // A search still waiting for its start is called off; its thread is
  // waited for.
  ~CDlg_SearchNetPrint() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  void OnShowWindow(BOOL show, UINT status);
  void OnTimer(UINT_PTR id);
  LRESULT OnSearchEnded(WPARAM wParam, LPARAM lParam);
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);

  HANDLE m_hThread = nullptr;
  UINT_PTR m_nTimer = 0;
  int m_nCounter = 0;
  CProgressCtrl m_Progress;
  CStaticTrans m_stcText;

 private:
  static DWORD WINAPI SearchThread(LPVOID page);
  void JoinThread();

  HANDLE m_hLeaving;  // set when the page goes: a search not yet begun is not run
  CBrush m_brBackground;
  DECLARE_MESSAGE_MAP()
};
