// UTF-16 text: string functions, case mapping and comparison, the
// wsprintf/swprintf formatting family (where "%s" is a wide string), the
// wide C-runtime helpers, and code-page conversions.
//
// WCHAR is char16_t. The C runtime names that glibc already uses for wchar_t
// (wcslen, wcscmp, wcschr, ...) are given here as C++ overloads taking
// WCHAR, so they never clash with or replace glibc's own functions. wcstol
// and wcstoul are left out: the C++ library takes their addresses, which an
// overload would make ambiguous; _wcstoi64 and _wcstoui64 serve instead.
#pragma once

#include <cstdarg>

#include <win/base.h>

// ---- Code pages ---------------------------------------------------------------
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

// ---- Comparison -----------------------------------------------------------------
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

#define NORM_IGNORECASE 0x00000001
#define NORM_IGNORENONSPACE 0x00000002
#define NORM_IGNORESYMBOLS 0x00000004
#define LINGUISTIC_IGNORECASE 0x00000010
#define LINGUISTIC_IGNOREDIACRITIC 0x00000020
#define NORM_IGNOREKANATYPE 0x00010000
#define NORM_IGNOREWIDTH 0x00020000
#define NORM_LINGUISTIC_CASING 0x08000000
#define SORT_STRINGSORT 0x00001000

// Locale ids (LOCALE_USER_DEFAULT, ...) come from <win/sysinfo.h>.
#include <win/sysinfo.h>

// ---- C runtime -------------------------------------------------------------------
typedef int errno_t;
#ifndef _TRUNCATE
#define _TRUNCATE ((size_t)-1)
#endif
#ifndef STRUNCATE
#define STRUNCATE 80
#endif

VX_BEGIN_C

// ---- Windows string functions ---------------------------------------------------
VX_EXPORT int WINAPI lstrlenW(LPCWSTR lpString);
VX_EXPORT LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
VX_EXPORT LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
VX_EXPORT LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
VX_EXPORT int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
VX_EXPORT int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
VX_EXPORT int WINAPI lstrlenA(LPCSTR lpString);
VX_EXPORT LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
VX_EXPORT LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
VX_EXPORT LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2);
VX_EXPORT int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
VX_EXPORT int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);

// A pointer whose high word is zero is a single character: the converted
// character comes back in the low word of the result.
VX_EXPORT LPWSTR WINAPI CharUpperW(LPWSTR lpsz);
VX_EXPORT LPWSTR WINAPI CharLowerW(LPWSTR lpsz);
VX_EXPORT DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
VX_EXPORT DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);

// Results are CSTR_LESS_THAN / CSTR_EQUAL / CSTR_GREATER_THAN, or 0 with the
// last error set. A length of -1 means the text is NUL-terminated.
VX_EXPORT int WINAPI CompareStringW(LCID Locale, DWORD dwCmpFlags, PCWCH lpString1, int cchCount1,
                                    PCWCH lpString2, int cchCount2);
VX_EXPORT int WINAPI CompareStringOrdinal(LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2, int cchCount2,
                                          BOOL bIgnoreCase);

// ---- Formatting -------------------------------------------------------------------
// wsprintfW writes at most 1024 characters including the terminator and
// returns the count written without it.
VX_EXPORT int WINAPIV wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
VX_EXPORT int WINAPI wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);
VX_EXPORT int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...);
VX_EXPORT int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list args);

// The C runtime's bounded forms: -1 (with an empty buffer) when the text does
// not fit, except _snwprintf_s with _TRUNCATE, which keeps what fits.
VX_EXPORT int swprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, ...);
VX_EXPORT int vswprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, va_list args);
VX_EXPORT int _snwprintf_s(WCHAR* buffer, size_t sizeOfBuffer, size_t count, const WCHAR* format, ...);
VX_EXPORT int _vsnwprintf_s(WCHAR* buffer, size_t sizeOfBuffer, size_t count, const WCHAR* format, va_list args);
// At most `count` characters; no terminator when the text fills or overflows
// the buffer, and -1 when it overflows.
VX_EXPORT int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
VX_EXPORT int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
// Characters the text needs, without the terminator.
VX_EXPORT int _scwprintf(const WCHAR* format, ...);
VX_EXPORT int _vscwprintf(const WCHAR* format, va_list args);
VX_EXPORT int sprintf_s(char* buffer, size_t sizeOfBuffer, const char* format, ...);
VX_EXPORT int vsprintf_s(char* buffer, size_t sizeOfBuffer, const char* format, va_list args);

// ---- Message formatting ------------------------------------------------------------
// FormatMessageW from a string (FORMAT_MESSAGE_FROM_STRING): inserts %1 to
// %99, each with an optional printf specification between exclamation marks
// ("%1!d!"; "!s!" when none is given) except floating point and "*" widths;
// "%%" is a percent sign, "%n" a line break, "%r", "%t", "%." and "%!" a
// carriage return, a tab, a full stop and an exclamation mark, "%0" ends the
// text. The arguments are a va_list (read in insert order, each as its
// specification says) or, with FORMAT_MESSAGE_ARGUMENT_ARRAY, an array of
// DWORD_PTR values. FORMAT_MESSAGE_ALLOCATE_BUFFER stores a LocalAlloc'd text
// (at least nSize characters) through lpBuffer, which is then an LPWSTR*.
// Returns the characters stored without the terminator; 0 with
// ERROR_INSUFFICIENT_BUFFER when nSize is too small, ERROR_INVALID_PARAMETER
// for a bad insert, missing arguments or another message source.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
VX_EXPORT DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                      LPWSTR lpBuffer, DWORD nSize, va_list* Arguments);

