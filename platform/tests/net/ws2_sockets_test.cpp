// Windows Sockets over real sockets: start-up, datagrams, raw ICMP,
// overlapped receives and time-outs on the machine clock. Peers run in
// network namespaces the tests make; other traffic stays on loopback.
#include <plat/machine.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "net_fixture.h"

namespace {

using nettest::Sa;
using nettest::V4;
using plat::testnet::LinkSpec;
using plat::testnet::Network;

TEST(Winsock, StartupVersionsAndCleanupClosesWhatIsLeft) {
  // The test needs a process with no start-up outstanding, since its first check is that a socket
  // is refused before WSAStartup.
  SetLastError(0);
  EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  WSADATA d;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &d), 0);
  // MAKEWORD puts the major version in the low byte, so 2.0 reads as 0x0002.
  EXPECT_EQ(d.wVersion, 0x0002);
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &d), 0);
  EXPECT_EQ(d.wVersion, 0x0202);
  EXPECT_EQ(d.wHighVersion, 0x0202);
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(WSACleanup(), 0);  // one start-up is left: the socket stays
  SOCKADDR_IN any = V4("127.0.0.1", 0);
  // The bind shows that the socket still works after the first of two clean-ups.
  EXPECT_EQ(bind(s, Sa(any), sizeof any), 0);
  EXPECT_EQ(WSACleanup(), 0);  // the last one closes it
  // Two start-ups were matched by two clean-ups, so a third has nothing left to end.
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  // Started again so that closesocket judges the handle itself; without this the error would be
  // WSANOTINITIALISED and say nothing about the socket.
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &d), 0);
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  WSACleanup();
}

