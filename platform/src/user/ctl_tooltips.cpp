// The "tooltips_class32" class: tools (a window with TTF_IDISHWND, or a
// rectangle of a window) with a text, a resource string or
// LPSTR_TEXTCALLBACKW, which asks the tool's window with TTN_GETDISPINFOW
// each time the tip shows. The tip sees mouse messages through
// TTM_RELAYEVENT or, for TTF_SUBCLASS tools, by subclassing the tool's
// window; it shows after the initial delay (machine clock) with the pointer
// still over the tool, sends TTN_SHOW, and pops (TTN_POP) when the pointer
// leaves, a button is pressed, the automatic pop-down delay passes, or the
// program asks.
#include <map>

#include "ctl_draw.h"

namespace plat::wm {
namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
// Started by Show and polled while the tip is visible. No message need reach the tip when the
// pointer goes to a window that relays nothing, so WM_TIMER compares the cursor with the current
// tool itself.
constexpr UINT_PTR kWatchTimer = 3;
constexpr int kWatchMs = 100;
constexpr int kDefaultInitial = 500;  // the double-click time

// One registered tool, identified by the pair `hwnd` and `id`. Its text has a single source at a
// time: `resourceId`, `callback` or `text`. TakeText resets all three before setting one, and
// TextOf tests them in that order.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  // With TTF_IDISHWND this holds the tool's window handle; otherwise it is a number chosen by the
  // program.
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  std::u16string text;
  bool callback = false;
  UINT resourceId = 0;  // nonzero: the text is string `resourceId` of `hinst`
  LPARAM lParam = 0;
  // The window the pointer must be over, and the one to subclass. Notifications go to `hwnd`
  // instead, which can be a different window when TTF_IDISHWND is set.
  HWND Window() const { return (flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(id) : hwnd; }
};

// State of one tip window. `pending` and `shown` mark the two stages of a display, and Pop ends
// either of them. `current` can stay set while both are false, for instance after the automatic
// pop-down.
struct TipState {
  std::vector<Tool> tools;
  bool active = true;
  // A negative value means one unwrapped line; zero or more makes Measure and Paint break the text
  // into lines.
  int maxWidth = -1;
  COLORREF background = 0;
  COLORREF foreground = 0;
  // With the 500 ms base these are 500, 5000 and 100 ms, the same ratios SetDelay applies for
  // TTDT_AUTOMATIC.
  int initial = kDefaultInitial, autopop = kDefaultInitial * 10, reshow = kDefaultInitial / 5;
  // An index into `tools`, so TTM_DELTOOLW has to adjust it whenever an earlier entry is erased;
  // -1 means none.
  int current = -1;  // the tool under the pointer
  bool shown = false;
  bool pending = false;  // the initial-delay timer runs
  HFONT font = nullptr;
};

// ---- Subclassing of TTF_SUBCLASS tool windows -------------------------------------------
struct SubclassEntry {
  // The procedure found on the window when it was subclassed. Every message is passed on to it,
  // and it is put back when the subclass ends.
  WNDPROC previous = nullptr;
  std::vector<HWND> tips;
};
// Guards g_subclassed. ToolWindowProc releases it before sending or forwarding anything, because a
// handler may add or delete tools and so take this non-recursive mutex again.
std::mutex g_subLock;
std::map<HWND, SubclassEntry> g_subclassed;

// Stands in for the procedure of a subclassed tool window: it relays mouse messages to each
// interested tip, then lets the previous procedure handle the message as usual.
LRESULT CALLBACK ToolWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = nullptr;
  std::vector<HWND> tips;
  {
    std::lock_guard<std::mutex> g(g_subLock);
    auto it = g_subclassed.find(hwnd);
    // Without an entry the previous procedure is unknown, so default handling is all that is left.
    if (it == g_subclassed.end()) return DefWindowProcW(hwnd, msg, wParam, lParam);
    previous = it->second.previous;
    // A copy, so the loop below stays valid if a tip removes itself from the entry while it
    // handles the relayed message.
    tips = it->second.tips;
    // WM_NCDESTROY is the last message a window gets. Dropping the entry here keeps a later window
    // that reuses the handle value from inheriting it.
    if (msg == WM_NCDESTROY) g_subclassed.erase(it);
  }
  if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE) {
    // Time and cursor position stay zero; Relay reads only the window, the message and lParam.
    MSG m{hwnd, msg, wParam, lParam, 0, {}};
    for (HWND tip : tips)
      if (IsWindow(tip)) SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  }
  // The old procedure is restored only while ours is still the installed one. If other code
  // subclassed the window later, writing here would cut that code out of the chain.
  if (msg == WM_NCDESTROY && GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(ToolWindowProc))
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
}

