// Test networks (see testnet.h).
#include "testnet.h"

#include <gtest/gtest.h>
#include <plat/machine.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace plat::testnet {
namespace {

// Asks the kernel for the calling thread's capabilities (pid 0 in the header) and tests the
// effective set, the one that counts when a link is made. Version 3 spreads the set over two
// 32-bit words, hence the array of two: CAP_NET_ADMIN is 12, so word 0, bit 12.
bool HaveNetAdmin() {
  __user_cap_header_struct h{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct d[2] = {};
  if (syscall(SYS_capget, &h, d) != 0) return false;
  return (d[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32))) != 0;
}

// The pointers borrow the strings of `args`, which must stay alive and unchanged until the exec.
// The closing null is what execvp needs to find the end.
std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> v;
  for (const std::string& a : args) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

}  // namespace

// The source gives up its pid and descriptor, so its destructor neither kills the program nor
// closes the pipe that now belong here.
Peer::Peer(Peer&& o) noexcept : pid_(o.pid_), out_(o.out_), pending_(std::move(o.pending_)) {
  o.pid_ = -1;
  o.out_ = -1;
}

Peer& Peer::operator=(Peer&& o) noexcept {
  if (this != &o) {
    // The program held so far ends first; overwriting its pid and descriptor would leave it
    // running, unreaped and still on the clock list.
    Stop();
    pid_ = o.pid_;
    out_ = o.out_;
    pending_ = std::move(o.pending_);
    o.pid_ = -1;
    o.out_ = -1;
  }
  return *this;
}

Peer::~Peer() { Stop(); }

// Bytes read past a line's end wait in `pending_` for the next call, so lines already received can
// still be taken after Stop. `ms` bounds each poll: a line arriving in pieces starts the wait
// again with each piece. At end of output an unfinished last line gives false.
bool Peer::ReadLine(std::string* line, int ms) {
  for (;;) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      *line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return true;
    }
    if (out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<size_t>(n));
  }
}

void Peer::Stop() {
  // The guard matters: kill with -1 would signal every process this one may signal. Clearing the
  // pid below makes a second Stop, such as the destructor's, harmless even if the number has been
  // reused.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    UnlistClockPeer(pid_);
  }
  if (out_ >= 0) close(out_);
  pid_ = -1;
  out_ = -1;
}

Network::Network() {
  if (!HaveNetAdmin()) {
    ADD_FAILURE() << "test networks need CAP_NET_ADMIN (run the tests as root)";
    return;
  }
  // A network namespace belongs to a thread, so the way back is taken from thread-self and held
  // open for Leave. Without it `ok_` stays false and AddNamespace refuses.
  homeFd_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  ok_ = homeFd_ >= 0;
}

Network::~Network() {
  // Must come before `homeFd_` is closed, since Leave needs it to return the thread.
  Leave();
  for (Holder& h : holders_) {
    close(h.keep);
    close(h.nsFd);
    kill(h.pid, SIGKILL);
    waitpid(h.pid, nullptr, 0);
  }
  if (homeFd_ >= 0) close(homeFd_);
}

// The pointer leads into `holders_`, so it holds only until the next AddNamespace, whose push_back
// may move the entries.
const Network::Holder* Network::Find(const std::string& ns) {
  for (const Holder& h : holders_)
    if (h.name == ns) return &h;
  ADD_FAILURE() << "no test namespace " << ns;
  return nullptr;
}

// The holder reports over `ready` once unshare has returned, and the parent waits for that byte
// before opening the holder's /proc entry. Opened earlier, it could still show the namespace the
// holder was forked in.
bool Network::AddNamespace(const std::string& name) {
  if (!ok_) return false;
  int ready[2], keep[2];
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(keep, O_CLOEXEC) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    // The holder: a namespace of its own, kept while the test lives.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    char c = unshare(CLONE_NEWNET) == 0 ? 1 : 0;
    if (write(ready[1], &c, 1) != 1) _exit(1);
    char buf;
    while (read(keep[0], &buf, 1) > 0) {
    }
    _exit(0);
  }
  // With the parent's write end closed, a holder that dies before reporting gives end of file
  // instead of a read that blocks.
  close(ready[1]);
  close(keep[0]);
  char c = 0;
  bool up = pid > 0 && read(ready[0], &c, 1) == 1 && c == 1;
  close(ready[0]);
  if (!up) {
    close(keep[1]);
    ADD_FAILURE() << "could not make network namespace " << name << ": " << strerror(errno);
    return false;
  }
  int nsFd = open(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
  holders_.push_back({name, pid, keep[1], nsFd});
  // Addresses usable at once; the loopback link up.
  return Sysctl(name, "net/ipv6/conf/all/accept_dad", "0") && Sysctl(name, "net/ipv6/conf/default/accept_dad", "0") &&
         Ip(name, {"link", "set", "dev", "lo", "up"});
}