TEST(Winsock, DatagramTooLongAndPortUnreachable) {
  nettest::Started ws;
  SOCKET a = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), b = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKADDR_IN lo = V4("127.0.0.1", 0);
  ASSERT_EQ(bind(a, Sa(lo), sizeof lo), 0);
  ASSERT_EQ(bind(b, Sa(lo), sizeof lo), 0);
  SOCKADDR_IN at{};
  int len = sizeof at;
  // Port 0 let the system choose; the port it gave to b is read here, as the sender needs it.
  ASSERT_EQ(getsockname(b, reinterpret_cast<sockaddr*>(&at), &len), 0);
  std::vector<char> big(1500, 'x');
  // Index 1023 is the last byte that fits the 1024-byte buffer. Finding the mark there shows that
  // the buffer was filled to its end although the call failed; the other 476 bytes are gone.
  big[1023] = 'e';
  ASSERT_EQ(sendto(a, big.data(), 1500, 0, Sa(at), sizeof at), 1500);
  char buf[1024] = {};
  SOCKADDR_IN from{};
  int fromLen = sizeof from;
  // The buffer is filled and the rest of the datagram is lost.
  EXPECT_EQ(recvfrom(b, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(buf[1023], 'e');

  // A datagram to a closed port: the next receive reports the ICMP answer.
  USHORT closedPort = ntohs(at.sin_port);
  // The port was read before the close, so it is one that was bound a moment ago and now has no
  // listener.
  closesocket(b);
  SOCKADDR_IN gone = V4("127.0.0.1", closedPort);
  ASSERT_EQ(sendto(a, "hi", 2, 0, Sa(gone), sizeof gone), 2);
  DWORD ms = 2000;
  // Bounds the wait: if no ICMP answer came, the receive would end with another error instead of
  // hanging.
  ASSERT_EQ(setsockopt(a, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms), 0);
  EXPECT_EQ(recvfrom(a, buf, sizeof buf, 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
  // A time-out option shorter than a DWORD is refused.
  EXPECT_EQ(setsockopt(a, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), 2), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  closesocket(a);
}

TEST(Winsock, SilentPeerTimesOutOnTheVirtualClock) {
  nettest::Started ws;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKADDR_IN lo = V4("127.0.0.1", 0);
  // Winsock refuses a receive on an unbound socket with WSAEINVAL, so the bind is needed even
  // though no datagram is expected.
  ASSERT_EQ(bind(s, Sa(lo), sizeof lo), 0);
  DWORD ms = 5000;
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms), 0);
  plat::SetVirtualClock(true);
  uint64_t start = plat::ClockNowMs();
  // Taken before the receive and compared after it, so a time-out that ran down in real time shows
  // up as a difference.
  const uint64_t realTimeEnds = plat::ClockRealTimeEnds();
  char buf[64];
  EXPECT_EQ(recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
  // An exact match is possible because the virtual clock is moved to the deadline; a measured real
  // wait would overshoot.
  EXPECT_EQ(plat::ClockNowMs() - start, 5000u);
  // The five seconds were virtual: only the quiet interval passed for real.
  EXPECT_EQ(plat::ClockRealTimeEnds(), realTimeEnds) << "the receive ran out in real time";
  plat::SetVirtualClock(false);
  closesocket(s);
}

TEST(Winsock, CloseEndsABlockedReceiveOfAnotherThread) {
  nettest::Started ws;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKADDR_IN lo = V4("127.0.0.1", 0);
  ASSERT_EQ(bind(s, Sa(lo), sizeof lo), 0);
  // Written by the receiving thread and read by the test; the join below comes before the checks.
  std::atomic<int> result{0}, error{0};
  std::atomic<bool> entered{false};
  std::thread t([&] {
    char buf[16];
    entered = true;
    result = recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr);  // no time-out
    // The last error belongs to a thread, so it has to be fetched in the thread whose receive
    // failed.
    error = WSAGetLastError();
  });
  while (!entered) std::this_thread::yield();
  // The flag is set just before the receive starts, so it does not prove that the thread is
  // blocked yet; the pause gives it time to get there.
  Sleep(50);
  EXPECT_EQ(closesocket(s), 0);
  // The receive has no time-out: if the close did not wake it, the test would hang here.
  t.join();
  EXPECT_EQ(result, SOCKET_ERROR);
  EXPECT_EQ(error, WSAEINTR);
}

// PC 10.9.0.2 on eth0 to a peer 10.9.0.1.
struct PcAndPeer {
  PcAndPeer() {
    // Each step runs only if those before it worked, and the link needs both namespaces to exist.
    // A constructor cannot use ASSERT, so the result is kept in ok for the tests to check.
    ok = net.ok() && net.AddNamespace("pc") && net.AddNamespace("peer") &&
         net.AddLink({"pc", "eth0", {"10.9.0.2/24"}, "peer", "eth0", {"10.9.0.1/24"}, "02:00:00:00:09:02",
                      "02:00:00:00:09:01"});
  }
  Network net;
  bool ok = false;
};

// The peer's echo on port 7007 (`options` after "echo"), the test's thread
// in the PC's namespace, and a socket whose receives wait five seconds.
void StartEcho(PcAndPeer& n, plat::testnet::Peer* echo, SOCKET* s, const std::vector<std::string>& options = {}) {
  // An ASSERT leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
  // well. After a success the caller must leave the namespace again.
  ASSERT_TRUE(n.ok);
  std::vector<std::string> argv = {nettest::Netpeer(), "udp", "0.0.0.0", "7007", "echo"};
  argv.insert(argv.end(), options.begin(), options.end());
  *echo = n.net.Start("peer", argv);
  // Waits until the peer listens; a datagram sent earlier would meet a closed port.
  ASSERT_TRUE(nettest::ExpectLine(*echo, "ready"));
  // Must come before the socket is made: a socket belongs to the namespace its thread is in at
  // that moment.
  ASSERT_TRUE(n.net.Enter("pc"));
  *s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  DWORD ms = 5000;
  ASSERT_EQ(setsockopt(*s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms), 0);
}

TEST(Winsock, PeerAnsweringAtOnceIsNeverTimedOutWhileCoresAreBusy) {
  // Locals are destroyed in reverse order, so the peer goes before the network it runs in.
  PcAndPeer n;
  plat::testnet::Peer echo;
  nettest::Started ws;
  SOCKET s = INVALID_SOCKET;
  ASSERT_NO_FATAL_FAILURE(StartEcho(n, &echo, &s));
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  // hardware_concurrency may return 0 when the number is unknown, so at least two threads are
  // started.
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
    busy.emplace_back([&] {
      // Spins on purpose, to keep a core from the peer and the receiver. The flag is atomic, so
      // the loop sees the change.
      while (!stop) {
      }
    });
  plat::SetVirtualClock(true);
  SOCKADDR_IN peer = V4("10.9.0.1", 7007);
  int answered = 0;
  for (int i = 0; i < 20; ++i) {
    char out[8];
    snprintf(out, sizeof out, "q%d", i);
    ASSERT_GT(sendto(s, out, static_cast<int>(strlen(out)), 0, Sa(peer), sizeof peer), 0);
    char in[16] = {};
    int got = recvfrom(s, in, sizeof in - 1, 0, nullptr, nullptr);
    // Compares with the question just sent, so a late answer to an earlier one does not count. The
    // zeroed buffer and the size less one keep the text terminated.
    if (got > 0 && std::string(in) == out) ++answered;
  }
  plat::SetVirtualClock(false);
  // Set before the joins, since the threads spin until they see it.
  stop = true;
  for (auto& t : busy) t.join();
  EXPECT_EQ(answered, 20);
  closesocket(s);
  n.net.Leave();
}

// A peer of the test network that has the request in hand keeps the
// virtual clock however long it works (here four times the quiet interval);
// once it rests, a receive that waits for nothing more runs out at once.
TEST(Winsock, APeerAtWorkKeepsTheClockUntilItAnswers) {
  PcAndPeer n;
  plat::testnet::Peer echo;
  nettest::Started ws;
  SOCKET s = INVALID_SOCKET;
  // The extra options make the peer work on a request before it echoes it; the clock must not run
  // to the five seconds meanwhile.
  ASSERT_NO_FATAL_FAILURE(StartEcho(n, &echo, &s, {"work", "400"}));
  plat::SetVirtualClock(true);
  SOCKADDR_IN peer = V4("10.9.0.1", 7007);
  ASSERT_EQ(sendto(s, "q", 1, 0, Sa(peer), sizeof peer), 1);
  char in[8] = {};
  EXPECT_EQ(recvfrom(s, in, sizeof in - 1, 0, nullptr, nullptr), 1) << "timed out while the peer worked";
  EXPECT_STREQ(in, "q");
  // Taken after the answer, so the difference covers the second receive alone. No request is open
  // then, and the full 5000 ms pass on the virtual clock.
  const uint64_t start = plat::ClockNowMs();
  EXPECT_EQ(recvfrom(s, in, sizeof in, 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
  EXPECT_EQ(plat::ClockNowMs() - start, 5000u);
  plat::SetVirtualClock(false);
  closesocket(s);
  n.net.Leave();
}

TEST(Winsock, BroadcastNeedsTheOptionAndLeavesByTheBoundAddressLink) {
  Network net;
  ASSERT_TRUE(net.ok() && net.AddNamespace("pc") && net.AddNamespace("a") && net.AddNamespace("b"));
  // The PC gets two links, each to a namespace of its own, so where a broadcast arrives tells
  // which link it left by.
  ASSERT_TRUE(net.AddLink({"pc", "eth0", {"10.1.0.2/24"}, "a", "eth0", {"10.1.0.1/24"}, "", ""}));
  ASSERT_TRUE(net.AddLink({"pc", "eth1", {"10.2.0.2/24"}, "b", "eth0", {"10.2.0.1/24"}, "", ""}));
  plat::testnet::Peer a = net.Start("a", {nettest::Netpeer(), "udp", "0.0.0.0", "427"});
  plat::testnet::Peer b = net.Start("b", {nettest::Netpeer(), "udp", "0.0.0.0", "427"});
  // Both listeners must be ready before the first broadcast, which is sent once per address and
  // not repeated.
  ASSERT_TRUE(nettest::ExpectLine(a, "ready") && nettest::ExpectLine(b, "ready"));
  ASSERT_TRUE(net.Enter("pc"));
  nettest::Started ws;
  SOCKADDR_IN all = V4("255.255.255.255", 427);
  for (const char* local : {"10.1.0.2", "10.2.0.2"}) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    SOCKADDR_IN own = V4(local, 0);
    ASSERT_EQ(bind(s, Sa(own), sizeof own), 0);
    // Tried without the option first. Had this datagram gone out in spite of the error, the peer
    // would report a second line further down.
    EXPECT_EQ(sendto(s, "slp", 3, 0, Sa(all), sizeof all), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEACCES);
    BOOL on = TRUE;
    // The option belongs to the socket, and the loop makes a new one for each address.
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on), 0);
    EXPECT_EQ(sendto(s, "slp", 3, 0, Sa(all), sizeof all), 3);
    closesocket(s);
  }
  net.Leave();
  // Each link carried only the datagram of its own address.
  std::string line;
  EXPECT_TRUE(a.ReadLine(&line));
  // The peer reports the sender's address and the number of bytes, 3 for "slp".
  EXPECT_EQ(line, "got 10.1.0.2 3");
  EXPECT_TRUE(b.ReadLine(&line));
  EXPECT_EQ(line, "got 10.2.0.2 3");
  // A further line would mean that a broadcast also left by the other link or that a refused one
  // was sent after all.
  EXPECT_FALSE(a.ReadLine(&line, 300)) << line;
  EXPECT_FALSE(b.ReadLine(&line, 300)) << line;
}

