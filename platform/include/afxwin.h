// The application-framework layer the dialog programs are written on: an
// application object, window objects attached to window-manager windows,
// dialogs, message maps, a UTF-16 string and thin GDI object wrappers.
// Every class forwards to the window manager and GDI; none keeps a second
// copy of what a window already knows.
//
// Message maps: a class declares DECLARE_MESSAGE_MAP() in its body and
// lists its handlers between BEGIN_MESSAGE_MAP(Class, Base) and
// END_MESSAGE_MAP() in its source file. Handlers are named with their class,
// as in ON_BN_CLICKED(1000, &CMyDlg::OnClickedOk); the handler's signature
// is checked when the map is compiled.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdarg>
#include <string>
#include <type_traits>

// ---- Geometry -----------------------------------------------------------------------------
class CSize : public SIZE {
 public:
  // SIZE has no constructor of its own, so without this a default-made CSize would hold
  // indeterminate values.
  CSize() { cx = cy = 0; }
  CSize(int x, int y) { cx = x; cy = y; }
  CSize(SIZE s) { cx = s.cx; cy = s.cy; }
  bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
};

// Adds no data members and no virtual functions, so a CPoint has the layout of a POINT and its
// address can go straight to the system calls that fill one.
class CPoint : public POINT {
 public:
  CPoint() { x = y = 0; }
  CPoint(int px, int py) { x = px; y = py; }
  CPoint(POINT p) { x = p.x; y = p.y; }
  // A point packed into a message parameter (signed 16-bit halves).
  explicit CPoint(LPARAM packed) {
    // The cast to short restores the sign that LOWORD drops. With a captured mouse, coordinates
    // can be negative: 0xFFFB000A unpacks to x = 10 and y = -5, where an unsigned reading would
    // give y = 65531.
    x = static_cast<short>(LOWORD(packed));
    y = static_cast<short>(HIWORD(packed));
  }
  void Offset(int dx, int dy) { x += dx; y += dy; }
  bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
  bool operator!=(const POINT& o) const { return !(*this == o); }
};

// A RECT with arithmetic and no added data. Right and bottom are exclusive edges throughout: Width
// is right - left, and a point on the right edge is outside. No method reorders the edges, so a
// rectangle built with left greater than right keeps a negative width.
class CRect : public RECT {
 public:
  CRect() { left = top = right = bottom = 0; }
  CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  CRect(const RECT& r) { left = r.left; top = r.top; right = r.right; bottom = r.bottom; }
  // The far corner is derived from the size: the point (10, 20) with the size 30 by 40 gives the
  // edges 10, 20, 40, 60.
  CRect(POINT p, SIZE s) { left = p.x; top = p.y; right = p.x + s.cx; bottom = p.y + s.cy; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // The sums are halved with integer division, which rounds toward zero: the edges 0 and 5 give 2,
  // and -5 and 0 give -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  // Empty means no area, so inverted edges count as empty too. IsRectNull is narrower: it wants
  // four zero edges, so (5, 5, 5, 5) is empty but not null.
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // Left and top are inside, right and bottom outside, so two rectangles that share an edge never
  // both claim a point on it.
  bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  void SetRectEmpty() { left = top = right = bottom = 0; }
  void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
  // Each side moves out by the full amount, so the width grows by twice dx: the edges 10 and 20
  // with dx = 3 become 7 and 23, a width of 16. Negative amounts shrink, which is how DeflateRect
  // works, and shrinking too far inverts the edges.
  void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  // Moves by the difference from the present corner, so the width and height are kept.
  void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
  // Lets a CRect be passed to calls that take a rectangle pointer without writing &. A non-const
  // object converts to the writable pointer and a const one only to the read-only pointer below.
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
  bool operator==(const RECT& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const RECT& o) const { return !(*this == o); }
};

// ---- CString --------------------------------------------------------------------------------
// A UTF-16 string. Format follows the layer's printf rules (%s is a wide
// string, %S a narrow one).
class CString {
 public:
  CString() = default;
  // A null pointer becomes an empty string, so s_ is never built from null. The constructor is not
  // explicit, which lets a literal be passed wherever a CString is expected.
  CString(LPCWSTR text) : s_(text ? text : u"") {}
  // Copies exactly length characters without looking for a terminator, so text must have that many
  // readable and embedded NULs are kept. Zero or a negative length gives an empty string, as does
  // null text.
  CString(LPCWSTR text, int length) : s_(text ? std::u16string(text, length > 0 ? length : 0) : std::u16string()) {}
  // A repeat count of zero or less gives an empty string; without the test a negative count would
  // turn into a huge size.
  CString(WCHAR ch, int repeat = 1) : s_(repeat > 0 ? repeat : 0, ch) {}
  // Takes the view's full length, embedded NULs included, and needs no terminator after it.
  CString(std::u16string_view text) : s_(text) {}
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  // Null clears the string, matching the constructor from a pointer.
  CString& operator=(LPCWSTR text) { s_ = text ? text : u""; return *this; }
  CString& operator=(WCHAR ch) { s_.assign(1, ch); return *this; }

  // Counts UTF-16 units, not characters as the user sees them: a character outside the basic plane
  // counts as 2. The terminator is not counted.
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  // at() checks the index and throws std::out_of_range. The position of the terminator, i ==
  // GetLength(), is refused as well, and a negative index becomes a huge size_t and is refused
  // too.
  WCHAR GetAt(int i) const { return s_.at(static_cast<size_t>(i)); }
  void SetAt(int i, WCHAR ch) { s_.at(static_cast<size_t>(i)) = ch; }
  WCHAR operator[](int i) const { return GetAt(i); }
  // Gives the string's own buffer. The pointer holds until the string is changed or destroyed, so
  // do not keep one taken from a temporary. A reader that stops at the first NUL misses what
  // follows an embedded one.
  operator LPCWSTR() const { return s_.c_str(); }
  LPCWSTR GetString() const { return s_.c_str(); }
  const std::u16string& str() const { return s_; }

  // Appends by stored length, so NULs inside the other string are carried over. The pointer form
  // below stops at the first NUL and takes null as nothing to add.
  CString& operator+=(const CString& o) { s_ += o.s_; return *this; }
  CString& operator+=(LPCWSTR o) { if (o) s_ += o; return *this; }
  CString& operator+=(WCHAR ch) { s_ += ch; return *this; }
  void Append(LPCWSTR o) { *this += o; }
  void AppendChar(WCHAR ch) { s_ += ch; }
  // Each operator+ copies its left side and appends to the copy, so neither operand changes. The
  // pointer forms inherit the null handling of the constructor and of +=: null joins as empty
  // text.
  friend CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
  friend CString operator+(const CString& a, LPCWSTR b) { CString r(a); r += b; return r; }
  friend CString operator+(LPCWSTR a, const CString& b) { CString r(a); r += b; return r; }
  friend CString operator+(const CString& a, WCHAR b) { CString r(a); r += b; return r; }

