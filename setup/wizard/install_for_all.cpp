// The connection-type page: model, language and connection choice, and the
// Install button's three ways on.
#include "install_for_all.h"

#include <strsafe.h>

#include <vector>

#include "main_manage.h"
#include "printer_records.h"
#include "ui_text.h"
#include "usb_search.h"

// Fills the model and language boxes, offers only the connections the selected model allows, and
// acts on Install. OnInitDialog inserts both boxes' entries in the order of the frame's lists, so
// a language box index is also an index into m_Languages. A change of model goes through
// UpdateConnectionOptions, which puts the choice back to USB and shows or hides the other options.
// Install reads the checked radio into m_nOption and leaves the outcome in the frame's fields,
// which must be set before ShowPage hands over to the next page.
BEGIN_MESSAGE_MAP(CDlg_InstallForAll, CWizardPage)
ON_BN_CLICKED(IDC_IFA_INSTALL, &CDlg_InstallForAll::OnClickedInstall)
ON_CBN_SELCHANGE(IDC_IFA_MODEL, &CDlg_InstallForAll::OnModelChange)
ON_CBN_SELCHANGE(IDC_IFA_LANGUAGE, &CDlg_InstallForAll::OnLanguageChange)
ON_NOTIFY(NM_CLICK, IDC_IFA_BACK_LINK, &CDlg_InstallForAll::OnBackLink)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace {

// Each option: its radio, description and icon.
struct OptionControls {
  int radio, description, icon;
};
constexpr OptionControls kUsbOption{IDC_IFA_USB, 1034, 1036};
constexpr OptionControls kWiredOption{IDC_IFA_WIRED, 1033, 1037};
constexpr OptionControls kWirelessOption{IDC_IFA_WIRELESS, 1032, 1038};
constexpr OptionControls kOneClickWifiOption{IDC_IFA_ONE_CLICK_WIFI, 1043, 1044};

// The radios in the order of their group, by option value.
constexpr int kRadioOrder[] = {IDC_IFA_USB, IDC_IFA_ONE_CLICK_WIFI, IDC_IFA_WIRED, IDC_IFA_WIRELESS};

// Paired by index with kIconControls: bitmap 145 goes to control 1036, the USB option's icon, and
// 12010 to 1044, the one-click Wi-Fi icon.
constexpr UINT kIconBitmaps[] = {145, 144, 146, 12010};
constexpr int kIconControls[] = {1036, 1037, 1038, 1044};

}  // namespace

CDlg_InstallForAll::CDlg_InstallForAll(CDlg_MainManage* frame)
    : CWizardPage(IDD_INSTALL_FOR_ALL, frame, kConnectionPageKeys) {}

CDlg_InstallForAll::~CDlg_InstallForAll() = default;

void CDlg_InstallForAll::DoDataExchange(CDataExchange* dx) {
  CWizardPage::DoDataExchange(dx);
  // UpdateData comes through here again on each option refresh and each Install click, so the
  // controls are bound only while the language box has no window yet.
  if (!m_cmbLanguage.m_hWnd) {
    DDX_Control(dx, IDC_IFA_LANGUAGE, m_cmbLanguage);
    DDX_Control(dx, IDC_IFA_MODEL, m_cmbModel);
    const int descriptions[] = {1034, 1033, 1032}, labels[] = {1039, 1040, 1041};
    for (int i = 0; i < 3; ++i) {
      DDX_Control(dx, descriptions[i], m_stcDescriptions[i]);
      DDX_Control(dx, labels[i], m_stcLabels[i]);
    }
    DDX_Control(dx, IDC_IFA_INSTALL, m_btnInstall);
  }
  // The option radio group: its value is the index of the checked radio.
  if (dx->m_bSaveAndValidate) {
    // Stays -1 when no radio is checked; the switch in OnClickedInstall then ends in its default
    // case and opens no page.
    m_nOption = -1;
    for (int i = 0; i < 4; ++i)
      if (IsDlgButtonChecked(kRadioOrder[i]) == BST_CHECKED) m_nOption = i;
  } else {
    for (int i = 0; i < 4; ++i)
      CheckDlgButton(kRadioOrder[i], i == m_nOption ? BST_CHECKED : BST_UNCHECKED);
  }
}

