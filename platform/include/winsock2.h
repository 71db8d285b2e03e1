// Windows Sockets 2 ("ws2_32.dll") over real Linux sockets.
//
// Values and record layouts are Windows' own (AF_INET6 is 23, SOL_SOCKET is
// 0xFFFF, sockaddr families are 16-bit); the layer translates them at the
// boundary. Time-outs (SO_RCVTIMEO) run on the machine clock. TCP, select and
// completion ports are not provided.
#pragma once

#include <windows.h>

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

// The functions whose names the C library uses too (socket, bind, htons...)
// are linked under their own names, so that the C library's stay what every
// other library of the process (and the layer itself) calls.
#define VX_WS2_NAME(name) __asm__("vx_ws2_" #name)

// Unsigned and as wide as a pointer, so a test such as s < 0 is never true; compare with
// INVALID_SOCKET instead.
typedef UINT_PTR SOCKET;
// ~0 is the int -1, and the cast widens it to all one bits at either pointer size. Zero is
// therefore not the failure value.
#define INVALID_SOCKET ((SOCKET)(~0))
// For the calls that return int; socket() reports failure with INVALID_SOCKET.
#define SOCKET_ERROR (-1)

typedef unsigned char u_char;
typedef unsigned short u_short;
typedef unsigned int u_int;
// The C library names its own (64-bit) u_long: Windows' is 32 bits.
#define u_long ULONG
typedef USHORT ADDRESS_FAMILY;

// ---- Families, types, protocols -------------------------------------------------
#define AF_UNSPEC 0
#define AF_INET 2
#define AF_INET6 23
#define PF_UNSPEC AF_UNSPEC
#define PF_INET AF_INET
#define PF_INET6 AF_INET6

#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3

#define IPPROTO_IP 0
#define IPPROTO_ICMP 1
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17
#define IPPROTO_IPV6 41
#define IPPROTO_ICMPV6 58
#define IPPROTO_RAW 255

// ---- Options ----------------------------------------------------------------------
#define SOL_SOCKET 0xFFFF
#define SO_REUSEADDR 0x0004
#define SO_BROADCAST 0x0020
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008

// Option numbers mean something only together with their level: 4 is IP_TTL under IPPROTO_IP,
// IPV6_UNICAST_HOPS under IPPROTO_IPV6 and SO_REUSEADDR under SOL_SOCKET.
#define IP_TTL 4
#define IP_MULTICAST_IF 9
#define IP_MULTICAST_TTL 10
#define IP_MULTICAST_LOOP 11
#define IP_ADD_MEMBERSHIP 12
#define IP_DROP_MEMBERSHIP 13

#define IPV6_UNICAST_HOPS 4
#define IPV6_MULTICAST_IF 9
#define IPV6_MULTICAST_HOPS 10
#define IPV6_MULTICAST_LOOP 11
#define IPV6_JOIN_GROUP 12
// Two names for one number, so a switch over options can list only one of them; the same goes for
// the leave and drop pair.
#define IPV6_ADD_MEMBERSHIP IPV6_JOIN_GROUP
#define IPV6_LEAVE_GROUP 13
#define IPV6_DROP_MEMBERSHIP IPV6_LEAVE_GROUP
#define IPV6_V6ONLY 27

#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4

// The value does not fit a positive 32-bit LONG, so the cast makes it negative. It matches the
// LONG cmd of ioctlsocket, but a comparison with the same hex digits in a 64-bit variable would
// fail.
#define FIONBIO ((LONG)0x8004667Eu)
#define FIONREAD ((LONG)0x4004667Fu)

