// Netlink reader of the namespace's network (see net_links.h).
#include "net_links.h"

#include <net/if.h>

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace plat::net {
namespace {

// Asks the kernel over route netlink for links, addresses, default gateways and neighbours and
// collects them in a Snapshot. ReadNetwork opens one socket and runs the readers over it in turn;
// links come first because the other readers look up an entry's link and drop entries that have
// none. ChangeWatch instead keeps a socket subscribed to link and address messages, and WaitChange
// blocks on it. Ipv4TableKey reduces a snapshot to a string, so two readings can be compared for a
// change in the IPv4 table.
class NetlinkSocket {
 public:
  // Groups of 0 give a socket for requests only; other values subscribe it to kernel
  // notifications. On failure the descriptor stays -1, which users check through fd().
  explicit NetlinkSocket(unsigned groups = 0) {
    fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd_ < 0) return;
    sockaddr_nl a{};
    a.nl_family = AF_NETLINK;
    a.nl_groups = groups;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~NetlinkSocket() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }
  // Hands the descriptor to the caller, who must close it; the destructor then leaves it alone.
  int Release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

  // Sends a dump request and calls `each` for every message of the answer.
  template <class F>
  bool Dump(uint16_t type, uint8_t family, F each) {
    if (fd_ < 0) return false;
    struct {
      nlmsghdr h;
      rtgenmsg g;
      char pad[3];
    } req{};
    // The length covers the header and the one-byte family, 17 bytes in all, without the padding.
    req.h.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
    req.h.nlmsg_type = type;
    req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // A new number for each request lets the loop below tell this answer from leftovers of an
    // earlier dump that was broken off.
    req.h.nlmsg_seq = ++seq_;
    req.g.rtgen_family = family;
    if (send(fd_, &req, req.h.nlmsg_len, 0) < 0) return false;
    std::vector<char> buf(32768);
    // A dump may arrive in several datagrams, so reading goes on until the kernel sends its end
    // message.
    for (;;) {
      ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      int len = static_cast<int>(n);
      // NLMSG_OK spelled out: the macro compares the unsigned length with
      // the signed remainder, which clang reports.
      for (auto* h = reinterpret_cast<nlmsghdr*>(buf.data());
           len >= static_cast<int>(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) &&
           h->nlmsg_len <= static_cast<unsigned>(len);
           h = NLMSG_NEXT(h, len)) {
        if (h->nlmsg_seq != seq_) continue;
        if (h->nlmsg_type == NLMSG_DONE) return true;
        // Messages before the error have already been passed to the callback, so a false result
        // can leave partial data behind.
        if (h->nlmsg_type == NLMSG_ERROR) return false;
        each(h);
      }
    }
  }

 private:
  int fd_ = -1;
  uint32_t seq_ = 0;
};

// RTA_NEXT lowers len by the aligned size of each attribute, and RTA_OK stops the walk when the
// rest is too short for another.
template <class F>
void EachAttribute(rtattr* a, int len, F f) {
  for (; RTA_OK(a, len); a = RTA_NEXT(a, len)) f(a);
}

bool ReadIpv6Disabled(const std::string& name) {
  std::ifstream in("/proc/sys/net/ipv6/conf/" + name + "/disable_ipv6");
  int v = 0;
  // No entry: the kernel has no IPv6 on that link (or at all).
  if (!(in >> v)) return true;
  return v != 0;
}

// Must run before the other readers, which find links through out.
void ReadLinks(NetlinkSocket& nl, Snapshot* out) {
  nl.Dump(RTM_GETLINK, AF_UNSPEC, [&](nlmsghdr* h) {
    auto* ifi = static_cast<ifinfomsg*>(NLMSG_DATA(h));
    Link l;
    l.index = static_cast<unsigned>(ifi->ifi_index);
    l.loopback = (ifi->ifi_flags & IFF_LOOPBACK) != 0;
    // Up needs both flags: enabled by the administrator and operational, so an interface without a
    // carrier usually counts as down.
    l.up = (ifi->ifi_flags & IFF_UP) && (ifi->ifi_flags & IFF_RUNNING);
    EachAttribute(IFLA_RTA(ifi), static_cast<int>(IFLA_PAYLOAD(h)), [&](rtattr* a) {
      if (a->rta_type == IFLA_IFNAME) l.name = static_cast<const char*>(RTA_DATA(a));
      if (a->rta_type == IFLA_MTU) memcpy(&l.mtu, RTA_DATA(a), sizeof l.mtu);
      if (a->rta_type == IFLA_ADDRESS) {
        // Longer hardware addresses are cut to the size of l.mac.
        l.macLength = std::min<unsigned>(static_cast<unsigned>(RTA_PAYLOAD(a)), sizeof l.mac);
        memcpy(l.mac, RTA_DATA(a), l.macLength);
      }
    });
    // Loopback reports an all-zero hardware address; a length of 0 makes it show as having none.
    if (l.loopback) l.macLength = 0;
    // Has to follow the attribute walk, which supplies the name used in the path.
    l.ipv6Disabled = ReadIpv6Disabled(l.name);
    out->links.push_back(l);
  });
  std::sort(out->links.begin(), out->links.end(), [](const Link& a, const Link& b) { return a.index < b.index; });
}

void ReadAddresses(NetlinkSocket& nl, Snapshot* out) {
  nl.Dump(RTM_GETADDR, AF_UNSPEC, [&](nlmsghdr* h) {
    auto* ifa = static_cast<ifaddrmsg*>(NLMSG_DATA(h));
    if (ifa->ifa_family != AF_INET && ifa->ifa_family != AF_INET6) return;
    Address a;
    a.index = ifa->ifa_index;
    a.family = ifa->ifa_family == AF_INET ? 4 : 6;
    a.prefix = ifa->ifa_prefixlen;
    bool have = false;
    EachAttribute(IFA_RTA(ifa), static_cast<int>(IFA_PAYLOAD(h)), [&](rtattr* r) {
      // IFA_LOCAL is the address itself; IFA_ADDRESS the peer on point-to-point links.
      if (r->rta_type == IFA_LOCAL || (r->rta_type == IFA_ADDRESS && !have)) {
        memcpy(a.bytes, RTA_DATA(r), a.family == 4 ? 4 : 16);
        have = true;
      }
    });
    // Addresses of links that are down are dropped, so taking a link down changes the visible
    // table.
    const Link* l = out->FindLink(a.index);
    if (have && l && l->up) out->addresses.push_back(a);
  });
}

void ReadGateways(NetlinkSocket& nl, Snapshot* out) {
  nl.Dump(RTM_GETROUTE, AF_INET, [&](nlmsghdr* h) {
    auto* rt = static_cast<rtmsg*>(NLMSG_DATA(h));
    // A destination length of 0 marks a default route; routes of other tables are ignored.
    if (rt->rtm_family != AF_INET || rt->rtm_dst_len != 0 || rt->rtm_table != RT_TABLE_MAIN) return;
    Gateway g;
    bool have = false;
    EachAttribute(RTM_RTA(rt), static_cast<int>(RTM_PAYLOAD(h)), [&](rtattr* a) {
      if (a->rta_type == RTA_GATEWAY) {
        memcpy(g.bytes, RTA_DATA(a), 4);
        have = true;
      }
      if (a->rta_type == RTA_OIF) memcpy(&g.index, RTA_DATA(a), sizeof g.index);
    });
    // A default route without a gateway address, or over a link that is down, adds nothing.
    const Link* l = out->FindLink(g.index);
    if (have && l && l->up) out->gateways.push_back(g);
  });
}

void ReadNeighbours(NetlinkSocket& nl, Snapshot* out) {
  nl.Dump(RTM_GETNEIGH, AF_UNSPEC, [&](nlmsghdr* h) {
    auto* nd = static_cast<ndmsg*>(NLMSG_DATA(h));
    if (nd->ndm_family != AF_INET && nd->ndm_family != AF_INET6) return;
    Neighbour n;
    n.index = static_cast<unsigned>(nd->ndm_ifindex);
    n.family = nd->ndm_family == AF_INET ? 4 : 6;
    n.state = nd->ndm_state;
    n.router = (nd->ndm_flags & NTF_ROUTER) != 0;
    bool have = false;
    // The attributes begin after the aligned ndmsg. The position and length are worked out by
    // hand, where the other readers use a ready macro for their message type.
    EachAttribute(reinterpret_cast<rtattr*>(reinterpret_cast<char*>(nd) + NLMSG_ALIGN(sizeof(ndmsg))),
                  static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg))), [&](rtattr* a) {
                    if (a->rta_type == NDA_DST) {
                      memcpy(n.bytes, RTA_DATA(a), n.family == 4 ? 4 : 16);
                      have = true;
                    }
                    if (a->rta_type == NDA_LLADDR) {
                      n.macLength = std::min<unsigned>(static_cast<unsigned>(RTA_PAYLOAD(a)), sizeof n.mac);
                      memcpy(n.mac, RTA_DATA(a), n.macLength);
                    }
                  });
    // Unlike addresses and gateways, neighbours are kept even when their link is down.
    const Link* l = out->FindLink(n.index);
    // Multicast and other no-ARP entries are not neighbours of the tables.
    if (have && l && !l->loopback && !(n.state & NUD_NOARP)) out->neighbours.push_back(n);
  });
}

}  // namespace

