// The uninstall finished page: its text and the Finish button.
#include "uninst_complete.h"

#include "ui_text.h"
#include "wizard_page.h"

// Shows how a removal ended and lets the user close the wizard. OnInitDialog chooses the text from
// the frame's m_bRemovalIncomplete, so that flag has to be settled before the page is created. The
// white brush made there paints the page until the destructor frees it. Finish posts WM_CLOSE to
// the frame and leaves the closing to it.
BEGIN_MESSAGE_MAP(Cdlg_UnistallComplete, CDialog)
ON_BN_CLICKED(IDOK, &Cdlg_UnistallComplete::OnFinish)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

Cdlg_UnistallComplete::~Cdlg_UnistallComplete() {
  if (m_WhiteBrush) DeleteObject(m_WhiteBrush);
}

void Cdlg_UnistallComplete::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_UNINSTALL_DONE_TEXT, m_Message);
  DDX_Control(dx, IDOK, m_btnFinish);
}

BOOL Cdlg_UnistallComplete::PreTranslateMessage(MSG* msg) {
  static const std::vector<WPARAM> kKeys = kSharedPageKeys;
  return PageKeyFilter(msg, kKeys) || CDialog::PreTranslateMessage(msg);
}

BOOL Cdlg_UnistallComplete::OnInitDialog() {
  CDialog::OnInitDialog();
  m_WhiteBrush = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  m_pFrame->LoadSkinFaces(m_btnFinish);
  // The text says what happened: a removal that left something installed
  // does not claim success.
  const int message = m_pFrame->m_bRemovalIncomplete ? IDS_UNINSTALL_INCOMPLETE : IDS_UNINSTALL_DONE;
  const ControlText texts[] = {{&m_Message, message}, {&m_btnFinish, 220}};
  ApplyControlTexts(texts, static_cast<int>(std::size(texts)));
  return TRUE;
}

// Posted rather than sent, so the click handler returns before the frame handles the close.
void Cdlg_UnistallComplete::OnFinish() { m_pFrame->PostMessage(WM_CLOSE); }

HBRUSH Cdlg_UnistallComplete::OnCtlColor(CDC* dc, CWnd*, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_STATIC) dc->SetTextColor(RGB(0, 0, 0));
  return m_WhiteBrush;
}
