/*
 * Drives real edit, button, combo box and list box controls inside a parent window and checks both
 * their state and what the parent is told. The shared parent procedure logs control notifications
 * in g_notes, and tests count the entries or compare their order. Two global window handles let a
 * test make that procedure answer a notice by changing the control again. Changes made by message
 * and by simulated user input are checked separately, because many of the former must stay silent.
 * The owner-draw and F1 tests register parent classes of their own, since they need other messages
 * handled.
 */
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/uitest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// A parent that records the WM_COMMAND notifications of its controls.
std::vector<std::pair<int, int>> g_notes;  // (id, code)
// The edit whose EN_CHANGE makes the parent set its text again. Null switches this off, which
// tests restore because the global outlives the fixture.
HWND g_reenterEdit = nullptr;
// Counts the EN_CHANGE notices seen from g_reenterEdit. Only the first one, at count 0, triggers
// the second SetWindowTextW; without that limit the handler would call itself endlessly.
int g_reentries = 0;
HWND g_refusingCombo = nullptr;  // puts its selection back to item 0 in CBN_SELCHANGE

// A nonzero lParam marks a WM_COMMAND from a control, as menus and accelerators send zero. The
// notice is logged before the handler reacts, so nested notices follow the one that caused them.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && lParam) {
    g_notes.emplace_back(LOWORD(wParam), HIWORD(wParam));
    // A handler that sets the text of the edit again, inside EN_CHANGE.
    if (HIWORD(wParam) == EN_CHANGE && reinterpret_cast<HWND>(lParam) == g_reenterEdit && g_reentries++ == 0)
      SetWindowTextW(g_reenterEdit, u"fixed");
    if (HIWORD(wParam) == CBN_SELCHANGE && reinterpret_cast<HWND>(lParam) == g_refusingCombo)
      SendMessageW(g_refusingCombo, CB_SETCURSEL, 0, 0);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class Controls : public ::testing::Test {
 protected:
  // The class stays registered for the whole process, so registration succeeds in the first test
  // only. Later calls fail and their result is ignored, because the existing class serves just as
  // well. The log is cleared last, so each test starts with an empty one.
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"CtlTestParent";
    RegisterClassW(&wc);
    parent_ = CreateWindowExW(0, u"CtlTestParent", u"", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                              nullptr, nullptr);
    g_notes.clear();
  }
  void TearDown() override { DestroyWindow(parent_); }
  // For a child window the menu argument holds the control's id, which comes back in the low word
  // of WM_COMMAND.
  HWND Make(const char16_t* cls, int id, DWORD style, int x, int y, int w = 80, int h = 20, const char16_t* text = u"") {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }
  int Count(int id, int code) {
    int n = 0;
    for (auto& [i, c] : g_notes) n += i == id && c == code;
    return n;
  }
  HWND parent_ = nullptr;
};

TEST_F(Controls, SettingEditTextSendsEnChangeReentrantly) {
  HWND e = Make(u"Edit", 10, WS_TABSTOP, 0, 0);
  g_reenterEdit = e;
  g_reentries = 0;
  SetWindowTextW(e, u"typed");
  WCHAR buf[16];
  GetWindowTextW(e, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"fixed");  // the handler's own SetWindowTextW ran inside the first
  // One notice is for "typed" and one for "fixed". The inner call finishes before the outer one
  // returns, so its text is the one that remains.
  EXPECT_EQ(Count(10, EN_CHANGE), 2);
  EXPECT_EQ(Count(10, EN_UPDATE), 2);
  g_reenterEdit = nullptr;
}

TEST_F(Controls, EditTypingLimitUndoAndFocusNotices) {
  HWND e = Make(u"Edit", 11, WS_TABSTOP | ES_NUMBER, 0, 0);
  HWND other = Make(u"Edit", 12, WS_TABSTOP, 0, 40);
  // The limit applies to typing: '1', '2' and '3' go in, while '4' is dropped and reported as
  // EN_MAXTEXT. With 'a' refused as well, five keys give three changes.
  SendMessageW(e, EM_LIMITTEXT, 3, 0);
  plat::uitest::TypeText(e, u"12a34");
  WCHAR buf[16];
  GetWindowTextW(e, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"123");  // 'a' refused by ES_NUMBER, '4' by the limit
  EXPECT_EQ(Count(11, EN_CHANGE), 3);
  EXPECT_EQ(Count(11, EN_MAXTEXT), 1);
  EXPECT_EQ(Count(11, EN_SETFOCUS), 1);
  EXPECT_TRUE(SendMessageW(e, EM_UNDO, 0, 0));
  GetWindowTextW(e, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"");  // the typed run undoes as one step
  SetFocus(other);
  EXPECT_EQ(Count(11, EN_KILLFOCUS), 1);
  SendMessageW(e, EM_SETREADONLY, TRUE, 0);
  plat::uitest::TypeText(e, u"9");
  EXPECT_EQ(GetWindowTextLengthW(e), 0);
}

