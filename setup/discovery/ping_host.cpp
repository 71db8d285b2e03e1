// The echo test: one echo request on a raw ICMP socket and up to a second of
// waiting for its reply. Only the target's echo reply to this very request
// counts; other ICMP messages that the raw socket sees meanwhile (the
// request itself on loopback, a router's unreachable notice, other
// programs' echoes) are passed over.
#include "ping_host.h"

#include <cstring>
#include <string>

namespace {

constexpr int kTimeToLive = 128;
constexpr int kReceiveSize = 1024;

// What PingHost opens, with the receive's buffers: a receive still pending
// when the socket is closed completes (aborted) into them, so they are kept
// until it has.
class PingResources {
 public:
  ~PingResources() {
    if (socket != INVALID_SOCKET) {
      closesocket(socket);
      if (pending) {
        DWORD got = 0, flags = 0;
        WSAGetOverlappedResult(socket, &ov, &got, TRUE, &flags);
      }
    }
    if (event != WSA_INVALID_EVENT) WSACloseEvent(event);
    WSACleanup();
  }
  // Starts the overlapped receive that signals the event. False on an error
  // other than a pending or an immediately completed receive.
  bool StartReceive() {
    memset(&ov, 0, sizeof ov);
    ov.hEvent = event;
    WSAResetEvent(event);
    DWORD got = 0, flags = 0;
    fromLen = sizeof from;
    pending = true;
    if (WSARecvFrom(socket, &buffer, 1, &got, &flags, reinterpret_cast<sockaddr*>(&from), &fromLen, &ov, nullptr) == 0)
      return true;
    if (WSAGetLastError() == WSA_IO_PENDING) return true;
    pending = false;
    return false;
  }
  // Waits up to `ms` for the receive: true with *got bytes when one came.
  bool Received(DWORD ms, DWORD* got) {
    if (WaitForSingleObject(event, ms) != WAIT_OBJECT_0) return false;
    DWORD flags = 0;
    pending = false;
    return WSAGetOverlappedResult(socket, &ov, got, FALSE, &flags) != FALSE;
  }

  SOCKET socket = INVALID_SOCKET;
  WSAEVENT event = WSA_INVALID_EVENT;
  char received[kReceiveSize] = {};
  WSABUF buffer{sizeof received, received};
  WSAOVERLAPPED ov{};
  SOCKADDR_IN from{};
  int fromLen = 0;
  bool pending = false;
};

}  // namespace

USHORT InternetChecksum(const BYTE* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) {
    USHORT word;
    memcpy(&word, data + i, 2);
    sum += word;
  }
  if (size & 1) sum += data[size - 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<USHORT>(~sum);
}

void BuildEchoRequest(BYTE (&packet)[kEchoRequestSize], USHORT identifier, USHORT sequence) {
  memset(packet, 0x45, sizeof packet);  // the data: 32 bytes of 0x45
  packet[0] = 8;                        // echo request
  packet[1] = 0;                        // code
  packet[2] = packet[3] = 0;            // checksum, computed last
  memcpy(packet + 4, &identifier, 2);
  memcpy(packet + 6, &sequence, 2);
  USHORT sum = InternetChecksum(packet, sizeof packet);
  memcpy(packet + 2, &sum, 2);
}

bool IsEchoReplyFor(const BYTE* packet, size_t size, const in_addr& target, USHORT identifier, USHORT sequence) {
  if (size < 20 || (packet[0] >> 4) != 4) return false;
  size_t header = static_cast<size_t>(packet[0] & 0x0F) * 4;
  if (header < 20 || size < header + 8) return false;
  if (packet[9] != IPPROTO_ICMP) return false;
  if (memcmp(packet + 12, &target, 4) != 0) return false;  // the source address
  const BYTE* icmp = packet + header;
  if (icmp[0] != 0 || icmp[1] != 0) return false;  // echo reply, code 0
  USHORT id, seq;
  memcpy(&id, icmp + 4, 2);
  memcpy(&seq, icmp + 6, 2);
  return id == identifier && seq == sequence;
}

bool ResolveHost(const char* host, SOCKADDR_IN* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  if (!host) hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, "0", &hints, &found) != 0 || !found) return false;
  bool ok = found->ai_addrlen >= static_cast<int>(sizeof(SOCKADDR_IN)) && found->ai_addr;
  if (ok) memcpy(address, found->ai_addr, sizeof *address);
  freeaddrinfo(found);
  return ok;
}

bool PingHost(const WCHAR* address, const WSADATA* started) {
  PingResources r;
  if (!started || started->wVersion != MAKEWORD(2, 2) || !address) return false;
  char host[256] = {};
  if (!WideCharToMultiByte(CP_ACP, 0, address, -1, host, sizeof host - 1, nullptr, nullptr)) return false;
  SOCKADDR_IN target{}, local{};
  if (!ResolveHost(host, &target) || !ResolveHost(nullptr, &local)) return false;
  r.socket = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (r.socket == INVALID_SOCKET) return false;
  int ttl = kTimeToLive;
  setsockopt(r.socket, IPPROTO_IP, IP_TTL, reinterpret_cast<const char*>(&ttl), sizeof ttl);
  if (bind(r.socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return false;
  r.event = WSACreateEvent();
  if (r.event == WSA_INVALID_EVENT) return false;

  if (!r.StartReceive()) return false;

  USHORT identifier = static_cast<USHORT>(GetCurrentProcessId() & 0xFFFF);
  USHORT sequence = static_cast<USHORT>(GetTickCount() & 0xFFFF);
  BYTE request[kEchoRequestSize];
  BuildEchoRequest(request, identifier, sequence);
  if (sendto(r.socket, reinterpret_cast<const char*>(request), sizeof request, 0,
             reinterpret_cast<const sockaddr*>(&target), sizeof target) == SOCKET_ERROR)
    return false;

  const DWORD sent = GetTickCount();
  for (;;) {
    DWORD waited = GetTickCount() - sent;
    if (waited >= kEchoWaitMs) return false;
    DWORD got = 0;
    bool came = r.Received(kEchoWaitMs - waited, &got);
    if (came && IsEchoReplyFor(reinterpret_cast<const BYTE*>(r.received), got, target.sin_addr, identifier, sequence))
      return true;
    if (!came && r.pending) return false;  // the second is over
    if (!r.StartReceive()) return false;
  }
}

bool AnswersEcho(const WCHAR* address) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  return PingHost(address, &data);
}
