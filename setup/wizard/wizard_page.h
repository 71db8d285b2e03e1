// The base of the install wizard's pages that are still plain dialogs of
// their template: the frame they belong to and the page key filter, which
// keeps the keyboard from pressing or cancelling a page's buttons.
#pragma once

#include <afxwin.h>

#include <initializer_list>
#include <vector>

class CDlg_MainManage;

// The key set most pages filter: Cancel (Ctrl+C), Space, Insert ("-"),
// numpad Subtract ("m") and F4 ("s").
inline constexpr std::initializer_list<WPARAM> kSharedPageKeys = {3, 32, 45, 109, 115};

// True when the page consumes `msg`: an Enter, Escape or Space key-down;
// any message whose lParam is exactly 0x2000; a key or character message
// whose wParam is in `keys` (character messages only with `characters`, so
// that the frame's own filter lets typed text through).
bool PageKeyFilter(const MSG* msg, const std::vector<WPARAM>& keys, bool characters = true);

class CWizardPage : public CDialog {
 public:
  CWizardPage(UINT templateId, CDlg_MainManage* frame, std::initializer_list<WPARAM> keys = kSharedPageKeys)
      : CDialog(templateId), m_pFrame(frame), m_Keys(keys) {}
  BOOL PreTranslateMessage(MSG* msg) override {
    return PageKeyFilter(msg, m_Keys) || CDialog::PreTranslateMessage(msg);
  }

  CDlg_MainManage* m_pFrame;

 private:
  std::vector<WPARAM> m_Keys;
};
