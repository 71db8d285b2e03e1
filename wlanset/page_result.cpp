// The result page (4) with its countdown, the hotspot page (11), the
// finish that tells the installer, and the result page's picture.
#include <strsafe.h>

#include <cwctype>

#include "pages.h"
#include "ui_text.h"
#include "wifi_key_text.h"
#include "wifi_settings.h"

std::u16string HotspotSsid;
std::u16string HotspotPassword;

namespace {

constexpr UINT kToolDoneMessage = 1051;  // WM_USER + 27
constexpr char16_t kInstallerWindowClass[] = u"TOPAZ6 SFP WNDCLASS_INS";
constexpr UINT_PTR kCountdownTimer = 1;
constexpr int kCountdownFrom = 10;
constexpr int kIdMessage = 1010, kIdPicture = 1021, kIdDetail = 1035;
constexpr DWORD kRopKeepDestination = 0x00AA0029;

constexpr char16_t kHotspotFailed[] = u"计算机无法切换到打印机无线直连网络: %s";
constexpr char16_t kHotspotCheck[] =
    u"请确认下列各项，然后单击“上一步”重试。\r\r  1. 检查您是否选择了正确的SSID。\r\r  2. 检查您是否输入了正确的密码。\r\r  ";
constexpr char16_t kHotspotConfigFailed[] = u"打印机无线配置失败";

}  // namespace

std::u16string DefaultHotspotPassword() {
#ifdef VX_HOTSPOT_PASSWORD
  return VX_HOTSPOT_PASSWORD;
#else
  return u"90817263";
#endif
}

int AllowToolDoneMessage() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(&version) || version.dwMajorVersion < 6) return 0;
  HMODULE user = GetModuleHandleW(u"user32.dll");
  if (!user) return 0;
  using Filter = BOOL(WINAPI*)(UINT, DWORD);
  auto change = reinterpret_cast<Filter>(GetProcAddress(user, "ChangeWindowMessageFilter"));
  return change ? change(kToolDoneMessage, MSGFLT_ADD) : 0;
}

BOOL FinishWizard() {
  AllowToolDoneMessage();
  if (HWND installer = FindWindowW(kInstallerWindowClass, nullptr)) PostMessageW(installer, kToolDoneMessage, 0, 0);
  return TRUE;
}

// ---- The picture with white as its transparent colour -----------------------------------

