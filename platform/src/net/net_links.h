// The network of the process's namespace, read from the kernel over netlink
// at each call: links, addresses, default routes and neighbours. The source
// of IP Helper and of the computer's own addresses in Windows Sockets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::net {

struct Link {
  unsigned index = 0;
  std::string name;
  bool up = false;  // administratively up with carrier: a cable plugged in
  bool loopback = false;
  uint8_t mac[8] = {};
  unsigned macLength = 0;
  unsigned mtu = 0;
  bool ipv6Disabled = false;
};

struct Address {
  unsigned index = 0;
  int family = 4;  // 4 or 6
  uint8_t bytes[16] = {};
  unsigned prefix = 0;
};

struct Neighbour {
  unsigned index = 0;
  int family = 4;
  uint8_t bytes[16] = {};
  uint8_t mac[8] = {};
  unsigned macLength = 0;
  unsigned state = 0;  // NUD_* bits of the kernel
  bool router = false;
};

struct Gateway {  // a default route of IPv4
  unsigned index = 0;
  uint8_t bytes[4] = {};
};

struct Snapshot {
  std::vector<Link> links;  // by index
  std::vector<Address> addresses;  // of links that are up only (a down link's addresses are in no table)
  std::vector<Gateway> gateways;
  std::vector<Neighbour> neighbours;
  const Link* FindLink(unsigned index) const;
};

// False when the kernel could not be asked.
bool ReadNetwork(Snapshot* out, bool withNeighbours);

// Neighbour states that name a usable hardware address.
bool NeighbourUsable(unsigned state);
bool NeighbourStatic(unsigned state);

// Changes of addresses and links: a netlink socket subscribed to them.
class ChangeWatch {
 public:
  ChangeWatch();
  ~ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;
  bool ok() const { return fd_ >= 0; }
  // Waits until the kernel reports a change or `wakeFd` is signalled; reads
  // what came. False when woken by `wakeFd` or on failure.
  bool WaitChange(int wakeFd);

 private:
  int fd_ = -1;
};

// The visible IPv4 address table as one comparable text.
std::string Ipv4TableKey(const Snapshot& s);

}  // namespace plat::net
