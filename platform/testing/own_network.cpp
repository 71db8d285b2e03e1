// A network namespace of the test program's own (see own_network.h).
#include "own_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip6.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace plat::testnet {
namespace {

int g_startingFd = -1;

bool WriteFile(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// Without root, a user namespace in which the caller is root may make the
// network namespace; the caller's own ids map onto it, so files stay its own.
bool UnshareAsUser(std::string* why) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
    *why = std::string("no network namespace could be made (") + strerror(errno) +
           "): run the tests as root or allow user namespaces";
    return false;
  }
  WriteFile("/proc/self/setgroups", "deny");
  if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
      !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
    *why = "the user namespace of the test network could not map the caller's ids";
    return false;
  }
  return true;
}

bool LoopbackUp(std::string* why) {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    *why = std::string("no socket for the loopback link: ") + strerror(errno);
    return false;
  }
  ifreq req{};
  snprintf(req.ifr_name, sizeof req.ifr_name, "lo");
  bool ok = ioctl(s, SIOCGIFFLAGS, &req) == 0;
  if (ok) {
    req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ioctl(s, SIOCSIFFLAGS, &req) == 0;
  }
  if (!ok) *why = std::string("the loopback link could not be brought up: ") + strerror(errno);
  close(s);
  return ok;
}

ino_t NamespaceOf(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// Runs `work` on a thread that has joined the starting namespace; the
// calling thread stays where it is. False when it could not join.
template <typename F>
bool InStartingNetwork(F work) {
  bool joined = false;
  std::thread([&] {
    joined = g_startingFd >= 0 && setns(g_startingFd, CLONE_NEWNET) == 0;
    if (joined) work();
  }).join();
  return joined;
}

}  // namespace

bool EnterOwnNetwork(std::string* why) {
  int start = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  if (start < 0) {
    *why = std::string("the program's network namespace cannot be read: ") + strerror(errno);
    return false;
  }
  if (unshare(CLONE_NEWNET) != 0 && !(errno == EPERM && UnshareAsUser(why))) {
    if (why->empty()) *why = std::string("no network namespace could be made: ") + strerror(errno);
    close(start);
    return false;
  }
  if (!LoopbackUp(why)) {
    close(start);
    return false;
  }
  g_startingFd = start;
  return true;
}

int StartingNetworkFd() { return g_startingFd; }

bool InOwnNetwork() {
  int own = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  bool apart = own >= 0 && g_startingFd >= 0 && NamespaceOf(own) != NamespaceOf(g_startingFd);
  if (own >= 0) close(own);
  return apart;
}

std::vector<std::string> LinkNames() {
  std::vector<std::string> names;
  if (struct if_nameindex* all = if_nameindex()) {
    for (struct if_nameindex* i = all; i->if_index; ++i) names.push_back(i->if_name);
    if_freenameindex(all);
  }
  return names;
}

StartingNetworkCapture::StartingNetworkCapture() {
  // A packet socket belongs to the namespace it was made in.
  InStartingNetwork([this] { fd_ = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ALL)); });
}

StartingNetworkCapture::~StartingNetworkCapture() {
  if (fd_ >= 0) close(fd_);
}

std::vector<std::string> StartingNetworkCapture::UdpSentTo(std::initializer_list<int> ports) {
  std::vector<std::string> out;
  unsigned char frame[2048];
  for (;;) {
    sockaddr_ll from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd_, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0) break;
    // Each frame once, as it leaves (a loopback frame is seen arriving too).
    if (from.sll_pkttype != PACKET_OUTGOING) continue;
    const unsigned char* udp = nullptr;
    char dst[INET6_ADDRSTRLEN] = {};
    if (ntohs(from.sll_protocol) == ETH_P_IP && n >= static_cast<ssize_t>(sizeof(iphdr))) {
      auto* ip = reinterpret_cast<const iphdr*>(frame);
      if (ip->protocol != IPPROTO_UDP || n < ip->ihl * 4 + 8) continue;
      udp = frame + ip->ihl * 4;
      inet_ntop(AF_INET, &ip->daddr, dst, sizeof dst);
    } else if (ntohs(from.sll_protocol) == ETH_P_IPV6 && n >= static_cast<ssize_t>(sizeof(ip6_hdr) + 8)) {
      auto* ip = reinterpret_cast<const ip6_hdr*>(frame);
      if (ip->ip6_nxt != IPPROTO_UDP) continue;
      udp = frame + sizeof(ip6_hdr);
      inet_ntop(AF_INET6, &ip->ip6_dst, dst, sizeof dst);
    } else {
      continue;
    }
    const int port = (udp[2] << 8) | udp[3];
    for (int p : ports)
      if (p == port) out.push_back(std::string(dst) + ":" + std::to_string(port));
  }
  return out;
}

bool SendToStartingLoopback(int port) {
  bool sent = false;
  InStartingNetwork([&] {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sent = sendto(s, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 1;
    close(s);
  });
  return sent;
}

}  // namespace plat::testnet
