// Access tokens of the machine's interactive user, security identifiers,
// privileges and the journalled shutdown request.
#include <plat/machine.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "kobject.h"

namespace plat {
namespace {

// Only the exact text "1" counts as on; a value such as "true" or "yes" reads as off.
bool SettingOn(const char* key) { return MachineSetting(key, "1") == "1"; }

// Only the low half of the LUID is kept; the calls below supply or require a high half of 0.
struct Privilege {
  const WCHAR* name;
  DWORD luid;
};

// The locally unique identifiers Windows gives these privileges.
constexpr Privilege kPrivileges[] = {
    {u"SeTakeOwnershipPrivilege", 9}, {u"SeLoadDriverPrivilege", 10}, {u"SeBackupPrivilege", 17},
    {u"SeRestorePrivilege", 18},      {u"SeShutdownPrivilege", 19},   {u"SeDebugPrivilege", 20},
    {u"SeChangeNotifyPrivilege", 23},
};
// Must agree with the SeShutdownPrivilege row above, because ExitWindowsEx looks for this number
// among the enabled privileges.
constexpr DWORD kShutdownLuid = 19;
constexpr DWORD kChangeNotifyLuid = 23;

// A LUID outside the table gives "?" instead of null, so the result can go into journal text
// without a check.
const WCHAR* PrivilegeName(DWORD luid) {
  for (const Privilege& p : kPrivileges)
    if (p.luid == luid) return p.name;
  return u"?";
}

// Privileges the user's token holds: every user may shut down a workstation
// and pass traverse checks; administrators hold the rest as well.
bool TokenHolds(DWORD luid) {
  if (luid == kShutdownLuid || luid == kChangeNotifyLuid) return true;
  // Both settings are needed: with UserIsAdmin on and Elevated off, the token holds just 19 and 23
  // of the table's privileges.
  return SettingOn("UserIsAdmin") && SettingOn("Elevated");
}

// The privileges enabled in this process's token (one token per process).
std::mutex g_privilegeLock;
// Callers hold g_privilegeLock for as long as they use the returned reference. The set is never
// deleted, so it stays usable while other static objects are destroyed at exit. Shutdown starts
// out held but not enabled, so a program must call AdjustTokenPrivileges before ExitWindowsEx lets
// it shut down.
std::set<DWORD>& EnabledPrivileges() {
  static std::set<DWORD>* enabled = new std::set<DWORD>{kChangeNotifyLuid};
  return *enabled;
}

// A handle carries nothing but its granted access. Groups are worked out from the settings and
// enabled privileges are shared by the process, so a change made through one handle shows through
// the others.
class TokenObject : public KObject {
 public:
  explicit TokenObject(DWORD access) : access_(access) {}
  KType Type() const override { return KType::Token; }
  DWORD access() const { return access_; }

 private:
  DWORD access_;
};

// A SID of the NT or world authority with up to two sub-authorities.
struct SidBytes {
  // A SID takes 8 header bytes and 4 for each sub-authority, so the longest one built here uses 16
  // of the 20.
  BYTE bytes[12 + 4 * 2];
};

// The copy has no bound check: `subs` may hold at most three values, or it would run past the
// array. MakeSid(5, {32, 545}) sets the count to 2 and the authority to 5, and puts 32 at offset 8
// and 545 at offset 12.
SidBytes MakeSid(BYTE authority, std::initializer_list<DWORD> subs) {
  SidBytes s{};
  s.bytes[0] = SID_REVISION;
  s.bytes[1] = static_cast<BYTE>(subs.size());
  // The authority is a six-byte big-endian number in bytes 2 to 7, so a value below 256 goes in
  // the last of them.
  s.bytes[7] = authority;
  size_t at = 8;
  for (DWORD sub : subs) {
    memcpy(s.bytes + at, &sub, 4);
    at += 4;
  }
  return s;
}

struct TokenGroup {
  SidBytes sid;
  DWORD attributes;
};

// Built afresh from the settings on each call, so a changed setting shows in the next query even
// on a token already open.
std::vector<TokenGroup> UserGroups() {
  constexpr DWORD kOn = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
  std::vector<TokenGroup> groups = {
      {MakeSid(1, {SECURITY_WORLD_RID}), kOn},
      {MakeSid(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}), kOn},
      {MakeSid(5, {SECURITY_INTERACTIVE_RID}), kOn},
      {MakeSid(5, {SECURITY_AUTHENTICATED_USER_RID}), kOn},
  };
  if (SettingOn("UserIsAdmin")) {
    // Without elevation the administrators group only ever denies access.
    DWORD attributes = SettingOn("Elevated") ? (kOn | SE_GROUP_OWNER) : SE_GROUP_USE_FOR_DENY_ONLY;
    groups.insert(groups.begin() + 1, {MakeSid(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}), attributes});
  }
  return groups;
}

// Reads the count byte unchecked, so the SID must be valid already. Two sub-authorities give 8 + 4
// * 2 = 16.
DWORD SidLength(const void* sid) { return 8 + 4 * static_cast<const BYTE*>(sid)[1]; }

