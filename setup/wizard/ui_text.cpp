// UI text lookup: the string table of the current resource module with the
// headline put in, and the page placement on the frame's page area.
#include "ui_text.h"

#include <strsafe.h>

#include <string>

#include "config.h"

CFont g_Font12Bold;
CFont g_Font14Bold;
CFont g_Font14Normal;

namespace {

constexpr int kPageAreaControl = 1100;

// The text of `id` with every "%Text%" replaced; empty when the current
// module has no such string (or no module is current).
std::u16string LookUp(UINT id) {
  HINSTANCE module = AfxGetResourceHandle();
  if (!module) return {};
  const WCHAR* stored = nullptr;
  // Length 0 with the read-only pointer form: the string itself, not a copy.
  int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&stored), 0);
  if (length <= 0 || !stored) return {};
  std::u16string text(stored, static_cast<size_t>(length));
  const std::u16string headline = ProductHeadline;
  for (size_t at = text.find(u"%Text%"); at != std::u16string::npos; at = text.find(u"%Text%", at)) {
    text.replace(at, 6, headline);
    at += headline.size();
  }
  return text;
}

void MakeFont(CFont& font, int height, int weight) {
  font.DeleteObject();
  font.CreateFont(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, u"MS Shell Dlg");
}

}  // namespace

bool LoadUiText(UINT id, WCHAR* out) {
  if (!out) return false;
  std::u16string text = LookUp(id);
  if (text.empty()) return false;
  // A longer text is cut to the buffer.
  StringCchCopyNW(out, kUiTextWidth, text.c_str(), text.size());
  return true;
}

void ApplyControlTexts(const ControlText* table, int count) {
  for (int i = 0; table && i < count; ++i) {
    std::u16string text = LookUp(static_cast<UINT>(table[i].id));
    if (text.empty()) text = u"Load String Error!";
    if (table[i].control) table[i].control->SetWindowText(text.c_str());
  }
}

void PlacePageInFrame(CWnd* frame, CWnd* page) {
  if (!frame || !page || !page->m_hWnd) return;
  CWnd* area = frame->GetDlgItem(kPageAreaControl);
  if (!area) return;
  RECT r;
  area->GetWindowRect(&r);
  // A child page sits in its parent's client area; a pop-up page on the screen.
  if (HWND parent = ::GetParent(page->m_hWnd); parent && (page->GetStyle() & WS_CHILD))
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  page->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  page->ShowWindow(SW_SHOW);
  page->SetFocus();
}

void CreateSharedFonts() {
  MakeFont(g_Font12Bold, 12, FW_BOLD);
  MakeFont(g_Font14Bold, 14, FW_BOLD);
  MakeFont(g_Font14Normal, 14, FW_NORMAL);
}

void DeleteSharedFonts() {
  for (CFont* f : {&g_Font12Bold, &g_Font14Bold, &g_Font14Normal}) f->DeleteObject();
}
