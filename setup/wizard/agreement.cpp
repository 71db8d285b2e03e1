// The licence page: the licence text, the two answers and the question
// before the installer ends.
#include "agreement.h"

#include "main_manage.h"
#include "page_images.h"
#include "ui_text.h"

// Runs the licence page: the two buttons either move the wizard on to the one-click page or, after
// a confirming box, end it through the frame's OnOK. OnInitDialog fills the controls that
// DoDataExchange binds and makes the white brush that OnCtlColor hands out on later paints, so the
// brush has to live as long as the page.
BEGIN_MESSAGE_MAP(CDlg_Agreement, CWizardPage)
ON_BN_CLICKED(IDC_LICENCE_AGREE, &CDlg_Agreement::OnBnClickedAgree)
ON_BN_CLICKED(IDC_LICENCE_DECLINE, &CDlg_Agreement::OnBnClickedDecline)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

void CDlg_Agreement::DoDataExchange(CDataExchange* dx) {
  CWizardPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_LICENCE_TEXT, m_edtLicence);
  DDX_Control(dx, IDC_LICENCE_AGREE, m_btnAgree);
  DDX_Control(dx, IDC_LICENCE_INSTRUCTION, m_stcInstruction);
  DDX_Control(dx, IDC_LICENCE_DECLINE, m_btnDecline);
}

BOOL CDlg_Agreement::OnInitDialog() {
  // The base call comes first because MFC's dialog set-up runs DoDataExchange, and the buttons and
  // text controls used below need their windows bound.
  CWizardPage::OnInitDialog();
  m_WhiteBrush.CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  {
    PageImageScope images(m_pFrame);
    for (CxSkinButton* button : {&m_btnAgree, &m_btnDecline})
      button->SetSkinBitmaps(kPageButtonNormal, kPageButtonDown, kPageButtonOver, kPageButtonDisabled);
  }
  const ControlText texts[] = {{this, 156}, {&m_btnAgree, 364}, {&m_stcInstruction, 178}, {&m_btnDecline, 180}};
  ApplyControlTexts(texts, static_cast<int>(std::size(texts)));
  m_edtLicence.SetWindowText(m_LicenceText.c_str());
  return TRUE;
}

void CDlg_Agreement::OnBnClickedAgree() {
  ShowWindow(SW_HIDE);
  m_pFrame->WizardState = kStateOneClick;
  m_pFrame->ShowPage(kStateOneClick);
}

void CDlg_Agreement::OnBnClickedDecline() {
  WCHAR title[kUiTextWidth] = {}, text[kUiTextWidth] = {};
  LoadUiText(156, title);
  LoadUiText(157, text);
  // Cancel, or closing the box with Esc, keeps the licence page open with nothing changed.
  if (MessageBoxW(m_hWnd, text, title, MB_OKCANCEL | m_pFrame->BoxDirection()) == IDCANCEL) return;
  // The frame's own OK: its controls are read and its modal run ends.
  m_pFrame->OnOK();
}

HBRUSH CDlg_Agreement::OnCtlColor(CDC* dc, CWnd*, UINT ctlColor) {
  // Windows asks for a read-only edit control's colours as for a static one, so such a field gets
  // the white brush below instead of this branch.
  if (ctlColor == CTLCOLOR_EDIT) {
    dc->SetTextColor(RGB(0, 0, 0));
    return nullptr;
  }
  return m_WhiteBrush;
}