// Registers `tip` for the tool's window. The procedure is replaced once per window; further tips
// only join the list, and a tip already listed is not added twice, so it gets each message once.
void SubclassTool(HWND tool, HWND tip) {
  if (!IsWindow(tool)) return;
  std::lock_guard<std::mutex> g(g_subLock);
  auto it = g_subclassed.find(tool);
  if (it != g_subclassed.end()) {
    if (std::find(it->second.tips.begin(), it->second.tips.end(), tip) == it->second.tips.end())
      it->second.tips.push_back(tip);
    return;
  }
  SubclassEntry s;
  s.previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(tool, GWLP_WNDPROC));
  s.tips.push_back(tip);
  g_subclassed[tool] = s;
  // Installed after the entry is stored, since ToolWindowProc looks the window up to find the
  // procedure to forward to.
  SetWindowLongPtrW(tool, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ToolWindowProc));
}

// The tip no longer needs `tool` (null: any tool); the subclass goes when no tip needs it.
void Unsubclass(HWND tool, HWND tip) {
  std::lock_guard<std::mutex> g(g_subLock);
  for (auto it = g_subclassed.begin(); it != g_subclassed.end();) {
    // A null `tool` matches every entry, which is how WM_DESTROY withdraws the tip from all
    // windows at once.
    if (tool && it->first != tool) {
      ++it;
      continue;
    }
    auto& tips = it->second.tips;
    tips.erase(std::remove(tips.begin(), tips.end(), tip), tips.end());
    // If someone else has subclassed the window since, the entry stays even with no tips:
    // ToolWindowProc may still be called through that later procedure and needs `previous` to
    // forward.
    if (tips.empty() &&
        GetWindowLongPtrW(it->first, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(ToolWindowProc)) {
      SetWindowLongPtrW(it->first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.previous));
      it = g_subclassed.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- Tools --------------------------------------------------------------------------------
int FindTool(const TipState& st, const TOOLINFOW* ti) {
  // A null request finds nothing, so callers that look up first may pass lParam straight through
  // and test for -1.
  if (!ti) return -1;
  for (size_t i = 0; i < st.tools.size(); ++i)
    if (st.tools[i].hwnd == ti->hwnd && st.tools[i].id == ti->uId) return static_cast<int>(i);
  return -1;
}

// Replaces the tool's text source from the request. Old values are cleared first, so a tool that
// changes from callback to plain text does not go on asking its window.
void TakeText(Tool& t, const TOOLINFOW* ti) {
  t.callback = false;
  t.resourceId = 0;
  t.text.clear();
  t.hinst = ti->hinst;
  // The callback marker is not a real address, so it must be recognised before the last branch
  // reads the pointer as a string.
  if (ti->lpszText == LPSTR_TEXTCALLBACKW) t.callback = true;
  else if (ti->lpszText && IS_INTRESOURCE(ti->lpszText)) t.resourceId = static_cast<UINT>(reinterpret_cast<UINT_PTR>(ti->lpszText));
  else if (ti->lpszText) t.text = reinterpret_cast<const char16_t*>(ti->lpszText);
}

// Returns an empty string when the resource is missing, which makes Show display nothing. Text
// beyond the 1024-unit buffer is cut.
std::u16string LoadText(HINSTANCE hinst, UINT id) {
  WCHAR buf[1024];
  int n = LoadStringW(hinst, id, buf, 1024);
  return n > 0 ? std::u16string(buf, static_cast<size_t>(n)) : std::u16string();
}

// The text the tool shows now: asked of its window for callback tools.
std::u16string TextOf(HWND tip, Tool& t) {
  if (t.resourceId) return LoadText(t.hinst, t.resourceId);
  if (!t.callback) return t.text;
  NMTTDISPINFOW di{};
  di.hdr.hwndFrom = tip;
  di.hdr.idFrom = t.id;
  di.hdr.code = TTN_GETDISPINFOW;
  di.lParam = t.lParam;
  di.uFlags = t.flags;
  // The window can answer in three ways: a string resource with `hinst`, a pointer in `lpszText`,
  // or text written into `szText`. The zeroed structure makes no answer come out as empty text.
  SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&di));
  std::u16string text;
  if (di.hinst && di.lpszText && IS_INTRESOURCE(di.lpszText))
    text = LoadText(di.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(di.lpszText)));
  else if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKW)
    text = reinterpret_cast<const char16_t*>(di.lpszText);
  else {
    const char16_t* sz = reinterpret_cast<const char16_t*>(di.szText);
    size_t n = 0;
    while (n < 79 && sz[n]) ++n;  // the buffer holds 80 characters; an unterminated one is cut
    text.assign(sz, n);
  }
  // The window asked for its answer to be kept, so the tool becomes a plain-text tool and is not
  // asked again.
  if (di.uFlags & TTF_DI_SETITEM) {
    t.callback = false;
    t.text = text;
  }
  return text;
}

