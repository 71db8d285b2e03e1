// The address search: the post-configuration searches for the frame's
// model, then duplicates out, unanswered link-local finds out, and a
// printer name for every find that stays.
#include "address_search.h"

#include <strsafe.h>

#include <algorithm>
#include <cstdio>

#include "address_check.h"
#include "config.h"
#include "ping_host.h"
#include "post_config_search.h"
#include "printer_lists.h"
#include "printer_names.h"

namespace {

// Erases every entry whose address equals an earlier entry's (exactly).
void EraseRepeatedAddresses(std::vector<NetPrintInfo>& list) {
  for (size_t i = 0; i < list.size(); ++i)
    for (size_t j = list.size(); j-- > i + 1;)
      if (wcscmp(list[j].address, list[i].address) == 0) list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
}

// An IPv4 find answers the echo; an IPv6 find gets none (the echo is IPv4 only).
bool Answers(const NetPrintInfo& find) { return ValidateIpAddress(find.address) == 1 || AnswersEcho(find.address); }

void Trace(const WCHAR* format, const WCHAR* text) {
  WCHAR line[1024];
  StringCchPrintfW(line, std::size(line), format, text);
  OutputDebugStringW(line);
}

}  // namespace

void SearchNetPrintersByPing(CDlg_MainManage* frame) {
  SearchNetPrintersByPing(frame, AddressSearches{&SearchNetPrintersIPv4, &SearchNetPrintersIPv6});
}

void SearchNetPrintersByPing(CDlg_MainManage* frame, const AddressSearches& searches) {
  WCHAR platform[130] = {};
  ReadConfigText("/SERTUP_INFO/NETPLATFORM/Nettype", platform, std::size(platform));
  WCHAR modelPlatform[1024] = {};
  if (ReadConfigAttr("/SERTUP_INFO/NETPLATFORM/NetPrinter", frame->m_ModelKey, modelPlatform,
                     std::size(modelPlatform)) &&
      modelPlatform[0])
    StringCchCopyW(platform, std::size(platform), modelPlatform);
  Trace(u"SearchNetPrintersByPing platform: %s\r\n", platform);
  Trace(u"SearchNetPrintersByPing model: %s\r\n", frame->m_ModelKey);

  std::vector<NetPrintInfo> found;
  searches.ipv4(found, frame->m_ModelKey, platform);
  if (found.size() >= 2) EraseRepeatedAddresses(found);

  char pc[128];
  PcOwnAddress(pc, sizeof pc);
  const bool pcLinkLocal = IsLinkLocalText(pc);
  if (!found.empty() && pcLinkLocal) {
    // On a link-local network every find must answer.
    std::erase_if(found, [](const NetPrintInfo& f) {
      bool answered = Answers(f);
      OutputDebugStringA(answered ? "ping sucess\r\n" : "ping error\r\n");
      return !answered;
    });
  } else if (!found.empty() && CheckAdapters() == 0) {
    // Elsewhere only link-local finds must prove they are on this link.
    std::erase_if(found, [](const NetPrintInfo& f) { return IsLinkLocalText(f.address) && !Answers(f); });
  }
  if (found.empty() && wcscmp(platform, u"1") != 0) {
    searches.ipv6(found, frame->m_ModelKey);
    EraseRepeatedAddresses(found);
  }

  for (size_t j = 0; j < found.size(); ++j) {
    NetPrintInfo& f = found[j];
    WCHAR base[1024] = {};
    ReadConfigAttr("/SERTUP_INFO/PriName/PriModel", f.printerModel, base, std::size(base));
    std::u16string name = NextPrinterName(base, static_cast<int>(j));
    StringCchCopyW(f.modelKey, std::size(f.modelKey), f.printerModel);
    StringCchCopyW(f.printerModel, std::size(f.printerModel), name.c_str());
  }
  frame->m_AddrSearchResults = found;
}
