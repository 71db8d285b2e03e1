// The one-click page's window: its controls, texts, tooltips and pictures,
// the status of its three connection buttons, its links and help guides and
// its key filter.
#include <strsafe.h>

#include "install_for_all.h"
#include "install_one_key.h"
#include "install_page.h"
#include "printer_list_lock.h"
#include "ui_text.h"
#include "wizard_page.h"

// Builds the one-click page's window and turns the frame's printer lists into button captions,
// tooltips and pictures. OnInitDialog binds the controls and shows the buttons as searching;
// afterwards the search result handlers call the Update methods, which read the lists and then
// refresh the controls. The lists are shared with the search threads, so they are read here under
// a PrinterListLock, which is released before the button, tooltip and picture calls. The images
// come from a separate module when the frame uses one, which ImageModuleScope makes current just
// for the loading.
BEGIN_MESSAGE_MAP(CDlg_InstallOneKey, CDialog)
ON_NOTIFY(NM_CLICK, IDC_OK_GUIDE_LINK, &CDlg_InstallOneKey::OnUserGuideLink)
ON_NOTIFY(NM_CLICK, IDC_OK_LICENCE_LINK, &CDlg_InstallOneKey::OnLicenceLink)
ON_NOTIFY(NM_CLICK, IDC_OK_MANUAL_LINK, &CDlg_InstallOneKey::OnManualLink)
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_USB_SEARCH_DONE, &CDlg_InstallOneKey::OnUsbSearchDone)
ON_MESSAGE(WM_NET_SEARCH_UPDATE, &CDlg_InstallOneKey::OnNetSearchUpdate)
ON_BN_CLICKED(IDC_OK_USB_BUTTON, &CDlg_InstallOneKey::OnBnClickedButtonUsb)
ON_BN_CLICKED(IDC_OK_NET_BUTTON, &CDlg_InstallOneKey::OnBnClickedButtonNet)
ON_BN_CLICKED(IDC_OK_WIFI_BUTTON, &CDlg_InstallOneKey::OnBnClickedButtonWifi)
ON_WM_SHOWWINDOW()
ON_WM_TIMER()
ON_STN_CLICKED(IDC_OK_USB_PICTURE, &CDlg_InstallOneKey::OnUsbHelp)
ON_STN_CLICKED(IDC_OK_NET_PICTURE, &CDlg_InstallOneKey::OnNetHelp)
ON_STN_CLICKED(IDC_OK_WIFI_PICTURE, &CDlg_InstallOneKey::OnWifiHelp)
END_MESSAGE_MAP()

namespace {

// The order fixes the m_stcTexts indexes that OnInitDialog uses for captions and fonts: index 5 is
// control 1076.
constexpr int kTextControls[] = {1069, 1067, 1073, 1074, 1075, 1076};
constexpr int kDecorationControls[] = {1085, 1088, 1089, 1090, 1091, 1112, 1113};
// Paired by index with kDecorationControls, so both must change together; image 12060 serves
// controls 1088, 1089 and 1090.
constexpr UINT kDecorationImages[] = {12059, 12060, 12060, 12060, 12065, 12043, 12061};
constexpr int kHelpButtons[] = {1082, 1083, 1084};
constexpr UINT kHelpNormalPng = 12036;
constexpr UINT kHelpHoverPng = 12037;
constexpr int kTipWidth = 800;
constexpr int kTipShowMs = 8000;

// Makes the image module current while it is in use, and the module current
// before again at the end of the scope.
class ImageModuleScope {
 public:
  // The current handle is saved before the body can switch it. Without an image module nothing is
  // switched, and the destructor sets the same handle again.
  explicit ImageModuleScope(const CDlg_MainManage& frame) : previous_(AfxGetResourceHandle()) {
    if (frame.m_bUseImageDll && frame.m_hImageDll) AfxSetResourceHandle(frame.m_hImageDll);
  }
  ~ImageModuleScope() { AfxSetResourceHandle(previous_); }

 private:
  HINSTANCE previous_;
};

}  // namespace

