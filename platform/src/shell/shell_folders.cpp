// The machine's folder layout and the shell's special folders. One table
// names every fixed folder of the machine, on the drive Windows is on; the
// layout creates them all when a machine root is first used, and
// SHGetFolderPath, the system folder calls, the environment and the registry's
// folder values answer from it.
#include <win/shell.h>

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "files_internal.h"
#include "kobject.h"
#include "paths.h"
#include "plat/machine.h"

namespace plat {
namespace {

// Where each folder lives: "\..." on the system drive, "~" for the user's
// profile folder.
struct FolderEntry {
  int csidl;  // -1: a folder of the layout that no CSIDL names
  const char16_t* path;
};

const FolderEntry kFolders[] = {
    {CSIDL_WINDOWS, u"\\Windows"},
    {CSIDL_SYSTEM, u"\\Windows\\System32"},
    {CSIDL_SYSTEMX86, u"\\Windows\\SysWOW64"},
    {-1, u"\\Windows\\Temp"},
    {CSIDL_FONTS, u"\\Windows\\Fonts"},
    {CSIDL_PROGRAM_FILES, u"\\Program Files"},
    {CSIDL_PROGRAM_FILES_COMMON, u"\\Program Files\\Common Files"},
    {CSIDL_PROGRAM_FILESX86, u"\\Program Files (x86)"},
    {CSIDL_COMMON_APPDATA, u"\\ProgramData"},
    {CSIDL_COMMON_STARTMENU, u"\\ProgramData\\Microsoft\\Windows\\Start Menu"},
    {CSIDL_COMMON_PROGRAMS, u"\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
    {CSIDL_COMMON_STARTUP, u"\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {CSIDL_COMMON_TEMPLATES, u"\\ProgramData\\Microsoft\\Windows\\Templates"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, u"\\Users\\Public\\Desktop"},
    {CSIDL_COMMON_DOCUMENTS, u"\\Users\\Public\\Documents"},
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

std::u16string Expand(const char16_t* path, const std::u16string& drive, const std::u16string& user) {
  if (path[0] != u'~') return drive + path;
  return drive + u"\\Users\\" + user + (path + 1);
}

// The user name is a machine setting: read only for the profile's folders.
std::u16string Expand(const char16_t* path) {
  return Expand(path, SystemDrive(), path[0] == u'~' ? UserName() : std::u16string());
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

// A 32-bit Windows has no separate folders for 32-bit programs: asked for
// them, it names its only system and program folders. A 64-bit Windows has
// both (SysWOW64, Program Files (x86)).
struct SameFolder {
  int csidl, on32BitWindows;
};
const SameFolder kOneFolderOn32BitWindows[] = {
    {CSIDL_SYSTEMX86, CSIDL_SYSTEM},
    {CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES},
};

// The folder `csidl` names on this machine's Windows. Only the folders of
// 32-bit programs depend on its word size, so only they read it.
int FolderOnThisWindows(int csidl) {
  for (const auto& same : kOneFolderOn32BitWindows)
    if (same.csidl == csidl) return NativeIs64() ? csidl : same.on32BitWindows;
  return csidl;
}

// Whether the folder exists on this machine's Windows in a place of its own.
bool FolderOfItsOwn(int csidl) { return FolderOnThisWindows(csidl) == csidl; }

const FolderEntry* FindFolder(int csidl) {
  csidl = FolderOnThisWindows(csidl);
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
void PlaceSystemPrograms(const std::vector<std::string>& folders) {
  static const char* const kPrograms[][2] = {{"cmd.exe", "cmd"}, {"rundll32.exe", "rundll32"}};
  for (const std::string& folder : folders) {
    for (const auto& program : kPrograms) {
      std::string built = std::string(VX_SYSTEM_PROGRAM_DIR) + "/" + program[1];
      std::string target = folder + "/" + program[0];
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
void PlaceSystemPrograms(const std::vector<std::string>&) {}
#endif

std::recursive_mutex g_layoutLock;
std::string* g_layoutRoot = nullptr;  // the root whose layout exists
// The machine it was made for: a root removed and set again under the same
// path is a new machine, whose layout is made again.
uint64_t g_layoutGeneration = 0;

// The Linux folder of a folder of the layout, by its path on the system drive.
std::string LayoutFolder(const std::string& root, const std::u16string& drive, const char* onDrive) {
  return root + "/" + static_cast<char>(tolower(static_cast<unsigned char>(drive[0]))) + onDrive;
}

}  // namespace

std::u16string UserName() { return Utf16(MachineSetting("UserName", "User")); }

std::u16string SystemDrive() {
  std::string v = MachineSetting("SystemDrive", "C:");
  unsigned char letter = v.empty() ? 'C' : static_cast<unsigned char>(toupper(static_cast<unsigned char>(v[0])));
  // Anything but a drive letter, alone or with its colon, leaves Windows on C:.
  if (letter < 'A' || letter > 'Z' || v.size() > 2 || (v.size() == 2 && v[1] != ':')) letter = 'C';
  return std::u16string{static_cast<char16_t>(letter), u':'};
}

std::u16string MachineFolder(int csidl) {
  const FolderEntry* f = FindFolder(csidl);
  return f ? Expand(f->path) : std::u16string();
}

void EnsureMachineLayout() {
  std::lock_guard<std::recursive_mutex> g(g_layoutLock);
  const std::string& root = MachineRoot();
  const uint64_t generation = MachineRootGeneration();
  // Done, or being done by this thread.
  if (g_layoutRoot && *g_layoutRoot == root && g_layoutGeneration == generation) return;
  if (!g_layoutRoot) g_layoutRoot = new std::string;
  *g_layoutRoot = root;
  g_layoutGeneration = generation;
  const std::u16string drive = SystemDrive();
  const std::u16string user = UserName();
  std::error_code ec;
  // Drive C: is always there, whichever drive Windows is on.
  std::filesystem::create_directories(root + "/c", ec);
  std::filesystem::create_directories(LayoutFolder(root, drive, ""), ec);
  // A system folder that is new gets the system programs: a 64-bit Windows
  // has them in its 32-bit system folder too.
  std::vector<std::string> programFolders = {LayoutFolder(root, drive, "/Windows/System32")};
  if (FolderOfItsOwn(CSIDL_SYSTEMX86)) programFolders.push_back(LayoutFolder(root, drive, "/Windows/SysWOW64"));
  std::vector<std::string> fresh;
  for (const std::string& folder : programFolders)
    if (!IsFolder(folder)) fresh.push_back(folder);
  for (const auto& f : kFolders)
    if (f.csidl < 0 || FolderOfItsOwn(f.csidl)) MakeFolders(Expand(f.path, drive, user));
  PlaceSystemPrograms(fresh);
}

void LayMachineAgain() {
  {
    std::lock_guard<std::recursive_mutex> g(g_layoutLock);
    if (g_layoutRoot) g_layoutRoot->clear();
  }
  EnsureMachineLayout();
}

void SetSystemDrive(WCHAR letter) {
  const char drive[] = {static_cast<char>(letter), ':', 0};
  SetMachineSetting("SystemDrive", drive);
  LayMachineAgain();
  ReseedEnvironment();
  RefreshRegistryFolderValues();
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
