// Merge rules of the network finds, the adapter test and the USB model test.
#include "printer_lists.h"

#include <iphlpapi.h>
#include <strsafe.h>
#include <winsock2.h>

#include <cstring>
#include <string>

#include "address_check.h"
#include "ping_host.h"

namespace {

// The first two octets of a dotted text: everything before its second ".".
std::u16string Prefix(std::u16string_view text) {
  size_t first = text.find(u'.');
  if (first == std::u16string_view::npos) return std::u16string(text);
  size_t second = text.find(u'.', first + 1);
  return std::u16string(text.substr(0, second));
}

}  // namespace

int IsKnownUsbModel(const WCHAR* name, const std::vector<ModelEntry>& models) {
  for (const ModelEntry& m : models)
    if (wcscmp(m.text, name) == 0 && wcscmp(m.attr, u"1") == 0) return 1;
  return 0;
}

bool IsLinkLocalText(const WCHAR* address) { return address && Prefix(address) == u"169.254"; }

bool IsLinkLocalText(const char* address) {
  std::u16string wide;
  for (const char* p = address; p && *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
  return IsLinkLocalText(wide.c_str());
}

void PcOwnAddress(char* out, size_t width) {
  out[0] = 0;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return;
  char name[128] = {};
  if (gethostname(name, sizeof name) == 0) {
    hostent* host = gethostbyname(name);
    if (host && host->h_addr_list && host->h_addr_list[0]) {
      in_addr first;
      memcpy(&first, host->h_addr_list[0], sizeof first);
      const char* text = inet_ntoa(first);
      if (text) {
        size_t n = strnlen(text, 127);
        if (n >= width) n = width - 1;
        memcpy(out, text, n);
        out[n] = 0;
      }
    }
  }
  WSACleanup();
}

int CheckAdapters() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return 0;
  int result = 0;
  ULONG size = 0;
  if (GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, nullptr, &size) == ERROR_BUFFER_OVERFLOW) {
    std::vector<BYTE> buffer(size);
    auto* first = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    // A list that cannot be read counts as an adapter with IPv4, so that the
    // finds still have to answer their echo requests.
    if (GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, first, &size) == ERROR_SUCCESS && size >= sizeof *first) {
      if (first->Flags & IP_ADAPTER_IPV4_ENABLED)
        result = 0;
      else if (first->Flags & IP_ADAPTER_IPV6_ENABLED)
        result = 1;
      else
        result = first->IfIndex == 0 ? 1 : 0;
    }
  }
  WSACleanup();
  return result;
}

int MergeNetPrinter(const NetPrintInfo& record, std::vector<NetPrintInfo>& list) {
  int result = 1;
  for (NetPrintInfo& entry : list) {
    if (wcscmp(entry.address, record.address) != 0) continue;
    entry.seen = 1;
    result = 0;
    break;
  }
  const bool recordIsV6 = ValidateIpAddress(record.address) == 1;

  // Same printer by host name: an IPv4 find replaces its IPv6 entry, an IPv6
  // find of a printer listed over IPv4 is refused. Two finds without a host
  // name say nothing about each other. The entry is only erased once the
  // find is known to stay, so that a printer that stops answering over IPv4
  // keeps its IPv6 entry.
  size_t replaced = list.size();
  if (record.hostName[0]) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (wcscmp(list[i].hostName, record.hostName) != 0) continue;
      bool entryIsV6 = ValidateIpAddress(list[i].address) == 1;
      if (recordIsV6 && !entryIsV6) {
        result = 0;
        break;
      }
      if (!recordIsV6 && entryIsV6) {
        replaced = i;
        break;
      }
    }
  }

  // Reachability, while the first adapter has IPv4. The echo is an IPv4
  // echo: an IPv6 find is taken without it. A find already refused sends
  // none, since the caller holds "PrinterList" while the echo waits.
  bool refusedByEcho = false;
  if (result == 1 && !recordIsV6 && CheckAdapters() == 0) {
    char pc[128];
    PcOwnAddress(pc, sizeof pc);
    bool pcLinkLocal = IsLinkLocalText(pc);
    bool needsEcho = pcLinkLocal || !IsLinkLocalText(record.address);
    if (needsEcho && !AnswersEcho(record.address)) refusedByEcho = true;
  }
  if (refusedByEcho) return 0;
  if (replaced < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(replaced));
  return result;
}
