// Tokens of the machine's user: groups, elevation, membership, privileges
// and the journalled shutdown request.
#include <gtest/gtest.h>
#include <plat/machine.h>
#include <windows.h>

#include <vector>

namespace {

PSID AdministratorsSid() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID sid = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                       &sid));
  return sid;
}

// The attributes of the administrators group in the token's group list; -1 when absent.
long long AdminGroupAttributes(HANDLE token) {
  DWORD needed = 0;
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buffer(needed);
  EXPECT_TRUE(GetTokenInformation(token, TokenGroups, buffer.data(), needed, &needed));
  auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer.data());
  PSID admins = AdministratorsSid();
  long long found = -1;
  for (DWORD i = 0; i < groups->GroupCount; ++i)
    if (EqualSid(groups->Groups[i].Sid, admins)) found = groups->Groups[i].Attributes;
  FreeSid(admins);
  return found;
}

TEST(Security, GroupsMembershipAndElevationFollowTheMachineUser) {
  struct {
    const char* admin;
    const char* elevated;
    bool inGroups;
    bool denyOnly;
    BOOL member;
    DWORD isElevated;
  } cases[] = {
      {"1", "1", true, false, TRUE, 1},
      {"1", "0", true, true, FALSE, 0},  // an unelevated administrator
      {"0", "1", false, false, FALSE, 0},
  };
  for (const auto& c : cases) {
    plat::SetMachineSetting("UserIsAdmin", c.admin);
    plat::SetMachineSetting("Elevated", c.elevated);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    long long attributes = AdminGroupAttributes(token);
    EXPECT_EQ(attributes >= 0, c.inGroups) << c.admin << c.elevated;
    if (attributes >= 0) {
      EXPECT_EQ((attributes & SE_GROUP_USE_FOR_DENY_ONLY) != 0, c.denyOnly);
    }
    PSID admins = AdministratorsSid();
    BOOL member = -1;
    ASSERT_TRUE(CheckTokenMembership(nullptr, admins, &member));
    EXPECT_EQ(member, c.member);
    FreeSid(admins);
    TOKEN_ELEVATION e{};
    DWORD len = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenElevation, &e, sizeof e, &len));
    EXPECT_EQ(e.TokenIsElevated, c.isElevated);
    CloseHandle(token);
  }
  plat::SetMachineSetting("UserIsAdmin", "1");
  plat::SetMachineSetting("Elevated", "1");
}

TEST(Security, TokenAccessIsChecked) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
  DWORD len = 0;
  TOKEN_ELEVATION e{};
  EXPECT_FALSE(GetTokenInformation(token, TokenElevation, &e, sizeof e, &len));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(token);
  EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(0x1234), TOKEN_QUERY, &token));
}

TEST(Security, ShutdownNeedsTheEnabledPrivilegeAndIsOnlyJournalled) {
  plat::JournalClear();
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
  LUID luid{};
  EXPECT_FALSE(LookupPrivilegeValueW(nullptr, u"SeNoSuchPrivilege", &luid));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE));
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &luid));
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  TOKEN_PRIVILEGES tp{1, {{luid, SE_PRIVILEGE_ENABLED}}};
  EXPECT_FALSE(AdjustTokenPrivileges(reinterpret_cast<HANDLE>(0x4444), FALSE, &tp, 0, nullptr, nullptr));
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0));
  auto shutdown = plat::JournalEntries("shutdown");
  ASSERT_EQ(shutdown.size(), 1u);
  EXPECT_EQ(shutdown[0].text, "flags=0x00000006 reason=0x00000000");
  // A privilege the user does not hold is reported, the call still succeeds.
  plat::SetMachineSetting("UserIsAdmin", "0");
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &luid));
  tp.Privileges[0].Luid = luid;
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));
  plat::SetMachineSetting("UserIsAdmin", "1");
  ASSERT_TRUE(AdjustTokenPrivileges(token, TRUE, nullptr, 0, nullptr, nullptr));
  EXPECT_FALSE(ExitWindowsEx(EWX_SHUTDOWN, 0));
  CloseHandle(token);
}

}  // namespace
