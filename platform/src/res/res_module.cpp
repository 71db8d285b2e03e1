// Resource modules: parsing the module format, the table of modules behind
// HMODULE values, and the dialog template reader and writer.
#include "res_module.h"

#include "gdi_image.h"

#include <plat/machine.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include <unistd.h>

namespace plat::res {

// Declared ahead because ModuleFor calls it while its body needs headers included near the end. It
// stays outside the unnamed namespace so that this declaration and the later definition name the
// same function.
std::shared_ptr<const Module> LoadedModuleResources(HMODULE module);

namespace {

constexpr char kMagic[4] = {'V', 'X', 'R', 'S'};
constexpr WORD kFormatVersion = 1;
constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kEntrySize = 20;
// Top bit of a type or name reference. When set, the lower 31 bits are the file offset of a name
// record; when clear, the whole value must fit a 16-bit id.
constexpr uint32_t kNameFlag = 0x80000000u;

// Upper-cases ASCII and the Latin-1 letters by subtracting 32, so 0xE9 becomes 0xC9. 0xF7 is the
// division sign and has no case. Characters outside these ranges, 0xFF among them, are compared as
// they are.
char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

// Bounds-checked little-endian reader over a byte range.
class Reader {
 public:
  Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}
  // The subtraction form cannot wrap, as at + n could with large values from a file. With size 10,
  // at 8 and n 4, 4 <= 2 fails. An empty range at the very end (at == size, n == 0) passes.
  bool Has(size_t at, size_t n) const { return at <= size_ && n <= size_ - at; }
  bool U16(size_t at, WORD* v) const {
    if (!Has(at, 2)) return false;
    *v = static_cast<WORD>(data_[at] | (data_[at + 1] << 8));
    return true;
  }
  bool U8(size_t at, BYTE* v) const {
    if (!Has(at, 1)) return false;
    *v = data_[at];
    return true;
  }
  bool U32(size_t at, uint32_t* v) const {
    if (!Has(at, 4)) return false;
    *v = static_cast<uint32_t>(data_[at]) | (static_cast<uint32_t>(data_[at + 1]) << 8) |
         (static_cast<uint32_t>(data_[at + 2]) << 16) | (static_cast<uint32_t>(data_[at + 3]) << 24);
    return true;
  }

 private:
  // Borrowed, not owned: the buffer must stay alive and in place while the reader is used.
  const BYTE* data_;
  size_t size_;
};

// Decodes one directory reference into an id or a string. For example, 0x00000005 gives id 5,
// while 0x80000040 reads a name record at offset 0x40. On failure it sets the error, which must
// not be null, and leaves out untouched.
bool ReadNameRef(const Reader& r, uint32_t ref, ResName* out, std::string* error) {
  if (!(ref & kNameFlag)) {
    if (ref > 0xFFFF) {
      *error = "resource id out of range";
      return false;
    }
    *out = ResName::Id(static_cast<WORD>(ref));
    return true;
  }
  uint32_t at = ref & ~kNameFlag;
  WORD len = 0;
  // The order matters: U16 fills len before it is tested and used for the bounds check.
  // Zero-length names are refused, and the whole string is checked here, so the reads in the loop
  // below cannot fail.
  if (!r.U16(at, &len) || len == 0 || !r.Has(at + 2, static_cast<size_t>(len) * 2)) {
    *error = "resource name record out of bounds";
    return false;
  }
  std::u16string name(len, u'\0');
  for (WORD i = 0; i < len; ++i) {
    WORD c = 0;
    r.U16(at + 2 + static_cast<size_t>(i) * 2, &c);
    if (c == 0) {
      *error = "resource name holds a null character";
      return false;
    }
    name[i] = static_cast<char16_t>(c);
  }
  out->isId = false;
  out->id = 0;
  out->name = std::move(name);
  return true;
}

}  // namespace

// ---- ResName ---------------------------------------------------------------------

ResName ResName::Name(std::u16string n) {
  ResName r;
  r.isId = false;
  r.name = std::move(n);
  return r;
}

