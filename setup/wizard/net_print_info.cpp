// The network printer page: the list of finds and the typed address, their
// check, the targets Next makes, and the refresh popup with its search
// thread.
#include "net_print_info.h"

#include <strsafe.h>

#include <regex>
#include <string>

#include "address_check.h"
#include "address_search.h"
#include "main_manage.h"
#include "net_printer_rows.h"
#include "printer_names.h"
#include "ui_text.h"

// Turns found printers or one typed address into the frame's install targets. Finds live in the
// frame's m_AddrSearchResults, which the refresh popup's thread fills and the page copies into its
// list in the same order, so a row number is also an index into the finds. Next is enabled only
// for a checked row or an accepted address, depending on m_nInputMode. OnNext then replaces
// m_NetInstallTargets before it shows the installing page. The popup is modal and joins its thread
// before it closes, so the page does not read the finds while they are being filled.
BEGIN_MESSAGE_MAP(CDlg_Fresh, CDialog)
ON_MESSAGE(WM_REFRESH_DONE, &CDlg_Fresh::OnRefreshDone)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDlg_NetPrintInfo, CWizardPage)
ON_WM_SHOWWINDOW()
ON_BN_CLICKED(IDC_NPI_LIST_MODE, &CDlg_NetPrintInfo::UpdateInputMode)
ON_BN_CLICKED(IDC_NPI_ADDRESS_MODE, &CDlg_NetPrintInfo::UpdateInputMode)
ON_EN_CHANGE(IDC_NPI_ADDRESS, &CDlg_NetPrintInfo::ValidateNetPrinterInput)
ON_BN_CLICKED(IDC_NPI_REFRESH, &CDlg_NetPrintInfo::OnRefresh)
ON_BN_CLICKED(IDC_NPI_NEXT, &CDlg_NetPrintInfo::OnNext)
ON_BN_CLICKED(IDC_NPI_BACK, &CDlg_NetPrintInfo::OnBack)
ON_BN_CLICKED(IDC_NPI_EXIT, &CDlg_NetPrintInfo::OnExit)
ON_NOTIFY(NM_CUSTOMDRAW, IDC_NPI_LIST, &CDlg_NetPrintInfo::OnListCustomDraw)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace {

const std::regex& Ipv4Pattern() {
  static const std::regex p(R"(^([1-9]|[1-9]\d|1\d{2}|2[0-4]\d|25[0-5])(\.(\d|[1-9]\d|1\d{2}|2[0-4]\d|25[0-5])){3}$)");
  return p;
}
// One character plus up to 14 more gives the limit of 15. A dot does not match, so a full domain
// name is not taken here.
const std::regex& HostPattern() {
  static const std::regex p(R"(^[a-zA-Z0-9-]{1}([a-zA-Z0-9-]){0,14}$)");
  return p;
}
// Covers the same 1 to 15 characters as the host pattern, so every all-digit text that one would
// match is caught.
const std::regex& DigitsPattern() {
  static const std::regex p(R"(^[0-9]{1,15}$)");
  return p;
}

}  // namespace

bool NetPrinterInputAccepted(const WCHAR* text) {
  // The install makes a port only for an address its rule takes; the
  // page's shapes narrow that rule and never widen it.
  if (!IsPrinterAddressText(text)) return false;
  // The three patterns are of ASCII only: a text with any other character
  // can only be an IPv6 address.
  std::string ascii;
  // Stays true only if the whole text was copied to ascii. When it turns false, ascii holds just
  // the part before the odd character and must not be matched.
  bool plain = true;
  for (const WCHAR* p = text; *p; ++p) {
    if (*p > 0x7F || *p == '\n' || *p == '\r') {
      plain = false;
      break;
    }
    ascii.push_back(static_cast<char>(*p));
  }
  if (plain) {
    // These two refusals have to come before the matches: the host pattern would take 12345, and
    // the IPv4 pattern would take 255.255.255.255.
    if (std::regex_match(ascii, DigitsPattern())) return false;
    if (ascii == "255.255.255.255") return false;
    if (std::regex_match(ascii, Ipv4Pattern())) return true;
    if (std::regex_match(ascii, HostPattern())) return true;
  }
  return ValidateIpAddress(text) == 1;
}

// ---- Refresh popup -----------------------------------------------------------------

