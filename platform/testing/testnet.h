// Test networks: network namespaces joined by veth links, held by helper
// processes so that nothing is left when a test ends, however it ends (the
// holders die with the test process). Nothing leaves the namespaces.
//
//   plat::testnet::Network net;            // fails the test without CAP_NET_ADMIN
//   net.AddNamespace("pc"); net.AddNamespace("peer");
//   net.AddLink({"pc", "eth0", {"10.9.0.2/24"}, "peer", "eth0", {"10.9.0.1/24"}});
//   net.Enter("pc");                       // from the main thread, before threads start
//   auto p = net.Start("peer", {"netpeer", "udp", "0.0.0.0", "427"});
//
// IPv6 addresses are usable at once (no duplicate address detection).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace plat::testnet {

struct LinkSpec {
  std::string a, aName;
  std::vector<std::string> aAddresses;  // "10.9.0.2/24", "fd00::2/64"
  std::string b, bName;
  std::vector<std::string> bAddresses;
  std::string aMac, bMac;  // "02:00:00:00:00:02"; empty: the kernel's
};

// A program running in a namespace; its standard output is read by line.
class Peer {
 public:
  Peer() = default;
  Peer(pid_t pid, int out) : pid_(pid), out_(out) {}
  Peer(Peer&& o) noexcept;
  Peer& operator=(Peer&& o) noexcept;
  ~Peer();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The next line (without its end), or false after `ms` of real time (a
  // peer starting on a loaded machine may take seconds to say it is ready).
  bool ReadLine(std::string* line, int ms = 20000);
  void Stop();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
};

class Network {
 public:
  Network();
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  bool ok() const { return ok_; }
  bool AddNamespace(const std::string& name);
  bool AddLink(const LinkSpec& link);
  // A link that leads nowhere (to a namespace of its own), up.
  bool AddDummy(const std::string& ns, const std::string& name, const std::vector<std::string>& addresses,
                const std::string& mac = {});
  // `ip ARGS...` in a namespace ("link set dev eth0 down", "addr add ...").
  bool Ip(const std::string& ns, const std::vector<std::string>& args);
  bool Sysctl(const std::string& ns, const std::string& key, const std::string& value);
  // Waits until a link of a namespace has its IPv6 link-local address, which
  // the kernel gives it only once the link carries, a moment after it is up:
  // a group request sent before that goes out from another address.
  bool WaitLinkLocal(const std::string& ns, const std::string& dev);
  // Runs a program in a namespace (searched in PATH, or a path).
  Peer Start(const std::string& ns, const std::vector<std::string>& argv);
  // Moves the calling thread (the main thread) into a namespace, and back.
  bool Enter(const std::string& ns);
  void Leave();

 private:
  struct Holder {
    std::string name;
    pid_t pid;
    int keep;  // write end: the holder ends when it closes
    int nsFd;
  };
  const Holder* Find(const std::string& ns);
  int Run(int nsFd, const std::vector<std::string>& argv, std::string* output = nullptr);
  bool WaitCarrying(const Holder& h, const std::string& dev);

  bool ok_ = false;
  std::vector<Holder> holders_;
  int homeFd_ = -1;
  bool entered_ = false;
};

// The machine's peers: programs outside the machine that answer its sockets.
// While one of them is at work (a request in hand that a loaded machine
// has not let it answer yet), a receive of the machine keeps the virtual
// clock, so that its time-out does not pass before the answer comes; once
// every peer rests, its answers have come and the clock may move. Start
// lists every program it starts, and its Peer unlists it when it stops; an
// answering thread of the test's own process lists itself (its thread id).
void ListClockPeer(pid_t id);
void UnlistClockPeer(pid_t id);
// An echo's answer is taken by a thread of the layer (an overlapped
// receive), which a loaded machine may leave waiting to run with the answer
// in hand: a test whose programs ping keeps the clock, while an echo is
// awaited, for a second of real quiet. The hold ends when the answer is
// taken, so only an echo that never comes costs the second.
void HoldClockForEchoReplies();

// The helper programs' folder of the platform tests (netpeer), when known.
std::string HelperPath(const std::string& name);

}  // namespace plat::testnet
