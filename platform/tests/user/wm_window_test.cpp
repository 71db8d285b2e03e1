/*
 * Exercises the window manager through the Win32 calls a program makes: registering classes,
 * creating and destroying windows, window text, geometry, focus, moving by the mouse and showing
 * with animation. Two of the window procedures append each message they get to one shared log. A
 * test that counts messages clears the log after its set-up, so the counts cover just the calls
 * that follow. The log has no lock and relies on its windows living on the test's own thread. The
 * code page and the virtual clock are set for the whole machine, so the tests that change them set
 * them again before they end.
 */
#include <gtest/gtest.h>
#include <plat/gditest.h>
#include <plat/machine.h>
#include <plat/uitest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records the messages a window receives, by number.
std::vector<UINT> g_log;
// The message is logged before it is passed on, so messages that DefWindowProcW sends in turn
// appear after the one that caused them.
LRESULT CALLBACK LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_log.push_back(msg);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The static initialiser runs once per process, so every test can call this first without a second
// registration failing on the existing name. The class stays registered from then on.
ATOM RegisterLogging() {
  static ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = LoggingProc;
    wc.lpszClassName = u"WmTestLogging";
    // These bytes back index 0 in the window-long test, which stores a pointer-sized value there;
    // index 64 lies past them and must be refused.
    wc.cbWndExtra = 16;
    return RegisterClassW(&wc);
  }();
  return atom;
}

// A class a test registers is the process's: it is removed at the test's
// end, so the test registers it again when it runs a second time.
struct TestClass {
  // Not copied, so the string must outlive the object; the tests pass literals. The destructor
  // runs when the test's scope ends, an early ASSERT return included. Unregistering fails while a
  // window of the class still exists, so windows are destroyed first.
  const char16_t* name;
  ~TestClass() { UnregisterClassW(name, nullptr); }
};

// Counts what arrived since the log was last cleared, for whichever window logged it, so a parent
// and child of logging classes add up together.
int Count(UINT msg) {
  int n = 0;
  for (UINT m : g_log) n += m == msg;
  return n;
}

// GetClassInfoW fills in the procedure and extra bytes of the predefined dialog class, and only
// the name is changed before registering it again.
TEST(WindowClasses, DialogClassCopiedUnderANewName) {
  WNDCLASSW wc{};
  ASSERT_TRUE(GetClassInfoW(nullptr, u"#32770", &wc));
  EXPECT_EQ(wc.lpfnWndProc, DefDlgProcW);
  EXPECT_GE(wc.cbWndExtra, DLGWINDOWEXTRA);
  wc.lpszClassName = u"Flipdlg";
  ASSERT_NE(RegisterClassW(&wc), 0);
  TestClass registered{u"Flipdlg"};
  // The same name in the same process is refused while the first registration stands.
  EXPECT_EQ(RegisterClassW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  // Created by the name in lower case: class names are matched without regard to case, while
  // GetClassNameW below still gives the spelling that was registered.
  HWND h = CreateWindowExW(0, u"flipdlg", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  // The copy keeps the dialog's window bytes: DWLP_USER works.
  SetWindowLongPtrW(h, DWLP_USER, 1234);
  EXPECT_EQ(GetWindowLongPtrW(h, DWLP_USER), 1234);
  WCHAR name[32];
  // The returned length, 7 for Flipdlg, leaves out the terminator.
  EXPECT_EQ(GetClassNameW(h, name, 32), 7);
  EXPECT_EQ(std::u16string(name), u"Flipdlg");
  DestroyWindow(h);
}

// The window manager takes GDI's lock while it holds its own: the first use
// of a window class registers the predefined classes, which load the arrow
// cursor, and a window's creation measures its frame on a screen DC. GDI
// asks the window manager where a window is when it reads the window's
// pixels. Run at once on two threads, the two must not wait on each other;
// the ThreadSanitizer build reports any order of the two locks that could.
TEST(WindowClasses, PredefinedClassesRegisterWhileGdiAsksWhereAWindowIs) {
  std::atomic<bool> done{false};
  std::thread reader([&] {
    plat::gdi::WindowPixels pixels;
    // The body runs before the flag is tested, so at least one read happens even if the main
    // thread has finished by the time this one starts.
    do {
      EXPECT_FALSE(plat::gdi::ReadWindowPixels(reinterpret_cast<HWND>(0x7FF0), &pixels));
    } while (!done.load());
  });
  WNDCLASSW wc{};
  // From here to the join the checks are EXPECT, not ASSERT: an ASSERT would return with the
  // thread still joinable, and destroying such a std::thread ends the process.
  EXPECT_TRUE(GetClassInfoW(nullptr, u"Button", &wc));
  EXPECT_NE(wc.hCursor, nullptr);
  for (int i = 0; i < 20; ++i) {
    HWND h = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_CAPTION, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(h, nullptr);
    DestroyWindow(h);
  }
  done.store(true);
  reader.join();
}

TEST(Windows, WindowLongsReturnThePreviousValue) {
  RegisterLogging();
  HWND h = CreateWindowExW(0, u"WmTestLogging", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 7), 0);
  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 8), 7);
  EXPECT_EQ(SetWindowLongPtrW(h, 0, 100), 0);
  EXPECT_EQ(SetWindowLongPtrW(h, 0, 200), 100);
  // Zero is also a valid stored value, so only the last error tells a bad index from an empty
  // slot; it is cleared first so that an older error cannot pass for this one.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(h, 64), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  // The old procedure comes back as the previous value. From here on the window's messages, those
  // of its destruction included, no longer reach the log.
  auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW)));
  EXPECT_EQ(old, LoggingProc);
  DestroyWindow(h);
}

