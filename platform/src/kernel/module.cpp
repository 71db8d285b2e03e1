// Modules over the dynamic loader. A module is a file of the machine root
// under its Windows name: a Linux shared library (our built DLL copied there)
// is opened with dlopen; any other file, and any file loaded as a data file,
// is read into memory for the resource code. The system's own DLL names bind
// to the platform library itself, so GetProcAddress on "kernel32.dll" finds
// the layer's exports.
#include <dlfcn.h>
#include <link.h>
#include <plat/machine.h>
#include <plat/process.h>
#include <windows.h>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>


#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <mutex>

#include "file_identity.h"
#include "files_internal.h"
#include "gdi_image.h"
#include "files_share.h"
#include "module_internal.h"
#include "paths.h"
#include "process_internal.h"

namespace plat {
namespace {

enum class ModuleKind { Program, System, Code, Data };

struct Module {
  Module(ModuleKind kind, std::u16string windowsPath, std::string linuxPath, void* dl = nullptr)
      : kind(kind), windowsPath(std::move(windowsPath)), linuxPath(std::move(linuxPath)), dl(dl) {}
  ModuleKind kind;
  std::u16string windowsPath;  // empty for the program: its path is read when asked
  std::string linuxPath;
  void* dl = nullptr;
  std::vector<unsigned char> bytes;
  int refs = 1;
  bool resourcesRead = false;
  std::shared_ptr<void> resources;
  // The module's file is in use while it is loaded: it cannot be deleted.
  ShareLock image;
  // The file it was loaded from, held open so that its inode stays its own.
  int file = -1;
  FileIdentity identity;
  // The root folder of the machine it was loaded on, held open likewise.
  std::string machinePath;
  int machine = -1;
  FileIdentity machineIdentity;

  ~Module() {
    if (file >= 0) close(file);
    if (machine >= 0) close(machine);
  }
  void LockImage() {
    if (linuxPath.empty()) return;
    file = open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
    identity = FileIdentity::Of(file);
    if (identity.known) image.AcquireImage(identity.device, identity.inode);
    machinePath = MachineRoot();
    machine = open(machinePath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    machineIdentity = FileIdentity::Of(machine);
  }
  // Whether its path still names the file it was loaded from. A machine
  // removed and made afresh at the same root in this process has new files
  // under the same names: those are other modules.
  bool StillAtItsPath() const { return identity.StillAt(linuxPath); }
  // Whether the machine it was loaded on is still there. Its file may have
  // been renamed, and another file put at its path, while it stayed loaded:
  // it keeps the name and path it was loaded by, as long as its machine was
  // not removed (its root is gone, or is a new machine's).
  bool MachineStillThere() const { return machineIdentity.StillAt(machinePath); }
};

constexpr const char16_t* kSystemModules[] = {
    u"kernel32.dll", u"user32.dll",   u"advapi32.dll", u"spoolss.dll",  u"winspool.drv", u"setupapi.dll",
    u"shell32.dll",  u"ws2_32.dll",   u"iphlpapi.dll", u"wlanapi.dll",  u"wininet.dll",  u"gdiplus.dll",
    u"ntdll.dll",    u"version.dll",  u"shlwapi.dll",  u"ole32.dll",    u"comctl32.dll", u"newdev.dll",
    u"cfgmgr32.dll", u"hhctrl.ocx",   u"sensapi.dll",  u"gdi32.dll",    u"oleaut32.dll", u"comdlg32.dll",
    u"compstui.dll",
};

struct Table {
  std::recursive_mutex lock;  // DllMain may call back into the module functions
  std::vector<Module*> modules;  // load order; the program first
  // The handles of the modules freed last, until reused: a call through one
  // is journalled. A ring of fixed size, so that a process that loads and
  // frees modules keeps nothing of the modules it freed.
  std::array<HMODULE, 64> freed{};
  size_t nextFreed = 0;
  ResourceModuleLoader loader;