TEST(Winsock, SlpGroupOfIPv6ReachesAMemberOrTheNetworkIsUnreachable) {
  Network net;
  ASSERT_TRUE(net.ok() && net.AddNamespace("pc") && net.AddNamespace("peer") && net.AddNamespace("alone"));
  // No addresses are given, so the ends have just the link-local ones that IPv6 makes by itself.
  // The third namespace gets no link at all, which is what makes the group unreachable from there.
  ASSERT_TRUE(net.AddLink({"pc", "eth0", {}, "peer", "eth0", {}, "", ""}));
  plat::testnet::Peer member =
      net.Start("peer", {nettest::Netpeer(), "udp", "::", "427", "join", "ff02::116", "eth0"});
  ASSERT_TRUE(nettest::ExpectLine(member, "ready"));
  std::string line;
  for (const char* ns : {"pc", "alone"}) {
    ASSERT_TRUE(net.Enter(ns));
    nettest::Started ws;
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    // Takes the host as a written address and looks nothing up. The text is in capitals here,
    // while the member joined the group in small letters.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* group = nullptr;
    ASSERT_EQ(getaddrinfo("FF02::116", "427", &hints, &group), 0);
    ASSERT_EQ(group->ai_family, AF_INET6);
    ASSERT_EQ(group->ai_addrlen, sizeof(SOCKADDR_IN6));
    SOCKET s = socket(group->ai_family, group->ai_socktype, group->ai_protocol);
    ASSERT_NE(s, INVALID_SOCKET);
    int sent = sendto(s, "slp6", 4, 0, group->ai_addr, static_cast<int>(group->ai_addrlen));
    if (std::string(ns) == "pc") {
      EXPECT_EQ(sent, 4);
      // The new link's IPv6 may still be settling: a few more requests, as a
      // searcher repeats them, until the member has one.
      for (int again = 0; again < 10 && !member.ReadLine(&line, 300); ++again)
        sendto(s, "slp6", 4, 0, group->ai_addr, static_cast<int>(group->ai_addrlen));
    } else {
      EXPECT_EQ(sent, SOCKET_ERROR);
      EXPECT_EQ(WSAGetLastError(), WSAENETUNREACH);
    }
    // Freed only now, because the repeated sends above still read the address from this list.
    freeaddrinfo(group);
    closesocket(s);
    net.Leave();
  }
  // Just the pass with a link reads from the member, so an empty line here means that its first
  // request and the repeats went unheard.
  ASSERT_FALSE(line.empty()) << "no member received the group request";
  // The sender's link-local address is made by the system, so the test checks its prefix and,
  // below, the length of 4 bytes.
  EXPECT_EQ(line.rfind("got fe80::", 0), 0u) << line;
  EXPECT_EQ(line.substr(line.size() - 2), " 4");
}

