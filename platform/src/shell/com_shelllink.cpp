// The shell's link object (IShellLinkW with IPersistFile) and its files in
// the public shell link format: the 76-byte header, link information with
// the local base path (ANSI and Unicode), and the counted Unicode strings;
// no item-ID list.
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/shelllink.h>
#include <win/com.h>
#include <windows.h>

#include <cstring>
#include <new>
#include <vector>

#include "com_object.h"
#include "com_shelllink.h"
#include "files_internal.h"

namespace plat {
namespace {

// Link flags of the header.
constexpr DWORD kHasLinkInfo = 0x2;
// This bit and the next three each say that one string is present. The strings carry no tag of
// their own, so Encode and Decode must go through them in the same order.
constexpr DWORD kHasName = 0x4;
constexpr DWORD kHasWorkingDir = 0x10;
constexpr DWORD kHasArguments = 0x20;
constexpr DWORD kHasIconLocation = 0x40;
constexpr DWORD kIsUnicode = 0x80;
// Encode never sets this bit or kHasRelativePath. Decode needs both to step over such parts in
// links written by other programs.
constexpr DWORD kHasLinkTargetIdList = 0x1;
constexpr DWORD kHasRelativePath = 0x8;

constexpr DWORD kHeaderSize = 0x4C;
constexpr DWORD kLinkInfoHeaderSize = 0x24;  // with the Unicode path offsets
constexpr DWORD kVolumeIdAndLocalBasePath = 0x1;
constexpr DWORD kDriveFixed = 3;

// Low byte first whatever the machine's own order; bits above 16 are dropped.
void Put16(std::vector<BYTE>* b, uint32_t v) {
  b->push_back(static_cast<BYTE>(v));
  b->push_back(static_cast<BYTE>(v >> 8));
}
void Put32(std::vector<BYTE>* b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Overwrites bytes that already exist, so the four must have been reserved with Put32 before.
void Set32(std::vector<BYTE>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<BYTE>(v >> (8 * i));
}
// A read beyond the end gives 0, which lets Decode fetch fields from a short file without a check
// for each.
uint32_t Get16(const std::vector<BYTE>& b, size_t at) { return at + 2 <= b.size() ? b[at] | (b[at + 1] << 8) : 0; }
uint32_t Get32(const std::vector<BYTE>& b, size_t at) {
  return at + 4 <= b.size() ? Get16(b, at) | (Get16(b, at + 2) << 16) : 0;
}

// Appends the parts in file order. Offsets and sizes not known yet go in as zeros and are filled
// in with Set32 once the part they describe is placed.
std::vector<BYTE> Encode(const ShellLinkData& d) {
  std::vector<BYTE> b;
  DWORD flags = kIsUnicode | kHasLinkInfo;
  if (!d.description.empty()) flags |= kHasName;
  if (!d.workingDirectory.empty()) flags |= kHasWorkingDir;
  if (!d.arguments.empty()) flags |= kHasArguments;
  if (!d.iconLocation.empty()) flags |= kHasIconLocation;
  // Header.
  Put32(&b, kHeaderSize);
  // CLSID_ShellLink as it lies in memory, its first field low byte first: 0x00021401 becomes 01 14
  // 02 00. Decode checks that field at byte 4.
  const BYTE clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  b.insert(b.end(), clsid, clsid + 16);
  Put32(&b, flags);
  Put32(&b, FILE_ATTRIBUTE_NORMAL);
  for (int i = 0; i < 6; ++i) Put32(&b, 0);  // creation, access and write times: not known
  Put32(&b, 0);                              // file size
  // Lands at byte 56 (4 + 16 + 4 + 4 + 24 + 4) and the show command at byte 60, where Decode reads
  // them.
  Put32(&b, static_cast<uint32_t>(d.iconIndex));
  Put32(&b, static_cast<uint32_t>(d.showCommand));
  Put16(&b, 0);  // hot key
  Put16(&b, 0);
  Put32(&b, 0);
  // Brings the header to the 76 bytes that kHeaderSize promises. Link information starts right
  // behind it.
  Put32(&b, 0);
  // Link information: a fixed volume and the local base path.
  const size_t info = b.size();
  const std::string ansiPath = Narrow(d.path);
  Put32(&b, 0);  // size, set below
  Put32(&b, kLinkInfoHeaderSize);
  Put32(&b, kVolumeIdAndLocalBasePath);
  const size_t offsets = b.size();
  // Six slots, from 12 bytes into the link information up to its header size of 0x24. The third
  // stays zero, because the flags above announce no network location.
  for (int i = 0; i < 6; ++i) Put32(&b, 0);
  Set32(&b, offsets, static_cast<uint32_t>(b.size() - info));  // volume id
  // Four 4-byte fields and the one byte of the empty label make 17. The base path thus starts at
  // 36 + 17 = 53.
  Put32(&b, 0x11);                                              // volume id size
  Put32(&b, kDriveFixed);
  Put32(&b, 0);     // serial number
  Put32(&b, 0x10);  // label offset
  b.push_back(0);   // empty label
  Set32(&b, offsets + 4, static_cast<uint32_t>(b.size() - info));  // local base path
  b.insert(b.end(), ansiPath.begin(), ansiPath.end());
  b.push_back(0);
  Set32(&b, offsets + 12, static_cast<uint32_t>(b.size() - info));  // common path suffix
  b.push_back(0);
  Set32(&b, offsets + 16, static_cast<uint32_t>(b.size() - info));  // Unicode local base path
  // Follows one-byte text, so it may start at an odd offset: for "C:\a" the ANSI path fills 53 to
  // 57, the suffix 58, and this starts at 59. UnicodeAt therefore puts characters together from
  // single bytes.
  for (char16_t c : d.path) Put16(&b, c);
  Put16(&b, 0);
  Set32(&b, offsets + 20, static_cast<uint32_t>(b.size() - info));  // Unicode common path suffix
  Put16(&b, 0);
  // The size includes its own four bytes, so adding it to the start leads to the first string, as
  // Decode does.
  Set32(&b, info, static_cast<uint32_t>(b.size() - info));
  // String data, each a count of characters and the characters.
  for (const std::u16string* s : {&d.description, &d.workingDirectory, &d.arguments, &d.iconLocation}) {
    if (s->empty()) continue;
    // These strings have no terminator; the count alone marks where the next one begins.
    Put16(&b, static_cast<uint32_t>(s->size()));
    for (char16_t c : *s) Put16(&b, c);
  }
  Put32(&b, 0);  // terminal block of the extra data
  return b;
}

// Ends at a zero character or at the end of the bytes, so an offset outside the file gives an
// empty text.
std::u16string UnicodeAt(const std::vector<BYTE>& b, size_t at) {
  std::u16string s;
  for (; at + 2 <= b.size(); at += 2) {
    char16_t c = static_cast<char16_t>(Get16(b, at));
    if (!c) break;
    s += c;
  }
  return s;
}

// May have filled part of `d` before it returns false. Callers decode into a local and copy it
// only on success.
bool Decode(const std::vector<BYTE>& b, ShellLinkData* d) {
  if (b.size() < kHeaderSize || Get32(b, 0) != kHeaderSize || Get32(b, 4) != 0x00021401) return false;
  const DWORD flags = Get32(b, 20);
  d->iconIndex = static_cast<int>(Get32(b, 56));
  d->showCommand = static_cast<int>(Get32(b, 60));
  size_t at = kHeaderSize;
  // The two-byte count does not include itself, hence the 2.
  if (flags & kHasLinkTargetIdList) at += 2 + Get16(b, at);
  if (flags & kHasLinkInfo) {
    const size_t info = at;
    const DWORD size = Get32(b, info);
    // 0x1C is the link information header without the Unicode offsets, seven 4-byte fields. The
    // block must also end within the file, as its size is used to skip it.
    if (size < 0x1C || info + size > b.size()) return false;
    const DWORD headerSize = Get32(b, info + 4);
    if (Get32(b, info + 8) & kVolumeIdAndLocalBasePath) {
      // Prefers the Unicode path. Its offset field at 28 exists only in the longer header; after a
      // 0x1C header the data already begins there.
      if (headerSize >= kLinkInfoHeaderSize && Get32(b, info + 28)) {
        d->path = UnicodeAt(b, info + Get32(b, info + 28));
      } else {
        size_t p = info + Get32(b, info + 16);
        std::string ansi;
        while (p < b.size() && b[p]) ansi += static_cast<char>(b[p++]);
        d->path = Wide(ansi.c_str());
      }
    }
    at = info + size;
  }
  const bool unicode = (flags & kIsUnicode) != 0;
  // Moves `at` past one string, so each call relies on the one before having consumed exactly its
  // own.
  auto counted = [&](std::u16string* s) {
    const uint32_t n = Get16(b, at);
    at += 2;
    for (uint32_t i = 0; i < n && at < b.size(); ++i) {
      *s += unicode ? static_cast<char16_t>(Get16(b, at)) : static_cast<char16_t>(b[at]);
      at += unicode ? 2 : 1;
    }
  };
  // Read only to get past it to the strings behind; its text is dropped.
  std::u16string relative;
  if (flags & kHasName) counted(&d->description);
  if (flags & kHasRelativePath) counted(&relative);
  if (flags & kHasWorkingDir) counted(&d->workingDirectory);
  if (flags & kHasArguments) counted(&d->arguments);
  if (flags & kHasIconLocation) counted(&d->iconLocation);
  // A missing count field leaves `at` two bytes past the end and fails the file. Bytes after the
  // strings, such as the terminal block, are not looked at.
  return at <= b.size();
}

// `cch` counts the terminator, and longer text is cut without an error: "abcdef" with a `cch` of 4
// gives "abc" and S_OK.
HRESULT CopyText(const std::u16string& s, LPWSTR out, int cch) {
  if (!out || cch <= 0) return E_INVALIDARG;
  size_t n = std::min(s.size(), static_cast<size_t>(cch - 1));
  memcpy(out, s.data(), n * sizeof(WCHAR));
  out[n] = 0;
  return S_OK;
}

// Declared ahead because LinkFile points to its owner while ShellLink contains a LinkFile.
// LinkFile's methods that use the owner are defined after both.
class ShellLink;

// The file-persistence face of a link object: shares its object's count.
class LinkFile : public IPersistFile {
 public:
  explicit LinkFile(ShellLink* owner) : owner_(owner) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
    if (!id) return E_POINTER;
    *id = CLSID_ShellLink;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, DWORD mode) override;
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR name, BOOL remember) override;
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name) override;