// ---- Wide C runtime helpers ----------------------------------------------------------
VX_EXPORT int _wcsicmp(const WCHAR* string1, const WCHAR* string2);
VX_EXPORT int _wcsnicmp(const WCHAR* string1, const WCHAR* string2, size_t count);
VX_EXPORT errno_t wcscpy_s(WCHAR* dest, size_t destSize, const WCHAR* src);
VX_EXPORT errno_t wcsncpy_s(WCHAR* dest, size_t destSize, const WCHAR* src, size_t count);
VX_EXPORT errno_t wcscat_s(WCHAR* dest, size_t destSize, const WCHAR* src);
VX_EXPORT errno_t wcsncat_s(WCHAR* dest, size_t destSize, const WCHAR* src, size_t count);
VX_EXPORT WCHAR* _wcsupr(WCHAR* str);
VX_EXPORT WCHAR* _wcslwr(WCHAR* str);
VX_EXPORT errno_t _wcsupr_s(WCHAR* str, size_t size);
VX_EXPORT errno_t _wcslwr_s(WCHAR* str, size_t size);
VX_EXPORT int _wtoi(const WCHAR* str);
VX_EXPORT LONG _wtol(const WCHAR* str);
VX_EXPORT INT64 _wtoi64(const WCHAR* str);
VX_EXPORT INT64 _wcstoi64(const WCHAR* str, WCHAR** endptr, int base);
VX_EXPORT UINT64 _wcstoui64(const WCHAR* str, WCHAR** endptr, int base);
VX_EXPORT int _stricmp(const char* string1, const char* string2);
VX_EXPORT int _strnicmp(const char* string1, const char* string2, size_t count);
VX_EXPORT errno_t strcpy_s(char* dest, size_t destSize, const char* src);
VX_EXPORT errno_t strncpy_s(char* dest, size_t destSize, const char* src, size_t count);
VX_EXPORT errno_t strcat_s(char* dest, size_t destSize, const char* src);

// ---- Code-page conversions -------------------------------------------------------------
// Two-call protocol: an output size of 0 returns the size needed; a buffer
// too small gives 0 with ERROR_INSUFFICIENT_BUFFER. An input length of -1
// converts up to and including the terminator.
VX_EXPORT int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                         LPWSTR lpWideCharStr, int cchWideChar);
VX_EXPORT int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                         LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                         LPBOOL lpUsedDefaultChar);
VX_EXPORT UINT WINAPI GetACP(void);
VX_EXPORT UINT WINAPI GetOEMCP(void);
VX_EXPORT BOOL WINAPI IsValidCodePage(UINT CodePage);

VX_END_C

// ---- C runtime names glibc uses for wchar_t: WCHAR overloads ------------------------------
VX_EXPORT size_t wcslen(const WCHAR* str);
VX_EXPORT size_t wcsnlen(const WCHAR* str, size_t maxCount);
VX_EXPORT int wcscmp(const WCHAR* string1, const WCHAR* string2);
VX_EXPORT int wcsncmp(const WCHAR* string1, const WCHAR* string2, size_t count);
VX_EXPORT const WCHAR* wcschr(const WCHAR* str, WCHAR c);
VX_EXPORT const WCHAR* wcsrchr(const WCHAR* str, WCHAR c);
VX_EXPORT const WCHAR* wcsstr(const WCHAR* str, const WCHAR* strSearch);
inline WCHAR* wcschr(WCHAR* str, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(str), c)); }
inline WCHAR* wcsrchr(WCHAR* str, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(str), c)); }
inline WCHAR* wcsstr(WCHAR* str, const WCHAR* s) { return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(str), s)); }

// ---- Character-set neutral names (TCHAR is WCHAR) --------------------------------------------
#define lstrlen lstrlenW
#define lstrcpy lstrcpyW
#define lstrcpyn lstrcpynW
#define lstrcat lstrcatW
#define lstrcmp lstrcmpW
#define lstrcmpi lstrcmpiW
#define CharUpper CharUpperW
#define CharLower CharLowerW
#define CharUpperBuff CharUpperBuffW
#define CharLowerBuff CharLowerBuffW
#define CompareString CompareStringW
#define wsprintf wsprintfW
#define wvsprintf wvsprintfW
#define FormatMessage FormatMessageW
#define _tcslen wcslen
#define _tcscmp wcscmp
#define _tcsicmp _wcsicmp
#define _tcsnicmp _wcsnicmp
#define _tcschr wcschr
#define _tcsrchr wcsrchr
#define _tcsstr wcsstr
#define _tcscpy_s wcscpy_s
#define _tcsncpy_s wcsncpy_s
#define _tcscat_s wcscat_s
#define _stprintf_s swprintf_s
#define _sntprintf_s _snwprintf_s
#define _ttoi _wtoi
#define _tcstoi64 _wcstoi64
#define _tcstoui64 _wcstoui64