  bool WasFreed(HMODULE h) const { return h && std::find(freed.begin(), freed.end(), h) != freed.end(); }
  void Forget(HMODULE h) { std::replace(freed.begin(), freed.end(), h, HMODULE{}); }
  void Freed(HMODULE h) {
    freed[nextFreed] = h;
    nextFreed = (nextFreed + 1) % freed.size();
  }
};

Table& T() {
  static Table* t = new Table;
  return *t;
}

HMODULE HandleOf(Module* m) { return reinterpret_cast<HMODULE>(m); }

bool SameName(std::u16string_view a, std::u16string_view b) { return NameEquals(a, b); }

// A module name without an extension means a ".dll"; a trailing period means none.
std::u16string WithDllExtension(std::u16string name) {
  std::u16string base = PathBaseName(name);
  if (!base.empty() && base.back() == u'.') {
    name.pop_back();
    return name;
  }
  if (base.find(u'.') == std::u16string::npos) name += u".dll";
  return name;
}

std::u16string SystemDirectory() { return SystemFolderPath(CSIDL_SYSTEM); }

// The system module a name stands for: a bare system name, or one in System32.
const char16_t* SystemModuleName(const std::u16string& name) {
  std::u16string base = PathBaseName(name);
  for (const char16_t* s : kSystemModules) {
    if (!SameName(base, s)) continue;
    if (base.size() == name.size()) return s;
    std::u16string full;
    DWORD error;
    if (FullWindowsPath(name, &full, &error) && SameName(PathFolder(full), SystemDirectory())) return s;
  }
  return nullptr;
}

void* PlatformLibrary() {
  static void* handle = [] {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&GetProcAddress), &info) || !info.dli_fname) return RTLD_DEFAULT;
    void* h = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    return h ? h : RTLD_DEFAULT;
  }();
  return handle;
}

// dlsym searches a library's dependencies too; a Windows module exports only
// its own functions.
void* OwnSymbol(void* dl, const char* name) {
  if (dl == RTLD_DEFAULT) return dlsym(dl, name);
  void* sym = dlsym(dl, name);
  if (!sym) return nullptr;
  struct link_map* map = nullptr;
  Dl_info info;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(sym, &info) || !info.dli_fname) return nullptr;
  return strcmp(info.dli_fname, map->l_name) == 0 ? sym : nullptr;
}

Module* Find(HMODULE h) {
  for (Module* m : T().modules)
    if (HandleOf(m) == h) return m;
  return nullptr;
}

