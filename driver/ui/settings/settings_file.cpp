// The "cfgobj" settings file: reader, writer, tree operations and the file's
// place under the user's application-data folder.
#include "settings_file.h"

#include <strsafe.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kVersionText[6] = {'1', '.', '0', '0', '1', 0};

// A wide name in UTF-8 within a name field (at most 127 bytes and a NUL).
bool ToCfgName(const WCHAR* name, char (&out)[kCfgNameBytes]) {
  memset(out, 0, sizeof(out));
  if (!name) return false;
  if (!*name) return true;
  int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, out, kCfgNameBytes, nullptr, nullptr);
  if (n <= 0) {
    memset(out, 0, sizeof(out));
    return false;
  }
  return true;
}

void CopyField(char (&field)[kCfgNameBytes], const char* text, size_t n) {
  if (n > kCfgNameBytes - 1) n = kCfgNameBytes - 1;
  memcpy(field, text, n);
  field[n] = 0;
}

// Names are free text, but a tag cannot hold "<", ">", "," or ":": those and
// the escape character itself are written as "%" and two hexadecimal digits.
// Only these five sequences are decoded, so a file written before names were
// escaped reads as it always did.
constexpr char kEscapedCharacters[] = "<>,:%";

std::string EscapeCfgName(const char* name) {
  std::string out;
  for (const char* c = name; *c; ++c) {
    if (strchr(kEscapedCharacters, *c)) {
      char code[4];
      snprintf(code, sizeof(code), "%%%02X", (unsigned)(unsigned char)*c);
      out += code;
    } else {
      out += *c;
    }
  }
  return out;
}

std::string UnescapeCfgName(const char* text, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const char* escaped = nullptr;
    if (text[i] == '%' && i + 2 < n) {
      for (const char* e = kEscapedCharacters; *e && !escaped; ++e) {
        char code[4];
        snprintf(code, sizeof(code), "%%%02X", (unsigned)(unsigned char)*e);
        if (text[i + 1] == code[1] && text[i + 2] == code[2]) escaped = e;
      }
    }
    if (escaped) {
      out += *escaped;
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::unique_ptr<CfgObject> NewNode(const char* name, size_t nameLen, const char* type, size_t typeLen, INT32 len,
                                   INT32 childobjs) {
  auto node = std::make_unique<CfgObject>();
  CopyField(node->name, name, nameLen);
  CopyField(node->type, type, typeLen);
  node->len = len;
  node->childobjs = childobjs;
  if (len > 0) {
    node->data.reset(new BYTE[(size_t)len + kCfgDataPadding]);
    memset(node->data.get(), 0, (size_t)len + kCfgDataPadding);
  }
  return node;
}

// ---- Header parsing ------------------------------------------------------------------

// A signed decimal number as the header holds it: leading blanks, a sign,
// digits up to the first other character; no digits read as 0. Kept in 64
// bits and saturated, so that no text overflows.
int64_t ReadNumber(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t v = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    if (v < (int64_t)1 << 40) v = v * 10 + (*p - '0');
    ++p;
  }
  return negative ? -v : v;
}

INT32 Saturate32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (INT32)v;
}

const char* Find(const char* p, const char* end, char c) {
  const void* at = memchr(p, c, (size_t)(end - p));
  return static_cast<const char*>(at);
}

struct HeaderValue {
  const char* text;
  size_t len;
};

// The value behind the next ":" from `p`: up to the next ",". A value that
// begins with commas is that run of commas but its last one, which ends it.
bool NextValue(const char*& p, const char* end, HeaderValue* out) {
  const char* colon = Find(p, end, ':');
  if (!colon) return false;
  const char* start = colon + 1;
  const char* comma;
  if (start < end && *start == ',') {
    const char* run = start;
    int looked = 0;
    while (run < end && *run == ',' && looked < 130) ++run, ++looked;
    if (run < end && *run == ',') return false;  // more commas than are ever looked at
    comma = run - 1;
  } else {
    comma = Find(start, end, ',');
    if (!comma) return false;
  }
  if (comma - start > kCfgNameBytes) return false;
  out->text = start;
  out->len = (size_t)(comma - start);
  p = comma + 1;
  return true;
}

struct ParsedHeader {
  HeaderValue name, type;
  int64_t len, childobjs;
};

