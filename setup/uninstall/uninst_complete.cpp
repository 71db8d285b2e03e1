// The uninstall finished page: its text and the Finish button.
#include "uninst_complete.h"

#include "ui_text.h"
#include "wizard_page.h"

BEGIN_MESSAGE_MAP(Cdlg_UnistallComplete, CUninstallPage)
ON_BN_CLICKED(IDOK, &Cdlg_UnistallComplete::OnFinish)
END_MESSAGE_MAP()

void Cdlg_UnistallComplete::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_UNINSTALL_DONE_TEXT, m_Message);
  DDX_Control(dx, IDOK, m_btnFinish);
}

BOOL Cdlg_UnistallComplete::OnInitDialog() {
  CUninstallPage::OnInitDialog();
  m_pFrame->LoadSkinFaces(m_btnFinish);
  // The text says what happened: a removal that left something installed
  // does not claim success.
  const int message = m_pFrame->m_bRemovalIncomplete ? IDS_UNINSTALL_INCOMPLETE : IDS_UNINSTALL_DONE;
  const ControlText texts[] = {{&m_Message, message}, {&m_btnFinish, 220}};
  ApplyControlTexts(texts, static_cast<int>(std::size(texts)));
  return TRUE;
}

void Cdlg_UnistallComplete::OnFinish() { m_pFrame->PostMessage(WM_CLOSE); }
