// The select printer page: its two lists and their refresh while the
// searches go on, the radio pair, and the two ways on (install the checked
// network printers, configure the checked USB printer's Wi-Fi).
#include "select_printer.h"

#include <strsafe.h>

#include <algorithm>

#include "address_check.h"
#include "main_manage.h"
#include "net_printer_rows.h"
#include "printer_list_lock.h"
#include "ui_text.h"

// Lets the user choose among the printers found and hands the choice to the frame, as install
// targets or as a Wi-Fi target. Each showing rebuilds both lists from the frame's vectors;
// RefreshPrinterLists later merges new results into them and carries the check marks over.
// m_nRadio decides which list is enabled and which route OnOK takes, and m_nMode, which picks the
// vectors, must be set before the page is shown. Row i of the network list and m_NetRows[i] belong
// to the same printer, so the two are changed together. The frame's vectors are read under
// m_hPrinterList.
BEGIN_MESSAGE_MAP(CDlg_SelectPrinter, CWizardPage)
ON_WM_SHOWWINDOW()
ON_BN_CLICKED(IDC_SEL_NET_RADIO, &CDlg_SelectPrinter::OnNetRadio)
ON_BN_CLICKED(IDC_SEL_USB_RADIO, &CDlg_SelectPrinter::OnUsbRadio)
ON_BN_CLICKED(IDC_SEL_REFRESH, &CDlg_SelectPrinter::RefreshPrinterLists)
ON_NOTIFY(NM_CUSTOMDRAW, IDC_SEL_NET_LIST, &CDlg_SelectPrinter::OnNetCustomDraw)
ON_NOTIFY(NM_CUSTOMDRAW, IDC_SEL_USB_LIST, &CDlg_SelectPrinter::OnUsbCustomDraw)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_SEL_USB_LIST, &CDlg_SelectPrinter::OnUsbItemChanged)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace {

// Most characters copied into the frame's m_ModelKey, the terminator not counted.
constexpr size_t kModelKeyChars = 199;
constexpr int kUsbPortColumn = 1;
constexpr char kInsertName[] = "CDlg_SelectPrinter::InsertIpPrinter";

// Templates of other languages may lack a control: nothing happens to it then.
void EnableItem(CWnd* page, int id, bool enable) {
  if (CWnd* item = page->GetDlgItem(id)) item->EnableWindow(enable ? TRUE : FALSE);
}

// Reads from the module that is the current resource handle, so the result depends on the last
// AfxSetResourceHandle. An id without a string leaves the zeroed buffer and gives an empty text.
std::u16string PlainString(UINT id) {
  WCHAR text[kUiTextWidth] = {};
  ::LoadStringW(AfxGetResourceHandle(), id, text, static_cast<int>(kUiTextWidth));
  return text;
}

}  // namespace

CDlg_SelectPrinter::CDlg_SelectPrinter(CDlg_MainManage* frame) : CWizardPage(IDD_SELECT_PRINTER, frame) {}

CDlg_SelectPrinter::~CDlg_SelectPrinter() {
  if (m_hListMutex) CloseHandle(m_hListMutex);
  if (m_hPrinterList) CloseHandle(m_hPrinterList);
}

void CDlg_SelectPrinter::DoDataExchange(CDataExchange* dx) {
  CWizardPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_SEL_TITLE, m_stcTitle);
  DDX_Control(dx, IDC_SEL_BY_HOST, m_chkByHostName);
  DDX_Control(dx, IDC_SEL_MARK, m_picMark);
  DDX_Control(dx, IDC_SEL_HELP, m_picHelp);
  DDX_Control(dx, IDC_SEL_NET_LIST, m_lstNetwork);
  DDX_Control(dx, IDC_SEL_USB_LIST, m_lstUsb);
  // Saving looks at the USB button alone: checked gives 0, anything else 1. Loading goes the other
  // way and sets both buttons from m_nRadio.
  if (dx->m_bSaveAndValidate)
    m_nRadio = IsDlgButtonChecked(IDC_SEL_USB_RADIO) == BST_CHECKED ? 0 : 1;
  else
    CheckPair(m_nRadio != 0);
}

void CDlg_SelectPrinter::CheckPair(bool network) {
  CheckDlgButton(IDC_SEL_NET_RADIO, network ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_SEL_USB_RADIO, network ? BST_UNCHECKED : BST_CHECKED);
}

