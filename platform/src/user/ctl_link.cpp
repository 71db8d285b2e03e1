// The "SysLink" class: a text whose "<a>...</a>" parts are links, each with
// an optional href and id ("<a href="..." id="...">"). The text wraps at
// blanks across the control's width; links are drawn in the hot-light colour
// and underlined. A click on a link (button released over the link it was
// pressed on) sends NM_CLICK, Return or Space on the focused link NM_RETURN,
// both with an NMLINK naming the link, to the parent.
#include <algorithm>

#include "ctl_draw.h"

namespace plat::wm {
namespace {

// Parses link markup into runs of text and a list of links, lays the runs out word by word, and
// reports clicks and keys to the parent. Parse rebuilds runs and links together when the text is
// set, and a run refers to its link by index. Layout serves both painting and measuring and is
// what fills the link rectangles; hit tests, the ideal height and LinkItemPoint run it again
// through Relayout first, so they do not depend on an earlier paint.
struct Run {
  std::u16string text;
  int link = -1;
};

struct Link {
  std::u16string id, url;
  // The focus bit is not kept here: FillItem adds it from LinkState::focus, and LM_SETITEM strips
  // it before storing.
  UINT state = LIS_ENABLED;
  std::vector<RECT> rects;  // where its text lies, line by line
};

struct LinkState {
  std::vector<Run> runs;
  std::vector<Link> links;
  HFONT font = nullptr;
  // Index into `links`, or -1 for none. Parse resets it, so it does not outlive the list it refers
  // to.
  int focus = -1;
  // The link under the last button press, or -1; WM_LBUTTONUP compares it with the link under the
  // pointer.
  int pressed = -1;
  int height = 0;  // of the last layout
};

bool StartsNoCase(std::u16string_view text, size_t at, std::u16string_view what) {
  // `at` must not exceed the text's size, or the unsigned subtraction would wrap.
  return text.size() - at >= what.size() && CaseInsensitiveEqual(text.substr(at, what.size()), what);
}

// The attributes of an "<a ...>" tag from just after "<a" to its ">"; returns
// the position after the ">" (the text's end when it has none).
size_t ParseAttributes(std::u16string_view text, size_t at, Link* link) {
  // Each pass consumes at least one character, even for a stray "=", so malformed markup cannot
  // hold the loop.
  while (at < text.size() && text[at] != u'>') {
    if (text[at] == u' ' || text[at] == u'\t') {
      ++at;
      continue;
    }
    size_t nameStart = at;
    while (at < text.size() && text[at] != u'=' && text[at] != u'>' && text[at] != u' ') ++at;
    std::u16string_view name = text.substr(nameStart, at - nameStart);
    std::u16string value;
    // A name without "=" keeps an empty value.
    if (at < text.size() && text[at] == u'=') {
      ++at;
      if (at < text.size() && (text[at] == u'"' || text[at] == u'\'')) {
        char16_t quote = text[at++];
        // Inside quotes blanks, ">" and the other kind of quote belong to the value. A missing
        // closing quote lets it run to the end of the text.
        size_t end = text.find(quote, at);
        if (end == std::u16string_view::npos) end = text.size();
        value = text.substr(at, end - at);
        at = std::min(end + 1, text.size());
      } else {
        size_t start = at;
        while (at < text.size() && text[at] != u' ' && text[at] != u'>') ++at;
        value = text.substr(start, at - start);
      }
    }
    // Cut so that the value and its terminator fit the fixed buffers of an LITEM. Attributes with
    // other names are read past and dropped.
    if (CaseInsensitiveEqual(name, u"href")) link->url = value.substr(0, L_MAX_URL_LENGTH - 1);
    else if (CaseInsensitiveEqual(name, u"id")) link->id = value.substr(0, MAX_LINKID_TEXT - 1);
  }
  return std::min(at + 1, text.size());
}

// Splits the markup into plain and link runs. A tag that is not "<a" followed
// by a blank or ">" is text; a link without "</a>" runs to the end.
void Parse(LinkState& st, std::u16string_view text) {
  st.runs.clear();
  st.links.clear();
  // Indexes into the old list mean nothing for the new one.
  st.focus = st.pressed = -1;
  std::u16string plain;
  size_t at = 0;
  while (at < text.size()) {
    // The character after "<a" decides, so "<abbr>" stays plain text, as does "<a" at the very
    // end.
    bool open = StartsNoCase(text, at, u"<a") && at + 2 < text.size() &&
                (text[at + 2] == u'>' || text[at + 2] == u' ' || text[at + 2] == u'\t');
    if (!open) {
      plain += text[at++];
      continue;
    }
    // The text before the link is stored first, to keep the runs in reading order: "See
    // <a>this</a>." gives "See ", "this" with link 0, and ".".
    if (!plain.empty()) st.runs.push_back(Run{std::move(plain), -1});
    // A moved-from string has no specified content, so it is emptied before it collects again.
    plain.clear();
    Link link;
    at = ParseAttributes(text, at + 2, &link);
    size_t close = at;
    while (close < text.size() && !StartsNoCase(text, close, u"</a>")) ++close;
    // The current size of `links` is the index that the push below gives this link, so the run has
    // to be stored first.
    st.runs.push_back(Run{std::u16string(text.substr(at, close - at)), static_cast<int>(st.links.size())});
    st.links.push_back(std::move(link));
    // Skips the four characters of "</a>"; without a closing tag the minimum stops at the end of
    // the text.
    at = std::min(close + 4, text.size());
  }
  if (!plain.empty()) st.runs.push_back(Run{std::move(plain), -1});
}

HFONT UnderlinedFont(HFONT font) {
  LOGFONTW lf{};
  // Null tells Layout to draw links in the plain font. Otherwise the caller owns the new font and
  // must delete it.
  if (!GetObjectW(font, sizeof lf, &lf)) return nullptr;
  lf.lfUnderline = 1;
  return CreateFontIndirectW(&lf);
}

int Width(HDC dc, std::u16string_view t) {
  SIZE s{0, 0};
  if (!t.empty()) GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(t.data()), static_cast<int>(t.size()), &s);
  return s.cx;
}

// Lays the runs out word by word over the client width, recording each
// link's rectangles; draws them when `paint` is set.
void Layout(HWND hwnd, LinkState& st, HDC dc, bool paint, COLORREF textColor) {
  HFONT font = FontOrDefault(st.font);
  HFONT underline = UnderlinedFont(font);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  RECT rc;
  GetClientRect(hwnd, &rc);
  int lineHeight = std::max<int>(1, tm.tmHeight);
  int x = 0, y = 0;
  // Cleared on each pass, painting or not, so the rectangles describe just the latest layout.
  for (Link& l : st.links) l.rects.clear();
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  for (const Run& run : st.runs) {
    bool isLink = run.link >= 0;
    Link* link = isLink ? &st.links[static_cast<size_t>(run.link)] : nullptr;
    SelectObject(dc, isLink && underline ? underline : font);
    if (paint)
      SetTextColor(dc, !enabled ? GetSysColor(COLOR_GRAYTEXT)
                                : isLink && !(link->state & LIS_DEFAULTCOLORS) ? GetSysColor(COLOR_HOTLIGHT) : textColor);
    std::u16string_view text(run.text);
    size_t at = 0;
    while (at < text.size()) {
      // Only the line feed starts a line and the carriage return is skipped, so "\r\n" breaks
      // once.
      if (text[at] == u'\n' || text[at] == u'\r') {
        if (text[at] == u'\n') {
          x = 0;
          y += lineHeight;
        }
        ++at;
        continue;
      }
      // A word and the blanks after it.
      size_t end = at;
      while (end < text.size() && text[end] != u' ' && text[end] != u'\n' && text[end] != u'\r') ++end;
      size_t wordEnd = end;
      while (end < text.size() && text[end] == u' ') ++end;
      std::u16string_view word = text.substr(at, wordEnd - at), piece = text.substr(at, end - at);
      // The blanks after a word are left out of the test and may hang over the edge. At x 70 in a
      // width of 100 a word 30 wide still fits and one 31 wide wraps. The check for x > 0 keeps an
      // overlong word at the start of a line from leaving an empty line above it.
      if (x > 0 && x + Width(dc, word) > rc.right) {
        x = 0;
        y += lineHeight;
      }
      int w = Width(dc, piece);
      if (paint)
        ExtTextOutW(dc, rc.left + x, rc.top + y, 0, nullptr, reinterpret_cast<LPCWSTR>(piece.data()),
                    static_cast<UINT>(piece.size()), nullptr);
      if (link) {
        RECT r{rc.left + x, rc.top + y, rc.left + x + Width(dc, word), rc.top + y + lineHeight};
        // Words of one link on the same line are joined, blanks included, when the gap is no wider
        // than the new piece: after a word ending at 30, one starting at 34 with width 25 extends
        // the rectangle. On a new line the top differs and a new rectangle begins.
        if (!link->rects.empty() && link->rects.back().top == r.top && link->rects.back().right >= r.left - w)
          link->rects.back().right = r.right;
        else
          link->rects.push_back(r);
      }
      x += w;
      at = end;
    }
  }
  st.height = x > 0 || y > 0 ? y + lineHeight : 0;
  // The underlined font must be out of the DC before it is deleted.
  SelectObject(dc, old);
  if (underline) DeleteObject(underline);
}

void Relayout(HWND hwnd, LinkState& st) {
  // A memory DC is enough for measuring and nothing is drawn. If it cannot be created, the
  // rectangles and height of the previous layout remain.
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  Layout(hwnd, st, dc, false, 0);
  DeleteDC(dc);
}

int HitLink(HWND hwnd, LinkState& st, POINT p) {
  // Text, font or width may have changed since the last paint, so the rectangles are computed
  // afresh.
  Relayout(hwnd, st);
  for (size_t i = 0; i < st.links.size(); ++i)
    for (const RECT& r : st.links[i].rects)
      if (PtInRect(&r, p)) return static_cast<int>(i);
  return -1;
}

void CopyBounded(WCHAR* out, size_t capacity, const std::u16string& text) {
  // One unit is reserved for the terminator: a capacity of 4 turns "abcdef" into "abc". The
  // capacity must be at least 1, or the subtraction wraps.
  size_t n = std::min(text.size(), capacity - 1);
  memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

void FillItem(const LinkState& st, int index, LITEM* item) {
  // The index is not checked here, so callers pass only one known to be valid.
  const Link& l = st.links[static_cast<size_t>(index)];
  item->iLink = index;
  item->state = l.state | (index == st.focus ? LIS_FOCUSED : 0);
  CopyBounded(item->szID, MAX_LINKID_TEXT, l.id);
  CopyBounded(item->szUrl, L_MAX_URL_LENGTH, l.url);
}

void NotifyLink(HWND hwnd, const LinkState& st, int index, UINT code) {
  NMLINK nm{};
  nm.item.mask = LIF_ITEMINDEX | LIF_STATE | LIF_ITEMID | LIF_URL;
  nm.item.stateMask = 0xFFFFFFFFu;
  // The item is a full copy made before sending, so the parent's handler can set a new text
  // without disturbing what it was given.
  FillItem(st, index, &nm.item);
  NotifyParentHdr(hwnd, &nm.hdr, code);
}

// The link an LITEM names: by index (LIF_ITEMINDEX) or by id (LIF_ITEMID).
int ItemIndex(const LinkState& st, const LITEM* item) {
  // The index takes precedence: when it is out of range the search fails, even if an id was given
  // too.
  if (item->mask & LIF_ITEMINDEX)
    return item->iLink >= 0 && item->iLink < static_cast<int>(st.links.size()) ? item->iLink : -1;
  if (item->mask & LIF_ITEMID)
    for (size_t i = 0; i < st.links.size(); ++i)
      if (st.links[i].id == std::u16string_view(item->szID)) return static_cast<int>(i);
  return -1;
}

}  // namespace

LRESULT CALLBACK LinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto st = ControlData<LinkState>(hwnd);
  if (!st) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
      // The default procedure goes first because the markup is read back from the window text it
      // stores.
      Parse(*st, WindowText(hwnd));
      return r;
    }
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
      Parse(*st, WindowText(hwnd));
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_GETDLGCODE: {
      auto* m = reinterpret_cast<MSG*>(lParam);
      bool ret = m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN;
      // Return is claimed only while a link has the focus; otherwise the dialog can use it for its
      // default button.
      return DLGC_WANTCHARS | (ret && st->focus >= 0 ? DLGC_WANTMESSAGE : 0);
    }
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_SETFOCUS:
      if (st->focus < 0 && !st->links.empty()) st->focus = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS:
      // A press is forgotten with the focus, so a later release does not count as a click.
      st->pressed = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN: {
      int i = HitLink(hwnd, *st, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      st->pressed = i;
      if (i >= 0) {
        st->focus = i;
        if (GetFocus() != hwnd) SetFocus(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      int i = HitLink(hwnd, *st, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      int pressed = st->pressed;
      // Cleared before the notification, so a handler that runs its own message loop finds no
      // press pending.
      st->pressed = -1;
      if (i >= 0 && i == pressed && (st->links[static_cast<size_t>(i)].state & LIS_ENABLED))
        NotifyLink(hwnd, *st, i, static_cast<UINT>(NM_CLICK));
      return 0;
    }
    case WM_KEYDOWN:
      // LWS_IGNORERETURN turns off Return only; Space still activates the link.
      if (st->focus >= 0 && (wParam == VK_SPACE || (wParam == VK_RETURN && !(GetWindowLongW(hwnd, GWL_STYLE) & LWS_IGNORERETURN))))
        NotifyLink(hwnd, *st, st->focus, static_cast<UINT>(NM_RETURN));
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CHAR: return 0;
    case LM_GETITEM:
    case LM_SETITEM: {
      auto* item = reinterpret_cast<LITEM*>(lParam);
      if (!item) return FALSE;
      int i = ItemIndex(*st, item);
      if (i < 0) return FALSE;
      Link& l = st->links[static_cast<size_t>(i)];
      if (msg == LM_GETITEM) {
        LITEM full{};
        FillItem(*st, i, &full);
        // Written back so that a caller who searched by id learns the index.
        item->iLink = i;
        // Only the state bits named in stateMask are reported, and only the fields requested in
        // `mask` are filled.
        if (item->mask & LIF_STATE) item->state = full.state & item->stateMask;
        if (item->mask & LIF_ITEMID) CopyBounded(item->szID, MAX_LINKID_TEXT, l.id);
        if (item->mask & LIF_URL) CopyBounded(item->szUrl, L_MAX_URL_LENGTH, l.url);
        return TRUE;
      }
      if (item->mask & LIF_STATE) {
        UINT mask = item->stateMask & ~static_cast<UINT>(LIS_FOCUSED);
        // Bits outside the mask keep their value: with LIS_VISITED alone in the mask, LIS_ENABLED
        // stays as it was.
        l.state = (l.state & ~mask) | (item->state & mask);
        // Setting the bit takes the focus from whichever link had it; clearing it matters only if
        // this link has it.
        if (item->stateMask & LIS_FOCUSED) st->focus = (item->state & LIS_FOCUSED) ? i : (st->focus == i ? -1 : st->focus);
      }
      // The id is replaced only when the index names the link, since otherwise szID is the search
      // key.
      if ((item->mask & LIF_ITEMID) && (item->mask & LIF_ITEMINDEX)) l.id = std::u16string(item->szID).substr(0, MAX_LINKID_TEXT - 1);
      if (item->mask & LIF_URL) l.url = std::u16string(item->szUrl).substr(0, L_MAX_URL_LENGTH - 1);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LM_HITTEST: {
      auto* hit = reinterpret_cast<LHITTESTINFO*>(lParam);
      if (!hit) return FALSE;
      int i = HitLink(hwnd, *st, hit->pt);
      if (i < 0) return FALSE;
      hit->item.mask = LIF_ITEMINDEX | LIF_STATE | LIF_ITEMID | LIF_URL;
      FillItem(*st, i, &hit->item);
      return TRUE;
    }
    case LM_GETIDEALHEIGHT:
      Relayout(hwnd, *st);
      // The height results from wrapping at the present client width, so it changes when the
      // control is resized.
      return st->height;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) {
        HBRUSH brush = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC);
        RECT rc;
        GetClientRect(hwnd, &rc);
        // With LWS_TRANSPARENT what lies behind the control is left showing.
        if (!(GetWindowLongW(hwnd, GWL_STYLE) & LWS_TRANSPARENT)) FillWithBrush(dc, rc, brush);
        int mode = SetBkMode(dc, TRANSPARENT);
        // The text colour is read after ControlColor, which lets the parent choose it. The pass
        // also renews the rectangles that the focus frame uses next.
        Layout(hwnd, *st, dc, true, GetTextColor(dc));
        SetBkMode(dc, mode);
        if (GetFocus() == hwnd && st->focus >= 0)
          for (const RECT& r : st->links[static_cast<size_t>(st->focus)].rects) FocusFrame(dc, r);
      }
      EndPaint(hwnd, &ps);
      DrawNonClient(hwnd);
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// The middle of link `index`'s first piece of text, in client coordinates.
bool LinkItemPoint(HWND hwnd, int index, POINT* out) {
  auto st = ControlData<LinkState>(hwnd);
  if (!st) return false;
  Relayout(hwnd, *st);
  // A link without text has no rectangle and so no point; `out` is then left untouched.
  if (index < 0 || index >= static_cast<int>(st->links.size()) || st->links[static_cast<size_t>(index)].rects.empty())
    return false;
  // For a first piece from 10 to 50 across and 0 to 16 down, the point is 30, 8. Using one piece
  // keeps it on the link's text when the link wraps over several lines.
  const RECT& r = st->links[static_cast<size_t>(index)].rects.front();
  *out = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  return true;
}

}  // namespace plat::wm
