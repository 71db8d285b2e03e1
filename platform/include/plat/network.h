// The simulated machine's network adapters, as tests set them. Kept in
// <root>/adapters.conf so every process of the machine sees them.
#pragma once

#include <win/base.h>

#include <string>
#include <vector>

namespace plat {

struct NetworkAdapter {
  std::string name;         // "{GUID}" form, as Windows names adapters
  std::string description;  // "Intel(R) Ethernet Connection"
  UINT type = 6;            // MIB_IF_TYPE_ETHERNET, 71 for IEEE 802.11
  std::string address = "192.168.1.10";
  std::string mask = "255.255.255.0";
  std::string gateway = "192.168.1.1";
  BYTE mac[6] = {0x00, 0x15, 0x5D, 0x01, 0x02, 0x03};
};

void SetNetworkAdapters(const std::vector<NetworkAdapter>& adapters);
std::vector<NetworkAdapter> NetworkAdapters();

}  // namespace plat
