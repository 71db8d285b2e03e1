// The machine's folder layout and the shell's special folders. One table
// names every fixed folder of the machine; the layout creates them all when a
// machine root is first used, and SHGetFolderPath answers from it.
#include <win/shell.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "files_internal.h"
#include "paths.h"
#include "plat/machine.h"

namespace plat {
namespace {

// Where each folder lives; "~" stands for the user's profile folder.
struct FolderEntry {
  int csidl;  // -1: a folder of the layout that no CSIDL names
  const char16_t* path;
};

const FolderEntry kFolders[] = {
    {CSIDL_WINDOWS, u"C:\\Windows"},
    {CSIDL_SYSTEM, u"C:\\Windows\\System32"},
    {CSIDL_SYSTEMX86, u"C:\\Windows\\SysWOW64"},
    {-1, u"C:\\Windows\\Temp"},
    {CSIDL_FONTS, u"C:\\Windows\\Fonts"},
    {CSIDL_PROGRAM_FILES, u"C:\\Program Files"},
    {CSIDL_PROGRAM_FILES_COMMON, u"C:\\Program Files\\Common Files"},
    {CSIDL_PROGRAM_FILESX86, u"C:\\Program Files (x86)"},
    {CSIDL_COMMON_APPDATA, u"C:\\ProgramData"},
    {CSIDL_COMMON_STARTMENU, u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
    {CSIDL_COMMON_PROGRAMS, u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
    {CSIDL_COMMON_STARTUP, u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {CSIDL_COMMON_TEMPLATES, u"C:\\ProgramData\\Microsoft\\Windows\\Templates"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, u"C:\\Users\\Public\\Desktop"},
    {CSIDL_COMMON_DOCUMENTS, u"C:\\Users\\Public\\Documents"},
    {CSIDL_PROFILE, u"~"},
    {CSIDL_DESKTOP, u"~\\Desktop"},
    {CSIDL_DESKTOPDIRECTORY, u"~\\Desktop"},
    {CSIDL_PERSONAL, u"~\\Documents"},
    {CSIDL_APPDATA, u"~\\AppData\\Roaming"},
    {CSIDL_LOCAL_APPDATA, u"~\\AppData\\Local"},
    {-1, u"~\\AppData\\Local\\Temp"},
    {CSIDL_TEMPLATES, u"~\\AppData\\Roaming\\Microsoft\\Windows\\Templates"},
    {CSIDL_STARTMENU, u"~\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
    {CSIDL_PROGRAMS, u"~\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
    {CSIDL_STARTUP, u"~\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
};

std::u16string Expand(const char16_t* path) {
  if (path[0] != u'~') return path;
  return u"C:\\Users\\" + UserName() + (path + 1);
}

// Creates a folder and those above it, reusing existing ones whatever their case.
bool MakeFolders(const std::u16string& winPath) {
  std::string linux;
  DWORD e;
  if (!ToLinuxPath(winPath, &linux, &e)) return false;
  std::error_code ec;
  std::filesystem::create_directories(linux, ec);
  return !ec;
}

const FolderEntry* FindFolder(int csidl) {
  for (const auto& f : kFolders)
    if (f.csidl == csidl) return &f;
  return nullptr;
}

bool IsFolder(const std::string& linux) {
  struct stat st;
  return stat(linux.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The shared part of the SHGetFolderPath family: S_OK, E_FAIL (missing) or
// E_INVALIDARG.
HRESULT FolderPath(int csidl, std::u16string* out) {
  const FolderEntry* f = FindFolder(csidl & ~CSIDL_FLAG_MASK);
  if (!f) return E_INVALIDARG;
  *out = Expand(f->path);
  if (csidl & CSIDL_FLAG_DONT_VERIFY) return S_OK;
  std::string linux;
  DWORD e;
  if (!ToLinuxPath(*out, &linux, &e)) return HRESULT_FROM_WIN32(e);
  if (IsFolder(linux)) return S_OK;
  if (!(csidl & CSIDL_FLAG_CREATE)) return E_FAIL;
  return MakeFolders(*out) ? S_OK : E_FAIL;
}

// Copies a folder's path into a MAX_PATH buffer of either width.
template <class Char, class Convert>
HRESULT FolderPathOut(int csidl, Char* path, Convert convert) {
  if (!path) return E_INVALIDARG;
  std::u16string out;
  HRESULT hr = FolderPath(csidl, &out);
  if (hr != S_OK) {
    path[0] = 0;
    return hr;
  }
  auto text = convert(out);
  if (text.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  memcpy(path, text.c_str(), (text.size() + 1) * sizeof(Char));
  return S_OK;
}

// The system programs of the layer ("cmd.exe", "rundll32.exe") lie in the
// system folders of every new machine. Each is a small start script there
// that runs the built program, so that a machine stays small and a copy of
// one is cheap.
#ifdef VX_SYSTEM_PROGRAM_DIR
void PlaceSystemPrograms(const std::string& root) {
  static const char* const kPrograms[][2] = {{"cmd.exe", "cmd"}, {"rundll32.exe", "rundll32"}};
  for (const char* folder : {"/c/Windows/System32/", "/c/Windows/SysWOW64/"}) {
    for (const auto& program : kPrograms) {
      std::string built = std::string(VX_SYSTEM_PROGRAM_DIR) + "/" + program[1];
      std::string target = root + folder + program[0];
      std::ofstream out(target, std::ios::trunc);
      out << "#!/bin/sh\nexec '" << built << "' \"$@\"\n";
      out.close();
      std::error_code ec;
      std::filesystem::permissions(target, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec, ec);
    }
  }
}
#else
void PlaceSystemPrograms(const std::string&) {}
#endif

std::recursive_mutex g_layoutLock;
std::string* g_layoutRoot = nullptr;  // the root whose layout exists

}  // namespace

std::u16string UserName() { return Utf16(MachineSetting("UserName", "User")); }

void EnsureMachineLayout() {
  std::lock_guard<std::recursive_mutex> g(g_layoutLock);
  const std::string& root = MachineRoot();
  if (g_layoutRoot && *g_layoutRoot == root) return;  // done, or being done by this thread
  if (!g_layoutRoot) g_layoutRoot = new std::string;
  *g_layoutRoot = root;
  std::error_code ec;
  std::filesystem::create_directories(root + "/c", ec);
  // A machine whose system folder is new gets the system programs.
  const bool fresh = !IsFolder(root + "/c/Windows/System32");
  for (const auto& f : kFolders) MakeFolders(Expand(f.path));
  if (fresh) PlaceSystemPrograms(root);
}

}  // namespace plat

extern "C" {

HRESULT WINAPI SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path) {
  return plat::FolderPathOut<WCHAR>(csidl, path, [](std::u16string s) { return s; });
}

// The ANSI form reports a missing folder with S_FALSE.
HRESULT WINAPI SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR path) {
  HRESULT hr = plat::FolderPathOut<CHAR>(csidl, path, [](std::u16string s) { return plat::Narrow(s); });
  return hr == E_FAIL ? S_FALSE : hr;
}

BOOL WINAPI SHGetSpecialFolderPathW(HWND hwnd, LPWSTR path, int csidl, BOOL create) {
  return SHGetFolderPathW(hwnd, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, SHGFP_TYPE_CURRENT, path) == S_OK;
}

BOOL WINAPI SHGetSpecialFolderPathA(HWND hwnd, LPSTR path, int csidl, BOOL create) {
  return SHGetFolderPathA(hwnd, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, SHGFP_TYPE_CURRENT, path) == S_OK;
}

}  // extern "C"
