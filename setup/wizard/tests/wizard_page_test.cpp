// The page key filter in each of its variants: which keyboard, character
// and posted messages a page consumes and which go on.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "install_for_all.h"
#include "install_one_key.h"
#include "net_print_info.h"
#include "only_usb_install.h"
#include "search_net_print.h"
#include "wizard_page.h"

namespace {

TEST(PageKeyFilter, VariantsConsumeTheirKeysAndLetPostsThrough) {
  CDlg_MainManage frame;
  CDlg_SearchNetPrint shared(&frame);
  CDlg_InstallForAll connection(&frame);
  COnlyUsbInsatllDlg usbOnly(&frame);
  CDlg_NetPrintInfo netPrinter(&frame);
  CDlg_InstallOneKey oneClick(&frame);
  const std::vector<WPARAM> uninstallListKeys = {3, 32, 38, 40, 45, 109, 115};
  const std::function<BOOL(MSG*)> variants[] = {
      [&](MSG* m) { return shared.PreTranslateMessage(m); },
      [&](MSG* m) { return connection.PreTranslateMessage(m); },
      [&](MSG* m) { return usbOnly.PreTranslateMessage(m); },
      [&](MSG* m) { return netPrinter.PreTranslateMessage(m); },
      [&](MSG* m) { return BOOL(PageKeyFilter(m, uninstallListKeys)); },
      [&](MSG* m) { return oneClick.PreTranslateMessage(m); },
  };
  // Per row, for the variants in the order above: C consumed, p passed on.
  const struct {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const char* expect;
  } rows[] = {
      {WM_KEYDOWN, VK_RETURN, 0, "CCCCCC"},
      {WM_KEYDOWN, VK_ESCAPE, 0, "CCCCCC"},
      {WM_KEYDOWN, VK_SPACE, 0, "CCCCCC"},
      {WM_KEYUP, VK_RETURN, 0, "pppppp"},
      {WM_KEYDOWN, VK_TAB, 0, "pppppp"},
      {WM_CHAR, ' ', 0, "CCCCCC"},
      {WM_CHAR, 3, 0, "CCCCCC"},  // Ctrl+C
      {WM_CHAR, 'm', 0, "CCCpCC"},
      {WM_CHAR, 's', 0, "CCCpCC"},
      {WM_CHAR, '-', 0, "CCCpCC"},
      {WM_CHAR, 'a', 0, "pppppp"},
      {WM_KEYDOWN, VK_LEFT, 0, "pCCCpC"},
      {WM_KEYUP, VK_UP, 0, "pCCCCC"},
      {WM_KEYDOWN, VK_DOWN, 0, "pCCCCC"},
      {WM_KEYDOWN, 'P', 0, "pCpppC"},
      {WM_CHAR, 'P', 0, "pCpppC"},
      {WM_CHAR, '%', 0, "pCCCpC"},
      {WM_SYSKEYDOWN, VK_F4, 0x20000000, "CCCpCC"},
      {WM_KEYDOWN, VK_INSERT, 0, "CCCpCC"},
      {WM_USER, 0, 0x2000, "CCCCCC"},
      {WM_KEYDOWN, VK_TAB, 0x2000, "CCCCCC"},
      // Posted notifications carry lParam 0 and always pass, whatever their wParam.
      {WM_TIMER, 3, 0, "pppppp"},
      {WM_TIMER, 37, 0, "pppppp"},
      {WM_USB_SEARCH_DONE, 0, 0, "pppppp"},
      {WM_NET_SEARCH_UPDATE, 10, 0, "pppppp"},
      {WM_COMMAND, 1072, 0, "pppppp"},
      // The one-click page hands mouse moves to its tooltips, not to the filter.
      {WM_MOUSEMOVE, 0, 0x2000, "CCCCCp"},
  };
  for (const auto& r : rows) {
    std::string got;
    for (const auto& v : variants) {
      MSG m{nullptr, r.message, r.wParam, r.lParam, 0, {}};
      got += v(&m) ? 'C' : 'p';
    }
    EXPECT_EQ(got, r.expect) << std::hex << "message " << r.message << " wParam " << r.wParam << " lParam " << r.lParam;
  }
  MSG none{};
  EXPECT_FALSE(PageKeyFilter(nullptr, uninstallListKeys));
  EXPECT_FALSE(PageKeyFilter(&none, uninstallListKeys));
}

}  // namespace
