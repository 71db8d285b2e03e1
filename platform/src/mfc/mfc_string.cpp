// CString: the framework's UTF-16 string over std::u16string. Case rules
// and formatting are the layer's own (CharUpperBuffW, _vscwprintf).
#include <afxwin.h>

#include <algorithm>

namespace {

// Implements string searching, editing and formatting over one UTF-16 buffer, counting in code
// units, so a character outside the basic plane takes two positions. Searches report -1 when
// nothing is found, and most positions and lengths out of range are clamped or ignored instead of
// failing. Formatting builds its text apart and then replaces the contents. Direct access to the
// buffer is a pair of calls: get it, write into it, then release it to set the final length.
bool IsSpace(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

bool InSet(WCHAR c, LPCWSTR chars) {
  // A null set contains nothing, so trimming or spanning with one leaves no character matched.
  for (LPCWSTR p = chars; p && *p; ++p)
    if (*p == c) return true;
  return false;
}

std::u16string Folded(std::u16string s) {
  // Works on a by-value copy, so comparing without case leaves both originals unchanged.
  if (!s.empty()) CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

// Null compares as the empty string, and the result is reduced to -1, 0 or 1.
int CString::Compare(LPCWSTR o) const { return Sign(s_.compare(o ? o : u"")); }

int CString::CompareNoCase(LPCWSTR o) const { return Sign(Folded(s_).compare(Folded(o ? o : u""))); }

int CString::Find(LPCWSTR sub, int start) const {
  // A start equal to the length is allowed here, since an empty text is found there: in "abc" from
  // 3 it gives 3. The single-character search below needs a start inside the string.
  if (!sub || start < 0 || start > GetLength()) return -1;
  size_t at = s_.find(sub, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(WCHAR ch, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  size_t at = s_.find(ch, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(WCHAR ch) const {
  size_t at = s_.rfind(ch);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(LPCWSTR chars) const {
  for (size_t i = 0; i < s_.size(); ++i)
    if (InSet(s_[i], chars)) return static_cast<int>(i);
  return -1;
}

int CString::Replace(LPCWSTR oldText, LPCWSTR newText) {
  // An empty search text would match at the same position forever, so it is refused.
  if (!oldText || !*oldText) return 0;
  std::u16string_view from(oldText), to(newText ? newText : u"");
  int count = 0;
  std::u16string out;
  size_t pos = 0;
  // Each round copies the gap before a match and then the new text: replacing "X" with "YY" in
  // "aXbX" builds "aYYbYY" and counts 2. The search goes on in the old string, so inserted text is
  // not searched again.
  for (size_t at; (at = s_.find(from, pos)) != std::u16string::npos; pos = at + from.size(), ++count) {
    out.append(s_, pos, at - pos);
    out.append(to);
  }
  // Without a match the string keeps its buffer; otherwise the rest after the last match is still
  // to be added.
  if (count) {
    out.append(s_, pos, std::u16string::npos);
    s_ = std::move(out);
  }
  return count;
}

int CString::Replace(WCHAR oldCh, WCHAR newCh) {
  int count = 0;
  for (WCHAR& c : s_)
    if (c == oldCh) {
      c = newCh;
      ++count;
    }
  return count;
}

int CString::Remove(WCHAR ch) {
  size_t before = s_.size();
  s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
  return static_cast<int>(before - s_.size());
}

int CString::Insert(int index, LPCWSTR text) {
  // A negative index inserts at the front, one past the end appends.
  index = std::clamp(index, 0, GetLength());
  if (text) s_.insert(static_cast<size_t>(index), text);
  return GetLength();
}

int CString::Delete(int index, int count) {
  // A count reaching past the end removes only what is there, as erase cuts it to the rest.
  if (index >= 0 && index < GetLength() && count > 0) s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  return GetLength();
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  first = std::clamp(first, 0, GetLength());
  // The start is clamped first, which keeps this upper bound from going negative. For "hello",
  // first 3 and count 10 become 3 and 2, giving "lo".
  count = std::clamp(count, 0, GetLength() - first);
  return CString(std::u16string_view(s_).substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  count = std::clamp(count, 0, GetLength());
  return Mid(GetLength() - count, count);
}

CString CString::SpanIncluding(LPCWSTR chars) const {
  int n = 0;
  while (n < GetLength() && InSet(s_[static_cast<size_t>(n)], chars)) ++n;
  return Left(n);
}

CString& CString::TrimLeft() {
  size_t n = 0;
  while (n < s_.size() && IsSpace(s_[n])) ++n;
  s_.erase(0, n);
  return *this;
}

CString& CString::TrimRight() {
  while (!s_.empty() && IsSpace(s_.back())) s_.pop_back();
  return *this;
}

// The right end goes first, so that removing the front has fewer characters to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft(LPCWSTR chars) {
  size_t n = 0;
  while (n < s_.size() && InSet(s_[n], chars)) ++n;
  s_.erase(0, n);
  return *this;
}

CString& CString::TrimRight(LPCWSTR chars) {
  while (!s_.empty() && InSet(s_.back(), chars)) s_.pop_back();
  return *this;
}

CString& CString::Trim(LPCWSTR chars) { return TrimRight(chars).TrimLeft(chars); }

CString& CString::MakeUpper() {
  if (!s_.empty()) CharUpperBuffW(s_.data(), static_cast<DWORD>(s_.size()));
  return *this;
}

CString& CString::MakeLower() {
  if (!s_.empty()) CharLowerBuffW(s_.data(), static_cast<DWORD>(s_.size()));
  return *this;
}

CString& CString::MakeReverse() {
  std::reverse(s_.begin(), s_.end());
  return *this;
}

void CString::FormatV(LPCWSTR format, va_list args) {
  if (!format) {
    s_.clear();
    return;
  }
  va_list count;
  // Measuring uses up an argument list, so it runs on a copy and the original is left for the real
  // formatting.
  va_copy(count, args);
  int needed = _vscwprintf(format, count);
  va_end(count);
  if (needed < 0) {
    s_.clear();
    return;
  }
  // The measured length leaves out the terminator, which the formatter writes as well; the resize
  // below drops it again.
  std::u16string out(static_cast<size_t>(needed) + 1, u'\0');
  int written = vswprintf_s(out.data(), out.size(), format, args);
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  // The old text stays until this point, so an argument may point into this very string.
  s_ = std::move(out);
}

void CString::FormatArgs(LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::AppendFormatArgs(LPCWSTR format, ...) {
  CString tail;
  va_list args;
  va_start(args, format);
  tail.FormatV(format, args);
  va_end(args);
  s_ += tail.s_;
}

BOOL CString::LoadString(UINT id) { return LoadString(AfxGetResourceHandle(), id); }

BOOL CString::LoadString(HINSTANCE module, UINT id) {
  // A zero-length buffer asks for a pointer to the text inside the module.
  LPCWSTR text = nullptr;
  int n = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (n <= 0 || !text) {
    s_.clear();
    return FALSE;
  }
  // Text in the resource is not null-terminated, so the returned length decides where it ends.
  s_.assign(text, static_cast<size_t>(n));
  return TRUE;
}

LPWSTR CString::GetBuffer(int minLength) {
  // A request shorter than the text does not cut it; a longer one pads it with nulls.
  size_t want = std::max(s_.size(), static_cast<size_t>(std::max(minLength, 0)));
  s_.resize(want);
  s_.reserve(want + 1);
  // Taken after resizing and reserving, since either may move the buffer.
  return s_.data();
}

LPWSTR CString::GetBufferSetLength(int length) {
  s_.resize(static_cast<size_t>(std::max(length, 0)));
  return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
  // A negative length means the caller wrote a terminated text: it ends at the first null, or
  // stays whole if there is none.
  if (newLength < 0) {
    size_t nul = s_.find(u'\0');
    if (nul != std::u16string::npos) s_.resize(nul);
  } else if (static_cast<size_t>(newLength) <= s_.size()) {
    s_.resize(static_cast<size_t>(newLength));
  }
}
