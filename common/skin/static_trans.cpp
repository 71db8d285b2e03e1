// CStaticTrans: the reflected colour request.
#include "static_trans.h"

BEGIN_MESSAGE_MAP(CStaticTrans, CStatic)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

HBRUSH CStaticTrans::CtlColor(CDC* dc, UINT) {
  dc->SetBkMode(TRANSPARENT);
  // A stock brush belongs to the system, so nothing has to delete it.
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}
