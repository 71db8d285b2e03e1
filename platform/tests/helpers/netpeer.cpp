// A peer of the network tests, run inside a test namespace; reports what it
// receives on standard output, one line each, after a first line "ready".
//   netpeer udp ADDRESS PORT [echo] [work MS] [join GROUP INTERFACE]
//       "got FROM LENGTH" per datagram; echo sends each one back; work
//       keeps the peer busy for MS of real time before it answers.
//   netpeer icmp
//       "icmp TYPE ttl TTL from ADDRESS" per ICMP packet the host receives.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Udp(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string address = argv[2];
  int port = atoi(argv[3]);
  bool echo = false;
  int workMs = 0;
  const char* group = nullptr;
  const char* ifname = nullptr;
  for (int i = 4; i < argc; ++i) {
    if (!strcmp(argv[i], "echo")) echo = true;
    if (!strcmp(argv[i], "work") && i + 1 < argc) workMs = atoi(argv[++i]);
    if (!strcmp(argv[i], "join") && i + 2 < argc) {
      group = argv[i + 1];
      ifname = argv[i + 2];
      i += 2;
    }
  }
  bool v6 = address.find(':') != std::string::npos;
  int s = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage a{};
  socklen_t len;
  if (v6) {
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&a);
    a6->sin6_family = AF_INET6;
    a6->sin6_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET6, address.c_str(), &a6->sin6_addr);
    len = sizeof *a6;
  } else {
    auto* a4 = reinterpret_cast<sockaddr_in*>(&a);
    a4->sin_family = AF_INET;
    a4->sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &a4->sin_addr);
    len = sizeof *a4;
  }
  if (bind(s, reinterpret_cast<sockaddr*>(&a), len) != 0) return perror("bind"), 1;
  if (group) {
    ipv6_mreq m{};
    inet_pton(AF_INET6, group, &m.ipv6mr_multiaddr);
    m.ipv6mr_interface = if_nametoindex(ifname);
    if (setsockopt(s, IPPROTO_IPV6, IPV6_JOIN_GROUP, &m, sizeof m) != 0) return perror("join"), 1;
  }
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    char buf[65536];
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) return 1;
    char text[64] = "?";
    if (from.ss_family == AF_INET)
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&from)->sin_addr, text, sizeof text);
    else
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&from)->sin6_addr, text, sizeof text);
    // Busy, not asleep: as a peer that has the request in hand.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(workMs);
    while (std::chrono::steady_clock::now() < until) {
    }
    if (echo) sendto(s, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    printf("got %s %zd\n", text, n);
    fflush(stdout);
  }
}

int Icmp() {
  int s = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (s < 0) return perror("socket"), 1;
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    unsigned char buf[2048];
    ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n < 28) continue;
    size_t ihl = (buf[0] & 0x0F) * 4u;
    char from[16];
    inet_ntop(AF_INET, buf + 12, from, sizeof from);
    printf("icmp %u ttl %u from %s\n", buf[ihl], buf[8], from);
    fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && !strcmp(argv[1], "udp")) return Udp(argc, argv);
  if (argc >= 2 && !strcmp(argv[1], "icmp")) return Icmp();
  fprintf(stderr, "usage: netpeer udp ADDRESS PORT [echo] [join GROUP IF] | netpeer icmp\n");
  return 2;
}
