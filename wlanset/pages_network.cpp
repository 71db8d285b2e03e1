// The network list page (2) with its rows, sorting and the preselection of
// the computer's own network, and the manual entry page (5).
#include <strsafe.h>

#include "network_scan.h"
#include "pages.h"
#include "port_lookup.h"
#include "tool_state.h"
#include "ui_text.h"
#include "usb_config.h"
#include "wifi_key_text.h"
#include "wifi_profile.h"
#include "wifi_settings.h"

NetworkSortState g_NetworkSort;
CSSIDListDlg* g_ListPage = nullptr;

namespace {

constexpr int kIdList = 1000, kIdShowPassword = 1001, kIdSsid = 1002, kIdPassword = 1003, kIdSecurity = 1009,
              kIdPasswordLabel = 1025, kIdRefresh = 1023, kIdPrintInfo = 1039;
constexpr int kWepLimit = 26, kWpaLimit = 64;
// "The printer is unable to use the provided Wi-Fi credentials ..."
constexpr int kTextCredentialsRefused = 44;

std::u16string ItemText(HWND window, int id) {
  int n = ::GetWindowTextLengthW(::GetDlgItem(window, id));
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  ::GetDlgItemTextW(window, id, text.data(), n + 1);
  text.resize(static_cast<size_t>(n));
  return text;
}

int Selection(HWND window) {
  return static_cast<int>(::SendDlgItemMessageW(window, kIdSecurity, CB_GETCURSEL, 0, 0));
}

int ModeOfSelection(int selection) { return selection == 1 ? 1 : selection == 2 ? 3 : 0; }

// The security combo box: None, WEP, WPA/WPA2 with item data 0, 1, 2.
void FillSecurityCombo(HWND window) {
  HWND combo = ::GetDlgItem(window, kIdSecurity);
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < 3; ++i) {
    std::u16string text = GetUiText(32 + i);
    LRESULT at = ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), i);
  }
  ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

void ShowFields(HWND window, bool show) {
  for (int id : {kIdPasswordLabel, kIdPassword, kIdShowPassword}) ::ShowWindow(::GetDlgItem(window, id), show ? SW_SHOW : SW_HIDE);
}

void LimitPassword(HWND window) {
  ::SendDlgItemMessageW(window, kIdPassword, EM_LIMITTEXT, Selection(window) == 1 ? kWepLimit : kWpaLimit, 0);
}

void ApplyShowPassword(HWND window, WCHAR passwordChar, bool plain) {
  ::SendDlgItemMessageW(window, kIdPassword, EM_SETPASSWORDCHAR, plain ? 0 : passwordChar, 0);
  ::InvalidateRect(::GetDlgItem(window, kIdPassword), nullptr, TRUE);
}

int CALLBACK CompareNetworkRows(LPARAM a, LPARAM b, LPARAM) {
  auto* x = reinterpret_cast<const NetworkItemData*>(a);
  auto* y = reinterpret_cast<const NetworkItemData*>(b);
  int order = 0;
  if (g_NetworkSort.column == 2) {
    order = x->percent < y->percent ? -1 : x->percent > y->percent ? 1 : 0;
  } else {
    std::u16string tx = x->ssid, ty = y->ssid;
    if (g_NetworkSort.column == 1) {
      WCHAR bx[512], by[512];
      SecurityModeText(x->security, bx);
      SecurityModeText(y->security, by);
      tx = bx, ty = by;
    }
    int r = CompareStringOrdinal(tx.c_str(), static_cast<int>(tx.size()), ty.c_str(), static_cast<int>(ty.size()), TRUE);
    order = r == CSTR_LESS_THAN ? -1 : r == CSTR_GREATER_THAN ? 1 : 0;
  }
  return order * g_NetworkSort.direction;
}

}  // namespace

// ---- The list control and its rows ------------------------------------------------------

void CMyListCtrl::Clear() {
  if (m_hWnd) DeleteAllItems();
  for (NetworkItemData* item : m_items) delete item;
  m_items.clear();
}

NetworkItemData* CMyListCtrl::Add(const NetworkItemData& data) {
  if (m_items.size() % 10 == 0) m_items.reserve(m_items.size() + 10);
  m_items.push_back(new NetworkItemData(data));
  return m_items.back();
}