// `client` must be in the client coordinates of `over`. A TTF_IDISHWND tool covers its whole
// window and ignores `rect`; for a rectangle tool, PtInRect leaves out the right and bottom edges.
bool ToolHit(const Tool& t, HWND over, POINT client) {
  if (t.flags & TTF_IDISHWND) return over == t.Window();
  return over == t.hwnd && PtInRect(&t.rect, client);
}

// The tool under the pointer now (machine cursor), or -1.
int ToolUnderCursor(const TipState& st) {
  POINT p = CursorPos();
  HWND over = WindowFromPoint(p);
  for (size_t i = 0; i < st.tools.size(); ++i) {
    POINT c = p;
    // Tool rectangles are relative to their window, so the screen point is converted for the
    // window it fell on.
    if (over) ScreenToClient(over, &c);
    if (ToolHit(st.tools[i], over, c)) return static_cast<int>(i);
  }
  return -1;
}

// Sends a bare WM_NOTIFY header to the tool's `hwnd`, with the tool's id as both wParam and
// `idFrom`. The send is synchronous, so the handler may change or destroy the tip before this
// returns.
void NotifyTool(HWND tip, const Tool& t, UINT code) {
  NMHDR h{tip, t.id, code};
  SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&h));
}

// Ends a pending or visible tip. It is harmless when neither applies, and it leaves `current`
// alone, so callers that lose the tool reset that themselves.
void Pop(HWND tip, TipState& st) {
  KillTimer(tip, kShowTimer);
  st.pending = false;
  KillTimer(tip, kPopTimer);
  KillTimer(tip, kWatchTimer);
  // A tip that was still waiting for its delay ends here without TTN_POP, as it never sent
  // TTN_SHOW.
  if (!st.shown) return;
  // Cleared before the notification, so a handler that asks for a pop again returns early and
  // TTN_POP is not repeated.
  st.shown = false;
  if (st.current >= 0 && st.current < static_cast<int>(st.tools.size())) NotifyTool(tip, st.tools[st.current], TTN_POP);
  ShowWindow(tip, SW_HIDE);
}

// Size of the tip for its text: one line, or wrapped at the maximum width.
SIZE Measure(HWND tip, const TipState& st, const std::u16string& text) {
  // An estimate for when no device context can be had: 6 pixels per character plus padding, so 10
  // characters give 68 by 19.
  SIZE s{static_cast<LONG>(text.size()) * 6 + 8, 19};
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return s;
  HGDIOBJ old = SelectObject(dc, FontOrDefault(st.font));
  // Without a maximum width the rectangle is made very wide; DT_CALCRECT then shrinks it to the
  // extent of the text.
  RECT r{0, 0, st.maxWidth >= 0 ? st.maxWidth : 0x7FFF, 0};
  UINT fmt = DT_CALCRECT | DT_NOPREFIX | (st.maxWidth >= 0 ? DT_WORDBREAK : DT_SINGLELINE);
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &r, fmt);
  SelectObject(dc, old);
  DeleteDC(dc);
  (void)tip;
  // Adds 4 pixels at each side and 3 above and below, the same inset Paint takes off before
  // drawing.
  return SIZE{r.right - r.left + 8, r.bottom - r.top + 6};
}