BOOL CDlg_InstallForAll::OnInitDialog() {
  CWizardPage::OnInitDialog();
  HINSTANCE current = AfxGetResourceHandle();
  // The icons and button skins may live in a separate image module. It is current only up to the
  // restore below, so later resource loads use the earlier module again.
  if (m_pFrame->m_bUseImageDll && m_pFrame->m_hImageDll) AfxSetResourceHandle(m_pFrame->m_hImageDll);
  for (int i = 0; i < 4; ++i) {
    m_bmpIcons[i].LoadBitmap(kIconBitmaps[i]);
    // The picture control is only lent the bitmap handle, so the CBitmap stays a member and lives
    // as long as the page.
    if (CWnd* icon = GetDlgItem(kIconControls[i]))
      icon->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_bmpIcons[i].m_hObject));
  }
  m_btnInstall.SetSkinBitmaps(149, 150, 151, 152);
  AfxSetResourceHandle(current);

  m_brBackground.CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));

  OutputDebugStringW(m_pFrame->m_UiLanguage);
  // The first entry whose name equals the UI language wins. Without a match the index stays -1,
  // and SetCurSel(-1) leaves the box with no selection.
  m_nLanguageIndex = -1;
  for (size_t i = 0; i < m_pFrame->m_Languages.size(); ++i) {
    const LanguageEntry& l = m_pFrame->m_Languages[i];
    m_cmbLanguage.InsertString(static_cast<int>(i), l.displayName.c_str());
    if (m_nLanguageIndex < 0 && l.name == m_pFrame->m_UiLanguage) m_nLanguageIndex = static_cast<int>(i);
  }
  m_cmbLanguage.SetCurSel(m_nLanguageIndex);
  if (m_pFrame->m_bPackageInstalled) m_cmbLanguage.EnableWindow(FALSE);

  for (size_t i = 0; i < m_pFrame->m_PackageModels.size(); ++i)
    m_cmbModel.InsertString(static_cast<int>(i), m_pFrame->m_PackageModels[i].text);
  m_cmbModel.SetCurSel(0);
  m_nModelIndex = 0;

  m_pFrame->m_bPcOnWifi = m_pFrame->GetPcWifiProfileName().empty() ? 0 : 1;
  // Needs the model box filled and its first entry selected, since it reads the selected text.
  UpdateConnectionOptions();

  const ControlText texts[] = {
      {GetDlgItem(1039), 167}, {GetDlgItem(1040), 163},          {GetDlgItem(1041), 224},
      {GetDlgItem(IDC_IFA_USB), 225}, {GetDlgItem(1034), 226},   {GetDlgItem(IDC_IFA_WIRED), 227},
      {GetDlgItem(1033), 228}, {GetDlgItem(IDC_IFA_WIRELESS), 229}, {GetDlgItem(1032), 230},
      {GetDlgItem(IDC_IFA_INSTALL), 165}, {GetDlgItem(IDC_IFA_ONE_CLICK_WIFI), 254}, {GetDlgItem(1043), 253},
      {GetDlgItem(IDC_IFA_BACK_LINK), 333},
  };
  ApplyControlTexts(texts, static_cast<int>(std::size(texts)));
  return TRUE;
}

void CDlg_InstallForAll::UpdateConnectionOptions() {
  // USB is the one option shown for every model, so going back to it keeps the checked radio from
  // being one that is hidden below.
  m_nOption = kOptionUsb;
  WCHAR selected[256] = {};
  int index = m_cmbModel.GetCurSel();
  // An entry longer than the buffer cannot equal a model name (127 characters at most).
  if (index >= 0 && m_cmbModel.GetLBTextLen(index) < static_cast<int>(std::size(selected)))
    m_cmbModel.GetLBText(index, selected);
  bool wired = true, wireless = true;
  // The first entry of this name with attr 1, 2 or 4 decides; same-named entries with another attr
  // are passed over. With attr 3 first and attr 2 second, the second hides wireless and leaves USB
  // and wired. If none decides, both network options stay.
  for (const ModelEntry& m : m_pFrame->m_PackageModels) {
    if (wcscmp(m.text, selected) != 0) continue;
    if (wcscmp(m.attr, u"1") == 0) {
      wired = wireless = false;
    } else if (wcscmp(m.attr, u"2") == 0) {
      wireless = false;
    } else if (wcscmp(m.attr, u"4") == 0) {
      wired = false;
    } else {
      continue;
    }
    break;
  }
  auto show = [this](const OptionControls& o, bool visible) {
    for (int id : {o.radio, o.description, o.icon})
      if (CWnd* w = GetDlgItem(id)) w->ShowWindow(visible ? SW_SHOW : SW_HIDE);
  };
  show(kUsbOption, true);
  show(kWiredOption, wired);
  show(kWirelessOption, wireless);
  show(kOneClickWifiOption, false);
  // Carries m_nOption to the radios through the loading half of DoDataExchange.
  UpdateData(FALSE);
}