// Each lambda captures nothing, so it converts to a plain function pointer, and each turns its
// call's own result into "did it succeed", so that one loop can check them all.
TEST(Windows, BadHandleGivesInvalidWindowHandle) {
  HWND bad = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777776));
  struct Case {
    const char* name;
    bool (*call)(HWND);
  } cases[] = {
      {"DestroyWindow", [](HWND h) { return DestroyWindow(h) != 0; }},
      {"ShowWindow", [](HWND h) { return ShowWindow(h, SW_SHOW) != 0; }},
      {"SetWindowTextW", [](HWND h) { return SetWindowTextW(h, u"x") != 0; }},
      {"GetWindowLongPtrW", [](HWND h) { return GetWindowLongPtrW(h, GWL_STYLE) != 0; }},
      {"PostMessageW", [](HWND h) { return PostMessageW(h, WM_USER, 0, 0) != 0; }},
      {"GetClientRect", [](HWND h) { RECT r; return GetClientRect(h, &r) != 0; }},
      {"EnableWindow", [](HWND h) { return EnableWindow(h, FALSE) != 0; }},
      {"SetTimer", [](HWND h) { return SetTimer(h, 1, 10, nullptr) != 0; }},
      {"GetDlgItem", [](HWND h) { return GetDlgItem(h, 1) != nullptr; }},
  };
  for (const Case& c : cases) {
    // Cleared in each round, otherwise the error left by the case before would satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(c.call(bad)) << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE)) << c.name;
  }
  EXPECT_EQ(SendMessageW(bad, WM_USER, 0, 0), 0);
  EXPECT_FALSE(IsWindow(bad));
}

