// IP Helper over the process's network namespace (see iphlpapi.h), with the
// adapter facts of <root>/adapters.conf: one line per interface, its fields
// separated by tabs (interface name, type, description, GUID name).
#include <iphlpapi.h>
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/network.h>
#include <sensapi.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "net_links.h"

namespace plat {
namespace {

// Answers the IP Helper table calls from a fresh netlink read of the network, so no adapter,
// address or neighbour data is kept between calls. ReadAdapters joins links with their addresses,
// their gateway and the stored facts, and the adapter and address calls turn that into the
// caller's structures; the neighbour calls use the snapshot directly. Calls with a caller's buffer
// work out the needed size first and write it back when the buffer is null or too small, while
// GetIpNetTable2 allocates its table and FreeMibTable releases it. The only shared state is the
// facts file, whose reads and writes within the process take g_factsLock.
std::mutex g_factsLock;

std::string FactsPath() { return MachineRoot() + "/adapters.conf"; }

// An empty line gives no fields, and an empty field after the last tab is dropped: a name, a type
// and two trailing tabs give three fields, not four. Callers must therefore check the count before
// they index.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream ss(line);
  std::string f;
  while (std::getline(ss, f, '\t')) fields.push_back(f);
  return fields;
}

// Text that does not fit is cut to size - 1 characters and still terminated. The text goes through
// "%s", so percent signs in a description are copied as they are.
void CopyText(char* out, size_t size, const std::string& text) { snprintf(out, size, "%s", text.c_str()); }

// An adapter as IP Helper shows it: a link and what the machine adds.
struct Adapter {
  net::Link link;
  UINT type;
  std::string description;
  std::string guid;
  std::vector<net::Address> addresses;  // empty while the link is down
  // Dotted text of the first gateway found for the link, empty when there is none.
  std::string gateway;
};

// A stable "{GUID}" of an interface name, for adapters the facts do not name.
std::string DerivedGuid(const std::string& name) {
  // Two running 64-bit hashes with different seeds supply the 128 bits a GUID needs. They depend
  // on the name alone, so an interface keeps its GUID across calls and restarts; changing a
  // constant would change the GUID callers see.
  uint64_t h1 = 1469598103934665603ull, h2 = 0x9E3779B97F4A7C15ull;
  for (unsigned char c : name) {
    h1 = (h1 ^ c) * 1099511628211ull;
    h2 = (h2 ^ c) * 0x100000001B3ull + 0x7F4A7C15ull;
  }
  char out[40];
  // The top 64 bits of the text come from h1 and the rest from h2, split 16 and 48. The result has
  // 38 characters, which with the terminator fits the 40 bytes.
  snprintf(out, sizeof out, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(h1 >> 32),
           static_cast<unsigned>(h1 >> 16) & 0xFFFF, static_cast<unsigned>(h1) & 0xFFFF,
           static_cast<unsigned>(h2 >> 48), static_cast<unsigned long long>(h2 & 0xFFFFFFFFFFFFull));
  return out;
}

std::string Dotted(const uint8_t* b) {
  char out[16];
  snprintf(out, sizeof out, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return out;
}

// The mask is in network byte order, ready for a DWORD address field. Prefix 20 shifts by 12 to
// 0xFFFFF000, which reads 255.255.240.0. Prefix 0 is handled apart because shifting a 32-bit value
// by 32 is undefined, and the cap at 32 keeps the subtraction from wrapping.
DWORD MaskOf(unsigned prefix) { return prefix == 0 ? 0 : htonl(0xFFFFFFFFu << (32 - std::min(prefix, 32u))); }

// Appends to *out in the order of the links, by interface index. Neighbours are read only when the
// caller passes a snapshot to keep. False means the network could not be read; missing facts just
// leave the defaults in place.
bool ReadAdapters(std::vector<Adapter>* out, net::Snapshot* snapshot = nullptr) {
  net::Snapshot local;
  net::Snapshot& s = snapshot ? *snapshot : local;
  if (!net::ReadNetwork(&s, snapshot != nullptr)) return false;
  std::vector<AdapterFacts> facts = AdapterFactsList();
  for (const net::Link& l : s.links) {
    Adapter a;
    a.link = l;
    // Defaults come first, so an interface without a facts line, or with empty fields in it, still
    // gets a complete entry.
    a.type = l.loopback ? IF_TYPE_SOFTWARE_LOOPBACK : IF_TYPE_ETHERNET_CSMACD;
    a.description = l.loopback ? "Software Loopback Interface 1" : "Ethernet Adapter";
    a.guid = DerivedGuid(l.name);
    for (const AdapterFacts& f : facts) {
      // The search goes on after a match, so with several lines for one interface the later
      // non-empty fields win.
      if (f.interfaceName != l.name) continue;
      // A loopback link keeps its type whatever the facts say, and a type of 0 counts as not
      // given.
      if (!l.loopback && f.type) a.type = f.type;
      if (!f.description.empty()) a.description = f.description;
      if (!f.guid.empty()) a.guid = f.guid;
    }
    // Addresses and gateways are tied to their link by interface index. ReadNetwork leaves out
    // those of links that are down, so such an adapter ends up with neither.
    for (const net::Address& ad : s.addresses)
      if (ad.index == l.index) a.addresses.push_back(ad);
    for (const net::Gateway& g : s.gateways)
      if (g.index == l.index && a.gateway.empty()) a.gateway = Dotted(g.bytes);
    out->push_back(a);
  }
  return true;
}

// A buffer of the size protocol: records laid out one after another.
class Layout {
 public:
  // Reserves room for count records and returns where they go, or null when there is no base or
  // they do not fit. The offset advances either way, so the same calls on a null base measure the
  // size.
  template <class T>
  T* Take(size_t count = 1) {
    // Rounds the offset up to T's alignment: offset 5 with alignment 4 becomes 8. Only the offset
    // is aligned, so the base must itself be aligned for the strictest record.
    used_ = (used_ + alignof(T) - 1) & ~(alignof(T) - 1);
    T* p = base_ && used_ + sizeof(T) * count <= size_ ? reinterpret_cast<T*>(base_ + used_) : nullptr;
    used_ += sizeof(T) * count;
    return p;
  }
  Layout(void* base, size_t size) : base_(static_cast<char*>(base)), size_(size) {}
  // Counts records that did not fit as well, which makes it the full size needed.
  size_t used() const { return used_; }

 private:
  char* base_;
  size_t size_;
  size_t used_ = 0;
};

// The neighbour state of the newer table.
NL_NEIGHBOR_STATE StateOf(unsigned nud) {
  // The state is a bit mask and the first match below wins, so a permanent entry is reported as
  // such whatever other bits it carries.
  if (net::NeighbourStatic(nud)) return NlnsPermanent;
  if (nud & 0x02) return NlnsReachable;  // NUD_REACHABLE
  if (nud & 0x04) return NlnsStale;      // NUD_STALE
  if (nud & 0x08) return NlnsDelay;      // NUD_DELAY
  if (nud & 0x10) return NlnsProbe;      // NUD_PROBE
  if (nud & 0x01) return NlnsIncomplete; // NUD_INCOMPLETE
  // Takes what is left, such as a failed entry or a state with no bits set.
  return NlnsUnreachable;
}

}  // namespace

// Replaces the whole list. Fields must not contain tabs or line breaks, since those separate
// fields and records when AdapterFactsList reads them back.
void SetAdapterFacts(const std::vector<AdapterFacts>& facts) {
  std::lock_guard<std::mutex> g(g_factsLock);
  std::error_code ec;
  // The error_code forms here and at the rename keep a file system failure from throwing at the
  // caller.
  std::filesystem::create_directories(MachineRoot(), ec);
  std::string tmp = FactsPath() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (const AdapterFacts& f : facts)
      out << f.interfaceName << '\t' << f.type << '\t' << f.description << '\t' << f.guid << '\n';
  }
  // The new file is complete and closed before it takes the old name, so another process that
  // reads it sees either the old list or the new one, never half of one.
  std::filesystem::rename(tmp, FactsPath(), ec);
}

