// IP Helper and the network-alive query over the test's own namespaces.
#include <iphlpapi.h>
#include <plat/machine.h>
#include <plat/network.h>
#include <plat/uitest.h>
#include <sensapi.h>

#include <string>
#include <vector>

#include "net_fixture.h"

namespace {

using plat::testnet::Network;

// Builds private network namespaces and checks that the IP Helper calls report the links,
// addresses and neighbours set up in them. The tests that query the network create it first, enter
// the namespace, query, and leave again at the end. Queries that fill a caller's buffer are made
// twice, first without one to learn the size; the helpers here do this for the adapter list and
// turn its addresses into text. Other tests cover change notices, hidden exports and window
// messages that cross a namespace border.
std::vector<BYTE> AdapterAddresses(ULONG family) {
  ULONG size = 0;
  EXPECT_EQ(GetAdaptersAddresses(family, 0, nullptr, nullptr, &size), static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
  std::vector<BYTE> buf(size);
  EXPECT_EQ(GetAdaptersAddresses(family, 0, nullptr, reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buf.data()), &size),
            static_cast<ULONG>(ERROR_SUCCESS));
  return buf;
}

// The family in the address picks the structure to read, and anything other than AF_INET is read
// as IPv6. The buffer is sized for the longest IPv6 text, so IPv4 fits too.
std::string AddressText(const SOCKET_ADDRESS& a) {
  char out[INET6_ADDRSTRLEN] = {};
  if (a.lpSockaddr->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<SOCKADDR_IN*>(a.lpSockaddr)->sin_addr, out, sizeof out);
  else
    inet_ntop(AF_INET6, &reinterpret_cast<SOCKADDR_IN6*>(a.lpSockaddr)->sin6_addr, out, sizeof out);
  return out;
}

// PC: eth0 wireless with IPv6 off, to a peer; eth1 wired, its cable pulled.
TEST(IpHelper, AdaptersInOrderWithKindsStatesAndFlags) {
  Network net;
  ASSERT_TRUE(net.ok() && net.AddNamespace("pc") && net.AddNamespace("peer"));
  // The default setting applies to interfaces created afterwards, so it has to come before the
  // links are added.
  ASSERT_TRUE(net.Sysctl("pc", "net/ipv6/conf/default/disable_ipv6", "0"));
  ASSERT_TRUE(net.AddLink({"pc", "eth0", {"10.9.0.2/24"}, "peer", "eth0", {"10.9.0.1/24"}, "02:00:00:00:09:02", ""}));
  ASSERT_TRUE(net.AddDummy("pc", "eth1", {"192.168.5.2/24", "fd00::2/64"}, "02:00:00:00:05:02"));
  // Turned off for this one link only, which is why eth0 shows "v4" without "v6" below.
  ASSERT_TRUE(net.Sysctl("pc", "net/ipv6/conf/eth0/disable_ipv6", "1"));
  ASSERT_TRUE(net.Ip("pc", {"route", "add", "default", "via", "10.9.0.1"}));
  ASSERT_TRUE(net.Ip("pc", {"link", "set", "dev", "eth1", "down"}));
  // Describes eth0 by name as wireless, which gives type 71. eth1 has no entry, so it shows as
  // type 6 with the description "Ethernet Adapter".
  plat::SetAdapterFacts({{"eth0", IF_TYPE_IEEE80211, "Wireless Stand-in", "{11111111-2222-3333-4444-555555555555}"}});
  ASSERT_TRUE(net.Enter("pc"));

  // The list entries and the strings they point to lie inside this buffer, so it must outlive each
  // pointer taken from it, first included.
  std::vector<BYTE> buf = AdapterAddresses(AF_UNSPEC);
  std::vector<std::string> seen;
  for (auto* a = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buf.data()); a; a = a->Next) {
    std::string line = plat::Utf8(a->FriendlyName) + " type " + std::to_string(a->IfType) +
                       (a->OperStatus == IfOperStatusUp ? " up" : " down") +
                       ((a->Flags & IP_ADAPTER_IPV4_ENABLED) ? " v4" : "") +
                       ((a->Flags & IP_ADAPTER_IPV6_ENABLED) ? " v6" : "");
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) line += " " + AddressText(u->Address);
    seen.push_back(line);
  }
  // Index order, loopback last; a link that is down shows no address.
  EXPECT_EQ(seen, (std::vector<std::string>{"eth0 type 71 up v4 10.9.0.2", "eth1 type 6 down v6",
                                            "lo type 24 up v4 v6 127.0.0.1 ::1"}));
  auto* first = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buf.data());
  EXPECT_STREQ(first->AdapterName, "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(plat::Utf8(first->Description), "Wireless Stand-in");
  EXPECT_EQ(first->PhysicalAddressLength, 6u);
  // The last byte of 02:00:00:00:09:02, the address given to the link above.
  EXPECT_EQ(first->PhysicalAddress[5], 0x02);

  ULONG size = 0;
  ASSERT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<ULONG>(ERROR_BUFFER_OVERFLOW));
  std::vector<BYTE> infoBuf(size);
  auto* info = reinterpret_cast<PIP_ADAPTER_INFO>(infoBuf.data());
  ASSERT_EQ(GetAdaptersInfo(info, &size), static_cast<ULONG>(ERROR_SUCCESS));
  std::vector<std::string> listed;
  for (auto* a = info; a; a = a->Next)
    listed.push_back(std::string(a->Description) + "/" + std::to_string(a->Type) + "/" +
                     a->IpAddressList.IpAddress.String + "/" + a->IpAddressList.IpMask.String + "/" +
                     a->GatewayList.IpAddress.String);
  // This older list leaves out loopback. eth1 is still listed while down, with zeros in place of
  // its address, mask and gateway.
  EXPECT_EQ(listed, (std::vector<std::string>{"Wireless Stand-in/71/10.9.0.2/255.255.255.0/10.9.0.1",
                                              "Ethernet Adapter/6/0.0.0.0/0.0.0.0/0.0.0.0"}));
  // Both calls must number the same adapter alike, so that callers can match their results.
  EXPECT_EQ(info->Index, first->IfIndex);

  // The address table: loopback included, sorted when asked.
  size = 0;
  ASSERT_EQ(GetIpAddrTable(nullptr, &size, TRUE), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> tbuf(size);
  auto* table = reinterpret_cast<PMIB_IPADDRTABLE>(tbuf.data());
  ASSERT_EQ(GetIpAddrTable(table, &size, TRUE), static_cast<DWORD>(NO_ERROR));
  // One row for eth0 and one for loopback; the address of eth1 is absent because the link is down.
  ASSERT_EQ(table->dwNumEntries, 2u);
  // The rows run on past the one the record declares.
  const MIB_IPADDRROW* rows = table->table;
  EXPECT_EQ(rows[0].dwAddr, inet_addr("10.9.0.2"));
  EXPECT_EQ(rows[0].dwMask, inet_addr("255.255.255.0"));
  EXPECT_EQ(rows[1].dwAddr, inet_addr("127.0.0.1"));
  net.Leave();
}

