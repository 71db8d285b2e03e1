// The Device page: the driver version and the printer's sleep time. For now the page takes its context
// and applies the settings; its controls come with the page itself.
#include "page_framework.h"

INT_PTR CALLBACK DevicePageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = FALSE;
  if (HandleCommonPageMessage(page, msg, wParam, lParam, &result)) return result;
  return FALSE;
}
