// The uninstall pages' shared base.
#include "uninst_page.h"

BEGIN_MESSAGE_MAP(CUninstallPage, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CUninstallPage::~CUninstallPage() {
  if (m_WhiteBrush) DeleteObject(m_WhiteBrush);
}

BOOL CUninstallPage::OnInitDialog() {
  CDialog::OnInitDialog();
  m_WhiteBrush = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  return TRUE;
}

BOOL CUninstallPage::PreTranslateMessage(MSG* msg) {
  return PageKeyFilter(msg, m_Keys) || CDialog::PreTranslateMessage(msg);
}

HBRUSH CUninstallPage::OnCtlColor(CDC* dc, CWnd*, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_STATIC) dc->SetTextColor(RGB(0, 0, 0));
  return m_WhiteBrush;
}
