// Small pieces the network tests share: a Windows Sockets start-up held for
// a test, address records, and an ICMP echo request.
#pragma once

#include <gtest/gtest.h>
#include <testnet.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>
#include <vector>

namespace nettest {

struct Started {
  Started() { EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0); }
  ~Started() { WSACleanup(); }
  WSADATA data;
};

inline SOCKADDR_IN V4(const char* text, USHORT port) {
  SOCKADDR_IN a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  EXPECT_EQ(inet_pton(AF_INET, text, &a.sin_addr), 1) << text;
  return a;
}

inline const sockaddr* Sa(const SOCKADDR_IN& a) { return reinterpret_cast<const sockaddr*>(&a); }

inline std::string Text(const SOCKADDR_IN& a) {
  char out[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &a.sin_addr, out, sizeof out) ? out : "";
}

// A 40-byte echo request (type 8) with its Internet checksum.
inline std::vector<char> EchoRequest(USHORT id, USHORT seq) {
  std::vector<unsigned char> p(40, 0x45);
  p[0] = 8;
  p[1] = 0;
  p[2] = p[3] = 0;
  memcpy(&p[4], &id, 2);
  memcpy(&p[6], &seq, 2);
  uint32_t sum = 0;
  for (size_t i = 0; i < p.size(); i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  USHORT c = htons(static_cast<USHORT>(~sum));
  memcpy(&p[2], &c, 2);
  return std::vector<char>(p.begin(), p.end());
}

// Waits for a peer's line that starts with `prefix`.
inline bool ExpectLine(plat::testnet::Peer& p, const std::string& prefix, std::string* line = nullptr) {
  std::string l;
  while (p.ReadLine(&l))
    if (l.rfind(prefix, 0) == 0) {
      if (line) *line = l;
      return true;
    }
  return false;
}

inline std::string Netpeer() { return plat::testnet::HelperPath("netpeer"); }

}  // namespace nettest
