// Post-configuration searches: after the wireless tool has put a printer on
// the network, the installer looks for the printers of one model key, by
// SNMP or SLP broadcast from every local IPv4 address, or by SLP to the IPv6
// group. They fill the caller's list only.
#include "post_config_search.h"

#include <iphlpapi.h>
#include <strsafe.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "address_check.h"
#include "config.h"
#include "net_probe_bytes.h"
#include "net_search.h"

namespace {

constexpr int kDatagramBytes = 1024;
constexpr DWORD kReceiveWindowMs = 5000;   // a receive loop ends this long after it began
constexpr DWORD kFollowUpWaitMs = 2000;    // one sysName.0 or sysDescr.0 answer
constexpr size_t kMaxResponders = 128;
constexpr size_t kMinSlpReplyV4 = 100;
constexpr size_t kMinSlpReplyV6 = 70;
constexpr size_t kSlpRequestsV4 = 4;  // the IPv4 search sends its request this often; the IPv6 search once
constexpr size_t kSysDescrValueAt = 40;    // where a short-form answer carries its value
constexpr DWORD kIPv6RequestDelayMs = 7000;
constexpr USHORT kSnmpPort = 161;
constexpr USHORT kSlpPort = 427;

// The model name of a model key: the NETMDL entry keyed by it.
std::u16string ModelName(const WCHAR* modelKey) {
  WCHAR name[260] = {};
  ReadConfigAttr("/SERTUP_INFO/NETMDL/MDL", modelKey, name, 260);
  return name;
}

std::u16string FromAnsi(const char* bytes, size_t size) {
  if (!size) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(size), nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(size), out.data(), n);
  return out;
}

std::string ToAnsi(const std::u16string& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::u16string Dotted(const SOCKADDR_IN& a) {
  const BYTE* b = reinterpret_cast<const BYTE*>(&a.sin_addr);
  WCHAR text[16];
  StringCchPrintfW(text, 16, u"%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return text;
}

NetPrintInfo Entry(const WCHAR* modelKey, const std::u16string& address, const std::u16string& hostName) {
  NetPrintInfo e;
  StringCchCopyW(e.printerModel, 256, modelKey);
  StringCchCopyW(e.modelKey, 256, modelKey);
  StringCchCopyW(e.address, 256, address.c_str());
  StringCchCopyW(e.hostName, 256, hostName.c_str());
  return e;
}

// A receive loop bounded by a window that began at `start`: the next
// datagram, waiting at most `wait` and never past the window. 0 when none came.
// A datagram too long for the buffer is no reply of ours: it is dropped and
// the wait goes on.
int ReceiveWithin(SOCKET s, char* buffer, DWORD start, DWORD window, DWORD wait, sockaddr* from, int* fromLength) {
  const DWORD waitStart = GetTickCount();
  const int fromRoom = fromLength ? *fromLength : 0;
  for (;;) {
    const DWORD now = GetTickCount();
    if (now - start >= window || now - waitStart >= wait) return 0;
    DWORD left = window - (now - start);
    if (wait - (now - waitStart) < left) left = wait - (now - waitStart);
    if (setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&left), sizeof left) != 0) return 0;
    if (fromLength) *fromLength = fromRoom;
    int got = recvfrom(s, buffer, kDatagramBytes, 0, from, fromLength);
    if (got > 0) return got;
    if (got != SOCKET_ERROR || WSAGetLastError() != WSAEMSGSIZE) return 0;
    OutputDebugStringA("Datagram too long for a reply: dropped.\r\n");
  }
}

