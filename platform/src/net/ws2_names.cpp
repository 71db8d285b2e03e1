// Windows Sockets names and address texts. Names resolve without a name
// server: numeric texts, "localhost", and the computer's own name (machine
// setting "ComputerName"), which gives the IPv4 addresses of the links of the
// process's network namespace that are up (the loopback address when none).
#include <plat/failcall.h>
#include <plat/machine.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "net_links.h"
#include "ws2_posix.h"

namespace plat {
namespace {

std::string ComputerNameA() { return MachineSetting("ComputerName", "VXPC"); }

// Compares without regard to case. The equal lengths keep both indexes in range, and the casts are
// needed because tolower is undefined for negative character values.
bool SameNameA(const std::string& a, const char* b) {
  if (a.size() != strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The computer's IPv4 addresses in interface order, loopback when none.
std::vector<IN_ADDR> OwnIpv4() {
  std::vector<IN_ADDR> out;
  net::Snapshot s;
  // If the network cannot be read the list stays empty and the loopback address below stands in,
  // so callers get at least one address.
  if (net::ReadNetwork(&s, false)) {
    for (const net::Address& a : s.addresses) {
      const net::Link* l = s.FindLink(a.index);
      // Skips addresses of other families, those whose link is not in the snapshot, and those on a
      // loopback link.
      if (a.family != 4 || !l || l->loopback) continue;
      IN_ADDR v;
      memcpy(&v, a.bytes, 4);
      out.push_back(v);
    }
  }
  if (out.empty()) {
    IN_ADDR lo;
    lo.s_addr = htonl(INADDR_LOOPBACK);
    out.push_back(lo);
  }
  return out;
}

// Windows' inet_addr forms: a, a.b, a.b.c, a.b.c.d, each part decimal,
// octal (leading 0) or hexadecimal (0x).
bool ParseDotted(const char* text, ULONG* out) {
  if (!text || !*text) return false;
  ULONG parts[4];
  int n = 0;
  const char* p = text;
  for (;;) {
    // A digit is demanded because strtoull would also accept blanks and a sign. The same test
    // refuses a trailing dot, as in "1.2.", and the count refuses a fifth part.
    if (n == 4 || !isdigit(static_cast<unsigned char>(*p))) return false;
    char* end = nullptr;
    // Base 0 lets the prefix choose the radix: "10" is ten, "010" is eight and "0x10" is sixteen.
    // A number too long for the type comes back as its maximum and fails the range test.
    unsigned long long v = strtoull(p, &end, 0);
    if (end == p || v > 0xFFFFFFFFull) return false;
    parts[n++] = static_cast<ULONG>(v);
    p = end;
    if (*p == '.') {
      ++p;
      continue;
    }
    // A blank ends the address and the text after it is ignored.
    if (*p && *p != ' ') return false;
    break;
  }
  ULONG v = 0;
  // Each part but the last is one byte, placed from the top; the last fills all bytes that remain.
  // "10.1.2" gives 10 << 24, 1 << 16 and 2, which is 10.1.0.2.
  for (int i = 0; i < n - 1; ++i) {
    if (parts[i] > 0xFF) return false;
    v |= parts[i] << (24 - 8 * i);
  }
  // The room left for the last part: 32 bits when it stands alone, then 24, 16 and 8.
  ULONG lastMax = n == 1 ? 0xFFFFFFFFu : n == 2 ? 0xFFFFFFu : n == 3 ? 0xFFFFu : 0xFFu;
  if (parts[n - 1] > lastMax) return false;
  *out = htonl(v | parts[n - 1]);
  return true;
}

// An address in network byte order. AF_INET uses the first 4 bytes, AF_INET6 all 16.
struct Resolved {
  int family;
  BYTE bytes[16];
};

// WSAHOST_NOT_FOUND for a name that is none of the forms above.
int ResolveName(const char* node, int family, bool numericOnly, std::vector<Resolved>* out) {
  Resolved r{};
  // Numeric texts are tried before names. With AF_UNSPEC both families are tried, IPv4 first.
  if (family != AF_INET6 && posix::TextToAddress(AF_INET, node, r.bytes)) {
    r.family = AF_INET;
    out->push_back(r);
    return 0;
  }
  if (family != AF_INET && posix::TextToAddress(AF_INET6, node, r.bytes)) {
    r.family = AF_INET6;
    out->push_back(r);
    return 0;
  }
  if (numericOnly) return WSAHOST_NOT_FOUND;
  std::string name = node;
  if (SameNameA(name, "localhost")) {
    if (family != AF_INET) {
      Resolved v6{AF_INET6, {}};
      v6.bytes[15] = 1;
      out->push_back(v6);
    }
    if (family != AF_INET6) {
      Resolved v4{AF_INET, {127, 0, 0, 1}};
      out->push_back(v4);
    }
    return 0;
  }
  // The computer's name has IPv4 addresses only, so a request for AF_INET6 ends as not found.
  if (SameNameA(ComputerNameA(), node) && family != AF_INET6) {
    for (const IN_ADDR& a : OwnIpv4()) {
      Resolved v4{AF_INET, {}};
      memcpy(v4.bytes, &a, 4);
      out->push_back(v4);
    }
    return 0;
  }
  return WSAHOST_NOT_FOUND;
}

// One addrinfo node with its address and name in one allocation.
struct InfoNode {
  // Must stay the first member: getaddrinfo hands out its address, and freeaddrinfo turns that
  // back into the whole node.
  addrinfo info;
  SOCKADDR_STORAGE address;
  char name[256];
};

// The result of gethostbyname, one per thread. The next call on the same thread overwrites it, and
// callers must not free it. list has one entry more than addresses, for the null pointer that ends
// it.
thread_local struct {
  hostent host;
  char name[256];
  char* aliases[1];
  char* list[36];
  IN_ADDR addresses[35];
} t_host;
thread_local char t_ntoa[16];

}  // namespace
}  // namespace plat

extern "C" {

// Host order is taken to be little-endian, so both directions are the same byte swap: port 80,
// 0x0050, becomes 0x5000.
u_short WINAPI htons(u_short v) { return __builtin_bswap16(v); }
u_short WINAPI ntohs(u_short v) { return __builtin_bswap16(v); }
u_long WINAPI htonl(u_long v) { return __builtin_bswap32(v); }
u_long WINAPI ntohl(u_long v) { return __builtin_bswap32(v); }

u_long WINAPI inet_addr(const char* text) {
  ULONG v;
  return plat::ParseDotted(text, &v) ? v : INADDR_NONE;
}

char* WINAPI inet_ntoa(struct in_addr in) {
  // The address is already in network order, so its bytes in memory are the four parts from left
  // to right.
  const BYTE* b = reinterpret_cast<const BYTE*>(&in);
  snprintf(plat::t_ntoa, sizeof plat::t_ntoa, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return plat::t_ntoa;
}

// Returns 1 for a converted address, 0 for a text that is none, and -1 with the last error set for
// a wrong family or a null pointer.
int WINAPI inet_pton(int family, const char* text, void* out) {
  if (family != AF_INET && family != AF_INET6) {
    SetLastError(WSAEAFNOSUPPORT);
    return -1;
  }
  if (!text || !out) {
    SetLastError(WSAEFAULT);
    return -1;
  }
  return plat::posix::TextToAddress(family, text, out);
}

const char* WINAPI inet_ntop(int family, const void* addr, char* buf, size_t size) {
  if (family != AF_INET && family != AF_INET6) {
    SetLastError(WSAEAFNOSUPPORT);
    return nullptr;
  }
  const char* r = plat::posix::AddressToText(family, addr, buf, size);
  // Covers null pointers as well as a buffer too small for the text.
  if (!r) SetLastError(ERROR_INVALID_PARAMETER);
  return r;
}

int WINAPI gethostname(char* name, int namelen) {
  std::string own = plat::ComputerNameA();
  // The terminator needs room too: a name of four characters requires a namelen of at least 5.
  if (!name || namelen <= static_cast<int>(own.size())) {
    SetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  memcpy(name, own.c_str(), own.size() + 1);
  return 0;
}

struct hostent* WINAPI gethostbyname(const char* name) {
  plat::CallFailure f;
  // An arranged failure is reported before anything is resolved, and t_host keeps its earlier
  // content.
  if (plat::CallFails("gethostbyname", &f)) {
    SetLastError(f.code);
    return nullptr;
  }
  std::string own = plat::ComputerNameA();
  const char* wanted = name && *name ? name : own.c_str();  // "" is the computer itself
  std::vector<plat::Resolved> found;
  // Asking for AF_INET ensures that every result has the four-byte form copied below.
  if (int e = plat::ResolveName(wanted, AF_INET, false, &found)) {
    SetLastError(static_cast<DWORD>(e));
    return nullptr;
  }
  auto& h = plat::t_host;
  snprintf(h.name, sizeof h.name, "%s", wanted);
  h.aliases[0] = nullptr;
  // At most 35 addresses are returned and further ones are dropped, which leaves the last list
  // entry free for the null pointer.
  size_t n = std::min(found.size(), std::size(h.addresses));
  for (size_t i = 0; i < n; ++i) {
    memcpy(&h.addresses[i], found[i].bytes, 4);
    h.list[i] = reinterpret_cast<char*>(&h.addresses[i]);
  }
  h.list[n] = nullptr;
  h.host.h_name = h.name;
  h.host.h_aliases = h.aliases;
  h.host.h_addrtype = AF_INET;
  h.host.h_length = 4;
  h.host.h_addr_list = h.list;
  return &h.host;
}

int WINAPI getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result) {
  // The error is both stored as the last error and returned, so the two agree on each failing
  // path.
  auto fail = [](int e) {
    SetLastError(static_cast<DWORD>(e));
    return e;
  };
  if (!result) return fail(WSAEINVAL);
  *result = nullptr;
  plat::CallFailure f;
  if (plat::CallFails("getaddrinfo", &f)) return fail(static_cast<int>(f.code));
  if (!node && !service) return fail(WSAHOST_NOT_FOUND);
  int family = hints ? hints->ai_family : AF_UNSPEC;
  int flags = hints ? hints->ai_flags : 0;
  if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6) return fail(WSAEAFNOSUPPORT);
  USHORT port = 0;
  if (service && *service) {
    char* end = nullptr;
    unsigned long v = strtoul(service, &end, 10);
    // "80" passes, while "http" stops at its first letter and 65536 is out of range. An absent or
    // empty service leaves the port at 0.
    if (*end || v > 0xFFFF) return fail(WSATYPE_NOT_FOUND);  // only numeric services
    port = htons(static_cast<u_short>(v));
  }
  std::vector<plat::Resolved> found;
  if (!node) {
    // No host: the wildcard address to bind to, or the loopback address.
    bool passive = (flags & AI_PASSIVE) != 0;
    if (family != AF_INET) {
      plat::Resolved v6{AF_INET6, {}};
      if (!passive) v6.bytes[15] = 1;
      found.push_back(v6);
    }
    if (family != AF_INET6) {
      plat::Resolved v4{AF_INET, {}};
      if (!passive) memcpy(v4.bytes, "\x7f\0\0\x01", 4);
      found.push_back(v4);
    }
  } else if (int e = plat::ResolveName(node, family, (flags & AI_NUMERICHOST) != 0, &found)) {
    return fail(e);
  }
  addrinfo* head = nullptr;
  // tail points at the link to fill next: first head itself, then the ai_next of the newest node.
  // This keeps the order of found.
  addrinfo** tail = &head;
  for (const plat::Resolved& r : found) {
    // The braces zero the node, so the last ai_next ends the list and ai_canonname stays null
    // where no name is set.
    auto* n = new plat::InfoNode{};
    n->info.ai_family = r.family;
    n->info.ai_socktype = hints ? hints->ai_socktype : 0;
    n->info.ai_protocol = hints ? hints->ai_protocol : 0;
    n->info.ai_addr = reinterpret_cast<sockaddr*>(&n->address);
    if (r.family == AF_INET) {
      auto* a = reinterpret_cast<SOCKADDR_IN*>(&n->address);
      a->sin_family = AF_INET;
      a->sin_port = port;
      memcpy(&a->sin_addr, r.bytes, 4);
      n->info.ai_addrlen = sizeof(SOCKADDR_IN);
    } else {
      auto* a = reinterpret_cast<SOCKADDR_IN6*>(&n->address);
      a->sin6_family = AF_INET6;
      a->sin6_port = port;
      memcpy(&a->sin6_addr, r.bytes, 16);
      n->info.ai_addrlen = sizeof(SOCKADDR_IN6);
    }
    // head is still null for the first node only, since the link is set below, so just that node
    // carries the name.
    if ((flags & AI_CANONNAME) && !head && node) {
      snprintf(n->name, sizeof n->name, "%s", node);
      n->info.ai_canonname = n->name;
    }
    *tail = &n->info;
    tail = &n->info.ai_next;
  }
  *result = head;
  return 0;
}

void WINAPI freeaddrinfo(struct addrinfo* info) {
  while (info) {
    // The link must be read before its node is deleted. Address and name lie inside the node and
    // go with it.
    addrinfo* next = info->ai_next;
    delete reinterpret_cast<plat::InfoNode*>(info);  // info is the node's first member
    info = next;
  }
}

}  // extern "C"