BOOL CDlg_SelectPrinter::OnInitDialog() {
  CWizardPage::OnInitDialog();
  // Both mutexes start unowned. CreateMutexW opens the existing mutex when the name is already in
  // use, so everyone who uses the name shares one lock.
  m_hListMutex = CreateMutexW(nullptr, FALSE, kSelectPrinterListMutexName);
  m_hPrinterList = CreateMutexW(nullptr, FALSE, kPrinterListMutexName);
  AfxSetResourceHandle(m_pFrame->m_hLanguageDll);
  m_brBackground.CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  const ControlText texts[] = {
      {this, 156},         {&m_stcTitle, 324},      {GetDlgItem(IDOK), 238},
      {GetDlgItem(IDCANCEL), 237}, {&m_chkByHostName, 246}, {GetDlgItem(IDC_SEL_USB_RADIO), 349},
      {GetDlgItem(IDC_SEL_NET_RADIO), 348}, {GetDlgItem(IDC_SEL_HINT), 355}, {GetDlgItem(IDC_SEL_REFRESH), 191},
  };
  ApplyControlTexts(texts, static_cast<int>(std::size(texts)));

  // Only the two pictures come from the image module. The tooltip and column texts below are
  // strings of the language module, which is why the handle is switched back right after the
  // pictures.
  if (m_pFrame->m_bUseImageDll && m_pFrame->m_hImageDll) AfxSetResourceHandle(m_pFrame->m_hImageDll);
  if (m_picMark.LoadFromResource(MAKEINTRESOURCEW(12066), u"JPG")) m_picMark.StartDisplay();
  if (m_picHelp.LoadFromResource(MAKEINTRESOURCEW(12064), u"JPG")) m_picHelp.StartDisplay();
  // The language module again, or the program itself when none is loaded.
  AfxSetResourceHandle(m_pFrame->m_hLanguageDll);
  m_picHelp.EnableWindow(TRUE);

  const std::u16string tip = PlainString(335);
  if (m_Tooltip.Create(&m_picHelp)) {
    // With a maximum width set, a long tip wraps at 500 pixels instead of running on in one line.
    m_Tooltip.SetMaxTipWidth(500);
    if (g_Font14Normal.m_hObject) m_Tooltip.SetFont(&g_Font14Normal);
    m_Tooltip.SetDelayTime(TTDT_AUTOPOP, 8000);
    m_Tooltip.AddTool(&m_picHelp, tip.c_str());
    m_Tooltip.Activate(TRUE);
  }
  if (g_Font12Bold.m_hObject) m_stcTitle.SetFont(&g_Font12Bold);

  const struct {
    CListCtrlLink* list;
    UINT text;
    int width;
  } columns[] = {{&m_lstNetwork, 194, 220}, {&m_lstNetwork, 195, 160}, {&m_lstNetwork, 245, 125},
                 {&m_lstUsb, 194, 220},     {&m_lstUsb, 235, 286}};
  int column = 0;
  for (size_t i = 0; i < std::size(columns); ++i) {
    // The column index restarts where the list changes, giving 0, 1, 2 for the network list and 0,
    // 1 for the USB list. Entries of one list must therefore stay together, and their order must
    // match kColumnName to kColumnHost and kUsbPortColumn.
    if (i > 0 && columns[i].list != columns[i - 1].list) column = 0;
    columns[i].list->InsertColumn(column++, PlainString(columns[i].text).c_str(), LVCFMT_LEFT, columns[i].width);
  }
  m_lstNetwork.InitLinkList();
  m_lstUsb.InitLinkList();
  // Until this is set the custom draw handlers return at once, so nothing is drawn through them
  // before the columns and link lists are ready.
  m_bInitialised = 1;
  if (CWnd* radio = GetDlgItem(IDC_SEL_NET_RADIO)) radio->SetFocus();
  return TRUE;
}

BOOL CDlg_SelectPrinter::PreTranslateMessage(MSG* msg) {
  if (msg && msg->message == WM_MOUSEMOVE) {
    // The tooltip learns of the mouse only through relayed messages. Mouse moves then go straight
    // to CDialog, past CWizardPage's own handling.
    if (m_Tooltip.m_hWnd) m_Tooltip.RelayEvent(msg);
    return CDialog::PreTranslateMessage(msg);
  }
  return CWizardPage::PreTranslateMessage(msg);
}

