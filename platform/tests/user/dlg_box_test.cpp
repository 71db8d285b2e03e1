#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/uitest.h>
#include <windows.h>

#include "../../src/user/wm_window.h"
#include "dlg_test_template.h"

#include <random>

namespace {

using plat::uitest::OnModalIdle;

DialogTemplateBuilder OkCancel(const char16_t* title) {
  DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 200, 100, title);
  b.Item(u"Edit", 100, WS_TABSTOP | WS_BORDER, 10, 10, 100, 12, u"text")
      .Item(u"Button", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 80, 50, 14, u"OK")
      .Item(u"Button", IDCANCEL, WS_TABSTOP, 70, 80, 50, 14, u"Cancel");
  return b;
}

struct Seen {
  HWND initFocusParam = nullptr;
  int commands = 0;
};

INT_PTR CALLBACK EndOnCommand(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* seen = reinterpret_cast<Seen*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dlg, DWLP_USER, lParam);
      reinterpret_cast<Seen*>(lParam)->initFocusParam = reinterpret_cast<HWND>(wParam);
      return TRUE;
    case WM_COMMAND:
      if (seen) ++seen->commands;
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dlg, LOWORD(wParam) == IDOK ? 10 : 20);
      return TRUE;
    default: return FALSE;
  }
}

TEST(Dialogs, InitDialogFocusAndDialogUnits) {
  Seen seen;
  HWND edit = nullptr;
  OnModalIdle([&](HWND dlg) {
    edit = GetDlgItem(dlg, 100);
    EXPECT_EQ(seen.initFocusParam, edit);  // the first tab stop
    EXPECT_EQ(GetFocus(), edit);
    DWORD s = 0, e = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(s, 0u);  // focus from the dialog selects the whole text
    EXPECT_EQ(e, 4u);
    RECT r;
    GetClientRect(edit, &r);
    EXPECT_EQ(r.right, 150 - 2);  // 100 units of an 8-point font, less the border
    RECT d{0, 0, 4, 8};
    MapDialogRect(dlg, &d);
    EXPECT_EQ(d.right, 6);
    EXPECT_EQ(d.bottom, 13);
    plat::uitest::PressKey(VK_RETURN);  // the default button
  });
  auto t = OkCancel(u"Units");
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, EndOnCommand, reinterpret_cast<LPARAM>(&seen)), 10);
}

TEST(Dialogs, NestedModalReturnsEndDialogValuesAndDisablesOwner) {
  HWND outer = nullptr;
  INT_PTR innerResult = 0;
  Seen s1, s2;
  OnModalIdle([&](HWND dlg) {
    outer = dlg;
    OnModalIdle([&](HWND inner) {
      EXPECT_NE(inner, outer);
      EXPECT_FALSE(IsWindowEnabled(outer));
      EXPECT_EQ(GetWindow(inner, GW_OWNER), outer);
      plat::uitest::PressKey(VK_ESCAPE);
    });
    auto t2 = OkCancel(u"Inner");
    innerResult = DialogBoxIndirectParamW(nullptr, t2.Get(), dlg, EndOnCommand, reinterpret_cast<LPARAM>(&s2));
    EXPECT_TRUE(IsWindowEnabled(dlg));
    EXPECT_EQ(GetActiveWindow(), dlg);
    plat::uitest::Click(GetDlgItem(dlg, IDOK));
  });
  auto t = OkCancel(u"Outer");
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, EndOnCommand, reinterpret_cast<LPARAM>(&s1)), 10);
  EXPECT_EQ(innerResult, 20);
  EXPECT_FALSE(IsWindow(outer));
}

TEST(Dialogs, CloseBecomesIdCancelAndTabMovesFocus) {
  Seen seen;
  OnModalIdle([&](HWND dlg) {
    plat::uitest::PressKey(VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDOK));
    plat::uitest::PressKeyWith(VK_SHIFT, VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 100));
    SendMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  auto t = OkCancel(u"Close");
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, EndOnCommand, reinterpret_cast<LPARAM>(&seen)), 20);
}