TEST_F(Controls, PlainCheckBoxDoesNotToggleItselfAutoDoes) {
  struct Case {
    DWORD style;
    UINT after;
  } cases[] = {
      {BS_CHECKBOX, BST_UNCHECKED},        {BS_AUTOCHECKBOX, BST_CHECKED},   {BS_3STATE, BST_UNCHECKED},
      {BS_AUTO3STATE, BST_CHECKED},        {BS_RADIOBUTTON, BST_UNCHECKED},  {BS_AUTORADIOBUTTON, BST_CHECKED},
      {BS_PUSHBUTTON, BST_UNCHECKED},
  };
  int id = 100;
  for (const Case& c : cases) {
    // WS_GROUP makes each button start a group of its own, so the radio styles can be judged one
    // at a time.
    HWND b = Make(u"Button", id, c.style | WS_GROUP, 0, 0);
    g_notes.clear();
    ASSERT_TRUE(plat::uitest::Click(b));
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.after)) << c.style;
    // The click is reported for every style, including those that leave the check state for the
    // parent to change.
    EXPECT_EQ(Count(id, BN_CLICKED), 1) << c.style;
    DestroyWindow(b);
    ++id;
  }
  HWND tri = Make(u"Button", 200, BS_AUTO3STATE, 0, 0);
  // An automatic three-state box goes round from checked (1) to indeterminate (2) and back to
  // unchecked (0).
  for (LRESULT want : {1, 2, 0}) {
    plat::uitest::Click(tri);
    EXPECT_EQ(SendMessageW(tri, BM_GETCHECK, 0, 0), want);
  }
  HWND disabled = Make(u"Button", 201, BS_AUTOCHECKBOX | WS_DISABLED, 0, 40);
  // Click reports failure for a disabled control, and its state stays as it was.
  EXPECT_FALSE(plat::uitest::Click(disabled));
  EXPECT_EQ(SendMessageW(disabled, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(Controls, AutoRadioClearsItsGroupOnly) {
  HWND a = Make(u"Button", 1, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 0);
  HWND b = Make(u"Button", 2, BS_AUTORADIOBUTTON, 0, 30);
  HWND c = Make(u"Button", 3, BS_AUTORADIOBUTTON, 0, 60);
  // WS_GROUP here ends the first group at c, so clicking c clears a but leaves d checked.
  HWND d = Make(u"Button", 4, BS_AUTORADIOBUTTON | WS_GROUP, 100, 0);  // a second group
  SendMessageW(a, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(d, BM_SETCHECK, BST_CHECKED, 0);
  plat::uitest::Click(c);
  EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(d, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP);  // the checked one is the tab stop
  EXPECT_FALSE(GetWindowLongW(a, GWL_STYLE) & WS_TABSTOP);
  // Checks id 2 and clears the rest of the range 1 to 3, which includes the button that was just
  // clicked.
  CheckRadioButton(parent_, 1, 3, 2);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 2), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(parent_, 3), static_cast<UINT>(BST_UNCHECKED));
}

TEST_F(Controls, ComboSetCurSelIsSilentUserChoiceNotifies) {
  HWND cb = Make(u"ComboBox", 20, CBS_DROPDOWNLIST | WS_TABSTOP, 0, 0, 120, 200);
  for (const char16_t* s : {u"Letter", u"A4", u"Legal"}) SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(cb, CB_SETITEMDATA, 1, 9);
  g_notes.clear();
  EXPECT_EQ(SendMessageW(cb, CB_SETCURSEL, 2, 0), 2);
  // Matches by prefix without regard to case, so "let" selects "Letter" at index 0.
  EXPECT_EQ(SendMessageW(cb, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"let")), 0);
  EXPECT_TRUE(g_notes.empty());
  EXPECT_EQ(SendMessageW(cb, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"LE")), 0);
  // The search begins after the given index, so "Letter" at 0 is passed over and "Legal" at 2 is
  // found first.
  EXPECT_EQ(SendMessageW(cb, CB_FINDSTRING, 0, reinterpret_cast<LPARAM>(u"le")), 2);  // after the start, wrapping
  EXPECT_EQ(SendMessageW(cb, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"a4")), 1);
  EXPECT_EQ(SendMessageW(cb, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"x")), CB_ERR);
  EXPECT_EQ(SendMessageW(cb, CB_SETCURSEL, 7, 0), CB_ERR);
  // An index out of range does more than fail: it also clears the selection that was at 0.
  EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), CB_ERR);
  ASSERT_TRUE(plat::uitest::ChooseComboItem(cb, 1));
  EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(cb, CB_GETITEMDATA, 1, 0), 9);
  std::vector<int> codes;
  for (auto& [id, code] : g_notes)
    if (id == 20) codes.push_back(code);
  // The order matters to parents: the list closes before the selection change is announced. The
  // earlier calls by message added nothing to this list.
  std::vector<int> want = {CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE};
  EXPECT_EQ(codes, want);
  WCHAR text[16];
  GetWindowTextW(cb, text, 16);
  EXPECT_EQ(std::u16string(text), u"A4");
  g_notes.clear();
  HWND other = Make(u"Edit", 21, WS_TABSTOP, 0, 100);
  SetFocus(other);
  EXPECT_EQ(Count(20, CBN_SELENDCANCEL), 1);
  EXPECT_EQ(Count(20, CBN_KILLFOCUS), 1);
  EXPECT_EQ(SendMessageW(cb, CB_SETDROPPEDWIDTH, 300, 0), 300);
  // The answer is the number of items left. With "Letter" gone, the selected "A4" moves from index
  // 1 to 0.
  EXPECT_EQ(SendMessageW(cb, CB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 0);  // the selection follows its item
}