void CDlg_SelectPrinter::OnShowWindow(BOOL show, UINT status) {
  CWizardPage::OnShowWindow(show, status);
  if (!show) return;
  UpdateData(FALSE);
  // Each showing starts in USB mode with the by-host choice hidden. The fills below correct this:
  // FillUsbPrinterList moves the pair to network when there is no USB row to choose, and
  // InsertIpPrinter shows the by-host choice for a find with a host name.
  m_nRadio = 0;
  EnableItem(this, IDC_SEL_USB_RADIO, true);
  CheckPair(false);
  m_chkByHostName.SetCheck(BST_CHECKED);
  m_chkByHostName.ShowWindow(SW_HIDE);
  m_picHelp.ShowWindow(SW_HIDE);
  {
    // Held across both fills, so that the two lists show the same state of the frame's vectors.
    PrinterListLock lock(m_hPrinterList, "CDlg_SelectPrinter::OnShowWindow");
    FillNetworkPrinterList();
    FillUsbPrinterList();
  }
  UpdateSelectionMode();
  m_bInitialised = 1;
}

// Rebuilds the rows from the wired finds in mode 1 and from the wireless ones otherwise, and
// checks the first row. The caller holds m_hPrinterList.
void CDlg_SelectPrinter::FillNetworkPrinterList() {
  m_lstNetwork.DeleteAllItems();
  m_NetRows.clear();
  const bool wired = m_nMode == 1;
  SetDlgItemText(IDC_SEL_NET_RADIO, PlainString(wired ? 347 : 348).c_str());
  const std::vector<NetPrintInfo> finds = wired ? m_pFrame->m_NetIPInfo : m_pFrame->m_WifiIPInfo;
  for (size_t i = 0; i < finds.size(); ++i) InsertIpPrinter(static_cast<int>(i), finds[i]);
  if (m_lstNetwork.GetItemCount() > 0) m_lstNetwork.SetCheck(0, TRUE);
}

void CDlg_SelectPrinter::InsertIpPrinter(int row, const NetPrintInfo& find) {
  // Taken while the callers already hold m_hPrinterList. Code that needs both locks has to keep
  // this order, or two threads could block each other.
  PrinterListLock lock(m_hListMutex, kInsertName);
  const int inserted = InsertNetPrinterRow(m_lstNetwork, row, find);
  // The find goes to the index the list reported, cut to the end of the vector: index 2 with two
  // entries appends. A negative index means that no row was made, and then no entry is added
  // either.
  if (inserted >= 0) m_NetRows.insert(m_NetRows.begin() + std::min<size_t>(static_cast<size_t>(inserted), m_NetRows.size()), find);
  if (find.hostName[0]) {
    m_chkByHostName.ShowWindow(SW_SHOW);
    m_picHelp.ShowWindow(SW_SHOW);
  }
  // Every insertion sets the box anew, so the last row inserted decides it. RefreshPrinterLists
  // saves and restores the user's choice for this reason.
  m_chkByHostName.SetCheck(ValidateIpAddress(find.address) == 1 ? BST_UNCHECKED : BST_CHECKED);
}

// The port in the second column is the row's key: merging, check marks and
// ConfigureCheckedUsbPrinter all find the printer by it, not by the model.
void CDlg_SelectPrinter::AppendUsbRow(const PrinterRecord& printer) {
  const int row = m_lstUsb.InsertLinkItem(m_lstUsb.GetItemCount(), printer.modelKey);
  if (row >= 0) m_lstUsb.SetLinkItemText(row, kUsbPortColumn, printer.portName);
}

void CDlg_SelectPrinter::FillUsbPrinterList() {
  m_lstUsb.DeleteAllItems();
  if (m_nMode == 2) {
    const std::vector<PrinterRecord> printers = m_pFrame->usbPrintWifi_Vec;
    for (const PrinterRecord& p : printers) AppendUsbRow(p);
    if (m_lstUsb.GetItemCount() > 0) m_lstUsb.SetCheck(0, TRUE);
    // With no USB printer to configure, the page falls back to the network choice; the USB radio
    // stays enabled, unlike in the other modes.
    if (m_lstUsb.GetItemCount() == 0) {
      CheckPair(true);
      m_nRadio = 1;
    }
  } else {
    m_nRadio = 1;
    CheckPair(true);
    EnableItem(this, IDC_SEL_USB_RADIO, false);
  }
}

