// The shared look of the pages and the route choice pages: the USB cable
// question (0), the computer's own network (1) and the push-button pages
// (6 to 10).
#include <strsafe.h>

#include "network_scan.h"
#include "pages.h"
#include "port_lookup.h"
#include "tool_state.h"
#include "ui_text.h"
#include "usb_printer_state.h"
#include "wifi_settings.h"

bool HotspotRouteEnabled = VX_HOTSPOT_ROUTE != 0;
PcNetworkValues PcNetwork;
int g_ListNotEmpty = 0;
int g_UseCurrentNetwork = 1;

// ---- Shared page behaviour --------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWizardPage, CPropertyPage)
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CWizardPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_frame = dynamic_cast<CMyWizard*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
  if (!m_white.GetSafeHandle()) m_white.CreateSolidBrush(RGB(255, 255, 255));
  return TRUE;
}

BOOL CWizardPage::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, RGB(255, 255, 255));
  return TRUE;
}

HBRUSH CWizardPage::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  CPropertyPage::OnCtlColor(dc, wnd, ctlColor);
  dc->SetBkColor(RGB(255, 255, 255));
  return m_white;
}

void CWizardPage::SetText(int id, int textNumber) { ::SetDlgItemTextW(m_hWnd, id, GetUiText(textNumber).c_str()); }

void CWizardPage::SetPageImage(int id, UINT bitmap) {
  HWND control = Item(id);
  if (!control) return;
  RECT r;
  ::GetClientRect(control, &r);
  HANDLE image = ::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(bitmap), IMAGE_BITMAP, r.right - r.left,
                              r.bottom - r.top, 0);
  LONG style = ::GetWindowLongW(control, GWL_STYLE);
  ::SetWindowLongW(control, GWL_STYLE, (style & ~0x1F) | SS_BITMAP | SS_CENTERIMAGE);
  HANDLE old = reinterpret_cast<HANDLE>(::SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image)));
  if (old && old != image) ::DeleteObject(old);
}

void CWizardPage::CheckOnly(std::initializer_list<int> ids, int id) {
  for (int each : ids) ::CheckDlgButton(m_hWnd, each, each == id ? BST_CHECKED : BST_UNCHECKED);
}

// ---- Page 0 -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAskHasUSB, CWizardPage)
  ON_BN_CLICKED(1030, &CAskHasUSB::OnRadioUsb)
  ON_BN_CLICKED(1031, &CAskHasUSB::OnRadioNoUsb)
  ON_BN_CLICKED(1032, &CAskHasUSB::OnRadioHotspot)
END_MESSAGE_MAP()

BOOL CAskHasUSB::OnInitDialog() {
  CWizardPage::OnInitDialog();
  SetText(1033, 0);
  SetText(1034, 1);
  SetText(1035, 2);
  SetText(1030, 3);
  SetText(1031, 4);
  CheckOnly({1030, 1031}, m_hasUsb ? 1030 : 1031);
  SetPageImage(1036, 148);
  // The hotspot choice shows only with the hotspot route switched on.
  ::ShowWindow(Item(1032), SW_HIDE);
  if (HotspotRouteEnabled) {
    ::SetDlgItemTextW(m_hWnd, 1032, u"使用WiFi直连打印机方式进行无线配置");
    ::CheckDlgButton(m_hWnd, 1032, BST_UNCHECKED);
    ::ShowWindow(Item(1032), SW_SHOW);
  }
  return TRUE;
}

BOOL CAskHasUSB::OnSetActive() {
  m_frame->ShowNavButtons(false, true, true, false);
  m_frame->EnableNavButtons(kNavNext);
  return TRUE;
}

void CAskHasUSB::OnRadioUsb() {
  m_hasUsb = 1;
  CheckOnly({1030, 1031, 1032}, 1030);
}

void CAskHasUSB::OnRadioNoUsb() {
  m_hasUsb = 0;
  CheckOnly({1030, 1031, 1032}, 1031);
}

void CAskHasUSB::OnRadioHotspot() {
  m_hasUsb = 0;
  CheckOnly({1030, 1031, 1032}, 1032);
}

namespace {

void RefreshListPage() {
  if (g_ListPage && !g_ListPage->m_refreshBusy) g_ListPage->RefreshNetworkList();
}

}  // namespace

LRESULT CAskHasUSB::OnWizardNext() {
  if (HotspotRouteEnabled && ::IsDlgButtonChecked(m_hWnd, 1032) == BST_CHECKED) {
    RefreshListPage();
    return kPageHotspot;
  }
  if (!m_hasUsb) return kPageAskWps;
  bIPPFalg = IsSupportIPPOverUSB();
  if (bIPPFalg) JudgeCurrentPrinterCode();
  RefreshListPage();
  if (!g_ListNotEmpty) return kPageManual;
  return PcNetwork.found ? kPageUseCurrent : kPageList;
}

// ---- Page 1 -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CUseCurWifiDlg, CWizardPage)
  ON_BN_CLICKED(1030, &CUseCurWifiDlg::OnRadioYes)
  ON_BN_CLICKED(1031, &CUseCurWifiDlg::OnRadioNo)