// A parent that refuses a choice by selecting another item while it handles
// CBN_SELCHANGE keeps its selection, in the list and in the edit field.
TEST_F(Controls, ComboSelectionMadeInSelChangeStands) {
  for (DWORD kind : {(DWORD)CBS_DROPDOWNLIST, (DWORD)CBS_DROPDOWN}) {
    HWND cb = Make(u"ComboBox", 25, kind | WS_TABSTOP, 0, 0, 120, 200);
    for (const char16_t* s : {u"Letter", u"A4"}) SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageW(cb, CB_SETCURSEL, 0, 0);
    // Set only after the setup and cleared straight after the choice, so the parent interferes
    // with this one selection alone.
    g_refusingCombo = cb;
    ASSERT_TRUE(plat::uitest::ChooseComboItem(cb, 1));
    g_refusingCombo = nullptr;
    // The user's choice of item 1 sends CBN_SELCHANGE, and the parent selects item 0 while
    // handling it. The combo must not write its own choice back when that call returns.
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 0) << kind;
    WCHAR text[16];
    GetWindowTextW(cb, text, 16);
    EXPECT_EQ(std::u16string(text), u"Letter") << kind;
    DestroyWindow(cb);
  }
}

TEST_F(Controls, DropDownComboEditNotifiesAsCombo) {
  HWND cb = Make(u"ComboBox", 30, CBS_DROPDOWN | WS_TABSTOP, 0, 0, 120, 200);
  // The inner edit of a drop-down combo has the id 1001 and is a child of the combo, not of the
  // test's parent.
  HWND edit = GetDlgItem(cb, 1001);
  ASSERT_TRUE(edit);
  SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one"));
  g_notes.clear();
  SendMessageW(cb, CB_SETCURSEL, 0, 0);
  // Selecting by message changes the edit's text but must not look like typing to the parent.
  EXPECT_TRUE(g_notes.empty());
  plat::uitest::TypeText(edit, u"x");
  // The parent sees the edit's notices translated into combo codes and carrying the combo's id,
  // 30.
  EXPECT_EQ(Count(30, CBN_EDITCHANGE), 1);
  EXPECT_EQ(Count(30, CBN_EDITUPDATE), 1);
}

TEST_F(Controls, ListBoxUserClickNotifies) {
  HWND lb = Make(u"ListBox", 40, LBS_NOTIFY | LBS_SORT, 0, 0, 100, 100);
  for (const char16_t* s : {u"b", u"a", u"c"}) SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  WCHAR t[4];
  SendMessageW(lb, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(t));
  // LBS_SORT places items as they are added, so "a" comes first although it was added second.
  EXPECT_EQ(std::u16string(t), u"a");
  g_notes.clear();
  SendMessageW(lb, LB_SETCURSEL, 1, 0);
  EXPECT_TRUE(g_notes.empty());
  // Passing true makes the choice a double click, which must give one selection change and one
  // double-click notice.
  plat::uitest::ChooseListItem(lb, 2, true);
  EXPECT_EQ(Count(40, LBN_SELCHANGE), 1);
  EXPECT_EQ(Count(40, LBN_DBLCLK), 1);
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 2);
}