// Returns an empty list when the file does not exist. Lines without an interface name are skipped,
// and missing trailing fields keep the defaults of AdapterFacts.
std::vector<AdapterFacts> AdapterFactsList() {
  std::lock_guard<std::mutex> g(g_factsLock);
  std::ifstream in(FactsPath());
  std::vector<AdapterFacts> facts;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = SplitTabs(line);
    if (f.empty() || f[0].empty()) continue;
    AdapterFacts a;
    a.interfaceName = f[0];
    // Text that is not a number becomes 0, which ReadAdapters treats as no type given.
    if (f.size() > 1) a.type = static_cast<UINT>(strtoul(f[1].c_str(), nullptr, 10));
    if (f.size() > 2) a.description = f[2];
    if (f.size() > 3) a.guid = f[3];
    facts.push_back(a);
  }
  return facts;
}

}  // namespace plat

extern "C" {

// Fills an array of adapters linked by Next, with IPv4 addresses only. *size is written only when
// the buffer is missing or too small.
ULONG WINAPI GetAdaptersInfo(PIP_ADAPTER_INFO info, PULONG size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  plat::CallFailure f;
  if (plat::CallFails("GetAdaptersInfo", &f)) return f.code;
  std::vector<plat::Adapter> all;
  if (!plat::ReadAdapters(&all)) return ERROR_NOT_SUPPORTED;
  std::vector<plat::Adapter> adapters;
  // Loopback is left out here, unlike in GetAdaptersAddresses and GetIpAddrTable.
  for (const plat::Adapter& a : all)
    if (!a.link.loopback) adapters.push_back(a);
  if (adapters.empty()) return ERROR_NO_DATA;
  // Adapters first, then the further IPv4 addresses of each.
  size_t extra = 0;
  // The first IPv4 address lives inside IP_ADAPTER_INFO, so an adapter with three of them needs
  // two further records and one with none or one needs no more.
  for (const plat::Adapter& a : adapters) {
    size_t v4 = std::count_if(a.addresses.begin(), a.addresses.end(), [](auto& x) { return x.family == 4; });
    extra += v4 > 1 ? v4 - 1 : 0;
  }
  ULONG needed = static_cast<ULONG>(adapters.size() * sizeof(IP_ADAPTER_INFO) + extra * sizeof(IP_ADDR_STRING));
  if (!info || *size < needed) {
    *size = needed;
    return ERROR_BUFFER_OVERFLOW;
  }
  // Clearing the whole block also ends the address and gateway lists, whose last Next is not set
  // below.
  memset(info, 0, needed);
  // The further address records start right behind the last adapter and are handed out in order
  // across all adapters; their number must match the count in extra.
  auto* more = reinterpret_cast<IP_ADDR_STRING*>(info + adapters.size());
  for (size_t i = 0; i < adapters.size(); ++i) {
    const plat::Adapter& a = adapters[i];
    IP_ADAPTER_INFO& out = info[i];
    out.Next = i + 1 < adapters.size() ? &info[i + 1] : nullptr;
    out.ComboIndex = out.Index = a.link.index;
    plat::CopyText(out.AdapterName, sizeof out.AdapterName, a.guid);
    plat::CopyText(out.Description, sizeof out.Description, a.description);
    out.AddressLength = std::min<unsigned>(a.link.macLength, MAX_ADAPTER_ADDRESS_LENGTH);
    memcpy(out.Address, a.link.mac, out.AddressLength);
    out.Type = a.type;
    out.DhcpEnabled = 0;
    IP_ADDR_STRING* slot = &out.IpAddressList;
    // An adapter without an IPv4 address keeps these zeros; otherwise the first address overwrites
    // them.
    plat::CopyText(slot->IpAddress.String, sizeof slot->IpAddress.String, "0.0.0.0");
    plat::CopyText(slot->IpMask.String, sizeof slot->IpMask.String, "0.0.0.0");
    bool first = true;
    for (const plat::net::Address& ad : a.addresses) {
      if (ad.family != 4) continue;
      // From the second IPv4 address on, a new record is chained to the previous one and becomes
      // the slot to fill.
      if (!first) {
        slot->Next = more;
        slot = more++;
      }
      first = false;
      // MaskOf gives network byte order, so the bytes of this variable can be printed directly as
      // dotted text.
      DWORD mask = plat::MaskOf(ad.prefix);
      plat::CopyText(slot->IpAddress.String, sizeof slot->IpAddress.String, plat::Dotted(ad.bytes));
      plat::CopyText(slot->IpMask.String, sizeof slot->IpMask.String,
                     plat::Dotted(reinterpret_cast<const uint8_t*>(&mask)));
    }
    plat::CopyText(out.GatewayList.IpAddress.String, sizeof out.GatewayList.IpAddress.String,
                   a.gateway.empty() ? "0.0.0.0" : a.gateway);
    plat::CopyText(out.GatewayList.IpMask.String, sizeof out.GatewayList.IpMask.String,
                   a.gateway.empty() ? "0.0.0.0" : "255.255.255.255");
    plat::CopyText(out.DhcpServer.IpAddress.String, sizeof out.DhcpServer.IpAddress.String, "0.0.0.0");
  }
  return ERROR_SUCCESS;
}

// Runs the same fill twice, first without a buffer to measure and then into the caller's. An
// adapter without addresses of the requested family is still listed, just with no unicast entries.
ULONG WINAPI GetAdaptersAddresses(ULONG family, ULONG flags, PVOID, PIP_ADAPTER_ADDRESSES addresses, PULONG size) {
  if (!size || (family != AF_UNSPEC && family != AF_INET && family != AF_INET6)) return ERROR_INVALID_PARAMETER;
  plat::CallFailure f;
  if (plat::CallFails("GetAdaptersAddresses", &f)) return f.code;
  std::vector<plat::Adapter> adapters;
  if (!plat::ReadAdapters(&adapters)) return ERROR_NOT_SUPPORTED;
  // By interface index, the loopback adapter last.
  std::stable_partition(adapters.begin(), adapters.end(), [](const plat::Adapter& a) { return !a.link.loopback; });
  if (adapters.empty()) return ERROR_NO_DATA;
  // Both passes must make the same Take calls in the same order. A Take placed under a test of out
  // would be missing from the measured size.
  auto fill = [&](void* base, size_t room) {
    plat::Layout l(base, room);
    IP_ADAPTER_ADDRESSES* prev = nullptr;
    for (const plat::Adapter& a : adapters) {
      auto* out = l.Take<IP_ADAPTER_ADDRESSES>();
      char* name = l.Take<char>(a.guid.size() + 1);
      std::u16string desc = plat::Utf16(a.description), friendly = plat::Utf16(a.link.name);
      WCHAR* d = l.Take<WCHAR>(desc.size() + 1);
      WCHAR* fr = l.Take<WCHAR>(friendly.size() + 1);
      // One zero character, so callers get an empty DNS suffix instead of a null pointer.
      WCHAR* suffix = l.Take<WCHAR>(1);
      // Testing out alone is enough: the writing pass runs only when the whole measured size fits,
      // so the strings are then present too.
      if (out) {
        memset(out, 0, sizeof *out);
        out->Length = sizeof *out;
        out->IfIndex = a.link.index;
        memcpy(name, a.guid.c_str(), a.guid.size() + 1);
        memcpy(d, desc.c_str(), (desc.size() + 1) * sizeof(WCHAR));
        memcpy(fr, friendly.c_str(), (friendly.size() + 1) * sizeof(WCHAR));
        *suffix = 0;
        out->AdapterName = name;
        out->Description = d;
        out->FriendlyName = fr;
        out->DnsSuffix = suffix;
        out->PhysicalAddressLength = std::min<unsigned>(a.link.macLength, MAX_ADAPTER_ADDRESS_LENGTH);
        memcpy(out->PhysicalAddress, a.link.mac, out->PhysicalAddressLength);
        // The IPv4 flag follows from the addresses present, the IPv6 flag from the link's own
        // setting, so a link with IPv6 on but no address yet still has it.
        bool v4 = std::any_of(a.addresses.begin(), a.addresses.end(), [](auto& x) { return x.family == 4; });
        if (v4) out->Flags |= IP_ADAPTER_IPV4_ENABLED;
        if (!a.link.ipv6Disabled) out->Flags |= IP_ADAPTER_IPV6_ENABLED;
        out->Mtu = a.link.mtu;
        out->IfType = a.type;
        out->OperStatus = a.link.up ? IfOperStatusUp : IfOperStatusDown;
        out->Ipv6IfIndex = a.link.ipv6Disabled ? 0 : a.link.index;
        if (prev) prev->Next = out;
        prev = out;
      }
      if (flags & GAA_FLAG_SKIP_UNICAST) continue;
      IP_ADAPTER_UNICAST_ADDRESS* last = nullptr;
      for (const plat::net::Address& ad : a.addresses) {
        if ((family == AF_INET && ad.family != 4) || (family == AF_INET6 && ad.family != 6)) continue;
        auto* u = l.Take<IP_ADAPTER_UNICAST_ADDRESS>();
        // Room for the larger IPv6 form is taken for both families, which keeps the layout simple;
        // iSockaddrLength tells the real size.
        auto* sa = l.Take<SOCKADDR_IN6>();
        // The measuring pass leaves here, after both records have been counted.
        if (!u) continue;
        memset(u, 0, sizeof *u);
        memset(sa, 0, sizeof *sa);
        u->Length = sizeof *u;
        u->Address.lpSockaddr = reinterpret_cast<LPSOCKADDR>(sa);
        if (ad.family == 4) {
          auto* s4 = reinterpret_cast<SOCKADDR_IN*>(sa);
          s4->sin_family = AF_INET;
          memcpy(&s4->sin_addr, ad.bytes, 4);
          u->Address.iSockaddrLength = sizeof(SOCKADDR_IN);
        } else {
          sa->sin6_family = AF_INET6;
          memcpy(&sa->sin6_addr, ad.bytes, 16);
          // Matches fe80::/10, the link-local range: second byte 0xBF masks to 0x80 and matches,
          // 0xC0 does not. Such an address is ambiguous without its interface, hence the scope id.
          if (ad.bytes[0] == 0xFE && (ad.bytes[1] & 0xC0) == 0x80) sa->sin6_scope_id = a.link.index;
          u->Address.iSockaddrLength = sizeof(SOCKADDR_IN6);
        }
        u->PrefixOrigin = IpPrefixOriginManual;
        u->SuffixOrigin = IpSuffixOriginManual;
        u->DadState = IpDadStatePreferred;
        u->ValidLifetime = u->PreferredLifetime = u->LeaseLifetime = 0xFFFFFFFFu;
        u->OnLinkPrefixLength = static_cast<UINT8>(ad.prefix);
        if (last) last->Next = u;
        else out->FirstUnicastAddress = u;
        last = u;
      }
    }
    return l.used();
  };
  // The null base makes each Take return null, so this pass only counts.
  size_t needed = fill(nullptr, 0);
  if (!addresses || *size < needed) {
    *size = static_cast<ULONG>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  fill(addresses, *size);
  return ERROR_SUCCESS;
}

// Lists the IPv4 addresses of all adapters, loopback included. Without order the rows follow the
// interface index.
DWORD WINAPI GetIpAddrTable(PMIB_IPADDRTABLE table, PULONG size, BOOL order) {
  if (!size) return ERROR_INVALID_PARAMETER;
  plat::CallFailure f;
  if (plat::CallFails("GetIpAddrTable", &f)) return f.code;
  std::vector<plat::Adapter> adapters;
  if (!plat::ReadAdapters(&adapters)) return ERROR_NOT_SUPPORTED;
  std::vector<MIB_IPADDRROW> rows;
  for (const plat::Adapter& a : adapters) {
    for (const plat::net::Address& ad : a.addresses) {
      if (ad.family != 4) continue;
      MIB_IPADDRROW r{};
      memcpy(&r.dwAddr, ad.bytes, 4);
      r.dwIndex = a.link.index;
      r.dwMask = plat::MaskOf(ad.prefix);
      r.dwBCastAddr = 1;
      r.dwReasmSize = 65535;
      r.wType = MIB_IPADDR_PRIMARY;
      rows.push_back(r);
    }
  }
  // Sorted by address in network byte order, as the caller reads it.
  if (order)
    std::sort(rows.begin(), rows.end(),
              [](const MIB_IPADDRROW& a, const MIB_IPADDRROW& b) { return ntohl(a.dwAddr) < ntohl(b.dwAddr); });
  // Room for one row is asked for even when there are none, so the buffer covers the one-element
  // array the structure declares. An empty table is then a success with zero entries.
  ULONG needed = static_cast<ULONG>(offsetof(MIB_IPADDRTABLE, table) + std::max<size_t>(rows.size(), 1) * sizeof(MIB_IPADDRROW));
  if (!table || *size < needed) {
    *size = needed;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  table->dwNumEntries = static_cast<DWORD>(rows.size());
  std::copy(rows.begin(), rows.end(), table->table);
  return NO_ERROR;
}

// Lists IPv4 neighbours only; GetIpNetTable2 covers both families.
DWORD WINAPI GetIpNetTable(PMIB_IPNETTABLE table, PULONG size, BOOL order) {
  if (!size) return ERROR_INVALID_PARAMETER;
  plat::CallFailure f;
  if (plat::CallFails("GetIpNetTable", &f)) return f.code;
  plat::net::Snapshot s;
  if (!plat::net::ReadNetwork(&s, true)) return ERROR_NOT_SUPPORTED;
  std::vector<MIB_IPNETROW> rows;
  for (const plat::net::Neighbour& n : s.neighbours) {
    if (n.family != 4) continue;
    MIB_IPNETROW r{};
    r.dwIndex = n.index;
    r.dwPhysAddrLen = std::min<unsigned>(n.macLength, MAX_ADAPTER_ADDRESS_LENGTH);
    memcpy(r.bPhysAddr, n.mac, r.dwPhysAddrLen);
    memcpy(&r.dwAddr, n.bytes, 4);
    // Static is tested first because a permanent entry also counts as usable and would otherwise
    // show as dynamic.
    r.dwType = plat::net::NeighbourStatic(n.state)   ? MIB_IPNET_TYPE_STATIC
               : plat::net::NeighbourUsable(n.state) ? MIB_IPNET_TYPE_DYNAMIC
                                                     : MIB_IPNET_TYPE_INVALID;
    rows.push_back(r);
  }
  // Comes before the size check, so an empty table is reported even to a caller that only asks for
  // the size.
  if (rows.empty()) return ERROR_NO_DATA;
  if (order)
    std::sort(rows.begin(), rows.end(),
              [](const MIB_IPNETROW& a, const MIB_IPNETROW& b) { return ntohl(a.dwAddr) < ntohl(b.dwAddr); });
  ULONG needed = static_cast<ULONG>(offsetof(MIB_IPNETTABLE, table) + rows.size() * sizeof(MIB_IPNETROW));
  if (!table || *size < needed) {
    *size = needed;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  table->dwNumEntries = static_cast<DWORD>(rows.size());
  std::copy(rows.begin(), rows.end(), table->table);
  return NO_ERROR;
}

// On success the caller owns the table and must release it with FreeMibTable. *table is null after
// any failure past the argument check. Rows keep the order in which the kernel sent them.
DWORD WINAPI GetIpNetTable2(ADDRESS_FAMILY family, PMIB_IPNET_TABLE2* table) {
  if (!table || (family != AF_UNSPEC && family != AF_INET && family != AF_INET6)) return ERROR_INVALID_PARAMETER;
  *table = nullptr;
  plat::CallFailure f;
  if (plat::CallFails("GetIpNetTable2", &f)) return f.code;
  plat::net::Snapshot s;
  if (!plat::net::ReadNetwork(&s, true)) return ERROR_NOT_SUPPORTED;
  std::vector<MIB_IPNET_ROW2> rows;
  for (const plat::net::Neighbour& n : s.neighbours) {
    if ((family == AF_INET && n.family != 4) || (family == AF_INET6 && n.family != 6)) continue;
    MIB_IPNET_ROW2 r{};
    if (n.family == 4) {
      r.Address.Ipv4.sin_family = AF_INET;
      memcpy(&r.Address.Ipv4.sin_addr, n.bytes, 4);
    } else {
      r.Address.Ipv6.sin6_family = AF_INET6;
      memcpy(&r.Address.Ipv6.sin6_addr, n.bytes, 16);
    }
    r.InterfaceIndex = n.index;
    r.PhysicalAddressLength = n.macLength;
    memcpy(r.PhysicalAddress, n.mac, n.macLength);
    r.State = plat::StateOf(n.state);
    r.IsRouter = n.router;
    r.IsUnreachable = !plat::net::NeighbourUsable(n.state);
    rows.push_back(r);
  }
  if (rows.empty()) return ERROR_NOT_FOUND;
  size_t bytes = offsetof(MIB_IPNET_TABLE2, Table) + rows.size() * sizeof(MIB_IPNET_ROW2);
  // Must stay an allocation that free can release, since FreeMibTable uses it.
  auto* t = static_cast<PMIB_IPNET_TABLE2>(calloc(1, bytes));
  if (!t) return ERROR_NOT_ENOUGH_MEMORY;
  t->NumEntries = static_cast<ULONG>(rows.size());
  std::copy(rows.begin(), rows.end(), t->Table);
  *table = t;
  return NO_ERROR;
}

void WINAPI FreeMibTable(PVOID memory) { free(memory); }

// Alive means that some link other than loopback has an address of either family. The snapshot
// holds addresses of running links only, so no further link check is needed. A failed network read
// counts as not alive.
BOOL WINAPI IsNetworkAlive(LPDWORD flags) {
  plat::net::Snapshot s;
  bool alive = false;
  if (plat::net::ReadNetwork(&s, false)) {
    for (const plat::net::Address& a : s.addresses) {
      const plat::net::Link* l = s.FindLink(a.index);
      if (l && !l->loopback) alive = true;
    }
  }
  if (flags) *flags = alive ? NETWORK_ALIVE_LAN : 0;
  SetLastError(0);
  return alive ? TRUE : FALSE;
}

}  // extern "C"
