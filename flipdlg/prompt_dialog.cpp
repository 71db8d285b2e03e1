// The prompt dialogs: texts from the language DLL, pattern brushes behind
// the title and the steps, and the animation of the picture button, one
// frame a second, starting again at the first frame at every repaint.
#include <strsafe.h>

#include "flipdlg.h"

namespace {

HMODULE g_language = nullptr;
UINT32 g_counter = 0;

// The frame names of the command line's set: the model's own frames, else
// the general ones.
const WCHAR* const kModelFrames[3] = {u"BITMAP4", u"BITMAP5", u"BITMAP6"};
const WCHAR* const kOtherFrames[3] = {u"BITMAP13", u"BITMAP14", u"BITMAP15"};

bool IsModelCommandLine() {
  const WCHAR* line = PromptCommandLine();
  const std::u16string_view text(line ? line : u"");
  return text.find(u"ZX5531B7") != std::u16string_view::npos;
}

void StretchBitmap(CDC* dc, const CRect& to, CBitmap& bitmap) {
  BITMAP info{};
  if (!bitmap.GetSafeHandle() || !bitmap.GetBitmap(&info)) return;
  CDC memory;
  memory.CreateCompatibleDC(dc);
  CBitmap* old = memory.SelectObject(&bitmap);
  dc->StretchBlt(to.left, to.top, to.Width(), to.Height(), &memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  memory.SelectObject(old);
}

}  // namespace

HMODULE PromptLanguageModule() { return g_language; }
const WCHAR* PromptCommandLine() { return AfxGetApp() ? AfxGetApp()->m_lpCmdLine : u""; }
UINT32 PromptAnimationCounter() { return g_counter; }

BOOL CALLBACK FindRunningPrompt(HWND window, LPARAM param) {
  if (reinterpret_cast<ULONG_PTR>(GetPropW(window, kPromptProperty)) != kPromptPropertyValue) return TRUE;
  *reinterpret_cast<HWND*>(param) = window;
  return FALSE;
}

BEGIN_MESSAGE_MAP(CFlipPromptDialog, CDialog)
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDC_OK_BUTTON, &CFlipPromptDialog::OnOkButton)
  ON_WM_NCHITTEST()
  ON_WM_TIMER()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CFlipPromptDialog::CFlipPromptDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
  m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_MAINFRAME) : nullptr;
}

CFlipPromptDialog::~CFlipPromptDialog() = default;

void CFlipPromptDialog::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_OK_BUTTON, m_okButton);
  DDX_Control(dx, IDC_PICTURE, m_picture);
}

BOOL CFlipPromptDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_CLOSE_FLIP_PROMPT) {
    EndDialog(IDOK);
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

bool CFlipPromptDialog::LoadFrames() {
  const WCHAR* const* names = IsModelCommandLine() ? kModelFrames : kOtherFrames;
  for (int i = 0; i < 3; ++i) m_frames[i].LoadBitmap(names[i]);
  return m_frames[0].GetSafeHandle() != nullptr;
}

BOOL CFlipPromptDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  WCHAR about[256] = {};
  if (CMenu* menu = GetSystemMenu(FALSE); menu && LoadStringW(AfxGetResourceHandle(), IDS_ABOUTBOX, about, 256) > 0) {
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
  }
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  WCHAR name[260] = {};
  WCHAR key[kPromptKeyChars + 1];
  PromptKeyPath(PromptCommandLine(), key);
  GetPromptLanguageDll(name, ARRAYSIZE(name), key);
  WCHAR path[130];
  ProgramFolderFile(name, path);
  // One language DLL at a time: a later prompt of the process takes its own.
  if (g_language) FreeLibrary(g_language);
  g_language = LoadLibraryW(path);
  if (!g_language) {
    EndDialog(IDOK);
    return TRUE;
  }
  WCHAR texts[6][1024] = {};
  for (int i = 0; i < 6; ++i) LoadStringW(g_language, 5101 + i, texts[i], 1024);
  if (!PromptCommandLine() || !PromptCommandLine()[0]) {
    FreeLibrary(g_language);
    g_language = nullptr;
    EndDialog(IDOK);
    return TRUE;
  }
  if (m_titleBitmap.LoadBitmap(u"TITLE")) m_titleBrush.CreatePatternBrush(&m_titleBitmap);
  if (m_stepBitmap.LoadBitmap(u"STEP")) m_stepBrush.CreatePatternBrush(&m_stepBitmap);
  m_background.LoadBitmap(u"BACKGROUND");
  LoadFrames();
  SetDlgItemTextW(m_hWnd, IDC_TITLE, texts[2]);
  SetDlgItemTextW(m_hWnd, IDC_STEP, texts[3]);
  m_okButton.SetWindowText(texts[4]);
  SetWindowText(texts[5]);
  SetPropW(m_hWnd, kPromptProperty, reinterpret_cast<HANDLE>(kPromptPropertyValue));
  return TRUE;
}

void CFlipPromptDialog::DrawFrame(CDC* dc, CBitmap& frame) {
  CWnd* picture = GetDlgItem(IDC_PICTURE);
  if (!picture) return;
  CRect area;
  picture->GetWindowRect(&area);
  ScreenToClient(&area);
  StretchBitmap(dc, area, frame);
}

void CFlipPromptDialog::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (IsIconic()) {
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    dc.DrawIcon((client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2,
                (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2, m_hIcon);
    return;
  }
  StretchBitmap(&dc, client, m_background);
  if (!m_frames[0].GetSafeHandle()) return;  // no picture, no animation
  m_picture.SetBitmap(m_frames[0]);
  DrawFrame(&dc, m_frames[0]);
  g_counter = 1;
  SetTimer(kAnimationTimer, kAnimationPeriodMs);
}

void CFlipPromptDialog::OnTimer(UINT_PTR id) {
  UINT32 c = g_counter++;
  CBitmap& frame = m_frames[c % 3];
  if (frame.GetSafeHandle()) {
    m_picture.SetBitmap(frame);
    CClientDC dc(this);
    DrawFrame(&dc, frame);
  }
  CDialog::OnTimer(id);
}

HCURSOR CFlipPromptDialog::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

void CFlipPromptDialog::OnOkButton() { EndDialog(IDOK); }

LRESULT CFlipPromptDialog::OnNcHitTest(CPoint point) {
  CRect client;
  GetClientRect(&client);
  ClientToScreen(&client);
  if (PtInRect(&client, point)) return HTCAPTION;
  return CDialog::OnNcHitTest(point);
}

HBRUSH CFlipPromptDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  int id = wnd ? ::GetDlgCtrlID(wnd->m_hWnd) : 0;
  if (id == IDC_TITLE && m_titleBrush.GetSafeHandle()) {
    dc->SetBkMode(TRANSPARENT);
    return m_titleBrush;
  }
  if (id == IDC_STEP && m_stepBrush.GetSafeHandle()) {
    dc->SetBkMode(TRANSPARENT);
    return m_stepBrush;
  }
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

BEGIN_MESSAGE_MAP(CFlipdlgDlg, CFlipPromptDialog)
  ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

void CFlipdlgDlg::OnSysCommand(UINT id, LPARAM lParam) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
    return;
  }
  CFlipPromptDialog::OnSysCommand(id, lParam);
}