void CDlg_SelectPrinter::UpdateSelectionMode() {
  // Brings m_nRadio in line with the buttons first, since the rest depends on it. OK is enabled
  // only while the chosen list has a checked row; marks in the other list do not count.
  UpdateData(TRUE);
  const bool network = m_nRadio != 0;
  m_lstNetwork.EnableWindow(network);
  m_chkByHostName.EnableWindow(network);
  m_lstUsb.EnableWindow(!network);
  const int count = CheckedRowCount(network ? m_lstNetwork : m_lstUsb);
  EnableItem(this, IDOK, count > 0);
}

void CDlg_SelectPrinter::OnNetRadio() {
  // The two radios are one pair although they lie in different groups.
  CheckPair(true);
  UpdateSelectionMode();
}

void CDlg_SelectPrinter::OnUsbRadio() {
  CheckPair(false);
  UpdateSelectionMode();
}

void CDlg_SelectPrinter::OnOK() {
  UpdateData(TRUE);
  if (m_nRadio == 0)
    ConfigureCheckedUsbPrinter();
  else
    InstallCheckedNetPrinters();
}

void CDlg_SelectPrinter::OnCancel() {
  ShowWindow(SW_HIDE);
  m_pFrame->WizardState = kStateOneClick;
  m_pFrame->ShowPage(kStateOneClick);
}

// Turns each checked row into one install target and queues them all with the frame. The page is
// left only when there is a target and the prerequisites check passes.
void CDlg_SelectPrinter::InstallCheckedNetPrinters() {
  CDlg_MainManage& f = *m_pFrame;
  std::u16string type = NetworkType();
  std::u16string firstPort;
  bool portAsked = false;
  const bool byHost = m_chkByHostName.GetCheck() == BST_CHECKED;
  std::vector<NetInstallTarget> targets;
  for (int i = 0; i < m_lstNetwork.GetItemCount(); ++i) {
    if (!m_lstNetwork.GetCheck(i)) continue;
    NetInstallTarget t;
    CopyTargetField(t.printerName, CellText(m_lstNetwork, i, kColumnName));
    const std::u16string host = CellText(m_lstNetwork, i, kColumnHost);
    // A reported name that is no host name a port can carry leaves the
    // printer's address as the target's.
    const bool named = byHost && IsPrinterAddressText(host.c_str());
    CopyTargetField(t.address, named ? host : CellText(m_lstNetwork, i, kColumnAddress));
    // Each row keeps the model of the find it was made from.
    if (static_cast<size_t>(i) < m_NetRows.size())
      StringCchCopyW(t.modelKey, std::size(t.modelKey), m_NetRows[static_cast<size_t>(i)].modelKey);
    const std::u16string own = NetworkType(t.modelKey);
    if (own != NetworkType()) type = own;
    if (type == u"1") {
      // The port is asked for once, at the first row that needs it; portAsked keeps an empty
      // answer from being asked for again.
      if (!portAsked) firstPort = FirstFreeVnetPort(), portAsked = true;
      // The offset is the row's index in the list, unchecked rows included: if the first port has
      // number 3, checked rows 0 and 2 get 3 and 5.
      CopyTargetField(t.portName, RowPortName(firstPort, i));
    }
    targets.push_back(t);
  }
  if (targets.empty()) return;
  f.m_NetInstallTargets = targets;
  // The frame has a single current model, taken from the first target; the other targets carry
  // their own model keys.
  StringCchCopyNW(f.m_ModelKey, std::size(f.m_ModelKey), targets.front().modelKey, kModelKeyChars);
  // On a failed check the page stays, with nothing queued.
  if (!f.CheckInstallPrerequisites()) {
    f.m_NetInstallTargets.clear();
    return;
  }
  ShowWindow(SW_HIDE);
  // Stopped only after the check has passed, so that a page that stays up keeps receiving results.
  f.StopNetworkSearch();
  f.WizardState = kStateInstalling;
  f.ShowPage(kStateInstalling);
}