// Looks at the revision and count only; that the memory really reaches as far as the count says is
// up to the caller.
bool ValidSid(const void* sid) {
  if (!sid) return false;
  const BYTE* b = static_cast<const BYTE*>(sid);
  return b[0] == SID_REVISION && b[1] <= SID_MAX_SUB_AUTHORITIES;
}

std::shared_ptr<TokenObject> LookupToken(HANDLE h, DWORD need) {
  auto token = LookupAs<TokenObject>(h, KType::Token);
  if (!token) return nullptr;
  // All the bits in `need` must have been granted when the token was opened; having some of them
  // is not enough.
  if ((token->access() & need) != need) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return token;
}

// Copies `bytes` out under the size protocol.
BOOL SizedCopyOut(const std::vector<BYTE>& bytes, LPVOID out, DWORD length, PDWORD returned) {
  // The size is reported before the buffer is checked, so a first call with a null buffer fails
  // but learns how much to allocate.
  if (returned) *returned = static_cast<DWORD>(bytes.size());
  if (!out || length < bytes.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(out, bytes.data(), bytes.size());
  return TRUE;
}

// TOKEN_GROUPS with its SIDs after the array; the pointers point into `out`.
std::vector<BYTE> GroupsRecord(BYTE* base) {
  std::vector<TokenGroup> groups = UserGroups();
  // offsetof is used because sizeof(TOKEN_GROUPS) already includes one array entry, which would be
  // counted twice.
  size_t header = offsetof(TOKEN_GROUPS, Groups) + groups.size() * sizeof(SID_AND_ATTRIBUTES);
  size_t total = header;
  for (const TokenGroup& g : groups) total += SidLength(g.sid.bytes);
  std::vector<BYTE> bytes(total);
  TOKEN_GROUPS* record = reinterpret_cast<TOKEN_GROUPS*>(bytes.data());
  record->GroupCount = static_cast<DWORD>(groups.size());
  size_t at = header;
  SID_AND_ATTRIBUTES* entries = record->Groups;
  for (size_t i = 0; i < groups.size(); ++i) {
    DWORD len = SidLength(groups[i].sid.bytes);
    memcpy(bytes.data() + at, groups[i].sid.bytes, len);
    // The record is built in a local vector but will live in the caller's buffer, so pointers are
    // based on that buffer. In a 64-bit build with five groups the header is 8 + 5 * 16 = 88
    // bytes: the first SID sits at base + 88 and, being 12 bytes long, puts the second at base +
    // 100.
    entries[i].Sid = base ? base + at : nullptr;
    entries[i].Attributes = groups[i].attributes;
    at += len;
  }
  return bytes;
}

}  // namespace
}  // namespace plat

using namespace plat;