CDlg_Fresh::CDlg_Fresh(CDlg_MainManage* frame) : CDialog(IDD_FRESH, frame), m_pTarget(frame) {}

// The thread works on this object, so destruction waits for it. After a normal refresh the handle
// is already null and nothing is left to do.
CDlg_Fresh::~CDlg_Fresh() {
  if (m_hThread) {
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
  }
}

BOOL CDlg_Fresh::OnInitDialog() {
  CDialog::OnInitDialog();
  DWORD id = 0;
  // Started after the base call, when the window exists, because the thread posts its final
  // message to m_hWnd.
  m_hThread = CreateThread(nullptr, 0, RefreshThread, this, 0, &id);
  // Without its thread the popup would never end: it ends at once.
  if (!m_hThread) EndDialog(IDOK);
  return TRUE;
}

BOOL CDlg_Fresh::PreTranslateMessage(MSG* msg) {
  static const std::vector<WPARAM> keys = kSharedPageKeys;
  // The filter runs first, so a key it takes never reaches CDialog, which would turn Enter or Esc
  // into closing the popup.
  return PageKeyFilter(msg, keys) || CDialog::PreTranslateMessage(msg);
}

DWORD WINAPI CDlg_Fresh::RefreshThread(LPVOID argument) {
  auto* popup = static_cast<CDlg_Fresh*>(argument);
  // The message below is posted, not sent. OnRefreshDone waits for this thread to end, so a sent
  // message would leave each side waiting for the other.
  SearchNetPrintersByPing(popup->m_pTarget);
  ::PostMessageW(popup->m_hWnd, WM_REFRESH_DONE, 0, 0);
  return 0;
}

LRESULT CDlg_Fresh::OnRefreshDone(WPARAM, LPARAM) {
  if (m_hThread) {
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    // The popup object is reused for every refresh. Clearing the handle keeps the destructor from
    // waiting on a closed one.
    m_hThread = nullptr;
  }
  OnOK();
  return 0;
}

// ---- Network printer page ----------------------------------------------------------

CDlg_NetPrintInfo::CDlg_NetPrintInfo(CDlg_MainManage* frame)
    : CWizardPage(IDD_NET_PRINT_INFO, frame, {3, 32, 37, 38, 39, 40}), m_dlgFresh(frame) {}

// The radio pair is exchanged as an index, 0 for the list and 1 for the address. Any
// UpdateData(TRUE) therefore overwrites m_nInputMode and m_bByHostName with what the controls
// show.
void CDlg_NetPrintInfo::DoDataExchange(CDataExchange* dx) {
  CWizardPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_NPI_LIST, m_lstPrinters);
  DDX_Control(dx, IDC_NPI_REFRESH, m_btnRefresh);
  DDX_Control(dx, IDC_NPI_NEXT, m_btnNext);
  DDX_Control(dx, IDC_NPI_BACK, m_btnBack);
  DDX_Control(dx, IDC_NPI_EXIT, m_btnExit);
  DDX_Control(dx, IDC_NPI_BY_HOST, m_chkByHostName);
  DDX_Control(dx, IDC_NPI_ADDRESS, m_edtAddress);
  DDX_Radio(dx, IDC_NPI_LIST_MODE, m_nInputMode);
  DDX_Check(dx, IDC_NPI_BY_HOST, m_bByHostName);
}

BOOL CDlg_NetPrintInfo::OnInitDialog() {
  CWizardPage::OnInitDialog();
  m_brBackground.CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  // The resource handle is shared by the whole module, so it points at the images only while the
  // button bitmaps are loaded. The texts below need the language module back.
  if (m_pFrame->m_bUseImageDll && m_pFrame->m_hImageDll) AfxSetResourceHandle(m_pFrame->m_hImageDll);
  for (CxSkinButton* b : {&m_btnRefresh, &m_btnNext, &m_btnBack, &m_btnExit}) b->SetSkinBitmaps(149, 150, 151, 152);
  // The language module again, or the program itself when none is loaded.
  AfxSetResourceHandle(m_pFrame->m_hLanguageDll);
  const ControlText texts[] = {
      {GetDlgItem(IDC_NPI_LIST_MODE), 189}, {GetDlgItem(IDC_NPI_ADDRESS_MODE), 190}, {&m_btnRefresh, 191},
      {&m_btnBack, 159},                    {&m_btnNext, 158},                       {&m_btnExit, 160},
      {&m_chkByHostName, 246},
  };
  ApplyControlTexts(texts, static_cast<int>(std::size(texts)));
  const struct {
    UINT text;
    int width;
  } columns[] = {{194, 220}, {195, 110}, {245, 95}};
  for (int i = 0; i < 3; ++i) {
    // Headings are plain strings, without the headline.
    WCHAR heading[kUiTextWidth] = {};
    ::LoadStringW(AfxGetResourceHandle(), columns[i].text, heading, static_cast<int>(kUiTextWidth));
    m_lstPrinters.InsertColumn(i, heading, LVCFMT_LEFT, columns[i].width);
  }
  m_lstPrinters.InitLinkList();
  // Set once the columns and list are ready; until then OnListCustomDraw leaves the list alone.
  m_bInitialised = 1;
  return TRUE;
}