void AddNetworkRow(CMyListCtrl& list, const std::u16string& ssid, int security, int percent, int phyType) {
  NetworkItemData* data = list.Add(NetworkItemData{ssid, security, percent, phyType});
  int row = list.InsertItem(list.GetItemCount(), ssid.c_str());
  WCHAR text[512];
  SecurityModeText(security, text);
  list.SetItemText(row, 1, text);
  list.SetItemText(row, 2, SignalText(percent).c_str());
  if (BandColumnEnabled) list.SetItemText(row, 3, GetUiText(phyType == 8 ? 64 : 63).c_str());
  list.SetItemData(row, reinterpret_cast<DWORD_PTR>(data));
}

void FillNetworkList(CMyListCtrl& list) {
  list.Clear();
  if (!ScanNetworks()) return;
  for (const WlanBssEntry& e : g_NetworkList) {
    if (!e.ssid[0]) continue;
    AddNetworkRow(list, SsidToText(e.ssid), e.security, SignalPercent(e.rssi), e.phyType);
  }
}

void InitNetworkListColumns(CMyListCtrl& list) {
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  CRect client;
  list.GetClientRect(&client);
  int w = client.Width() - 20;
  list.InsertColumn(0, GetUiText(24).c_str(), LVCFMT_LEFT, w / 2);
  list.InsertColumn(1, GetUiText(70).c_str(), LVCFMT_LEFT, w / 4);
  list.InsertColumn(2, GetUiText(28).c_str(), LVCFMT_LEFT, w / 4);
  if (BandColumnEnabled) list.InsertColumn(3, GetUiText(65).c_str(), LVCFMT_LEFT, w / 4);
}

// ---- Page 2 -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSSIDListDlg, CWizardPage)
  ON_NOTIFY(LVN_ITEMCHANGED, kIdList, &CSSIDListDlg::OnItemChanged)
  ON_NOTIFY(LVN_COLUMNCLICK, kIdList, &CSSIDListDlg::OnColumnClick)
  ON_CBN_SELCHANGE(kIdSecurity, &CSSIDListDlg::OnSecurityChange)
  ON_EN_CHANGE(kIdSsid, &CSSIDListDlg::OnEditChange)
  ON_EN_CHANGE(kIdPassword, &CSSIDListDlg::OnEditChange)
  ON_BN_CLICKED(kIdShowPassword, &CSSIDListDlg::OnShowPassword)
  ON_BN_CLICKED(kIdRefresh, &CSSIDListDlg::OnRefresh)
END_MESSAGE_MAP()

void CSSIDListDlg::DoDataExchange(CDataExchange* dx) { DDX_Control(dx, kIdList, m_list); }

BOOL CSSIDListDlg::OnInitDialog() {
  CWizardPage::OnInitDialog();
  ::SendDlgItemMessageW(m_hWnd, kIdSsid, EM_LIMITTEXT, 32, 0);
  ::SendDlgItemMessageW(m_hWnd, kIdPassword, EM_LIMITTEXT, kWpaLimit, 0);
  InitNetworkListColumns(m_list);
  SetText(1027, 23);
  SetText(1029, 25);
  // The unnamed label before the combo box.
  ::SetWindowTextW(::GetWindow(Item(kIdSecurity), GW_HWNDPREV), GetUiText(69).c_str());
  SetText(kIdPasswordLabel, 29);
  SetText(kIdRefresh, 31);
  SetText(kIdShowPassword, 30);
  FillSecurityCombo(m_hWnd);
  ShowPasswordFields(false);
  ::EnableWindow(Item(kIdPassword), FALSE);
  ::EnableWindow(Item(kIdShowPassword), FALSE);
  m_passwordChar = static_cast<WCHAR>(::SendDlgItemMessageW(m_hWnd, kIdPassword, EM_GETPASSWORDCHAR, 0, 0));
  if (!m_passwordChar) m_passwordChar = u'*';
  g_ListPage = this;
  m_refreshBusy = false;
  return TRUE;
}

BOOL CSSIDListDlg::OnSetActive() {
  m_frame->ShowNavButtons(true, true, true, false);
  m_frame->EnableNavButtons(kNavBack | kNavNext);
  m_list.ShowWindow(SW_SHOW);
  m_list.SetFocus();
  UpdateNextButton();
  return TRUE;
}

