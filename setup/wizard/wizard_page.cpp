// The page key filter of the install wizard's pages.
#include "wizard_page.h"

#include <algorithm>

// Decides from the message alone, keeping no state, whether a page swallows it; CWizardPage asks
// it before the dialog's own handling.
bool PageKeyFilter(const MSG* msg, const std::vector<WPARAM>& keys, bool characters) {
  if (!msg) return false;
  // These key-downs are consumed whatever `keys` holds; their key-ups still depend on the list.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
    return true;
  if (msg->lParam == 0x2000) return true;
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return std::find(keys.begin(), keys.end(), msg->wParam) != keys.end();
    case WM_CHAR:
      return characters && std::find(keys.begin(), keys.end(), msg->wParam) != keys.end();
    default:
      return false;
  }
}
