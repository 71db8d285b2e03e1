// A scripted UDP peer of the network search tests, run inside a test
// namespace: the package's printers as the tests need them (SLP agents,
// SNMP hosts with answers snmpd does not give, many hosts at once).
//   net_responder PORT [once] [join IFNAME] [from ADDR,ADDR,...] [MATCH=REPLY ...]
// MATCH and REPLY are hex; a datagram that contains MATCH (empty: any) is
// answered with REPLY, once per rule that matches. "from" answers from each
// of those local addresses (a broadcast from all of them, a datagram to one
// of them from that one); otherwise from the port's wildcard socket. "join"
// also listens on the IPv6 group ff02::116 of that link; "once" answers only
// the first datagram that a rule matches. Prints "ready",
// then "got FROM LENGTH HEX" per datagram.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(strtol(h.substr(i, 2).c_str(), nullptr, 16));
  return out;
}

std::string Hex(const char* b, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(b[i]));
    out += two;
  }
  return out;
}

int Bound(int family, const std::string& address, int port) {
  int s = socket(family, SOCK_DGRAM, 0);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_storage a{};
  socklen_t len;
  if (family == AF_INET6) {
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&a);
    a6->sin6_family = AF_INET6;
    a6->sin6_port = htons(static_cast<uint16_t>(port));
    setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    len = sizeof *a6;
  } else {
    auto* a4 = reinterpret_cast<sockaddr_in*>(&a);
    a4->sin_family = AF_INET;
    a4->sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &a4->sin_addr);
    len = sizeof *a4;
  }
  if (bind(s, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    perror("bind");
    exit(1);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int port = atoi(argv[1]);
  std::vector<std::pair<std::string, std::string>> rules;
  std::vector<bool> used;
  bool once = false;
  std::vector<int> fromSockets;
  std::vector<pollfd> fds;
  fds.push_back({Bound(AF_INET, "0.0.0.0", port), POLLIN, 0});
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "once") {
      once = true;
    } else if (a == "join" && i + 1 < argc) {
      int s = Bound(AF_INET6, "", port);
      ipv6_mreq m{};
      inet_pton(AF_INET6, "ff02::116", &m.ipv6mr_multiaddr);
      m.ipv6mr_interface = if_nametoindex(argv[++i]);
      if (setsockopt(s, IPPROTO_IPV6, IPV6_JOIN_GROUP, &m, sizeof m) != 0) return perror("join"), 1;
      fds.push_back({s, POLLIN, 0});
    } else if (a == "from" && i + 1 < argc) {
      std::string list = argv[++i];
      size_t at = 0;
      while (at < list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        int s = Bound(AF_INET, list.substr(at, comma - at), port);
        fromSockets.push_back(s);
        fds.push_back({s, POLLIN, 0});
        at = comma + 1;
      }
    } else {
      size_t eq = a.find('=');
      if (eq == std::string::npos) return 2;
      rules.emplace_back(Unhex(a.substr(0, eq)), Unhex(a.substr(eq + 1)));
    }
  }
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) return 1;
    for (size_t k = 0; k < fds.size(); ++k) {
      if (!(fds[k].revents & POLLIN)) continue;
      char buf[4096];
      sockaddr_storage from{};
      socklen_t fromLen = sizeof from;
      ssize_t n = recvfrom(fds[k].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (n < 0) continue;
      std::string request(buf, static_cast<size_t>(n));
      std::vector<int> senders;
      if (k == 0 && !fromSockets.empty())
        senders = fromSockets;
      else
        senders = {fds[k].fd};
      used.resize(rules.size());
      for (size_t r = 0; r < rules.size(); ++r) {
        const auto& [match, reply] = rules[r];
        if (request.find(match) == std::string::npos || (once && used[r])) continue;
        used[r] = true;
        for (int s : senders) sendto(s, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
      }
      char text[64] = "?";
      if (from.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&from)->sin_addr, text, sizeof text);
      else
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&from)->sin6_addr, text, sizeof text);
      printf("got %s %zd %s\n", text, n, Hex(buf, static_cast<size_t>(n)).c_str());
      fflush(stdout);
    }
  }
}
