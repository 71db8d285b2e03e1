// What the machine knows of its network adapters beyond Linux: the adapters
// themselves are the links of the process's network namespace. Kept in
// <root>/adapters.conf, one line per interface name, so that every process of
// the machine sees them.
#pragma once

#include <win/base.h>

#include <string>
#include <vector>

namespace plat {

struct AdapterFacts {
  std::string interfaceName;  // the Linux link, "eth0"
  UINT type = 6;              // IF_TYPE_ETHERNET_CSMACD; 71 for IEEE 802.11 (loopback is always 24)
  std::string description;    // empty: "Ethernet Adapter" (or "Software Loopback Interface 1")
  std::string guid;           // "{...}" adapter name; empty: derived from the interface name
};

void SetAdapterFacts(const std::vector<AdapterFacts>& facts);
std::vector<AdapterFacts> AdapterFactsList();

// How many NotifyAddrChange requests with an OVERLAPPED are armed in this
// process: a test changes the network only once the watcher has read the
// table it compares with.
size_t PendingAddressChangeRequests();

}  // namespace plat