// ShowWindow returns whether the window was visible before, not whether the call worked. The first
// SW_SHOW therefore gives FALSE and one message, the next two shows give TRUE and none, and of the
// two hides only the first brings the count to 2.
TEST(Windows, ShowWindowSendsWmShowWindowOnlyOnAChange) {
  RegisterLogging();
  HWND h = CreateWindowExW(0, u"WmTestLogging", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  g_log.clear();
  EXPECT_FALSE(ShowWindow(h, SW_SHOW));
  EXPECT_TRUE(ShowWindow(h, SW_SHOW));
  EXPECT_TRUE(ShowWindow(h, SW_SHOWNA));
  EXPECT_EQ(Count(WM_SHOWWINDOW), 1);
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_TRUE(ShowWindow(h, SW_HIDE));
  EXPECT_FALSE(ShowWindow(h, SW_HIDE));
  EXPECT_EQ(Count(WM_SHOWWINDOW), 2);
  EXPECT_FALSE(IsWindowVisible(h));
  DestroyWindow(h);
}

TEST(Windows, DestroySendsDestroyTopDownAndNcDestroyBottomUp) {
  // Static because the window procedure below must be a lambda without captures to convert to a
  // WNDPROC, and a static can be used without capturing it.
  static std::vector<std::pair<HWND, UINT>> order;
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_DESTROY || m == WM_NCDESTROY) order.emplace_back(h, m);
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = u"WmTestDestroy";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, u"WmTestDestroy", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"WmTestDestroy", u"", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
  // Drops anything left from an earlier run in the same process, since the vector outlives the
  // test.
  order.clear();
  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> want = {
      {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(order, want);
  EXPECT_FALSE(IsWindow(child));
}

// The popup has no border or caption, so its client area starts at its window corner, (100, 50),
// and a child's screen position is that corner plus its own offset.
TEST(Windows, TreeTextAndGeometry) {
  RegisterLogging();
  HWND top = CreateWindowExW(0, u"WmTestLogging", u"Top", WS_POPUP | WS_VISIBLE, 100, 50, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
  HWND a = CreateWindowExW(0, u"Static", u"a", WS_CHILD | WS_VISIBLE, 10, 20, 30, 40, top,
                           reinterpret_cast<HMENU>(11), nullptr, nullptr);
  HWND b = CreateWindowExW(0, u"Edit", u"42", WS_CHILD | WS_VISIBLE, 50, 20, 30, 40, top, reinterpret_cast<HMENU>(12),
                           nullptr, nullptr);
  EXPECT_EQ(GetDlgItem(top, 12), b);
  EXPECT_EQ(GetDlgCtrlID(a), 11);
  EXPECT_EQ(GetParent(a), top);
  // Siblings are expected in the order of their creation: a is the first child and b the one after
  // it.
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_TRUE(IsChild(top, b));
  EXPECT_EQ(GetAncestor(b, GA_ROOT), top);
  BOOL ok = FALSE;
  EXPECT_EQ(GetDlgItemInt(top, 12, &ok, FALSE), 42u);
  EXPECT_TRUE(ok);
  SetDlgItemInt(top, 12, static_cast<UINT>(-5), TRUE);
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(top, 12, &ok, TRUE)), -5);
  // The text is now "-5". An unsigned read does not accept the minus sign and gives 0, which only
  // the flag tells apart from a real zero.
  EXPECT_EQ(GetDlgItemInt(top, 12, &ok, FALSE), 0u);
  EXPECT_FALSE(ok);
  WCHAR text[8];
  EXPECT_EQ(GetWindowTextW(top, text, 3), 2);  // cut to the buffer with its terminator
  EXPECT_EQ(std::u16string(text), u"To");
  RECT r;
  GetWindowRect(a, &r);
  // 100 + 10 across and 50 + 20 down.
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 70);
  POINT p{0, 0};
  MapWindowPoints(a, top, &p, 1);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
  // On the screen, a covers x from 110 to 140 and b from 150 to 180, both with y from 70 to 110,
  // so x = 115 falls in a and x = 155 in b.
  POINT c{115, 75};
  EXPECT_EQ(WindowFromPoint(c), top);  // a plain static lets the point through
  c = POINT{155, 75};
  EXPECT_EQ(WindowFromPoint(c), b);
  EXPECT_EQ(FindWindowW(u"WmTestLogging", u"Top"), top);
  EXPECT_EQ(FindWindowExW(top, nullptr, u"Edit", nullptr), b);
  DestroyWindow(top);
}

