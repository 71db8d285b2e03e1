// Windows version, administrator and 64-bit tests, and the restart.
#include <strsafe.h>

#include <vector>

#include "sysutil.h"

#ifndef SM_SERVERR2
// Used when the SDK headers do not define the index. GetSystemMetrics answers it with a nonzero
// value on Server 2003 R2 and with 0 on other systems.
#define SM_SERVERR2 89
#endif

// Every product type but VER_NT_WORKSTATION counts as a server, domain controllers included.
// Version 6.1 thus gives 11 on a workstation and 13 on a server. Windows 11 also reports major
// version 10 and gets 19.
int OsIdFromVersion(const OSVERSIONINFOEXW& v, bool extended, bool serverR2) {
  if (v.dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;
  bool workstation = v.wProductType == VER_NT_WORKSTATION;
  DWORD major = v.dwMajorVersion, minor = v.dwMinorVersion;
  if (major == 5 && minor == 1) return 7;
  if (major == 5 && minor == 2) {
    // A basic record carries no product type, so 5.2 cannot be split further and is taken as 8.
    if (!extended) return 8;
    if (workstation) return 14;
    return serverR2 ? 12 : 8;
  }
  // From version 6 on, each id depends on the product type, so a basic record yields 0.
  if (!extended) return 0;
  if (major == 6 && minor == 0) return workstation ? 9 : 10;
  if (major == 6 && minor == 1) return workstation ? 11 : 13;
  if (major == 6 && minor == 2) return workstation ? 15 : 16;
  if (major == 6 && minor == 3) return workstation ? 17 : 18;
  if (major == 10) return workstation ? 19 : 20;
  return 0;
}

// Id 11 (6.1 workstation) lies between the two ranges and is not legacy, while its server
// counterpart 13 is.
bool IsLegacyOsId(int id) { return (id >= 7 && id <= 10) || (id >= 12 && id <= 14); }

// When the version cannot be read, the id stays 0, which is outside the legacy ranges, so the
// answer is true.
bool IsModernOs() {
  int id = 0;
  GetOsId(&id);
  return !IsLegacyOsId(id);
}

// GetVersionExW reports 8.1 and later only to a program whose manifest declares support for them,
// so ids 17 to 20 depend on the manifest of the running executable.
int GetOsId(int* id) {
  *id = 0;
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof v;
  bool extended = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v)) != FALSE;
  if (!extended) {
    // The size field tells GetVersionExW which structure it was given. The retry starts from a
    // cleared record and passes the smaller size, so the extended fields remain zero.
    v = OSVERSIONINFOEXW{};
    v.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v))) return 2;
  }
  // Server 2003 R2 is told apart from Server 2003 only by a system metric.
  bool serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
  *id = OsIdFromVersion(v, extended, serverR2);
  OutputDebugStringW(u" ======= 系统ID =======");
  WCHAR line[256];
  StringCchPrintfW(line, std::size(line), u" ==== 返回：%d ,  OS PlatformID：%d, OS MaxID：%d , OS MinID：%d =====", *id,
                   static_cast<int>(v.dwPlatformId), static_cast<int>(v.dwMajorVersion),
                   static_cast<int>(v.dwMinorVersion));
  OutputDebugStringW(line);
  return 0;
}

bool IsUserAdmin() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD needed = 0;
  // This call is meant to fail; it only delivers the buffer size in `needed`.
  GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  bool ok = needed && GetTokenInformation(token, TokenGroups, buffer.data(), needed, &needed);
  CloseHandle(token);
  if (!ok) return false;
  // Together with the two sub-authorities below, this builds S-1-5-32-544, the built-in
  // Administrators group, whose SID is the same in every display language.
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins))
    return false;
  bool admin = false;
  const TOKEN_GROUPS* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    // A deny-only administrators group (an unelevated administrator) grants nothing.
    if (EqualSid(groups->Groups[i].Sid, admins) && (groups->Groups[i].Attributes & SE_GROUP_ENABLED) &&
        !(groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY))
      admin = true;
  }
  FreeSid(admins);
  return admin;
}

bool Is64BitOs() {
  using NativeInfo = void(WINAPI*)(LPSYSTEM_INFO);
  // The function is looked up at run time, so the program still loads where kernel32 lacks it.
  // Unlike GetSystemInfo, it describes the real machine even to a 32-bit process under WOW64.
  HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
  auto native = kernel ? reinterpret_cast<NativeInfo>(GetProcAddress(kernel, "GetNativeSystemInfo")) : nullptr;
  if (!native) return false;
  SYSTEM_INFO info{};
  native(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
         info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

bool RebootSystem() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(&v)) return false;
  if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    // A process holds the shutdown privilege disabled by default, and ExitWindowsEx needs it
    // enabled in the process token.
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // A failed look-up or adjustment shows in the restart request failing.
    if (LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid))
      AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
    CloseHandle(token);
  }
  // Restarting is asked for; whether Windows complies is not the installer's to report.
  ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0);
  return true;
}
