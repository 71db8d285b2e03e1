// The Windows environment of a process: seeded once from the machine's facts
// (and the VX_* variables of the Linux environment), then changed only by
// SetEnvironmentVariable. Names compare without regard to case.
#include <win/shell.h>

#include <mutex>
#include <vector>

#include "files_internal.h"
#include "plat/machine.h"

// Serves the Get, Set and Expand calls from one process-wide list of variables. The first use
// builds the list under g_envLock; ReseedEnvironment drops it, so the next use builds it afresh
// and earlier changes by SetEnvironmentVariable are gone. Reads copy the value out while the lock
// is held, and the ANSI forms convert their text and work on the same UTF-16 list.
extern char** environ;

namespace plat {
namespace {

struct Variable {
  std::u16string name, value;
};

// Not recursive: code that holds it must go through Env or FindLocked, since EnvironmentValue
// would lock it again.
std::mutex g_envLock;
std::vector<Variable>* g_env = nullptr;  // never destroyed: used during exit

// The caller holds g_envLock. The machine's facts are read under that lock too, so the functions
// that supply them must not ask for an environment variable.
std::vector<Variable>& Env() {
  if (g_env) return *g_env;
  g_env = new std::vector<Variable>;
  std::u16string user = UserName();
  const std::u16string drive = SystemDrive();
  const std::u16string windows = MachineFolder(CSIDL_WINDOWS);
  const std::u16string system = MachineFolder(CSIDL_SYSTEM);
  // HOMEPATH is this path without its drive: with "C:" and the user "User", "C:\Users\User" gives
  // "\Users\User". The cut relies on the profile lying on the system drive.
  const std::u16string profile = MachineFolder(CSIDL_PROFILE);
  const std::u16string programData = MachineFolder(CSIDL_COMMON_APPDATA);
  const std::u16string programFiles64 = MachineFolder(CSIDL_PROGRAM_FILES);
  const std::u16string programFiles86 = MachineFolder(CSIDL_PROGRAM_FILESX86);
  // A 32-bit Windows has one program folder and no 64-bit names; a 32-bit
  // program on a 64-bit Windows is told the machine's own architecture.
  const bool native64 = NativeIs64();
  const bool wow64 = InWow64();
  const std::u16string& programFiles = wow64 ? programFiles86 : programFiles64;
  std::u16string computer = Utf16(MachineSetting("ComputerName", "VXPC"));
  *g_env = {
      {u"ALLUSERSPROFILE", programData},
      {u"APPDATA", profile + u"\\AppData\\Roaming"},
      {u"CommonProgramFiles", programFiles + u"\\Common Files"},
      {u"COMPUTERNAME", computer},
      {u"ComSpec", windows + u"\\system32\\cmd.exe"},
      {u"HOMEDRIVE", drive},
      {u"HOMEPATH", profile.substr(drive.size())},
      {u"LOCALAPPDATA", profile + u"\\AppData\\Local"},
      {u"NUMBER_OF_PROCESSORS", u"4"},
      {u"OS", u"Windows_NT"},
      {u"Path", windows + u"\\system32;" + windows + u";" + system + u"\\Wbem"},
      {u"PATHEXT", u".COM;.EXE;.BAT;.CMD"},
      {u"PROCESSOR_ARCHITECTURE", sizeof(void*) == 8 ? u"AMD64" : u"x86"},
      {u"ProgramData", programData},
      {u"ProgramFiles", programFiles},
      {u"PUBLIC", drive + u"\\Users\\Public"},
      {u"SystemDrive", drive},
      {u"SystemRoot", windows},
      {u"TEMP", profile + u"\\AppData\\Local\\Temp"},
      {u"TMP", profile + u"\\AppData\\Local\\Temp"},
      {u"USERDOMAIN", computer},
      {u"USERNAME", user},
      {u"USERPROFILE", profile},
      {u"windir", windows},
  };
  if (wow64) g_env->push_back({u"PROCESSOR_ARCHITEW6432", u"AMD64"});
  if (native64) {
    g_env->push_back({u"ProgramFiles(x86)", programFiles86});
    g_env->push_back({u"ProgramW6432", programFiles64});
  }
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    size_t eq = kv.find('=');
    // The first "=" splits the entry, so "VX_A=b=c" gives the name "VX_A" and the value "b=c".
    if (kv.substr(0, 3) == "VX_" && eq != std::string_view::npos)
      g_env->push_back({Utf16(kv.substr(0, eq)), Utf16(kv.substr(eq + 1))});
  }
  return *g_env;
}

// The caller holds g_envLock. The result points into the vector, so it must not be used after the
// lock is released or the list grows or shrinks.
Variable* FindLocked(std::u16string_view name) {
  for (auto& v : Env())
    if (NameEquals(v.name, name)) return &v;
  return nullptr;
}

// With only B set, "%A%B%" first copies "%A", then reads "%B%" as a name and puts in its value.
// Inserted values are not scanned again, so a "%" inside one stays as it is. The lock is taken
// anew for each name, not for the whole text.
std::u16string ExpandText(std::u16string_view src) {
  std::u16string out;
  size_t i = 0;
  while (i < src.size()) {
    size_t open = src.find(u'%', i);
    // An unpaired "%" ends the scan; the append after the loop keeps the rest of the text.
    if (open == std::u16string_view::npos) break;
    size_t close = src.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    out.append(src.substr(i, open - i));
    std::u16string value;
    std::u16string_view name = src.substr(open + 1, close - open - 1);
    if (!name.empty() && EnvironmentValue(name, &value)) {
      out += value;
      i = close + 1;
    } else {
      // Unknown names stay as written; the closing "%" may open the next one.
      out.append(src.substr(open, close - open));
      i = close;
    }
  }
  out.append(src.substr(i));
  return out;
}

}  // namespace

