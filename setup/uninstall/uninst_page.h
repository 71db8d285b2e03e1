// CUninstallPage: what the uninstall wizard's pages share: their frame, the
// page key filter with the page's key set, and black text on white.
#pragma once

#include <afxwin.h>

#include <initializer_list>
#include <vector>

#include "uninst_main_manage.h"
#include "wizard_page.h"

class CUninstallPage : public CDialog {
 public:
  CUninstallPage(UINT templateId, CDlg_UnistallMainManage* frame,
                 std::initializer_list<WPARAM> keys = kSharedPageKeys)
      : CDialog(templateId), m_pFrame(frame), m_Keys(keys) {}
  ~CUninstallPage() override;

  // Base initialisation and the white background brush.
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // WM_CTLCOLOR*: black text for statics, the white brush for every control.
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);

  CDlg_UnistallMainManage* m_pFrame;
  HBRUSH m_WhiteBrush = nullptr;

 private:
  std::vector<WPARAM> m_Keys;
  DECLARE_MESSAGE_MAP()
};