// A null pointer counts as an integer resource and gives id 0. "#123" gives id 123, while "#",
// "#12a" and "#70000" stay names, because the rest must be all digits and fit 16 bits.
ResName ResName::FromArg(LPCWSTR arg) {
  if (IS_INTRESOURCE(arg)) return Id(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(arg)));
  std::u16string s(arg);
  if (s.size() > 1 && s[0] == u'#') {
    uint32_t v = 0;
    bool digits = true;
    for (size_t i = 1; i < s.size() && digits; ++i) {
      if (s[i] < u'0' || s[i] > u'9') digits = false;
      else v = v * 10 + (s[i] - u'0');
      // Ends the loop as soon as the value passes 0xFFFF, so v cannot overflow however long the
      // digit string is.
      if (v > 0xFFFF) digits = false;
    }
    if (digits) return Id(static_cast<WORD>(v));
  }
  return Name(std::move(s));
}

// An id and a string never match, even when the string spells the same number; FromArg has to turn
// "#5" into id 5 before the comparison.
bool ResName::Matches(const ResName& other) const {
  if (isId != other.isId) return false;
  return isId ? id == other.id : SameNoCase(name, other.name);
}

std::string ResName::ToString() const { return isId ? "#" + std::to_string(id) : Utf8(name); }

// ---- Module ------------------------------------------------------------------------

std::shared_ptr<Module> Module::Parse(std::vector<BYTE> bytes, std::string* error) {
  std::string scratch;
  // Callers may pass null; pointing at a local string lets the code below write messages without
  // testing for it.
  if (!error) error = &scratch;
  Reader r(bytes.data(), bytes.size());
  if (!r.Has(0, kHeaderSize) || memcmp(bytes.data(), kMagic, 4) != 0) {
    *error = "not a resource module";
    return nullptr;
  }
  WORD version = 0, headerSize = 0;
  uint32_t count = 0, dirOffset = 0, total = 0;
  // These reads go unchecked because Has(0, kHeaderSize) above already covers the whole header.
  r.U16(4, &version);
  r.U16(6, &headerSize);
  r.U32(8, &count);
  r.U32(12, &dirOffset);
  r.U32(16, &total);
  if (version != kFormatVersion) {
    *error = "unsupported resource module version " + std::to_string(version);
    return nullptr;
  }
  // The recorded total must equal the byte count exactly, so both a truncated file and one with
  // extra bytes at the end are refused.
  if (headerSize != kHeaderSize || total != bytes.size()) {
    *error = "resource module header does not match the file size";
    return nullptr;
  }
  // Dividing the space left by the entry size bounds count before it is multiplied or used to
  // reserve memory. For 64 bytes with the directory at 24, 40 / 20 allows two entries. The min
  // keeps the subtraction from wrapping when dirOffset lies past the end.
  if (dirOffset < kHeaderSize || count > (bytes.size() - std::min<size_t>(bytes.size(), dirOffset)) / kEntrySize ||
      !r.Has(dirOffset, static_cast<size_t>(count) * kEntrySize)) {
    *error = "resource directory out of bounds";
    return nullptr;
  }
  auto m = std::shared_ptr<Module>(new Module());
  m->entries_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = dirOffset + static_cast<size_t>(i) * kEntrySize;
    uint32_t typeRef = 0, nameRef = 0, offset = 0, size = 0;
    WORD lang = 0;
    r.U32(at, &typeRef);
    r.U32(at + 4, &nameRef);
    r.U16(at + 8, &lang);
    r.U32(at + 12, &offset);
    r.U32(at + 16, &size);
    ResEntry e;
    // Name records may lie anywhere in the file, as only their bounds are checked. The first bad
    // reference discards the whole module, and ReadNameRef has already set the message.
    if (!ReadNameRef(r, typeRef, &e.type, error) || !ReadNameRef(r, nameRef, &e.name, error)) return nullptr;
    // Only the type is tested for id 0; a resource name may have id 0.
    if (e.type.isId && e.type.id == 0) {
      *error = "resource type 0";
      return nullptr;
    }
    if (offset % 4 != 0) {
      *error = "resource data of entry " + std::to_string(i) + " misaligned";
      return nullptr;
    }
    // Data relies on this check: it adds the offset to the buffer without testing it again. A size
    // of 0 is accepted.
    if (!r.Has(offset, size)) {
      *error = "resource data of entry " + std::to_string(i) + " out of bounds";
      return nullptr;
    }
    e.language = lang;
    e.offset = offset;
    e.size = size;
    m->entries_.push_back(std::move(e));
  }
  // Moved only now because the reader points into bytes during the loop. Entries hold offsets
  // rather than pointers, so the move does not affect them.
  m->bytes_ = std::move(bytes);
  return m;
}

