// The Watermark page: watermarks, overlays, headers and footers. For now the page takes its context
// and applies the settings; its controls come with the page itself.
#include "page_framework.h"

INT_PTR CALLBACK WatermarkPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = FALSE;
  if (HandleCommonPageMessage(page, msg, wParam, lParam, &result)) return result;
  return FALSE;
}
