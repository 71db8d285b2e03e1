// Windows Sockets: start-up, datagram and raw sockets, overlapped receives.
//
// A SOCKET is a handle of the layer's table over a Linux socket. Receives
// never block in the kernel: they wait on the machine clock (SO_RCVTIMEO is
// the layer's), polling the socket, so that a five-second time-out costs no
// wall time on the virtual clock and closesocket ends a receive that another
// thread is blocked in. The Linux descriptor is closed when the last user of
// the socket (a waiting receive, a pending request) has let go of it.
#include <plat/failcall.h>
#include <plat/machine.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kobject.h"
#include "overlapped.h"
#include "ws2_posix.h"

namespace plat {
namespace {

class SocketObject;

struct PendingReceive {
  OVERLAPPED* ov;
  std::vector<WSABUF> buffers;
  sockaddr* from;
  int* fromLen;
  KRef event;
  uint64_t hold = 0;  // the clock hold on the event while the receive waits
};

class SocketObject : public KObject {
 public:
  SocketObject(int fd, int type) : fd(fd), type(type), wakeFd(posix::OpenWakeFd()) {}
  ~SocketObject() override {
    posix::CloseSocket(fd);
    posix::CloseSocket(wakeFd);
  }
  KType Type() const override { return KType::Socket; }

  const int fd;
  const int type;
  const int wakeFd;
  std::atomic<bool> closed{false};
  std::atomic<bool> nonBlocking{false};
  std::atomic<DWORD> receiveTimeout{0};
  std::atomic<DWORD> sendTimeout{0};
};
using SocketRef = std::shared_ptr<SocketObject>;

struct Startups {
  std::mutex lock;
  int count = 0;
  std::set<SOCKET> open;
};

Startups& W() {
  static Startups* w = new Startups;
  return *w;
}

bool Started() {
  std::lock_guard<std::mutex> g(W().lock);
  return W().count > 0;
}

int Fail(int error) {
  SetLastError(static_cast<DWORD>(error));
  return SOCKET_ERROR;
}

// The socket behind a handle for a call: WSANOTINITIALISED outside a
// start-up, WSAENOTSOCK for anything else. `call` may be failed by a test.
SocketRef Use(SOCKET s, const char* call) {
  if (!Started()) {
    SetLastError(WSANOTINITIALISED);
    return nullptr;
  }
  CallFailure f;
  if (call && CallFails(call, &f)) {
    SetLastError(f.code);
    return nullptr;
  }
  KRef o = LookupHandle(reinterpret_cast<HANDLE>(s));
  if (!o || o->Type() != KType::Socket) {
    SetLastError(WSAENOTSOCK);
    return nullptr;
  }
  return std::static_pointer_cast<SocketObject>(o);
}

// What a blocking receive waits for: a datagram, an error, or closesocket.
// It keeps the virtual clock for the quiet interval of real time, and as
// long as one of the machine's peers is at work: the programs outside the
// machine that answer its sockets (machine setting "ClockPeers", their
// process or thread ids), whom a loaded machine may leave waiting to run
// with a request in hand. A peer at rest has sent what it had to send.
class ReceiveWait : public WaitExtra {
 public:
  explicit ReceiveWait(const SocketRef& s)
      : s_(s), quiet_(SocketQuietMs()), peers_(MachineSetting("ClockPeers", "")) {}
  bool Ready() override { return s_->closed || posix::WaitReadable(s_->fd, s_->wakeFd, 0); }
  int PollFds(int* fds) override {
    fds[0] = s_->fd;
    fds[1] = s_->wakeFd;
    return s_->wakeFd >= 0 ? 2 : 1;
  }
  uint64_t ClockHoldMs() override {
    return !peers_.empty() && posix::AnyAtWork(peers_.c_str()) ? kPeerAtWorkMs : quiet_;
  }