std::shared_ptr<Module> Module::Load(const std::string& linuxPath, std::string* error) {
  std::vector<BYTE> bytes;
  if (!img::ReadWholeFile(linuxPath, &bytes)) {
    if (error) *error = "cannot open " + linuxPath;
    return nullptr;
  }
  auto m = Parse(std::move(bytes), error);
  // Only Load sets the path; a module parsed from memory has an empty one.
  if (m) m->path_ = linuxPath;
  return m;
}

// Scans the directory once, returning at an exact language match and noting fallbacks on the way.
// With entries 0x0407 and 0x0409, language 0x0407 returns the first, while language 0 or 0x040C
// returns the second. The pointer belongs to the module and lives as long as it does.
const ResEntry* Module::Find(const ResName& type, const ResName& name, WORD language) const {
  const ResEntry* neutral = nullptr;
  const ResEntry* english = nullptr;
  const ResEntry* first = nullptr;
  for (const ResEntry& e : entries_) {
    if (!e.type.Matches(type) || !e.name.Matches(name)) continue;
    if (language != 0 && e.language == language) return &e;
    if (!first) first = &e;
    // Tests the primary language alone, so 0x0400 counts as neutral just as 0 does.
    if (!neutral && PRIMARYLANGID(e.language) == 0) neutral = &e;
    if (!english && e.language == 0x0409) english = &e;
  }
  if (neutral) return neutral;
  if (english) return english;
  return first;
}

// ---- Modules behind handles ------------------------------------------------------------

namespace {

// The lock guards both maps and next. Lookups copy the shared_ptr out under it, so a module in use
// survives its removal from the table.
struct ModuleTable {
  std::mutex lock;
  std::map<HMODULE, std::shared_ptr<const Module>> dataFiles;  // OpenModule handles
  std::map<HMODULE, std::shared_ptr<const Module>> attached;   // resources of code modules
  // Grows by 0x10000 for each opened module, giving 0x7E000001, 0x7E010001 and so on. The low bit
  // stays set, and closing a handle does not make its value available again.
  uintptr_t next = 0x7E000001;
};

ModuleTable& Table() {
  // Created on first use and never deleted, so calls made during static destruction still find a
  // live table.
  static ModuleTable* t = new ModuleTable();
  return *t;
}

}  // namespace

