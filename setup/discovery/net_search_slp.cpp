// The one-click page's SLP search: an attribute request from every local
// IPv4 address and to the IPv6 group, each answer tested against the
// package's network models, named and filed by its hardware address.
#include <iphlpapi.h>
#include <strsafe.h>
#include <ws2tcpip.h>

#include <cstdio>

#include "config.h"
#include "install_one_key.h"
#include "net_search.h"
#include "net_search_socket.h"
#include "printer_list_lock.h"
#include "printer_lists.h"
#include "printer_names.h"

namespace {

constexpr char kHandleNetPrinterInfoName[] = "CDlg_InstallOneKey::HandleNetPrinterInfo";
constexpr size_t kMinIPv4Reply = 100;
constexpr size_t kMinIPv6Reply = 70;

void Trace(const char* text) { OutputDebugStringA(text); }

// The record's MAC field: the neighbour table's address when known, else the
// reply's own value, else "none".
void FillMacText(NetPrintInfo& record, int family) {
  const char* v = family == AF_INET ? "ipv4" : "ipv6";
  char line[64];
  snprintf(line, sizeof line, "Get Mac Address Begin(%s).\r\n", v);
  Trace(line);
  WCHAR mac[20] = {};
  if (LookupMacText(family, record.address, mac, std::size(mac))) {
    StringCchCopyW(record.macText, std::size(record.macText), mac);
    snprintf(line, sizeof line, "Get Mac Address Success(%s).\r\n", v);
  } else {
    if (record.macText[0] == 0) StringCchCopyW(record.macText, std::size(record.macText), u"none");
    snprintf(line, sizeof line, "Get Mac Address fail(%s).\r\n", v);
  }
  Trace(line);
  std::string traced = "MAC:" + TraceText(record.macText) + "\r\n";
  Trace(traced.c_str());
}

}  // namespace

bool CDlg_InstallOneKey::IsSupportedNetModel(NetPrintInfo& record) {
  const ModelEntry* model = nullptr;
  for (const ModelEntry& m : m_pFrame->m_NetModels)
    if (_wcsicmp(m.text, record.printerModel) == 0) {
      model = &m;
      break;
    }
  if (!model) return false;
  WCHAR base[1024] = {};
  ReadConfigAttr("/SERTUP_INFO/PriName/PriModel", model->attr, base, std::size(base));
  int offset;
  {
    PrinterListLock lock(m_hPrinterListMutex, "CDlg_InstallOneKey::IsSupportedNetModel");
    offset = static_cast<int>(m_pFrame->m_WifiIPInfo.size() + m_pFrame->m_NetIPInfo.size());
  }
  std::u16string name = NextPrinterName(base, offset);
  StringCchCopyW(record.printerModel, std::size(record.printerModel), name.c_str());
  StringCchCopyW(record.modelKey, std::size(record.modelKey), model->attr);
  return true;
}

void CDlg_InstallOneKey::HandleNetPrinterInfo(const NetPrintInfo& record) {
  PrinterListLock lock(m_hPrinterListMutex, kHandleNetPrinterInfoName);
  bool maker = IsMakerMac(record.macText);
  std::vector<NetPrintInfo>& list = maker ? m_pFrame->m_NetIPInfo : m_pFrame->m_WifiIPInfo;
  // The neighbour table may learn the printer's hardware address between
  // two of its replies (the merge's own echo request teaches it), which
  // would file the second reply in the other list: a printer already listed
  // in either list by its address is only marked seen.
  std::vector<NetPrintInfo>& other = maker ? m_pFrame->m_WifiIPInfo : m_pFrame->m_NetIPInfo;
  for (NetPrintInfo& entry : other)
    if (wcscmp(entry.address, record.address) == 0) {
      entry.seen = 1;
      return;
    }
  NetPrintInfo copy = record;
  if (MergeNetPrinter(copy, list) != 1) return;
  Trace(maker ? "***Find Net Printer***\r\n" : "***Find WIFI Printer***\r\n");
  list.push_back(record);
  ::PostMessageW(m_hWnd, WM_NET_SEARCH_UPDATE, maker ? 8 : 9, 0);
}

int CDlg_InstallOneKey::SlpSearchIPv4() {
  char local[kMaxLocalIPv4][16] = {};
  int count = ListLocalIPv4(local);
  if (count == 0) return 0;
  WinsockSession wsa;
  for (int i = 0; i < count; ++i) {
    UdpSocket s(AF_INET);
    if (!s.ok() || !s.EnableBroadcast() || !s.BindIPv4(local[i])) return 0;
    SOCKADDR_IN to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kSlpPort);
    to.sin_addr.s_addr = INADDR_BROADCAST;
    for (int k = 0; k < 2; ++k) {
      if (!s.SendTo(SlpAttrRequest, kSlpAttrRequestSize, &to, sizeof to)) return 0;
      Sleep(500);
    }
    if (!s.SetTimeouts(5000)) return 0;
    ReceivePhase phase(s);
    Datagram d;
    while (phase.Next(&d)) {
      if (d.length < kMinIPv4Reply || d.from.ss_family != AF_INET) continue;
      if (!IsSlpAttrReply(d.bytes, d.length)) continue;
      NetPrintInfo record;
      std::string from = Ipv4Text(reinterpret_cast<const SOCKADDR_IN*>(&d.from)->sin_addr);
      for (size_t k = 0; k < from.size(); ++k) record.address[k] = static_cast<WCHAR>(from[k]);
      ParseSlpAttributes(record, d.bytes, d.length);
      if (!IsSupportedNetModel(record)) continue;
      FillMacText(record, AF_INET);
      HandleNetPrinterInfo(record);
    }
  }
  return 1;
}

int CDlg_InstallOneKey::SlpSearchIPv6() {
  WinsockSession wsa;
  ADDRINFOA hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  hints.ai_flags = AI_NUMERICHOST;
  ADDRINFOA* group = nullptr;
  if (getaddrinfo("FF02::116", "427", &hints, &group) != 0 || !group) return 0;
  UdpSocket s(group->ai_family);
  bool sent = s.ok() && s.SendTo(SlpAttrRequest, kSlpAttrRequestSize, group->ai_addr, static_cast<int>(group->ai_addrlen));
  freeaddrinfo(group);
  if (!sent || !s.SetTimeouts(5000)) return 0;
  ReceivePhase phase(s);
  Datagram d;
  while (phase.Next(&d)) {
    if (d.length < kMinIPv6Reply || d.from.ss_family != AF_INET6) continue;
    if (!IsSlpAttrReply(d.bytes, d.length)) continue;
    NetPrintInfo record;
    FormatIpv6Text(reinterpret_cast<const SOCKADDR_IN6*>(&d.from)->sin6_addr, record.address, std::size(record.address));
    std::string traced = "IPv6 reply from " + TraceText(record.address) + "\r\n";
    Trace(traced.c_str());
    ParseSlpAttributes(record, d.bytes, d.length);
    if (!IsSupportedNetModel(record)) continue;
    FillMacText(record, AF_INET6);
    HandleNetPrinterInfo(record);
  }
  Sleep(1);
  return 1;
}