extern "C" {

BOOL WINAPI OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) {
  if (!token) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The handle is compared by value: only what GetCurrentProcess returns is accepted.
  if (process != GetCurrentProcess()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (access & 0x10000000u) access = TOKEN_ALL_ACCESS;  // GENERIC_ALL
  *token = InsertHandle(std::make_shared<TokenObject>(access));
  return TRUE;
}

BOOL WINAPI GetTokenInformation(HANDLE h, TOKEN_INFORMATION_CLASS cls, LPVOID out, DWORD length, PDWORD returned) {
  if (!LookupToken(h, TOKEN_QUERY)) return FALSE;
  switch (cls) {
    case TokenGroups:
      // `out` may be null or too small here: GroupsRecord only calculates addresses from it, and
      // SizedCopyOut checks the length before writing.
      return SizedCopyOut(GroupsRecord(static_cast<BYTE*>(out)), out, length, returned);
    case TokenElevation: {
      TOKEN_ELEVATION e{SettingOn("UserIsAdmin") && SettingOn("Elevated") ? 1u : 0u};
      std::vector<BYTE> bytes(sizeof e);
      memcpy(bytes.data(), &e, sizeof e);
      return SizedCopyOut(bytes, out, length, returned);
    }
    case TokenElevationType: {
      DWORD type = !SettingOn("UserIsAdmin") ? TokenElevationTypeDefault
                   : SettingOn("Elevated")   ? TokenElevationTypeFull
                                             : TokenElevationTypeLimited;
      std::vector<BYTE> bytes(sizeof type);
      memcpy(bytes.data(), &type, sizeof type);
      return SizedCopyOut(bytes, out, length, returned);
    }
    case TokenPrivileges: {
      std::vector<DWORD> held;
      for (const Privilege& p : kPrivileges)
        if (TokenHolds(p.luid)) held.push_back(p.luid);
      std::vector<BYTE> bytes(offsetof(TOKEN_PRIVILEGES, Privileges) + held.size() * sizeof(LUID_AND_ATTRIBUTES));
      TOKEN_PRIVILEGES* record = reinterpret_cast<TOKEN_PRIVILEGES*>(bytes.data());
      record->PrivilegeCount = static_cast<DWORD>(held.size());
      // Held until the copy is done, so the list shows one consistent state even if another thread
      // is adjusting privileges.
      std::lock_guard<std::mutex> g(g_privilegeLock);
      for (size_t i = 0; i < held.size(); ++i) {
        record->Privileges[i].Luid = LUID{held[i], 0};
        record->Privileges[i].Attributes = EnabledPrivileges().count(held[i]) ? SE_PRIVILEGE_ENABLED : 0;
      }
      return SizedCopyOut(bytes, out, length, returned);
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL WINAPI CheckTokenMembership(HANDLE h, PSID sid, PBOOL member) {
  if (!member || !ValidSid(sid)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null handle skips the access check and asks about the same groups, which do not depend on
  // the handle.
  if (h && !LookupToken(h, TOKEN_QUERY)) return FALSE;
  *member = FALSE;
  for (const TokenGroup& g : UserGroups()) {
    // For an administrator without elevation the administrators group is present but deny-only, so
    // the answer is FALSE while the call itself succeeds.
    if (EqualSid(const_cast<BYTE*>(g.sid.bytes), sid) && (g.attributes & SE_GROUP_ENABLED) &&
        !(g.attributes & SE_GROUP_USE_FOR_DENY_ONLY))
      *member = TRUE;
  }
  return TRUE;
}

BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0, DWORD s1, DWORD s2,
                                     DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid) {
  if (!authority || !sid || count == 0 || count > 8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD subs[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
  // Must come from the C heap because FreeSid releases it with free. Only the first `count`
  // sub-authorities are stored; later arguments are ignored.
  BYTE* bytes = static_cast<BYTE*>(calloc(1, 8 + 4 * count));
  if (!bytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  bytes[0] = SID_REVISION;
  bytes[1] = count;
  memcpy(bytes + 2, authority->Value, 6);
  memcpy(bytes + 8, subs, 4u * count);
  *sid = bytes;
  return TRUE;
}

PVOID WINAPI FreeSid(PSID sid) {
  free(sid);
  return nullptr;
}

BOOL WINAPI IsValidSid(PSID sid) { return ValidSid(sid) ? TRUE : FALSE; }

DWORD WINAPI GetLengthSid(PSID sid) { return ValidSid(sid) ? SidLength(sid) : 0; }

BOOL WINAPI EqualSid(PSID a, PSID b) {
  if (!ValidSid(a) || !ValidSid(b)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD la = SidLength(a);
  // Lengths are compared first, so memcmp never reads beyond the shorter SID.
  return la == SidLength(b) && memcmp(a, b, la) == 0 ? TRUE : FALSE;
}

BOOL WINAPI LookupPrivilegeValueW(LPCWSTR, LPCWSTR name, PLUID luid) {
  if (!name || !luid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const Privilege& p : kPrivileges) {
    if (_wcsicmp(p.name, name) == 0) {
      *luid = LUID{p.luid, 0};
      return TRUE;
    }
  }
  SetLastError(ERROR_NO_SUCH_PRIVILEGE);
  return FALSE;
}

BOOL WINAPI AdjustTokenPrivileges(HANDLE h, BOOL disableAll, PTOKEN_PRIVILEGES state, DWORD, PTOKEN_PRIVILEGES,
                                  PDWORD returned) {
  if (!LookupToken(h, TOKEN_ADJUST_PRIVILEGES)) return FALSE;
  if (returned) *returned = 0;
  std::lock_guard<std::mutex> g(g_privilegeLock);
  if (disableAll) {
    EnabledPrivileges().clear();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (!state) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool all = true;
  for (DWORD i = 0; i < state->PrivilegeCount; ++i) {
    const LUID_AND_ATTRIBUTES& p = state->Privileges[i];
    // An entry that is not held is skipped and the rest still apply. If a standard user asks for
    // 19 and 20, 19 is enabled, 20 is left out, and the call returns TRUE with
    // ERROR_NOT_ALL_ASSIGNED.
    if (!TokenHolds(p.Luid.LowPart) || p.Luid.HighPart != 0) {
      all = false;
      continue;
    }
    bool enable = (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    if (enable)
      EnabledPrivileges().insert(p.Luid.LowPart);
    else
      EnabledPrivileges().erase(p.Luid.LowPart);
    JournalAdd("security", std::string(enable ? "enable " : "disable ") + Utf8(PrivilegeName(p.Luid.LowPart)));
  }
  // The last error is set on success too, since TRUE alone does not tell the caller whether every
  // privilege was adjusted.
  SetLastError(all ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
  return TRUE;
}

BOOL WINAPI ExitWindowsEx(UINT flags, DWORD reason) {
  // EWX_LOGOFF is 0 and matches none of these bits, so a plain log-off needs no privilege.
  if (flags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF)) {
    std::lock_guard<std::mutex> g(g_privilegeLock);
    if (!EnabledPrivileges().count(kShutdownLuid)) {
      SetLastError(ERROR_PRIVILEGE_NOT_HELD);
      return FALSE;
    }
  }
  char text[64];
  snprintf(text, sizeof text, "flags=0x%08X reason=0x%08X", flags, reason);
  // The request is only recorded; the process carries on and the caller sees success.
  JournalAdd("shutdown", text);
  return TRUE;
}

}  // extern "C"