HMODULE OpenModule(const std::string& linuxPath, std::string* error) {
  std::string why;
  // Opening the file first separates one that cannot be opened (ERROR_FILE_NOT_FOUND) from one
  // that opens but does not load (ERROR_BAD_EXE_FORMAT); Load returns null for both.
  std::ifstream probe(linuxPath, std::ios::binary);
  if (!probe) {
    if (error) *error = "cannot open " + linuxPath;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  probe.close();
  auto m = Module::Load(linuxPath, &why);
  if (!m) {
    if (error) *error = why;
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  ModuleTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  // Data-file handles have the low bit set, as Windows marks them; they are
  // far from any address a loaded library could have.
  HMODULE h = reinterpret_cast<HMODULE>(t.next);
  t.next += 0x10000;
  t.dataFiles[h] = std::move(m);
  return h;
}

bool CloseModule(HMODULE module) {
  ModuleTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  // Drops only the table's reference. Holders of a shared_ptr from ModuleFor keep the module, but
  // a bare pointer from FindData does not keep it alive.
  return t.dataFiles.erase(module) > 0;
}

bool AttachModuleResources(HMODULE module, const std::string& linuxPath, std::string* error) {
  ModuleTable& t = Table();
  if (linuxPath.empty()) {
    std::lock_guard<std::mutex> g(t.lock);
    t.attached.erase(module);
    return true;
  }
  // Reads and parses before taking the lock, so file access does not hold up other lookups. If
  // loading fails, resources attached earlier stay in place.
  auto m = Module::Load(linuxPath, error);
  if (!m) return false;
  std::lock_guard<std::mutex> g(t.lock);
  t.attached[module] = std::move(m);
  return true;
}

// Looks among opened data files first, then attached resources, then asks the module loader. The
// inner block releases the table lock before the loader is called.
std::shared_ptr<const Module> ModuleFor(HMODULE module) {
  {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.dataFiles.find(module);
    if (it != t.dataFiles.end()) return it->second;
    auto at = t.attached.find(module);
    if (at != t.attached.end()) return at->second;
  }
  // Modules of LoadLibraryExW: their resources are read through the loader hook below.
  return LoadedModuleResources(module);
}

bool IsDataFileModule(HMODULE module) {
  ModuleTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.dataFiles.count(module) > 0;
}

// Searches with language 0, so the neutral entry is preferred. The result points into the module's
// own bytes and must not be freed; size is written only on success.
const BYTE* FindData(HMODULE module, const ResName& type, const ResName& name, uint32_t* size) {
  auto m = ModuleFor(module);
  if (!m) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const ResEntry* e = m->Find(type, name);
  if (!e) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (size) *size = e->size;
  // The module stays alive while its handle is open, as a loaded DLL does.
  return m->Data(*e);
}

bool ReadVersionBlock(const std::string& linuxPath, std::vector<BYTE>* block) {
  auto m = Module::Load(linuxPath, nullptr);
  if (!m) return false;
  const ResEntry* e = m->Find(ResName::Id(16), ResName::Id(1));
  if (!e) return false;
  // Copies the bytes, because the module is released when this function returns.
  block->assign(m->Data(*e), m->Data(*e) + e->size);
  return true;
}

// ---- Dialog templates ----------------------------------------------------------------------

namespace {

// A cursor over Reader for dialog templates. Each successful read moves pos on; a failed one
// records a message and returns false, so callers can chain reads with || and stop at the first
// failure.
class TemplateReader {
 public:
  TemplateReader(const BYTE* data, size_t size) : r_(data, size), size_(size) {}
  size_t pos = 0;
  bool Fail(const char* what) {
    // Keeps the first message, so a later failure cannot hide the original cause.
    if (error_.empty()) error_ = what;
    return false;
  }
  const std::string& Error() const { return error_; }
  bool U16(WORD* v) {
    if (!r_.U16(pos, v)) return Fail("dialog template truncated");
    pos += 2;
    return true;
  }
  bool S16(SHORT* v) {
    WORD w = 0;
    if (!U16(&w)) return false;
    *v = static_cast<SHORT>(w);
    return true;
  }
  bool U32(DWORD* v) {
    uint32_t x = 0;
    if (!r_.U32(pos, &x)) return Fail("dialog template truncated");
    *v = x;
    pos += 4;
    return true;
  }
  bool U8(BYTE* v) {
    if (!r_.U8(pos, v)) return Fail("dialog template truncated");
    pos += 1;
    return true;
  }
  bool String(std::u16string* out) {
    out->clear();
    for (;;) {
      WORD c = 0;
      if (!U16(&c)) return false;
      if (c == 0) return true;
      if (out->size() >= 0x7FFF) return Fail("dialog template string too long");
      out->push_back(static_cast<char16_t>(c));
    }
  }
  bool SzOrOrdinal(SzOrOrd* out) {
    *out = SzOrOrd{};
    WORD first = 0;
    // Looks at the first word without moving pos. 0xFFFF means an ordinal follows; any other word
    // is the start of the string and is read again by String. A first word of 0 therefore gives
    // empty text, which counts as absent.
    if (!r_.U16(pos, &first)) return Fail("dialog template truncated");
    if (first == 0xFFFF) {
      pos += 2;
      out->isOrdinal = true;
      return U16(&out->ordinal);
    }
    return String(&out->text);
  }
  bool AlignDword() {
    // Rounds up relative to the start of the template, not to the memory address: 26 becomes 28,
    // and 28 stays 28.
    pos = (pos + 3) & ~static_cast<size_t>(3);
    return pos <= size_ || Fail("dialog template truncated");
  }
  // base must be the same buffer the reader was built on, since the bounds check uses one and the
  // copy the other.
  bool Bytes(size_t n, std::vector<BYTE>* out, const BYTE* base) {
    if (!r_.Has(pos, n)) return Fail("dialog item data truncated");
    out->assign(base + pos, base + pos + n);
    pos += n;
    return true;
  }

 private:
  Reader r_;
  size_t size_;
  std::string error_;
};

constexpr DWORD kDsSetFont = 0x40;
constexpr DWORD kDsShellFont = 0x48;

}  // namespace

std::u16string DialogItem::ClassName() const {
  if (!windowClass.isOrdinal) return windowClass.text;
  switch (windowClass.ordinal) {
    case kClassButton: return u"Button";
    case kClassEdit: return u"Edit";
    case kClassStatic: return u"Static";
    case kClassListBox: return u"ListBox";
    case kClassScrollBar: return u"ScrollBar";
    case kClassComboBox: return u"ComboBox";
    // An ordinal outside the six predefined ones becomes a decimal name: 0x1234 gives "#4660".
    default: return u"#" + Utf16(std::to_string(windowClass.ordinal));
  }
}

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out, std::string* error) {
  const BYTE* base = static_cast<const BYTE*>(data);
  // A null pointer is treated as an empty template, so the first read fails as truncated.
  TemplateReader r(base, data ? size : 0);
  // Filled locally and moved to out only at the end, so a failed parse leaves the caller's
  // template unchanged.
  DialogTemplate t;
  auto fail = [&]() {
    if (error) *error = r.Error().empty() ? "malformed dialog template" : r.Error();
    return false;
  };
  WORD ver = 0, sig = 0;
  if (!r.U16(&ver) || !r.U16(&sig)) return fail();
  WORD count = 0;
  // The older format has no version words; its first four bytes are the style. That is why the
  // other branch goes back to position 0 and reads them again.
  t.extended = (ver == 1 && sig == 0xFFFF);
  if (t.extended) {
    if (!r.U32(&t.helpId) || !r.U32(&t.exStyle) || !r.U32(&t.style)) return fail();
  } else {
    r.pos = 0;
    if (!r.U32(&t.style) || !r.U32(&t.exStyle)) return fail();
  }
  if (!r.U16(&count) || !r.S16(&t.x) || !r.S16(&t.y) || !r.S16(&t.cx) || !r.S16(&t.cy)) return fail();
  if (!r.SzOrOrdinal(&t.menu) || !r.SzOrOrdinal(&t.windowClass) || !r.String(&t.caption)) return fail();
  if ((t.style & kDsSetFont) || (t.style & kDsShellFont) == kDsShellFont) {
    t.hasFont = true;
    if (!r.U16(&t.pointSize)) return fail();
    if (t.extended && (!r.U16(&t.weight) || !r.U8(&t.italic) || !r.U8(&t.charset))) return fail();
    if (!r.String(&t.faceName)) return fail();
  }
  // Each item takes at least 18 (old) or 24 (extended) bytes.
  if (static_cast<size_t>(count) * (t.extended ? 24 : 18) > size) {
    r.Fail("dialog item count exceeds the template");
    return fail();
  }
  t.items.reserve(count);
  for (WORD i = 0; i < count; ++i) {
    DialogItem it;
    // Items start on a 4-byte boundary, and the strings or creation data before them can end off
    // it.
    if (!r.AlignDword()) return fail();
    if (t.extended) {
      if (!r.U32(&it.helpId) || !r.U32(&it.exStyle) || !r.U32(&it.style)) return fail();
    } else {
      if (!r.U32(&it.style) || !r.U32(&it.exStyle)) return fail();
    }
    if (!r.S16(&it.x) || !r.S16(&it.y) || !r.S16(&it.cx) || !r.S16(&it.cy)) return fail();
    if (t.extended) {
      if (!r.U32(&it.id)) return fail();
    } else {
      WORD id = 0;
      if (!r.U16(&id)) return fail();
      it.id = id;
    }
    if (!r.SzOrOrdinal(&it.windowClass) || !r.SzOrOrdinal(&it.text)) return fail();
    WORD extra = 0;
    if (!r.U16(&extra)) return fail();
    if (extra) {
      // The old format counts the size word itself; the extended one does not.
      size_t n = extra;
      // An old-format count of 6 therefore means 4 bytes of data, and a count below 2 means none.
      if (!t.extended) n = extra >= 2 ? extra - 2 : 0;
      if (!r.Bytes(n, &it.creationData, base)) return fail();
    }
    if (it.windowClass.Empty()) {
      r.Fail("dialog item without a class");
      return fail();
    }
    t.items.push_back(std::move(it));
  }
  *out = std::move(t);
  return true;
}

namespace {

void PutU16(std::vector<BYTE>& b, WORD v) {
  b.push_back(static_cast<BYTE>(v & 0xFF));
  b.push_back(static_cast<BYTE>(v >> 8));
}
void PutU32(std::vector<BYTE>& b, DWORD v) {
  PutU16(b, static_cast<WORD>(v & 0xFFFF));
  PutU16(b, static_cast<WORD>(v >> 16));
}
void PutString(std::vector<BYTE>& b, const std::u16string& s) {
  for (char16_t c : s) PutU16(b, c);
  PutU16(b, 0);
}
void PutSzOrOrd(std::vector<BYTE>& b, const SzOrOrd& s) {
  if (s.isOrdinal) {
    PutU16(b, 0xFFFF);
    PutU16(b, s.ordinal);
  } else {
    PutString(b, s.text);
  }
}
// Pads relative to the start of the buffer, matching AlignDword on the reading side.
void Align4(std::vector<BYTE>& b) {
  while (b.size() % 4) b.push_back(0);
}

}  // namespace

// Writes the extended form whatever t.extended says. The field order must stay in step with
// ParseDialogTemplate, which reads the same sequence back.
std::vector<BYTE> WriteDialogTemplate(const DialogTemplate& t) {
  std::vector<BYTE> b;
  PutU16(b, 1);       // dlgVer
  PutU16(b, 0xFFFF);  // signature of DLGTEMPLATEEX
  PutU32(b, t.helpId);
  PutU32(b, t.exStyle);
  DWORD style = t.style;
  // The parser decides from this bit whether font fields follow the caption, so it has to be set
  // whenever they are written.
  if (t.hasFont) style |= kDsSetFont;
  PutU32(b, style);
  PutU16(b, static_cast<WORD>(t.items.size()));
  // The casts keep the bit pattern, so a coordinate of -1 is stored as 0xFFFF and S16 reads it
  // back as -1.
  PutU16(b, static_cast<WORD>(t.x));
  PutU16(b, static_cast<WORD>(t.y));
  PutU16(b, static_cast<WORD>(t.cx));
  PutU16(b, static_cast<WORD>(t.cy));
  PutSzOrOrd(b, t.menu);
  PutSzOrOrd(b, t.windowClass);
  PutString(b, t.caption);
  if (t.hasFont) {
    PutU16(b, t.pointSize);
    PutU16(b, t.weight);
    b.push_back(t.italic);
    b.push_back(t.charset);
    PutString(b, t.faceName);
  }
  for (const DialogItem& it : t.items) {
    Align4(b);
    PutU32(b, it.helpId);
    PutU32(b, it.exStyle);
    PutU32(b, it.style);
    PutU16(b, static_cast<WORD>(it.x));
    PutU16(b, static_cast<WORD>(it.y));
    PutU16(b, static_cast<WORD>(it.cx));
    PutU16(b, static_cast<WORD>(it.cy));
    PutU32(b, it.id);
    PutSzOrOrd(b, it.windowClass);
    PutSzOrOrd(b, it.text);
    PutU16(b, static_cast<WORD>(it.creationData.size()));
    // The creation data follows its size word directly.
    if (!it.creationData.empty()) {
      b.insert(b.end(), it.creationData.begin(), it.creationData.end());
    }
  }
  return b;
}

bool LoadDialogTemplate(HMODULE module, const ResName& name, DialogTemplate* out, std::string* error) {
  uint32_t size = 0;
  // Type 5 is RT_DIALOG.
  const BYTE* data = FindData(module, ResName::Id(5), name, &size);
  if (!data) {
    if (error) *error = "dialog " + name.ToString() + " not found";
    return false;
  }
  return ParseDialogTemplate(data, size, out, error);
}

}  // namespace plat::res

