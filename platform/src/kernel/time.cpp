// The clock as programs see it. Everything reads the machine clock: real
// time normally; on the virtual clock (tests) the time of day is a fixed
// epoch, 2026-01-01 00:00 UTC, plus the virtual time elapsed since the clock
// was switched on, so that runs are repeatable.
#include <plat/machine.h>
#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "kobject.h"

static_assert(sizeof(TIME_ZONE_INFORMATION) == 172, "TIME_ZONE_INFORMATION layout");
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME layout");

namespace {

constexpr uint64_t kTicksPerMs = 10000;  // FILETIME counts 100 ns
constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint64_t kUnixEpochSeconds = 11644473600ull;  // 1601-01-01 to 1970-01-01
constexpr uint64_t kVirtualEpochUnixSeconds = 1767225600ull;  // 2026-01-01 00:00 UTC
constexpr uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

const int64_t kDays1601 = DaysFromCivil(1601, 1, 1);

uint64_t NowFileTime() {
  if (plat::ClockIsVirtual()) {
    uint64_t elapsed = plat::ClockNowMs() - plat::ClockVirtualStartMs();
    return (kVirtualEpochUnixSeconds + kUnixEpochSeconds) * kTicksPerSecond + elapsed * kTicksPerMs;
  }
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (static_cast<uint64_t>(ts.tv_sec) + kUnixEpochSeconds) * kTicksPerSecond +
         static_cast<uint64_t>(ts.tv_nsec) / 100;
}

// Minutes to add to local time to get UTC, as the machine is set up.
LONG BiasMinutes() {
  std::string text = plat::MachineSetting("TimeZoneBiasMinutes", "0");
  return static_cast<LONG>(strtol(text.c_str(), nullptr, 10));
}

uint64_t ToU64(const FILETIME& ft) { return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

FILETIME ToFileTime(uint64_t v) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

void ToSystemTime(uint64_t v, SYSTEMTIME* st) {
  const uint64_t ms = v / kTicksPerMs;
  const int64_t days = static_cast<int64_t>(ms / 86400000u);
  const uint64_t inDay = ms % 86400000u;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days + kDays1601, &y, &m, &d);
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st->wHour = static_cast<WORD>(inDay / 3600000u);
  st->wMinute = static_cast<WORD>(inDay / 60000u % 60);
  st->wSecond = static_cast<WORD>(inDay / 1000u % 60);
  st->wMilliseconds = static_cast<WORD>(inDay % 1000u);
}

// The local time of a UTC file time; false when it leaves the valid range.
bool ToLocal(uint64_t utc, uint64_t* local) {
  const int64_t shift = -static_cast<int64_t>(BiasMinutes()) * 60 * static_cast<int64_t>(kTicksPerSecond);
  const int64_t v = static_cast<int64_t>(utc) + shift;
  if (utc > kMaxFileTime || v < 0) return false;
  *local = static_cast<uint64_t>(v);
  return true;
}

}  // namespace

extern "C" {

void WINAPI Sleep(DWORD ms) { plat::ClockSleep(ms); }

DWORD WINAPI SleepEx(DWORD ms, BOOL) {
  // No asynchronous procedure calls are ever queued, so nothing ends it early.
  plat::ClockSleep(ms);
  return 0;
}

DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(plat::ClockNowMs()); }

ULONGLONG WINAPI GetTickCount64(void) { return plat::ClockNowMs(); }

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  frequency->QuadPart = static_cast<LONGLONG>(kTicksPerSecond);
  return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* counter) {
  if (!counter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (plat::ClockIsVirtual()) {
    counter->QuadPart = static_cast<LONGLONG>(plat::ClockNowMs() * kTicksPerMs);
  } else {
    // The clock the machine's milliseconds come from, at full resolution.
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    counter->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * static_cast<LONGLONG>(kTicksPerSecond) + ts.tv_nsec / 100;
  }
  return TRUE;
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME ft) {
  if (ft) *ft = ToFileTime(NowFileTime());
}

void WINAPI GetSystemTime(LPSYSTEMTIME st) {
  if (st) ToSystemTime(NowFileTime(), st);
}

void WINAPI GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  uint64_t local;
  if (!ToLocal(NowFileTime(), &local)) local = NowFileTime();
  ToSystemTime(local, st);
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - kDays1601;
  const uint64_t ms = static_cast<uint64_t>(days) * 86400000u + st->wHour * 3600000u + st->wMinute * 60000u +
                      st->wSecond * 1000u + st->wMilliseconds;
  *ft = ToFileTime(ms * kTicksPerMs);
  return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st || ToU64(*ft) > kMaxFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ToSystemTime(ToU64(*ft), st);
  return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
  uint64_t v;
  if (!ft || !local || !ToLocal(ToU64(*ft), &v)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *local = ToFileTime(v);
  return TRUE;
}

DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tz) {
  if (!tz) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  *tz = TIME_ZONE_INFORMATION{};
  tz->Bias = BiasMinutes();
  if (tz->Bias == 0) {
    const std::u16string name = u"Coordinated Universal Time";
    name.copy(tz->StandardName, name.size());
    name.copy(tz->DaylightName, name.size());
  }
  return TIME_ZONE_ID_UNKNOWN;  // no daylight saving time
}

}  // extern "C"