BEGIN_MESSAGE_MAP(CTransparentImage, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CTransparentImage::OnPaint() {
  HBITMAP image = GetBitmap();
  if (!image) {
    Default();
    return;
  }
  PAINTSTRUCT ps;
  HDC screen = ::BeginPaint(m_hWnd, &ps);
  RECT r;
  ::GetClientRect(m_hWnd, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  HDC picture = ::CreateCompatibleDC(screen);
  HBITMAP canvas = ::CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ oldCanvas = ::SelectObject(picture, canvas);
  HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
  ::FillRect(picture, &r, white);
  ::DeleteObject(white);
  HDC source = ::CreateCompatibleDC(screen);
  HGDIOBJ oldSource = ::SelectObject(source, image);
  BITMAP info{};
  ::GetObjectW(image, sizeof info, &info);
  ::StretchBlt(picture, 0, 0, w, h, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  ::SelectObject(source, oldSource);
  // The mask: white pixels set.
  HDC maskDc = ::CreateCompatibleDC(screen);
  HBITMAP mask = ::CreateBitmap(w, h, 1, 1, nullptr);
  HGDIOBJ oldMask = ::SelectObject(maskDc, mask);
  ::SetBkColor(picture, RGB(255, 255, 255));
  ::BitBlt(maskDc, 0, 0, w, h, picture, 0, 0, SRCCOPY);
  ::SelectObject(maskDc, oldMask);
  if (!::MaskBlt(screen, 0, 0, w, h, picture, 0, 0, mask, 0, 0, MAKEROP4(kRopKeepDestination, SRCCOPY))) {
    // The same picture composed from the screen: keep it under the mask,
    // take the picture elsewhere.
    HDC compose = ::CreateCompatibleDC(screen);
    HBITMAP result = ::CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ oldResult = ::SelectObject(compose, result);
    ::BitBlt(compose, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    oldMask = ::SelectObject(maskDc, mask);
    ::BitBlt(compose, 0, 0, w, h, maskDc, 0, 0, SRCAND);
    ::BitBlt(picture, 0, 0, w, h, maskDc, 0, 0, 0x00220326);  // picture AND NOT mask
    ::BitBlt(compose, 0, 0, w, h, picture, 0, 0, SRCPAINT);
    ::BitBlt(screen, 0, 0, w, h, compose, 0, 0, SRCCOPY);
    ::SelectObject(maskDc, oldMask);
    ::SelectObject(compose, oldResult);
    ::DeleteObject(result);
    ::DeleteDC(compose);
  }
  ::DeleteObject(mask);
  ::DeleteDC(maskDc);
  ::DeleteDC(source);
  ::SelectObject(picture, oldCanvas);
  ::DeleteObject(canvas);
  ::DeleteDC(picture);
  ::EndPaint(m_hWnd, &ps);
}

// ---- Page 4 -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CCompleteDlg, CWizardPage)
  ON_WM_TIMER()
END_MESSAGE_MAP()

void CCompleteDlg::DoDataExchange(CDataExchange* dx) { DDX_Control(dx, kIdPicture, m_picture); }

BOOL CCompleteDlg::OnInitDialog() {
  CWizardPage::OnInitDialog();
  ::ShowWindow(Item(kIdPicture), SW_HIDE);
  return TRUE;
}

BOOL CCompleteDlg::OnSetActive() {
  int result = GetWifiSettings().result;
  std::u16string heading, message, detail;
  bool showDetail = false, showPicture = false;
  auto buttons = [&](bool back, bool next, bool cancel, bool done) { m_frame->ShowNavButtons(back, next, cancel, done); };
  switch (result) {
    case 0:
      heading = GetUiText(39), message = GetUiText(40);
      buttons(false, false, false, true);
      m_frame->EnableNavButtons(kNavDone);
      break;
    case 1:
      heading = GetUiText(39), message = GetUiText(41), detail = GetUiText(42), showDetail = true;
      buttons(true, true, false, true);
      m_frame->EnableNavButtons(kNavBack | kNavDone);
      break;
    case 3:
      message = GetUiText(43), showPicture = true;
      buttons(true, true, true, false);
      m_frame->EnableNavButtons(kNavBack | kNavNext);
      break;
    case 4:
      message = GetUiText(66);
      buttons(true, true, true, false);
      m_frame->EnableNavButtons(kNavBack);
      break;
    case 5: {
      WCHAR line[1100];
      StringCchPrintfW(line, std::size(line), kHotspotFailed, HotspotSsid.c_str());
      message = line, detail = kHotspotCheck, showDetail = true;
      buttons(true, true, false, true);
      m_frame->EnableNavButtons(kNavBack | kNavDone);
      break;
    }
    case 6:
      message = kHotspotConfigFailed, detail = kHotspotCheck, showDetail = true;
      m_frame->EnableNavButtons(kNavBack);
      break;
    default:
      heading = GetUiText(38), message = GetUiText(44), detail = GetUiText(45), showDetail = true;
      m_frame->EnableNavButtons(kNavBack);
      break;
  }
  ::SetDlgItemTextW(m_hWnd, kIdMessage, message.c_str());
  ::SetDlgItemTextW(m_hWnd, kIdDetail, detail.c_str());
  ::ShowWindow(Item(kIdDetail), showDetail ? SW_SHOW : SW_HIDE);
  ::ShowWindow(Item(kIdPicture), showPicture ? SW_SHOW : SW_HIDE);
  m_frame->SetHeading(heading);
  if (result == 0) {
    WCHAR label[256] = {};
    ::GetDlgItemTextW(m_frame->m_hWnd, kIdDone, label, 256);
    m_doneLabel = label;
    m_countdown = kCountdownFrom;
    SetTimer(kCountdownTimer, 1000);
  }
  return TRUE;
}

void CCompleteDlg::OnTimer(UINT_PTR id) {
  if (id != kCountdownTimer) return;
  if (m_countdown > 0) {
    WCHAR label[300];
    StringCchPrintfW(label, std::size(label), u"%s%d", m_doneLabel.c_str(), m_countdown);
    ::SetDlgItemTextW(m_frame->m_hWnd, kIdDone, label);
    --m_countdown;
    return;
  }
  KillTimer(kCountdownTimer);
  CWizardPage* current = m_frame->Page(m_frame->CurrentIndex());
  if (current && current->OnWizardFinish()) m_frame->EndAsCancelled();
}

BOOL CCompleteDlg::OnWizardFinish() {
  KillTimer(kCountdownTimer);
  return FinishWizard();
}

LRESULT CCompleteDlg::OnWizardNext() {
  KillTimer(kCountdownTimer);
  m_frame->SetHeading(u"");
  return kPageProgress;
}

LRESULT CCompleteDlg::OnWizardBack() {
  KillTimer(kCountdownTimer);
  m_frame->SetHeading(u"");
  if (HotspotRouteEnabled) return kPageHotspot;
  if (!g_ListNotEmpty) return kPageManual;
  if (g_UseCurrentNetwork && PcNetwork.found) return kPageUseCurrent;
  return kPageList;
}

// ---- Page 11 ----------------------------------------------------------------------------

BOOL CDirectConfigDlg::OnInitDialog() {
  CWizardPage::OnInitDialog();
  return TRUE;
}

BOOL CDirectConfigDlg::OnSetActive() {
  static const int kFound[] = {1034, 1035, 1036, 1040, 1041};
  if (PcNetwork.found) {
    WCHAR line[1200];
    StringCchPrintfW(line, std::size(line), u"%s    %s", GetUiText(6).c_str(), PcNetwork.ssid.c_str());
    ::SetDlgItemTextW(m_hWnd, 1033, line);
  } else {
    ::SetDlgItemTextW(m_hWnd, 1033, u"当前您的计算机未接入无线网络");
  }
  for (int id : kFound) ::ShowWindow(Item(id), PcNetwork.found ? SW_SHOW : SW_HIDE);
  m_frame->ShowNavButtons(true, true, true, false);
  m_frame->EnableNavButtons(kNavBack | (PcNetwork.found ? kNavNext : 0));
  ::SetDlgItemTextW(m_hWnd, 1034, u"请您确认打印机WiFi直连热点SSID及密码:");
  SetText(1035, 7);
  SetText(1036, 29);
  ::SetDlgItemTextW(m_hWnd, 1037, u"使用WiFi直连打印机方式进行无线配置");
  ::SetDlgItemTextW(m_hWnd, 1041, DefaultHotspotPassword().c_str());
  HWND combo = Item(1040);
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  if (g_ListPage) {
    CMyListCtrl& list = g_ListPage->m_list;
    for (int row = 0; row < list.GetItemCount(); ++row) {
      std::u16string text = list.GetItemText(row, 0).GetString();
      std::u16string lower = text;
      for (char16_t& c : lower) c = static_cast<char16_t>(std::towlower(c));
      if (lower.find(u"direct") != std::u16string::npos)
        ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
  }
  ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
  return TRUE;
}

LRESULT CDirectConfigDlg::OnWizardNext() {
  HWND combo = Item(1040);
  LRESULT at = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (at == CB_ERR) return kPageHotspot;
  WCHAR text[300] = {};
  if (::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) < 300)
    ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  HotspotSsid = text;
  WCHAR password[300] = {};
  ::GetDlgItemTextW(m_hWnd, 1041, password, 300);
  // The hotspot's profile carries the key as a WPA2 passphrase, or as its
  // network key when it is 64 hexadecimal digits: one that no profile holds
  // would only make the join fail without a word.
  const bool carried = IsWifiKeyLengthValid(kWifiModeWpa, password) && IsWifiKeyCarried(kWifiModeWpa, password);
  if (carried) HotspotPassword = password;
  for (WCHAR& c : password) c = 0;
  if (!carried) {
    RefuseCredentials(*this, 1041);
    return kPageHotspot;
  }
  return kPageProgress;
}
