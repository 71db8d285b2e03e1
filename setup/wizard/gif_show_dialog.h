// GifShowDialog (dialog 214): the connection guide, a modal pop-up that
// plays an animated picture of how to connect the printer with a short
// explanation for the USB (kind 0), wired (1) or wireless (2) case, over a
// dark translucent layer. The frame's ShowGifGuide runs it; its close button
// or the frame's CloseGifGuide ends it.
#pragma once

#include "picture_ex.h"
#include "skin_button.h"
#include "wizard_page.h"

constexpr UINT IDD_GIF_GUIDE = 214;
constexpr int IDC_GUIDE_PICTURE = 1086;
constexpr int IDC_GUIDE_CLOSE = 1022;
constexpr int IDC_GUIDE_TITLE = 1115;
constexpr int IDC_GUIDE_EXPLANATION = 1116;
constexpr UINT IDB_GUIDE_CLOSE = 12026;
constexpr UINT IDB_GUIDE_CLOSE_DOWN = 12027;
// The dark layer: RGB(10, 10, 10) at 153 of 255.
constexpr COLORREF kGuideLayerColour = RGB(10, 10, 10);
constexpr BYTE kGuideLayerAlpha = 0x99;
constexpr int kGuideLayerWidth = 720;
constexpr int kGuideLayerHeight = 540;

enum GuideKind { kGuideUsb = 0, kGuideWired = 1, kGuideWireless = 2 };

class GifShowDialog : public CWizardPage {
 public:
  explicit GifShowDialog(CDlg_MainManage* frame) : CWizardPage(IDD_GIF_GUIDE, frame) {}

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnShowWindow(BOOL show, UINT status);
  BOOL OnEraseBkgnd(CDC* dc);
  void OnBnClickedClose();
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);
  // Paints the dark layer: blended once over what the dialog showed at its
  // first erase and kept, so that every later erase paints the same pixels.
  void DrawGuideBackground(CDC* dc);

  int m_bBackgroundDrawn = 0;
  CPictureEx m_Picture;
  WORD m_nGifId = 0;
  CxSkinButton m_btnClose;
  CBrush m_WhiteBrush;
  int m_nGuideKind = kGuideUsb;
  CStatic m_stcTitle;
  CStatic m_stcExplanation;
  CBitmap m_bmpLayer;

  DECLARE_MESSAGE_MAP()

 private:
  void SetUpGuide();
};