  int Compare(LPCWSTR o) const;        // ordinal: <0, 0, >0
  int CompareNoCase(LPCWSTR o) const;  // ignoring letter case
  // Compares the stored lengths and units, so strings that differ only after an embedded NUL are
  // unequal. The overload with a pointer goes through Compare instead.
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, LPCWSTR b) { return a.Compare(b) == 0; }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, LPCWSTR b) { return !(a == b); }
  // Orders by UTF-16 unit value, with no regard to language or letter case. That is a consistent
  // order for sorted containers but not one to show to users.
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }

  // -1 when not found.
  int Find(LPCWSTR sub, int start = 0) const;
  int Find(WCHAR ch, int start = 0) const;
  int ReverseFind(WCHAR ch) const;
  int FindOneOf(LPCWSTR chars) const;
  // Number of replacements made.
  int Replace(LPCWSTR oldText, LPCWSTR newText);
  int Replace(WCHAR oldCh, WCHAR newCh);
  int Remove(WCHAR ch);
  int Insert(int index, LPCWSTR text);
  int Delete(int index, int count = 1);
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanIncluding(LPCWSTR chars) const;
  CString& Trim();
  CString& TrimLeft();
  CString& TrimRight();
  CString& Trim(LPCWSTR chars);
  CString& TrimLeft(LPCWSTR chars);
  CString& TrimRight(LPCWSTR chars);
  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();

  // A CString argument is passed as its text.
  template <class... Args>
  void Format(LPCWSTR format, const Args&... args);
  // The template exists to pass each argument through FormatArg before it reaches the variadic
  // function. Argument types are not checked against the format: a number where %s stands is read
  // as a pointer.
  template <class... Args>
  void AppendFormat(LPCWSTR format, const Args&... args);
  void FormatV(LPCWSTR format, va_list args);
  // Loads string `id` from the current resource module; false (and empty)
  // when the module has no such string.
  BOOL LoadString(UINT id);
  BOOL LoadString(HINSTANCE module, UINT id);

  // A writable buffer of at least `minLength` characters plus a terminator.
  // ReleaseBuffer(-1) takes the length up to the first NUL.
  LPWSTR GetBuffer(int minLength = 0);
  LPWSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

 private:
  // The variadic ends of Format and AppendFormat. They are private because a CString object given
  // to the ellipsis directly would not arrive as text; the public templates convert it first.
  void FormatArgs(LPCWSTR format, ...);
  void AppendFormatArgs(LPCWSTR format, ...);
  std::u16string s_;
};

namespace afx_detail {
// What a formatting argument passes through the variable argument list.
template <class T>
const T& FormatArg(const T& value) {
  // Returns a reference, so nothing is copied here. The usual promotions happen when the value
  // enters the ellipsis: short becomes int, float becomes double, and an array decays to a
  // pointer.
  return value;
}
// Being an ordinary function, this wins over the template for a CString argument. The pointer
// stays good through the formatting call, because the caller's string outlives the full
// expression.
inline LPCWSTR FormatArg(const CString& text) { return text.GetString(); }
}  // namespace afx_detail

// Defined after FormatArg and outside the class, since the overloads it picks from must be
// declared first.
template <class... Args>
void CString::Format(LPCWSTR format, const Args&... args) {
  // The pack expands to one converted argument each: a CString and an int arrive as a wide pointer
  // and an int, in the order given.
  FormatArgs(format, afx_detail::FormatArg(args)...);
}
template <class... Args>
void CString::AppendFormat(LPCWSTR format, const Args&... args) {
  AppendFormatArgs(format, afx_detail::FormatArg(args)...);
}

// ---- Objects and command targets ------------------------------------------------------------
// The class of an object as the framework names it: a class that declares
// DECLARE_DYNAMIC(Class) in its body and IMPLEMENT_DYNAMIC(Class, Base) in
// its source answers GetRuntimeClass with its own record, and IsKindOf
// walks the base records.
struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  // Links a class to its base's record, so the records form a chain from a derived class toward
  // CObject.
  const CRuntimeClass* m_pBaseClass;
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

// Pastes "class" and the name together, so RUNTIME_CLASS(CWnd) is the address of CWnd::classCWnd.
// The argument must be a plain class name, because a qualified one cannot be pasted. The
// const_cast only matches GetRuntimeClass's return type; the record is const and must not be
// written.
#define RUNTIME_CLASS(theClass) (const_cast<CRuntimeClass*>(&theClass::class##theClass))
// Leaves the access at public, so whatever follows it in the class body needs its own specifier.
// The override makes the compiler reject a class that does not descend from CObject.
#define DECLARE_DYNAMIC(theClass)                   \
 public:                                            \
  static const CRuntimeClass class##theClass;       \
  CRuntimeClass* GetRuntimeClass() const override;
// Belongs in one source file, since it defines the static record. The record holds the name as
// text and the address of the base's record; both are constants, so it does not depend on the
// order in which source files are initialised. Naming the wrong base makes IsKindOf follow the
// wrong chain.
#define IMPLEMENT_DYNAMIC(theClass, baseClass)                                      \
  const CRuntimeClass theClass::class##theClass = {#theClass, RUNTIME_CLASS(baseClass)}; \
  CRuntimeClass* theClass::GetRuntimeClass() const { return RUNTIME_CLASS(theClass); }

class CObject {
 public:
  // Virtual, so an object deleted through a base pointer runs the derived destructors, which is
  // where the handle-owning classes let go of their handles.
  virtual ~CObject() = default;
  // The root record, declared by hand because DECLARE_DYNAMIC would override a function that has
  // no base here. It keeps the macros' naming, so RUNTIME_CLASS(CObject) works like the others.
  static const CRuntimeClass classCObject;
  virtual CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* cls) const;
};

class CCmdTarget;
class CWnd;
class CDC;
class CMenu;

// One entry of a message map. The handler adapts the message parameters to
// the typed member function the entry names.
using AfxHandler = LRESULT (*)(CCmdTarget* target, UINT message, WPARAM wParam, LPARAM lParam);
// The entry macros fill this by position, so adding or reordering a field means changing
// VX_AFX_ENTRY, ON_REGISTERED_MESSAGE and the closing entry of END_MESSAGE_MAP together.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;         // window message, or one of the wildcards below
  UINT nCode;            // notification code of WM_COMMAND / WM_NOTIFY entries
  UINT nID;              // first control id
  UINT nLastID;          // last control id
  UINT nFlags;           // AfxEntry* bits
  // A pointer rather than a value, because a registered message number is known only at run time
  // and the table may be built before the variable is set.
  const UINT* pMessage;  // registered message number, read when dispatching
  AfxHandler pfn;        // null ends the table
};
struct AFX_MSGMAP {
  // A function rather than a pointer to the base map, so a map can name its base without depending
  // on the base's table having been set up already.
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};
enum : UINT {
  AfxEntryReflected = 1,  // handled by the control itself, reflected from its parent
  AfxEntryRegistered = 2  // pMessage gives the message
};
// Matches every WM_CTLCOLOR* message.
constexpr UINT AfxAnyCtlColor = 0x80000019u;

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  // Finds and calls the first entry of this object's maps (derived class
  // first) that matches; false when none does.
  bool DispatchMapEntry(UINT message, WPARAM wParam, LPARAM lParam, bool reflected, LRESULT* result);

 protected:
  // The static form names one class's own map and is what a derived map links to as its base. The
  // virtual form below finds the map of the object's actual class, where a search has to start.
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
};

// Leaves the access at protected, so it is best placed last in a class, as CDialog does. Both
// functions it declares are defined by BEGIN_MESSAGE_MAP.
#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

// Opens the function that holds the table. ThisClass is what the ON_WM_ macros use to find the
// handler; a class that lists ON_WM_TIMER() without an OnTimer of its own gets the one it
// inherits. The attribute quiets the warning for maps that use no such entry.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                    \
    using ThisClass [[maybe_unused]] = theClass;                                                     \
    using TheBaseClass = baseClass;                                                    \
    static const AFX_MSGMAP_ENTRY entries[] = {
// The entry with a null pfn is the end mark a search stops at, so the macro cannot be left out.
// Table and map are function statics, so the returned address stays good for the life of the
// program.
#define END_MESSAGE_MAP()                                                     \
  {0, 0, 0, 0, 0, nullptr, nullptr}                                           \
  }                                                                           \
  ;                                                                           \
  static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                                \
  }

