// Bounded string functions returning HRESULT.
//
// Every function takes the destination size (characters for StringCch*,
// bytes for StringCb*) and always leaves the destination NUL-terminated when
// that size is valid. A result that does not fit is cut to the buffer and
// reported as STRSAFE_E_INSUFFICIENT_BUFFER; a zero or oversized buffer, a
// null pointer, or a destination that is not terminated within its size
// (the Cat forms) gives STRSAFE_E_INVALID_PARAMETER.
#pragma once

#include <win/text.h>

#define STRSAFE_MAX_CCH 2147483647

VX_BEGIN_C
VX_EXPORT HRESULT StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc);
VX_EXPORT HRESULT StringCchCopyNW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc, size_t cchToCopy);
VX_EXPORT HRESULT StringCchCatW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc);
VX_EXPORT HRESULT StringCchCatNW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc, size_t cchToAppend);
VX_EXPORT HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcchLength);
VX_EXPORT HRESULT StringCchPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, ...);
VX_EXPORT HRESULT StringCchVPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, va_list argList);
VX_EXPORT HRESULT StringCbCopyW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszSrc);
VX_EXPORT HRESULT StringCbCatW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszSrc);
VX_EXPORT HRESULT StringCbLengthW(LPCWSTR psz, size_t cbMax, size_t* pcbLength);
VX_EXPORT HRESULT StringCbPrintfW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszFormat, ...);

VX_EXPORT HRESULT StringCchCopyA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc);
VX_EXPORT HRESULT StringCchCatA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc);
VX_EXPORT HRESULT StringCchLengthA(LPCSTR psz, size_t cchMax, size_t* pcchLength);
VX_EXPORT HRESULT StringCchPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, ...);
VX_EXPORT HRESULT StringCchVPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, va_list argList);
VX_END_C

#define StringCchCopy StringCchCopyW
#define StringCchCopyN StringCchCopyNW
#define StringCchCat StringCchCatW
#define StringCchCatN StringCchCatNW
#define StringCchLength StringCchLengthW
#define StringCchPrintf StringCchPrintfW
#define StringCchVPrintf StringCchVPrintfW
#define StringCbCopy StringCbCopyW
#define StringCbCat StringCbCatW
#define StringCbLength StringCbLengthW
#define StringCbPrintf StringCbPrintfW
