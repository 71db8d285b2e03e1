// The Wi-Fi input page: the fields and their one OK rule, the hand-over of
// the typed network to the progress page, and the printer's wireless
// information page.
#include "wifi_input.h"

#include <strsafe.h>

#include <cwctype>

#include "acl_command.h"
#include "main_manage.h"
#include "ui_text.h"
#include "usb_device_path.h"
#include "wifi_key_text.h"

BEGIN_MESSAGE_MAP(CDlg_WIFI_INPUT, CWizardPage)
ON_EN_CHANGE(IDC_WIFI_SSID, &CDlg_WIFI_INPUT::OnSsidChange)
ON_EN_CHANGE(IDC_WIFI_KEY, &CDlg_WIFI_INPUT::OnKeyChange)
ON_CBN_SELCHANGE(IDC_WIFI_SECURITY, &CDlg_WIFI_INPUT::OnSecurityChange)
ON_BN_CLICKED(IDC_WIFI_SHOW_KEY, &CDlg_WIFI_INPUT::OnShowKey)
ON_BN_CLICKED(IDC_WIFI_PRINT_INFO, &CDlg_WIFI_INPUT::PrintWifiInfoPage)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace {

constexpr int kSsidChars = 32;
constexpr int kWpaKeyChars = 64;
constexpr int kWepKeyChars = 26;
constexpr size_t kModelKeyChars = 199;

bool Blank(const std::u16string& text) {
  for (char16_t c : text)
    if (!std::iswspace(static_cast<wint_t>(c))) return false;
  return true;
}

// The octets of the name as the network and the printer are given it: UTF-8.
int NameOctets(const std::u16string& text) {
  if (text.empty()) return 0;
  return WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
}

}  // namespace

bool WifiInputComplete(int entry, const std::u16string& ssid, const std::u16string& key) {
  // A NUL would end the name early on the tool's command line and in the
  // printer's field: the tool refuses such a name, and so does this page.
  if (Blank(ssid) || ssid.find(u'\0') != std::u16string::npos) return false;
  const int mode = WifiSecurityOfEntry(entry);
  return IsWifiKeyLengthValid(mode, key) && IsWifiKeyCarried(mode, key);
}

int WifiSecurityOfEntry(int entry) {
  switch (entry) {
    case kEntryWpa:
      return kWifiModeWpa;
    case kEntryWep:
      return kWifiModeWep;
    default:
      return 0;
  }
}

std::u16string BoundSsid(const std::u16string& ssid) {
  std::u16string bounded = ssid;
  while (!bounded.empty() && NameOctets(bounded) > static_cast<int>(kSsidBytes)) {
    bounded.pop_back();
    // A character outside the basic plane goes whole.
    if (!bounded.empty() && bounded.back() >= 0xD800 && bounded.back() < 0xDC00) bounded.pop_back();
  }
  return bounded;
}

CDlg_WIFI_INPUT::CDlg_WIFI_INPUT(CDlg_MainManage* frame) : CWizardPage(IDD_WIFI_INPUT, frame, {3, 32}) {}

void CDlg_WIFI_INPUT::DoDataExchange(CDataExchange* dx) {
  CWizardPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_WIFI_STEP2, m_stcStep2);
  DDX_Control(dx, IDC_WIFI_STEP1, m_stcStep1);
  DDX_Control(dx, IDC_WIFI_SSID_LABEL, m_stcSsidLabel);
  DDX_Control(dx, IDC_WIFI_KEY_LABEL, m_stcKeyLabel);
  DDX_Control(dx, IDC_WIFI_SECURITY_LABEL, m_stcSecurityLabel);
  DDX_Control(dx, IDC_WIFI_PRINT_INFO, m_btnPrint);
  DDX_Control(dx, IDC_WIFI_SSID, m_edtSsid);
  DDX_Control(dx, IDC_WIFI_KEY, m_edtKey);
  DDX_Control(dx, IDOK, m_btnOk);
  DDX_Control(dx, IDCANCEL, m_btnCancel);
  DDX_Control(dx, IDC_WIFI_SHOW_KEY, m_chkShowKey);
  DDX_Control(dx, IDC_WIFI_SECURITY, m_cmbSecurity);
}