// ---- Message-map adapters: one per handler signature ------------------------------------------
namespace afx_detail {
// Declared but not defined, so that anything other than a matching member function pointer fails
// to compile.
template <class M>
struct MemberOf;
// Picks the class out of a handler's type. The pattern has no const or noexcept, so handlers
// declared with either do not match and are rejected.
template <class C, class R, class... A>
struct MemberOf<R (C::*)(A...)> {
  using Class = C;
};
// This is the class that declares the handler, which may be a base of the one whose map lists it:
// &ThisClass::OnPaint for an inherited OnPaint has the type void (CWnd::*)(). The adapters cast to
// this class, so inherited handlers work.
template <auto F>
using ClassOf = typename MemberOf<decltype(F)>::Class;

// Asks for the exact type, with no conversions. A handler with a slightly different parameter
// would otherwise be called through the wrong assumptions about the message.
template <auto F, class Sig>
constexpr bool Is = std::is_same_v<decltype(F), Sig>;

CWnd* WndFromLParam(LPARAM lParam);
CWnd* WndFromHandle(HWND hwnd);

// The shape the adapters share: the handler is a template argument, so each one gets a plain
// function whose address fits AfxHandler. The downcast is unchecked and relies on the entry being
// found in the map of the target's own class.
template <auto F>
LRESULT Command(CCmdTarget* t, UINT, WPARAM, LPARAM) {
  using C = ClassOf<F>;
  // Turns a mismatched signature into a readable compile error at the map entry.
  static_assert(Is<F, void (C::*)()>, "command handlers are void ()");
  (static_cast<C*>(t)->*F)();
  return 0;
}
template <auto F>
LRESULT CommandRange(CCmdTarget* t, UINT, WPARAM wParam, LPARAM) {
  using C = ClassOf<F>;
  // The low word of WPARAM is the control or menu id, passed on so that one handler can serve the
  // range: with ids 100 to 110, a click on 105 calls it with 105.
  static_assert(Is<F, void (C::*)(UINT)>, "command range handlers are void (UINT id)");
  (static_cast<C*>(t)->*F)(LOWORD(wParam));
  return 0;
}
template <auto F>
LRESULT Notify(CCmdTarget* t, UINT, WPARAM, LPARAM lParam) {
  using C = ClassOf<F>;
  static_assert(Is<F, void (C::*)(NMHDR*, LRESULT*)>, "notify handlers are void (NMHDR*, LRESULT*)");
  // Starts at 0, so a handler that never touches *result answers the notification with 0.
  LRESULT r = 0;
  (static_cast<C*>(t)->*F)(reinterpret_cast<NMHDR*>(lParam), &r);
  return r;
}
template <auto F>
LRESULT Message(CCmdTarget* t, UINT, WPARAM wParam, LPARAM lParam) {
  using C = ClassOf<F>;
  static_assert(Is<F, LRESULT (C::*)(WPARAM, LPARAM)>, "message handlers are LRESULT (WPARAM, LPARAM)");
  // The one adapter that passes both parameters raw and returns the handler's value as it is; used
  // for user-defined and registered messages.
  return (static_cast<C*>(t)->*F)(wParam, lParam);
}
template <auto F>
LRESULT Void(CCmdTarget* t, UINT, WPARAM, LPARAM) {
  using C = ClassOf<F>;
  static_assert(Is<F, void (C::*)()>, "handler is void ()");
  (static_cast<C*>(t)->*F)();
  return 0;
}
// The timer id comes from WPARAM, so one OnTimer serves several timers and tells them apart by it.
template <auto F>
LRESULT Timer(CCmdTarget* t, UINT, WPARAM wParam, LPARAM) {
  using C = ClassOf<F>;
  static_assert(Is<F, void (C::*)(UINT_PTR)>, "OnTimer is void (UINT_PTR)");
  (static_cast<C*>(t)->*F)(static_cast<UINT_PTR>(wParam));
  return 0;
}
template <auto F>
LRESULT Mouse(CCmdTarget* t, UINT, WPARAM wParam, LPARAM lParam) {
  using C = ClassOf<F>;
  // The flags are the keys and buttons held down, and the point is in client coordinates for the
  // client-area messages that use this adapter.
  static_assert(Is<F, void (C::*)(UINT, CPoint)>, "mouse handlers are void (UINT flags, CPoint)");
  (static_cast<C*>(t)->*F)(static_cast<UINT>(wParam), CPoint(lParam));
  return 0;
}
template <auto F>
LRESULT NcHitTest(CCmdTarget* t, UINT, WPARAM, LPARAM lParam) {
  using C = ClassOf<F>;
  static_assert(Is<F, LRESULT (C::*)(CPoint)>, "OnNcHitTest is LRESULT (CPoint)");
  // Here the point is in screen coordinates, unlike the Mouse adapter's, and the handler's return
  // value is the hit code the system acts on.
  return (static_cast<C*>(t)->*F)(CPoint(lParam));
}
template <auto F>
LRESULT SysCommand(CCmdTarget* t, UINT, WPARAM wParam, LPARAM lParam) {
  using C = ClassOf<F>;
  // The command arrives unmasked. The system uses its four low bits itself, so a handler compares
  // (id & 0xFFF0) with the SC_ values.
  static_assert(Is<F, void (C::*)(UINT, LPARAM)>, "OnSysCommand is void (UINT, LPARAM)");
  (static_cast<C*>(t)->*F)(static_cast<UINT>(wParam), lParam);
  return 0;
}
template <auto F>
LRESULT SetCursor(CCmdTarget* t, UINT, WPARAM wParam, LPARAM lParam) {
  using C = ClassOf<F>;
  static_assert(Is<F, BOOL (C::*)(CWnd*, UINT, UINT)>, "OnSetCursor is BOOL (CWnd*, UINT hit, UINT message)");
  // The low word is the hit code and the high word the mouse message that caused the request.
  // Returning TRUE ends the processing, so the cursor the handler set stays.
  return (static_cast<C*>(t)->*F)(WndFromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
}
template <auto F>
LRESULT DeviceChange(CCmdTarget* t, UINT, WPARAM wParam, LPARAM lParam) {
  using C = ClassOf<F>;
  static_assert(Is<F, BOOL (C::*)(UINT, DWORD_PTR)>, "OnDeviceChange is BOOL (UINT, DWORD_PTR)");
  return (static_cast<C*>(t)->*F)(static_cast<UINT>(wParam), static_cast<DWORD_PTR>(lParam));
}
template <auto F>
LRESULT HelpInfo(CCmdTarget* t, UINT, WPARAM, LPARAM lParam) {
  using C = ClassOf<F>;
  static_assert(Is<F, BOOL (C::*)(HELPINFO*)>, "OnHelpInfo is BOOL (HELPINFO*)");
  return (static_cast<C*>(t)->*F)(reinterpret_cast<HELPINFO*>(lParam));
}
template <auto F>
LRESULT DrawItem(CCmdTarget* t, UINT, WPARAM wParam, LPARAM lParam) {
  using C = ClassOf<F>;
  static_assert(Is<F, void (C::*)(int, LPDRAWITEMSTRUCT)>, "OnDrawItem is void (int, LPDRAWITEMSTRUCT)");
  (static_cast<C*>(t)->*F)(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  // TRUE tells the sender that the item has been drawn.
  return TRUE;
}
template <auto F>
LRESULT QueryDragIcon(CCmdTarget* t, UINT, WPARAM, LPARAM) {
  using C = ClassOf<F>;
  static_assert(Is<F, HCURSOR (C::*)()>, "OnQueryDragIcon is HCURSOR ()");
  // The cursor handle itself is the answer to the message, so it goes back in the LRESULT.
  return reinterpret_cast<LRESULT>((static_cast<C*>(t)->*F)());
}
// Serves both focus messages, and the other window differs: for OnKillFocus it is the one gaining
// the focus, for OnSetFocus the one losing it. The handle may be null, so handlers must be ready
// for no window.
template <auto F>
LRESULT FocusChange(CCmdTarget* t, UINT, WPARAM wParam, LPARAM) {
  using C = ClassOf<F>;
  static_assert(Is<F, void (C::*)(CWnd*)>, "focus handlers are void (CWnd* other)");
  (static_cast<C*>(t)->*F)(WndFromHandle(reinterpret_cast<HWND>(wParam)));
  return 0;
}
template <auto F>
LRESULT ShowWindow(CCmdTarget* t, UINT, WPARAM wParam, LPARAM lParam) {
  using C = ClassOf<F>;
  // The second argument is the reason; it is 0 when the change comes from a ShowWindow call.
  static_assert(Is<F, void (C::*)(BOOL, UINT)>, "OnShowWindow is void (BOOL, UINT)");
  (static_cast<C*>(t)->*F)(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
  return 0;
}
template <auto F>
LRESULT Enable(CCmdTarget* t, UINT, WPARAM wParam, LPARAM) {
  using C = ClassOf<F>;
  static_assert(Is<F, void (C::*)(BOOL)>, "OnEnable is void (BOOL)");
  (static_cast<C*>(t)->*F)(static_cast<BOOL>(wParam));
  return 0;
}
template <auto F>
LRESULT Create(CCmdTarget* t, UINT, WPARAM, LPARAM lParam) {
  using C = ClassOf<F>;
  static_assert(Is<F, int (C::*)(LPCREATESTRUCTW)>, "OnCreate is int (LPCREATESTRUCT)");
  // The return value decides whether the window comes to exist: 0 goes on and -1 abandons the
  // creation.
  return (static_cast<C*>(t)->*F)(reinterpret_cast<LPCREATESTRUCTW>(lParam));
}
template <auto F>
LRESULT Scroll(CCmdTarget* t, UINT, WPARAM wParam, LPARAM lParam) {
  using C = ClassOf<F>;
  // The position is 16 bits wide and means something only for the thumb codes; a longer range has
  // to be read from the scroll bar itself. LPARAM is zero for the window's own scroll bars and
  // names the control otherwise.
  static_assert(Is<F, void (C::*)(UINT, UINT, CWnd*)>, "scroll handlers are void (UINT code, UINT pos, CWnd*)");
  (static_cast<C*>(t)->*F)(LOWORD(wParam), HIWORD(wParam), WndFromLParam(lParam));
  return 0;
}
// The CDC-taking adapters live in the source: they wrap the message's HDC.
LRESULT CallEraseBkgnd(CCmdTarget* t, WPARAM wParam, BOOL (*call)(CCmdTarget*, CDC*));
LRESULT CallCtlColor(CCmdTarget* t, UINT message, WPARAM wParam, LPARAM lParam,
                     HBRUSH (*call)(CCmdTarget*, CDC*, CWnd*, UINT));
LRESULT CallCtlColorReflect(CCmdTarget* t, UINT message, WPARAM wParam, HBRUSH (*call)(CCmdTarget*, CDC*, UINT));
template <auto F>
LRESULT EraseBkgnd(CCmdTarget* t, UINT, WPARAM wParam, LPARAM) {
  using C = ClassOf<F>;
  static_assert(Is<F, BOOL (C::*)(CDC*)>, "OnEraseBkgnd is BOOL (CDC*)");
  // The lambda captures nothing, so it converts to the plain function pointer the helper takes;
  // the handler reaches it as a template argument. CDC is still incomplete here, which is why the
  // wrapping is left to the helper.
  return CallEraseBkgnd(t, wParam, [](CCmdTarget* o, CDC* dc) { return (static_cast<C*>(o)->*F)(dc); });
}
template <auto F>
LRESULT CtlColor(CCmdTarget* t, UINT message, WPARAM wParam, LPARAM lParam) {
  using C = ClassOf<F>;
  static_assert(Is<F, HBRUSH (C::*)(CDC*, CWnd*, UINT)>, "OnCtlColor is HBRUSH (CDC*, CWnd*, UINT)");
  // The message number goes along because one entry stands for the whole WM_CTLCOLOR family, and
  // the helper needs it to tell the handler which kind of control asks.
  return CallCtlColor(t, message, wParam, lParam, [](CCmdTarget* o, CDC* dc, CWnd* w, UINT k) {
    return (static_cast<C*>(o)->*F)(dc, w, k);
  });
}
template <auto F>
LRESULT CtlColorReflect(CCmdTarget* t, UINT message, WPARAM wParam, LPARAM) {
  using C = ClassOf<F>;
  // The reflected form has no CWnd argument: the control being coloured is the object the handler
  // runs on.
  static_assert(Is<F, HBRUSH (C::*)(CDC*, UINT)>, "CtlColor is HBRUSH (CDC*, UINT)");
  return CallCtlColorReflect(t, message, wParam,
                             [](CCmdTarget* o, CDC* dc, UINT k) { return (static_cast<C*>(o)->*F)(dc, k); });
}
}  // namespace afx_detail

// Map entries.
#define VX_AFX_ENTRY(msg, code, id, last, flags, adapter, fn) \
  {(UINT)(msg), (UINT)(code), (UINT)(id), (UINT)(last), (flags), nullptr, &afx_detail::adapter<fn>},
// Notification code 0 is what a menu sends and also the value of BN_CLICKED, so this entry and
// ON_BN_CLICKED for the same id match the same message, and the one listed first takes it.
#define ON_COMMAND(id, fn) VX_AFX_ENTRY(WM_COMMAND, 0, id, id, 0, Command, fn)
// Both ends of the id range belong to it.
#define ON_COMMAND_RANGE(id, last, fn) VX_AFX_ENTRY(WM_COMMAND, 0, id, last, 0, CommandRange, fn)
#define ON_CONTROL(code, id, fn) VX_AFX_ENTRY(WM_COMMAND, code, id, id, 0, Command, fn)
// The ids are 0 because the entry sits in the control's own map, where the control does not need
// to know which id its parent gave it.
#define ON_CONTROL_REFLECT(code, fn) VX_AFX_ENTRY(WM_COMMAND, code, 0, 0, AfxEntryReflected, Command, fn)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_CBN_SELENDCANCEL(id, fn) ON_CONTROL(CBN_SELENDCANCEL, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_NOTIFY(code, id, fn) VX_AFX_ENTRY(WM_NOTIFY, code, id, id, 0, Notify, fn)
// The Notify handler is not given the id as an argument; it reads idFrom in the NMHDR to learn
// which control of the range is meant.
#define ON_NOTIFY_RANGE(code, id, last, fn) VX_AFX_ENTRY(WM_NOTIFY, code, id, last, 0, Notify, fn)
#define ON_NOTIFY_REFLECT(code, fn) VX_AFX_ENTRY(WM_NOTIFY, code, 0, 0, AfxEntryReflected, Notify, fn)
// Matches by number alone, so the message must be a compile-time constant; numbers obtained from
// RegisterWindowMessage use the next macro.
#define ON_MESSAGE(msg, fn) VX_AFX_ENTRY(msg, 0, 0, 0, 0, Message, fn)
// Leaves the message field at 0 and stores the variable's address instead. The variable must have
// static storage, and the flag says that the number is to be read through it.
#define ON_REGISTERED_MESSAGE(var, fn) \
  {0, 0, 0, 0, AfxEntryRegistered, &(var), &afx_detail::Message<fn>},
// Takes no arguments, as the handler's name is fixed. Naming it through ThisClass chooses the
// function at compile time, so the On... handlers need not be virtual.
#define ON_WM_TIMER() VX_AFX_ENTRY(WM_TIMER, 0, 0, 0, 0, Timer, &ThisClass::OnTimer)
#define ON_WM_PAINT() VX_AFX_ENTRY(WM_PAINT, 0, 0, 0, 0, Void, &ThisClass::OnPaint)
#define ON_WM_DESTROY() VX_AFX_ENTRY(WM_DESTROY, 0, 0, 0, 0, Void, &ThisClass::OnDestroy)
#define ON_WM_CLOSE() VX_AFX_ENTRY(WM_CLOSE, 0, 0, 0, 0, Void, &ThisClass::OnClose)
#define ON_WM_MOUSELEAVE() VX_AFX_ENTRY(WM_MOUSELEAVE, 0, 0, 0, 0, Void, &ThisClass::OnMouseLeave)
#define ON_WM_ERASEBKGND() VX_AFX_ENTRY(WM_ERASEBKGND, 0, 0, 0, 0, EraseBkgnd, &ThisClass::OnEraseBkgnd)
#define ON_WM_LBUTTONDOWN() VX_AFX_ENTRY(WM_LBUTTONDOWN, 0, 0, 0, 0, Mouse, &ThisClass::OnLButtonDown)
#define ON_WM_LBUTTONUP() VX_AFX_ENTRY(WM_LBUTTONUP, 0, 0, 0, 0, Mouse, &ThisClass::OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() VX_AFX_ENTRY(WM_LBUTTONDBLCLK, 0, 0, 0, 0, Mouse, &ThisClass::OnLButtonDblClk)
#define ON_WM_MOUSEMOVE() VX_AFX_ENTRY(WM_MOUSEMOVE, 0, 0, 0, 0, Mouse, &ThisClass::OnMouseMove)
#define ON_WM_SETCURSOR() VX_AFX_ENTRY(WM_SETCURSOR, 0, 0, 0, 0, SetCursor, &ThisClass::OnSetCursor)
#define ON_WM_DEVICECHANGE() VX_AFX_ENTRY(WM_DEVICECHANGE, 0, 0, 0, 0, DeviceChange, &ThisClass::OnDeviceChange)
#define ON_WM_HELPINFO() VX_AFX_ENTRY(WM_HELP, 0, 0, 0, 0, HelpInfo, &ThisClass::OnHelpInfo)
#define ON_WM_DRAWITEM() VX_AFX_ENTRY(WM_DRAWITEM, 0, 0, 0, 0, DrawItem, &ThisClass::OnDrawItem)
#define ON_WM_SYSCOMMAND() VX_AFX_ENTRY(WM_SYSCOMMAND, 0, 0, 0, 0, SysCommand, &ThisClass::OnSysCommand)
#define ON_WM_NCHITTEST() VX_AFX_ENTRY(WM_NCHITTEST, 0, 0, 0, 0, NcHitTest, &ThisClass::OnNcHitTest)
#define ON_WM_QUERYDRAGICON() VX_AFX_ENTRY(WM_QUERYDRAGICON, 0, 0, 0, 0, QueryDragIcon, &ThisClass::OnQueryDragIcon)
#define ON_WM_KILLFOCUS() VX_AFX_ENTRY(WM_KILLFOCUS, 0, 0, 0, 0, FocusChange, &ThisClass::OnKillFocus)
#define ON_WM_SETFOCUS() VX_AFX_ENTRY(WM_SETFOCUS, 0, 0, 0, 0, FocusChange, &ThisClass::OnSetFocus)
#define ON_WM_SHOWWINDOW() VX_AFX_ENTRY(WM_SHOWWINDOW, 0, 0, 0, 0, ShowWindow, &ThisClass::OnShowWindow)
#define ON_WM_ENABLE() VX_AFX_ENTRY(WM_ENABLE, 0, 0, 0, 0, Enable, &ThisClass::OnEnable)
#define ON_WM_CREATE() VX_AFX_ENTRY(WM_CREATE, 0, 0, 0, 0, Create, &ThisClass::OnCreate)
#define ON_WM_HSCROLL() VX_AFX_ENTRY(WM_HSCROLL, 0, 0, 0, 0, Scroll, &ThisClass::OnHScroll)
#define ON_WM_VSCROLL() VX_AFX_ENTRY(WM_VSCROLL, 0, 0, 0, 0, Scroll, &ThisClass::OnVScroll)
// One entry answers for edit, list box, button, static, scroll bar and dialog colours; OnCtlColor
// tells them apart by its last argument.
#define ON_WM_CTLCOLOR() VX_AFX_ENTRY(AfxAnyCtlColor, 0, 0, 0, 0, CtlColor, &ThisClass::OnCtlColor)
#define ON_WM_CTLCOLOR_REFLECT() \
  VX_AFX_ENTRY(AfxAnyCtlColor, 0, 0, 0, AfxEntryReflected, CtlColorReflect, &ThisClass::CtlColor)

// ---- GDI objects ------------------------------------------------------------------------------
class CGdiObject : public CObject {
 public:
  CGdiObject() = default;
  // The destructor deletes the handle, so two objects holding the same one would delete it twice;
  // copying is therefore ruled out.
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  // An object still selected into a device context cannot be deleted, so select the old one back
  // before this runs. To let the handle live on, call Detach first.
  ~CGdiObject() override { DeleteObject(); }
  HGDIOBJ m_hObject = nullptr;
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  // With no handle it answers 0 without calling the system, the same value as a failure.
  int GetObject(int size, LPVOID buffer) const { return m_hObject ? ::GetObjectW(m_hObject, size, buffer) : 0; }
  // Stock objects belong to the system, and deleting one is harmless, so the destructor needs no
  // special case.
  BOOL CreateStockObject(int index) { return Attach(GetStockObject(index)); }
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  // A constructor cannot return CreatePen's result, so code that must know of a failure makes an
  // empty pen and calls CreatePen itself.
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class CBitmap;
class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
  BOOL CreatePatternBrush(CBitmap* bitmap);
  // The system owns this brush and shares it among callers, unlike the one CreateSolidBrush makes.
  BOOL CreateSysColorBrush(int index) { return Attach(GetSysColorBrush(index)); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CFont : public CGdiObject {
 public:
  // The structure is only read during the call; the new font does not refer to it afterwards.
  BOOL CreateFontIndirect(const LOGFONTW* font) { return Attach(::CreateFontIndirectW(font)); }
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, LPCWSTR face) {
    return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                              outPrecision, clipPrecision, quality, pitchAndFamily, face));
  }
  // Height in tenths of a point at 96 pixels per inch.
  BOOL CreatePointFont(int pointSizeTenths, LPCWSTR face);
  int GetLogFont(LOGFONTW* font) const { return GetObject(sizeof(LOGFONTW), font); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class CBitmap : public CGdiObject {
 public:
  // From the current resource module.
  BOOL LoadBitmap(UINT id);
  BOOL LoadBitmap(LPCWSTR name);
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    // The bits must cover each row padded to a 16-bit boundary: a one-bit bitmap 20 pixels wide
    // takes 4 bytes a row.
    return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
  }
  int GetBitmap(BITMAP* info) const { return GetObject(sizeof(BITMAP), info); }
  CSize GetBitmapDimension() const;
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

// ---- Device contexts ------------------------------------------------------------------------------
class CDC : public CObject {
 public:
  CDC() = default;
  // A device context has a single place to be released, so its wrapper cannot be copied.
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  ~CDC() override;
  HDC m_hDC = nullptr;
  operator HDC() const { return m_hDC; }
  // The object for a context no object owns: a temporary one, kept until
  // the thread next goes idle.
  static CDC* FromHandle(HDC dc);
  static void DeleteTempMap();
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL Attach(HDC dc);
  HDC Detach();
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();

  // Returns the handle that was selected before. Keep it and select it back before deleting the
  // new object or the context. The overloads below do the same with wrapper objects.
  HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  HGDIOBJ SelectStockObject(int index) { return ::SelectObject(m_hDC, GetStockObject(index)); }
  int SaveDC() { return ::SaveDC(m_hDC); }
  // Takes the number SaveDC returned, or -1 for the latest save. Saves made after the restored one
  // are dropped with it.
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }

  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  DWORD SetLayout(DWORD layout) { return ::SetLayout(m_hDC, layout); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

  // A null source passes a null context, which suits the raster operations that read no source,
  // such as BLACKNESS and PATCOPY.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
  }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend) {
    return ::AlphaBlend(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, blend);
  }
  // The brush pointer is turned into its handle, with null for no brush. FillRect paints the left
  // and top edges but not the right and bottom ones, in keeping with CRect's exclusive edges.
  void FillRect(LPCRECT rect, CBrush* brush) { ::FillRect(m_hDC, rect, brush ? HBRUSH(*brush) : nullptr); }
  void FillSolidRect(LPCRECT rect, COLORREF color);
  void FillSolidRect(int x, int y, int w, int h, COLORREF color);
  void FrameRect(LPCRECT rect, CBrush* brush) { ::FrameRect(m_hDC, rect, brush ? HBRUSH(*brush) : nullptr); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  CPoint MoveTo(int x, int y);
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
  BOOL TextOut(int x, int y, LPCWSTR text, int count) { return ::TextOutW(m_hDC, x, y, text, count); }
  // Passes the stored length, so the text is not cut at an embedded NUL.
  BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text, text.GetLength()); }
  // A count of -1 means text that ends in a NUL. With DT_CALCRECT nothing is drawn and rect
  // receives the size needed, so it must be writable.
  int DrawText(LPCWSTR text, int count, LPRECT rect, UINT format) {
    return ::DrawTextW(m_hDC, text, count, rect, format);
  }
  int DrawText(const CString& text, LPRECT rect, UINT format) {
    return DrawText(text, text.GetLength(), rect, format);
  }
  CSize GetTextExtent(LPCWSTR text, int count) const;
  CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
  BOOL GetTextMetrics(LPTEXTMETRICW metrics) const { return ::GetTextMetricsW(m_hDC, metrics); }

 private:
  bool m_owned = false;  // made by CreateCompatibleDC: deleted with the object
  // Wrappers, not owners, of the objects a selection replaced.
  CPen m_oldPen;
  // There is one slot for each kind of object, so a context has room for a single replaced brush
  // at a time. Code that selects several in turn should keep the first one's handle to restore it.
  CBrush m_oldBrush;
  CFont m_oldFont;
  CBitmap m_oldBitmap;
};

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 private:
  // Holding the handle and not the CWnd pointer lets the destructor work without touching the
  // window object.
  HWND m_hWnd;
};