// The child alone changes namespace, so the calling thread stays where it is. Returns the
// program's exit code, 126 when the namespace could not be entered, 127 when the program could not
// be run, and -1 for a failed pipe or fork or a death by signal. Any code but 0 from a program
// that was forked fails the test.
int Network::Run(int nsFd, const std::vector<std::string>& argv, std::string* output) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  std::vector<char*> args = Argv(argv);
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (setns(nsFd, CLONE_NEWNET) != 0) _exit(126);
    dup2(out[1], 1);
    dup2(out[1], 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The read loop ends when the last write end closes, so the parent's copy has to go first. The
  // output is drained before waitpid, because a program that fills the pipe would block and never
  // exit.
  close(out[1]);
  std::string text;
  char buf[1024];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  if (output) *output = text;
  int rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (rc != 0) ADD_FAILURE() << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << " failed: " << text;
  return rc;
}

bool Network::Ip(const std::string& ns, const std::vector<std::string>& args) {
  const Holder* h = Find(ns);
  if (!h) return false;
  std::vector<std::string> argv = {"ip"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(h->nsFd, argv) == 0;
}

bool Network::Sysctl(const std::string& ns, const std::string& key, const std::string& value) {
  const Holder* h = Find(ns);
  if (!h) return false;
  return Run(h->nsFd, {"sysctl", "-q", "-w", key + "=" + value}) == 0;
}

bool Network::WaitLinkLocal(const std::string& ns, const std::string& dev) {
  const Holder* h = Find(ns);
  if (!h) return false;
  std::string shown;
  // Up to 1000 rounds with 10 ms pauses: at least ten seconds before giving up, plus the time `ip`
  // takes.
  for (int i = 0; i < 1000; ++i) {
    if (Run(h->nsFd, {"ip", "-o", "-6", "addr", "show", "dev", dev, "scope", "link"}, &shown) != 0) return false;
    if (shown.find("fe80::") != std::string::npos && shown.find("tentative") == std::string::npos) return true;
    usleep(10 * 1000);
  }
  ADD_FAILURE() << "link " << dev << " of namespace " << ns << " has no link-local address: " << shown;
  return false;
}

bool Network::AddLink(const LinkSpec& l) {
  const Holder* a = Find(l.a);
  const Holder* b = Find(l.b);
  if (!a || !b) return false;
  // Made under a temporary name in the first namespace, the peer end moved
  // at once to the second (names may repeat across namespaces).
  static int serial = 0;
  // Interface names hold at most 15 characters: process 123456 with serial 1 gives "vxt23456x1",
  // and five pid digits leave room for a six-digit serial.
  std::string tmp = "vxt" + std::to_string(getpid() % 100000) + "x" + std::to_string(++serial);
  if (!Ip(l.a, {"link", "add", l.aName, "type", "veth", "peer", "name", tmp, "netns", std::to_string(b->pid)}))
    return false;
  if (!Ip(l.b, {"link", "set", "dev", tmp, "name", l.bName})) return false;
  auto setUp = [&](const std::string& ns, const std::string& dev, const std::string& mac,
                   const std::vector<std::string>& addresses) {
    // The hardware address is set before the link comes up, as the kernel by default derives the
    // IPv6 link-local address from it.
    if (!mac.empty() && !Ip(ns, {"link", "set", "dev", dev, "address", mac})) return false;
    for (const std::string& addr : addresses) {
      std::vector<std::string> args = {"addr", "add", addr, "dev", dev};
      if (addr.find(':') != std::string::npos) args.push_back("nodad");
      if (!Ip(ns, args)) return false;
    }
    return Ip(ns, {"link", "set", "dev", dev, "up"});
  };
  // Both ends are brought up before either is waited for: a veth end has no carrier while its
  // partner is down.
  return setUp(l.a, l.aName, l.aMac, l.aAddresses) && setUp(l.b, l.bName, l.bMac, l.bAddresses) &&
         WaitCarrying(*a, l.aName) && WaitCarrying(*b, l.bName);
}

// The kernel brings a new link's carrier and queue up a moment after "up",
// and drops what is sent before: a first ARP request lost that way is asked
// again only a second later, longer than a test's peer is given to answer.
// So a link is ready once it shows carrier and state UP with a real queue.
bool Network::WaitCarrying(const Holder& h, const std::string& dev) {
  std::string shown;
  for (int i = 0; i < 500; ++i) {
    if (Run(h.nsFd, {"ip", "-o", "link", "show", "dev", dev}, &shown) != 0) return false;
    if (shown.find("LOWER_UP") != std::string::npos && shown.find(" state UP ") != std::string::npos &&
        shown.find("qdisc noop") == std::string::npos)
      return true;
    usleep(10 * 1000);
  }
  ADD_FAILURE() << "link " << dev << " of namespace " << h.name << " did not come up: " << shown;
  return false;
}

bool Network::AddDummy(const std::string& ns, const std::string& name, const std::vector<std::string>& addresses,
                       const std::string& mac) {
  // A veth link whose other end lies in a namespace of its own: kernels
  // without the dummy link type have it, and its carrier is up.
  std::string stub = "stub-" + ns + "-" + name;
  if (!AddNamespace(stub)) return false;
  // The values follow the field order of LinkSpec; `mac` goes to the near end, and the stub end
  // gets no address.
  return AddLink({ns, name, addresses, stub, "eth0", {}, mac, ""});
}

// Returns without waiting for the exec, so a program that cannot be run shows as a ReadLine that
// fails, not as an empty Peer. Standard error is not captured and goes where the test's own goes.
Peer Network::Start(const std::string& ns, const std::vector<std::string>& argv) {
  const Holder* h = Find(ns);
  if (!h) return Peer();
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return Peer();
  std::vector<char*> args = Argv(argv);
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (setns(h->nsFd, CLONE_NEWNET) != 0) _exit(126);
    dup2(out[1], 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  if (pid > 0) ListClockPeer(pid);
  return Peer(pid, out[0]);
}

bool Network::Enter(const std::string& ns) {
  const Holder* h = Find(ns);
  if (!h) return false;
  // Moves this thread alone; threads it creates later start in the same namespace, those already
  // running stay behind.
  if (setns(h->nsFd, CLONE_NEWNET) != 0) {
    ADD_FAILURE() << "could not enter namespace " << ns << ": " << strerror(errno);
    return false;
  }
  entered_ = true;
  return true;
}

void Network::Leave() {
  if (entered_ && homeFd_ >= 0) setns(homeFd_, CLONE_NEWNET);
  entered_ = false;
}

namespace {

// The list is kept as text in a machine setting, ids parted by spaces ("4711 4712"), so it belongs
// to the current machine rather than to a Network.
std::vector<pid_t> ClockPeers() {
  std::vector<pid_t> ids;
  std::istringstream in(plat::MachineSetting("ClockPeers", ""));
  for (long id; in >> id;) ids.push_back(static_cast<pid_t>(id));
  return ids;
}

void SetClockPeers(const std::vector<pid_t>& ids) {
  std::string text;
  for (pid_t id : ids) text += (text.empty() ? "" : " ") + std::to_string(id);
  plat::SetMachineSetting("ClockPeers", text);
}

}  // namespace

void ListClockPeer(pid_t id) {
  std::vector<pid_t> ids = ClockPeers();
  // An id is listed once however often it is announced, so a single UnlistClockPeer removes it.
  if (std::find(ids.begin(), ids.end(), id) != ids.end()) return;
  ids.push_back(id);
  SetClockPeers(ids);
}

void UnlistClockPeer(pid_t id) {
  std::vector<pid_t> ids = ClockPeers();
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return;
  ids.erase(it);
  SetClockPeers(ids);
}

void HoldClockForEchoReplies() { plat::SetMachineSetting("OverlappedQuietMs", "1000"); }

// Climbs from the test program's folder, trying `name` and then platform/`name` at each level, so
// the nearest match wins; the root folder itself is not tried. For /build/tests/t that means
// /build/tests, then /build. When nothing is found the bare name comes back, which execvp looks up
// in PATH.
std::string HelperPath(const std::string& name) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  for (std::filesystem::path dir = self.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / name, ec)) return (dir / name).string();
    if (std::filesystem::exists(dir / "platform" / name, ec)) return (dir / "platform" / name).string();
  }
  return name;
}

}  // namespace plat::testnet