void CSSIDListDlg::ShowPasswordFields(bool show) { ShowFields(m_hWnd, show); }

void CSSIDListDlg::SetPasswordLimit() { LimitPassword(m_hWnd); }

void CSSIDListDlg::UpdateNextButton() {
  bool ok = !ItemText(m_hWnd, kIdSsid).empty() && IsPasswordValid(Selection(m_hWnd), ItemText(m_hWnd, kIdPassword));
  ::EnableWindow(::GetDlgItem(m_frame->m_hWnd, kIdNext), ok);
}

void CSSIDListDlg::SortNow() { m_list.SortItems(CompareNetworkRows, 0); }

void CSSIDListDlg::RefreshNetworkList() {
  m_refreshBusy = true;
  ::EnableWindow(::GetDlgItem(m_frame->m_hWnd, kIdNext), FALSE);
  FillNetworkList(m_list);
  SortNow();
  PcNetworkMatch();
  g_ListNotEmpty = m_list.GetItemCount() > 0;
  m_refreshBusy = false;
}

void CSSIDListDlg::PcNetworkMatch() {
  PcNetwork = PcNetworkValues();
  m_ssidCopy.clear();
  m_keyCopy.clear();
  m_storedKeyShown = false;
  ::SetDlgItemTextW(m_hWnd, kIdPassword, u"");
  g_bProtectPassword = false;
  std::u16string profile = GetCurProfileName();
  if (profile.empty()) return;
  std::u16string xml = GetProfileXml(profile);
  std::u16string key = GetProfileKey(xml);
  std::u16string ssid = GetProfileSsid(xml);
  for (auto& c : xml) c = 0;
  std::u16string name = ssid.empty() ? profile : ssid;
  int found = -1;
  for (int row = 0; row < m_list.GetItemCount() && found < 0; ++row) {
    std::u16string text = m_list.GetItemText(row, 0).GetString();
    if (text.size() > 32) text.resize(32);
    if (text == name) found = row;
  }
  if (found < 0) return;
  m_list.SetItemState(found, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_list.EnsureVisible(found, FALSE);
  m_ssidCopy = m_list.GetItemText(found, 0).GetString();
  m_keyCopy = key;
  PcNetwork.found = 1;
  PcNetwork.ssid = m_ssidCopy;
  PcNetwork.key = key;
  if (g_bProtectPassword) PcNetwork.found = 0;
  std::u16string security = m_list.GetItemText(found, 1).GetString();
  PcNetwork.mode = security == u"WEP" ? 1 : security == u"WPA/WPA2" ? 3 : 0;
  if (BandColumnEnabled) PcNetwork.band = m_list.GetItemText(found, 3).GetString();
  FillNetworkListRow(found);
}

void CSSIDListDlg::FillNetworkListRow(int row) {
  std::u16string ssid = m_list.GetItemText(row, 0).GetString();
  std::u16string security = m_list.GetItemText(row, 1).GetString();
  HWND combo = Item(kIdSecurity);
  LRESULT match = ::SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(security.c_str()));
  if (match != CB_ERR) ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(match), 0);
  bool secured = Selection(m_hWnd) > 0;
  ShowPasswordFields(secured);
  ::EnableWindow(Item(kIdPassword), secured);
  ::EnableWindow(Item(kIdShowPassword), secured);
  SetPasswordLimit();
  ::SetDlgItemTextW(m_hWnd, kIdSsid, ssid.c_str());
  bool stored = !m_ssidCopy.empty() && ssid == m_ssidCopy && !m_keyCopy.empty();
  // The computer's stored key goes in hidden; it is never shown in plain text.
  ::CheckDlgButton(m_hWnd, kIdShowPassword, BST_UNCHECKED);
  ApplyShowPassword(m_hWnd, m_passwordChar, false);
  ::SetDlgItemTextW(m_hWnd, kIdPassword, stored ? m_keyCopy.c_str() : u"");
  m_storedKeyShown = stored;
  if (BandColumnEnabled) m_band = m_list.GetItemText(row, 3).GetString();
}

