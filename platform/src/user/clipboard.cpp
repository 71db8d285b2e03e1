// The clipboard, one per machine: <root>/clipboard holds who has it open
// (process, thread, window) and one file per format, so that a copy in one
// program is pasted in another. A file lock keeps the processes' steps
// apart; an opener whose process has ended no longer holds it.
//
// Text converts both ways: asking for CF_TEXT when only CF_UNICODETEXT was
// set gives it in the ANSI code page, and the other way round.
#include <plat/machine.h>
#include <signal.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <vector>

#include "lock_file.h"
#include "kobject.h"
#include "text_internal.h"

#ifndef ERROR_CLIPBOARD_NOT_OPEN
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#endif

namespace plat {
namespace {

std::string Folder() { return MachineRoot() + "/clipboard"; }
std::string OwnerPath() { return Folder() + "/open"; }
// Keeps the processes' steps apart.
std::string LockPath() { return Folder() + "/lock"; }
std::string DataPath(UINT format) { return Folder() + "/" + std::to_string(format) + ".bin"; }

struct Opener {
  DWORD pid = 0;
  uint64_t thread = 0;
  bool Mine() const { return pid == static_cast<DWORD>(getpid()) && thread == CurrentThreadKey(); }
};

bool Alive(DWORD pid) { return pid && !(kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH); }

bool ReadOpener(Opener* o) {
  std::ifstream in(OwnerPath());
  if (!(in >> o->pid >> o->thread)) return false;
  return Alive(o->pid);
}

bool OpenedHere() {
  Opener o;
  return ReadOpener(&o) && o.Mine();
}

BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

bool ReadData(UINT format, std::string* bytes) {
  std::ifstream in(DataPath(format), std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// The bytes of a format, converted from the other text format when only that one is there.
bool FormatBytes(UINT format, std::string* bytes) {
  if (ReadData(format, bytes)) return true;
  std::string other;
  if (format == CF_TEXT && ReadData(CF_UNICODETEXT, &other)) {
    std::u16string wide(other.size() / 2, u'\0');
    memcpy(wide.data(), other.data(), wide.size() * 2);
    wide = wide.c_str();
    *bytes = text::WideToAnsi(wide);
    bytes->push_back('\0');
    return true;
  }
  if (format == CF_UNICODETEXT && ReadData(CF_TEXT, &other)) {
    std::u16string wide = text::AnsiToWide(other.c_str());
    wide.push_back(u'\0');
    bytes->assign(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    return true;
  }
  return false;
}

// Memory the clipboard owns in this process: what SetClipboardData took and
// GetClipboardData gave out. Freed when the clipboard is next opened here.
std::mutex g_memLock;
std::vector<HGLOBAL>& Owned() {
  static auto* v = new std::vector<HGLOBAL>;
  return *v;
}
void FreeOwned() {
  std::lock_guard<std::mutex> g(g_memLock);
  for (HGLOBAL h : Owned()) GlobalFree(h);
  Owned().clear();
}
void Own(HGLOBAL h) {
  std::lock_guard<std::mutex> g(g_memLock);
  Owned().push_back(h);
}

}  // namespace
}  // namespace plat

using namespace plat;

extern "C" {

BOOL WINAPI OpenClipboard(HWND) {
  LockFile lock(LockPath());
  Opener o;
  if (ReadOpener(&o) && !o.Mine()) return Fail(ERROR_ACCESS_DENIED);
  FreeOwned();
  std::ofstream(OwnerPath(), std::ios::trunc) << getpid() << ' ' << CurrentThreadKey() << '\n';
  return TRUE;
}

BOOL WINAPI CloseClipboard(void) {
  LockFile lock(LockPath());
  if (!OpenedHere()) return Fail(ERROR_CLIPBOARD_NOT_OPEN);
  std::error_code ec;
  std::filesystem::remove(OwnerPath(), ec);
  return TRUE;
}

BOOL WINAPI EmptyClipboard(void) {
  LockFile lock(LockPath());
  if (!OpenedHere()) return Fail(ERROR_CLIPBOARD_NOT_OPEN);
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(Folder(), ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".bin") std::filesystem::remove(it->path(), ec);
  return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT format, HANDLE mem) {
  LockFile lock(LockPath());
  if (!OpenedHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (!mem) {  // delayed rendering is not offered
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SIZE_T size = GlobalSize(mem);
  const void* data = GlobalLock(mem);
  if (!data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::string bytes(static_cast<const char*>(data), size);
  GlobalUnlock(mem);
  std::ofstream(DataPath(format), std::ios::binary | std::ios::trunc) << bytes;
  // The other text format goes, so that it is made afresh from this one.
  std::error_code ec;
  if (format == CF_TEXT) std::filesystem::remove(DataPath(CF_UNICODETEXT), ec);
  if (format == CF_UNICODETEXT) std::filesystem::remove(DataPath(CF_TEXT), ec);
  Own(mem);
  return mem;
}

HANDLE WINAPI GetClipboardData(UINT format) {
  LockFile lock(LockPath());
  if (!OpenedHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  std::string bytes;
  if (!FormatBytes(format, &bytes)) {
    SetLastError(ERROR_SUCCESS);
    return nullptr;
  }
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(h);
  Own(h);
  return h;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
  LockFile lock(LockPath());
  std::string bytes;
  return FormatBytes(format, &bytes) ? TRUE : FALSE;
}

}  // extern "C"