void CDlg_NetPrintInfo::OnShowWindow(BOOL show, UINT status) {
  CWizardPage::OnShowWindow(show, status);
  if (!show) return;
  m_nInputMode = 0;
  // Writes the list mode to the radio buttons before UpdateInputMode reads them back; without this
  // the mode of the last visit would return.
  UpdateData(FALSE);
  FillFoundPrinterList();
  UpdateInputMode();
  m_edtAddress.SetWindowText(u"");
  m_bInitialised = 1;
}

// Rebuilds the rows from the frame's finds and checks the first one, so Next works at once. The
// by-host box follows the first find alone.
void CDlg_NetPrintInfo::FillFoundPrinterList() {
  m_lstPrinters.DeleteAllItems();
  const std::vector<NetPrintInfo>& finds = m_pFrame->m_AddrSearchResults;
  for (size_t i = 0; i < finds.size(); ++i) InsertNetPrinterRow(m_lstPrinters, static_cast<int>(i), finds[i]);
  if (!finds.empty()) {
    if (!finds.front().hostName[0]) {
      m_chkByHostName.ShowWindow(SW_HIDE);
    } else {
      // A printer found by an IPv6 address starts with the box clear, so the address is used; with
      // any other address the reported host name is preferred.
      m_bByHostName = ValidateIpAddress(finds.front().address) == 1 ? 0 : 1;
      m_chkByHostName.SetCheck(m_bByHostName ? BST_CHECKED : BST_UNCHECKED);
    }
  } else {
    m_bByHostName = 0;
    m_chkByHostName.SetCheck(BST_UNCHECKED);
  }
  if (m_lstPrinters.GetItemCount() > 0) {
    m_lstPrinters.SetCheck(0, TRUE);
    m_btnNext.EnableWindow(TRUE);
  } else {
    m_btnNext.EnableWindow(FALSE);
  }
}

// Enables one side of the page and disables the other, then recomputes Next from the side in use.
void CDlg_NetPrintInfo::UpdateInputMode() {
  UpdateData(TRUE);
  const bool list = m_nInputMode == 0;
  m_chkByHostName.EnableWindow(list);
  m_btnRefresh.EnableWindow(list);
  m_lstPrinters.EnableWindow(list);
  m_edtAddress.EnableWindow(!list);
  if (list)
    m_btnNext.EnableWindow(CheckedRowCount(m_lstPrinters) > 0);
  else
    ValidateNetPrinterInput();
}

void CDlg_NetPrintInfo::ValidateNetPrinterInput() {
  m_btnNext.EnableWindow(FALSE);
  // The limit only restrains typing and does not shorten text already there. UpdateInputMode calls
  // this on switching to the address, so the limit is set before the first key.
  m_edtAddress.SetLimitText(kNetAddressChars);
  CString text;
  m_edtAddress.GetWindowText(text);
  m_btnNext.EnableWindow(NetPrinterInputAccepted(text) ? TRUE : FALSE);
}

void CDlg_NetPrintInfo::OnRefresh() {
  m_lstPrinters.DeleteAllItems();
  // Blocks until the search thread has ended, so the refill below sees the complete finds.
  m_dlgFresh.DoModal();
  FillFoundPrinterList();
  ShowFirewallHint();
}

void CDlg_NetPrintInfo::ShowFirewallHint() {
  if (m_lstPrinters.GetItemCount() > 0) return;
  WCHAR text[kUiTextWidth] = {}, title[kUiTextWidth] = {};
  LoadUiText(247, text);
  LoadUiText(156, title);
  MessageBoxW(m_hWnd, text, title, MB_OK | m_pFrame->BoxDirection());
}