 private:
  // Longer than any peer takes: the hold is looked at again every few milliseconds.
  static constexpr uint64_t kPeerAtWorkMs = 3600000;
  SocketRef s_;
  uint64_t quiet_;
  std::string peers_;
};

// The quiet interval of an overlapped receive, whose datagram a thread of
// the layer takes and completes the request with (machine setting
// "OverlappedQuietMs"; the socket quiet interval when it is not set). The
// hold ends when the request completes.
uint64_t OverlappedQuietMs() { return MachineSettingMs("OverlappedQuietMs", SocketQuietMs()); }

// One datagram into the buffers: waits on the machine clock for up to
// `timeoutMs` (0: no limit). Returns 0 or a WSA error; *got the bytes.
int ReceiveOne(const SocketRef& s, char* buf, int len, int flags, sockaddr* from, int* fromLen, DWORD timeoutMs,
               int* got) {
  const uint64_t deadline = timeoutMs ? ClockNowMs() + timeoutMs : UINT64_MAX;
  for (;;) {
    if (s->closed) return WSAEINTR;  // closed by another thread, as Windows reports it
    int r = posix::ReceiveFrom(s->fd, buf, len, flags, from, fromLen, got);
    if (r != posix::kWouldBlock) return r;
    if (s->nonBlocking) return WSAEWOULDBLOCK;
    uint64_t now = ClockNowMs();
    if (now >= deadline) return WSAETIMEDOUT;
    ReceiveWait wait(s);
    DWORD ms = deadline == UINT64_MAX ? INFINITE : static_cast<DWORD>(deadline - now);
    if (WaitObjects(nullptr, 0, false, ms, &wait) == kWaitTimeout && ClockNowMs() >= deadline) {
      // A datagram that came with the deadline is still taken.
      r = posix::ReceiveFrom(s->fd, buf, len, flags, from, fromLen, got);
      return r == posix::kWouldBlock ? WSAETIMEDOUT : r;
    }
  }
}

// Scatters one datagram over the request's buffers; the bytes placed.
DWORD Scatter(const std::vector<WSABUF>& buffers, const char* data, int len) {
  DWORD placed = 0;
  for (const WSABUF& b : buffers) {
    if (len <= 0) break;
    DWORD n = std::min<DWORD>(b.len, static_cast<DWORD>(len));
    memcpy(b.buf, data + placed, n);
    placed += n;
    len -= static_cast<int>(n);
  }
  return placed;
}

ULONG TotalLength(const std::vector<WSABUF>& buffers) {
  ULONG total = 0;
  for (const WSABUF& b : buffers) total += b.len;
  return total;
}

// The worker of a pending overlapped receive: waits in real time for the
// datagram (the caller waits on the request's event, on the machine clock),
// then completes the request. closesocket aborts it.
void CompletePending(SocketRef s, std::shared_ptr<PendingReceive> p) {
  std::vector<char> data(TotalLength(p->buffers));
  DWORD error = 0, bytes = 0;
  for (;;) {
    posix::WaitReadable(s->fd, s->wakeFd, 1000);
    if (s->closed) {
      error = WSA_OPERATION_ABORTED;
      break;
    }
    int got = 0;
    int r = posix::ReceiveFrom(s->fd, data.data(), static_cast<int>(data.size()), 0, p->from, p->fromLen, &got);
    if (r == posix::kWouldBlock) continue;
    error = static_cast<DWORD>(r);
    bytes = Scatter(p->buffers, data.data(), got);
    break;
  }
  OverlappedComplete(p->ov, error, bytes);
  // Signalled before the hold ends: a waiter that saw the hold gone first
  // could let the clock run out its time-out with the answer in hand.
  SignalEventObject(p->event);
  if (p->event) EndClockHold(p->event.get(), p->hold);
}

void CloseSocketObject(SOCKET s, const SocketRef& so) {
  so->closed = true;
  posix::SignalWakeFd(so->wakeFd);
  RemoveHandle(reinterpret_cast<HANDLE>(s));
  Notify();
}

}  // namespace
}  // namespace plat

using plat::Fail;

extern "C" {

int WINAPI WSAStartup(WORD version, LPWSADATA data) {
  plat::CallFailure f;
  if (plat::CallFails("WSAStartup", &f)) return static_cast<int>(f.code);
  if (!data) return WSAEFAULT;
  BYTE major = LOBYTE(version), minor = HIBYTE(version);
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  memset(data, 0, sizeof *data);
  // The version used is the lower of the one asked and 2.2.
  data->wVersion = major >= 2 ? (minor >= 2 || major > 2 ? MAKEWORD(2, 2) : MAKEWORD(2, minor)) : version;
  data->wHighVersion = MAKEWORD(2, 2);
  data->iMaxSockets = 0;
  data->iMaxUdpDg = 0;
  snprintf(data->szDescription, sizeof data->szDescription, "%s", "WinSock 2.0");
  snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "%s", "Running");
  std::lock_guard<std::mutex> g(plat::W().lock);
  ++plat::W().count;
  return 0;
}

