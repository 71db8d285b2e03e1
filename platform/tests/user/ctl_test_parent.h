// A top-level parent window for control tests that records what its
// controls tell it: WM_NOTIFY codes (with a copy of the list-view and
// up-down records), WM_COMMAND codes and WM_HSCROLL / WM_VSCROLL codes.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <vector>

namespace ctltest {

struct Note {
  UINT msg = 0;  // WM_NOTIFY, WM_COMMAND, WM_HSCROLL or WM_VSCROLL
  int code = 0;  // notification or scroll code
  int id = 0;
  NMLISTVIEW lv{};  // for LVN_* and NM_CLICK-like codes
  NMUPDOWN ud{};
  int scrollPos = 0;
};

inline std::vector<Note>& Notes() {
  static std::vector<Note> notes;
  return notes;
}
// Answers WM_NOTIFY: return a value to give, or nothing to let DefWindowProc answer.
inline std::function<LRESULT(NMHDR*)>& NotifyAnswer() {
  static std::function<LRESULT(NMHDR*)> f;
  return f;
}

inline LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    auto* h = reinterpret_cast<NMHDR*>(lParam);
    Note n{msg, static_cast<int>(h->code), static_cast<int>(h->idFrom), {}, {}, 0};
    if (h->code == UDN_DELTAPOS) n.ud = *reinterpret_cast<NMUPDOWN*>(lParam);
    else if (h->code != static_cast<UINT>(NM_CUSTOMDRAW) && h->code != TTN_GETDISPINFOW && h->code != TTN_SHOW &&
             h->code != TTN_POP && h->code != static_cast<UINT>(NM_SETFOCUS) && h->code != static_cast<UINT>(NM_KILLFOCUS) &&
             h->code != static_cast<UINT>(NM_RETURN))
      n.lv = *reinterpret_cast<NMLISTVIEW*>(lParam);
    Notes().push_back(n);
    if (NotifyAnswer()) return NotifyAnswer()(h);
    return 0;
  }
  if (msg == WM_COMMAND && lParam) {
    Notes().push_back(Note{msg, HIWORD(wParam), LOWORD(wParam), {}, {}, 0});
  }
  if (msg == WM_HSCROLL || msg == WM_VSCROLL) {
    Notes().push_back(Note{msg, LOWORD(wParam), GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), {}, {}, HIWORD(wParam)});
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"CommonCtlTestParent";
    RegisterClassW(&wc);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    parent_ = CreateWindowExW(0, u"CommonCtlTestParent", u"", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
    Notes().clear();
    NotifyAnswer() = nullptr;
  }
  void TearDown() override {
    NotifyAnswer() = nullptr;
    DestroyWindow(parent_);
  }
  HWND Make(const char16_t* cls, int id, DWORD style, int x, int y, int w, int h, const char16_t* text = u"") {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }
  // The codes of one message kind, in order.
  static std::vector<int> Codes(UINT msg) {
    std::vector<int> v;
    for (auto& n : Notes())
      if (n.msg == msg && n.code != static_cast<int>(NM_CUSTOMDRAW)) v.push_back(n.code);
    return v;
  }
  HWND parent_ = nullptr;
};

}  // namespace ctltest