std::u16string CDlg_InstallOneKey::UiText(UINT id) {
  WCHAR text[kUiTextWidth] = {};
  LoadUiText(id, text);
  return text;
}

void CDlg_InstallOneKey::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  for (int i = 0; i < 6; ++i) DDX_Control(dx, kTextControls[i], m_stcTexts[i]);
  DDX_Control(dx, IDC_OK_USB_BUTTON, m_btnUsb);
  DDX_Control(dx, IDC_OK_NET_BUTTON, m_btnNet);
  DDX_Control(dx, IDC_OK_WIFI_BUTTON, m_btnWifi);
  DDX_Control(dx, IDC_OK_USB_PICTURE, m_picUsb);
  DDX_Control(dx, IDC_OK_NET_PICTURE, m_picNet);
  DDX_Control(dx, IDC_OK_WIFI_PICTURE, m_picWifi);
  for (int i = 0; i < 7; ++i) DDX_Control(dx, kDecorationControls[i], m_picDecoration[i]);
  for (int i = 0; i < 3; ++i) DDX_Control(dx, kHelpButtons[i], m_btnHelp[i]);
}

BOOL CDlg_InstallOneKey::OnInitDialog() {
  CDialog::OnInitDialog();
  // A second try in case the constructor got no handle. The mutex is named, so the call opens the
  // existing one if there is one.
  if (!m_hPrinterListMutex) m_hPrinterListMutex = CreateMutexW(nullptr, FALSE, kPrinterListMutexName);
  // A non-zero token is what makes the destructor shut GDI+ down and delete the shared fonts.
  Gdiplus::GdiplusStartup(&m_GdiplusToken, &m_GdiplusStartupInput, nullptr);
  m_brWhite.CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  CreateSharedFonts();

  UINT normalW = 0, normalH = 0, hoverW = 0, hoverH = 0;
  m_btnHelp[0].GetResourceImageSize(kHelpNormalPng, normalW, normalH, CPicButton::kPngImages);
  m_btnHelp[0].GetResourceImageSize(kHelpHoverPng, hoverW, hoverH, CPicButton::kPngImages);
  for (CPicButtonNoMove& help : m_btnHelp) {
    help.m_nImageKind = CPicButton::kPngImages;
    help.m_nNormalImage = kHelpNormalPng;
    help.m_nHoverImage = help.m_nPressedImage = kHelpHoverPng;
    // A size that stayed 0 leaves the button as the template made it.
    if (normalW && normalH) help.ResizeToImage(static_cast<int>(normalW), static_cast<int>(normalH));
  }

  const ControlText texts[] = {
      {&m_stcTexts[0], 315}, {&m_stcTexts[1], 317},  {GetDlgItem(IDC_OK_GUIDE_LINK), 184},
      {GetDlgItem(IDC_OK_LICENCE_LINK), 179}, {GetDlgItem(IDC_OK_MANUAL_LINK), 318}, {&m_stcTexts[2], 319},
      {&m_stcTexts[3], 320}, {&m_stcTexts[4], 321},  {&m_btnUsb, 323},
      {&m_btnNet, 323},      {&m_btnWifi, 323},      {&m_stcTexts[5], 334},
      {GetDlgItem(1114), 331}, {GetDlgItem(1115), 332},
  };
  ApplyControlTexts(texts, static_cast<int>(std::size(texts)));

  // The network search reads the neighbour tables through this library:
  // the system's own copy, never one that lies beside the installer.
  WCHAR ipHelper[MAX_PATH] = {};
  // A return of 0 means failure, and MAX_PATH or more is the size that would have been needed,
  // with no path written. Both leave m_hIpHelper null instead of loading from an incomplete path.
  const UINT systemFolder = GetSystemDirectoryW(ipHelper, MAX_PATH);
  m_hIpHelper = systemFolder > 0 && systemFolder < MAX_PATH &&
                        SUCCEEDED(StringCchCatW(ipHelper, MAX_PATH, u"\\iphlpapi.dll"))
                    ? LoadLibraryW(ipHelper)
                    : nullptr;
  if (!m_hIpHelper) {
    OutputDebugStringA("Load iphlpapi.dll fail.");
  } else {
    // Only a trace: a missing function is reported, but the library stays loaded.
    for (const char* name : {"GetIpNetTable2", "GetIpNetTable", "FreeMibTable"})
      if (!GetProcAddress(m_hIpHelper, name)) {
        char line[80];
        StringCchPrintfA(line, std::size(line), "GetProcAddress %s fail.", name);
        OutputDebugStringA(line);
      }
  }

  CheckDlgButton(1003, BST_UNCHECKED);
  WCHAR guide[1024] = {};
  if (CWnd* link = GetDlgItem(IDC_OK_GUIDE_LINK)) link->ShowWindow(m_pFrame->UserGuidePath(guide) ? SW_SHOW : SW_HIDE);

  {
    ImageModuleScope images(*m_pFrame);
    for (int i = 0; i < 7; ++i) {
      bool loaded = m_picDecoration[i].LoadFromResource(MAKEINTRESOURCEW(kDecorationImages[i]), u"JPG");
      if (loaded) m_picDecoration[i].StartDisplay();
      if (kDecorationControls[i] == 1085)
        OutputDebugStringA(loaded ? "Load play_small jpeg success." : "Load play_small jpeg fail.");
    }
  }
  ShowStatusPicture(m_picUsb, 12063, m_nUsbPicture);

  // The captions stand on the buttons' dark faces.
  for (CxSkinButton* b : {&m_btnUsb, &m_btnNet, &m_btnWifi}) b->m_TextColor = RGB(0xFF, 0xFF, 0xFF);
  for (CxSkinButton* b : {&m_btnUsb, &m_btnNet, &m_btnWifi}) SetConnectButtonState(*b, kButtonSearching);
  // Comes before the next two pictures are chosen, since both choices read the page's network
  // flags.
  CheckPcNetState();
  // The same choice as the nothing-found half of UpdateNetButton; the two must agree, or the
  // picture would change at the first result without a change of state.
  ShowStatusPicture(m_picNet, m_bOnWifi ? 12054 : m_bNetworkAlive ? 12047 : 12056, m_nNetPicture);
  // The second argument is 0 because no network search result has been handled yet.
  ShowStatusPicture(m_picWifi,
                    WifiPictureFor(m_bWifiUsbPrinter, 0, m_bOnPrinterHotspot, m_bOnWifi, m_bNetworkAlive, m_bNetStateKnown),
                    m_nWifiPicture);

  const bool rtl = IsRightToLeftLanguage(m_pFrame->m_UiLanguage);
  m_UsbTip = UiText(328);
  m_NetTip = UiText(329);
  m_WifiTip = UiText(330);
  const struct {
    CToolTipCtrl* tip;
    CWnd* button;
    const std::u16string* text;
  } buttons[] = {{&m_ttUsb, &m_btnUsb, &m_UsbTip}, {&m_ttNet, &m_btnNet, &m_NetTip}, {&m_ttWifi, &m_btnWifi, &m_WifiTip}};
  for (const auto& b : buttons) {
    b.tip->Create(this);
    b.tip->AddTool(b.button, b.text->c_str());
    // Setting a maximum width also makes the tooltip multi-line; without it the "\r\n" between
    // printers in the tips would not break the line.
    b.tip->SetMaxTipWidth(kTipWidth);
    b.tip->SetFont(&g_Font14Normal);
    b.tip->SetDelayTime(TTDT_AUTOPOP, kTipShowMs);
    b.tip->Activate(TRUE);
  }
  m_ttHelp.Create(this);
  const std::u16string helpTip = UiText(363);
  for (CWnd* picture : {static_cast<CWnd*>(&m_picUsb), static_cast<CWnd*>(&m_picNet), static_cast<CWnd*>(&m_picWifi)})
    m_ttHelp.AddTool(picture, helpTip.c_str());
  m_ttHelp.SetDelayTime(TTDT_AUTOPOP, kTipShowMs);
  m_ttHelp.Activate(TRUE);
  if (rtl)
    for (CToolTipCtrl* tip : {&m_ttUsb, &m_ttNet, &m_ttWifi, &m_ttHelp}) tip->ModifyStyleEx(0, WS_EX_LAYOUTRTL);

  // Index 1, control 1067, is left out and keeps its font.
  for (int i : {0, 5, 2, 3, 4}) m_stcTexts[i].SetFont(&g_Font12Bold);

  CPictureEx* hosts[] = {&m_picUsb, &m_picNet, &m_picWifi};
  for (int i = 0; i < 3; ++i) {
    RECT home{};
    // Read after ResizeToImage, so the stored home is the button's final place, turned from screen
    // into page coordinates.
    m_btnHelp[i].GetWindowRect(&home);
    ScreenToClient(&home);
    hosts[i]->m_pHostedButton = &m_btnHelp[i];
    hosts[i]->m_HostedHome = home;
    // Half the size difference, which keeps the larger image centred on the smaller: widths 20 and
    // 26 give 3. The casts come before the subtraction because the sizes are unsigned; a hover
    // image of 20 against 26 must give -3, not a huge number.
    hosts[i]->m_HoverShift = {static_cast<LONG>((static_cast<int>(hoverW) - static_cast<int>(normalW)) / 2),
                              static_cast<LONG>((static_cast<int>(hoverH) - static_cast<int>(normalH)) / 2)};
  }
  return TRUE;
}