// In a mirrored parent, x counts from the right edge. With a width of 200, a child at x = 10 that
// is 30 wide ends at 200 - 10 = 190 and starts at 160 on the screen. The child is created without
// the mirrored style and takes it from its parent.
TEST(Windows, MirroredParentPlacesChildrenFromTheRight) {
  HWND top = CreateWindowExW(WS_EX_LAYOUTRTL, u"#32770", u"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                             nullptr);
  HWND c = CreateWindowExW(0, u"Static", u"", WS_CHILD, 10, 10, 30, 20, top, nullptr, nullptr, nullptr);
  EXPECT_TRUE(GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
  RECT r;
  GetWindowRect(c, &r);
  EXPECT_EQ(r.left, 160);
  EXPECT_EQ(r.right, 190);
  DestroyWindow(top);
}

TEST(Windows, SystemMenuCloseStateDecidesScClose) {
  HWND h = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 100, 100, nullptr, nullptr,
                           nullptr, nullptr);
  HMENU m = GetSystemMenu(h, FALSE);
  ASSERT_TRUE(m);
  // The return value is the item's previous state. A missing item would give -1, so this also
  // shows that the menu has a Close item.
  EXPECT_EQ(EnableMenuItem(m, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  // A dialog's WM_CLOSE posts IDCANCEL; a greyed Close sends no WM_CLOSE at all.
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, h, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EnableMenuItem(m, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
  SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  // IDCANCEL is posted, not sent, so it waits in the queue and can be peeked once SendMessageW has
  // returned.
  ASSERT_TRUE(PeekMessageW(&msg, h, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(LOWORD(msg.wParam), IDCANCEL);
  DestroyWindow(h);
}

TEST(Windows, FocusMessagesAndEnable) {
  RegisterLogging();
  HWND top = CreateWindowExW(0, u"WmTestLogging", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
  HWND a = CreateWindowExW(0, u"WmTestLogging", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetActiveWindow(), top);
  // Creating and activating the popup has already logged focus messages. After this, SetFocus
  // gives one WM_KILLFOCUS to the parent and one WM_SETFOCUS to the child, both in the same log.
  g_log.clear();
  SetFocus(a);
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(Count(WM_KILLFOCUS), 1);
  EXPECT_EQ(Count(WM_SETFOCUS), 1);
  g_log.clear();
  // EnableWindow returns whether the window was disabled before, so the first call gives FALSE,
  // and the repeat below gives TRUE and sends no second WM_ENABLE.
  EXPECT_FALSE(EnableWindow(a, FALSE));  // was enabled
  EXPECT_EQ(Count(WM_ENABLE), 1);
  EXPECT_EQ(GetFocus(), nullptr);  // a disabled window loses the focus
  EXPECT_TRUE(EnableWindow(a, FALSE));
  EXPECT_EQ(Count(WM_ENABLE), 1);
  EXPECT_EQ(SetFocus(a), nullptr);  // and cannot take it
  DestroyWindow(top);
}

}  // namespace

namespace {

// A page that removes its class cursor keeps the cursor it sets itself:
// WM_SETCURSOR no longer puts the class cursor back.
TEST(WindowClasses, RemovedClassCursorLeavesTheCursorAlone) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"WmTestCursor";
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  ASSERT_NE(RegisterClassW(&wc), 0);
  TestClass registered{u"WmTestCursor"};
  HWND hwnd = CreateWindowExW(0, u"WmTestCursor", u"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  SetCursor(hand);
  // The low word says the pointer is over the client area, which is where default handling applies
  // the class cursor; the high word names the mouse message behind it.
  SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), wc.hCursor);

  // The previous cursor is returned. The change is made to the class, not to this one window,
  // which is why the test registers a class of its own.
  EXPECT_EQ(SetClassLongPtrW(hwnd, GCL_HCURSOR, 0), reinterpret_cast<ULONG_PTR>(wc.hCursor));
  EXPECT_EQ(GetClassLongPtrW(hwnd, GCL_HCURSOR), 0u);
  SetCursor(hand);
  SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), hand);
  DestroyWindow(hwnd);
}

// A caption-less window dragged by its client area: either its hit test
// answers HTCAPTION there, or its button-down handler starts the move itself
// with WM_SYSCOMMAND 0xF012. The move follows the pointer and eats the mouse
// messages of the drag.
int g_dragMode;  // 0: hit test says HTCAPTION, 1: WM_LBUTTONDOWN sends 0xF012
// In mode 0 only a client hit is turned into a caption hit; other answers pass through unchanged.
// In mode 1 the move is started from inside the button-down handler. The low four bits of a
// WM_SYSCOMMAND value are the system's own, so 0xF012 masked with 0xFFF0 is SC_MOVE.
LRESULT CALLBACK DragProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_log.push_back(msg);
  if (msg == WM_NCHITTEST && g_dragMode == 0) {
    LRESULT hit = DefWindowProcW(hwnd, msg, wParam, lParam);
    return hit == HTCLIENT ? HTCAPTION : hit;
  }
  if (msg == WM_LBUTTONDOWN && g_dragMode == 1) SendMessageW(hwnd, WM_SYSCOMMAND, 0xF012, 0);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(Windows, DragByTheClientAreaMovesTheWindow) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DragProc;
  wc.lpszClassName = u"WmTestDrag";
  ASSERT_NE(RegisterClassW(&wc), 0);
  TestClass registered{u"WmTestDrag"};
  for (int mode : {0, 1}) {
    // Set before the window exists, because the procedure reads it on every hit test and button
    // press.
    g_dragMode = mode;
    HWND hwnd = CreateWindowExW(0, u"WmTestDrag", u"", WS_POPUP | WS_VISIBLE, 100, 100, 200, 120, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    g_log.clear();
    ASSERT_TRUE(plat::uitest::Drag(hwnd, POINT{150, 150}, POINT{180, 130})) << mode;
    RECT r;
    GetWindowRect(hwnd, &r);
    // The pointer goes from (150, 150) to (180, 130), that is +30 and -20, so the corner moves
    // from (100, 100) to (130, 80).
    EXPECT_EQ(r.left, 130) << mode;
    EXPECT_EQ(r.top, 80) << mode;
    EXPECT_EQ(Count(WM_ENTERSIZEMOVE), 1) << mode;
    EXPECT_EQ(Count(WM_EXITSIZEMOVE), 1) << mode;
    EXPECT_EQ(Count(WM_LBUTTONUP), 0) << mode;  // the move took the release
    EXPECT_EQ(GetCapture(), nullptr) << mode;
    // A later plain move of the pointer leaves the window where it is.
    plat::uitest::MoveMouse(POINT{200, 100});
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.left, 130) << mode;
    // SC_MOVE without the button down (the keyboard's move) does nothing here.
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE, 0);
    EXPECT_EQ(GetCapture(), nullptr) << mode;
    DestroyWindow(hwnd);
  }
}

}  // namespace