TEST(IpHelper, NeighbourTablesFromTheKernel) {
  Network net;
  ASSERT_TRUE(net.ok() && net.AddNamespace("pc") && net.AddNamespace("peer"));
  // The peer's hardware address is fixed here, so the neighbour entry learned later can be
  // compared byte by byte.
  ASSERT_TRUE(net.AddLink({"pc", "eth0", {"10.9.0.2/24"}, "peer", "eth0", {"10.9.0.1/24"}, "", "02:00:00:00:09:01"}));
  ASSERT_TRUE(net.Enter("pc"));
  ULONG size = 0;
  // Before any traffic the table is empty, and the two calls report that with different codes:
  // ERROR_NO_DATA here and ERROR_NOT_FOUND from the newer call.
  EXPECT_EQ(GetIpNetTable(nullptr, &size, FALSE), static_cast<DWORD>(ERROR_NO_DATA));
  PMIB_IPNET_TABLE2 t2 = nullptr;
  EXPECT_EQ(GetIpNetTable2(AF_INET, &t2), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_EQ(t2, nullptr);

  // A datagram to the peer makes the kernel learn its hardware address.
  {
    nettest::Started ws;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // The port does not matter. Sending is enough to make the kernel resolve the address, whether
    // or not anyone listens.
    SOCKADDR_IN peer = nettest::V4("10.9.0.1", 9);
    // Resolution takes a moment, and an entry can exist before its hardware address is known. Up
    // to 50 tries with 20 ms pauses allow about one second.
    for (int i = 0; i < 50; ++i) {
      sendto(s, "x", 1, 0, nettest::Sa(peer), sizeof peer);
      if (GetIpNetTable2(AF_INET, &t2) == NO_ERROR && t2->Table[0].PhysicalAddressLength == 6) break;
      // An unfinished table is released and the pointer cleared, so t2 is non-null after the loop
      // only if the break was taken with a complete entry.
      FreeMibTable(t2);
      t2 = nullptr;
      Sleep(20);
    }
    closesocket(s);
  }
  ASSERT_NE(t2, nullptr);
  ASSERT_EQ(t2->NumEntries, 1u);
  EXPECT_EQ(t2->Table[0].Address.si_family, AF_INET);
  EXPECT_EQ(t2->Table[0].Address.Ipv4.sin_addr.s_addr, inet_addr("10.9.0.1"));
  EXPECT_EQ(t2->Table[0].PhysicalAddress[5], 0x01);
  FreeMibTable(t2);

  size = 0;
  // With one neighbour known, the same size query now asks for a larger buffer instead of
  // reporting no data.
  ASSERT_EQ(GetIpNetTable(nullptr, &size, FALSE), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(size);
  auto* t = reinterpret_cast<PMIB_IPNETTABLE>(buf.data());
  ASSERT_EQ(GetIpNetTable(t, &size, FALSE), static_cast<DWORD>(NO_ERROR));
  ASSERT_EQ(t->dwNumEntries, 1u);
  EXPECT_EQ(t->table[0].dwAddr, inet_addr("10.9.0.1"));
  EXPECT_EQ(t->table[0].dwPhysAddrLen, 6u);
  EXPECT_EQ(t->table[0].bPhysAddr[0], 0x02);
  net.Leave();
}

TEST(IpHelper, AddressChangesSignalOnceEachAndNotForIPv6) {
  Network net;
  ASSERT_TRUE(net.ok() && net.AddNamespace("pc"));
  ASSERT_TRUE(net.AddDummy("pc", "eth0", {"10.9.0.2/24"}));
  ASSERT_TRUE(net.Enter("pc"));
  // The steps build on each other: the link goes down, comes up again, and only then gets the IPv6
  // address that must stay silent.
  struct Step {
    std::vector<std::string> ip;
    bool signals;
  } steps[] = {
      {{"addr", "add", "10.9.1.2/24", "dev", "eth0"}, true},
      {{"link", "set", "dev", "eth0", "down"}, true},
      {{"link", "set", "dev", "eth0", "up"}, true},
      {{"addr", "add", "fd00::9/64", "dev", "eth0", "nodad"}, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.ip[0] + " " + step.ip[1] + " " + step.ip[2]);
    // As the network monitor does: a fresh event of the same name each time.
    HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, u"IPChange.data");
    // The pending request refers to this structure and its event, so both must stay alive until
    // the request has completed or been cancelled.
    OVERLAPPED ov{};
    ov.hEvent = ev;
    HANDLE h = nullptr;
    // Asked for before the change is made, so the change cannot slip by unnoticed.
    ASSERT_EQ(NotifyAddrChange(&h, &ov), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_TRUE(net.Ip("pc", step.ip));
    if (step.signals) {
      EXPECT_EQ(WaitForSingleObject(ev, 10000), WAIT_OBJECT_0);
      DWORD bytes;
      EXPECT_TRUE(GetOverlappedResult(h, &ov, &bytes, FALSE));
      // The event resets itself when a wait succeeds, so a second signal for the same change would
      // end this wait early.
      EXPECT_EQ(WaitForSingleObject(ev, 200), static_cast<DWORD>(WAIT_TIMEOUT));  // once
    } else {
      EXPECT_EQ(WaitForSingleObject(ev, 500), static_cast<DWORD>(WAIT_TIMEOUT));
      // Cancelling completes the request: the event is signalled, and the result then reports
      // ERROR_OPERATION_ABORTED.
      EXPECT_TRUE(CancelIPChangeNotify(&ov));
      EXPECT_EQ(WaitForSingleObject(ev, 10000), WAIT_OBJECT_0);
      DWORD bytes;
      EXPECT_FALSE(GetOverlappedResult(h, &ov, &bytes, TRUE));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    }
    CloseHandle(h);
    CloseHandle(ev);
  }
  net.Leave();
}

TEST(IpHelper, NetworkAliveNeedsALinkWithAnAddress) {
  Network net;
  ASSERT_TRUE(net.ok() && net.AddNamespace("pc"));
  ASSERT_TRUE(net.Enter("pc"));
  DWORD flags = 99;
  // A nonzero starting value shows that the call itself clears the last error. False together with
  // 0 means no network, as opposed to a query that failed.
  SetLastError(5);
  EXPECT_FALSE(IsNetworkAlive(&flags));
  EXPECT_EQ(GetLastError(), 0u);
  // Nothing but this link with its address is added between the two queries, so it alone turns the
  // answer to alive.
  ASSERT_TRUE(net.AddDummy("pc", "eth0", {"10.9.0.2/24"}));
  SetLastError(5);
  EXPECT_TRUE(IsNetworkAlive(&flags));
  EXPECT_EQ(flags, static_cast<DWORD>(NETWORK_ALIVE_LAN));
  EXPECT_EQ(GetLastError(), 0u);
  net.Leave();
}

TEST(IpHelper, MissingModuleSwitchHidesModulesAndExports) {
  // Entries are separated by semicolons. "Module!Export" hides one function of a module that still
  // loads, and a bare name hides the whole module.
  plat::SetMachineSetting("MissingModules", "IPHLPAPI.DLL!GetIpNetTable2;sensapi.dll");
  HMODULE ip = LoadLibraryW(u"iphlpapi.dll");
  ASSERT_NE(ip, nullptr);
  EXPECT_EQ(GetProcAddress(ip, "GetIpNetTable2"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_NE(GetProcAddress(ip, "GetIpNetTable"), nullptr);
  EXPECT_NE(GetProcAddress(ip, "FreeMibTable"), nullptr);
  EXPECT_EQ(LoadLibraryW(u"sensapi.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // Cleared so that later tests find the modules again. The successful load that follows shows
  // that the setting is not fixed at its first use.
  plat::SetMachineSetting("MissingModules", "");
  EXPECT_NE(LoadLibraryW(u"sensapi.dll"), nullptr);
}

// Window messages cross namespaces: the channel is a socket file.
std::vector<WPARAM> g_posted;
// Records wParam for the three expected messages only, and passes every message on to the default
// procedure.
LRESULT CALLBACK ParentProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg >= WM_APP + 1 && msg <= WM_APP + 3) g_posted.push_back(wp);
  return DefWindowProcW(h, msg, wp, lp);
}

// The class wm_child looks for is the process's until the test ends: the
// window manager's tests register it with their own window procedure.
struct ParentClass {
  HWND window = nullptr;
  // The window goes first, because a class cannot be unregistered while one of its windows exists.
  // As a destructor this also runs when a failed assertion leaves the test early.
  ~ParentClass() {
    if (window) DestroyWindow(window);
    UnregisterClassW(u"VxWmParent", nullptr);
  }
};

TEST(IpHelper, ChildInATestNamespacePostsToATestWindow) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ParentProc;
  wc.lpszClassName = u"VxWmParent";
  ASSERT_TRUE(RegisterClassW(&wc));
  ParentClass parentClass;
  g_posted.clear();
  HWND h = parentClass.window = CreateWindowExW(0, u"VxWmParent", u"Parent", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50,
                                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  Network net;
  ASSERT_TRUE(net.ok() && net.AddNamespace("pc"));
  // Only the child runs inside the namespace. The test never enters it, so the messages really do
  // cross the border.
  plat::testnet::Peer child = net.Start("pc", {std::string(VX_TEST_HELPER_DIR) + "/wm_child"});
  HWND other = nullptr;
  // Posted messages reach ParentProc only while this thread pumps. The child needs time to start,
  // so its window is looked up on each pass until it appears.
  ASSERT_TRUE(plat::uitest::PumpUntil(
      [&] {
        if (!other) other = FindWindowW(u"VxWmChild", nullptr);
        return other && g_posted.size() >= 3;
      },
      20000));
  EXPECT_EQ(g_posted, (std::vector<WPARAM>{1, 2, 3}));
  // The send waits for the child's answer, so 42 for an argument of 21 shows that both directions
  // work.
  EXPECT_EQ(SendMessageW(other, WM_APP + 10, 21, 0), 42);  // and back into the namespace
  PostMessageW(other, WM_CLOSE, 0, 0);
}

}  // namespace