// Returns null for an unknown index. The pointer refers into links and is valid only while that
// vector is unchanged.
const Link* Snapshot::FindLink(unsigned index) const {
  for (const Link& l : links)
    if (l.index == index) return &l;
  return nullptr;
}

// Clears *out first, so a snapshot can be reused. The result tells whether the socket could be
// opened, not whether each dump ran to its end.
bool ReadNetwork(Snapshot* out, bool withNeighbours) {
  *out = Snapshot();
  NetlinkSocket nl;
  if (nl.fd() < 0) return false;
  ReadLinks(nl, out);
  ReadAddresses(nl, out);
  ReadGateways(nl, out);
  if (withNeighbours) ReadNeighbours(nl, out);
  return true;
}

// Any bit besides incomplete and failed makes an entry usable, so stale and permanent ones count,
// while a state of 0 does not.
bool NeighbourUsable(unsigned state) { return (state & ~(NUD_INCOMPLETE | NUD_FAILED)) != 0; }
bool NeighbourStatic(unsigned state) { return (state & NUD_PERMANENT) != 0; }

// Only the descriptor outlives the local socket object. IPv6 changes are subscribed too, so a
// caller interested in IPv4 alone must compare tables after each wake.
ChangeWatch::ChangeWatch() {
  NetlinkSocket nl(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR);
  fd_ = nl.Release();
}

ChangeWatch::~ChangeWatch() {
  if (fd_ >= 0) close(fd_);
}

// Blocks until a subscribed message arrives and returns true, or returns false when wakeFd becomes
// readable, the watch has no socket or poll fails.
bool ChangeWatch::WaitChange(int wakeFd) {
  if (fd_ < 0) return false;
  pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  for (;;) {
    // A negative wakeFd is left out of the poll; its revents then stay 0 and the test below
    // ignores it.
    int n = poll(p, wakeFd >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    // The wake descriptor is tested before the messages, so a cancel wins when both are ready.
    if (n <= 0 || (p[1].revents & POLLIN)) return false;
    char buf[16384];
    // Empties the queue without blocking, so a burst of messages counts as one change. The
    // contents are not examined.
    while (recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
    return true;
  }
}

std::string Ipv4TableKey(const Snapshot& s) {
  std::string key;
  for (const Address& a : s.addresses) {
    if (a.family != 4) continue;
    key += std::to_string(a.index) + ":" + std::to_string(a.prefix) + ":";
    // The explicit length is needed because address bytes may be zero, which would end a C string
    // early.
    key.append(reinterpret_cast<const char*>(a.bytes), 4);
    key += ';';
  }
  return key;
}

}  // namespace plat::net