 private:
  // Not counted: this object is a member of its owner and lives exactly as long. A counted
  // reference would keep the owner from ever reaching zero.
  ShellLink* owner_;
};

// Holds the link's data and both COM faces under the one count inherited from ComObject, which
// starts at 1. `current` is the file last loaded or remembered by a save, and `dirty` tells of
// changes since then.
class ShellLink : public ComObject<IShellLinkW> {
 public:
  ShellLink() : file_(this) {}
  ShellLinkData data;
  std::u16string current;
  bool dirty = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // Answered here because the base would return the IShellLinkW pointer for it. IID_IUnknown
    // goes to the base from either face, so both give the same identity pointer.
    if (riid == IID_IPersistFile || riid == IID_IPersist) {
      *out = nullptr;
      CallFailure failure;
      if (CallFails("IShellLinkW::QueryInterface", &failure)) return static_cast<HRESULT>(failure.code);
      *out = static_cast<IPersistFile*>(&file_);
      // Counted on the link itself; a Release through the file face is forwarded here and balances
      // it.
      AddRef();
      return S_OK;
    }
    return ComObject<IShellLinkW>::QueryInterface(riid, out);
  }

  HRESULT STDMETHODCALLTYPE GetPath(LPWSTR out, int cch, struct _WIN32_FIND_DATAW*, DWORD) override {
    HRESULT hr = CopyText(data.path, out, cch);
    // An empty path is still a success, but S_FALSE tells the caller there was none.
    return SUCCEEDED(hr) && data.path.empty() ? S_FALSE : hr;
  }
  HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* pidl) override {
    if (pidl) *pidl = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR out, int cch) override { return CopyText(data.description, out, cch); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR s) override { return Set(&data.description, s); }
  HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR out, int cch) override {
    return CopyText(data.workingDirectory, out, cch);
  }
  HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR s) override { return Set(&data.workingDirectory, s); }
  HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR out, int cch) override { return CopyText(data.arguments, out, cch); }
  HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR s) override { return Set(&data.arguments, s); }
  HRESULT STDMETHODCALLTYPE GetHotkey(WORD* key) override {
    if (!key) return E_POINTER;
    *key = 0;
    return S_OK;
  }
  // Accepted but not kept: GetHotkey goes on reporting 0, and Encode writes 0.
  HRESULT STDMETHODCALLTYPE SetHotkey(WORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetShowCmd(int* show) override {
    if (!show) return E_POINTER;
    *show = data.showCommand;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetShowCmd(int show) override {
    data.showCommand = show;
    dirty = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR out, int cch, int* index) override {
    if (index) *index = data.iconIndex;
    return CopyText(data.iconLocation, out, cch);
  }
  HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR s, int index) override {
    data.iconIndex = index;
    return Set(&data.iconLocation, s);
  }
  HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR, DWORD) override { return S_OK; }
  // Reports success without looking for the target, in line with SetPath, which accepts one that
  // does not exist.
  HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR s) override {
    // The other text setters turn null into an empty text through Set; a null path is refused
    // instead.
    if (!s) return E_INVALIDARG;
    return Set(&data.path, s);  // the target need not exist
  }

 protected:
  bool Supports(REFIID riid) const override { return riid == IID_IShellLinkW; }

 private:
  HRESULT Set(std::u16string* field, LPCWSTR s) {
    *field = s ? s : u"";
    dirty = true;
    return S_OK;
  }
  LinkFile file_;
};

