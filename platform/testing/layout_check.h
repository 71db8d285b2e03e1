// The layout check of a page or dialog as a user sees it, shared by the
// tests that paint pages and dialogs in every language and resolution.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace plat::uitest {

// Where the visible controls of a page or dialog fall short: a label cut by
// its control (a multi-line button's or a static's wrapped lines too wide
// or too many for it), a text the resources lack ("missing!"), two controls
// on top of each other, a control across the edge of its group or outside
// the window. Labels are measured `stretch` times as wide as they are (1
// for the texts as they are; more for English texts that must leave the
// room a translation needs).
std::vector<std::string> LayoutFaults(HWND window, double stretch = 1.0);

}  // namespace plat::uitest