// PC 10.9.0.2 -- router 10.9.0.1, which has no route beyond.
TEST(Winsock, RawIcmpEchoReplyUnreachableAndOwnRequestOnLoopback) {
  PcAndPeer n;
  ASSERT_TRUE(n.ok);
  // Forwarding makes the peer a router: it takes packets meant for others and, having no route for
  // them, answers with destination unreachable.
  ASSERT_TRUE(n.net.Sysctl("peer", "net/ipv4/ip_forward", "1"));
  // Without a default route the PC would refuse to send to the distant address, and the router
  // would not see the request.
  ASSERT_TRUE(n.net.Ip("pc", {"route", "add", "default", "via", "10.9.0.1"}));
  // Stops the PC from answering echo requests itself, so that on loopback the first message the
  // raw socket receives is its own request, type 8.
  ASSERT_TRUE(n.net.Sysctl("pc", "net/ipv4/icmp_echo_ignore_all", "1"));
  plat::testnet::Peer sniff = n.net.Start("peer", {nettest::Netpeer(), "icmp"});
  ASSERT_TRUE(nettest::ExpectLine(sniff, "ready"));
  ASSERT_TRUE(n.net.Enter("pc"));
  nettest::Started ws;
  struct Case {
    const char* to;
    BYTE type;  // of the first ICMP message back
    const char* from;
  } cases[] = {
      {"10.9.0.1", 0, "10.9.0.1"},     // the peer's echo reply
      {"10.77.0.1", 3, "10.9.0.1"},    // the router: destination unreachable
      {"127.0.0.1", 8, "127.0.0.1"},   // replies off: the request itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    SOCKET s = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    ASSERT_NE(s, INVALID_SOCKET);
    int ttl = 128;
    ASSERT_EQ(setsockopt(s, IPPROTO_IP, IP_TTL, reinterpret_cast<const char*>(&ttl), sizeof ttl), 0);
    DWORD ms = 3000;
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms), 0);
    std::vector<char> echo = nettest::EchoRequest(0x1234, 7);
    SOCKADDR_IN to = V4(c.to, 0);
    ASSERT_EQ(sendto(s, echo.data(), 40, 0, Sa(to), sizeof to), 40);
    unsigned char in[1024];
    SOCKADDR_IN from{};
    int fromLen = sizeof from;
    int got = recvfrom(s, reinterpret_cast<char*>(in), sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    // 28 bytes are an IP header of 20 and an ICMP header of 8, so the bytes read below lie within
    // what arrived.
    ASSERT_GE(got, 28) << WSAGetLastError();
    // 0x45 is version 4 with a header of five 32-bit words, which puts the ICMP type at byte 20.
    EXPECT_EQ(in[0], 0x45);  // the IP header comes first, as on Windows
    EXPECT_EQ(in[20], c.type);
    // In the second case the sender is the router and not the host that was addressed.
    EXPECT_EQ(nettest::Text(from), c.from);
    closesocket(s);
  }
  n.net.Leave();
  std::string line;
  EXPECT_TRUE(nettest::ExpectLine(sniff, "icmp 8 ", &line));
  // The TTL of 128 set on the socket arrives undiminished, as no router lies between the PC and
  // the sniffer.
  EXPECT_EQ(line, "icmp 8 ttl 128 from 10.9.0.2");
}

