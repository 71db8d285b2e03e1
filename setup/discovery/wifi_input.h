// CDlg_WIFI_INPUT (dialog 203): the page on which the user types the
// wireless network a USB printer is to join (name, security mode, key), with
// a button that has the printer print its wireless information page. Its OK
// hands the settings to the Wi-Fi configuration progress page; a space cannot
// be typed into either field.
#pragma once

#include <afxwin.h>

#include <string>

#include "wizard_page.h"

constexpr UINT IDD_WIFI_INPUT = 203;
constexpr int IDC_WIFI_SSID = 1077;
constexpr int IDC_WIFI_KEY = 1078;
constexpr int IDC_WIFI_SSID_LABEL = 1079;
constexpr int IDC_WIFI_KEY_LABEL = 1080;
constexpr int IDC_WIFI_SHOW_KEY = 1085;
constexpr int IDC_WIFI_SECURITY = 1102;
constexpr int IDC_WIFI_SECURITY_LABEL = 1103;
constexpr int IDC_WIFI_STEP2 = 1076;
constexpr int IDC_WIFI_STEP1 = 1114;
constexpr int IDC_WIFI_PRINT_INFO = 1115;

// The security combo's entries.
enum WifiSecurityEntry { kEntryWpa = 0, kEntryWep = 1, kEntryNone = 2 };

// An SSID takes at most this many bytes in the system code page.
constexpr size_t kSsidBytes = 32;

// The one rule that enables OK: an SSID that is not blank and holds no NUL
// and, for WPA/WPA2, a key of 8 to 63 characters or of 64 hexadecimal
// digits; for WEP any key; for none no key (IsWifiKeyLengthValid). The key
// must reach the printer as it was typed (IsWifiKeyCarried): a WPA/WPA2
// passphrase of printable ASCII, a WEP key the ANSI code page holds.
bool WifiInputComplete(int entry, const std::u16string& ssid, const std::u16string& key);
// The security mode the tool is given for a combo entry: 3 WPA/WPA2, 1 WEP,
// 0 none (no entry chosen included).
int WifiSecurityOfEntry(int entry);
// The longest start of `ssid` whose UTF-8 octets, as the wireless tool
// sends the name, fit kSsidBytes.
std::u16string BoundSsid(const std::u16string& ssid);

class CDlg_WIFI_INPUT : public CWizardPage {
 public:
  explicit CDlg_WIFI_INPUT(CDlg_MainManage* frame);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

  // Empty fields, OK disabled, WPA/WPA2, the key masked and its controls shown.
  void ResetWifiInput();
  // Has the printer of the first Wi-Fi target print its wireless
  // information page over USB; message 359 when all three writes went,
  // else 358.
  void PrintWifiInfoPage();

  void OnSsidChange();
  void OnKeyChange();
  void OnSecurityChange();
  void OnShowKey();
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);

  CStatic m_stcStep2, m_stcStep1, m_stcSsidLabel, m_stcKeyLabel, m_stcSecurityLabel;
  CButton m_btnPrint;
  CEdit m_edtSsid;
  CEdit m_edtKey;
  CButton m_btnOk, m_btnCancel;
  CButton m_chkShowKey;
  CComboBox m_cmbSecurity;
  WCHAR m_KeyChar = 0;  // the key field's masking character

 private:
  std::u16string FieldText(CWnd& field) const;
  void UpdateOk();
  void ShowKeyControls(bool show);
  void ShowMessage(UINT textId);

  CBrush m_brPage, m_brEdit;
  DECLARE_MESSAGE_MAP()
};
