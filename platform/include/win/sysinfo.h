// Identity of the machine: computer and user names, the Windows version, the
// processor architecture, the UI languages and locales. Every value is a
// machine setting (plat::MachineSetting), so all programs of a machine agree:
//   "ComputerName"        computer name                    default "VXPC"
//   "UserName"            the interactive user             default "User"
//   "OsVersion"           major.minor.build                default "10.0.19045"
//   "ProductType"         1 workstation, 2 domain controller, 3 server   default 1
//   "ServicePack"         major.minor                      default "0.0"
//   "CSDVersion"          service pack text                default ""
//   "SuiteMask"           hexadecimal suite flags          default 0x100 (single user)
//   "NativeArchitecture"  "x64" or "x86"                   default: the build's own word size
//   "UILanguage"          user UI LANGID, hexadecimal      default 0409
//   "SystemLanguage"      system UI LANGID, hexadecimal    default 0409
//   "Locale"              user default LCID, hexadecimal   default: the UI language
//   "SystemLocale"        system default LCID, hexadecimal default: the system language
#pragma once

#include <win/base.h>

// ---- Names -------------------------------------------------------------------
#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256

typedef enum _COMPUTER_NAME_FORMAT {
  ComputerNameNetBIOS,
  ComputerNameDnsHostname,
  ComputerNameDnsDomain,
  ComputerNameDnsFullyQualified,
  ComputerNamePhysicalNetBIOS,
  ComputerNamePhysicalDnsHostname,
  ComputerNamePhysicalDnsDomain,
  ComputerNamePhysicalDnsFullyQualified,
  ComputerNameMax
} COMPUTER_NAME_FORMAT;

VX_BEGIN_C
// *nSize: characters of the buffer; on success the length without the
// terminator, on ERROR_BUFFER_OVERFLOW the size needed with it.
VX_EXPORT BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);
VX_EXPORT BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
// As above with ERROR_MORE_DATA for a small buffer.
VX_EXPORT BOOL WINAPI GetComputerNameExW(COMPUTER_NAME_FORMAT NameType, LPWSTR lpBuffer, LPDWORD nSize);
// *pcbBuffer: characters; on success and on ERROR_INSUFFICIENT_BUFFER the
// length with the terminator.
VX_EXPORT BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);
VX_EXPORT BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);
VX_END_C

// ---- Version ------------------------------------------------------------------
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003

#define VER_SUITE_SMALLBUSINESS 0x00000001
#define VER_SUITE_ENTERPRISE 0x00000002
#define VER_SUITE_TERMINAL 0x00000010
#define VER_SUITE_DATACENTER 0x00000080
#define VER_SUITE_SINGLEUSERTS 0x00000100
#define VER_SUITE_PERSONAL 0x00000200
#define VER_SUITE_BLADE 0x00000400

#define VER_MINORVERSION 0x0000001
#define VER_MAJORVERSION 0x0000002
#define VER_BUILDNUMBER 0x0000004
#define VER_PLATFORMID 0x0000008
#define VER_SERVICEPACKMINOR 0x0000010
#define VER_SERVICEPACKMAJOR 0x0000020
#define VER_SUITENAME 0x0000040
#define VER_PRODUCT_TYPE 0x0000080

#define VER_EQUAL 1
#define VER_GREATER 2
#define VER_GREATER_EQUAL 3
#define VER_LESS 4
#define VER_LESS_EQUAL 5
#define VER_AND 6
#define VER_OR 7

#ifndef ERROR_OLD_WIN_VERSION
#define ERROR_OLD_WIN_VERSION 1150L
#endif
#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif
#ifndef STATUS_SUCCESS
#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#endif
#ifndef STATUS_INVALID_PARAMETER
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)
#endif

typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW, RTL_OSVERSIONINFOW, *PRTL_OSVERSIONINFOW;

typedef struct _OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW, RTL_OSVERSIONINFOEXW, *PRTL_OSVERSIONINFOEXW;

typedef OSVERSIONINFOW OSVERSIONINFO;
typedef OSVERSIONINFOEXW OSVERSIONINFOEX;

