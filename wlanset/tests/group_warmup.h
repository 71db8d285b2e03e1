// A new test link's IPv6 takes a moment to settle: requests to the SLP group
// are sent until the printer's agent has seen one, so that the request under
// test is not the one lost.
#pragma once

#include <testnet.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace wltest {

inline bool WarmUpSlpGroup(plat::testnet::Peer& agent) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* group = nullptr;
  bool seen = false;
  if (getaddrinfo("FF02::116", "427", &hints, &group) == 0) {
    SOCKET s = socket(group->ai_family, group->ai_socktype, group->ai_protocol);
    std::string line;
    for (int again = 0; again < 20 && !seen; ++again) {
      sendto(s, "warm", 4, 0, group->ai_addr, static_cast<int>(group->ai_addrlen));
      seen = agent.ReadLine(&line, 300);
    }
    // Answers to the warm-up stay with its own socket.
    closesocket(s);
    freeaddrinfo(group);
  }
  WSACleanup();
  return seen;
}

}  // namespace wltest
