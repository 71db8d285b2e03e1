// The property-sheet host of the platform: the sheet window's own controls
// and what tests read of a running sheet. The sheet is a dialog with OK,
// Cancel and Apply buttons that shows one page at a time over its page area
// (PSM_SETCURSEL switches pages; there is no tab strip). A sheet whose header
// has PSH_HASHELP, or one of whose first pages has PSP_HASHELP, has a Help
// button too, enabled while the current page has PSP_HASHELP; pressing it
// sends PSN_HELP to the current page.
#pragma once

#include <compstui.h>

namespace plat::propsheet {

constexpr int kApplyButtonId = 0x3021;
constexpr int kHelpButtonId = IDHELP;
// The page area's top-left corner in the sheet's client coordinates.
constexpr int kPageLeft = 7;
constexpr int kPageTop = 7;

// The value last given to CPSFUNC_SET_RESULT for the sheet (0 when none).
LONG_PTR LastSetResult(HWND sheet);
// Number of the sheet's pages whose windows exist (initialised pages).
int InitialisedPageCount(HWND sheet);

}  // namespace plat::propsheet