class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 private:
  HWND m_hWnd;
};

// ---- Windows ------------------------------------------------------------------------------------
class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
 public:
  CWnd() = default;
  // A window is tied to one object through m_hWnd, so a copy would leave two objects claiming it.
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  // Lets the object be passed where the system calls expect a handle. It is null before a window
  // is attached.
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }
  // Places in the Z order for SetWindowPos.
  static const CWnd wndTop, wndBottom, wndTopMost, wndNoTopMost;

  // The object attached to a window; FromHandle makes a temporary one for a
  // window no object owns (kept until the thread next goes idle).
  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);
  static void DeleteTempMap();
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // Routes the window's messages through this object; the previous window
  // procedure serves as the default handling.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                CWnd* parent, UINT id, LPVOID param = nullptr);
  // The short form of CreateEx, with no extended style and no creation parameter. Control classes
  // declare a Create of their own that hides this one and call it as CWnd::Create.
  BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, className, windowName, style, rect, parent, id);
  }
  virtual BOOL DestroyWindow();

  CWnd* GetDlgItem(int id) const;
  CWnd* GetParent() const;
  CWnd* GetTopLevelParent() const;
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  void SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
  // The capacity counts the terminator: 10 leaves room for 9 characters, and longer text is cut.
  int GetWindowText(LPWSTR buffer, int capacity) const { return ::GetWindowTextW(m_hWnd, buffer, capacity); }
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  void SetDlgItemText(int id, LPCWSTR text) { ::SetDlgItemTextW(m_hWnd, id, text); }
  int GetDlgItemText(int id, CString& text) const;
  // A result of 0 can be the number or a failure; only *translated tells which. For negative
  // numbers isSigned must be TRUE and the result cast to int.
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
  }
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  // Returns the state before the call: nonzero when the window was disabled, not when the call
  // succeeded.
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, w, h, repaint); }
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE) {
    // The rectangle's edges become a position and a size here: (10, 10, 110, 60) gives a window of
    // 100 by 50. For a child window the position is in the parent's client coordinates.
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
  }
  BOOL SetWindowPos(const CWnd* after, int x, int y, int w, int h, UINT flags);
  void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
  void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void ClientToScreen(LPRECT r) const;
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  void ScreenToClient(LPRECT r) const;
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
    // Setting a timer with an id this window already uses replaces the old one. When proc is null,
    // the tick arrives as WM_TIMER and reaches OnTimer through the map.
    return ::SetTimer(m_hWnd, id, elapse, proc);
  }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  // Returns only after the window has handled the message, so pointers to locals may be passed. It
  // is const because it leaves the object as it is, though the window may change.
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, msg, wParam, lParam);
  }
  // Returns before the message is handled, so memory a parameter points to must outlive the call.
  // The result says only that the message was queued.
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(m_hWnd, msg, wParam, lParam);
  }
  LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendDlgItemMessageW(m_hWnd, id, msg, wParam, lParam);
  }
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;
  CWnd* SetFocus();
  static CWnd* GetFocus();
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  CWnd* SetCapture();
  // Only windows of the calling thread are reported. The result may be a temporary object, so
  // compare handles and do not store the pointer.
  static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
  // A null argument gives FALSE, and the test covers descendants at any depth, not just direct
  // children.
  BOOL IsChild(const CWnd* wnd) const { return wnd && ::IsChild(m_hWnd, wnd->m_hWnd); }
  // A device context of the client area (a temporary object); ReleaseDC gives it back.
  CDC* GetDC();
  int ReleaseDC(CDC* dc);
  // A null control starts the search at the beginning of the dialog.
  CWnd* GetNextDlgGroupItem(CWnd* control, BOOL previous = FALSE) const {
    return FromHandle(::GetNextDlgGroupItem(m_hWnd, control ? control->m_hWnd : nullptr, previous));
  }
  CWnd* GetNextDlgTabItem(CWnd* control, BOOL previous = FALSE) const {
    return FromHandle(::GetNextDlgTabItem(m_hWnd, control ? control->m_hWnd : nullptr, previous));
  }
  void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  void CheckRadioButton(int firstId, int lastId, int checkId) { ::CheckRadioButton(m_hWnd, firstId, lastId, checkId); }
  BOOL AnimateWindow(DWORD time, DWORD flags) { return ::AnimateWindow(m_hWnd, time, flags); }
  BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  HICON SetIcon(HICON icon, BOOL big) {
    // Returns the icon that was set before. The window does not take ownership, so whoever loaded
    // an icon remains responsible for it.
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
  }
  CMenu* GetSystemMenu(BOOL revert) const;
  // Checks the handle with the system too, because a stored handle can outlive the window it
  // named.
  BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
  int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);
  void CenterWindow(CWnd* alternateOwner = nullptr);

  // Message processing. WindowProc runs the message map (OnWndMsg) and
  // hands what it leaves to DefWindowProc, the window's previous procedure.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A notification the parent reflected back to this control; true when the
  // control handled it (its reflected map entries, DrawItem of the owner-
  // drawn controls).
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Returning TRUE means the message has been dealt with and is neither translated nor dispatched.
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual void PreSubclassWindow() {}
  virtual void PostNcDestroy() {}
  // The default handling of the message being processed.
  LRESULT Default();
  // Gives the current message to the child control `child` to handle itself.
  static BOOL ReflectLastMsg(HWND child, LRESULT* result = nullptr);
  // Keyboard and mouse messages through the dialog manager.
  BOOL PreTranslateInput(MSG* msg);
  BOOL IsDialogMessage(MSG* msg) { return ::IsDialogMessageW(m_hWnd, msg); }
  // Calls PreTranslateMessage from the message's window up to `stop`.
  static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);
  // A modal loop (for dialogs run by DoModal) until EndModalLoop.
  int RunModalLoop();
  virtual void EndModalLoop(int result);
  virtual BOOL ContinueModal();

  // Default handlers (the default window procedure), for derived handlers
  // to call as their base.
  void OnPaint() { Default(); }
  // The argument has no name because Default works on the message being processed. Changing a
  // value before calling the base handler therefore has no effect on what the window procedure
  // sees.
  void OnTimer(UINT_PTR) { Default(); }
  void OnDestroy() { Default(); }
  void OnClose() { Default(); }
  void OnMouseLeave() { Default(); }
  // The cast hands the window procedure's answer back through the typed signature; a handler that
  // calls its base should return this value.
  BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
  void OnLButtonDown(UINT, CPoint) { Default(); }
  void OnLButtonUp(UINT, CPoint) { Default(); }
  void OnLButtonDblClk(UINT, CPoint) { Default(); }
  void OnMouseMove(UINT, CPoint) { Default(); }
  BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
  BOOL OnDeviceChange(UINT, DWORD_PTR) { return static_cast<BOOL>(Default()); }
  BOOL OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
  void OnSysCommand(UINT, LPARAM) { Default(); }
  LRESULT OnNcHitTest(CPoint) { return Default(); }
  HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
  void OnKillFocus(CWnd*) { Default(); }
  void OnSetFocus(CWnd*) { Default(); }
  void OnShowWindow(BOOL, UINT) { Default(); }
  void OnEnable(BOOL) { Default(); }
  // A derived OnCreate should call this first and return -1 at once if it got -1, so that a failed
  // creation is not built upon.
  int OnCreate(LPCREATESTRUCTW) { return static_cast<int>(Default()); }
  void OnHScroll(UINT, UINT, CWnd*) { Default(); }
  void OnVScroll(UINT, UINT, CWnd*) { Default(); }
  // Reflects the draw request to an owner-drawn control object, else the default.
  void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  // Reflects the colour request to the control object, else the default brush.
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

  WNDPROC m_pfnSuper = nullptr;  // the procedure before subclassing

 protected:
  bool m_bTemporary = false;
  // Starts at -1, the same value DoModal documents for a dialog that could not be made.
  int m_nModalResult = -1;
  bool m_bModalLoop = false;
  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend class CWinApp;
  friend CWnd* afx_detail::WndFromHandle(HWND);

 private:
  // Private so that outside code cannot wrap a raw handle this way; Attach and FromHandle are the
  // public routes.
  explicit CWnd(HWND place) : m_hWnd(place), m_bTemporary(true) {}  // the Z-order places
};

