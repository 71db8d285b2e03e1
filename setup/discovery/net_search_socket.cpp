// The search's datagram socket and its bounded receive phase.
#include "net_search_socket.h"

#include <ws2tcpip.h>

#include <cstring>

#include "net_search.h"

// Wraps one UDP socket that closes itself, and reads replies from it until a time limit or a
// receive without data ends the phase. Callers check ok(), set options and time-outs, send, then
// loop on Next(), which calls Receive() and acts on its result. The limit is checked only between
// receives, so without a receive time-out a silent network would block the loop.
UdpSocket::UdpSocket(int family) : s_(socket(family, SOCK_DGRAM, IPPROTO_UDP)) {}

UdpSocket::~UdpSocket() {
  if (s_ != INVALID_SOCKET) closesocket(s_);
}

bool UdpSocket::EnableBroadcast() {
  BOOL on = TRUE;
  return setsockopt(s_, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

bool UdpSocket::BindIPv4(const char* address) {
  SOCKADDR_IN local{};
  local.sin_family = AF_INET;
  local.sin_port = 0;
  if (inet_pton(AF_INET, address, &local.sin_addr) != 1) return false;
  return bind(s_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool UdpSocket::SendTo(const BYTE* bytes, size_t length, const sockaddr* to, int toLength) {
  int sent = sendto(s_, reinterpret_cast<const char*>(bytes), static_cast<int>(length), 0, to, toLength);
  return sent != SOCKET_ERROR;
}

bool UdpSocket::SetTimeouts(DWORD ms) {
  return setsockopt(s_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) == 0 &&
         SetReceiveTimeout(ms);
}

bool UdpSocket::SetReceiveTimeout(DWORD ms) {
  return setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) == 0;
}

UdpSocket::Received UdpSocket::Receive(Datagram* d) {
  memset(d->bytes, 0, sizeof d->bytes);
  memset(&d->from, 0, sizeof d->from);
  int fromLength = sizeof d->from;
  int got = recvfrom(s_, reinterpret_cast<char*>(d->bytes), sizeof d->bytes, 0, reinterpret_cast<sockaddr*>(&d->from),
                     &fromLength);
  // An empty datagram (got 0) counts as kNothing too. Winsock reports a datagram larger than the
  // buffer as an error: 1500 bytes into 1024 give WSAEMSGSIZE, hence kTooLong.
  if (got <= 0) {
    d->length = 0;
    return got == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE ? Received::kTooLong : Received::kNothing;
  }
  d->length = static_cast<size_t>(got);
  return Received::kDatagram;
}

ReceivePhase::ReceivePhase(UdpSocket& s) : s_(s), start_(GetTickCount64()) {}

bool ReceivePhase::Next(Datagram* d) {
  while (!over_) {
    UdpSocket::Received r =
        GetTickCount64() - start_ >= kReceivePhaseLimitMs ? UdpSocket::Received::kNothing : s_.Receive(d);
    if (r == UdpSocket::Received::kDatagram) return true;
    // Any host may send a datagram longer than a reply of ours; it ends nothing.
    if (r == UdpSocket::Received::kTooLong) {
      OutputDebugStringA("Datagram too long for a reply: dropped.\r\n");
      continue;
    }
    // Stays set, so later calls return false without touching the socket.
    over_ = true;
  }
  return false;
}
