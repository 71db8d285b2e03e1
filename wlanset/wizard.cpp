// The wizard frame: the pages, the navigation buttons, dragging, the
// background picture and the right-to-left layout.
#include "wizard.h"

#include <algorithm>

#include "pages.h"
#include "port_lookup.h"
#include "settings_file.h"
#include "tool_state.h"
#include "ui_text.h"
#include "wifi_settings.h"

namespace {

constexpr UINT kFrameTemplate = 140;
constexpr UINT kBackground = 157, kBackgroundRtl = 161;
constexpr UINT kCloseNormal = 158, kCloseOther = 159;

}  // namespace

BEGIN_MESSAGE_MAP(CMyWizard, CDialog)
  ON_BN_CLICKED(kIdNext, &CMyWizard::OnNext)
  ON_BN_CLICKED(kIdBack, &CMyWizard::OnBack)
  ON_BN_CLICKED(kIdCancel, &CMyWizard::OnCancelButton)
  ON_BN_CLICKED(kIdClose, &CMyWizard::OnCancelButton)
  ON_BN_CLICKED(kIdDone, &CMyWizard::OnDone)
  ON_WM_CLOSE()
  ON_WM_LBUTTONDOWN()
  ON_WM_ERASEBKGND()
  ON_WM_HELPINFO()
  ON_MESSAGE(WM_WIZARD_CONFIG_DONE, &CMyWizard::OnConfigDone)
END_MESSAGE_MAP()

CMyWizard::CMyWizard() : CDialog(kFrameTemplate) {}

CMyWizard::~CMyWizard() {
  StopConfigWorker();
  for (auto& page : m_pages)
    if (page->m_hWnd) page->DestroyWindow();
}

std::u16string CMyWizard::CaptionText() const { return m_caption.empty() ? ReadWizardTitle() : m_caption; }

BOOL CMyWizard::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyle(WS_CAPTION, 0, SWP_FRAMECHANGED);
  if (RightToLeftUi) ModifyStyleEx(0, WS_EX_LAYOUTRTL);
  SetWindowText(CaptionText().c_str());
  ::ShowWindow(::GetDlgItem(m_hWnd, kIdPageArea), SW_HIDE);
  ::ShowWindow(::GetDlgItem(m_hWnd, kIdHeading), SW_HIDE);
  m_heading.SubclassDlgItem(kIdHeading, this);
  m_heading.SetWindowText(u"");
  m_heading.Invalidate();

  // The page area: where the hidden placeholder lies in the client area.
  CRect area;
  ::GetWindowRect(::GetDlgItem(m_hWnd, kIdPageArea), &area);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(&area), 2);
  if (area.left > area.right) std::swap(area.left, area.right);
  m_pageRect = area;

  AddWizardPage(kPageAskUsb, std::make_unique<CAskHasUSB>());
  AddWizardPage(kPageUseCurrent, std::make_unique<CUseCurWifiDlg>());
  AddWizardPage(kPageList, std::make_unique<CSSIDListDlg>());
  AddWizardPage(kPageProgress, std::make_unique<CProgressDlg>());
  AddWizardPage(kPageResult, std::make_unique<CCompleteDlg>());
  AddWizardPage(kPageManual, std::make_unique<CSSIDDetailDlg>());
  AddWizardPage(kPageAskWps, std::make_unique<CAskUseWPS>());
  AddWizardPage(kPageWps01, std::make_unique<CWpsStepsPage>(kPageWps01, 151, 15, kPageWps02));
  AddWizardPage(kPageWps02, std::make_unique<CWpsResultPage>(kPageWps02, 153, std::initializer_list<int>{19, 22, 20, 21},
                                                             true, kPageWps01));
  AddWizardPage(kPageWps03, std::make_unique<CWpsStepsPage>(kPageWps03, 154, 55, kPageWps04));
  AddWizardPage(kPageWps04, std::make_unique<CWpsResultPage>(kPageWps04, 155, std::initializer_list<int>{56, 59, 57, 58},
                                                             false, kPageWps03));
  AddWizardPage(kPageHotspot, std::make_unique<CDirectConfigDlg>());
  ShowPage(kPageAskUsb);
  SetNavButtonTexts();
  return TRUE;
}