// Displays the tip for `current`: get the text, measure, place the window while hidden, notify,
// then make it visible. Notifications run program code, so the state is checked again after each.
void Show(HWND tip, TipState& st) {
  if (st.current < 0 || st.current >= static_cast<int>(st.tools.size()) || !st.active) return;
  Tool& t = st.tools[static_cast<size_t>(st.current)];
  std::u16string text = TextOf(tip, t);
  // The callback for the text may have destroyed the tip. Empty text means there is nothing to
  // show, and no TTN_SHOW is sent.
  if (!IsWindow(tip) || text.empty()) return;
  StoreText(tip, text);
  SIZE s = Measure(tip, st, text);
  POINT p = CursorPos();
  // Set before TTN_SHOW so that a handler which pops the tip clears it, and the test after the
  // notification can stop the display.
  st.shown = true;
  // Places the tip 20 pixels below the pointer without showing it yet, so a TTN_SHOW handler may
  // still move or resize it.
  SetWindowPos(tip, HWND_TOPMOST, p.x, p.y + 20, s.cx, s.cy, SWP_NOACTIVATE);
  NotifyTool(tip, t, TTN_SHOW);
  if (!IsWindow(tip) || !st.shown) return;
  // Keeps position and size as they are, including changes made by the TTN_SHOW handler.
  SetWindowPos(tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(tip, nullptr, TRUE);
  SetTimer(tip, kPopTimer, static_cast<UINT>(st.autopop), nullptr);
  SetTimer(tip, kWatchTimer, kWatchMs, nullptr);
}

// Whether the tip may show for a tool now: always with TTS_ALWAYSTIP, else
// only while the tool's top-level window is active.
bool MayShow(HWND tip, const Tool& t) {
  if (GetWindowLongW(tip, GWL_STYLE) & TTS_ALWAYSTIP) return true;
  // Compares root windows, so a tool nested deep in a dialog counts as active when the dialog is.
  return GetActiveWindow() == GetAncestor(t.Window(), GA_ROOT);
}

// Drives the tip from the mouse messages of tool windows. A move picks the tool and starts the
// delay, leaving clears the tool, and a button or the wheel pops the tip but keeps `current`.
void Relay(HWND tip, TipState& st, const MSG& m) {
  if (m.message == WM_MOUSEMOVE) {
    // The point is relative to `m.hwnd`, the window that got the message, as ToolHit expects.
    POINT c{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    int hit = -1;
    for (size_t i = 0; i < st.tools.size(); ++i)
      if (ToolHit(st.tools[i], m.hwnd, c)) hit = static_cast<int>(i);
    // Moves within the same tool must not restart a running delay or hide a visible tip. After a
    // pop neither flag is set, so the next move over the tool starts the delay again.
    if (hit == st.current && (st.shown || st.pending)) return;
    // Read before Pop clears it. Going straight from a visible tip to another tool uses the
    // shorter reshow delay, by default 100 ms instead of 500.
    bool wasShown = st.shown;
    Pop(tip, st);
    st.current = hit;
    if (hit >= 0 && st.active && MayShow(tip, st.tools[static_cast<size_t>(hit)])) {
      st.pending = true;
      SetTimer(tip, kShowTimer, static_cast<UINT>(wasShown ? st.reshow : st.initial), nullptr);
    }
    return;
  }
  if (m.message == WM_MOUSELEAVE) {
    Pop(tip, st);
    st.current = -1;
    return;
  }
  // The range covers the press, release and double-click messages of the left, right and middle
  // buttons.
  if ((m.message >= WM_LBUTTONDOWN && m.message <= WM_MBUTTONDBLCLK) || m.message == WM_MOUSEWHEEL) Pop(tip, st);
}

// A negative time restores the default for that delay. TTDT_AUTOMATIC derives all three from one
// value: 1000 gives 1000 initial, 10000 pop-down and 200 reshow. Timers already running keep their
// old interval.
void SetDelay(TipState& st, WPARAM which, int ms) {
  switch (which) {
    case TTDT_AUTOMATIC: {
      int v = ms < 0 ? kDefaultInitial : ms;
      st.initial = v;
      st.autopop = v * 10;
      st.reshow = v / 5;
      break;
    }
    case TTDT_INITIAL: st.initial = ms < 0 ? kDefaultInitial : ms; break;
    case TTDT_AUTOPOP: st.autopop = ms < 0 ? kDefaultInitial * 10 : ms; break;
    case TTDT_RESHOW: st.reshow = ms < 0 ? kDefaultInitial / 5 : ms; break;
    default: break;
  }
}

void Paint(HWND tip, const TipState& st) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(tip, &ps);
  RECT rc;
  GetClientRect(tip, &rc);
  FillColor(dc, rc, st.background);
  FrameSys(dc, rc, COLOR_WINDOWFRAME);
  if (dc) {
    SetTextColor(dc, st.foreground);
    // The text comes from the window itself, and at most 1023 characters of it are drawn.
    WCHAR buf[1024];
    int n = GetWindowTextW(tip, buf, 1024);
    RECT tr = rc;
    InflateRect(&tr, -4, -3);
    // Uses the same wrapping choice as Measure; otherwise lines would break differently from the
    // size computed for them.
    Label(dc, st.font, std::u16string_view(reinterpret_cast<const char16_t*>(buf), static_cast<size_t>(n)), tr,
          DT_NOPREFIX | (st.maxWidth >= 0 ? DT_WORDBREAK : DT_SINGLELINE));
  }
  EndPaint(tip, &ps);
}

}  // namespace