// ---- Errors -----------------------------------------------------------------------
#define WSABASEERR 10000
// Socket errors are offsets from WSABASEERR, here 10000 + 4. They are not the C library's errno
// values: Linux has 11 for EWOULDBLOCK, where this table has 10035.
#define WSAEINTR 10004L
#define WSAEBADF 10009L
#define WSAEACCES 10013L
#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSAEMFILE 10024L
#define WSAEWOULDBLOCK 10035L
#define WSAEINPROGRESS 10036L
#define WSAENOTSOCK 10038L
#define WSAEDESTADDRREQ 10039L
#define WSAEMSGSIZE 10040L
#define WSAEPROTOTYPE 10041L
#define WSAENOPROTOOPT 10042L
#define WSAEPROTONOSUPPORT 10043L
#define WSAESOCKTNOSUPPORT 10044L
#define WSAEOPNOTSUPP 10045L
#define WSAEAFNOSUPPORT 10047L
#define WSAEADDRINUSE 10048L
#define WSAEADDRNOTAVAIL 10049L
#define WSAENETDOWN 10050L
#define WSAENETUNREACH 10051L
#define WSAENETRESET 10052L
#define WSAECONNRESET 10054L
#define WSAENOBUFS 10055L
#define WSAEISCONN 10056L
#define WSAENOTCONN 10057L
#define WSAETIMEDOUT 10060L
#define WSAECONNREFUSED 10061L
#define WSAEHOSTUNREACH 10065L
#define WSASYSNOTREADY 10091L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L
#define WSATYPE_NOT_FOUND 10109L
// Name-lookup failures have a range of their own from 11001, apart from the 10000s of the socket
// calls.
#define WSAHOST_NOT_FOUND 11001L
#define WSATRY_AGAIN 11002L
#define WSANO_RECOVERY 11003L
#define WSANO_DATA 11004L

// The overlapped and wait names are the general Win32 codes, not values in the 10000 range, so
// code that checks for ERROR_IO_PENDING and code that checks for WSA_IO_PENDING agree.
#define WSA_IO_PENDING ERROR_IO_PENDING
#define WSA_IO_INCOMPLETE ERROR_IO_INCOMPLETE
#define WSA_OPERATION_ABORTED ERROR_OPERATION_ABORTED
#define WSA_INVALID_HANDLE ERROR_INVALID_HANDLE
#define WSA_INVALID_PARAMETER ERROR_INVALID_PARAMETER
#define WSA_INFINITE INFINITE
#define WSA_WAIT_FAILED WAIT_FAILED
#define WSA_WAIT_EVENT_0 WAIT_OBJECT_0
#define WSA_WAIT_TIMEOUT WAIT_TIMEOUT

// ---- Addresses --------------------------------------------------------------------
typedef struct in_addr {
  union {
    struct {
      u_char s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    struct {
      u_short s_w1, s_w2;
    } S_un_w;
    u_long S_addr;
  } S_un;
} IN_ADDR, *PIN_ADDR, *LPIN_ADDR;
// These macros let callers write sin_addr.s_addr without naming the union. They replace the bare
// word wherever it appears after this header, so a variable or field of that name is rewritten
// too.
#define s_addr S_un.S_addr
#define s_net S_un.S_un_b.s_b1
#define s_lh S_un.S_un_b.s_b3
#define s_impno S_un.S_un_b.s_b4

typedef struct in6_addr {
  union {
    u_char Byte[16];
    // The words overlay bytes in network order, so on a little-endian machine a group written 2001
    // in text reads here as 0x0120.
    u_short Word[8];
  } u;
} IN6_ADDR, *PIN6_ADDR, *LPIN6_ADDR;
#define s6_addr u.Byte
#define s6_words u.Word

#define INADDR_ANY ((ULONG)0x00000000)
// This constant is in host order and needs htonl before it goes into S_addr. INADDR_ANY and
// INADDR_BROADCAST read the same in either byte order.
#define INADDR_LOOPBACK 0x7F000001
#define INADDR_BROADCAST ((ULONG)0xFFFFFFFF)
#define INADDR_NONE 0xFFFFFFFF

typedef struct sockaddr {
  // Each address record starts with the 16-bit family, so a callee given a sockaddr pointer can
  // read it first and then pick the real type.
  ADDRESS_FAMILY sa_family;
  CHAR sa_data[14];
} SOCKADDR, *PSOCKADDR, *LPSOCKADDR;

typedef struct sockaddr_in {
  ADDRESS_FAMILY sin_family;
  // Port and address are in network order: port 80 is stored as the bytes 00 50, which is what
  // htons(80) gives.
  USHORT sin_port;
  IN_ADDR sin_addr;
  // Pads the record to the 16 bytes of the generic sockaddr: 2 + 2 + 4 + 8.
  CHAR sin_zero[8];
} SOCKADDR_IN, *PSOCKADDR_IN, *LPSOCKADDR_IN;

typedef struct sockaddr_in6 {
  ADDRESS_FAMILY sin6_family;
  USHORT sin6_port;
  ULONG sin6_flowinfo;
  IN6_ADDR sin6_addr;
  ULONG sin6_scope_id;
} SOCKADDR_IN6, *PSOCKADDR_IN6, *LPSOCKADDR_IN6;

typedef struct sockaddr_storage {
  ADDRESS_FAMILY ss_family;
  CHAR __ss_pad1[6];
  // The 64-bit member follows 2 + 6 bytes and so sits at offset 8; with the 112 bytes of tail the
  // record comes to 128.
  INT64 __ss_align;
  CHAR __ss_pad2[112];
} SOCKADDR_STORAGE, *PSOCKADDR_STORAGE;

typedef struct _SOCKET_ADDRESS {
  LPSOCKADDR lpSockaddr;
  INT iSockaddrLength;
} SOCKET_ADDRESS, *PSOCKET_ADDRESS, *LPSOCKET_ADDRESS;

typedef union _SOCKADDR_INET {
  SOCKADDR_IN Ipv4;
  SOCKADDR_IN6 Ipv6;
  // Overlays the family field of both records, so it can be read before choosing Ipv4 or Ipv6.
  ADDRESS_FAMILY si_family;
} SOCKADDR_INET, *PSOCKADDR_INET;

static_assert(sizeof(SOCKADDR_IN) == 16, "sockaddr_in layout");
static_assert(sizeof(SOCKADDR_IN6) == 28, "sockaddr_in6 layout");
static_assert(sizeof(SOCKADDR_STORAGE) == 128, "sockaddr_storage layout");
// The union is as large as its larger member, the IPv6 record. Its size is thus not the length of
// an IPv4 address, which is 16.
static_assert(sizeof(SOCKADDR_INET) == 28, "SOCKADDR_INET layout");

struct ip_mreq {
  IN_ADDR imr_multiaddr;
  IN_ADDR imr_interface;
};
// Here the interface is a number, while ip_mreq above names it by an IPv4 address; the two records
// can't be filled by the same code.
typedef struct ipv6_mreq {
  IN6_ADDR ipv6mr_multiaddr;
  ULONG ipv6mr_interface;
} IPV6_MREQ;

typedef struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  // Each entry points to h_length raw address bytes in network order, not to text, and a null
  // pointer ends the list.
  char** h_addr_list;
} HOSTENT, *PHOSTENT, *LPHOSTENT;
// Takes the first entry without a check, so on an empty list it yields the null end marker.
#define h_addr h_addr_list[0]