// An owner-drawn list hands its owner a DC that holds the list's font, and a
// drop-down list's closed field is handed over as high as its owner
// measured it, so that a row filled that high is the whole field.
TEST_F(Controls, OwnerDrawnListItemsGetTheListsFontAndTheMeasuredHeight) {
  // One WM_DRAWITEM as the owner received it. The font is read while the message is handled, since
  // the DC is only lent to the owner for that time.
  struct Drawn {
    HWND control;
    HGDIOBJ font;
    RECT rc;
    UINT state;
  };
  // A lambda used as a window procedure can't capture, so the records and the height to report are
  // static.
  static std::vector<Drawn> drawn;
  static UINT measured = 0;
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_MEASUREITEM) {
      reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = measured;
      return TRUE;
    }
    if (m == WM_DRAWITEM) {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      drawn.push_back({d->hwndItem, GetCurrentObject(d->hDC, OBJ_FONT), d->rcItem, d->itemState});
      return TRUE;
    }
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = u"CtlOwnerDrawParent";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, u"CtlOwnerDrawParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr,
                             nullptr, nullptr);
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"MS Shell Dlg");
  struct Kind {
    const char16_t* cls;
    DWORD style;
    // Combo boxes and list boxes use different message numbers for the same two steps, so each
    // kind brings its own.
    UINT add, select;  // its item messages
  };
  const Kind kinds[] = {{u"ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, CB_ADDSTRING, CB_SETCURSEL},
                        {u"ListBox", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, LB_ADDSTRING, LB_SETCURSEL}};
  for (UINT height : {16u, 20u})
    for (const Kind& k : kinds) {
      // Must be set before the control is created, because fixed-height controls ask their owner
      // for the item height during creation.
      measured = height;
      HWND c = CreateWindowExW(0, k.cls, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | k.style, 10, 10, 150, 120, top,
                               reinterpret_cast<HMENU>(70), nullptr, nullptr);
      SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      SendMessageW(c, k.add, 0, reinterpret_cast<LPARAM>(u"4 pages"));
      SendMessageW(c, k.select, 0, 0);
      SetFocus(c);
      // Drops the drawing done during setup, so only the repaint forced below, with the font and
      // focus in place, is judged.
      drawn.clear();
      InvalidateRect(c, nullptr, TRUE);
      plat::uitest::PumpUntilIdle();
      ASSERT_FALSE(drawn.empty()) << plat::Utf8(k.cls);
      for (const Drawn& d : drawn) {
        EXPECT_EQ(d.control, c);
        EXPECT_EQ(d.font, font) << plat::Utf8(k.cls) << " " << height;
      }
      if (std::u16string(k.cls) == u"ComboBox") {
        // The closed field is taken from the last drawing recorded.
        const Drawn& field = drawn.back();
        EXPECT_TRUE(field.state & ODS_COMBOBOXEDIT);
        EXPECT_TRUE(field.state & ODS_SELECTED);  // focused and closed: drawn highlighted
        EXPECT_EQ(field.rc.bottom - field.rc.top, (LONG)height);
        EXPECT_EQ(SendMessageW(c, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), (LRESULT)height);
        // The field lies inside the box's sunken edge.
        RECT client;
        GetClientRect(c, &client);
        // Leaves at least two pixels for the edge at the top, and the next check does the same at
        // the bottom.
        EXPECT_GE(field.rc.top, 2);
        EXPECT_LE(field.rc.bottom, client.bottom - 2);
      }
      DestroyWindow(c);
    }
  // The font is deleted only after the controls that were using it have been destroyed.
  DeleteObject(font);
  DestroyWindow(top);
}

TEST_F(Controls, F1SendsHelpToTheParentChain) {
  // Static so that the captureless window procedure can write to it.
  static int helpId = 0;
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // The message reaches this parent from the focused edit, and iCtrlId still names the control
    // where F1 was pressed, so 55 is expected.
    if (m == WM_HELP) helpId = reinterpret_cast<HELPINFO*>(l)->iCtrlId;
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = u"CtlHelpParent";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, u"CtlHelpParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
  HWND e = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, top, reinterpret_cast<HMENU>(55),
                           nullptr, nullptr);
  SetFocus(e);
  helpId = 0;
  plat::uitest::PressF1();
  EXPECT_EQ(helpId, 55);
  DestroyWindow(top);
}

}  // namespace
