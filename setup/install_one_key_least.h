// CDlg_InstallOneKey (dialog 205), the one-click page, in its least form: a
// plain page of its template until the page itself lands.
#pragma once

#include <afxwin.h>

class CDlg_MainManage;

constexpr UINT IDD_INSTALL_ONE_KEY = 205;

class CDlg_InstallOneKey : public CDialog {
 public:
  explicit CDlg_InstallOneKey(CDlg_MainManage* frame) : CDialog(IDD_INSTALL_ONE_KEY), m_pFrame(frame) {}
  CDlg_MainManage* m_pFrame;
};