// ---- Start-up ---------------------------------------------------------------------
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
#if UINTPTR_MAX > 0xFFFFFFFFu
  // The member order differs by pointer size: on 64-bit builds the counts and the pointer come
  // before the texts, on 32-bit builds after them. Code must use the member names, not fixed
  // offsets.
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
#else
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
#endif
} WSADATA, *LPWSADATA;
#if UINTPTR_MAX > 0xFFFFFFFFu
// 2 + 2 + 2 + 2 + 8 = 16 bytes come before the texts, which take 257 + 129 = 386; the total of 402
// is rounded up to 408 for the pointer's alignment.
static_assert(sizeof(WSADATA) == 408, "WSADATA layout");
static_assert(offsetof(WSADATA, szDescription) == 16, "WSADATA layout");
#else
// 4 + 386 + 4 = 394, then 2 bytes of padding and the 4-byte pointer make 400.
static_assert(sizeof(WSADATA) == 400, "WSADATA layout");
#endif

#ifndef MAKEWORD
// The shift binds tighter than the |, so only b moves to the high byte: MAKEWORD(1, 2) is 0x0201.
// For a Winsock version the major number is therefore the first argument.
#define MAKEWORD(a, b) ((WORD)(((BYTE)(a)) | ((WORD)((BYTE)(b))) << 8))
#endif

// ---- Overlapped I/O ---------------------------------------------------------------
typedef HANDLE WSAEVENT;
// An alias, not a copy, so the same record can be handed to the general overlapped calls without a
// cast.
typedef OVERLAPPED WSAOVERLAPPED, *LPWSAOVERLAPPED;
// Null marks a failed event, unlike INVALID_HANDLE_VALUE, which is all one bits.
#define WSA_INVALID_EVENT ((WSAEVENT) nullptr)

typedef struct _WSABUF {
  // Length comes first here, the reverse of the POSIX iovec, so the two arrays can't be cast to
  // each other.
  ULONG len;
  CHAR* buf;
} WSABUF, *LPWSABUF;

