// Linux socket calls behind Windows Sockets (see ws2_posix.h).
#include "ws2_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat::posix {
namespace {

// Windows' values, as winsock2.h gives them.
constexpr int kWinInet6 = 23;
// The kWin values are what callers pass in. They are spelled out because this file includes the
// Linux headers, whose macros for the same things may have other numbers.
constexpr int kWinSolSocket = 0xFFFF;
constexpr int kWinIpProtoIp = 0;
constexpr int kWinIpProtoIpv6 = 41;
constexpr int kWinMsgPeek = 0x2;
constexpr int kWinMsgDontRoute = 0x4;

constexpr int kWsaEintr = 10004, kWsaEbadf = 10009, kWsaEacces = 10013, kWsaEfault = 10014, kWsaEinval = 10022,
              kWsaEmfile = 10024, kWsaEwouldblock = 10035, kWsaEdestaddrreq = 10039, kWsaEmsgsize = 10040,
              kWsaEprototype = 10041, kWsaEnoprotoopt = 10042, kWsaEprotonosupport = 10043,
              kWsaEsocktnosupport = 10044, kWsaEopnotsupp = 10045, kWsaEafnosupport = 10047, kWsaEaddrinuse = 10048,
              kWsaEaddrnotavail = 10049, kWsaEnetdown = 10050, kWsaEnetunreach = 10051, kWsaEconnreset = 10054,
              kWsaEnobufs = 10055, kWsaEnotconn = 10057, kWsaEtimedout = 10060, kWsaEhostunreach = 10065;

// The result is nonzero for every input, because an errno not listed becomes WSAEINVAL. Callers
// rely on that to tell failure from 0, but it also means that a zero errno must not be passed in.
int WsaError(int e) {
  switch (e) {
    case EINTR: return kWsaEintr;
    case EBADF: return kWsaEbadf;
    case EACCES:
    case EPERM: return kWsaEacces;  // raw sockets without CAP_NET_RAW, broadcast without SO_BROADCAST
    case EFAULT: return kWsaEfault;
    case EINVAL: return kWsaEinval;
    case EMFILE:
    case ENFILE: return kWsaEmfile;
    // EWOULDBLOCK is the same number as EAGAIN on Linux, so it needs no case of its own.
    case EAGAIN: return kWsaEwouldblock;
    case EDESTADDRREQ: return kWsaEdestaddrreq;
    case EMSGSIZE: return kWsaEmsgsize;
    case EPROTOTYPE: return kWsaEprototype;
    case ENOPROTOOPT: return kWsaEnoprotoopt;
    case EPROTONOSUPPORT: return kWsaEprotonosupport;
    case ESOCKTNOSUPPORT: return kWsaEsocktnosupport;
    case EOPNOTSUPP: return kWsaEopnotsupp;
    case EAFNOSUPPORT: return kWsaEafnosupport;
    case EADDRINUSE: return kWsaEaddrinuse;
    case EADDRNOTAVAIL: return kWsaEaddrnotavail;
    case ENETDOWN: return kWsaEnetdown;
    case ENETUNREACH: return kWsaEnetunreach;
    case ECONNREFUSED:
    case ECONNRESET: return kWsaEconnreset;  // Windows' word for a port-unreachable answer
    case ENOBUFS:
    case ENOMEM: return kWsaEnobufs;
    case ENOTCONN: return kWsaEnotconn;
    case ETIMEDOUT: return kWsaEtimedout;
    case EHOSTUNREACH: return kWsaEhostunreach;
    default: return kWsaEinval;
  }
}

// Only IPv6 is numbered differently, 23 against Linux's 10. Any other value passes unchanged and
// is left to the kernel to judge.
int LinuxFamily(int winFamily) { return winFamily == kWinInet6 ? AF_INET6 : winFamily; }

// Windows address bytes -> Linux: the layouts differ only in the family value.
bool ToLinux(const void* winAddr, int len, sockaddr_storage* out, socklen_t* outLen) {
  // The first two bytes hold the family, so a shorter address cannot be read at all, and a longer
  // one than sockaddr_storage would overrun the copy.
  if (!winAddr || len < 2 || static_cast<size_t>(len) > sizeof *out) return false;
  memset(out, 0, sizeof *out);
  memcpy(out, winAddr, static_cast<size_t>(len));
  uint16_t family;
  memcpy(&family, winAddr, 2);
  out->ss_family = static_cast<sa_family_t>(LinuxFamily(family));
  // Each family needs its full structure. The length handed on is then exactly that size, even if
  // the caller gave a larger buffer.
  if (out->ss_family == AF_INET && len < static_cast<int>(sizeof(sockaddr_in))) return false;
  if (out->ss_family == AF_INET6 && len < static_cast<int>(sizeof(sockaddr_in6))) return false;
  *outLen = static_cast<socklen_t>(out->ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
  return true;
}

// Linux -> Windows bytes; WSAEFAULT when the caller's buffer is too short.
int FromLinux(const sockaddr_storage& in, void* winAddr, int* len) {
  // A caller that passes no buffer or no length does not want the address, which is no error.
  if (!winAddr || !len) return 0;
  size_t need = in.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  // IPv4 needs 16 bytes and IPv6 needs 28. When this fails, neither the buffer nor the length is
  // changed.
  if (*len < static_cast<int>(need)) return kWsaEfault;
  memcpy(winAddr, &in, need);
  // The copied bytes still carry the Linux family, so the first two are overwritten with the
  // Windows value.
  uint16_t family = in.ss_family == AF_INET6 ? kWinInet6 : in.ss_family;
  memcpy(winAddr, &family, 2);
  *len = static_cast<int>(need);
  return 0;
}

// Flags other than these two are dropped, not refused.
int LinuxFlags(int winFlags) {
  int f = 0;
  if (winFlags & kWinMsgPeek) f |= MSG_PEEK;
  if (winFlags & kWinMsgDontRoute) f |= MSG_DONTROUTE;
  return f;
}

// One row pairs the level and name a Windows caller uses with those Linux wants: 0xFFFF with
// 0x0004 becomes SOL_SOCKET with SO_REUSEADDR. To support another option, add a row.
struct Option {
  int winLevel, winName, level, name;
  enum Kind { Int, Millis } kind;
};

// The options the layer passes to Linux. SO_RCVTIMEO and SO_SNDTIMEO are the
// layer's own (it waits on the machine clock) and never come here.
constexpr Option kOptions[] = {
    {kWinSolSocket, 0x0004, SOL_SOCKET, SO_REUSEADDR, Option::Int},
    {kWinSolSocket, 0x0020, SOL_SOCKET, SO_BROADCAST, Option::Int},
    {kWinSolSocket, 0x1001, SOL_SOCKET, SO_SNDBUF, Option::Int},
    {kWinSolSocket, 0x1002, SOL_SOCKET, SO_RCVBUF, Option::Int},
    {kWinSolSocket, 0x1007, SOL_SOCKET, SO_ERROR, Option::Int},
    {kWinSolSocket, 0x1008, SOL_SOCKET, SO_TYPE, Option::Int},
    {kWinIpProtoIp, 4, IPPROTO_IP, IP_TTL, Option::Int},
    {kWinIpProtoIp, 9, IPPROTO_IP, IP_MULTICAST_IF, Option::Int},
    {kWinIpProtoIp, 10, IPPROTO_IP, IP_MULTICAST_TTL, Option::Int},
    {kWinIpProtoIp, 11, IPPROTO_IP, IP_MULTICAST_LOOP, Option::Int},
    {kWinIpProtoIp, 12, IPPROTO_IP, IP_ADD_MEMBERSHIP, Option::Int},
    {kWinIpProtoIp, 13, IPPROTO_IP, IP_DROP_MEMBERSHIP, Option::Int},
    {kWinIpProtoIpv6, 4, IPPROTO_IPV6, IPV6_UNICAST_HOPS, Option::Int},
    {kWinIpProtoIpv6, 9, IPPROTO_IPV6, IPV6_MULTICAST_IF, Option::Int},
    {kWinIpProtoIpv6, 10, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, Option::Int},
    {kWinIpProtoIpv6, 11, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, Option::Int},
    {kWinIpProtoIpv6, 12, IPPROTO_IPV6, IPV6_JOIN_GROUP, Option::Int},
    {kWinIpProtoIpv6, 13, IPPROTO_IPV6, IPV6_LEAVE_GROUP, Option::Int},
    {kWinIpProtoIpv6, 27, IPPROTO_IPV6, IPV6_V6ONLY, Option::Int},
};

// Null means that the option is not in the table; SetOption and GetOption answer that with
// WSAENOPROTOOPT.
const Option* FindOption(int winLevel, int winName) {
  for (const Option& o : kOptions)
    if (o.winLevel == winLevel && o.winName == winName) return &o;
  return nullptr;
}

// Takes the queued ICMP error of a datagram socket; its errno.
int TakeQueuedError(int fd) {
  // Receives the payload the kernel returns with the error; it is not used. The error itself
  // arrives in the control buffer.
  char data[256];
  char control[512];
  sockaddr_storage from;
  iovec iov{data, sizeof data};
  msghdr m{};
  m.msg_name = &from;
  m.msg_namelen = sizeof from;
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  // MSG_ERRQUEUE reads the error queue and leaves ordinary datagrams alone. With nothing queued
  // the call fails at once and the result is 0.
  if (recvmsg(fd, &m, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if ((c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) ||
        (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR)) {
      sock_extended_err e;
      // Copied out because the control data need not be aligned for the structure.
      memcpy(&e, CMSG_DATA(c), sizeof e);
      return static_cast<int>(e.ee_errno);
    }
  }
  // A message was taken from the queue but held no error record, so it is reported as a refused
  // port.
  return ECONNREFUSED;
}

}  // namespace

// Returns 0 or a Windows Sockets error, like most calls here, and writes fd only on success.
int OpenSocket(int winFamily, int type, int protocol, int* fd) {
  int family = LinuxFamily(winFamily);
  // Raw sockets are the kernel's raw ICMP sockets (IP header on receive, every
  // ICMP message of the host), not ping sockets, which rewrite the identifier.
  int s = socket(family, type | SOCK_CLOEXEC, protocol);
  if (s < 0) return WsaError(errno);
  if (type == SOCK_DGRAM) {
    // Windows reports a port-unreachable answer to an unconnected datagram
    // socket at the next receive; Linux does so only with IP_RECVERR.
    int on = 1;
    // Each family has its own switch. From then on ICMP errors gather in the socket's error queue,
    // which TakeQueuedError empties.
    if (family == AF_INET) setsockopt(s, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    if (family == AF_INET6) setsockopt(s, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
  }
  *fd = s;
  return 0;
}

// A negative descriptor stands for no socket and is ignored.
void CloseSocket(int fd) {
  if (fd >= 0) close(fd);
}

// An address that is null, too short or too long gives WSAEFAULT before the kernel is asked.
int BindSocket(int fd, const void* winAddr, int len) {
  sockaddr_storage a;
  socklen_t n;
  if (!ToLinux(winAddr, len, &a, &n)) return kWsaEfault;
  return bind(fd, reinterpret_cast<sockaddr*>(&a), n) == 0 ? 0 : WsaError(errno);
}

// len holds the buffer's size on entry and the address's size on success.
int SocketName(int fd, void* winAddr, int* len) {
  sockaddr_storage a{};
  socklen_t n = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return WsaError(errno);
  return FromLinux(a, winAddr, len);
}

int SetOption(int fd, int winLevel, int winName, const void* value, int len) {
  const Option* o = FindOption(winLevel, winName);
  if (!o) return kWsaEnoprotoopt;
  if (!value || len < 0) return kWsaEfault;
  // Membership records (ip_mreq, ipv6_mreq) have the same layout on both.
  bool record = o->name == IP_ADD_MEMBERSHIP || o->name == IP_DROP_MEMBERSHIP || o->name == IPV6_JOIN_GROUP ||
                o->name == IPV6_LEAVE_GROUP;
  // Membership records are left out here, because their length has its own meaning.
  if (!record && o->kind == Option::Int && len < static_cast<int>(sizeof(int))) {
    // Windows takes a shorter value for a few boolean options (one byte).
    if (len < 1) return kWsaEfault;
    // The first byte is widened to an int, since Linux wants four bytes for these options: a
    // single byte 1 is passed as the int 1.
    int v = *static_cast<const unsigned char*>(value);
    return setsockopt(fd, o->level, o->name, &v, sizeof v) == 0 ? 0 : WsaError(errno);
  }
  // A record goes with the caller's length so that the kernel can check it. Any other value goes
  // as exactly one int, however large the caller's buffer is.
  socklen_t n = record ? static_cast<socklen_t>(len) : static_cast<socklen_t>(sizeof(int));
  return setsockopt(fd, o->level, o->name, value, n) == 0 ? 0 : WsaError(errno);
}

int GetOption(int fd, int winLevel, int winName, void* value, int* len) {
  const Option* o = FindOption(winLevel, winName);
  if (!o) return kWsaEnoprotoopt;
  if (!value || !len || *len < static_cast<int>(sizeof(int))) return kWsaEfault;
  int v = 0;
  socklen_t n = sizeof v;
  if (getsockopt(fd, o->level, o->name, &v, &n) != 0) return WsaError(errno);
  // Translated by name, so the result does not depend on how Linux numbers its socket types.
  if (o->name == SO_TYPE) v = v == SOCK_DGRAM ? 2 : v == SOCK_RAW ? 3 : v == SOCK_STREAM ? 1 : v;
  // The value is an errno and needs translating, but 0 means no error and must stay 0; WsaError
  // would turn it into WSAEINVAL.
  if (o->name == SO_ERROR) v = v ? WsaError(v) : 0;
  memcpy(value, &v, sizeof v);
  *len = sizeof v;
  return 0;
}

// The flags are read first so that the descriptor's other status flags survive the change.
int SetNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return WsaError(errno);
  flags = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  return fcntl(fd, F_SETFL, flags) == 0 ? 0 : WsaError(errno);
}

// For a datagram socket Linux reports the size of the next datagram, not the sum of all that wait.
int PendingBytes(int fd, uint32_t* bytes) {
  int n = 0;
  if (ioctl(fd, FIONREAD, &n) != 0) return WsaError(errno);
  *bytes = static_cast<uint32_t>(n);
  return 0;
}

int SendTo(int fd, const void* data, int len, int winFlags, const void* winAddr, int addrLen, int* sent) {
  // A null buffer is accepted with length 0, which sends an empty datagram.
  if (len < 0 || (len > 0 && !data)) return kWsaEfault;
  sockaddr_storage a;
  socklen_t n = 0;
  // Without an address the data goes to the connected peer, and n stays 0 to match the null
  // pointer.
  if (winAddr && !ToLinux(winAddr, addrLen, &a, &n)) return kWsaEfault;
  // MSG_NOSIGNAL turns a broken connection into an error code; without it the process would get
  // SIGPIPE.
  ssize_t r = sendto(fd, data, static_cast<size_t>(len), LinuxFlags(winFlags) | MSG_NOSIGNAL,
                     winAddr ? reinterpret_cast<sockaddr*>(&a) : nullptr, n);
  if (r < 0) {
    int e = errno;
    // A queued ICMP error of an earlier send is reported here by Linux; Windows
    // keeps it for the next receive, which has already been armed for it.
    if (e == ECONNREFUSED || e == EHOSTUNREACH || e == ENETUNREACH) {
      // The failed call has reported and cleared the socket's pending error, so a second try
      // really sends. It is made once, and if it fails its own error is returned.
      r = sendto(fd, data, static_cast<size_t>(len), LinuxFlags(winFlags) | MSG_NOSIGNAL,
                 winAddr ? reinterpret_cast<sockaddr*>(&a) : nullptr, n);
      if (r >= 0) {
        *sent = static_cast<int>(r);
        return 0;
      }
      e = errno;
    }
    return WsaError(e);
  }
  *sent = static_cast<int>(r);
  return 0;
}

int ReceiveFrom(int fd, void* data, int len, int winFlags, void* winAddr, int* addrLen, int* got) {
  if (len < 0 || (len > 0 && !data)) return kWsaEfault;
  // Tested before recvmsg, so a buffer too small for even an IPv4 address does not cost the caller
  // a datagram.
  if (winAddr && (!addrLen || *addrLen < static_cast<int>(sizeof(sockaddr_in)))) return kWsaEfault;
  sockaddr_storage from{};
  iovec iov{data, static_cast<size_t>(len)};
  msghdr m{};
  m.msg_name = &from;
  m.msg_namelen = sizeof from;
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  // Does not block, even on a blocking socket: with nothing to read and no error queued the result
  // is kWouldBlock, and waiting is the business of WaitReadable.
  ssize_t r = recvmsg(fd, &m, LinuxFlags(winFlags) | MSG_DONTWAIT);
  if (r < 0) {
    int e = errno;
    if (e == EAGAIN || e == EWOULDBLOCK) {
      // An ICMP error may be queued without a pending socket error.
      int queued = TakeQueuedError(fd);
      return queued ? WsaError(queued) : kWouldBlock;
    }
    // Removes the queued record of the error just reported. Left in place, it would be reported a
    // second time by the next receive that finds no data.
    if (e == ECONNREFUSED || e == EHOSTUNREACH || e == ENETUNREACH) TakeQueuedError(fd);
    return WsaError(e);
  }
  if (int e = FromLinux(from, winAddr, addrLen)) return e;
  *got = static_cast<int>(r);
  // The datagram did not fit and its rest is lost. got is set before this: 150 bytes received into
  // a buffer of 100 give got 100 together with WSAEMSGSIZE.
  if (m.msg_flags & MSG_TRUNC) return kWsaEmsgsize;
  return 0;
}

// True says that the socket or the wake descriptor is ready, not which. Socket errors count as
// ready too, so the caller must try the receive to learn more. A failed poll, such as one
// interrupted by a signal, looks like a timeout. A negative ms waits without limit.
bool WaitReadable(int fd, int wakeFd, int ms) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  int n = poll(p, wakeFd >= 0 ? 2 : 1, ms);
  return n > 0;
}

// Returns a negative value on failure, which WaitReadable and SignalWakeFd both accept as no
// descriptor. Being non-blocking, it cannot hold up the signalling thread when the counter is
// full.
int OpenWakeFd() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void SignalWakeFd(int fd) {
  if (fd < 0) return;
  // An eventfd takes writes of eight bytes, which are added to its counter; a counter above zero
  // makes the descriptor readable.
  uint64_t one = 1;
  ssize_t n = write(fd, &one, sizeof one);
  (void)n;  // a counter already set stays set: the wake is not lost
}

}  // namespace plat::posix

namespace plat::posix {

// Folds the two failures of inet_pton, a bad text and an unknown family, into 0.
int TextToAddress(int winFamily, const char* text, void* out) {
  if (!text || !out) return 0;
  return inet_pton(LinuxFamily(winFamily), text, out) == 1 ? 1 : 0;
}

// Null is also the answer when size is too small for the text and its terminator.
const char* AddressToText(int winFamily, const void* addr, char* buf, size_t size) {
  if (!addr || !buf) return nullptr;
  return inet_ntop(LinuxFamily(winFamily), addr, buf, static_cast<socklen_t>(size));
}

// ids is a list of process ids in decimal, separated by blanks. The result is true as soon as one
// of them is running or in uninterruptible sleep.
bool AnyAtWork(const char* ids) {
  for (const char* p = ids; *p;) {
    char* end = nullptr;
    const long id = strtol(p, &end, 10);
    // No number was found: the rest is blank or starts with something else. Without this test p
    // would not advance and the loop would not end.
    if (end == p) break;
    p = end;
    char path[64];
    snprintf(path, sizeof path, "/proc/%ld/stat", id);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // ended
    // The state stands right after the short process name, so the beginning of the line is enough.
    // One byte is kept free for the terminator that strrchr needs.
    char stat[512];
    ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0) continue;
    stat[n] = 0;
    // "id (name) state ...": the name may hold blanks and parentheses.
    const char* name = strrchr(stat, ')');
    // For "77 (a) b) S 1" the last parenthesis is followed by S, a sleeping process, so it does
    // not count. Testing the blank first keeps name[2] within the text when the line ends at the
    // parenthesis.
    if (name && name[1] == ' ' && (name[2] == 'R' || name[2] == 'D')) return true;
  }
  return false;
}

}  // namespace plat::posix