BOOL CDlg_WIFI_INPUT::OnInitDialog() {
  CWizardPage::OnInitDialog();
  AfxSetResourceHandle(m_pFrame->m_hLanguageDll);
  const ControlText texts[] = {
      {this, 156},           {&m_stcStep2, 325},         {&m_stcSsidLabel, 326}, {&m_stcKeyLabel, 327},
      {&m_btnOk, 238},       {&m_btnCancel, 237},        {&m_chkShowKey, 365},   {&m_stcSecurityLabel, 338},
      {&m_stcStep1, 356},    {&m_btnPrint, 357},
  };
  ApplyControlTexts(texts, static_cast<int>(std::size(texts)));
  m_brPage.CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  m_brEdit.CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));

  const UINT entries[] = {341, 340, 339};
  for (int i = 0; i < 3; ++i) {
    WCHAR text[kUiTextWidth] = {};
    LoadUiText(entries[i], text);
    m_cmbSecurity.InsertString(i, text);
  }
  m_cmbSecurity.SetCurSel(kEntryWpa);
  m_edtKey.SetLimitText(kWpaKeyChars);
  ShowKeyControls(true);

  m_edtSsid.SetWindowText(u"");
  m_edtKey.SetWindowText(u"");
  m_btnOk.EnableWindow(FALSE);
  m_KeyChar = static_cast<WCHAR>(m_edtKey.SendMessage(EM_GETPASSWORDCHAR));
  m_edtSsid.SetLimitText(kSsidChars);
  return TRUE;
}

std::u16string CDlg_WIFI_INPUT::FieldText(CWnd& field) const {
  CString text;
  field.GetWindowText(text);
  // The whole text: a NUL in it is refused by OK's rule, never cut at.
  return std::u16string(static_cast<LPCWSTR>(text), static_cast<size_t>(text.GetLength()));
}

void CDlg_WIFI_INPUT::UpdateOk() {
  if (!m_btnOk.m_hWnd) return;
  const bool complete = WifiInputComplete(m_cmbSecurity.GetCurSel(), FieldText(m_edtSsid), FieldText(m_edtKey));
  m_btnOk.EnableWindow(complete ? TRUE : FALSE);
}