TEST(Winsock, OverlappedReceiveSetsItsEventAndCloseAbortsIt) {
  PcAndPeer n;
  ASSERT_TRUE(n.ok);
  ASSERT_TRUE(n.net.Enter("pc"));
  nettest::Started ws;
  plat::SetVirtualClock(true);
  SOCKET s = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  ASSERT_NE(s, INVALID_SOCKET);
  SOCKADDR_IN any = V4("0.0.0.0", 0);
  // The receive is posted before anything is sent, so the socket has to be bound first.
  ASSERT_EQ(bind(s, Sa(any), sizeof any), 0);
  WSAEVENT ev = WSACreateEvent();
  char buf[1024];
  WSABUF wb{sizeof buf, buf};
  DWORD got = 0, flags = 0;
  SOCKADDR_IN from{};
  int fromLen = sizeof from;
  // The structure, the buffer and the address variables must live until the receive completes, as
  // the system writes to them after the call has returned.
  WSAOVERLAPPED ov{};
  ov.hEvent = ev;
  // For an overlapped receive SOCKET_ERROR with WSA_IO_PENDING is the normal start and not a
  // failure.
  ASSERT_EQ(WSARecvFrom(s, &wb, 1, &got, &flags, reinterpret_cast<sockaddr*>(&from), &fromLen, &ov, nullptr),
            SOCKET_ERROR);
  ASSERT_EQ(WSAGetLastError(), WSA_IO_PENDING);
  std::vector<char> echo = nettest::EchoRequest(0x4321, 1);
  SOCKADDR_IN peer = V4("10.9.0.1", 0);
  ASSERT_EQ(sendto(s, echo.data(), 40, 0, Sa(peer), sizeof peer), 40);
  // The answer comes at once: the event, not the clock, ends the wait.
  EXPECT_EQ(WaitForSingleObject(ev, 1000), WAIT_OBJECT_0);
  // Does not wait: the event was set, so the result must be there already.
  ASSERT_TRUE(WSAGetOverlappedResult(s, &ov, &got, FALSE, &flags));
  EXPECT_EQ(got, 60u);  // IP header and the 40 bytes
  EXPECT_EQ(nettest::Text(from), "10.9.0.1");

  // A WSA event stays set until it is reset; left alone, it could satisfy the last check of this
  // test without the abort having signalled it.
  WSAResetEvent(ev);
  WSAOVERLAPPED ov2{};
  ov2.hEvent = ev;
  ASSERT_EQ(WSARecvFrom(s, &wb, 1, &got, &flags, nullptr, nullptr, &ov2, nullptr), SOCKET_ERROR);
  ASSERT_EQ(WSAGetLastError(), WSA_IO_PENDING);
  // Asked without waiting while nothing has arrived, so the receive counts as incomplete and not
  // as failed.
  EXPECT_FALSE(WSAGetOverlappedResult(s, &ov2, &got, FALSE, &flags));
  EXPECT_EQ(WSAGetLastError(), WSA_IO_INCOMPLETE);
  closesocket(s);
  // Waits this time: the close must have completed the receive, or the call would not return.
  EXPECT_FALSE(WSAGetOverlappedResult(s, &ov2, &got, TRUE, &flags));
  EXPECT_EQ(WSAGetLastError(), WSA_OPERATION_ABORTED);
  // A wait of zero succeeds only if the abort has already set the event.
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
  WSACloseEvent(ev);
  plat::SetVirtualClock(false);
  n.net.Leave();
}