void CDlg_SelectPrinter::ConfigureCheckedUsbPrinter() {
  CDlg_MainManage& f = *m_pFrame;
  std::vector<PrinterRecord> chosen;
  std::u16string pcNetwork;
  {
    // The lock covers the lookup from row to record as well as the network name. Both are copied
    // out, so the steps after the block don't need it.
    PrinterListLock lock(m_hPrinterList, "CDlg_SelectPrinter::ConfigureCheckedUsbPrinter");
    for (int i = 0; i < m_lstUsb.GetItemCount(); ++i) {
      if (!m_lstUsb.GetCheck(i)) continue;
      const std::u16string port = CellText(m_lstUsb, i, kUsbPortColumn);
      for (const PrinterRecord& r : f.usbPrintWifi_Vec)
        if (port == r.portName) chosen.assign(1, r);
    }
    // The network search keeps the PC's own network up to date under the lock.
    pcNetwork = f.m_PcWifiSsid;
  }
  // A printer unplugged since its row was made is no target.
  if (chosen.empty()) return;
  f.m_WifiTargets = chosen;
  // If the PC is on Wi-Fi, its network name is used and the progress page follows directly;
  // otherwise the user is asked in the Wi-Fi input dialog.
  if (f.m_bPcOnWifi) {
    f.StopNetworkSearch();
    // The printer joins the PC's own network, whose name the progress page shows.
    f.m_WifiSsid = pcNetwork;
    f.m_WifiSetupMode = 1;
    ShowWindow(SW_HIDE);
    StringCchCopyNW(f.m_ModelKey, std::size(f.m_ModelKey), chosen.front().modelKey, kModelKeyChars);
    f.WizardState = kStateWifiProgress;
    f.ShowPage(kStateWifiProgress);
    return;
  }
  ShowWindow(SW_HIDE);
  f.OpenWifiInputDialog();
}

// First drops the rows whose address is no longer found, then appends the new finds, so surviving
// rows keep their order. Rows A, B, C with finds C, D become C, D.
void CDlg_SelectPrinter::MergeNetworkList(const std::vector<NetPrintInfo>& finds) {
  auto known = [&](const std::u16string& address) {
    return std::any_of(finds.begin(), finds.end(), [&](const NetPrintInfo& f) { return address == f.address; });
  };
  for (int i = 0; i < m_lstNetwork.GetItemCount();) {
    if (known(CellText(m_lstNetwork, i, kColumnAddress))) {
      ++i;
      continue;
    }
    // The next row moves up into index i, so i is not advanced here. The matching m_NetRows entry
    // goes too, or later rows would be paired with the wrong model.
    m_lstNetwork.DeleteItem(i);
    if (static_cast<size_t>(i) < m_NetRows.size()) m_NetRows.erase(m_NetRows.begin() + i);
  }
  // The search runs over the rows as they are now, including those just appended, so an address
  // that occurs twice among the finds gets one row.
  for (const NetPrintInfo& f : finds) {
    bool listed = false;
    for (int i = 0; i < m_lstNetwork.GetItemCount() && !listed; ++i)
      listed = CellText(m_lstNetwork, i, kColumnAddress) == f.address;
    if (!listed) InsertIpPrinter(m_lstNetwork.GetItemCount(), f);
  }
}

// Works like MergeNetworkList with the port as key, but has no parallel vector to keep in step.
void CDlg_SelectPrinter::MergeUsbList(const std::vector<PrinterRecord>& printers) {
  auto known = [&](const std::u16string& port) {
    return std::any_of(printers.begin(), printers.end(), [&](const PrinterRecord& p) { return port == p.portName; });
  };
  for (int i = 0; i < m_lstUsb.GetItemCount();) {
    if (known(CellText(m_lstUsb, i, kUsbPortColumn)))
      ++i;
    else
      m_lstUsb.DeleteItem(i);
  }
  for (const PrinterRecord& p : printers) {
    bool listed = false;
    for (int i = 0; i < m_lstUsb.GetItemCount() && !listed; ++i) listed = CellText(m_lstUsb, i, kUsbPortColumn) == p.portName;
    if (!listed) AppendUsbRow(p);
  }
}

