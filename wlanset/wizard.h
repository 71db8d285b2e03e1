// CMyWizard: the tool's wizard frame (dialog 140), run modally in
// interactive mode. It hosts the twelve pages as hidden child dialogs and
// shows one at a time; each page says which page follows it.
#pragma once

#include <afxwin.h>

#include <memory>
#include <string>
#include <vector>

#include "skin_button.h"
#include "static_trans.h"

class CWizardPage;

// Control ids of the frame.
enum FrameControl : int {
  kIdPageArea = 1017,
  kIdBack = 1018,
  kIdCancel = 1019,
  kIdNext = 1020,
  kIdDone = 1021,
  kIdHeading = 1024,
  kIdClose = 1040,
};

// EnableNavButtons bits.
enum NavMask : int { kNavBack = 1, kNavNext = 2, kNavDone = 4 };

inline constexpr int kPageCount = 12;
enum PageIndex : int {
  kPageAskUsb = 0,
  kPageUseCurrent = 1,
  kPageList = 2,
  kPageProgress = 3,
  kPageResult = 4,
  kPageManual = 5,
  kPageAskWps = 6,
  kPageWps01 = 7,
  kPageWps02 = 8,
  kPageWps03 = 9,
  kPageWps04 = 10,
  kPageHotspot = 11,
};

// The watchdog hands the switch to the result page to the UI thread with
// this message to the frame.
inline constexpr UINT WM_WIZARD_CONFIG_DONE = WM_APP + 0x37;

class CMyWizard : public CDialog {
 public:
  CMyWizard();
  ~CMyWizard() override;

  void SetCaption(const std::u16string& caption) { m_caption = caption; }
  // The window text: the caption from start-up, else "wifi.ini"'s title.
  std::u16string CaptionText() const;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override {}
  void OnCancel() override {}

  // Shows the page with that index and makes it current; an index no page
  // has hides every page.
  void ShowPage(int index);
  void EnableNavButtons(int mask);
  void ShowNavButtons(bool back, bool next, bool cancel, bool done);
  void EnableCancel(bool enable);
  CWizardPage* Page(int index) const;
  int CurrentIndex() const { return m_current; }
  void SetHeading(const std::u16string& text);
  // Ends the modal run (the result is not used).
  void EndAsCancelled() { EndDialog(IDCANCEL); }
  bool HasEnded() const { return m_bEnded; }
  // The close and Cancel question (text 53); true on OK.
  bool ConfirmCancel();

  void OnNext();
  void OnBack();
  void OnCancelButton();
  void OnDone();
  void OnClose();
  void OnLButtonDown(UINT flags, CPoint point);
  BOOL OnEraseBkgnd(CDC* dc);
  BOOL OnHelpInfo(HELPINFO*) { return TRUE; }
  LRESULT OnConfigDone(WPARAM wParam, LPARAM lParam);

  CRect m_pageRect;

 private:
  void AddWizardPage(int index, std::unique_ptr<CWizardPage> page);
  void SetNavButtonTexts();
  bool BackgroundSize(SIZE* picture, SIZE* drawn) const;
  SIZE BackgroundDrawnSize(SIZE picture) const;

  std::u16string m_caption;
  std::vector<std::unique_ptr<CWizardPage>> m_pages;
  int m_current = -1;
  CxSkinButton m_close;
  CStaticTrans m_heading;
  DECLARE_MESSAGE_MAP()
};
