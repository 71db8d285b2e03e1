// The clock: sleeping, tick counts, the performance counter, time of day and
// the conversions between SYSTEMTIME and FILETIME.
#pragma once

#include <win/base.h>

// GetTimeZoneInformation reports failure with this all-ones value, not with 0:
// TIME_ZONE_ID_UNKNOWN is 0 and is a valid answer, so a plain truth test on the result misreads
// both.
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu
#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u

typedef struct _TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes: UTC = local time + Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  // Added to Bias while daylight time is in force, as StandardBias is during standard time. With
  // Bias -60 and DaylightBias -60, UTC = local time - 120 minutes.
  LONG DaylightBias;
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;

VX_BEGIN_C
VX_EXPORT void WINAPI Sleep(DWORD dwMilliseconds);
VX_EXPORT DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL bAlertable);
// The 32-bit millisecond count wraps to 0 after about 49.7 days, so compare times by unsigned
// subtraction (now - start), not by order.
VX_EXPORT DWORD WINAPI GetTickCount(void);
VX_EXPORT ULONGLONG WINAPI GetTickCount64(void);
VX_EXPORT BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
VX_EXPORT BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
VX_EXPORT void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
VX_EXPORT void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
VX_EXPORT void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
VX_EXPORT BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
VX_EXPORT BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
VX_EXPORT BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
VX_EXPORT DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation);
VX_END_C