void CDlg_WIFI_INPUT::ShowKeyControls(bool show) {
  for (CWnd* w : {static_cast<CWnd*>(&m_stcKeyLabel), static_cast<CWnd*>(&m_edtKey), static_cast<CWnd*>(&m_chkShowKey)})
    w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CDlg_WIFI_INPUT::ResetWifiInput() {
  if (!m_hWnd) return;
  m_cmbSecurity.SetCurSel(kEntryWpa);
  m_edtKey.SetLimitText(kWpaKeyChars);
  m_edtSsid.SetWindowText(u"");
  m_edtKey.SetWindowText(u"");
  m_btnOk.EnableWindow(FALSE);
  m_chkShowKey.SetCheck(BST_UNCHECKED);
  ShowKeyControls(true);
  m_edtKey.SetPasswordChar(m_KeyChar);
  m_edtKey.Invalidate();
}

void CDlg_WIFI_INPUT::OnSsidChange() {
  // The printer takes at most 32 bytes of name: a text that would need more
  // is cut back to the characters that fit.
  const std::u16string text = FieldText(m_edtSsid);
  const std::u16string bounded = BoundSsid(text);
  if (bounded != text) {
    m_edtSsid.SetWindowText(bounded.c_str());
    m_edtSsid.SetSel(static_cast<int>(bounded.size()), static_cast<int>(bounded.size()));
    return;  // the change that setting the text makes runs the rule
  }
  UpdateOk();
}

void CDlg_WIFI_INPUT::OnKeyChange() { UpdateOk(); }

void CDlg_WIFI_INPUT::OnSecurityChange() {
  m_edtKey.SetWindowText(u"");
  const int entry = m_cmbSecurity.GetCurSel();
  m_edtKey.SetLimitText(entry == kEntryWep ? kWepKeyChars : kWpaKeyChars);
  ShowKeyControls(entry != kEntryNone);
  UpdateOk();
}

void CDlg_WIFI_INPUT::OnShowKey() {
  m_edtKey.SetPasswordChar(m_chkShowKey.GetCheck() == BST_CHECKED ? 0 : m_KeyChar);
  m_edtKey.Invalidate();
}

void CDlg_WIFI_INPUT::OnOK() {
  CDlg_MainManage& f = *m_pFrame;
  // What OK's rule refuses is not taken, however OK came.
  if (!WifiInputComplete(m_cmbSecurity.GetCurSel(), FieldText(m_edtSsid), FieldText(m_edtKey))) return;
  f.StopNetworkSearch();
  if (!f.m_WifiTargets.empty())
    StringCchCopyNW(f.m_ModelKey, std::size(f.m_ModelKey), f.m_WifiTargets.front().modelKey, kModelKeyChars);
  f.m_WifiSecurity = WifiSecurityOfEntry(m_cmbSecurity.GetCurSel());
  f.m_WifiSsid = BoundSsid(FieldText(m_edtSsid));
  f.m_WifiPassword = FieldText(m_edtKey);
  WCHAR line[128];
  StringCchPrintfW(line, std::size(line), u"Input Wifi Ssid:%s", f.m_WifiSsid.c_str());
  OutputDebugStringW(line);
  StringCchPrintfW(line, std::size(line), u"Input Wifi Mode:%d", f.m_WifiSecurity);
  OutputDebugStringW(line);
  f.m_WifiSetupMode = 2;
  ShowWindow(SW_HIDE);
  f.WizardState = kStateWifiProgress;
  f.ShowPage(kStateWifiProgress);
  CWizardPage::OnOK();
}

void CDlg_WIFI_INPUT::OnCancel() {
  CDlg_MainManage& f = *m_pFrame;
  ShowWindow(SW_HIDE);
  f.m_WifiSsid.clear();
  f.m_WifiPassword.clear();
  f.WizardState = kStateOneClick;
  f.ShowPage(kStateOneClick);
}

void CDlg_WIFI_INPUT::ShowMessage(UINT textId) {
  WCHAR text[kUiTextWidth] = {};
  LoadUiText(textId, text);
  MessageBoxW(m_hWnd, text, u"", MB_OK | m_pFrame->BoxDirection());
}

void CDlg_WIFI_INPUT::PrintWifiInfoPage() {
  const CDlg_MainManage& f = *m_pFrame;
  if (f.m_WifiTargets.empty()) return;
  const WCHAR* port = f.m_WifiTargets.front().portName;
  if (!port[0]) return;
  if (wcsncmp(port, u"USB", 3) != 0) {
    ShowMessage(358);
    return;
  }
  WCHAR path[MAX_PATH] = {};
  WCHAR line[MAX_PATH + 64];
  if (GetPrinterDeviceName_IPP(port, path)) {
    StringCchPrintfW(line, std::size(line), u"%sGetPrinterDeviceName_IPP achPrintDeviceName-------->", path);
  } else {
    GetPrinterDeviceName(port, path);
    StringCchPrintfW(line, std::size(line), u"%sachPrintDeviceName-------->", path);
  }
  OutputDebugStringW(line);
  HANDLE device = path[0] ? CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                          : INVALID_HANDLE_VALUE;
  if (device == INVALID_HANDLE_VALUE) {
    ShowMessage(358);
    return;
  }
  // The frame in three writes: exit sequence with the language line, the
  // command block, the exit sequence.
  const std::vector<BYTE> frame = BuildAclFrame(kAclPrintWifiPage, 0x0002);
  const size_t head = frame.size() - sizeof(AclCommandBlock) - 9;
  const size_t pieces[] = {head, sizeof(AclCommandBlock), 9};
  bool sent = true;
  size_t offset = 0;
  for (size_t size : pieces) {
    DWORD written = 0;
    if (!WriteFile(device, frame.data() + offset, static_cast<DWORD>(size), &written, nullptr) || written != size) {
      sent = false;
      break;
    }
    offset += size;
  }
  CloseHandle(device);
  // The printer was told only when every piece went.
  ShowMessage(sent ? 359 : 358);
}

HBRUSH CDlg_WIFI_INPUT::OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_DLG) {
    dc->SetTextColor(RGB(0, 0, 0));
    return m_brPage;
  }
  if (control && (control->m_hWnd == m_edtSsid.m_hWnd || control->m_hWnd == m_edtKey.m_hWnd)) {
    dc->SetBkColor(RGB(0xFF, 0xFF, 0xFF));
    return m_brEdit;
  }
  return m_brPage;
}