// The tag text without "<" and with a "," in place of the closing ">".
bool ParseHeader(const char* text, size_t size, ParsedHeader* h) {
  const char* end = text + size;
  if (size < 6 || memcmp(text, "object", 6) != 0) return false;
  const char* colon = Find(text, end, ':');
  if (!colon) return false;
  const char* nameStart = colon + 1;
  // The name runs up to the first comma followed by the word "type"; it may
  // hold ":" and "," itself.
  const char* nameEnd = nullptr;
  for (const char* c = nameStart; c < end; ++c) {
    if (*c == ',' && end - c > 4 && memcmp(c + 1, "type", 4) == 0) {
      nameEnd = c;
      break;
    }
  }
  if (!nameEnd || nameEnd - nameStart > 3 * kCfgNameBytes) return false;
  h->name = {nameStart, (size_t)(nameEnd - nameStart)};
  const char* p = nameEnd + 1;
  HeaderValue len, childobjs;
  if (!NextValue(p, end, &h->type) || !NextValue(p, end, &len) || !NextValue(p, end, &childobjs)) return false;
  h->len = ReadNumber(len.text, len.text + len.len);
  h->childobjs = ReadNumber(childobjs.text, childobjs.text + childobjs.len);
  return true;
}

// ---- Reader ---------------------------------------------------------------------------

// The reader's state machine. It is fed the file in chunks and knows the
// file's size, so that no data length can reach past the end.
class CfgReader {
 public:
  explicit CfgReader(uint64_t fileSize) : fileSize_(fileSize) {}

  // Takes the file a span at a time: the text before the next "<", a tag's
  // text before its next ">", a data block's bytes; each "<" and ">" that
  // ends a span is taken by StepMarker.
  bool Feed(const BYTE* bytes, size_t n) {
    const char* at = reinterpret_cast<const char*>(bytes);
    const char* const end = at + n;
    while (at < end && ok_) {
      const size_t rest = static_cast<size_t>(end - at);
      switch (state_) {
        case State::Outside: {  // nothing outside a tag is kept
          const char* open = static_cast<const char*>(memchr(at, '<', rest));
          const size_t span = open ? static_cast<size_t>(open - at) : rest;
          at += span;
          offset_ += span;
          if (open) StepMarker(&at);
          break;
        }
        case State::InTag: {
          const char* close = static_cast<const char*>(memchr(at, '>', rest));
          const size_t span = close ? static_cast<size_t>(close - at) : rest;
          // Every character before the ">" is kept in the tag, within its limit.
          if (tag_.size() + span > (size_t)kCfgTagLimit) {
            ok_ = false;
            break;
          }
          tag_.append(at, span);
          at += span;
          offset_ += span;
          if (close) StepMarker(&at);
          break;
        }
        case State::InData: {
          const uint64_t want = (uint64_t)current_->len - dataCount_;
          const size_t span = want < rest ? static_cast<size_t>(want) : rest;
          memcpy(current_->data.get() + dataCount_, at, span);
          dataCount_ += span;
          at += span;
          offset_ += span;
          if (dataCount_ >= (uint64_t)current_->len) state_ = State::Outside;
          break;
        }
      }
    }
    return ok_;
  }

  // True with the root (null for a file without a node) when the file ended
  // outside every tag and data block with its root closed.
  bool Finish(std::unique_ptr<CfgObject>* root) {
    if (!ok_ || state_ != State::Outside || (root_ && !rootClosed_)) return false;
    *root = std::move(root_);
    return true;
  }

 private:
  enum class State { Outside, InTag, InData };

  // The "<" that opens a tag, or a ">" in one: a ">" ends the tag once the
  // tag names "childobjs" or "endobj", and is part of its text before. The
  // offset is the marker's while it is taken.
  void StepMarker(const char** at) {
    const char c = **at;
    if (state_ == State::Outside) {
      state_ = State::InTag;
      tag_.clear();
    } else if (tag_.find("childobjs") != std::string::npos || tag_.find("endobj") != std::string::npos) {
      tag_ += ',';
      ProcessTag();
    } else if (tag_.size() >= kCfgTagLimit) {
      ok_ = false;
    } else {
      tag_ += c;
    }
    ++*at;
    ++offset_;
  }