typedef void(CALLBACK* LPWSAOVERLAPPED_COMPLETION_ROUTINE)(DWORD dwError, DWORD cbTransferred,
                                                            LPWSAOVERLAPPED lpOverlapped, DWORD dwFlags);

VX_BEGIN_C
VX_EXPORT int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
VX_EXPORT int WINAPI WSACleanup(void);
// Read it straight after the failing call, since a later socket call may replace the value.
VX_EXPORT int WINAPI WSAGetLastError(void);
VX_EXPORT void WINAPI WSASetLastError(int iError);

VX_EXPORT SOCKET WINAPI socket(int af, int type, int protocol) VX_WS2_NAME(socket);
// The C library has no function of this name, so it needs no separate link name; the same is true
// of ioctlsocket below.
VX_EXPORT int WINAPI closesocket(SOCKET s);
VX_EXPORT int WINAPI bind(SOCKET s, const struct sockaddr* name, int namelen) VX_WS2_NAME(bind);
VX_EXPORT int WINAPI getsockname(SOCKET s, struct sockaddr* name, int* namelen) VX_WS2_NAME(getsockname);
VX_EXPORT int WINAPI setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) VX_WS2_NAME(setsockopt);
VX_EXPORT int WINAPI getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) VX_WS2_NAME(getsockopt);
VX_EXPORT int WINAPI ioctlsocket(SOCKET s, LONG cmd, u_long* argp);
VX_EXPORT int WINAPI sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen) VX_WS2_NAME(sendto);
// fromlen is read as well as written: it must hold the room in from before each call, so a loop
// has to set it again every time round.
VX_EXPORT int WINAPI recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen) VX_WS2_NAME(recvfrom);

VX_EXPORT WSAEVENT WINAPI WSACreateEvent(void);
VX_EXPORT BOOL WINAPI WSACloseEvent(WSAEVENT hEvent);
VX_EXPORT BOOL WINAPI WSASetEvent(WSAEVENT hEvent);
VX_EXPORT BOOL WINAPI WSAResetEvent(WSAEVENT hEvent);
// Overlapped receive: completes at once (0, the event set) or later
// (SOCKET_ERROR with WSA_IO_PENDING). Completion routines are not supported.
VX_EXPORT int WINAPI WSARecvFrom(SOCKET s, LPWSABUF lpBuffers, DWORD dwBufferCount, LPDWORD lpNumberOfBytesRecvd,
                                 LPDWORD lpFlags, struct sockaddr* lpFrom, LPINT lpFromlen,
                                 LPWSAOVERLAPPED lpOverlapped,
                                 LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine);
// With fWait FALSE, a receive still under way gives FALSE with WSA_IO_INCOMPLETE, which is not a
// failure of the receive. The overlapped record and the data buffers must stay valid until it
// completes.
VX_EXPORT BOOL WINAPI WSAGetOverlappedResult(SOCKET s, LPWSAOVERLAPPED lpOverlapped, LPDWORD lpcbTransfer,
                                             BOOL fWait, LPDWORD lpdwFlags);

// Names: the computer's own name ("ComputerName" machine setting), "localhost"
// and numeric texts. Nothing is asked of a name server.
// The C library declares gethostname with another signature (in <unistd.h>,
// included above so that it cannot come later): the Windows one is a macro.
#define gethostname vx_ws2_gethostname
// The macro renames this declaration too, so the function is really vx_ws2_gethostname. A link
// name alone would not do, because the two signatures would still clash when compiled.
VX_EXPORT int WINAPI gethostname(char* name, int namelen);
VX_EXPORT struct hostent* WINAPI gethostbyname(const char* name) VX_WS2_NAME(gethostbyname);

VX_EXPORT u_short WINAPI htons(u_short hostshort) VX_WS2_NAME(htons);
VX_EXPORT u_short WINAPI ntohs(u_short netshort) VX_WS2_NAME(ntohs);
// Takes and returns 32 bits, since u_long is ULONG here: htonl(0x7F000001) gives 0x0100007F on a
// little-endian machine.
VX_EXPORT u_long WINAPI htonl(u_long hostlong) VX_WS2_NAME(htonl);
VX_EXPORT u_long WINAPI ntohl(u_long netlong) VX_WS2_NAME(ntohl);
VX_EXPORT u_long WINAPI inet_addr(const char* cp) VX_WS2_NAME(inet_addr);
VX_EXPORT char* WINAPI inet_ntoa(struct in_addr in) VX_WS2_NAME(inet_ntoa);
VX_END_C
