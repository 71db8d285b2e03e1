// Dialog templates in memory: the DLGTEMPLATE and DLGTEMPLATEEX layouts,
// read with every length checked so that a malformed template is refused
// instead of read past its end.
#include "wm_window.h"

namespace plat::wm {
namespace {

// Turns a dialog template held in memory into a DialogTemplate with its items. ParseDialogTemplate
// picks the short or extended layout from the first two words, then pulls the fields in stored
// order through a Reader, whose position moves forward only and whose reads fail rather than pass
// the end. The result is built in a local and moved to the caller after the last item, so a
// refused template leaves the output untouched.
class Reader {
 public:
  Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}
  bool Word(WORD* v) { return Bytes(v, 2); }
  bool Dword(DWORD* v) { return Bytes(v, 4); }
  bool Short(short* v) { return Bytes(v, 2); }
  bool Byte(BYTE* v) { return Bytes(v, 1); }
  // Rounds the position up to a multiple of n counted from the start of the buffer, not from its
  // address: with n = 4, offset 30 becomes 32 and 32 stays.
  bool Align(size_t n) {
    size_t p = (pos_ + n - 1) / n * n;
    if (p > size_) return false;
    pos_ = p;
    return true;
  }
  // A string or an ordinal (0xFFFF followed by a WORD); 0x0000 is empty.
  bool SzOrOrd(std::u16string* text, WORD* ordinal) {
    WORD first;
    if (!Word(&first)) return false;
    // On this path the text keeps its old content, so callers look at the ordinal first.
    if (first == 0xFFFF) return Word(ordinal);
    *ordinal = 0;
    text->clear();
    WORD ch = first;
    while (ch != 0) {
      // Tested before the append, so 4097 characters pass and one more is refused.
      if (text->size() > 4096) return false;
      text->push_back(static_cast<char16_t>(ch));
      if (!Word(&ch)) return false;
    }
    return true;
  }
  bool Sz(std::u16string* text) {
    WORD ord = 0;
    text->clear();
    WORD ch;
    for (;;) {
      if (!Word(&ch)) return false;
      if (!ch) return true;
      if (text->size() > 4096) return false;
      text->push_back(static_cast<char16_t>(ch));
    }
    (void)ord;
  }
  bool Skip(size_t n) {
    if (n > size_ - pos_) return false;
    pos_ += n;
    return true;
  }
  bool Take(size_t n, std::vector<BYTE>* out) {
    if (n > size_ - pos_) return false;
    out->assign(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return true;
  }

 private:
  bool Bytes(void* v, size_t n) {
    // The position never exceeds the size, so this subtraction cannot wrap, while adding n to the
    // position could.
    if (n > size_ - pos_) return false;
    memcpy(v, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  const BYTE* data_;
  size_t size_;
  size_t pos_ = 0;
};

const char16_t* PredefinedClass(WORD ordinal) {
  switch (ordinal) {
    case 0x0080: return u"Button";
    case 0x0081: return u"Edit";
    case 0x0082: return u"Static";
    case 0x0083: return u"ListBox";
    case 0x0084: return u"ScrollBar";
    case 0x0085: return u"ComboBox";
    default: return nullptr;
  }
}

}  // namespace

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out) {
  if (!data || size < sizeof(DLGTEMPLATE)) return false;
  Reader r(static_cast<const BYTE*>(data), size);
  DialogTemplate t;
  WORD version = 0, signature = 0;
  // Peeks without moving the reader, because in the short layout these same four bytes are the
  // style.
  memcpy(&version, data, 2);
  memcpy(&signature, static_cast<const BYTE*>(data) + 2, 2);
  const bool ex = version == 1 && signature == 0xFFFF;
  WORD count = 0;
  if (ex) {
    DWORD helpId;
    if (!r.Word(&version) || !r.Word(&signature) || !r.Dword(&helpId) || !r.Dword(&t.exStyle) || !r.Dword(&t.style))
      return false;
  } else {
    // The short layout stores the style before the extended style, the reverse of the extended
    // layout.
    if (!r.Dword(&t.style) || !r.Dword(&t.exStyle)) return false;
  }
  if (!r.Word(&count) || !r.Short(&t.x) || !r.Short(&t.y) || !r.Short(&t.cx) || !r.Short(&t.cy)) return false;
  if (!r.SzOrOrd(&t.menu, &t.menuOrdinal) || !r.SzOrOrd(&t.className, &t.classOrdinal) || !r.Sz(&t.title))
    return false;
  if (t.style & DS_SETFONT) {
    if (!r.Word(&t.pointSize)) return false;
    if (ex) {
      BYTE charset;
      if (!r.Word(&t.weight) || !r.Byte(&t.italic) || !r.Byte(&charset)) return false;
    }
    if (!r.Sz(&t.faceName)) return false;
  }
  if (count > 1024) return false;
  for (WORD i = 0; i < count; ++i) {
    DialogItemTemplate item;
    // Items start on a DWORD boundary, but the strings or creation data before them may end off
    // one.
    if (!r.Align(4)) return false;
    if (ex) {
      DWORD helpId;
      if (!r.Dword(&helpId) || !r.Dword(&item.exStyle) || !r.Dword(&item.style)) return false;
      if (!r.Short(&item.x) || !r.Short(&item.y) || !r.Short(&item.cx) || !r.Short(&item.cy) || !r.Dword(&item.id))
        return false;
    } else {
      WORD id;
      if (!r.Dword(&item.style) || !r.Dword(&item.exStyle)) return false;
      if (!r.Short(&item.x) || !r.Short(&item.y) || !r.Short(&item.cx) || !r.Short(&item.cy) || !r.Word(&id))
        return false;
      item.id = id;
    }
    WORD classOrdinal = 0;
    if (!r.SzOrOrd(&item.className, &classOrdinal)) return false;
    // An ordinal of zero leaves the class name empty, which the check below refuses.
    if (classOrdinal) {
      const char16_t* name = PredefinedClass(classOrdinal);
      if (!name) return false;
      item.className = name;
    }
    if (item.className.empty()) return false;
    if (!r.SzOrOrd(&item.title, &item.titleOrdinal)) return false;
    WORD extra;
    if (!r.Word(&extra)) return false;
    // With a size word of 6, the short layout takes 4 bytes and the extended one 6.
    if (extra) {
      // The short form counts the size word itself; the extended form does not.
      size_t n = ex ? extra : (extra >= 2 ? extra - 2u : 0u);
      if (!r.Take(n, &item.creationData)) return false;
    }
    t.items.push_back(std::move(item));
  }
  *out = std::move(t);
  return true;
}

}  // namespace plat::wm