namespace {

// Leading blanks are skipped and reading stops at the first character that is not a digit, but at
// least one digit is needed. The large values sit at the limits: 2147483648 is one more than a
// signed int holds, 4294967295 is the largest unsigned value, and one more fails.
TEST(Windows, DlgItemIntTakesTheLeadingDigits) {
  HWND top = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND e = CreateWindowExW(0, u"Edit", u"", WS_CHILD, 0, 0, 50, 20, top, reinterpret_cast<HMENU>(7), nullptr, nullptr);
  struct Case {
    const char16_t* text;
    BOOL isSigned;
    UINT value;
    BOOL translated;
  } cases[] = {
      {u"300", TRUE, 300, TRUE},          {u"  12abc", TRUE, 12, TRUE},        {u"-40x", TRUE, static_cast<UINT>(-40), TRUE},
      {u"-40", FALSE, 0, FALSE},          {u"abc", TRUE, 0, FALSE},            {u"", TRUE, 0, FALSE},
      {u"2147483648", TRUE, 0, FALSE},    {u"4294967295", FALSE, 4294967295u, TRUE},
      {u"4294967296", FALSE, 0, FALSE},   {u"7 8", TRUE, 7, TRUE},
  };
  for (const Case& c : cases) {
    SetWindowTextW(e, c.text);
    // Neither TRUE nor FALSE, so the check below fails if the call leaves the flag unwritten.
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(top, 7, &ok, c.isSigned), c.value) << plat::Utf8(c.text);
    EXPECT_EQ(ok, c.translated) << plat::Utf8(c.text);
  }
  DestroyWindow(top);
}