  void ProcessTag() {
    state_ = State::Outside;
    if (rootClosed_) {  // the file holds one root and nothing behind it
      ok_ = false;
      return;
    }
    if (tag_.compare(0, 6, "endobj") == 0) {
      if (!current_) {
        ok_ = false;
        return;
      }
      if (current_->parent) {
        current_ = current_->parent;
        --depth_;
      } else {
        rootClosed_ = true;
      }
      return;
    }
    ParsedHeader h;
    if (!ParseHeader(tag_.data(), tag_.size(), &h)) {
      ok_ = false;
      return;
    }
    uint64_t left = fileSize_ - offset_ - 1;  // bytes behind this ">"
    // Data and children exclude each other: the writer puts one or the other
    // behind a header, so a header announcing both cannot be written back.
    if (h.len > 0 && ((uint64_t)h.len > left || h.childobjs > 0)) {
      ok_ = false;
      return;
    }
    const std::string name = UnescapeCfgName(h.name.text, h.name.len);
    auto node = NewNode(name.data(), name.size(), h.type.text, h.type.len, Saturate32(h.len), Saturate32(h.childobjs));
    CfgObject* added = node.get();
    if (!root_) {
      root_ = std::move(node);
      depth_ = 1;
    } else {
      // A child goes only under a node whose header announced children.
      if (current_->childobjs <= 0 || current_->len > 0 || depth_ >= kCfgMaxDepth) {
        ok_ = false;
        return;
      }
      node->parent = current_;
      current_->children.push_back(std::move(node));
      ++depth_;
    }
    current_ = added;
    if (added->len > 0) {
      state_ = State::InData;
      dataCount_ = 0;
    }
  }

  uint64_t fileSize_;
  uint64_t offset_ = 0;
  State state_ = State::Outside;
  std::string tag_;
  std::unique_ptr<CfgObject> root_;
  CfgObject* current_ = nullptr;
  bool rootClosed_ = false;
  int depth_ = 0;
  uint64_t dataCount_ = 0;
  bool ok_ = true;
};

// ---- Files ------------------------------------------------------------------------------