void CMyWizard::AddWizardPage(int index, std::unique_ptr<CWizardPage> page) {
  page->Create(page->TemplateId(), this);
  page->ShowWindow(SW_HIDE);
  page->MoveWindow(&m_pageRect);
  (void)index;
  m_pages.push_back(std::move(page));
}

void CMyWizard::SetNavButtonTexts() {
  SetDlgItemText(kIdBack, GetUiText(46).c_str());
  SetDlgItemText(kIdNext, GetUiText(47).c_str());
  SetDlgItemText(kIdCancel, GetUiText(48).c_str());
  SetDlgItemText(kIdDone, GetUiText(49).c_str());
  m_close.SubclassDlgItem(kIdClose, this);
  m_close.SetSkinBitmaps(kCloseNormal, kCloseOther, kCloseOther, kCloseOther);
  if (!RightToLeftUi) return;
  // Fixed places in mirrored pixels, sizes kept. The places are the frame's
  // at 96 dots per inch, whose picture the background is; on a screen of more
  // the frame grows (in dialog units) and its picture is stretched over it,
  // and the places grow with the picture, so that the close button stays on
  // its band and the buttons in their corner.
  SIZE picture{}, drawn{};
  const bool stretched = BackgroundSize(&picture, &drawn) && picture.cx > 0 && picture.cy > 0;
  auto scaledX = [&](int at96) { return stretched ? ::MulDiv(at96, drawn.cx, picture.cx) : at96; };
  auto scaledY = [&](int at96) { return stretched ? ::MulDiv(at96, drawn.cy, picture.cy) : at96; };
  auto place = [&](int id, int x, int y) {
    CRect r;
    ::GetWindowRect(::GetDlgItem(m_hWnd, id), &r);
    ::MoveWindow(::GetDlgItem(m_hWnd, id), x, y, r.Width(), r.Height(), TRUE);
  };
  CRect done;
  ::GetWindowRect(::GetDlgItem(m_hWnd, kIdDone), &done);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(&done), 2);
  int row = done.top < done.bottom ? done.top : done.bottom;
  int width = done.right > done.left ? done.right - done.left : done.left - done.right;
  place(kIdClose, scaledX(650), scaledY(20));
  place(kIdDone, scaledX(560), row);
  place(kIdCancel, scaledX(560), row);
  place(kIdNext, scaledX(540) - width, row);
  place(kIdBack, scaledX(520) - 2 * width, row);
}

CWizardPage* CMyWizard::Page(int index) const {
  for (const auto& page : m_pages)
    if (page->Index() == index) return page.get();
  return nullptr;
}

void CMyWizard::ShowPage(int index) {
  CWizardPage* shown = nullptr;
  for (const auto& page : m_pages) {
    if (page->Index() == index)
      shown = page.get();
    else
      page->ShowWindow(SW_HIDE);
  }
  if (!shown) return;
  m_current = index;
  shown->ShowWindow(SW_SHOW);
  if (CMenu* menu = GetSystemMenu(FALSE))
    menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | (index == kPageProgress ? MF_GRAYED : MF_ENABLED));
  shown->OnSetActive();
}

void CMyWizard::EnableNavButtons(int mask) {
  ::EnableWindow(::GetDlgItem(m_hWnd, kIdBack), (mask & kNavBack) != 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, kIdNext), (mask & kNavNext) != 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, kIdDone), (mask & kNavDone) != 0);
}

void CMyWizard::ShowNavButtons(bool back, bool next, bool cancel, bool done) {
  ::ShowWindow(::GetDlgItem(m_hWnd, kIdBack), back ? SW_SHOW : SW_HIDE);
  ::ShowWindow(::GetDlgItem(m_hWnd, kIdNext), next ? SW_SHOW : SW_HIDE);
  ::ShowWindow(::GetDlgItem(m_hWnd, kIdCancel), cancel ? SW_SHOW : SW_HIDE);
  ::ShowWindow(::GetDlgItem(m_hWnd, kIdDone), done ? SW_SHOW : SW_HIDE);
}

