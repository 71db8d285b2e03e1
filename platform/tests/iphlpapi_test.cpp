// The machine's network adapters through GetAdaptersInfo.
#include <gtest/gtest.h>
#include <iphlpapi.h>
#include <plat/network.h>

#include <string>
#include <vector>

namespace {

// The same size variable goes in as the buffer's capacity and comes back as the bytes needed, so
// the order of the calls matters.
TEST(Adapters, SizeProtocolAndChainedList) {
  ULONG size = 0;
  // A machine nobody set up has one wired adapter.
  ASSERT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, sizeof(IP_ADAPTER_INFO));

  plat::NetworkAdapter wired, wifi;
  wired.name = "{A}";
  wired.description = "Wired";
  wifi.name = "{B}";
  wifi.description = "Wireless 802.11n";
  wifi.type = IF_TYPE_IEEE80211;
  wifi.address = "10.0.0.7";
  plat::SetNetworkAdapters({wired, wifi});
  // Room for one record while two adapters are set: the call must fail and raise size to two
  // records.
  size = sizeof(IP_ADAPTER_INFO);
  std::vector<BYTE> small(size);
  ASSERT_EQ(GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(small.data()), &size),
            static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
  ASSERT_EQ(size, 2 * sizeof(IP_ADAPTER_INFO));
  std::vector<IP_ADAPTER_INFO> buffer(2);
  ASSERT_EQ(GetAdaptersInfo(buffer.data(), &size), static_cast<ULONG>(ERROR_SUCCESS));
  std::vector<std::string> seen;
  // Follows Next instead of counting, so a chain that is cut short or runs on also fails the
  // comparison.
  for (IP_ADAPTER_INFO* a = buffer.data(); a; a = a->Next)
    seen.push_back(std::string(a->Description) + "/" + std::to_string(a->Type) + "/" + a->IpAddressList.IpAddress.String);
  EXPECT_EQ(seen, (std::vector<std::string>{"Wired/6/192.168.1.10", "Wireless 802.11n/71/10.0.0.7"}));

  plat::SetNetworkAdapters({});
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<ULONG>(ERROR_NO_DATA));
}

}  // namespace