BOOL CDlg_InstallOneKey::PreTranslateMessage(MSG* msg) {
  // The tooltips learn of mouse movement only through RelayEvent. Mouse moves skip the key filter
  // below.
  if (msg->message == WM_MOUSEMOVE) {
    for (CToolTipCtrl* tip : {&m_ttUsb, &m_ttNet, &m_ttWifi, &m_ttHelp})
      if (tip->m_hWnd) tip->RelayEvent(msg);
    return CDialog::PreTranslateMessage(msg);
  }
  static const std::vector<WPARAM> kKeys = kConnectionPageKeys;
  // A TRUE from the filter ends the message here, so it is never dispatched to the control.
  return PageKeyFilter(msg, kKeys) || CDialog::PreTranslateMessage(msg);
}

HBRUSH CDlg_InstallOneKey::OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_STATIC) {
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkColor(RGB(0xFF, 0xFF, 0xFF));
  }
  // Buttons ask for their colours with CTLCOLOR_BTN, which the static branch above does not cover.
  if (control == &m_btnUsb || control == &m_btnNet || control == &m_btnWifi) dc->SetBkColor(RGB(0xFF, 0xFF, 0xFF));
  return m_brWhite;
}

void CDlg_InstallOneKey::ShowStatusPicture(CPictureEx& picture, UINT image, UINT& shown) {
  // Recorded even when the picture has no window yet or the image fails to load, so it tells the
  // image last asked for.
  shown = image;
  if (!picture.m_hWnd) return;
  ImageModuleScope images(*m_pFrame);
  picture.UnloadPicture();
  if (picture.LoadFromResource(MAKEINTRESOURCEW(image), u"JPG")) picture.StartDisplay();
  picture.Invalidate();
}