// A module of a call, or null with ERROR_MOD_NOT_FOUND; a handle of a module
// freed before is a program fault worth seeing, so it is journalled.
Module* FindFor(HMODULE h, const char* call, std::string_view what = {}) {
  if (Module* m = Find(h)) return m;
  if (T().WasFreed(h))
    JournalAdd("module", std::string(call) + " through a freed module" + (what.empty() ? "" : ": ") + std::string(what));
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

void Added(Module* m) {
  T().Forget(HandleOf(m));
  T().modules.push_back(m);
}

Module* ProgramModuleLocked() {
  Table& t = T();
  for (Module* m : t.modules)
    if (m->kind == ModuleKind::Program) return m;
  auto* m = new Module(ModuleKind::Program, {}, {}, dlopen(nullptr, RTLD_NOW));
  t.modules.insert(t.modules.begin(), m);
  return m;
}

Module* SystemModuleLocked(const char16_t* name) {
  Table& t = T();
  std::u16string path = SystemDirectory() + u"\\" + name;
  for (Module* m : t.modules)
    if (m->kind == ModuleKind::System && SameName(m->windowsPath, path)) return m;
  auto* m = new Module(ModuleKind::System, path, {}, PlatformLibrary());
  t.modules.push_back(m);
  return m;
}

// The module file for a name: a path is taken as it is; a bare name is looked
// for in the program's folder, System32, then the current folder.
bool LocateModule(const std::u16string& name, std::u16string* winPath, std::string* linuxPath) {
  std::vector<std::u16string> candidates;
  if (name.find_first_of(u"\\/:") != std::u16string::npos) {
    candidates.push_back(name);
  } else {
    candidates.push_back(PathFolder(ProgramImagePath()) + u"\\" + name);
    candidates.push_back(SystemDirectory() + u"\\" + name);
    candidates.push_back(name);
  }
  *winPath = FirstExistingFile(candidates, linuxPath);
  return !winPath->empty();
}

bool IsSharedLibrary(const std::string& linuxPath) {
  std::ifstream in(linuxPath, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in.gcount() == 4 && memcmp(magic, "\x7f" "ELF", 4) == 0;
}

using DllMainProc = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

BOOL CallDllMain(Module* m, DWORD reason) {
  auto entry = reinterpret_cast<DllMainProc>(OwnSymbol(m->dl, "DllMain"));
  return entry ? entry(reinterpret_cast<HINSTANCE>(m), reason, nullptr) : TRUE;
}

HMODULE LoadModule(const std::u16string& requested, DWORD flags) {
  if (requested.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string name = WithDllExtension(requested);
  Table& t = T();
  std::lock_guard<std::recursive_mutex> g(t.lock);
  bool asData = (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                          LOAD_LIBRARY_AS_IMAGE_RESOURCE)) != 0;
  if (const char16_t* system = SystemModuleName(name); system && !asData) {
    if (SystemModuleHidden(Utf8(system))) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    return HandleOf(SystemModuleLocked(system));
  }

  std::u16string winPath;
  std::string linuxPath;
  if (!LocateModule(name, &winPath, &linuxPath)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (!asData && !IsSharedLibrary(linuxPath)) asData = true;  // a resource file of our own format
  ModuleKind kind = asData ? ModuleKind::Data : ModuleKind::Code;
  for (Module* m : t.modules) {
    if (m->kind == kind && m->linuxPath == linuxPath && m->StillAtItsPath()) {
      ++m->refs;
      return HandleOf(m);
    }
  }

  auto* m = new Module(kind, winPath, linuxPath);
  if (asData) {
    if (!plat::img::ReadWholeFile(linuxPath, &m->bytes)) {
      delete m;
      SetLastError(ERROR_READ_FAULT);
      return nullptr;
    }
    m->LockImage();
    Added(m);
    return HandleOf(m);
  }
  // A library whose file was replaced under its name while it stayed
  // mapped is given again by the dynamic loader, which knows libraries by
  // their names: the module is then one more load of it.
  m->dl = dlopen(linuxPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m->dl) {
    if (getenv(kDebugToStderrVariable)) fprintf(stderr, "LoadLibrary: %s\n", dlerror());
    delete m;
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  m->LockImage();
  Added(m);
  if (!CallDllMain(m, DLL_PROCESS_ATTACH)) {
    CallDllMain(m, DLL_PROCESS_DETACH);
    t.modules.erase(std::find(t.modules.begin(), t.modules.end(), m));
    dlclose(m->dl);
    delete m;
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  return HandleOf(m);
}

std::string LowerDllName(std::string_view name) {
  std::string out;
  for (char c : name) out += static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (out.find('.') == std::string::npos) out += ".dll";
  return out;
}

}  // namespace

HMODULE LoadModuleForPlatform(const std::u16string& name, DWORD flags) { return LoadModule(name, flags); }

bool SystemModuleHidden(std::string_view dll, std::string_view exportName) {
  std::string list = MachineSetting("MissingModules");
  if (list.empty()) return false;
  // A full path names its file.
  if (size_t slash = dll.find_last_of("\\/"); slash != std::string_view::npos) dll.remove_prefix(slash + 1);
  std::string module = LowerDllName(dll);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string_view item = std::string_view(list).substr(start, end - start);
    start = end + 1;
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    size_t bang = item.find('!');
    if (LowerDllName(item.substr(0, bang)) != module) continue;
    if (bang == std::string_view::npos) return true;
    std::string_view name = item.substr(bang + 1);
    if (!exportName.empty() && name.size() == exportName.size() &&
        strncasecmp(name.data(), exportName.data(), name.size()) == 0)
      return true;
  }
  return false;
}

std::vector<HMODULE> LoadedModules() {
  std::lock_guard<std::recursive_mutex> g(T().lock);
  ProgramModuleLocked();
  std::vector<HMODULE> out;
  for (Module* m : T().modules)
    if (m->kind != ModuleKind::Data) out.push_back(HandleOf(m));
  return out;
}

bool ModuleImage(HMODULE module, const void** data, size_t* size) {
  std::lock_guard<std::recursive_mutex> g(T().lock);
  Module* m = Find(module);
  if (!m || m->kind != ModuleKind::Data) return false;
  *data = m->bytes.data();
  *size = m->bytes.size();
  return true;
}

std::string ModuleLinuxPath(HMODULE module) {
  std::lock_guard<std::recursive_mutex> g(T().lock);
  Module* m = Find(module);
  return m ? m->linuxPath : std::string();
}

void SetResourceModuleLoader(ResourceModuleLoader loader) {
  std::lock_guard<std::recursive_mutex> g(T().lock);
  T().loader = std::move(loader);
}

std::shared_ptr<void> ModuleResources(HMODULE module, const ResourceModuleLoader& fallback) {
  std::lock_guard<std::recursive_mutex> g(T().lock);
  Module* m = module ? Find(module) : ProgramModuleLocked();
  if (!m) return nullptr;
  const ResourceModuleLoader& read = T().loader ? T().loader : fallback;
  if (!m->resourcesRead && read) {
    m->resourcesRead = true;
    bool data = m->kind == ModuleKind::Data;
    m->resources = read(HandleOf(m), m->linuxPath, data ? m->bytes.data() : nullptr, data ? m->bytes.size() : 0);
  }
  return m->resources;
}

}  // namespace plat

extern "C" {

HMODULE WINAPI LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
  if (!name || file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  plat::JournalInActCtx("LoadLibraryExW", plat::Utf8(name));
  return plat::LoadModule(name, flags);
}

HMODULE WINAPI LoadLibraryW(LPCWSTR name) { return LoadLibraryExW(name, nullptr, 0); }

HMODULE WINAPI LoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags) {
  if (!name) return LoadLibraryExW(nullptr, file, flags);
  std::u16string wide = plat::Utf16(name);
  return LoadLibraryExW(wide.c_str(), file, flags);
}

HMODULE WINAPI LoadLibraryA(LPCSTR name) { return LoadLibraryExA(name, nullptr, 0); }

BOOL WINAPI FreeLibrary(HMODULE module) {
  plat::Table& t = plat::T();
  std::lock_guard<std::recursive_mutex> g(t.lock);
  plat::Module* m = plat::FindFor(module, "FreeLibrary");
  if (!m) return FALSE;
  if (m->kind == plat::ModuleKind::Program || m->kind == plat::ModuleKind::System) return TRUE;  // never unloaded
  if (--m->refs > 0) return TRUE;
  if (m->kind == plat::ModuleKind::Code) plat::CallDllMain(m, DLL_PROCESS_DETACH);
  t.modules.erase(std::find(t.modules.begin(), t.modules.end(), m));
  t.Freed(module);
  if (m->dl) dlclose(m->dl);
  delete m;
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
  plat::Table& t = plat::T();
  std::lock_guard<std::recursive_mutex> g(t.lock);
  plat::Module* m = module ? plat::FindFor(module, "GetProcAddress", name && !IS_INTRESOURCE(name) ? name : "")
                          : plat::ProgramModuleLocked();
  if (!m) return nullptr;
  // Ordinals are not kept by the dynamic loader.
  if (!name || IS_INTRESOURCE(name) || m->kind == plat::ModuleKind::Data) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (m->kind == plat::ModuleKind::System &&
      (!plat::SystemModuleExports(plat::PathBaseName(m->windowsPath), name) ||
       plat::SystemModuleHidden(plat::Utf8(plat::PathBaseName(m->windowsPath)), name))) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* sym = m->kind == plat::ModuleKind::Program ? dlsym(m->dl, name) : plat::OwnSymbol(m->dl, name);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR name) {
  plat::Table& t = plat::T();
  std::lock_guard<std::recursive_mutex> g(t.lock);
  if (!name) return plat::HandleOf(plat::ProgramModuleLocked());
  std::u16string wanted = plat::WithDllExtension(name);
  if (const char16_t* system = plat::SystemModuleName(wanted)) {
    if (plat::SystemModuleHidden(plat::Utf8(system))) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    return plat::HandleOf(plat::SystemModuleLocked(system));
  }
  bool byPath = wanted.find_first_of(u"\\/:") != std::u16string::npos;
  std::u16string full;
  DWORD error;
  if (byPath && !plat::FullWindowsPath(wanted, &full, &error)) full = wanted;
  // A loaded module is found under the name and path it was loaded by. One
  // whose file is still there comes first: after a loaded module's file was
  // renamed away and a new file put at its path and loaded, the path names
  // the new one.
  plat::Module* renamed = nullptr;
  for (plat::Module* m : t.modules) {
    if (m->kind != plat::ModuleKind::Code) continue;
    if (!(byPath ? plat::SameName(m->windowsPath, full) : plat::SameName(plat::PathBaseName(m->windowsPath), wanted)))
      continue;
    if (m->StillAtItsPath()) return plat::HandleOf(m);
    if (!renamed && m->MachineStillThere()) renamed = m;
  }
  if (renamed) return plat::HandleOf(renamed);
  // The program itself, by its file name.
  std::u16string image = plat::ProgramImagePath();
  if (byPath ? plat::SameName(image, full) : plat::SameName(plat::PathBaseName(image), wanted))
    return plat::HandleOf(plat::ProgramModuleLocked());
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (!name) return GetModuleHandleW(nullptr);
  std::u16string wide = plat::Utf16(name);
  return GetModuleHandleW(wide.c_str());
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  std::u16string path;
  {
    plat::Table& t = plat::T();
    std::lock_guard<std::recursive_mutex> g(t.lock);
    plat::Module* m = module ? plat::FindFor(module, "GetModuleFileNameW") : plat::ProgramModuleLocked();
    if (!m) return 0;
    path = m->kind == plat::ModuleKind::Program ? plat::ProgramImagePath() : m->windowsPath;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    // Truncated and terminated; the full size signals it.
    memcpy(buffer, path.data(), (size - 1) * sizeof(WCHAR));
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  WCHAR wide[32768];
  DWORD n = GetModuleFileNameW(module, wide, 32768);
  if (!n) return 0;
  std::string narrow = plat::Utf8(std::u16string_view(wide, n));
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (narrow.size() >= size) {
    memcpy(buffer, narrow.data(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(buffer, narrow.c_str(), narrow.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(narrow.size());
}

}  // extern "C"
