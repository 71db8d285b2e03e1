// The tests' SNMP agent: BER walked just far enough to find the PDU.
#include "snmp_agent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <vector>

namespace wltest {
namespace {

// The content of the TLV at `at`: its first byte and its length. False when
// the bytes end first.
bool Tlv(const std::vector<uint8_t>& d, size_t at, size_t* content, size_t* length) {
  if (at + 2 > d.size()) return false;
  size_t n = d[at + 1];
  size_t from = at + 2;
  if (n & 0x80) {
    size_t bytes = n & 0x7F;
    if (bytes == 0 || bytes > 2 || from + bytes > d.size()) return false;
    n = 0;
    for (size_t i = 0; i < bytes; ++i) n = n << 8 | d[from + i];
    from += bytes;
  }
  if (from + n > d.size()) return false;
  *content = from;
  *length = n;
  return true;
}

// Turns a GetRequest into its GetResponse; false for anything else.
bool Respond(std::vector<uint8_t>& d, bool noSuchName) {
  size_t c, n;
  if (d.empty() || d[0] != 0x30 || !Tlv(d, 0, &c, &n)) return false;
  size_t at = c;
  for (int skip = 0; skip < 2; ++skip) {  // version, community
    size_t cc, nn;
    if (!Tlv(d, at, &cc, &nn)) return false;
    at = cc + nn;
  }
  if (at >= d.size() || d[at] != 0xA0) return false;
  d[at] = 0xA2;
  size_t pdu, pduLength;
  if (!Tlv(d, at, &pdu, &pduLength)) return false;
  size_t idContent, idLength, errContent, errLength;
  if (!Tlv(d, pdu, &idContent, &idLength) || !Tlv(d, idContent + idLength, &errContent, &errLength)) return false;
  if (noSuchName && errLength == 1) {
    d[errContent] = 2;  // noSuchName
    size_t indexContent, indexLength;
    if (Tlv(d, errContent + errLength, &indexContent, &indexLength) && indexLength == 1) d[indexContent] = 1;
  }
  return true;
}

}  // namespace

std::string AgentAddress() {
  // One loopback address per test process, so that agents of tests running
  // side by side never share a port (process ids stay below 2^22; the last
  // byte is never 0 or 255).
  unsigned pid = static_cast<unsigned>(getpid());
  return "127." + std::to_string(64 + (pid / 64000) % 64) + "." + std::to_string((pid / 250) % 256) + "." +
         std::to_string(pid % 250 + 1);
}

SnmpAgent::SnmpAgent(const std::string& address, Answer answer) : answer_(answer) {
  fd_ = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(161);
  int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (fd_ < 0 || inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
      bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return;
  }
  thread_ = std::thread([this] { Serve(); });
}

SnmpAgent::~SnmpAgent() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
}

void SnmpAgent::Serve() {
  // The library sends a request again, byte for byte, when an answer is
  // late: only new requests count.
  std::set<std::vector<uint8_t>> seen;
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    std::vector<uint8_t> d(2048);
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t got = recvfrom(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got <= 0) continue;
    d.resize(static_cast<size_t>(got));
    if (seen.insert(d).second) ++requests_;
    if (Respond(d, answer_ == Answer::kNoSuchName))
      sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
  }
}

}  // namespace wltest