void CDlg_InstallForAll::SelectModelByName(LPCWSTR name) {
  if (!name) return;
  // SetCurSel from code sends no CBN_SELCHANGE, so OnModelChange does not run and the options are
  // refreshed here. A name without a match clears the selection and stores -1.
  m_nModelIndex = m_cmbModel.SetCurSel(m_cmbModel.FindString(-1, name));
  UpdateConnectionOptions();
}

void CDlg_InstallForAll::OnModelChange() {
  int index = m_cmbModel.GetCurSel();
  // Picking the same model again must not reach the refresh, which would throw away the user's
  // connection choice.
  if (index == m_nModelIndex) return;
  m_nModelIndex = index;
  UpdateConnectionOptions();
}

void CDlg_InstallForAll::OnLanguageChange() {
  int index = m_cmbLanguage.GetCurSel();
  // Only a real change to an existing entry may restart the installer.
  if (index == m_nLanguageIndex || index < 0 || static_cast<size_t>(index) >= m_pFrame->m_Languages.size()) return;
  m_nLanguageIndex = index;
  m_pFrame->RestartWithLanguage(m_pFrame->m_Languages[static_cast<size_t>(index)].name.c_str());
}

void CDlg_InstallForAll::OnBackLink(NMHDR*, LRESULT* result) {
  ShowWindow(SW_HIDE);
  m_pFrame->WizardState = kStateOneClick;
  m_pFrame->ShowPage(kStateOneClick);
  *result = 0;
}

HBRUSH CDlg_InstallForAll::OnCtlColor(CDC* dc, CWnd*, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_STATIC) dc->SetTextColor(RGB(0, 0, 0));
  return m_brBackground;
}

void CDlg_InstallForAll::OnClickedInstall() {
  UpdateData(TRUE);
  CDlg_MainManage& f = *m_pFrame;
  // Both flags are cleared on every press, so that an earlier press that agreed to install without
  // a printer does not affect this one.
  f.m_bWifiToolUsed = 0;
  f.m_bNoPrinterInstall = 0;
  WCHAR model[200] = {};
  m_cmbModel.GetWindowText(model, static_cast<int>(std::size(model)));
  StringCchCopyW(f.m_ModelKey, std::size(f.m_ModelKey), model);
  if (!f.CheckInstallPrerequisites()) return;
  WCHAR title[kUiTextWidth] = {};
  LoadUiText(156, title);
  f.m_bUsbPrinterFound = 0;
  std::vector<PrinterRecord> found;
  SearchUSBPrint(found, FALSE);
  switch (m_nOption) {
    case kOptionUsb: {
      const PrinterRecord* match = nullptr;
      for (const PrinterRecord& r : found)
        if (wcscmp(r.modelKey, f.m_ModelKey) == 0) {
          match = &r;
          break;
        }
      if (match) {
        // The match points into the local search result, so the record is copied to the frame
        // here. assign also drops earlier targets, leaving exactly one.
        f.m_UsbInstallTargets.assign(1, *match);
        ShowWindow(SW_HIDE);
        f.StopNetworkSearch();
        f.m_bUsbPrinterFound = 1;
      } else {
        WCHAR question[kUiTextWidth] = {};
        LoadUiText(197, question);
        // Any answer but Yes returns before the network search is stopped or the page hidden, so
        // the user can choose again.
        if (MessageBoxW(m_hWnd, question, title, MB_YESNO | f.BoxDirection()) != IDYES) return;
        f.StopNetworkSearch();
        f.m_bUsbPrinterFound = 0;
        // Read by the install thread, which the install page starts.
        f.m_bNoPrinterInstall = 1;
        ShowWindow(SW_HIDE);
      }
      // Both USB outcomes meet here; m_bUsbPrinterFound and m_bNoPrinterInstall tell them apart.
      f.ConnectionKind = kConnectionUsb;
      f.WizardState = kStateInstalling;
      f.ShowPage(kStateInstalling);
      break;
    }
    case kOptionWired:
      OutputDebugStringW(u"Checking the network");
      ShowWindow(SW_HIDE);
      f.StopNetworkSearch();
      f.ConnectionKind = kConnectionNetwork;
      f.WizardState = kStateNetSearch;
      f.ShowPage(kStateNetSearch);
      break;
    case kOptionWireless:
      ShowWindow(SW_HIDE);
      f.ConnectionKind = kConnectionNetwork;
      f.WizardState = kStateAskWifi;
      f.ShowPage(kStateAskWifi);
      break;
    default:
      break;
  }
}