int WINAPI WSACleanup(void) {
  std::set<SOCKET> left;
  {
    std::lock_guard<std::mutex> g(plat::W().lock);
    if (plat::W().count == 0) return Fail(WSANOTINITIALISED);
    if (--plat::W().count == 0) left.swap(plat::W().open);
  }
  // The last clean-up closes every socket still open.
  for (SOCKET s : left) {
    plat::KRef o = plat::LookupHandle(reinterpret_cast<HANDLE>(s));
    if (o && o->Type() == plat::KType::Socket)
      plat::CloseSocketObject(s, std::static_pointer_cast<plat::SocketObject>(o));
  }
  return 0;
}

int WINAPI WSAGetLastError(void) { return static_cast<int>(GetLastError()); }
void WINAPI WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

SOCKET WINAPI socket(int af, int type, int protocol) {
  if (!plat::Started()) {
    SetLastError(WSANOTINITIALISED);
    return INVALID_SOCKET;
  }
  plat::CallFailure f;
  if (plat::CallFails("socket", &f)) {
    SetLastError(f.code);
    return INVALID_SOCKET;
  }
  if (af != AF_INET && af != AF_INET6) {
    SetLastError(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  if (type != SOCK_DGRAM && type != SOCK_RAW) {
    SetLastError(WSAESOCKTNOSUPPORT);  // no TCP on this layer
    return INVALID_SOCKET;
  }
  int fd = -1;
  if (int e = plat::posix::OpenSocket(af, type, protocol, &fd)) {
    SetLastError(static_cast<DWORD>(e));
    return INVALID_SOCKET;
  }
  auto so = std::make_shared<plat::SocketObject>(fd, type);
  SOCKET s = reinterpret_cast<SOCKET>(plat::InsertHandle(so));
  std::lock_guard<std::mutex> g(plat::W().lock);
  plat::W().open.insert(s);
  return s;
}

int WINAPI closesocket(SOCKET s) {
  plat::SocketRef so = plat::Use(s, "closesocket");
  if (!so) return SOCKET_ERROR;
  {
    std::lock_guard<std::mutex> g(plat::W().lock);
    plat::W().open.erase(s);
  }
  plat::CloseSocketObject(s, so);
  return 0;
}

int WINAPI bind(SOCKET s, const struct sockaddr* name, int namelen) {
  plat::SocketRef so = plat::Use(s, "bind");
  if (!so) return SOCKET_ERROR;
  if (int e = plat::posix::BindSocket(so->fd, name, namelen)) return Fail(e);
  return 0;
}

int WINAPI getsockname(SOCKET s, struct sockaddr* name, int* namelen) {
  plat::SocketRef so = plat::Use(s, nullptr);
  if (!so) return SOCKET_ERROR;
  if (!name || !namelen) return Fail(WSAEFAULT);
  if (int e = plat::posix::SocketName(so->fd, name, namelen)) return Fail(e);
  return 0;
}

int WINAPI setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  plat::SocketRef so = plat::Use(s, "setsockopt");
  if (!so) return SOCKET_ERROR;
  if (level == SOL_SOCKET && (optname == SO_RCVTIMEO || optname == SO_SNDTIMEO)) {
    // A DWORD of milliseconds, waited by the layer on the machine clock.
    if (!optval || optlen < static_cast<int>(sizeof(DWORD))) return Fail(WSAEFAULT);
    DWORD ms;
    memcpy(&ms, optval, sizeof ms);
    (optname == SO_RCVTIMEO ? so->receiveTimeout : so->sendTimeout) = ms;
    return 0;
  }
  if (int e = plat::posix::SetOption(so->fd, level, optname, optval, optlen)) return Fail(e);
  return 0;
}

int WINAPI getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  plat::SocketRef so = plat::Use(s, nullptr);
  if (!so) return SOCKET_ERROR;
  if (level == SOL_SOCKET && (optname == SO_RCVTIMEO || optname == SO_SNDTIMEO)) {
    if (!optval || !optlen || *optlen < static_cast<int>(sizeof(DWORD))) return Fail(WSAEFAULT);
    DWORD ms = optname == SO_RCVTIMEO ? so->receiveTimeout.load() : so->sendTimeout.load();
    memcpy(optval, &ms, sizeof ms);
    *optlen = sizeof ms;
    return 0;
  }
  if (int e = plat::posix::GetOption(so->fd, level, optname, optval, optlen)) return Fail(e);
  return 0;
}

