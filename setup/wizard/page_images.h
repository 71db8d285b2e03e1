// The pictures of a wizard page come from the image resource module when the
// frame uses one, else from the language module: a page makes the image
// module current for the time it loads them.
#pragma once

#include <afxwin.h>

class CDlg_MainManage;

// While alive: the frame's image module is current (when the frame uses
// one). Afterwards the module current before is current again.
class PageImageScope {
 public:
  explicit PageImageScope(const CDlg_MainManage* frame);
  ~PageImageScope();
  PageImageScope(const PageImageScope&) = delete;
  PageImageScope& operator=(const PageImageScope&) = delete;

 private:
  HINSTANCE m_hPrevious;
};

// The skin bitmaps every page's big buttons share: normal, down, over, disabled.
constexpr UINT kPageButtonNormal = 149;
constexpr UINT kPageButtonDown = 150;
constexpr UINT kPageButtonOver = 151;
constexpr UINT kPageButtonDisabled = 152;