HRESULT LinkFile::QueryInterface(REFIID riid, void** out) { return owner_->QueryInterface(riid, out); }
ULONG LinkFile::AddRef() { return owner_->AddRef(); }
ULONG LinkFile::Release() { return owner_->Release(); }
HRESULT LinkFile::IsDirty() { return owner_->dirty ? S_OK : S_FALSE; }

HRESULT LinkFile::GetCurFile(LPOLESTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  return owner_->current.empty() ? S_FALSE : E_NOTIMPL;
}

HRESULT LinkFile::Save(LPCOLESTR name, BOOL remember) {
  // A null name means the current file. With no file loaded or remembered yet, the path is empty
  // and the save is refused.
  std::u16string path = name ? name : owner_->current;
  if (path.empty()) return E_INVALIDARG;
  std::vector<BYTE> bytes = Encode(owner_->data);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  DWORD done = 0;
  BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  // Taken before CloseHandle and DeleteFileW, which may replace the thread's last error.
  DWORD error = GetLastError();
  CloseHandle(h);
  if (!ok || done != bytes.size()) {
    // A link cut short would open nothing: no file is left behind.
    DeleteFileW(path.c_str());
    // A short write that reported success has set no error of its own, so a write fault is
    // returned for it.
    return HRESULT_FROM_WIN32(ok ? ERROR_WRITE_FAULT : error);
  }
  // Saving under a given name without `remember` only makes a copy: the current file stays the
  // same and the changes still count as unsaved.
  if (remember || !name) {
    owner_->current = path;
    owner_->dirty = false;
  }
  const ShellLinkData& d = owner_->data;
  JournalAdd("link", Utf8(path) + "|" + Utf8(d.path) + "|" + Utf8(d.arguments) + "|" + Utf8(d.description) + "|" +
                         Utf8(d.workingDirectory) + "|" + std::to_string(d.showCommand));
  return S_OK;
}