// ---- Hooks of the module loader and of the version reader ------------------------------

#include <plat/files.h>

#include "module_internal.h"

namespace plat::res {

namespace {

// A node of a VS_VERSIONINFO tree, bounds-checked.
struct VersionNode {
  std::u16string key;
  // Points into the block that was parsed, so a node must not outlive that block.
  const BYTE* value = nullptr;
  size_t valueBytes = 0;
  WORD type = 0;
  std::vector<std::pair<size_t, size_t>> children;  // offset, length inside the block
};

// Reads one node at offset at: three header words (length, value length, type), a null-terminated
// key, padding, the value, then the children. It records only where the children lie; the caller
// descends by calling it again with each range as the limit.
bool ReadVersionNode(const BYTE* b, size_t size, size_t at, size_t limit, VersionNode* n) {
  Reader r(b, size);
  WORD len = 0, valueLen = 0, type = 0;
  if (!r.U16(at, &len) || !r.U16(at + 2, &valueLen) || !r.U16(at + 4, &type)) return false;
  if (len < 6 || at + len > limit) return false;
  size_t end = at + len, p = at + 6;
  n->key.clear();
  for (;;) {
    WORD c = 0;
    if (p + 2 > end || !r.U16(p, &c)) return false;
    p += 2;
    if (!c) break;
    n->key.push_back(static_cast<char16_t>(c));
  }
  p = (p + 3) & ~static_cast<size_t>(3);
  n->type = type;
  // Text values (type 1) give their length in 16-bit characters and others in bytes, so a text
  // length of 5 means 10 bytes.
  n->valueBytes = type == 1 ? static_cast<size_t>(valueLen) * 2 : valueLen;
  if (p + n->valueBytes > end) return false;
  n->value = b + p;
  p = (p + n->valueBytes + 3) & ~static_cast<size_t>(3);
  n->children.clear();
  // Fewer than 6 bytes left cannot hold a node header and are ignored. The minimum length of 6
  // also guarantees that each pass moves p forward.
  while (p + 6 <= end) {
    WORD clen = 0;
    r.U16(p, &clen);
    if (clen < 6 || p + clen > end) return false;
    n->children.emplace_back(p, clen);
    p = (p + clen + 3) & ~static_cast<size_t>(3);
  }
  return true;
}

// Stops at the first null or at the end of the value, whichever comes first, so a terminator is
// not required.
std::u16string NodeText(const VersionNode& n) {
  std::u16string s;
  for (size_t i = 0; i + 1 < n.valueBytes; i += 2) {
    char16_t c = static_cast<char16_t>(n.value[i] | (n.value[i + 1] << 8));
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

// Walks three levels below the root: the info block, its tables, and for StringFileInfo the
// strings in each table. The record is filled along the way, so only a true result means it is
// complete.
bool VersionRecordOf(const std::vector<BYTE>& block, FileVersionRecord* rec) {
  const BYTE* b = block.data();
  size_t size = block.size();
  VersionNode root;
  // The fixed version data is 13 DWORDs, hence at least 52 bytes. Its signature is checked before
  // any field is used.
  if (!ReadVersionNode(b, size, 0, size, &root) || root.key != u"VS_VERSION_INFO" || root.valueBytes < 52) return false;
  uint32_t f[13];
  memcpy(f, root.value, sizeof f);
  if (f[0] != 0xFEEF04BDu) return false;
  // Each DWORD packs two numbers, high word first: 0x00010002 in f[2] gives major 1 and minor 2.
  rec->major = static_cast<WORD>(f[2] >> 16);
  rec->minor = static_cast<WORD>(f[2]);
  rec->build = static_cast<WORD>(f[3] >> 16);
  rec->revision = static_cast<WORD>(f[3]);
  rec->productMajor = static_cast<WORD>(f[4] >> 16);
  rec->productMinor = static_cast<WORD>(f[4]);
  rec->productBuild = static_cast<WORD>(f[5] >> 16);
  rec->productRevision = static_cast<WORD>(f[5]);
  rec->fileType = f[9];
  rec->fileSubtype = f[10];
  for (auto [off, len] : root.children) {
    VersionNode child;
    if (!ReadVersionNode(b, size, off, off + len, &child)) return false;
    for (auto [toff, tlen] : child.children) {
      VersionNode table;
      if (!ReadVersionNode(b, size, toff, toff + tlen, &table)) return false;
      if (child.key == u"VarFileInfo" && table.key == u"Translation" && table.valueBytes >= 4) {
        // Takes the first language and code page pair; further pairs in the value are not read.
        rec->language = static_cast<WORD>(table.value[0] | (table.value[1] << 8));
        rec->codePage = static_cast<WORD>(table.value[2] | (table.value[3] << 8));
      }
      if (child.key != u"StringFileInfo") continue;
      for (auto [soff, slen] : table.children) {
        VersionNode s;
        if (!ReadVersionNode(b, size, soff, soff + slen, &s)) return false;
        rec->strings.emplace_back(s.key, NodeText(s));
      }
    }
  }
  return true;
}

// Resources of code modules lie beside them: "<module file>.vxres"; the
// program's beside its executable.
std::string SidecarPath(const std::string& linuxPath) {
  if (!linuxPath.empty()) return linuxPath + ".vxres";
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  // readlink does not terminate its result, so the string is built from the returned length.
  return std::string(exe, static_cast<size_t>(n)) + ".vxres";
}

struct Hooks {
  Hooks() {
    SetResourceModuleLoader([](HMODULE, const std::string& linuxPath, const void* data,
                               size_t size) -> std::shared_ptr<void> {
      std::string error;
      std::shared_ptr<Module> m;
      if (data) {
        const BYTE* p = static_cast<const BYTE*>(data);
        // Data without the magic is simply not a resource module: it returns null and adds nothing
        // to the journal. Data that has the magic but fails to parse is reported below.
        if (size < 4 || memcmp(p, kMagic, 4) != 0) return nullptr;
        m = Module::Parse(std::vector<BYTE>(p, p + size), &error);
      } else {
        std::string side = SidecarPath(linuxPath);
        if (side.empty() || access(side.c_str(), R_OK) != 0) return nullptr;
        m = Module::Load(side, &error);
      }
      if (!m && !error.empty()) JournalAdd("debug", "resource module " + linuxPath + " refused: " + error);
      return m;
    });
    SetFileVersionReader([](const std::string& linuxPath, FileVersionRecord* record) {
      std::vector<BYTE> block;
      // Tries the file itself as a resource module first, and only then the one beside it.
      if (!ReadVersionBlock(linuxPath, &block) && !ReadVersionBlock(SidecarPath(linuxPath), &block)) return false;
      return VersionRecordOf(block, record);
    });
  }
};

// Constructing this object during static initialisation is what installs both hooks; nothing else
// refers to it.
const Hooks g_hooks;

}  // namespace

std::shared_ptr<const Module> LoadedModuleResources(HMODULE module) {
  // Without the hook (another loader was installed, as tests of the module
  // table do), a data-file module is parsed from its bytes directly; the
  // result is kept with the module, as the hook's is, and goes with it.
  auto parse = [](HMODULE, const std::string&, const void* data, size_t size) -> std::shared_ptr<void> {
    if (!data || size < 4 || memcmp(data, kMagic, 4) != 0) return nullptr;
    const BYTE* p = static_cast<const BYTE*>(data);
    return Module::Parse(std::vector<BYTE>(p, p + size), nullptr);
  };
  // The loader hands resources back as shared_ptr<void>, so this cast is right only while both the
  // installed hook and parse return a Module.
  return std::static_pointer_cast<const Module>(plat::ModuleResources(module, parse));
}

}  // namespace plat::res