TEST(Windows, AnsiWindowTextInTheMachineCodePage) {
  plat::SetMachineSetting("AnsiCodePage", "936");
  HWND top = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND e = CreateWindowExW(0, u"Edit", u"\u5b89\u88c5A", WS_CHILD, 0, 0, 50, 20, top, reinterpret_cast<HMENU>(7),
                           nullptr, nullptr);
  char buf[16];
  // Each of the two Chinese characters takes two bytes in code page 936, and the A takes one: 2 +
  // 2 + 1 = 5.
  EXPECT_EQ(GetWindowTextA(e, buf, 16), 5);
  // The literal is split before the A because A is a hex digit and would otherwise be read as part
  // of the \xB0 escape.
  EXPECT_EQ(std::string(buf), "\xB0\xB2\xD7\xB0" "A");
  // A buffer of 4 leaves 3 bytes before the terminator: the first character takes 2, and the
  // second does not fit in the 1 that is left.
  EXPECT_EQ(GetDlgItemTextA(top, 7, buf, 4), 2u);  // a double-byte character is never cut in half
  EXPECT_EQ(std::string(buf), "\xB0\xB2");
  EXPECT_EQ(GetDlgItemTextA(top, 99, buf, 16), 0u);
  // For a control that does not exist, the buffer is emptied, so the text of the call before does
  // not linger.
  EXPECT_EQ(buf[0], 0);
  SetLastError(0);
  EXPECT_EQ(GetWindowTextA(reinterpret_cast<HWND>(0x7777), buf, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  DestroyWindow(top);
  plat::SetMachineSetting("AnsiCodePage", "1252");
}

TEST(Windows, AnimateWindowTakesItsTimeOnTheMachineClock) {
  plat::SetVirtualClock(true);
  // Emptied so that the entries counted at the end come from this test alone.
  plat::JournalClear();
  HWND w = CreateWindowExW(0, u"Static", u"Splash", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  uint64_t start = plat::ClockNowMs();
  EXPECT_TRUE(AnimateWindow(w, 800, AW_BLEND));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(plat::ClockNowMs() - start, 800u);
  EXPECT_FALSE(AnimateWindow(w, 300, AW_BLEND));  // already shown: no time passes
  EXPECT_EQ(plat::ClockNowMs() - start, 800u);
  EXPECT_TRUE(AnimateWindow(w, 1500, AW_HIDE | AW_BLEND));
  EXPECT_FALSE(IsWindowVisible(w));
  // 800 for showing plus 1500 for hiding; the refused call in between adds nothing.
  EXPECT_EQ(plat::ClockNowMs() - start, 2300u);
  auto entries = plat::JournalEntries("window");
  // Two entries for three calls: the one that found the window already shown leaves no trace in
  // the journal either.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "AnimateWindow \"Splash\" 800 ms AW_BLEND");
  EXPECT_EQ(entries[1].text, "AnimateWindow \"Splash\" 1500 ms AW_HIDE|AW_BLEND");
  DestroyWindow(w);
  plat::SetVirtualClock(false);
}

}  // namespace
