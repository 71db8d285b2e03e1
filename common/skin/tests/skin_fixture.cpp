// The test page's message map.
#include "skin_fixture.h"

namespace skintest {

BEGIN_MESSAGE_MAP(TestPage, CDialog)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

}  // namespace skintest
