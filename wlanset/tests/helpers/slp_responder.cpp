// A printer's SLP agent for the network tests, run inside a test namespace:
// answers every datagram with the reply text it is given, and reports each
// one on standard output after a first line "ready".
//   slp_responder ADDRESS PORT REPLY [join GROUP INTERFACE] [before REPLY]
// A REPLY that begins with "hex:" is given as hexadecimal bytes. "before"
// sends that datagram ahead of each reply (another host's noise, say).
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string address = argv[1];
  int port = atoi(argv[2]);
  auto bytesOf = [](std::string text) {
    if (text.rfind("hex:", 0) != 0) return text;
    std::string bytes;
    for (size_t i = 4; i + 1 < text.size(); i += 2) bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
  };
  std::string reply = bytesOf(argv[3]);
  const char* joinGroup = nullptr;
  const char* joinInterface = nullptr;
  std::string before;
  for (int i = 4; i < argc; ++i) {
    if (!strcmp(argv[i], "join") && i + 2 < argc) {
      joinGroup = argv[i + 1];
      joinInterface = argv[i + 2];
      i += 2;
    } else if (!strcmp(argv[i], "before") && i + 1 < argc) {
      before = bytesOf(argv[++i]);
    } else {
      return 2;
    }
  }
  bool v6 = address.find(':') != std::string::npos;
  int s = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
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
  if (joinGroup) {
    ipv6_mreq m{};
    inet_pton(AF_INET6, joinGroup, &m.ipv6mr_multiaddr);
    m.ipv6mr_interface = if_nametoindex(joinInterface);
    if (setsockopt(s, IPPROTO_IPV6, IPV6_JOIN_GROUP, &m, sizeof m) != 0) return perror("join"), 1;
  }
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    char buf[2048];
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) return 1;
    if (!before.empty()) sendto(s, before.data(), before.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    sendto(s, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    printf("got %zd\n", n);
    fflush(stdout);
  }
}
