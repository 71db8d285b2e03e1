// WinInet, as far as the programs use it: a session handle, plain HTTP
// GET requests by URL over real sockets, and closing. Each request goes to
// the journal ("http") with its address and status, never a body.
#pragma once

#include <windows.h>

typedef LPVOID HINTERNET;
typedef WORD INTERNET_PORT;

#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_TRANSFER_ASCII 0x00000001u
#define INTERNET_FLAG_TRANSFER_BINARY 0x00000002u
#define INTERNET_DEFAULT_HTTP_PORT 80

#define HTTP_STATUS_OK 200
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u

#define INTERNET_ERROR_BASE 12000
#define ERROR_INTERNET_TIMEOUT 12002L
#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006L
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007L
#define ERROR_INTERNET_CONNECTION_ABORTED 12030L
#define ERROR_INTERNET_CONNECTION_RESET 12031L
#define ERROR_INTERNET_CANNOT_CONNECT 12029L
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152L

VX_BEGIN_C
VX_EXPORT HINTERNET WINAPI InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass,
                                         DWORD flags);
// Sends a GET for an "http://host[:port]/path" URL and reads the status
// line and headers; the body is read with InternetReadFile. Null with the
// last error set when the server cannot be reached or does not answer HTTP.
VX_EXPORT HINTERNET WINAPI InternetOpenUrlW(HINTERNET internet, LPCWSTR url, LPCWSTR headers, DWORD headersLength,
                                            DWORD flags, DWORD_PTR context);
VX_EXPORT BOOL WINAPI InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read);
VX_EXPORT BOOL WINAPI HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                                     LPDWORD index);
VX_EXPORT BOOL WINAPI InternetCloseHandle(HINTERNET handle);
VX_END_C

// ---- What the framework's HTTP classes build on (not part of WinInet) -------------
namespace plat::inet {
// One request on an opened URL: the verb with an optional body; replaces
// the answer the handle holds. False with the last error set on failure.
bool SendRequest(HINTERNET request, const char* verb, const void* body, DWORD bodyLength);
}  // namespace plat::inet