TEST(Dialogs, MsgResultIsWhatAHandledMessageReturns) {
  static LONG_PTR previous = -1;
  DLGPROC proc = [](HWND dlg, UINT msg, WPARAM, LPARAM) -> INT_PTR {
    if (msg == WM_USER + 7) {
      SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 5);
      previous = SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 77);
      return TRUE;
    }
    return msg == WM_INITDIALOG;
  };
  auto t = OkCancel(u"Modeless");
  HWND dlg = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, proc, 0);
  ASSERT_TRUE(dlg);
  EXPECT_EQ(SendMessageW(dlg, WM_USER + 7, 0, 0), 77);
  EXPECT_EQ(previous, 5);
  EXPECT_FALSE(IsWindowVisible(dlg));  // a modeless dialog shows only with WS_VISIBLE
  DestroyWindow(dlg);
}

TEST(Dialogs, MalformedTemplatesAreRefused) {
  auto t = OkCancel(u"Bad");
  const std::vector<BYTE>& bytes = t.Bytes();
  plat::res::DialogTemplate parsed;
  std::string error;
  ASSERT_TRUE(plat::res::ParseDialogTemplate(bytes.data(), bytes.size(), &parsed, &error)) << error;
  EXPECT_EQ(parsed.items.size(), 3u);
  EXPECT_EQ(parsed.pointSize, 8);
  // Every cut of the template is refused, never read past its end.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::vector<BYTE> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    EXPECT_FALSE(plat::res::ParseDialogTemplate(part.data(), part.size(), &parsed, &error)) << cut;
  }
  std::vector<BYTE> bad = bytes;
  bad[16] = 0xFF;  // an item count far beyond the bytes
  bad[17] = 0x7F;
  EXPECT_FALSE(plat::res::ParseDialogTemplate(bad.data(), bad.size(), &parsed, &error));
  EXPECT_FALSE(error.empty());
}

// Random mutations of a template with every control class: each is either
// refused by the parser or, when it still parses, builds a dialog (or fails
// to) without crashing, and the dialog goes away again.
TEST(Dialogs, MutatedTemplatesNeverCrash) {
  DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 200, 120, u"Fuzz");
  b.Item(u"Edit", 100, WS_TABSTOP | WS_BORDER, 10, 10, 100, 12, u"text")
      .Item(u"ComboBox", 101, CBS_DROPDOWN | WS_TABSTOP, 10, 26, 100, 60, u"")
      .Item(u"ListBox", 102, LBS_NOTIFY, 120, 10, 70, 40, u"")
      .Item(u"SysListView32", 103, LVS_REPORT, 10, 44, 100, 30, u"")
      .Item(u"msctls_progress32", 104, 0, 10, 78, 100, 8, u"")
      .Item(u"msctls_trackbar32", 105, TBS_AUTOTICKS, 10, 88, 100, 14, u"")
      .Item(u"msctls_updown32", 106, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 110, 26, 10, 12, u"")
      .Item(u"Static", 107, SS_LEFT, 120, 54, 70, 8, u"label")
      .Item(u"Button", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 104, 50, 14, u"OK");
  const std::vector<BYTE> good = b.Bytes();
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  std::mt19937 rng(77);
  int refused = 0, built = 0;
  for (int i = 0; i < 600; ++i) {
    std::vector<BYTE> m = good;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !m.empty(); ++e) {
      size_t at = rng() % m.size();
      switch (rng() % 3) {
        case 0: m[at] = static_cast<BYTE>(rng()); break;
        case 1: m[at] ^= static_cast<BYTE>(1u << (rng() % 8)); break;
        case 2: m.resize(at); break;
      }
    }
    plat::res::DialogTemplate t;
    std::string error;
    if (!plat::res::ParseDialogTemplate(m.data(), m.size(), &t, &error)) {
      EXPECT_FALSE(error.empty());
      ++refused;
      continue;
    }
    // Dialogs of a screen's size at most, so that no test paints a giant buffer.
    t.style &= ~static_cast<DWORD>(WS_CHILD);
    t.cx = static_cast<SHORT>(std::clamp<int>(t.cx, 0, 400));
    t.cy = static_cast<SHORT>(std::clamp<int>(t.cy, 0, 300));
    HWND dlg = plat::wm::CreateDialogFromTemplate(nullptr, t, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0, false);
    if (dlg) {
      ++built;
      plat::uitest::PumpUntilIdle();
      DestroyWindow(dlg);
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(built, 0);
}

}  // namespace