void CDlg_InstallOneKey::SetConnectButtonState(CxSkinButton& button, int state) {
  static const UINT kTexts[] = {316, 323, 322};
  // Indexed by ConnectButtonState; a state outside 0 to 2 gives an empty caption and the skin of a
  // button without a find. The temporary string lives until SetWindowText returns, so its c_str()
  // is valid for the call.
  button.SetWindowText(state >= 0 && state <= 2 ? UiText(kTexts[state]).c_str() : u"");
  {
    ImageModuleScope images(*m_pFrame);
    if (state == kButtonFound)
      button.SetSkinBitmaps(12031, 12032, 12032, 12031);
    else
      button.SetSkinBitmaps(12029, 0, 12029, 0);
  }
  button.Invalidate();
}

void CDlg_InstallOneKey::UpdateUsbButton() {
  std::u16string tip;
  {
    PrinterListLock lock(m_hPrinterListMutex, "CDlg_InstallOneKey::UpdateUsbButton");
    // Each record adds at least "(USB)", so an empty tip below means an empty list. Two records
    // with keys A and B give "A(USB)", a line break and "B(USB)".
    for (const PrinterRecord& r : m_pFrame->m_UsbPrinters) {
      if (!tip.empty()) tip += u"\r\n";
      tip += std::u16string(r.modelKey) + u"(USB)";
    }
  }
  const int state = tip.empty() ? kButtonNotConnected : kButtonFound;
  m_UsbTip = tip.empty() ? UiText(328) : tip;
  if (m_ttUsb.m_hWnd) m_ttUsb.UpdateTipText(m_UsbTip.c_str(), &m_btnUsb);
  if (m_btnUsb.m_hWnd) SetConnectButtonState(m_btnUsb, state);
  ShowStatusPicture(m_picUsb, state == kButtonFound ? 12062 : 12063, m_nUsbPicture);
}

