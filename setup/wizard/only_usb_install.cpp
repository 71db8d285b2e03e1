// The USB-only install page: the language choice, the link back to the
// one-click page, and Install, which searches the USB printers once more and
// installs the frame's model on the one found, or the driver alone.
#include "only_usb_install.h"

#include <vector>

#include "install_one_key.h"
#include "language_combo.h"
#include "main_manage.h"
#include "page_images.h"
#include "ui_text.h"
#include "usb_search.h"

BEGIN_MESSAGE_MAP(COnlyUsbInsatllDlg, CWizardPage)
ON_BN_CLICKED(IDC_USB_ONLY_INSTALL, &COnlyUsbInsatllDlg::OnBnClickedInstall)
ON_CBN_SELCHANGE(IDC_USB_ONLY_LANGUAGE, &COnlyUsbInsatllDlg::OnSelchangeLanguage)
ON_NOTIFY(NM_CLICK, IDC_USB_ONLY_BACK, &COnlyUsbInsatllDlg::OnClickBack)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

void COnlyUsbInsatllDlg::DoDataExchange(CDataExchange* dx) {
  CWizardPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_USB_ONLY_LANGUAGE, m_cmbLanguage);
  DDX_Control(dx, IDC_USB_ONLY_INSTALL, m_btnInstall);
  DDX_Control(dx, IDC_USB_ONLY_LANGUAGE_LABEL, m_stcLanguage);
  DDX_Control(dx, IDC_USB_ONLY_BACK, m_lnkBack);
}

BOOL COnlyUsbInsatllDlg::OnInitDialog() {
  CWizardPage::OnInitDialog();
  m_WhiteBrush.CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  {
    PageImageScope images(m_pFrame);
    m_btnInstall.SetSkinBitmaps(kPageButtonNormal, kPageButtonDown, kPageButtonOver, kPageButtonDisabled);
  }
  m_nLanguageIndex = FillLanguageCombo(m_cmbLanguage, m_pFrame);
  const ControlText texts[] = {{&m_stcLanguage, 167}, {&m_btnInstall, 165}, {&m_lnkBack, 333}};
  ApplyControlTexts(texts, static_cast<int>(std::size(texts)));
  return TRUE;
}

void COnlyUsbInsatllDlg::OnBnClickedInstall() {
  CDlg_MainManage* frame = m_pFrame;
  frame->m_bNoPrinterInstall = 0;
  // A USB installation: no wireless hint from an earlier attempt.
  frame->m_bWifiToolUsed = 0;
  if (!frame->CheckInstallPrerequisites()) return;
  WCHAR title[kUiTextWidth] = {};
  LoadUiText(156, title);
  // Only the model is matched here: no printer is asked for its network
  // details on this thread.
  std::vector<PrinterRecord> found;
  SearchUSBPrint(found, FALSE);
  frame->m_bUsbPrinterFound = 0;
  const PrinterRecord* match = nullptr;
  for (const PrinterRecord& record : found)
    if (wcscmp(record.modelKey, frame->m_ModelKey) == 0) {
      match = &record;
      break;
    }
  if (match) {
    frame->m_UsbInstallTargets.assign(1, *match);
    frame->m_bUsbPrinterFound = 1;
  } else {
    WCHAR text[kUiTextWidth] = {};
    LoadUiText(197, text);
    if (MessageBoxW(m_hWnd, text, title, MB_YESNO | frame->BoxDirection()) != IDYES) return;
    frame->m_bUsbPrinterFound = 0;
    frame->m_bNoPrinterInstall = 1;
  }
  ShowWindow(SW_HIDE);
  frame->ConnectionKind = kConnectionUsb;
  frame->WizardState = kStateInstalling;
  frame->ShowPage(kStateInstalling);
}

void COnlyUsbInsatllDlg::OnSelchangeLanguage() { OnLanguageComboChanged(m_cmbLanguage, m_pFrame, &m_nLanguageIndex); }

void COnlyUsbInsatllDlg::OnClickBack(NMHDR*, LRESULT* result) {
  ShowWindow(SW_HIDE);
  m_pFrame->WizardState = kStateOneClick;
  m_pFrame->ShowPage(kStateOneClick);
  if (result) *result = 0;
}

HBRUSH COnlyUsbInsatllDlg::OnCtlColor(CDC* dc, CWnd*, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_STATIC) {
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkColor(RGB(0xFF, 0xFF, 0xFF));
  }
  return m_WhiteBrush;
}