int WINAPI ioctlsocket(SOCKET s, LONG cmd, u_long* argp) {
  plat::SocketRef so = plat::Use(s, nullptr);
  if (!so) return SOCKET_ERROR;
  if (!argp) return Fail(WSAEFAULT);
  if (cmd == FIONBIO) {
    so->nonBlocking = *argp != 0;
    return 0;
  }
  if (cmd == FIONREAD) {
    uint32_t n = 0;
    if (int e = plat::posix::PendingBytes(so->fd, &n)) return Fail(e);
    *argp = n;
    return 0;
  }
  return Fail(WSAEINVAL);
}

int WINAPI sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen) {
  plat::SocketRef so = plat::Use(s, "sendto");
  if (!so) return SOCKET_ERROR;
  int sent = 0;
  if (int e = plat::posix::SendTo(so->fd, buf, len, flags, to, tolen, &sent)) return Fail(e);
  return sent;
}

int WINAPI recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen) {
  plat::SocketRef so = plat::Use(s, "recvfrom");
  if (!so) return SOCKET_ERROR;
  int got = 0;
  if (int e = plat::ReceiveOne(so, buf, len, flags, from, fromlen, so->receiveTimeout, &got)) return Fail(e);
  return got;
}

WSAEVENT WINAPI WSACreateEvent(void) { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }
BOOL WINAPI WSACloseEvent(WSAEVENT e) { return CloseHandle(e); }
BOOL WINAPI WSASetEvent(WSAEVENT e) { return SetEvent(e); }
BOOL WINAPI WSAResetEvent(WSAEVENT e) { return ResetEvent(e); }

int WINAPI WSARecvFrom(SOCKET s, LPWSABUF buffers, DWORD count, LPDWORD received, LPDWORD flags,
                       struct sockaddr* from, LPINT fromlen, LPWSAOVERLAPPED ov,
                       LPWSAOVERLAPPED_COMPLETION_ROUTINE routine) {
  plat::SocketRef so = plat::Use(s, "WSARecvFrom");
  if (!so) return SOCKET_ERROR;
  if (!buffers || count == 0) return Fail(WSAEFAULT);
  if (routine) return Fail(WSAEOPNOTSUPP);
  std::vector<WSABUF> list(buffers, buffers + count);
  int winFlags = flags ? static_cast<int>(*flags) : 0;
  if (flags) *flags = 0;
  std::vector<char> data(plat::TotalLength(list));
  int got = 0;
  if (!ov) {
    int e = plat::ReceiveOne(so, data.data(), static_cast<int>(data.size()), winFlags, from, fromlen,
                             so->receiveTimeout, &got);
    DWORD placed = plat::Scatter(list, data.data(), got);
    if (received) *received = placed;
    return e ? Fail(e) : 0;
  }
  plat::KRef event = ov->hEvent ? plat::EventOf(ov->hEvent) : nullptr;
  if (ov->hEvent && !event) return Fail(WSA_INVALID_HANDLE);
  int r = plat::posix::ReceiveFrom(so->fd, data.data(), static_cast<int>(data.size()), winFlags, from, fromlen, &got);
  if (r != plat::posix::kWouldBlock) {
    // Completed at once: the result is in the request as well, and its event set.
    DWORD placed = plat::Scatter(list, data.data(), got);
    plat::OverlappedComplete(ov, static_cast<DWORD>(r), placed);
    if (received) *received = placed;
    plat::SignalEventObject(event);
    return r ? Fail(r) : 0;
  }
  plat::OverlappedStart(ov);
  plat::ResetEventObject(event);
  auto p = std::make_shared<plat::PendingReceive>(plat::PendingReceive{ov, std::move(list), from, fromlen, event});
  if (event) p->hold = plat::SetClockHold(event.get(), plat::OverlappedQuietMs());
  std::thread(plat::CompletePending, so, p).detach();
  return Fail(WSA_IO_PENDING);
}

BOOL WINAPI WSAGetOverlappedResult(SOCKET s, LPWSAOVERLAPPED ov, LPDWORD transferred, BOOL wait, LPDWORD flags) {
  if (flags) *flags = 0;
  if (!plat::Use(s, nullptr) && !ov) return FALSE;
  return plat::OverlappedResult(reinterpret_cast<HANDLE>(s), ov, transferred, wait);
}

}  // extern "C"
