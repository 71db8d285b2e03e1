// Windows Sockets TCP/IP additions: getaddrinfo and the address text forms.
#pragma once

#include <winsock2.h>

#define AI_PASSIVE 0x00000001
#define AI_CANONNAME 0x00000002
#define AI_NUMERICHOST 0x00000004
#define AI_NUMERICSERV 0x00000008

#define EAI_AGAIN WSATRY_AGAIN
#define EAI_BADFLAGS WSAEINVAL
#define EAI_FAIL WSANO_RECOVERY
#define EAI_FAMILY WSAEAFNOSUPPORT
#define EAI_MEMORY WSA_NOT_ENOUGH_MEMORY
#define EAI_NONAME WSAHOST_NOT_FOUND
#define EAI_SERVICE WSATYPE_NOT_FOUND
#define EAI_SOCKTYPE WSAESOCKTNOSUPPORT
#define WSA_NOT_ENOUGH_MEMORY ERROR_NOT_ENOUGH_MEMORY

#define INET_ADDRSTRLEN 22
#define INET6_ADDRSTRLEN 65

// Windows' order: ai_canonname comes before ai_addr (Linux has them the
// other way round).
typedef struct addrinfo {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  size_t ai_addrlen;
  char* ai_canonname;
  struct sockaddr* ai_addr;
  struct addrinfo* ai_next;
} ADDRINFOA, *PADDRINFOA;
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(ADDRINFOA) == 48, "addrinfo layout");
static_assert(offsetof(ADDRINFOA, ai_canonname) == 24 && offsetof(ADDRINFOA, ai_addr) == 32, "addrinfo layout");
#else
static_assert(offsetof(ADDRINFOA, ai_canonname) == 20 && offsetof(ADDRINFOA, ai_addr) == 24, "addrinfo layout");
#endif

VX_BEGIN_C
// Returns 0 or the error (also the thread's last error): WSAHOST_NOT_FOUND for
// names that are neither numeric, "localhost" nor the computer's name.
VX_EXPORT int WINAPI getaddrinfo(const char* pNodeName, const char* pServiceName, const struct addrinfo* pHints,
                                 struct addrinfo** ppResult) VX_WS2_NAME(getaddrinfo);
VX_EXPORT void WINAPI freeaddrinfo(struct addrinfo* pAddrInfo) VX_WS2_NAME(freeaddrinfo);
VX_EXPORT int WINAPI inet_pton(int Family, const char* pszAddrString, void* pAddrBuf) VX_WS2_NAME(inet_pton);
VX_EXPORT const char* WINAPI inet_ntop(int Family, const void* pAddr, char* pStringBuf, size_t StringBufSize) VX_WS2_NAME(inet_ntop);
VX_END_C
