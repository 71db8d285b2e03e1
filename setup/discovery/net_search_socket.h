// The datagram socket of one search step and its receive phase: closed on
// every path, the phase ending at the first receive without data or at the
// overall limit, whichever comes first. A datagram too long for the buffer
// is dropped and the phase goes on.
#pragma once

#include <winsock2.h>

#include <cstddef>

struct WinsockSession {
  WinsockSession() { started = WSAStartup(MAKEWORD(2, 2), &data) == 0; }
  ~WinsockSession() {
    if (started) WSACleanup();
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
  WSADATA data{};
  bool started = false;
};

struct Datagram {
  BYTE bytes[1024];
  size_t length = 0;
  SOCKADDR_STORAGE from{};
};

class UdpSocket {
 public:
  explicit UdpSocket(int family);
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  bool ok() const { return s_ != INVALID_SOCKET; }
  bool EnableBroadcast();
  // Binds to a local dotted address, any port.
  bool BindIPv4(const char* address);
  bool SendTo(const BYTE* bytes, size_t length, const sockaddr* to, int toLength);
  bool SendTo(const BYTE* bytes, size_t length, const SOCKADDR_IN* to, int toLength) {
    return SendTo(bytes, length, reinterpret_cast<const sockaddr*>(to), toLength);
  }
  // SO_SNDTIMEO and SO_RCVTIMEO.
  bool SetTimeouts(DWORD ms);
  bool SetReceiveTimeout(DWORD ms);
  enum class Received { kDatagram, kTooLong, kNothing };
  // One datagram; kTooLong when one came that does not fit the buffer (its
  // first bytes are no reply to read), kNothing on an error or time-out.
  Received Receive(Datagram* d);
  SOCKET get() const { return s_; }

 private:
  SOCKET s_ = INVALID_SOCKET;
};

// Receives until a receive brings nothing or kReceivePhaseLimitMs of machine
// time have passed since the phase began.
class ReceivePhase {
 public:
  explicit ReceivePhase(UdpSocket& s);
  bool Next(Datagram* d);

 private:
  UdpSocket& s_;
  ULONGLONG start_;
  bool over_ = false;
};
