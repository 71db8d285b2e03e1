// GDI objects and device contexts of the framework: owners of one GDI
// handle each, deleting it with themselves.
#include <afxwin.h>

#include <memory>
#include <unordered_map>

BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (!object) return FALSE;
  DeleteObject();
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  BOOL ok = ::DeleteObject(m_hObject);  // stock objects refuse quietly
  m_hObject = nullptr;
  return ok;
}

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
  return bitmap && bitmap->m_hObject && Attach(::CreatePatternBrush(*bitmap));
}

BOOL CFont::CreatePointFont(int pointSizeTenths, LPCWSTR face) {
  // Points become pixels at the screen's dots per inch.
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  LOGFONTW lf{};
  lf.lfHeight = -::MulDiv(pointSizeTenths, dpi > 0 ? dpi : 96, 720);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  if (face) lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
  return CreateFontIndirect(&lf);
}

BOOL CBitmap::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCEW(id)); }

BOOL CBitmap::LoadBitmap(LPCWSTR name) { return Attach(::LoadBitmapW(AfxGetResourceHandle(), name)); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return dc && Attach(::CreateCompatibleBitmap(dc->m_hDC, width, height));
}

CSize CBitmap::GetBitmapDimension() const {
  BITMAP bm{};
  if (!GetBitmap(&bm)) return CSize();
  return CSize(bm.bmWidth, bm.bmHeight);
}

// ---- CDC ----------------------------------------------------------------------------------------
namespace {
thread_local std::unordered_map<HDC, std::unique_ptr<CDC>> t_tempDCs;
}  // namespace

CDC* CDC::FromHandle(HDC dc) {
  if (!dc) return nullptr;
  auto& slot = t_tempDCs[dc];
  if (!slot) {
    slot = std::make_unique<CDC>();
    slot->Attach(dc);
  }
  return slot.get();
}

void CDC::DeleteTempMap() {
  for (auto& [h, dc] : t_tempDCs) dc->Detach();
  t_tempDCs.clear();
}

CDC::~CDC() {
  // A context made by CreateCompatibleDC is ours; an attached one belongs
  // to whoever attached it.
  m_oldPen.Detach();
  m_oldBrush.Detach();
  m_oldFont.Detach();
  m_oldBitmap.Detach();
  DeleteDC();
}

BOOL CDC::Attach(HDC dc) {
  if (!dc) return FALSE;
  m_hDC = dc;
  m_owned = false;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = nullptr;
  m_owned = false;
  return h;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  HDC made = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
  if (!made) return FALSE;
  DeleteDC();
  m_hDC = made;
  m_owned = true;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC || !m_owned) return FALSE;
  BOOL ok = ::DeleteDC(m_hDC);
  m_hDC = nullptr;
  m_owned = false;
  return ok;
}

// The previous object of a kind comes back as a temporary wrapper that does
// not own the handle: it lives in the context until the next selection.
template <class T>
static T* Previous(HGDIOBJ old, T* slot) {
  if (!old) return nullptr;
  slot->Detach();
  slot->m_hObject = old;
  return slot;
}

CPen* CDC::SelectObject(CPen* pen) { return Previous(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr), &m_oldPen); }
CBrush* CDC::SelectObject(CBrush* brush) {
  return Previous(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr), &m_oldBrush);
}
CFont* CDC::SelectObject(CFont* font) {
  return Previous(::SelectObject(m_hDC, font ? font->m_hObject : nullptr), &m_oldFont);
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return Previous(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr), &m_oldBitmap);
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  HBRUSH b = ::CreateSolidBrush(color);
  ::FillRect(m_hDC, rect, b);
  ::DeleteObject(b);
}

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF color) {
  RECT r{x, y, x + w, y + h};
  FillSolidRect(&r, color);
}

CPoint CDC::MoveTo(int x, int y) {
  POINT old{};
  ::MoveToEx(m_hDC, x, y, &old);
  return CPoint(old);
}

CSize CDC::GetTextExtent(LPCWSTR text, int count) const {
  SIZE s{};
  ::GetTextExtentPoint32W(m_hDC, text, count, &s);
  return CSize(s);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::BeginPaint(m_hWnd, &m_ps)); }

CPaintDC::~CPaintDC() {
  Detach();
  ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }

CClientDC::~CClientDC() {
  HDC dc = Detach();
  if (dc) ::ReleaseDC(m_hWnd, dc);
}

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* dc) {
  if (!dc || !dc->m_hDC) return 0;
  HDC h = dc->m_hDC;
  // The temporary object of a context given back goes with it, so that a
  // dialog that paints through GetDC for its whole life keeps none.
  if (auto it = t_tempDCs.find(h); it != t_tempDCs.end() && it->second.get() == dc) {
    dc->Detach();
    t_tempDCs.erase(it);
  }
  return ::ReleaseDC(m_hWnd, h);
}
