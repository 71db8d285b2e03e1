// The one-click page's SNMP search: a sysObjectID.0 broadcast from every
// local IPv4 address, then sysName.0 and, when the name does not tell,
// sysDescr.0 of each host that answered like a package printer.
#include <strsafe.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "install_one_key.h"
#include "net_search.h"
#include "net_search_socket.h"
#include "printer_list_lock.h"
#include "printer_lists.h"
#include "printer_names.h"

namespace {

constexpr char kHandleSnmpName[] = "CDlg_InstallOneKey::HandleSNMPPrinterInfo";
constexpr size_t kMaxResponders = 128;

std::u16string AnsiToWide(const BYTE* bytes, size_t length) {
  if (length == 0) return {};
  std::u16string wide(length, u'\0');
  int got = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(length), wide.data(),
                                static_cast<int>(length));
  wide.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return wide;
}

// The follow-up answer of `responder`: the first datagram within the wait
// that comes from it and carries the community; others are passed over.
bool ReceiveFrom(UdpSocket& s, const IN_ADDR& responder, Datagram* d) {
  ReceivePhase phase(s);
  while (phase.Next(d)) {
    if (d->from.ss_family != AF_INET) continue;
    if (reinterpret_cast<const SOCKADDR_IN*>(&d->from)->sin_addr.s_addr != responder.s_addr) continue;
    const BYTE* value;
    size_t valueLength;
    if (!SnmpReplyValue(d->bytes, d->length, &value, &valueLength)) continue;
    return true;
  }
  return false;
}

bool SendProbe(UdpSocket& s, SnmpObject object, const SOCKADDR_IN& to) {
  BYTE probe[kSnmpProbeSize];
  BuildSnmpProbe(probe, object);
  return s.SendTo(probe, sizeof probe, &to, sizeof to);
}

}  // namespace

bool CDlg_InstallOneKey::HandleSNMPPrinterInfo(NetPrintInfo& record, const BYTE* reply, size_t length,
                                               size_t received) {
  const ModelEntry* model = nullptr;
  if (length > received) return false;
  std::u16string descr = length == 0 ? SnmpDescrText(reply, received) : std::u16string();
  for (const ModelEntry& m : m_pFrame->m_NetModels) {
    size_t n = std::char_traits<char16_t>::length(m.text);
    if (n == 0) continue;
    if (length != 0) {
      // A sysName.0 answer: the name ends the datagram.
      if (n > length) continue;
      std::u16string tail = AnsiToWide(reply + length - n, n);
      if (tail.find(m.text) == std::u16string::npos) continue;
    } else if (descr.find(m.text) == std::u16string::npos) {
      continue;
    }
    model = &m;
    break;
  }
  if (!model) return false;
  record.seen = 1;
  WCHAR base[1024] = {};
  ReadConfigAttr("/SERTUP_INFO/PriName/PriModel", model->attr, base, std::size(base));
  PrinterListLock lock(m_hPrinterListMutex, kHandleSnmpName);
  int offset = static_cast<int>(m_pFrame->m_WifiIPInfo.size() + m_pFrame->m_NetIPInfo.size());
  std::u16string name = NextPrinterName(base, offset);
  StringCchCopyW(record.printerModel, std::size(record.printerModel), name.c_str());
  StringCchCopyW(record.modelKey, std::size(record.modelKey), model->attr);
  NetPrintInfo copy = record;
  if (MergeNetPrinter(copy, m_pFrame->m_NetIPInfo) == 1) {
    OutputDebugStringA("***Find Net Printer***\r\n");
    m_pFrame->m_NetIPInfo.push_back(record);
    ::PostMessageW(m_hWnd, WM_NET_SEARCH_UPDATE, 8, 0);
  }
  return true;
}

int CDlg_InstallOneKey::SnmpSearch() {
  WinsockSession wsa;
  char local[kMaxLocalIPv4][16] = {};
  int count = ListLocalIPv4(local);
  if (count == 0) return 0;
  for (int i = 0; i < count; ++i) {
    std::vector<IN_ADDR> responders;
    UdpSocket s(AF_INET);
    if (!s.ok() || !s.EnableBroadcast() || !s.BindIPv4(local[i])) return 0;
    SOCKADDR_IN to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kSnmpPort);
    to.sin_addr.s_addr = INADDR_BROADCAST;
    if (!SendProbe(s, kSysObjectId, to)) return 0;
    if (!s.SetTimeouts(5000)) return 0;
    {
      ReceivePhase phase(s);
      Datagram d;
      while (phase.Next(&d)) {
        if (d.from.ss_family != AF_INET) continue;
        if (!IsSnmpSysObjectReply(d.bytes, d.length) && !IsSnmpShortSysObjectReply(d.bytes, d.length)) continue;
        if (responders.size() < kMaxResponders)
          responders.push_back(reinterpret_cast<const SOCKADDR_IN*>(&d.from)->sin_addr);
      }
    }
    char line[64];
    snprintf(line, sizeof line, "Socket recvfrom error:%d.\r\n", WSAGetLastError());
    OutputDebugStringA(line);

    for (const IN_ADDR& responder : responders) {
      SOCKADDR_IN host = to;
      host.sin_addr = responder;
      if (!SendProbe(s, kSysName, host)) return 0;
      s.SetReceiveTimeout(5000);
      Datagram d;
      if (!ReceiveFrom(s, responder, &d)) continue;
      NetPrintInfo record;
      std::string from = Ipv4Text(responder);
      for (size_t k = 0; k < from.size(); ++k) record.address[k] = static_cast<WCHAR>(from[k]);
      if (HandleSNMPPrinterInfo(record, d.bytes, d.length, d.length)) continue;
      memset(d.bytes, 0, sizeof d.bytes);
      if (!SendProbe(s, kSysDescr, host)) return 0;
      s.SetReceiveTimeout(5000);
      if (ReceiveFrom(s, responder, &d)) HandleSNMPPrinterInfo(record, d.bytes, 0, d.length);
    }
  }
  return 1;
}