END_MESSAGE_MAP()

BOOL CUseCurWifiDlg::OnInitDialog() {
  CWizardPage::OnInitDialog();
  SetText(1033, 5);
  SetText(1034, 6);
  SetText(1035, 7);
  SetText(1037, 8);
  SetText(1030, 9);
  SetText(1031, 10);
  CheckOnly({1030, 1031}, g_UseCurrentNetwork == 1 ? 1030 : 1031);
  return TRUE;
}

BOOL CUseCurWifiDlg::OnSetActive() {
  // "&" doubled, so that it shows instead of marking a mnemonic.
  std::u16string shown;
  for (char16_t c : PcNetwork.ssid) {
    shown += c;
    if (c == u'&') shown += c;
  }
  ::SetDlgItemTextW(m_hWnd, 1036, shown.c_str());
  m_frame->ShowNavButtons(true, true, true, false);
  m_frame->EnableNavButtons(kNavBack | kNavNext);
  return TRUE;
}

void CUseCurWifiDlg::OnRadioYes() {
  g_UseCurrentNetwork = 1;
  CheckOnly({1030, 1031}, 1030);
}

void CUseCurWifiDlg::OnRadioNo() {
  g_UseCurrentNetwork = 0;
  CheckOnly({1030, 1031}, 1031);
}

LRESULT CUseCurWifiDlg::OnWizardNext() {
  if (!g_UseCurrentNetwork) return kPageList;
  WifiSettings& settings = GetWifiSettings();
  settings.SetSsid(PcNetwork.ssid);
  settings.SetPassword(PcNetwork.key);
  settings.mode = PcNetwork.mode;
  settings.SetBand(PcNetwork.band);
  return kPageProgress;
}

// ---- Page 6 -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAskUseWPS, CWizardPage)
  ON_BN_CLICKED(1030, &CAskUseWPS::OnRadioButton)
  ON_BN_CLICKED(1031, &CAskUseWPS::OnRadioMenu)
END_MESSAGE_MAP()

BOOL CAskUseWPS::OnInitDialog() {
  CWizardPage::OnInitDialog();
  SetText(1033, 11);
  SetText(1034, 60);
  SetText(1030, 61);
  SetText(1031, 62);
  CheckOnly({1030, 1031}, 1030);
  m_viaMenu = 0;
  return TRUE;
}

BOOL CAskUseWPS::OnSetActive() {
  m_frame->ShowNavButtons(true, true, true, false);
  m_frame->EnableNavButtons(kNavBack | kNavNext);
  return TRUE;
}

void CAskUseWPS::OnRadioButton() {
  m_viaMenu = 0;
  CheckOnly({1030, 1031}, 1030);
}

void CAskUseWPS::OnRadioMenu() {
  m_viaMenu = 1;
  CheckOnly({1030, 1031}, 1031);
}

// ---- Pages 7 and 9 ----------------------------------------------------------------------

BOOL CWpsStepsPage::OnInitDialog() {
  CWizardPage::OnInitDialog();
  SetText(1033, 14);
  SetText(1034, m_secondLine);
  SetText(1035, 16);
  SetText(1036, 17);
  SetText(1037, 18);
  SetPageImage(1038, 152);
  return TRUE;
}

BOOL CWpsStepsPage::OnSetActive() {
  m_frame->ShowNavButtons(true, true, true, false);
  m_frame->EnableNavButtons(kNavBack | kNavNext);
  return TRUE;
}

// ---- Pages 8 and 10 ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWpsResultPage, CWizardPage)
  ON_BN_CLICKED(1030, &CWpsResultPage::OnRadioFailed)
  ON_BN_CLICKED(1031, &CWpsResultPage::OnRadioSucceeded)
END_MESSAGE_MAP()

BOOL CWpsResultPage::OnInitDialog() {
  CWizardPage::OnInitDialog();
  SetText(1033, m_texts[0]);
  SetText(1036, m_texts[1]);
  SetText(1030, m_texts[2]);
  SetText(1031, m_texts[3]);
  if (m_pictures) {
    SetPageImage(1034, 154);
    SetPageImage(1035, 155);
  }
  return TRUE;
}

BOOL CWpsResultPage::OnSetActive() {
  CheckOnly({1030, 1031}, 0);
  m_frame->ShowNavButtons(true, true, true, false);
  m_frame->EnableNavButtons(0);
  return TRUE;
}

void CWpsResultPage::OnRadioFailed() {
  CheckOnly({1030, 1031}, 1030);
  m_frame->ShowNavButtons(true, true, true, false);
  m_frame->EnableNavButtons(kNavBack);
}

void CWpsResultPage::OnRadioSucceeded() {
  CheckOnly({1030, 1031}, 1031);
  m_frame->ShowNavButtons(false, false, false, true);
  m_frame->EnableNavButtons(kNavDone);
}

BOOL CWpsResultPage::OnWizardFinish() { return FinishWizard(); }