static_assert(sizeof(OSVERSIONINFOW) == 276, "OSVERSIONINFOW is 276 bytes");
static_assert(sizeof(OSVERSIONINFOEXW) == 284, "OSVERSIONINFOEXW is 284 bytes");
static_assert(offsetof(OSVERSIONINFOEXW, wProductType) == 282, "wProductType at 282");

VX_BEGIN_C
// dwOSVersionInfoSize must be the size of one of the two records, else
// ERROR_INSUFFICIENT_BUFFER.
VX_EXPORT BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
VX_EXPORT DWORD WINAPI GetVersion(void);
VX_EXPORT NTSTATUS WINAPI RtlGetVersion(PRTL_OSVERSIONINFOW lpVersionInformation);
VX_EXPORT ULONGLONG WINAPI VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition);
// FALSE with ERROR_OLD_WIN_VERSION when the machine does not match.
VX_EXPORT BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask,
                                         DWORDLONG dwlConditionMask);
VX_END_C

#define VER_SET_CONDITION(m, t, c) ((m) = VerSetConditionMask((m), (t), (c)))

// ---- Processor -----------------------------------------------------------------
#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF
#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_486 486
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_AMD_X8664 8664

typedef struct _SYSTEM_INFO {
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    };
  };
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

VX_BEGIN_C
// The architecture this program runs as (INTEL in the 32-bit build).
VX_EXPORT void WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);
// The machine's own architecture (setting "NativeArchitecture").
VX_EXPORT void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo);
VX_EXPORT BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process);
VX_END_C

// ---- Languages and locales ---------------------------------------------------------
#define LANG_NEUTRAL 0x00
#define LANG_INVARIANT 0x7f
#define LANG_ARABIC 0x01
#define LANG_CHINESE 0x04
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define LANG_SPANISH 0x0a
#define LANG_FRENCH 0x0c
#define LANG_HEBREW 0x0d
#define LANG_ITALIAN 0x10
#define LANG_JAPANESE 0x11
#define LANG_KOREAN 0x12
#define LANG_NORWEGIAN 0x14
#define LANG_POLISH 0x15
#define LANG_PORTUGUESE 0x16
#define LANG_RUSSIAN 0x19
#define LANG_SWEDISH 0x1d
#define LANG_TURKISH 0x1f
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_CHINESE_TRADITIONAL 0x01
#define SUBLANG_CHINESE_SIMPLIFIED 0x02

#define SORT_DEFAULT 0x0
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))

#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_INVARIANT 0x007Fu
#define LOCALE_NEUTRAL 0x0000u

#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_RETURN_NUMBER 0x20000000u

#define LOCALE_ILANGUAGE 0x00000001u
#define LOCALE_ICOUNTRY 0x00000005u
#define LOCALE_IDEFAULTCODEPAGE 0x0000000Bu
#define LOCALE_IMEASURE 0x0000000Du
#define LOCALE_SISO639LANGNAME 0x00000059u
#define LOCALE_SISO3166CTRYNAME 0x0000005Au
#define LOCALE_SNAME 0x0000005Cu
#define LOCALE_SENGLANGUAGE 0x00001001u
#define LOCALE_SENGLISHLANGUAGENAME 0x00001001u
#define LOCALE_SENGCOUNTRY 0x00001002u
#define LOCALE_SENGLISHCOUNTRYNAME 0x00001002u
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004u

VX_BEGIN_C
VX_EXPORT LANGID WINAPI GetUserDefaultUILanguage(void);
VX_EXPORT LANGID WINAPI GetSystemDefaultUILanguage(void);
VX_EXPORT LANGID WINAPI GetUserDefaultLangID(void);
VX_EXPORT LANGID WINAPI GetSystemDefaultLangID(void);
VX_EXPORT LCID WINAPI GetUserDefaultLCID(void);
VX_EXPORT LCID WINAPI GetSystemDefaultLCID(void);
VX_EXPORT LCID WINAPI GetThreadLocale(void);
// Characters written with the terminator; with cchData 0 the size needed.
// ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER (unknown locale) or
// ERROR_INVALID_FLAGS (unknown item) give 0.
VX_EXPORT int WINAPI GetLocaleInfoW(LCID Locale, DWORD LCType, LPWSTR lpLCData, int cchData);
VX_EXPORT int WINAPI GetLocaleInfoA(LCID Locale, DWORD LCType, LPSTR lpLCData, int cchData);
VX_END_C
