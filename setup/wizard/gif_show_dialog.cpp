// The connection guide: set up each time it shows, the kept dark layer, and
// the close button that ends the frame's run of it.
#include "gif_show_dialog.h"

#include "main_manage.h"
#include "page_images.h"
#include "ui_text.h"

// Shows the connection guide, whose picture, texts and fonts are set up anew on every show from
// m_nGifId and m_nGuideKind, so both must be set before the window appears. Erasing paints from a
// bitmap that is darkened once and then kept in m_bmpLayer. Closing goes through the frame's
// m_pGifDialog pointer, which is cleared as the modal run is ended.
BEGIN_MESSAGE_MAP(GifShowDialog, CWizardPage)
ON_WM_SHOWWINDOW()
ON_WM_ERASEBKGND()
ON_BN_CLICKED(IDC_GUIDE_CLOSE, &GifShowDialog::OnBnClickedClose)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

void GifShowDialog::DoDataExchange(CDataExchange* dx) {
  CWizardPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_GUIDE_PICTURE, m_Picture);
  DDX_Control(dx, IDC_GUIDE_CLOSE, m_btnClose);
  DDX_Control(dx, IDC_GUIDE_TITLE, m_stcTitle);
  DDX_Control(dx, IDC_GUIDE_EXPLANATION, m_stcExplanation);
}

BOOL GifShowDialog::OnInitDialog() {
  CWizardPage::OnInitDialog();
  m_WhiteBrush.CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  return TRUE;
}

void GifShowDialog::OnShowWindow(BOOL show, UINT status) {
  CWizardPage::OnShowWindow(show, status);
  // The message also arrives on hiding, when nothing needs setting up.
  if (show) SetUpGuide();
}

void GifShowDialog::SetUpGuide() {
  {
    PageImageScope images(m_pFrame);
    m_btnClose.SetSkinBitmaps(IDB_GUIDE_CLOSE, IDB_GUIDE_CLOSE_DOWN, IDB_GUIDE_CLOSE_DOWN, IDB_GUIDE_CLOSE_DOWN);
    // A picture that does not load leaves the area empty; the texts still show.
    if (m_Picture.LoadFromResource(MAKEINTRESOURCEW(m_nGifId), u"GIF")) m_Picture.StartDisplay();
  }
  const ControlText texts[] = {{this, 156}, {&m_stcTitle, 336}, {&m_stcExplanation, 328}};
  ApplyControlTexts(texts, static_cast<int>(std::size(texts)));
  if (!g_Font12Bold.m_hObject) CreateSharedFonts();
  m_stcTitle.SetFont(&g_Font12Bold);
  WCHAR explanation[kUiTextWidth] = {};
  const UINT kinds[] = {328, 329, 330};
  // Kind 1 loads string 329, for example; a kind outside 0 to 2 leaves the buffer empty, and the
  // SetWindowText below then clears the text 328 put there above.
  if (m_nGuideKind >= 0 && m_nGuideKind < static_cast<int>(std::size(kinds)))
    LoadStringW(AfxGetResourceHandle(), kinds[m_nGuideKind], explanation, static_cast<int>(kUiTextWidth));
  m_stcExplanation.SetWindowText(explanation);
}

BOOL GifShowDialog::OnEraseBkgnd(CDC* dc) {
  DrawGuideBackground(dc);
  // TRUE tells Windows the erase is done, so no default background covers the layer.
  return TRUE;
}

void GifShowDialog::DrawGuideBackground(CDC* dc) {
  RECT client;
  GetClientRect(&client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return;
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  // Blending again would read pixels already darkened and make them darker at each erase. The flag
  // is set before the bitmap is made, so a failed creation is not tried again and later erases
  // paint nothing.
  if (!m_bBackgroundDrawn) {
    m_bBackgroundDrawn = 1;
    // What the dialog shows now, with the dark layer blended over it once.
    if (!m_bmpLayer.CreateCompatibleBitmap(dc, width, height)) return;
    HGDIOBJ oldLayer = memory.SelectObject(m_bmpLayer.m_hObject);
    memory.BitBlt(0, 0, width, height, dc, 0, 0, SRCCOPY);
    CDC dark;
    CBitmap darkBitmap;
    dark.CreateCompatibleDC(dc);
    // The bitmap is made compatible with the window's DC, since a fresh memory DC holds a
    // monochrome one and would give a monochrome layer.
    darkBitmap.CreateCompatibleBitmap(dc, kGuideLayerWidth, kGuideLayerHeight);
    HGDIOBJ oldDark = dark.SelectObject(darkBitmap.m_hObject);
    CBrush brush(kGuideLayerColour);
    RECT all{0, 0, kGuideLayerWidth, kGuideLayerHeight};
    dark.FillRect(&all, &brush);
    OutputDebugStringA("Create CDC.");
    BLENDFUNCTION blend{AC_SRC_OVER, 0, kGuideLayerAlpha, 0};
    // At alpha 153 a white pixel becomes (10 * 153 + 255 * 102) / 255 = 108 and a black one 6.
    BOOL blended = memory.AlphaBlend(0, 0, width, height, &dark, 0, 0, kGuideLayerWidth, kGuideLayerHeight, blend);
    OutputDebugStringA(blended ? "AlphaBlend Set Success." : "AlphaBlend Set Fail.");
    // darkBitmap is destroyed before its DC, and a bitmap still selected into a DC cannot be
    // deleted.
    dark.SelectObject(oldDark);
    memory.SelectObject(oldLayer);
  }
  if (!m_bmpLayer.m_hObject) return;
  HGDIOBJ old = memory.SelectObject(m_bmpLayer.m_hObject);
  dc->BitBlt(0, 0, width, height, &memory, 0, 0, SRCCOPY);
  memory.SelectObject(old);
}

void GifShowDialog::OnBnClickedClose() {
  if (!m_pFrame || !m_pFrame->m_pGifDialog) return;
  m_pFrame->m_pGifDialog->EndDialog(0);
  // With the pointer cleared, a second click returns at the check above instead of ending the
  // dialog twice.
  m_pFrame->m_pGifDialog = nullptr;
}

HBRUSH GifShowDialog::OnCtlColor(CDC* dc, CWnd* control, UINT) {
  // The title is drawn in red and other controls in black, including when no control object is
  // passed.
  dc->SetTextColor(control && control->GetDlgCtrlID() == IDC_GUIDE_TITLE ? RGB(255, 0, 0) : RGB(0, 0, 0));
  return m_WhiteBrush;
}