// Builds all targets in a local list first. If no row is checked, the method returns with the
// frame's targets and the page unchanged.
void CDlg_NetPrintInfo::OnNext() {
  UpdateData(TRUE);
  CDlg_MainManage& f = *m_pFrame;
  // Network type 1 is the case in which each target also carries a VNET port name; for other types
  // the field is left unset here.
  const bool typeOne = NetworkType(f.m_ModelKey) == u"1";
  std::vector<NetInstallTarget> targets;
  if (m_nInputMode == 1) {
    CString text;
    m_edtAddress.GetWindowText(text);
    NetInstallTarget t;
    CopyTargetField(t.printerName, NextPrinterName(f.m_ModelKey, 0));
    CopyTargetField(t.address, std::u16string(static_cast<LPCWSTR>(text)));
    StringCchCopyW(t.modelKey, std::size(t.modelKey), f.m_ModelKey);
    if (typeOne) CopyTargetField(t.portName, FirstFreeVnetPort());
    targets.push_back(t);
  } else {
    if (m_lstPrinters.GetItemCount() == 0) {
      m_btnNext.EnableWindow(FALSE);
      return;
    }
    // The free port is looked up once, at the first checked row, and each row adds its own index.
    // With VNET005 free and rows 0 and 2 checked, the ports are VNET005 and VNET007.
    std::u16string firstPort;
    bool portAsked = false;
    for (int i = 0; i < m_lstPrinters.GetItemCount(); ++i) {
      if (!m_lstPrinters.GetCheck(i)) continue;
      NetInstallTarget t;
      CopyTargetField(t.printerName, CellText(m_lstPrinters, i, kColumnName));
      // The rows are the finds in their order: each row keeps its find's model.
      if (static_cast<size_t>(i) < f.m_AddrSearchResults.size())
        StringCchCopyW(t.modelKey, std::size(t.modelKey), f.m_AddrSearchResults[static_cast<size_t>(i)].modelKey);
      std::string line = "NetPrintInfo.printerModel";
      OutputDebugStringA(line.c_str());
      OutputDebugStringW(t.modelKey);
      const std::u16string host = CellText(m_lstPrinters, i, kColumnHost);
      // A reported name that is no host name a port can carry leaves the
      // printer's address as the target's.
      const bool named = m_bByHostName && IsPrinterAddressText(host.c_str());
      CopyTargetField(t.address, named ? host : CellText(m_lstPrinters, i, kColumnAddress));
      if (typeOne) {
        if (!portAsked) firstPort = FirstFreeVnetPort(), portAsked = true;
        CopyTargetField(t.portName, RowPortName(firstPort, i));
      }
      targets.push_back(t);
    }
  }
  if (targets.empty()) return;
  // The targets of an earlier Next, or of another route, never stay.
  f.m_NetInstallTargets = std::move(targets);
  ShowWindow(SW_HIDE);
  f.WizardState = kStateInstalling;
  f.ShowPage(kStateInstalling);
}

void CDlg_NetPrintInfo::OnBack() {
  ShowWindow(SW_HIDE);
  m_pFrame->WizardState = kStateConnectionType;
  m_pFrame->ShowPage(kStateConnectionType);
}

// Posted, so this button handler returns before the frame starts to close.
void CDlg_NetPrintInfo::OnExit() { m_pFrame->PostMessage(WM_CLOSE); }

void CDlg_NetPrintInfo::OnListCustomDraw(NMHDR* header, LRESULT* result) {
  *result = 0;
  if (!m_bInitialised) return;
  // The message map has no handler for check marks. A changed mark redraws the list, and that
  // notification keeps Next in step.
  if (m_nInputMode == 0) m_btnNext.EnableWindow(CheckedRowCount(m_lstPrinters) > 0);
  *result = DrawLinkCells(m_lstPrinters, header);
}

HBRUSH CDlg_NetPrintInfo::OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) {
  // A disabled edit control also asks for its colours as a static one. The address field is left
  // out so that it keeps its usual disabled text colour.
  if (ctlColor == CTLCOLOR_STATIC && !(control && control->m_hWnd == m_edtAddress.m_hWnd)) dc->SetTextColor(RGB(0, 0, 0));
  // The page keeps ownership of the brush, which must outlive the painting; that is why it is a
  // member.
  return m_brBackground;
}