TEST(Winsock, ComputerNameGivesTheLinksThatAreUp) {
  PcAndPeer n;
  ASSERT_TRUE(n.ok);
  plat::SetMachineSetting("ComputerName", "VXTESTPC");
  ASSERT_TRUE(n.net.Enter("pc"));
  nettest::Started ws;
  char name[64];
  ASSERT_EQ(gethostname(name, sizeof name), 0);
  EXPECT_STREQ(name, "VXTESTPC");
  // The name has 8 characters and needs 9 bytes with its terminator, so 4 are too few.
  EXPECT_EQ(gethostname(name, 4), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  // Gives the first address as text, or an empty text when the lookup fails. inet_ntoa returns a
  // buffer that the next call reuses, so the result is copied at once.
  auto first = [](const char* host) {
    hostent* h = gethostbyname(host);
    return h && h->h_addr_list[0] ? std::string(inet_ntoa(*reinterpret_cast<in_addr*>(h->h_addr_list[0]))) : "";
  };
  // Asked in small letters although the name was set in capitals: case does not count.
  EXPECT_EQ(first("vxtestpc"), "10.9.0.2");
  EXPECT_EQ(first("localhost"), "127.0.0.1");
  EXPECT_EQ(first("printer.example"), "");
  // Reads the error of the lookup just above, so no other socket call may come between them.
  EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* r = nullptr;
  ASSERT_EQ(getaddrinfo("VXTESTPC", "0", &hints, &r), 0);
  EXPECT_EQ(nettest::Text(*reinterpret_cast<SOCKADDR_IN*>(r->ai_addr)), "10.9.0.2");
  freeaddrinfo(r);
  hints.ai_flags = AI_PASSIVE;
  ASSERT_EQ(getaddrinfo(nullptr, "0", &hints, &r), 0);
  // AI_PASSIVE without a host name gives the wildcard address, meant for a bind.
  EXPECT_EQ(nettest::Text(*reinterpret_cast<SOCKADDR_IN*>(r->ai_addr)), "0.0.0.0");
  freeaddrinfo(r);
  // Neither this lookup nor the next gives a list, so r is not freed again after them.
  EXPECT_EQ(getaddrinfo("VXTESTPC", "http", &hints, &r), WSATYPE_NOT_FOUND);
  // Allows nothing but a written address, so even the machine's own name is refused.
  hints.ai_flags = AI_NUMERICHOST;
  EXPECT_EQ(getaddrinfo("VXTESTPC", "0", &hints, &r), WSAHOST_NOT_FOUND);
  // The cable pulled: only the loopback address is left.
  ASSERT_TRUE(n.net.Ip("pc", {"link", "set", "dev", "eth0", "down"}));
  EXPECT_EQ(first("VXTESTPC"), "127.0.0.1");
  n.net.Leave();
}

TEST(Winsock, AddressTexts) {
  // The result is in network byte order, so the expected value goes through htonl; C0 A8 01 0A are
  // 192, 168, 1 and 10.
  EXPECT_EQ(inet_addr("192.168.1.10"), htonl(0xC0A8010A));
  // With two parts the last one fills the remaining 24 bits, which gives 0x0A000001.
  EXPECT_EQ(inet_addr("10.1"), htonl(0x0A000001));
  EXPECT_EQ(inet_addr("300.1.1.1"), INADDR_NONE);
  EXPECT_EQ(inet_addr(""), INADDR_NONE);
  IN6_ADDR a6;
  ASSERT_EQ(inet_pton(AF_INET6, "fe80:0:0:0:0:0:0:1", &a6), 1);
  char text[INET6_ADDRSTRLEN];
  EXPECT_STREQ(inet_ntop(AF_INET6, &a6, text, sizeof text), "fe80::1");
  // 0 means that the text is not an address of the family asked for; an unknown family would give
  // -1.
  EXPECT_EQ(inet_pton(AF_INET, "fe80::1", &a6), 0);
  // Holds on a little-endian machine, where the two bytes are swapped for the network.
  EXPECT_EQ(htons(0x1234), 0x3412);
}

}  // namespace