LRESULT CALLBACK ToolTipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto st = ControlData<TipState>(hwnd);
  if (!st) return 0;
  switch (msg) {
    case WM_CREATE:
      st->background = GetSysColor(COLOR_INFOBK);
      st->foreground = GetSysColor(COLOR_INFOTEXT);
      return 0;
    // Lets mouse input through to the window beneath, so the tip does not take it away from the
    // tool.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case TTM_ADDTOOLW: {
      auto* ti = reinterpret_cast<const TOOLINFOW*>(lParam);
      // Accepts the shorter structure that ends before `lParam`; that field is read below only
      // when the stated size includes it.
      if (!ti || ti->cbSize < offsetof(TOOLINFOW, lParam)) return FALSE;
      Tool t;
      t.flags = ti->uFlags;
      t.hwnd = ti->hwnd;
      t.id = ti->uId;
      t.rect = ti->rect;
      if (ti->cbSize >= offsetof(TOOLINFOW, lpReserved)) t.lParam = ti->lParam;
      TakeText(t, ti);
      // Only a TTF_IDISHWND tool can do without `hwnd`, since its window is in the id.
      if (!t.hwnd && !(t.flags & TTF_IDISHWND)) return FALSE;
      st->tools.push_back(t);
      if (t.flags & TTF_SUBCLASS) SubclassTool(t.Window(), hwnd);
      return TRUE;
    }
    case TTM_DELTOOLW: {
      int i = FindTool(*st, reinterpret_cast<const TOOLINFOW*>(lParam));
      if (i < 0) return 0;
      if (i == st->current) {
        // Must run before the erase: Pop looks up `current` in the list to send TTN_POP for the
        // right tool.
        Pop(hwnd, *st);
        st->current = -1;
      } else if (i < st->current) {
        // Erasing an earlier tool shifts the rest down. With `current` 2, deleting tool 0 makes it
        // 1, still the same tool.
        --st->current;
      }
      Tool gone = st->tools[static_cast<size_t>(i)];
      st->tools.erase(st->tools.begin() + i);
      // Several tools can share one window, and the tip is listed once for all of them. The
      // subclass may go only with the last TTF_SUBCLASS tool on that window.
      bool stillUsed = false;
      for (const Tool& t : st->tools) stillUsed |= (t.flags & TTF_SUBCLASS) && t.Window() == gone.Window();
      if ((gone.flags & TTF_SUBCLASS) && !stillUsed) Unsubclass(gone.Window(), hwnd);
      return 0;
    }
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(st->tools.size());
    case TTM_UPDATETIPTEXTW: {
      auto* ti = reinterpret_cast<const TOOLINFOW*>(lParam);
      int i = FindTool(*st, ti);
      if (i < 0) return 0;
      TakeText(st->tools[static_cast<size_t>(i)], ti);
      // A visible tip takes its new text at once; otherwise the text is fetched when the tip next
      // shows.
      if (i == st->current && st->shown) {
        std::u16string text = TextOf(hwnd, st->tools[static_cast<size_t>(i)]);
        StoreText(hwnd, text);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    case TTM_NEWTOOLRECTW: {
      auto* ti = reinterpret_cast<const TOOLINFOW*>(lParam);
      int i = FindTool(*st, ti);
      if (i >= 0) st->tools[static_cast<size_t>(i)].rect = ti->rect;
      return 0;
    }
    case TTM_GETTEXTW: {
      auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
      int i = FindTool(*st, ti);
      if (!ti || !ti->lpszText) return 0;
      // Leaves the caller with an empty string when the tool is unknown.
      ti->lpszText[0] = 0;
      if (i < 0) return 0;
      std::u16string text = TextOf(hwnd, st->tools[static_cast<size_t>(i)]);
      // wParam is the buffer size in characters, with 80 assumed for zero. One place is kept for
      // the terminator, so 80 allows 79 characters.
      size_t cap = wParam ? static_cast<size_t>(wParam) : 80;
      size_t n = std::min(text.size(), cap - 1);
      memcpy(ti->lpszText, text.data(), n * sizeof(WCHAR));
      ti->lpszText[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case TTM_RELAYEVENT:
      if (lParam) Relay(hwnd, *st, *reinterpret_cast<const MSG*>(lParam));
      return 0;
    case TTM_ACTIVATE:
      st->active = wParam != 0;
      if (!st->active) {
        Pop(hwnd, *st);
        st->current = -1;
      }
      return 0;
    case TTM_POP: Pop(hwnd, *st); return 0;
    // The time is the signed low word, so a low word of 0xFFFF arrives as -1 and restores the
    // default.
    case TTM_SETDELAYTIME: SetDelay(*st, wParam, static_cast<SHORT>(LOWORD(lParam))); return 0;
    case TTM_GETDELAYTIME:
      switch (wParam) {
        case TTDT_INITIAL: return st->initial;
        case TTDT_AUTOPOP: return st->autopop;
        case TTDT_RESHOW: return st->reshow;
        default: return 0;
      }
    case TTM_SETMAXTIPWIDTH: {
      int old = st->maxWidth;
      st->maxWidth = static_cast<int>(lParam);
      return old;
    }
    case TTM_GETMAXTIPWIDTH: return st->maxWidth;
    case TTM_SETTIPBKCOLOR:
      st->background = static_cast<COLORREF>(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TTM_SETTIPTEXTCOLOR:
      st->foreground = static_cast<COLORREF>(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TTM_GETTIPBKCOLOR: return st->background;
    case TTM_GETTIPTEXTCOLOR: return st->foreground;
    case WM_TIMER:
      if (wParam == kShowTimer) {
        // Window timers repeat until killed, and the initial delay must fire once.
        KillTimer(hwnd, kShowTimer);
        st->pending = false;
        // The pointer must still rest on the tool.
        if (st->current >= 0 && ToolUnderCursor(*st) == st->current) Show(hwnd, *st);
        else st->current = -1;
      } else if (wParam == kPopTimer) {
        Pop(hwnd, *st);
      } else if (wParam == kWatchTimer) {
        // Catches a pointer that has left the tool without any relayed message saying so.
        if (ToolUnderCursor(*st) != st->current) {
          Pop(hwnd, *st);
          st->current = -1;
        }
      }
      return 0;
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    // Withdraws from every subclassed window, so none goes on relaying to a destroyed tip.
    case WM_DESTROY: Unsubclass(nullptr, hwnd); return 0;
    // Paint fills the whole client area itself, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, *st); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat::wm
