// Reachability check: a few SNMP questions to the address the printer
// reported over USB while it joins the network, then an SLP question to the
// IPv6 group, answered by the printer with its own IPv6 address.
#include "reachability.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "net_probe_bytes.h"
#include "snmp_exchange.h"
#include "tool_state.h"
#include "usb_config.h"

namespace {

constexpr DWORD kJoinWaitMs = 2000;      // the printer needs a moment on the new network
constexpr int kSnmpAttempts = 8;
constexpr DWORD kRetryWaitMs = 1000;
constexpr DWORD kSlpListenMs = 5000;     // how long the SLP answers are listened for, in all
constexpr int kDatagramBytes = 1024;
// ifPhysAddress of interface 2: any answer without error will do.
constexpr char kProbeOid[] = ".1.3.6.1.2.1.2.2.1.6.2";

void Trace(const char* text) { OutputDebugStringA(text); }

}  // namespace

bool IsDottedIPv4(const char* text) {
  if (!text) return false;
  int parts = 0;
  const char* p = text;
  for (;;) {
    int digits = 0, value = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p - '0');
      if (++digits > 3) return false;
      ++p;
    }
    if (!digits || value > 255) return false;
    ++parts;
    if (*p == 0) return parts == 4;
    if (*p != '.' || parts == 4) return false;
    ++p;
  }
}

int SnmpGet(const char* ipv4) {
  Trace("SnmpGet<----------\r\n");
  int result = 1;
  // Only an address text goes to the library as its peer: anything else
  // could name another transport or host.
  if (IsDottedIPv4(ipv4)) {
    std::string peer = std::string("udp:") + ipv4 + ":161";
    int r = SnmpGetExchange(peer.c_str(), kSnmpReadCommunity, kProbeOid);
    if (r == -1) Trace("snmp_open error");
    if (r == -2) Trace("snmp_parse_oid error");
    result = r < 0 ? 1 : r;
  } else {
    Trace("snmp_open error");
  }
  char line[64];
  snprintf(line, sizeof line, "exitval = %d\r\n", result);
  Trace(line);
  Trace("SnmpGet---------->\r\n");
  return result;
}

void ParseSlpAddress(const uint8_t* reply, size_t length, const char* key, char* out) {
  SlpValueAfterKey(reply, length, key, ')', out, kSlpValueMax + 1);
}

int SlpProbePrinter(const char* ipv6) {
  // An empty address matches no reply, so nothing is asked.
  if (!ipv6 || !ipv6[0]) return 1;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* group = nullptr;
  if (getaddrinfo("FF02::116", "427", &hints, &group) != 0 || !group) {
    WSACleanup();
    return 1;
  }
  int result = 1;
  SOCKET s = socket(group->ai_family, group->ai_socktype, group->ai_protocol);
  if (s != INVALID_SOCKET) {
    sendto(s, reinterpret_cast<const char*>(kSlpAttrRequest.data()), static_cast<int>(kSlpAttrRequest.size()), 0,
           group->ai_addr, static_cast<int>(group->ai_addrlen));
    const DWORD start = GetTickCount();
    for (int number = 1;; ++number) {
      DWORD spent = GetTickCount() - start;
      if (spent >= kSlpListenMs) break;
      DWORD left = kSlpListenMs - spent;
      if (setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&left), sizeof left) != 0) break;
      char datagram[kDatagramBytes];
      int got = recvfrom(s, datagram, sizeof datagram, 0, nullptr, nullptr);
      // A datagram too long for the buffer is no answer of a printer: it is
      // dropped and the listening goes on.
      if (got == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE) {
        Trace("Datagram too long for an answer: dropped.\r\n");
        --number;
        continue;
      }
      if (got <= 0) break;
      char value[kSlpValueMax + 1];
      ParseSlpAddress(reinterpret_cast<const uint8_t*>(datagram), static_cast<size_t>(got), "x-ip-addr=", value);
      char line[300];
      snprintf(line, sizeof line, "%d: %s\r\n", number, value);
      Trace(line);
      if (value[0] && strcmp(value, ipv6) == 0) {
        result = 0;
        break;
      }
    }
    closesocket(s);
  }
  freeaddrinfo(group);
  WSACleanup();
  return result;
}

int PrtUserfulIPV6(const WCHAR* port) {
  Sleep(kJoinWaitMs);
  g_WifiAutoResult = {};
  char ipv4[16] = {}, ipv6[64] = {};
  if (!GetPrinterIP(port, ipv4, ipv6)) return 0;
  for (int attempt = 0; attempt < kSnmpAttempts; ++attempt) {
    if (SnmpGet(ipv4) == 0) {
      g_WifiAutoResult.reachability = 1;
      return 1;
    }
    Sleep(kRetryWaitMs);
    // A printer gone from USB ends the check; any other failed read keeps
    // the addresses of the last good one.
    if (!GetPrinterIP(port, ipv4, ipv6) && g_dwLastError == ERROR_ACCESS_DENIED) return 0;
  }
  Trace("PrtUserfulIPV6<----------");
  int probe = SlpProbePrinter(ipv6);
  Trace("PrtUserfulIPV6---------->");
  if (probe == 0) {
    g_WifiAutoResult.reachability = 2;
    return 1;
  }
  return 0;
}