void CSSIDListDlg::OnItemChanged(NMHDR* header, LRESULT* result) {
  auto* change = reinterpret_cast<NMLISTVIEW*>(header);
  *result = 0;
  if (!(change->uChanged & LVIF_STATE)) return;
  bool nowSelected = (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED);
  bool lost = !(change->uNewState & LVIS_SELECTED) && (change->uOldState & LVIS_SELECTED);
  if (!nowSelected && !lost) return;
  if (change->iItem < 0) return;
  FillNetworkListRow(change->iItem);
  UpdateNextButton();
}

void CSSIDListDlg::OnColumnClick(NMHDR* header, LRESULT* result) {
  int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
  if (column == g_NetworkSort.lastClicked) {
    g_NetworkSort.direction = -g_NetworkSort.direction;
  } else {
    g_NetworkSort.column = column;
    g_NetworkSort.direction = 1;
  }
  g_NetworkSort.lastClicked = column;
  SortNow();
  *result = 0;
}

void CSSIDListDlg::OnSecurityChange() {
  bool secured = Selection(m_hWnd) > 0;
  ShowPasswordFields(secured);
  ::EnableWindow(Item(kIdPassword), secured);
  ::EnableWindow(Item(kIdShowPassword), secured);
  UpdateNextButton();
  SetPasswordLimit();
  ::SetFocus(Item(kIdPassword));
}

void CSSIDListDlg::OnEditChange() {
  if (m_storedKeyShown && ItemText(m_hWnd, kIdPassword) != m_keyCopy) m_storedKeyShown = false;
  UpdateNextButton();
}

void CSSIDListDlg::OnShowPassword() {
  bool plain = ::IsDlgButtonChecked(m_hWnd, kIdShowPassword) == BST_CHECKED;
  if (plain && m_storedKeyShown) {
    ::CheckDlgButton(m_hWnd, kIdShowPassword, BST_UNCHECKED);
    plain = false;
  }
  ApplyShowPassword(m_hWnd, m_passwordChar, plain);
}

void CSSIDListDlg::OnRefresh() {
  if (!m_refreshBusy) RefreshNetworkList();
}

void RefuseCredentials(const CWizardPage& page, int field) {
  CMyWizard* frame = page.Frame();
  ShowLocalizedMessage(MB_OK, frame ? frame->m_hWnd : page.m_hWnd, kTextCredentialsRefused);
  ::SetFocus(::GetDlgItem(page.m_hWnd, field));
}

namespace {

// A name the printer's field cannot carry (a typed one of more than 32
// octets) and, when the mode takes one, a key that no network holds (a
// control character, half a surrogate pair) or that the printer's record
// would not carry as typed (a WPA/WPA2 passphrase beyond printable ASCII, a
// WEP key the ANSI code page lacks or cuts) are refused here, before
// anything is sent.
bool CredentialsFitOrSaySo(const CWizardPage& page) {
  std::string octets;
  if (!SsidFieldOctets(ItemText(page.m_hWnd, kIdSsid), &octets)) {
    RefuseCredentials(page, kIdSsid);
    return false;
  }
  if (!IsWifiKeyCarried(ModeOfSelection(Selection(page.m_hWnd)), ItemText(page.m_hWnd, kIdPassword))) {
    RefuseCredentials(page, kIdPassword);
    return false;
  }
  return true;
}

}  // namespace

LRESULT CSSIDListDlg::OnWizardNext() {
  if (!CredentialsFitOrSaySo(*this)) return kPageList;
  WifiSettings& settings = GetWifiSettings();
  settings.SetSsid(ItemText(m_hWnd, kIdSsid));
  settings.SetPassword(ItemText(m_hWnd, kIdPassword));
  settings.mode = ModeOfSelection(Selection(m_hWnd));
  settings.SetBand(m_band);
  return kPageProgress;
}

LRESULT CSSIDListDlg::OnWizardBack() { return PcNetwork.found ? kPageUseCurrent : kPageAskUsb; }

// ---- Page 5 -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSSIDDetailDlg, CWizardPage)
  ON_CBN_SELCHANGE(kIdSecurity, &CSSIDDetailDlg::OnSecurityChange)
  ON_EN_CHANGE(kIdSsid, &CSSIDDetailDlg::OnEditChange)
  ON_EN_CHANGE(kIdPassword, &CSSIDDetailDlg::OnEditChange)
  ON_BN_CLICKED(kIdShowPassword, &CSSIDDetailDlg::OnShowPassword)
  ON_BN_CLICKED(kIdPrintInfo, &CSSIDDetailDlg::OnPrintInfoPage)
