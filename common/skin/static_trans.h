// CStaticTrans: a text static that lets its page's background show through
// behind its text. When the page leaves the colour request to the default
// handling, the request comes back to the control, which answers with a
// transparent background and the hollow brush.
#pragma once

#include <afxwin.h>

class CStaticTrans : public CStatic {
 public:
  HBRUSH CtlColor(CDC* dc, UINT ctlColor);

 private:
  DECLARE_MESSAGE_MAP()
};
