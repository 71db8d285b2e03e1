// Cdlg_UnistallComplete: the uninstall wizard's last page (137). It says
// whether the removal took everything it was to take and offers Finish,
// which asks the frame to close; what closing does is the frame's.
#pragma once

#include <afxwin.h>

#include "skin_button.h"
#include "static_trans.h"
#include "uninst_main_manage.h"
#include "uninst_page.h"

constexpr int IDC_UNINSTALL_DONE_TEXT = 1048;
// The finished page's text when everything was removed, and when something
// is still installed.
constexpr UINT IDS_UNINSTALL_DONE = 311;
constexpr UINT IDS_UNINSTALL_INCOMPLETE = 370;

class Cdlg_UnistallComplete : public CUninstallPage {
 public:
  explicit Cdlg_UnistallComplete(CDlg_UnistallMainManage* frame) : CUninstallPage(IDD_UNINSTALL_DONE, frame) {}

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  void OnFinish();

  CStaticTrans m_Message;
  CxSkinButton m_btnFinish;

 private:
  DECLARE_MESSAGE_MAP()
};