HANDLE OpenExisting(const WCHAR* path, DWORD access) {
  return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAll(HANDLE h, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    DWORD part = text.size() - done > 0x40000000 ? 0x40000000 : (DWORD)(text.size() - done);
    DWORD written = 0;
    if (!WriteFile(h, text.data() + done, part, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

bool EnsureFolder(const WCHAR* path) {
  if (CreateDirectoryW(path, nullptr)) return true;
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The machine-wide lock of the settings file. A named mutex is held
// recursively by its thread, so a save inside a held access nests.
const WCHAR kSettingsMutexName[] = u"ZX5531B7settings.dat";

// The thread's hold on the lock: an operation locks once and the loads and
// saves inside it only count the nesting, so that the named mutex is opened
// and waited for once an operation rather than once a step.
thread_local HANDLE t_heldMutex = nullptr;
thread_local int t_heldDepth = 0;

HANDLE LockSettingsFile() {
  if (t_heldDepth > 0) {
    ++t_heldDepth;
    return t_heldMutex;
  }
  HANDLE m = CreateMutexW(nullptr, FALSE, kSettingsMutexName);
  if (!m) return nullptr;
  DWORD w = WaitForSingleObject(m, INFINITE);
  if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
    CloseHandle(m);
    return nullptr;
  }
  t_heldMutex = m;
  t_heldDepth = 1;
  return m;
}

void UnlockSettingsFile(HANDLE m) {
  if (!m) return;
  if (--t_heldDepth > 0) return;
  t_heldMutex = nullptr;
  ReleaseMutex(m);
  CloseHandle(m);
}

}  // namespace

CfgObject::~CfgObject() {
  // Hand grandchildren up to this node's own list before each child dies,
  // so that a deep tree is freed in a loop rather than by deep recursion.
  while (!children.empty()) {
    std::unique_ptr<CfgObject> child = std::move(children.back());
    children.pop_back();
    for (auto& grandchild : child->children) children.push_back(std::move(grandchild));
    child->children.clear();
  }
}

bool SettingsFilePath(WCHAR* out, size_t cch) {
  if (!out || cch == 0) return false;
  out[0] = 0;
  WCHAR appData[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, appData))) return false;
  WCHAR vendor[MAX_PATH], folder[MAX_PATH], path[MAX_PATH];
  if (FAILED(StringCchPrintfW(vendor, MAX_PATH, u"%s\\VX", appData)) ||
      FAILED(StringCchPrintfW(folder, MAX_PATH, u"%s\\ZX5531B7", vendor)) ||
      FAILED(StringCchPrintfW(path, MAX_PATH, u"%s\\ZX5531B7settings.dat", folder)))
    return false;
  // The folders are made once; every later call finds the last one there
  // and looks no further.
  const DWORD attributes = GetFileAttributesW(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (!EnsureFolder(appData) || !EnsureFolder(vendor) || !EnsureFolder(folder)) return false;
  }
  return SUCCEEDED(StringCchCopyW(out, cch, path));
}

SettingsFileAccess::SettingsFileAccess() : mutex_(LockSettingsFile()) {}
SettingsFileAccess::~SettingsFileAccess() { UnlockSettingsFile(mutex_); }

bool ParseCfgText(const BYTE* bytes, size_t size, std::unique_ptr<CfgObject>* root) {
  CfgReader reader(size);
  for (size_t at = 0; at < size; at += kCfgChunkBytes) {
    size_t n = size - at < (size_t)kCfgChunkBytes ? size - at : (size_t)kCfgChunkBytes;
    if (!reader.Feed(bytes + at, n)) return false;
  }
  return reader.Finish(root);
}

namespace {

// Reads and parses the file; `refused` tells a file that was read whole but
// that the reader refused from one that could not be read.
// `openError`, when given, takes the error of a file that did not open.
CfgFile* ReadSettingsFile(const WCHAR* path, bool* refused, DWORD* openError = nullptr) {
  *refused = false;
  if (openError) *openError = ERROR_SUCCESS;
  HANDLE h = OpenExisting(path, GENERIC_READ | GENERIC_WRITE);
  if (h == INVALID_HANDLE_VALUE) {
    if (openError) *openError = GetLastError();
    return nullptr;
  }
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0;
  CfgReader reader(ok ? (uint64_t)size.QuadPart : 0);
  BYTE chunk[kCfgChunkBytes];
  uint64_t total = 0;
  bool parsed = true;
  while (ok && parsed) {
    DWORD got = 0;
    if (!ReadFile(h, chunk, sizeof(chunk), &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    total += got;
    // A file that grows while it is read is not the file that was measured.
    if (total > (uint64_t)size.QuadPart)
      ok = false;
    else if (!reader.Feed(chunk, got))
      parsed = false;
  }
  CloseHandle(h);
  auto file = std::make_unique<CfgFile>();
  if (!ok || (parsed && total != (uint64_t)size.QuadPart)) return nullptr;
  if (!parsed || !reader.Finish(&file->root)) {
    *refused = true;
    return nullptr;
  }
  StringCchCopyW(file->path, MAX_PATH, path);
  return file.release();
}

}  // namespace

// Keeps a refused file for recovery under the first free name
// "<file>.refused", "<file>.refused2", ...
bool SetAsideSettingsFile(const WCHAR* path) {
  for (int n = 1; n < 100; ++n) {
    WCHAR aside[MAX_PATH + 16];
    const HRESULT hr = n == 1 ? StringCchPrintfW(aside, ARRAYSIZE(aside), u"%s.refused", path)
                              : StringCchPrintfW(aside, ARRAYSIZE(aside), u"%s.refused%d", path, n);
    if (FAILED(hr)) return false;
    if (MoveFileExW(path, aside, 0)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

// Opens the settings file, making it when it is not there. A file the reader
// refuses is kept aside and a new one started, so that the user's later
// settings work and the old file stays for recovery.
CfgFile* LoadSettingsFile(const WCHAR* path) {
  if (!path || !*path || lstrlenW(path) >= MAX_PATH) return nullptr;
  SettingsFileAccess access;
  bool refused = false;
  DWORD openError = ERROR_SUCCESS;
  CfgFile* file = ReadSettingsFile(path, &refused, &openError);
  if (!file && !refused) {
    // Only a file that is not there is made: any other failure to open it
    // leaves what may be there alone.
    if (openError != ERROR_FILE_NOT_FOUND && openError != ERROR_PATH_NOT_FOUND) return nullptr;
    if (!CreateSettingsFile(path)) return nullptr;
    file = ReadSettingsFile(path, &refused);
  }
  if (file || !refused) return file;
  if (!SetAsideSettingsFile(path) || !CreateSettingsFile(path)) return nullptr;
  return ReadSettingsFile(path, &refused);
}

std::string FormatCfgObjectHeader(const CfgObject& node, bool endTag) {
  if (endTag) return "<endobj>\n";
  const std::string name = EscapeCfgName(node.name);
  std::string text(64 + name.size() + kCfgNameBytes, '\0');
  const int n = snprintf(text.data(), text.size(), node.len <= 0 ? "<%s:%s,%s:%s,%s:%d,%s:%d>\n" : "<%s:%s,%s:%s,%s:%d,%s:%d>",
                         "object", name.c_str(), "type", node.type, "len", (int)node.len, "childobjs", (int)node.childobjs);
  text.resize(n > 0 ? (size_t)n : 0);
  return text;
}

void WriteCfgObject(std::string* out, const CfgObject& node) {
  // Iterative, so that the depth of a tree never exhausts the stack.
  struct Frame {
    const CfgObject* node;
    size_t next;
  };
  std::vector<Frame> stack{{&node, 0}};
  *out += FormatCfgObjectHeader(node, false);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const CfgObject& n = *f.node;
    if (n.childobjs <= 0) {
      if (n.len > 0 && n.data) out->append(reinterpret_cast<const char*>(n.data.get()), (size_t)n.len);
    } else if (f.next < n.children.size()) {
      const CfgObject& child = *n.children[f.next++];
      *out += FormatCfgObjectHeader(child, false);
      stack.push_back({&child, 0});
      continue;
    }
    *out += FormatCfgObjectHeader(n, true);
    stack.pop_back();
  }
}

std::string SerializeCfgTree(const CfgObject& root) {
  std::string text;
  WriteCfgObject(&text, root);
  return text;
}

namespace {

// Writes the tree's text beside the file and renames it into place; over an
// existing file only when `replace` says so. A text the reader would refuse
// is never written: the file keeps what it held.
bool WriteSettingsText(const CfgFile* file, bool replace) {
  if (!file || !file->path[0]) return false;
  std::string text;
  if (file->root) text = SerializeCfgTree(*file->root);
  std::unique_ptr<CfgObject> check;
  if (!ParseCfgText(reinterpret_cast<const BYTE*>(text.data()), text.size(), &check)) return false;
  WCHAR temp[MAX_PATH + 8];
  if (FAILED(StringCchPrintfW(temp, ARRAYSIZE(temp), u"%s.tmp", file->path))) return false;
  HANDLE lock = LockSettingsFile();
  if (!lock) return false;
  bool ok = false;
  HANDLE h = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ok = WriteAll(h, text) && FlushFileBuffers(h);
    ok = CloseHandle(h) && ok;
    ok = ok && MoveFileExW(temp, file->path, replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!ok) DeleteFileW(temp);
  }
  UnlockSettingsFile(lock);
  return ok;
}

}  // namespace

bool SaveSettingsFile(const CfgFile* file) { return WriteSettingsText(file, true); }

bool CreateSettingsFile(const WCHAR* path) {
  if (!path || !*path || lstrlenW(path) >= MAX_PATH) return false;
  CfgFile file;
  StringCchCopyW(file.path, MAX_PATH, path);
  file.root = NewNode("cfgobj", 6, "null", 4, 0, 0);
  if (!AddCfgChild(file.root.get(), u"version", "string", kVersionText, sizeof(kVersionText))) return false;
  return WriteSettingsText(&file, false);
}

void FreeCfgTree(CfgFile* file) { delete file; }

CfgObject* FindCfgChildUtf8(const CfgObject* parent, const char* name) {
  if (!parent || !name || parent->childobjs <= 0) return nullptr;
  for (const auto& child : parent->children)
    if (strcmp(child->name, name) == 0) return child.get();
  return nullptr;
}

CfgObject* FindCfgChild(const CfgObject* parent, const WCHAR* name) {
  char utf8[kCfgNameBytes];
  if (!ToCfgName(name, utf8)) return nullptr;
  return FindCfgChildUtf8(parent, utf8);
}

CfgObject* AddCfgChild(CfgObject* parent, const WCHAR* name, const char* type, const void* data, INT32 len) {
  char utf8[kCfgNameBytes];
  if (!parent || !type || len < 0 || (len > 0 && !data) || !ToCfgName(name, utf8)) return nullptr;
  // A node carries data or children, never both: the file must read back as
  // it is edited. A node whose header gave a negative count holds no child
  // (the reader attaches none under it) and takes children like an empty one.
  if (parent->len > 0) return nullptr;
  auto node = NewNode(utf8, strlen(utf8), type, strlen(type), len, 0);
  if (len > 0) memcpy(node->data.get(), data, (size_t)len);
  node->parent = parent;
  parent->children.push_back(std::move(node));
  // The reader attaches children by position, whatever a header claimed:
  // from the first edit on, the count is the children the node holds, so a
  // file whose header over- or understated it is saved whole.
  parent->childobjs = (INT32)parent->children.size();
  return parent->children.back().get();
}

bool DeleteCfgChildUtf8(CfgObject* parent, const char* name) {
  CfgObject* child = FindCfgChildUtf8(parent, name);
  if (!child) return false;
  for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
    if (it->get() == child) {
      parent->children.erase(it);
      break;
    }
  }
  parent->childobjs = (INT32)parent->children.size();
  return true;
}

bool DeleteCfgChild(CfgObject* parent, const WCHAR* name) {
  char utf8[kCfgNameBytes];
  if (!ToCfgName(name, utf8)) return false;
  return DeleteCfgChildUtf8(parent, utf8);
}