void CDlg_SelectPrinter::RefreshPrinterLists() {
  // Without a window there are no lists to refresh; the next showing fills them from the frame
  // anyway.
  if (!m_hWnd) return;
  // The counts from before the merge tell a list that was empty from one in which the user has
  // cleared every mark.
  const int netRows = m_lstNetwork.GetItemCount(), usbRows = m_lstUsb.GetItemCount();
  const int byHost = m_chkByHostName.GetCheck();
  // Check marks follow the printer: a network row by its address (rows
  // without a host name would share one key), a USB row by its port.
  std::vector<std::u16string> addresses, ports;
  for (int i = 0; i < netRows; ++i)
    if (m_lstNetwork.GetCheck(i)) addresses.push_back(CellText(m_lstNetwork, i, kColumnAddress));
  for (int i = 0; i < usbRows; ++i)
    if (m_lstUsb.GetCheck(i)) ports.push_back(CellText(m_lstUsb, i, kUsbPortColumn));
  {
    PrinterListLock lock(m_hPrinterList, "CDlg_SelectPrinter::RefreshPrinterLists");
    if (m_nMode == 1) {
      MergeNetworkList(m_pFrame->m_NetIPInfo);
    } else if (m_nMode == 2) {
      const std::vector<NetPrintInfo> finds = m_pFrame->m_WifiIPInfo;
      const std::vector<PrinterRecord> printers = m_pFrame->usbPrintWifi_Vec;
      MergeNetworkList(finds);
      MergeUsbList(printers);
    }
  }
  UpdateSelectionMode();
  // Clears every row before checking the known keys, so a mark follows its printer and not the row
  // index that a deletion may have shifted.
  auto retick = [](CListCtrl& list, int column, const std::vector<std::u16string>& keys) {
    for (int i = 0; i < list.GetItemCount(); ++i) {
      list.SetCheck(i, FALSE);
      if (std::find(keys.begin(), keys.end(), CellText(list, i, column)) != keys.end()) list.SetCheck(i, TRUE);
    }
  };
  retick(m_lstNetwork, kColumnAddress, addresses);
  retick(m_lstUsb, kUsbPortColumn, ports);
  // A list that gets its first rows only now starts with the first one checked, as after a fill. A
  // list that already had rows keeps the user's choice, even if that is none.
  if (netRows == 0 && m_lstNetwork.GetItemCount() > 0) m_lstNetwork.SetCheck(0, TRUE);
  if (usbRows == 0 && m_lstUsb.GetItemCount() > 0) m_lstUsb.SetCheck(0, TRUE);
  m_chkByHostName.SetCheck(byHost);
}

void CDlg_SelectPrinter::OnNetCustomDraw(NMHDR* header, LRESULT* result) {
  *result = 0;
  if (!m_bInitialised) return;
  // No item-changed handler exists for the network list. Changing a check mark repaints its row,
  // and this keeps OK in step; the m_nRadio test leaves OK alone while the USB list is the active
  // one.
  if (m_nRadio != 0) EnableItem(this, IDOK, CheckedRowCount(m_lstNetwork) > 0);
  *result = DrawLinkCells(m_lstNetwork, header);
}

void CDlg_SelectPrinter::OnUsbCustomDraw(NMHDR* header, LRESULT* result) {
  *result = 0;
  if (!m_bInitialised) return;
  if (m_nRadio == 0) EnableItem(this, IDOK, CheckedRowCount(m_lstUsb) > 0);
  *result = DrawLinkCells(m_lstUsb, header);
}

void CDlg_SelectPrinter::OnUsbItemChanged(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  if (!(change->uChanged & LVIF_STATE)) return;
  // In a list view with check boxes, state image 2 is the checked box and 1 the empty one.
  // Clearing another row below sends this notification again, but with image 1, so the nested call
  // returns at the next test.
  const bool nowChecked = (change->uNewState & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
  if (!nowChecked) return;
  // One USB printer at most.
  for (int i = 0; i < m_lstUsb.GetItemCount(); ++i)
    if (i != change->iItem && m_lstUsb.GetCheck(i)) m_lstUsb.SetCheck(i, FALSE);
}

HBRUSH CDlg_SelectPrinter::OnCtlColor(CDC* dc, CWnd*, UINT ctlColor) {
  // Only the text colour depends on the control type. The brush is a member because Windows goes
  // on using the returned handle after this call.
  if (ctlColor == CTLCOLOR_STATIC) dc->SetTextColor(RGB(0, 0, 0));
  return m_brBackground;
}
