// IP Helper over the machine's adapter list <root>/adapters.conf: one adapter
// per line, its fields separated by tabs (name, description, type, address,
// mask, gateway, MAC in hexadecimal). A missing file means one wired adapter.
#include <iphlpapi.h>
#include <plat/machine.h>
#include <plat/network.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace plat {
namespace {

// Keeps the adapter list in a text file and serves it in the form of the Windows call.
// SetNetworkAdapters replaces the file and NetworkAdapters parses it afresh on each call, both
// under this lock, so neither sees the other's work half done. GetAdaptersInfo takes that list and
// lays it out as a linked chain in the caller's buffer.
std::mutex g_adapterLock;

std::string ConfPath() { return MachineRoot() + "/adapters.conf"; }

NetworkAdapter DefaultAdapter() {
  NetworkAdapter a;
  a.name = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
  a.description = "Ethernet Adapter";
  return a;
}

// Empty fields between tabs are kept, so positions hold: "a", tab, tab, "b" gives three fields. An
// empty field at the very end is dropped, which makes a line without a MAC too short for
// NetworkAdapters.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream ss(line);
  std::string f;
  while (std::getline(ss, f, '\t')) fields.push_back(f);
  return fields;
}

// Cuts a text that is too long and still ends it with a null. The "%s" keeps percent signs in the
// text from being read as a format.
void CopyText(char* out, size_t size, const std::string& text) { snprintf(out, size, "%s", text.c_str()); }

}  // namespace

void SetNetworkAdapters(const std::vector<NetworkAdapter>& adapters) {
  std::lock_guard<std::mutex> g(g_adapterLock);
  std::error_code ec;
  std::filesystem::create_directories(MachineRoot(), ec);
  std::string tmp = ConfPath() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << "adapters\n";
    for (const NetworkAdapter& a : adapters) {
      // Twelve hexadecimal digits and the closing null.
      char mac[13];
      snprintf(mac, sizeof mac, "%02X%02X%02X%02X%02X%02X", a.mac[0], a.mac[1], a.mac[2], a.mac[3], a.mac[4], a.mac[5]);
      out << a.name << '\t' << a.description << '\t' << a.type << '\t' << a.address << '\t' << a.mask << '\t'
          << a.gateway << '\t' << mac << '\n';
    }
  }
  // The list is written to a temporary file, closed by the end of the block above, and then
  // renamed over the real one, so a reader opening the file finds a whole list.
  std::filesystem::rename(tmp, ConfPath(), ec);
}

std::vector<NetworkAdapter> NetworkAdapters() {
  std::lock_guard<std::mutex> g(g_adapterLock);
  std::ifstream in(ConfPath());
  // Only a missing file gives the default adapter. A file with just the header line gives an empty
  // list, which GetAdaptersInfo reports as ERROR_NO_DATA.
  if (!in) return {DefaultAdapter()};
  std::vector<NetworkAdapter> adapters;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> f = Split(line);
    if (f.size() < 7) continue;
    NetworkAdapter a;
    a.name = f[0];
    a.description = f[1];
    a.type = static_cast<UINT>(strtoul(f[2].c_str(), nullptr, 10));
    a.address = f[3];
    a.mask = f[4];
    a.gateway = f[5];
    // Each pair of digits is one byte: "0A1B2C3D4E5F" gives 0x0A, 0x1B and so on. With fewer than
    // 12 digits the loop does not run and the MAC keeps its initial value.
    for (int i = 0; i < 6 && f[6].size() >= 12; ++i)
      a.mac[i] = static_cast<BYTE>(strtoul(f[6].substr(2 * i, 2).c_str(), nullptr, 16));
    adapters.push_back(a);
  }
  return adapters;
}

}  // namespace plat

extern "C" ULONG WINAPI GetAdaptersInfo(PIP_ADAPTER_INFO info, PULONG size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  std::vector<plat::NetworkAdapter> adapters = plat::NetworkAdapters();
  if (adapters.empty()) return ERROR_NO_DATA;
  ULONG needed = static_cast<ULONG>(adapters.size() * sizeof(IP_ADAPTER_INFO));
  // Callers usually call twice: first with no buffer or a small one to learn the size, then with
  // enough room. The list is read again each time, so the size needed can change in between.
  if (!info || *size < needed) {
    *size = needed;
    return ERROR_BUFFER_OVERFLOW;
  }
  memset(info, 0, needed);
  for (size_t i = 0; i < adapters.size(); ++i) {
    const plat::NetworkAdapter& a = adapters[i];
    IP_ADAPTER_INFO& out = info[i];
    // The links point into the caller's own buffer, so they hold only while it stays in place; a
    // copy of the buffer would still link to the old one.
    out.Next = i + 1 < adapters.size() ? &info[i + 1] : nullptr;
    out.ComboIndex = out.Index = static_cast<DWORD>(i + 11);
    plat::CopyText(out.AdapterName, sizeof out.AdapterName, a.name);
    plat::CopyText(out.Description, sizeof out.Description, a.description);
    out.AddressLength = 6;
    memcpy(out.Address, a.mac, 6);
    out.Type = a.type;
    out.DhcpEnabled = 1;
    plat::CopyText(out.IpAddressList.IpAddress.String, sizeof out.IpAddressList.IpAddress.String, a.address);
    plat::CopyText(out.IpAddressList.IpMask.String, sizeof out.IpAddressList.IpMask.String, a.mask);
    plat::CopyText(out.GatewayList.IpAddress.String, sizeof out.GatewayList.IpAddress.String, a.gateway);
    plat::CopyText(out.GatewayList.IpMask.String, sizeof out.GatewayList.IpMask.String, "255.255.255.255");
  }
  return ERROR_SUCCESS;
}