void CDlg_InstallOneKey::UpdateNetButton() {
  size_t count;
  std::u16string tip;
  {
    PrinterListLock lock(m_hPrinterListMutex, "CDlg_InstallOneKey::UpdateNetButton");
    const auto& list = m_pFrame->m_NetIPInfo;
    // Count and text are taken under one lock, so caption, tip and picture describe the same
    // moment even if a search thread changes the list afterwards.
    count = list.size();
    if (count == 1) tip = std::u16string(list[0].modelKey) + u"(" + list[0].address + u")\r\n" + UiText(360);
  }
  // A single printer is named with its address; several get one general text instead of a list.
  if (count > 1) tip = UiText(361);
  const int state = count ? kButtonFound : kButtonNotConnected;
  m_NetTip = count ? tip : UiText(329);
  if (m_ttNet.m_hWnd) m_ttNet.UpdateTipText(m_NetTip.c_str(), &m_btnNet);
  if (m_btnNet.m_hWnd) SetConnectButtonState(m_btnNet, state);
  UINT image = state == kButtonFound ? (m_bOnWifi ? 12052 : 12045) : m_bOnWifi ? 12054 : m_bNetworkAlive ? 12047 : 12056;
  ShowStatusPicture(m_picNet, image, m_nNetPicture);
}

void CDlg_InstallOneKey::UpdateWifiButton() {
  // Runs before the lists are counted, so that state, tip and picture rest on what it leaves in
  // them.
  ClearRepeatPrinterUsb();
  int state;
  std::u16string tip;
  {
    PrinterListLock lock(m_hPrinterListMutex, "CDlg_InstallOneKey::UpdateWifiButton");
    const auto& net = m_pFrame->m_WifiIPInfo;
    const auto& usb = m_pFrame->usbPrintWifi_Vec;
    m_bWifiNetFound = net.empty() ? 0 : 1;
    m_bWifiUsbFound = usb.empty() ? 0 : 1;
    if (!m_bWifiNetFound && !m_bWifiUsbFound) {
      tip = UiText(330);
      // Nothing found counts as not connected only once a network pass has ended, which
      // OnNetSearchUpdate notes on message 10. A USB result that arrives earlier leaves the button
      // searching.
      state = m_bNetPassDone ? kButtonNotConnected : kButtonSearching;
    } else {
      state = kButtonFound;
      char line[96];
      StringCchPrintfA(line, std::size(line), "WifiIPInfo size is %d, usbPrintWifi_Vec size is %d.",
                       static_cast<int>(net.size()), static_cast<int>(usb.size()));
      OutputDebugStringA(line);
      // The sum covers both lists: one network find and one USB printer make 2 and get the general
      // text 361. Only a sole printer is named, with an address if it came from the network.
      if (net.size() + usb.size() == 1) {
        if (!net.empty()) {
          tip = std::u16string(net[0].modelKey) + u"(" + net[0].address + u")\r\n";
        } else {
          OutputDebugStringA("usbPrintWifi_Vec size is 1");
          tip = std::u16string(usb[0].modelKey) + u"(Wi-Fi)\r\n";
        }
        tip += UiText(360);
      } else {
        tip = UiText(361);
      }
    }
  }
  m_WifiTip = tip;
  if (m_ttWifi.m_hWnd) m_ttWifi.UpdateTipText(m_WifiTip.c_str(), &m_btnWifi);
  if (m_btnWifi.m_hWnd) SetConnectButtonState(m_btnWifi, state);
  ShowStatusPicture(m_picWifi,
                    WifiPictureFor(m_bWifiUsbPrinter, m_bWifiNetFound, m_bOnPrinterHotspot, m_bOnWifi, m_bNetworkAlive,
                                   m_bNetStateKnown),
                    m_nWifiPicture);
}