END_MESSAGE_MAP()

BOOL CSSIDDetailDlg::OnInitDialog() {
  CWizardPage::OnInitDialog();
  ::SendDlgItemMessageW(m_hWnd, kIdSsid, EM_LIMITTEXT, 32, 0);
  ::SendDlgItemMessageW(m_hWnd, kIdPassword, EM_LIMITTEXT, kWpaLimit, 0);
  FillSecurityCombo(m_hWnd);
  m_passwordChar = static_cast<WCHAR>(::SendDlgItemMessageW(m_hWnd, kIdPassword, EM_GETPASSWORDCHAR, 0, 0));
  if (!m_passwordChar) m_passwordChar = u'*';
  ::SetFocus(Item(kIdPassword));
  SetText(1033, 67);
  SetText(1036, 68);
  SetText(1035, 69);
  SetText(1034, 25);
  SetText(kIdPasswordLabel, 29);
  SetText(kIdShowPassword, 30);
  SetText(kIdPrintInfo, 50);
  // The Italian label needs a wider button: its place in pixels at 96 dots
  // per inch, grown with the screen's resolution as the dialog units grow,
  // so that it stays below the first line's text.
  if (UiLanguageIndex == 9) {
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    auto scaled = [dpi](int v) { return ::MulDiv(v, dpi, 96); };
    ::MoveWindow(Item(kIdPrintInfo), scaled(252), scaled(65), scaled(400), scaled(23), TRUE);
  }
  return TRUE;
}

BOOL CSSIDDetailDlg::OnSetActive() {
  m_frame->ShowNavButtons(true, true, true, false);
  m_frame->EnableNavButtons(kNavBack | kNavNext);
  ShowFields(m_hWnd, Selection(m_hWnd) > 0);
  UpdateNextButton();
  LimitPassword(m_hWnd);
  SetFocus();
  return TRUE;
}

void CSSIDDetailDlg::UpdateNextButton() {
  bool ok = !ItemText(m_hWnd, kIdSsid).empty() && IsPasswordValid(Selection(m_hWnd), ItemText(m_hWnd, kIdPassword));
  ::EnableWindow(::GetDlgItem(m_frame->m_hWnd, kIdNext), ok);
}

void CSSIDDetailDlg::OnSecurityChange() {
  ShowFields(m_hWnd, Selection(m_hWnd) > 0);
  ::SetDlgItemTextW(m_hWnd, kIdPassword, u"");
  UpdateNextButton();
  LimitPassword(m_hWnd);
  ::SetFocus(Item(kIdPassword));
}

void CSSIDDetailDlg::OnEditChange() { UpdateNextButton(); }

void CSSIDDetailDlg::OnShowPassword() {
  ApplyShowPassword(m_hWnd, m_passwordChar, ::IsDlgButtonChecked(m_hWnd, kIdShowPassword) == BST_CHECKED);
}

void CSSIDDetailDlg::OnPrintInfoPage() {
  HWND owner = m_frame ? m_frame->m_hWnd : m_hWnd;
  if (!IsCurrentPrinterIdle()) {
    ShowLocalizedMessage(MB_OK, owner, 52);
    return;
  }
  const WCHAR* port = bIPPFalg ? GetPrinterPortName_IPP() : GetPrinterPortName();
  if (!port || !port[0]) {
    ShowLocalizedMessage(MB_OK, owner, 43);
    return;
  }
  if (PrintWifiCfgInfo(port)) ShowLocalizedMessage(MB_OK, owner, 71);
}

LRESULT CSSIDDetailDlg::OnWizardNext() {
  if (!CredentialsFitOrSaySo(*this)) return kPageManual;
  WifiSettings& settings = GetWifiSettings();
  settings.SetSsid(ItemText(m_hWnd, kIdSsid));
  settings.SetPassword(ItemText(m_hWnd, kIdPassword));
  settings.mode = ModeOfSelection(Selection(m_hWnd));
  return kPageProgress;
}