// Appends to `bytes` in pieces of up to 4096, so the caller passes an empty vector. `*error` is
// set only when the file cannot be opened.
bool ReadFileBytes(const std::u16string& path, std::vector<BYTE>* bytes, DWORD* error) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  BYTE buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) bytes->insert(bytes->end(), buf, buf + got);
  CloseHandle(h);
  return true;
}

HRESULT LinkFile::Load(LPCOLESTR name, DWORD) {
  if (!name) return E_INVALIDARG;
  std::vector<BYTE> bytes;
  DWORD error = 0;
  if (!ReadFileBytes(name, &bytes, &error)) return HRESULT_FROM_WIN32(error);
  // Decoded apart from the object, so a file that cannot be read as a link leaves its data,
  // current name and dirty mark untouched.
  ShellLinkData d;
  if (!Decode(bytes, &d)) return E_FAIL;
  owner_->data = d;
  owner_->current = name;
  owner_->dirty = false;
  return S_OK;
}

}  // namespace

// The caller owns the one reference the object starts with. Null means no memory, which
// CoCreateInstance reports as E_OUTOFMEMORY.
IUnknown* NewShellLink() { return new (std::nothrow) ShellLink; }

// Reads a link without creating a COM object; `*out` is left alone on failure.
bool ReadShellLink(const std::u16string& windowsPath, ShellLinkData* out) {
  std::vector<BYTE> bytes;
  DWORD error = 0;
  ShellLinkData d;
  if (!ReadFileBytes(windowsPath, &bytes, &error) || !Decode(bytes, &d)) return false;
  *out = d;
  return true;
}

}  // namespace plat