// Window procedure of every window an object is attached to.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Has no destructor of its own, so the menu is not destroyed along with the object.
class CMenu : public CObject {
 public:
  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }
  static CMenu* FromHandle(HMENU menu);
  // With MF_POPUP, id carries the handle of the submenu instead of a command. The defaults leave
  // just the flags to give for a separator.
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
    return ::AppendMenuW(m_hMenu, flags, id, text);
  }
  // Returns the item's former state, or -1 when there is no such item. Unless enable includes
  // MF_BYPOSITION, id is a command id.
  UINT EnableMenuItem(UINT id, UINT enable) { return ::EnableMenuItem(m_hMenu, id, enable); }
};

// ---- Dialogs --------------------------------------------------------------------------------------
class CDataExchange {
 public:
  // Carries the direction of one exchange: TRUE moves the controls' contents into the variables,
  // FALSE the variables into the controls. The same DoDataExchange code serves both.
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  bool m_bFailed = false;
  // Only sets a flag and returns, so the rest of DoDataExchange still runs after a failed field.
  // Code that relies on an earlier field being good has to test m_bFailed itself.
  void Fail() { m_bFailed = true; }
};

// Binds control `id` of the dialog to `control` (subclassing it once).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// The exchange functions take the variable by reference because it is read in one direction and
// written in the other.
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
// The radio buttons of the group that control `id` starts (it up to the next
// control with WS_GROUP, counting the controls that answer WM_GETDLGCODE with
// DLGC_RADIOBUTTON): reads the index of the checked one (-1 for none), or
// checks the one at `value` and clears the others.
void DDX_Radio(CDataExchange* dx, int id, int& value);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  explicit CDialog(LPCWSTR templateName, CWnd* parent = nullptr);

  // Runs the dialog modally from the current resource module: the owner is
  // disabled, messages pass PreTranslateMessage, and the result is the
  // EndDialog value (-1 when the template or window cannot be made).
  virtual INT_PTR DoModal();
  // A modeless dialog (a child page when the template says WS_CHILD).
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  virtual BOOL Create(LPCWSTR templateName, CWnd* parent = nullptr);
  BOOL CreateIndirect(LPCDLGTEMPLATEW dialogTemplate, CWnd* parent = nullptr);
  void EndDialog(int result);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // Empty, so a dialog with nothing to exchange need not override it. An override lists its DDX_
  // calls and should first call its base class's version.
  virtual void DoDataExchange(CDataExchange*) {}
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  BOOL PreTranslateMessage(MSG* msg) override;
  // Posts no target: both parameters are 0, which asks for the next control in tab order.
  void NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  // TRUE in the last parameter says that the first is a window handle and not a direction. The
  // control is dereferenced, so it must not be null. Going through the message, unlike SetFocus,
  // also keeps the default button's look right.
  void GotoDlgCtrl(CWnd* control) {
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), TRUE);
  }
  void SetDefID(UINT id) { ::SendMessageW(m_hWnd, DM_SETDEFID, id, 0); }
  // Converts in place from dialog units to pixels, using this dialog's font, so the window must
  // exist already.
  void MapDialogRect(LPRECT rect) const { ::MapDialogRect(m_hWnd, rect); }
  BOOL ContinueModal() override;

  // A bare pointer, which does not keep the name's text alive.
  LPCWSTR m_lpszTemplateName = nullptr;
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  bool m_bEnded = false;
  HINSTANCE m_hTemplateModule = nullptr;
  const void* FindTemplate(UINT* size);
  BOOL CreateFromTemplate(const void* dialogTemplate, HWND owner);
  friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
  // Placed last because it leaves the access at protected.
  DECLARE_MESSAGE_MAP()
};

INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Standard controls ------------------------------------------------------------------------------
class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 public:
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
    // The qualifier is needed: this class's Create hides the inherited one, which takes a class
    // name in front.
    return CWnd::Create(u"Static", text, style, rect, parent, id);
  }
  // Returns the bitmap shown before. The control does not own what it is given, so the caller
  // frees both when they are no longer in use.
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP, 0)); }
  // Hides CWnd::SetIcon, which sets a window's title icon and takes a size argument; this one sets
  // the picture the static control displays.
  HICON SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(SendMessage(STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
  }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETIMAGE, IMAGE_ICON, 0)); }
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"Button", text, style, rect, parent, id);
  }
  // A value and not a truth value: 0 is clear, 1 checked and 2 the indeterminate state of a
  // three-state button.
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight)); }
  // The low 16 bits of a window's style belong to its class, the high ones to windows in general.
  // The result still mixes the button type with flags such as alignment.
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP)); }
  HICON SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
  }
  // Owner-drawn buttons draw here (the parent reflects WM_DRAWITEM).
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// An owner-drawn button that shows one of its bitmaps by state.
class CBitmapButton : public CButton {
  DECLARE_DYNAMIC(CBitmapButton)
 public:
  // Bitmaps from the current resource module; 0 for a state without one.
  BOOL LoadBitmaps(UINT up, UINT down = 0, UINT focus = 0, UINT disabled = 0);
  BOOL LoadBitmaps(LPCWSTR up, LPCWSTR down = nullptr, LPCWSTR focus = nullptr, LPCWSTR disabled = nullptr);
  void SizeToContent();
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  // The button owns its bitmaps: they are members, and their destructors delete the handles.
  CBitmap m_bitmap, m_bitmapSel, m_bitmapFocus, m_bitmapDisabled;
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"Edit", u"", style, rect, parent, id);
  }
  // Limits what the user can type or paste, not text set by the program. Zero asks for the
  // control's own maximum, which is LimitText's default.
  void SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max); }
  void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(max)); }
  void SetSel(int start, int end, BOOL noScroll = FALSE) {
    (void)noScroll;
    // The range is half open: 2 and 5 select three characters. 0 and -1 select the whole text, and
    // a start of -1 removes the selection.
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
  }
  void GetSel(int& start, int& end) const;
  // With nothing selected, the text goes in at the caret. Unless canUndo is TRUE, the change
  // cannot be taken back with Undo.
  void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) {
    SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
  }
  BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
  // Zero removes the mask and shows the text as typed.
  void SetPasswordChar(WCHAR ch) { SendMessage(EM_SETPASSWORDCHAR, ch); }
  BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
  BOOL CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO)); }
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"ComboBox", u"", style, rect, parent, id);
  }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  // -1 (CB_ERR) when nothing is selected, so test it before using it as an index.
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  // -1 clears the selection. The parent gets no CBN_SELCHANGE for a change made this way, so code
  // relying on that handler has to call it.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  // Returns where the string ended up. In a sorted box that need not be the end, so use this index
  // for SetItemData.
  int AddString(LPCWSTR text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  // An index of -1 appends. The string goes exactly where it is told, even in a sorted box.
  int InsertString(int index, LPCWSTR text) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  // Returns the number of strings left. The later ones move up by one, so delete from the highest
  // index down.
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
  // The buffer has no size argument: it must hold GetLBTextLen(index) + 1 characters. The CString
  // overload below spares the caller that sum.
  int GetLBText(int index, LPWSTR buffer) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  }
  void GetLBText(int index, CString& text) const;
  DWORD_PTR GetItemData(int index) const {
    // A failure is reported as -1, which cannot be told from an item whose data is -1.
    return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
  }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  // Matches the beginning of an entry regardless of letter case. The search starts after start and
  // wraps round to it; -1 searches from the top.
  int FindString(int start, LPCWSTR text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  // The whole entry has to match, though letter case still does not count: "ab" finds "AB" but not
  // "abc".
  int FindStringExact(int start, LPCWSTR text) const {
    return static_cast<int>(
        SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  // Searches by prefix as FindString does and also selects the entry found; without a match the
  // selection stays.
  int SelectString(int start, LPCWSTR text) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int SetDroppedWidth(UINT width) { return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, width)); }
  int GetDroppedWidth() const { return static_cast<int>(SendMessage(CB_GETDROPPEDWIDTH)); }
  int SetItemHeight(int index, UINT height) {
    // An index of -1 sets the height of the selection field and not of the list.
    return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), height));
  }
  int GetItemHeight(int index) const { return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
  BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
  BOOL LimitText(int max) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(max))); }
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  // For variable-height boxes the request for sizes can come while the control is still being
  // created, before an object is bound to it.
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
 public:
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  // Meant for single-selection lists; -1 means no selection. In a multiple-selection list it gives
  // the item with the focus, selected or not.
  int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
  int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
  int AddString(LPCWSTR text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int InsertString(int index, LPCWSTR text) {
    // As in the combo box, -1 appends and a sorted list is not re-sorted.
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  void GetText(int index, CString& text) const;
  DWORD_PTR GetItemData(int index) const {
    return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
  }
  int SetItemData(int index, DWORD_PTR data) {
    // The value is kept as a plain number: when it is a pointer, deleting the item does not free
    // what it points to.
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// ---- The application ----------------------------------------------------------------------------------
class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCWSTR appName = nullptr);
  ~CWinApp() override;

  // The default hooks answer TRUE, so a program overrides only what it needs. Returning FALSE from
  // InitInstance skips the message loop, which is how a program made of one modal dialog ends
  // after it.
  virtual BOOL InitApplication() { return TRUE; }
  virtual BOOL InitInstance() { return TRUE; }
  // Supplies the process's exit code, so an override should return the base's value unless it has
  // one of its own.
  virtual int ExitInstance() { return m_nExitCode; }
  // The message loop; ends with ExitInstance when WM_QUIT arrives.
  virtual int Run();
  // Every message of the application's loops passes here first; the base
  // walks from the message's window up to the main window, and a window
  // outside the main window ends with the main window's filter.
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL OnIdle(LONG count);
  void SetRegistryKey(LPCWSTR key);
  HICON LoadIcon(UINT id) const;
  HICON LoadIcon(LPCWSTR name) const;
  // A null module means the system's own icons, so name is one of the IDI_ values and the shared
  // result is not destroyed.
  HICON LoadStandardIcon(LPCWSTR name) const { return ::LoadIconW(nullptr, name); }
  HCURSOR LoadStandardCursor(LPCWSTR name) const { return ::LoadCursorW(nullptr, name); }

  HINSTANCE m_hInstance = nullptr;
  LPWSTR m_lpCmdLine = nullptr;  // the arguments after the program name
  int m_nCmdShow = SW_SHOWNORMAL;
  // Plain pointers for programs to read; they do not own their text, whereas the protected strings
  // further down can hold text of their own.
  LPCWSTR m_pszAppName = nullptr;
  LPCWSTR m_pszRegistryKey = nullptr;
  CWnd* m_pMainWnd = nullptr;
  bool m_bInRun = false;  // inside Run: a closing main window posts WM_QUIT

 protected:
  int m_nExitCode = 0;
  std::u16string m_appName;
  std::u16string m_registryKey;
  std::u16string m_cmdLine;
  friend int AfxWinMain(HINSTANCE, HINSTANCE, LPWSTR, int);
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// The module that strings, dialogs and bitmaps are loaded from, kept apart from the instance
// handle so that resources can come from another module.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);
// The overload for text held in the resources; it differs from the one above in the type of the
// first argument, so pass an id as UINT.
int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = ~0u);
BOOL AfxRegisterClass(WNDCLASSW* wndClass);
LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);
// The control container and OLE need no set-up here.
inline void AfxEnableControlContainer() {}
BOOL AfxOleInit();
// The message filter of the application's loops (the app's PreTranslateMessage).
BOOL AfxPreTranslateMessage(MSG* msg);
// Runs the one application object: InitInstance, then Run when it returns
// TRUE, else ExitInstance. A program's main is `return AfxWinMain();`.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR cmdLine, int cmdShow);
// The form without arguments, for a program whose main has no instance handle or command line to
// pass on.
int AfxWinMain();