void SendProbe(SOCKET s, uint8_t object, const SOCKADDR_IN& to) {
  std::array<uint8_t, 40> probe = SnmpProbe(object);
  sendto(s, reinterpret_cast<const char*>(probe.data()), static_cast<int>(probe.size()), 0,
         reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// The follow-up answer of `responder`: the first datagram within the wait
// that comes from it and is an SNMP message of the community, as the thread
// search takes it; others are passed over. 0 when none came.
int ReceiveFromResponder(SOCKET s, char* d, DWORD start, const SOCKADDR_IN& responder) {
  for (;;) {
    SOCKADDR_IN from{};
    int fromLength = sizeof from;
    int got = ReceiveWithin(s, d, start, kReceiveWindowMs, kFollowUpWaitMs, reinterpret_cast<sockaddr*>(&from),
                            &fromLength);
    if (!got) return 0;
    if (from.sin_family != AF_INET || from.sin_addr.s_addr != responder.sin_addr.s_addr) continue;
    const BYTE* value = nullptr;
    size_t valueLength = 0;
    if (!SnmpReplyValue(reinterpret_cast<const BYTE*>(d), static_cast<size_t>(got), &value, &valueLength)) continue;
    return got;
  }
}

// The sysName.0 and, when the name does not tell, the sysDescr.0 follow-up
// of one responder: at most one entry for it.
void AskResponder(SOCKET s, const SOCKADDR_IN& responder, const WCHAR* modelKey, const std::u16string& modelName,
                  std::vector<NetPrintInfo>& found) {
  SOCKADDR_IN to = responder;
  to.sin_port = htons(kSnmpPort);
  SendProbe(s, kSysName, to);
  const DWORD start = GetTickCount();
  char d[kDatagramBytes];
  int got = ReceiveFromResponder(s, d, start, responder);
  if (!got) return;
  if (SysNameNamesModel(d, got, modelName)) {
    found.push_back(Entry(modelKey, Dotted(responder), {}));
    return;
  }
  SendProbe(s, kSysDescr, to);
  got = ReceiveFromResponder(s, d, start, responder);
  if (got && SysDescrNamesModel(d, got, modelName)) found.push_back(Entry(modelKey, Dotted(responder), {}));
}

void SearchFromAddress(const char* local, bool snmp, const WCHAR* modelKey, const std::u16string& modelName,
                       std::vector<NetPrintInfo>& found) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return;
  BOOL on = TRUE;
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
  SOCKADDR_IN bindTo{};
  bindTo.sin_family = AF_INET;
  if (inet_pton(AF_INET, local, &bindTo.sin_addr) != 1 || bind(s, reinterpret_cast<const sockaddr*>(&bindTo), sizeof bindTo) != 0) {
    closesocket(s);
    return;
  }
  SOCKADDR_IN to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(snmp ? kSnmpPort : kSlpPort);
  to.sin_addr.s_addr = INADDR_BROADCAST;
  // Send failures only mean that less is found.
  if (snmp) {
    SendProbe(s, kSysObjectId, to);
  } else {
    static_assert(kSlpRequestsV4 == 4, "one pause before each request");
    for (DWORD pause : {0u, 1000u, 500u, 1000u}) {
      if (pause) Sleep(pause);
      sendto(s, reinterpret_cast<const char*>(kSlpAttrRequest.data()), static_cast<int>(kSlpAttrRequest.size()), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
  }
  std::vector<SOCKADDR_IN> responders;
  SenderCounts entries;
  const DWORD start = GetTickCount();
  char d[kDatagramBytes];
  for (;;) {
    SOCKADDR_IN from{};
    int fromLength = sizeof from;
    int got = ReceiveWithin(s, d, start, kReceiveWindowMs, kReceiveWindowMs, reinterpret_cast<sockaddr*>(&from),
                            &fromLength);
    if (!got) break;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(d);
    if (snmp) {
      // A host that answers again is asked once.
      if (!IsSnmpSysObjectReply(bytes, static_cast<size_t>(got)) &&
          !IsSnmpShortSysObjectReply(bytes, static_cast<size_t>(got)))
        continue;
      bool known = false;
      for (const SOCKADDR_IN& r : responders) known |= r.sin_addr.s_addr == from.sin_addr.s_addr;
      if (!known && responders.size() < kMaxResponders) responders.push_back(from);
      continue;
    }
    // Only an answer to our request (its function and transaction, no
    // error), and from each printer at most one entry per request sent.
    std::u16string printerName;
    if (static_cast<size_t>(got) < kMinSlpReplyV4 || !IsSlpAttrReply(bytes, static_cast<size_t>(got)) ||
        !SlpNamesModel(bytes, static_cast<size_t>(got), modelName, &printerName))
      continue;
    const std::u16string sender = Dotted(from);
    if (!entries.Take(std::string(sender.begin(), sender.end()), kSlpRequestsV4)) continue;
    found.push_back(Entry(modelKey, sender, printerName));
  }
  for (const SOCKADDR_IN& r : responders) AskResponder(s, r, modelKey, modelName, found);
  closesocket(s);
}

}  // namespace

bool SlpNamesModel(const BYTE* reply, size_t length, const std::u16string& modelName, std::u16string* printerName) {
  char model[256], name[256];
  ExtractSlpToken(reply, length, "MDL:", model);
  ExtractSlpToken(reply, length, "(printer-name=", name);
  if (!model[0] || !name[0]) return false;
  std::u16string reported = FromAnsi(model, strlen(model));
  if (modelName.empty() || _wcsicmp(reported.c_str(), modelName.c_str()) != 0) return false;
  *printerName = FromAnsi(name, strlen(name));
  // The name becomes an install target's address: one that is no host name
  // is not taken, and the printer's address serves.
  if (!IsPrinterAddressText(printerName->c_str())) {
    OutputDebugStringA("printer-name is no host name: the address serves.\r\n");
    printerName->clear();
  }
  return true;
}

bool SysNameNamesModel(const char* d, int got, const std::u16string& modelName) {
  // The answer's last bytes, as many as the model name has in the ANSI code page.
  const std::string modelAnsi = ToAnsi(modelName);
  if (modelAnsi.empty() || modelAnsi.size() > static_cast<size_t>(got)) return false;
  std::u16string tail = FromAnsi(d + got - modelAnsi.size(), modelAnsi.size());
  return tail.find(modelName) != std::u16string::npos;
}

bool SysDescrNamesModel(const char* d, int got, const std::u16string& modelName) {
  // Every text holds the empty name: no model name is no printer of ours.
  if (modelName.empty() || static_cast<size_t>(got) <= kSysDescrValueAt) return false;
  size_t n = 0;
  while (kSysDescrValueAt + n < static_cast<size_t>(got) && d[kSysDescrValueAt + n]) ++n;
  return FromAnsi(d + kSysDescrValueAt, n).find(modelName) != std::u16string::npos;
}

bool SenderCounts::Take(const std::string& sender, size_t limit) {
  for (auto& [known, count] : counts_) {
    if (known != sender) continue;
    if (count >= limit) return false;
    ++count;
    return true;
  }
  // A sender is counted from the entry it is given, not from a refusal.
  if (limit == 0) return false;
  counts_.emplace_back(sender, 1);
  return true;
}

void ExtractSlpToken(const BYTE* reply, size_t length, const char* key, char* out) {
  const char terminator = strcmp(key, "MDL:") == 0 ? ';' : ')';
  SlpValueAfterKey(reply, length, key, terminator, out, kSlpValueMax + 1);
}

void SearchNetPrintersIPv4(std::vector<NetPrintInfo>& found, const WCHAR* modelKey, const WCHAR* platform) {
  found.clear();
  const std::u16string modelName = ModelName(modelKey);
  const bool snmp = platform && wcscmp(platform, u"1") == 0;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  // The same local addresses, in the same order, as the thread search.
  char local[kMaxLocalIPv4][16] = {};
  const int count = ListLocalIPv4(local);
  for (int i = 0; i < count; ++i) SearchFromAddress(local[i], snmp, modelKey, modelName, found);
  WSACleanup();
}

void SearchNetPrintersIPv6(std::vector<NetPrintInfo>& found, const WCHAR* modelKey) {
  found.clear();
  const std::u16string modelName = ModelName(modelKey);
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* group = nullptr;
  if (getaddrinfo("FF02::116", "427", &hints, &group) != 0 || !group) {
    WSACleanup();
    return;
  }
  SOCKET s = socket(group->ai_family, group->ai_socktype, group->ai_protocol);
  if (s != INVALID_SOCKET) {
    Sleep(kIPv6RequestDelayMs);
    sendto(s, reinterpret_cast<const char*>(kSlpAttrRequest.data()), static_cast<int>(kSlpAttrRequest.size()), 0,
           group->ai_addr, static_cast<int>(group->ai_addrlen));
    const DWORD start = GetTickCount();
    SenderCounts entries;
    char d[kDatagramBytes];
    for (;;) {
      SOCKADDR_IN6 from{};
      int fromLength = sizeof from;
      int got = ReceiveWithin(s, d, start, kReceiveWindowMs, kReceiveWindowMs, reinterpret_cast<sockaddr*>(&from),
                              &fromLength);
      if (!got) break;
      const BYTE* bytes = reinterpret_cast<const BYTE*>(d);
      std::u16string printerName;
      if (static_cast<size_t>(got) < kMinSlpReplyV6 || !IsSlpAttrReply(bytes, static_cast<size_t>(got)) ||
          !SlpNamesModel(bytes, static_cast<size_t>(got), modelName, &printerName))
        continue;
      char address[256];
      ExtractSlpToken(bytes, static_cast<size_t>(got), "x-ip-addr=", address);
      // Without its own address the printer cannot be matched.
      if (!address[0]) continue;
      std::u16string own = FromAnsi(address, strlen(address));
      if (!IsPrinterAddressText(own.c_str())) {
        OutputDebugStringA("x-ip-addr is no address: the reply is dropped.\r\n");
        continue;
      }
      // The reported name stands for the printer only when the reply came
      // from the address the printer reports.
      char sender[INET6_ADDRSTRLEN] = {};
      inet_ntop(AF_INET6, &from.sin6_addr, sender, sizeof sender);
      std::u16string senderText = FromAnsi(sender, strlen(sender));
      if (_wcsicmp(senderText.c_str(), own.c_str()) != 0) printerName.clear();
      // One request, so one entry per sender.
      if (!entries.Take(sender, 1)) continue;
      found.push_back(Entry(modelKey, own, printerName));
    }
    Sleep(1);
    closesocket(s);
  }
  freeaddrinfo(group);
  WSACleanup();
}