void CMyWizard::EnableCancel(bool enable) { ::EnableWindow(::GetDlgItem(m_hWnd, kIdCancel), enable); }

void CMyWizard::SetHeading(const std::u16string& text) {
  m_heading.SetWindowText(text.c_str());
  m_heading.Invalidate();
}

bool CMyWizard::ConfirmCancel() {
  return ShowLocalizedMessage(MB_OKCANCEL | MB_ICONQUESTION, m_hWnd, 53) == IDOK;
}

BOOL CMyWizard::PreTranslateMessage(MSG* msg) {
  // Neither Enter nor Escape ends the wizard or presses a button.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

void CMyWizard::OnNext() {
  CWizardPage* page = Page(m_current);
  if (!page) return;
  int next = static_cast<int>(page->OnWizardNext());
  if (next == kPageProgress && (!IsCurrentPrinterIdle() || ConfigWorkerRunning())) {
    ShowLocalizedMessage(MB_OK, m_hWnd, 51);
    return;
  }
  ShowPage(next);
}

void CMyWizard::OnBack() {
  if (CWizardPage* page = Page(m_current)) ShowPage(static_cast<int>(page->OnWizardBack()));
}

void CMyWizard::OnCancelButton() {
  // The progress page's threads use the pages: the wizard stays until they end.
  if (m_current == kPageProgress) return;
  if (ConfirmCancel()) EndAsCancelled();
}

void CMyWizard::OnDone() {
  CWizardPage* page = Page(m_current);
  if (page && page->OnWizardFinish()) EndAsCancelled();
}

void CMyWizard::OnClose() {
  if (m_current == kPageProgress) return;
  if (GetWifiSettings().result != 0) {
    if (ConfirmCancel()) EndAsCancelled();
    return;
  }
  OnDone();
}

void CMyWizard::OnLButtonDown(UINT, CPoint point) {
  // Dragging the background moves the window as its caption would.
  CPoint screen = point;
  ClientToScreen(&screen);
  PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
}

// The size the background picture is drawn at: the picture is the frame at
// 96 dots per inch; on a screen of more it is stretched over the grown frame.
SIZE CMyWizard::BackgroundDrawnSize(SIZE picture) const {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  return SIZE{std::max<LONG>(picture.cx, client.right), std::max<LONG>(picture.cy, client.bottom)};
}

// The background picture's size and the size it is drawn at.
bool CMyWizard::BackgroundSize(SIZE* picture, SIZE* drawn) const {
  HBITMAP bitmap = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(RightToLeftUi ? kBackgroundRtl : kBackground));
  if (!bitmap) return false;
  BITMAP info{};
  const bool known = ::GetObjectW(bitmap, sizeof info, &info) != 0;
  ::DeleteObject(bitmap);
  if (!known) return false;
  *picture = SIZE{info.bmWidth, info.bmHeight};
  *drawn = BackgroundDrawnSize(*picture);
  return true;
}

BOOL CMyWizard::OnEraseBkgnd(CDC* dc) {
  HBITMAP picture = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(RightToLeftUi ? kBackgroundRtl : kBackground));
  if (!picture) return TRUE;
  BITMAP info{};
  ::GetObjectW(picture, sizeof info, &info);
  HDC memory = ::CreateCompatibleDC(dc->GetSafeHdc());
  HGDIOBJ old = ::SelectObject(memory, picture);
  // The right-to-left picture is drawn as it is, not mirrored again; it is
  // stretched over a frame grown on a screen of more dots per inch, so that
  // its band stays behind the close button and its foot behind the buttons.
  const SIZE drawn = BackgroundDrawnSize(SIZE{info.bmWidth, info.bmHeight});
  ::StretchBlt(dc->GetSafeHdc(), 0, 0, drawn.cx, drawn.cy, memory, 0, 0, info.bmWidth, info.bmHeight,
               SRCCOPY | (RightToLeftUi ? NOMIRRORBITMAP : 0));
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  ::DeleteObject(picture);
  return TRUE;
}

LRESULT CMyWizard::OnConfigDone(WPARAM, LPARAM) {
  ShowPage(kPageResult);
  EnableCancel(true);
  return 0;
}