// The tests run in order of precedence, so moving one changes the picture. With a network find the
// printer hotspot comes first, whatever the USB flag says; off the hotspot, a PC on Wi-Fi with a
// Wi-Fi capable USB printer gets 12049. Without a find the hotspot flag is not looked at.
UINT WifiPictureFor(BYTE wifiUsbPrinter, BYTE wifiNetFound, BYTE onPrinterHotspot, BYTE onWifi, BYTE networkAlive,
                    BYTE netStateKnown) {
  if (wifiNetFound) {
    if (onPrinterHotspot) return 12048;
    if (onWifi) return wifiUsbPrinter ? 12049 : 12053;
    return wifiUsbPrinter ? 12067 : 12046;
  }
  if (onWifi) return wifiUsbPrinter ? 12050 : 12051;
  if (networkAlive) return wifiUsbPrinter ? 12068 : 12044;
  if (wifiUsbPrinter) return 12057;
  // Reached only without a find, a network or a Wi-Fi capable USB printer; it separates a PC known
  // to be offline from one whose state is not known yet.
  return netStateKnown ? 12058 : 12055;
}

void CDlg_InstallOneKey::OnUserGuideLink(NMHDR*, LRESULT* result) {
  m_pFrame->OpenUserGuide();
  *result = 0;
}

void CDlg_InstallOneKey::OnLicenceLink(NMHDR*, LRESULT* result) {
  // Hiding also brings OnShowWindow, which closes the tooltips and drops a pending restart of the
  // network search.
  ShowWindow(SW_HIDE);
  m_pFrame->ShowAgreement();
  *result = 0;
}

void CDlg_InstallOneKey::OnManualLink(NMHDR*, LRESULT* result) {
  ShowWindow(SW_HIDE);
  m_pFrame->StartManualInstall();
  *result = 0;
}

void CDlg_InstallOneKey::OpenHelp(UINT image, int kind) {
  {
    PrinterListLock lock(m_hPrinterListMutex, "CDlg_InstallOneKey::OpenHelp");
    // Notes what was missing when the guide opened, so that the result handlers close it only for
    // a new find. Both flags are set for each kind of help, so a USB printer found later also
    // closes the network guide. They must be set before ShowGifGuide, and the lock is released by
    // then so the searches can go on filing results.
    m_bNoNetAtHelp = m_pFrame->m_NetIPInfo.empty() && m_pFrame->m_WifiIPInfo.empty() ? 1 : 0;
    m_bNoUsbAtHelp = m_pFrame->m_UsbPrinters.empty() ? 1 : 0;
  }
  m_pFrame->ShowGifGuide(image, kind);
}

void CDlg_InstallOneKey::OnUsbHelp() { OpenHelp(12040, 0); }
void CDlg_InstallOneKey::OnNetHelp() { OpenHelp(m_bOnWifi ? 12039 : 12038, 1); }
// 12042 is left for one case, a PC with a network that is not Wi-Fi; on Wi-Fi or without a network
// it is 12041.
void CDlg_InstallOneKey::OnWifiHelp() { OpenHelp(m_bOnWifi || !m_bNetworkAlive ? 12041 : 12042, 2); }
