// CMyWizard: the tool's wizard frame (dialog 140), run modally in
// interactive mode. Start-up gives it the caption from argument 1.
#pragma once

#include <afxwin.h>

#include <string>

class CMyWizard : public CDialog {
 public:
  CMyWizard();
  INT_PTR DoModal() override;

  void SetCaption(const std::u16string& caption) { m_caption = caption; }
  // The window text: the caption from start-up, else "wifi.ini"'s title.
  std::u16string CaptionText() const;

 private:
  std::u16string m_caption;
};