// SetSystemDrive calls this after changing the drive, so that the next seeding takes its paths
// from the new one.
void ReseedEnvironment() {
  std::lock_guard<std::mutex> g(g_envLock);
  delete g_env;
  g_env = nullptr;
}

bool EnvironmentValue(std::u16string_view name, std::u16string* value) {
  std::lock_guard<std::mutex> g(g_envLock);
  Variable* v = FindLocked(name);
  if (!v) return false;
  *value = v->value;
  return true;
}

}  // namespace plat

extern "C" {

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  std::u16string value;
  if (!name || !plat::EnvironmentValue(name, &value)) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // Cleared so that a caller can tell a variable that was found from a missing one by the last
  // error, whatever length is returned.
  SetLastError(ERROR_SUCCESS);
  return plat::CopyOutW(value, buffer, size);
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  std::u16string value;
  if (!name || !plat::EnvironmentValue(plat::Wide(name), &value)) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  SetLastError(ERROR_SUCCESS);
  return plat::CopyOutA(plat::Narrow(value), buffer, size);
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  if (!name || !*name || std::u16string_view(name).find(u'=') != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Held over both search and change, so no other thread can add the same name in between.
  std::lock_guard<std::mutex> g(plat::g_envLock);
  auto& env = plat::Env();
  for (size_t i = 0; i < env.size(); ++i) {
    if (plat::NameEquals(env[i].name, name)) {
      // Only the value is replaced: setting "PATH" changes the entry still spelled "Path". A null
      // value removes the variable, while an empty string keeps it with no text.
      if (value)
        env[i].value = value;
      else
        env.erase(env.begin() + static_cast<std::ptrdiff_t>(i));
      return TRUE;
    }
  }
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return FALSE;
  }
  env.push_back({name, value});
  return TRUE;
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string v = plat::Wide(value);
  // Null has to stay null here, because it means removal; passing the empty v instead would set an
  // empty value.
  return SetEnvironmentVariableW(plat::Wide(name).c_str(), value ? v.c_str() : nullptr);
}

// The size needed with the terminator, whether or not the buffer holds it.
DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR src, LPWSTR dst, DWORD size) {
  if (!src) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string out = plat::ExpandText(src);
  plat::CopyOutW(out, dst, size);
  // "%SystemDrive%" with Windows on C: expands to "C:" and returns 3.
  return static_cast<DWORD>(out.size() + 1);
}

DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR src, LPSTR dst, DWORD size) {
  if (!src) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Converted before it is measured, so the returned size counts narrow characters, which can
  // differ from the UTF-16 count.
  std::string out = plat::Narrow(plat::ExpandText(plat::Wide(src)));
  plat::CopyOutA(out, dst, size);
  return static_cast<DWORD>(out.size() + 1);
}

}  // extern "C"
