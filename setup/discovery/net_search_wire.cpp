// The network search's wire formats: the SLP request and the reply fields,
// the SNMP probes and reply tests, the settings they use, and the address
// texts.
#include <iphlpapi.h>
#include <strsafe.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "net_search.h"

namespace {

// Builds the SNMP probes, picks the wanted fields out of SLP and SNMP replies, and turns addresses
// into text. SLP fields are cut out by regular expressions and put into a NetPrintInfo; an SNMP
// value is found by stepping through nested BER elements. Functions that need the settings take a
// copy through GetNetSearchSettings(), so the lock is held just for the copy and a check never
// works on a half-written update.
std::mutex g_settingsLock;
NetSearchSettings g_settings;

}  // namespace

NetSearchSettings::NetSearchSettings() {
  memcpy(community, kSnmpReadCommunity, sizeof community);
  memcpy(enterprisePrefix, kSnmpEnterprisePrefix.data(), sizeof enterprisePrefix);
}

NetSearchSettings GetNetSearchSettings() {
  std::lock_guard<std::mutex> g(g_settingsLock);
  return g_settings;
}

void SetNetSearchSettings(const NetSearchSettings& settings) {
  std::lock_guard<std::mutex> g(g_settingsLock);
  g_settings = settings;
}

// ---- SLP --------------------------------------------------------------------------------

bool IsSlpAttrReply(const BYTE* bytes, size_t length) {
  // Header: version, function, length(3), flags(2), extension(3), XID(2),
  // language tag length(2) and tag; then the error code.
  if (length < 14) return false;
  if (bytes[0] != 2 || bytes[1] != 7) return false;
  if ((bytes[10] << 8 | bytes[11]) != kSlpXid) return false;
  size_t tagLength = static_cast<size_t>(bytes[12] << 8 | bytes[13]);
  // The error code sits behind a tag of variable length: the tag "en" gives tagLength 2 and
  // errorAt 16, so 18 bytes are needed. That length must be checked before the code is read.
  size_t errorAt = 14 + tagLength;
  if (length < errorAt + 2) return false;
  return bytes[errorAt] == 0 && bytes[errorAt + 1] == 0;
}

// The array order must follow the SlpField values that index it. A value must be closed by ; or ),
// so one cut off at the end of a datagram does not match.
const std::regex& SlpFieldPattern(SlpField field) {
  // A hyphen inside a class is escaped: written bare between \w and a blank
  // it would be a range, which the ECMAScript grammar refuses.
  static const std::regex patterns[] = {
      std::regex(R"(MDL:([\w\- ]+)[;)])"),
      std::regex(R"(printer-name=([\w\- ]+)[;)])"),
      std::regex(R"(x-ip-addr=([\w.:]+)[;)])"),
      std::regex(R"(x-mac-addr=([\w\- ]+)[;)])"),
  };
  return patterns[field];
}

bool RegexFirstCapture(const BYTE* bytes, size_t length, const std::regex& pattern, char (&out)[kCaptureSize]) {
  // Emptied first, so a caller that ignores the result, as CaptureToField does, gets an empty text
  // when nothing matches. The bytes need no closing NUL.
  out[0] = 0;
  if (!bytes) return false;
  const char* begin = reinterpret_cast<const char*>(bytes);
  std::cmatch m;
  if (!std::regex_search(begin, begin + length, m, pattern) || m.size() < 2) return false;
  size_t n = std::min<size_t>(static_cast<size_t>(m[1].length()), kCaptureSize - 1);
  memcpy(out, m[1].first, n);
  out[n] = 0;
  return true;
}

namespace {

// A capture in the system code page into a field of `width` characters.
void CaptureToField(const std::regex& pattern, const BYTE* bytes, size_t length, WCHAR* field, size_t width) {
  // A field missing from the reply is overwritten with an empty text; one too long is cut to width
  // - 1 characters.
  char capture[kCaptureSize];
  RegexFirstCapture(bytes, length, pattern, capture);
  WCHAR wide[kCaptureSize] = {};
  MultiByteToWideChar(CP_ACP, 0, capture, -1, wide, static_cast<int>(std::size(wide)));
  wide[kCaptureSize - 1] = 0;
  StringCchCopyW(field, width, wide);
}

}  // namespace

// Returns 1 even when no field matched. The x-ip-addr text is only traced, not stored. With seen
// set to 1, a listed entry survives the next CleanNetPrinterInfo() pass.
int ParseSlpAttributes(NetPrintInfo& record, const BYTE* bytes, size_t length) {
  CaptureToField(SlpFieldPattern(kSlpModel), bytes, length, record.printerModel, std::size(record.printerModel));
  CaptureToField(SlpFieldPattern(kSlpPrinterName), bytes, length, record.hostName, std::size(record.hostName));
  char ip[kCaptureSize];
  RegexFirstCapture(bytes, length, SlpFieldPattern(kSlpIpAddress), ip);
  char line[kCaptureSize + 32];
  snprintf(line, sizeof line, "x-ip-addr:%s\r\n", ip);
  OutputDebugStringA(line);
  CaptureToField(SlpFieldPattern(kSlpMacAddress), bytes, length, record.macText, std::size(record.macText));
  record.seen = 1;
  return 1;
}

// Tries each prefix in lower case, then in upper case, on the first six characters: prefix 00aabb
// matches texts beginning 00aabb or 00AABB, but not 00aAbb.
bool IsMakerMac(const WCHAR* macText) {
  if (!macText) return false;
  NetSearchSettings s = GetNetSearchSettings();
  for (const char* prefix : s.macPrefixes) {
    for (bool upper : {false, true}) {
      bool same = true;
      for (size_t i = 0; i < 6 && same; ++i) {
        char c = prefix[i];
        if (c >= 'a' && c <= 'z' && upper) c = static_cast<char>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z' && !upper) c = static_cast<char>(c - 'A' + 'a');
        same = macText[i] == static_cast<WCHAR>(c);  // a shorter text stops at its NUL
      }
      if (same) return true;
    }
  }
  return false;
}

// ---- Addresses --------------------------------------------------------------------------
std::string Ipv4Text(const IN_ADDR& address) {
  const BYTE* b = reinterpret_cast<const BYTE*>(&address);
  char text[16];
  snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return text;
}

int ListLocalIPv4(char (&slots)[kMaxLocalIPv4][16]) {
  ULONG size = 0;
  if (GetIpAddrTable(nullptr, &size, TRUE) != ERROR_INSUFFICIENT_BUFFER || size == 0) return 0;
  std::vector<BYTE> buffer(size);
  auto* table = reinterpret_cast<PMIB_IPADDRTABLE>(buffer.data());
  if (GetIpAddrTable(table, &size, TRUE) != NO_ERROR) return 0;
  int used = 0;
  // Each row fills at most one slot, so this cap keeps slots[used++] in range.
  DWORD rows = std::min<DWORD>(table->dwNumEntries, kMaxLocalIPv4);
  for (DWORD i = 0; i < rows; ++i) {
    IN_ADDR a;
    a.s_addr = table->table[i].dwAddr;
    std::string text = Ipv4Text(a);
    if (text == "127.0.0.1") continue;
    StringCchCopyA(slots[used++], 16, text.c_str());
  }
  return used;
}

// Writes the longest run of zero groups, the first one on a tie, as "::". For fe80:0:0:0:1:2:3:4
// bestStart is 1 and bestLength 3, which gives fe80::1:2:3:4.
void FormatIpv6Text(const IN6_ADDR& address, WCHAR* out, size_t width) {
  unsigned groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<unsigned>(address.s6_addr[2 * i] << 8 | address.s6_addr[2 * i + 1]);
  int bestStart = -1, bestLength = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  std::string text;
  char part[8];
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      text += "::";
      i += bestLength - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') text += ':';
    snprintf(part, sizeof part, "%x", groups[i]);
    text += part;
  }
  WCHAR wide[64] = {};
  for (size_t i = 0; i < text.size() && i + 1 < std::size(wide); ++i) wide[i] = static_cast<WCHAR>(text[i]);
  StringCchCopyW(out, width, wide);
}

// ---- SNMP -------------------------------------------------------------------------------
void BuildSnmpProbe(BYTE (&probe)[kSnmpProbeSize], SnmpObject object) {
  const std::array<uint8_t, 40> bytes = SnmpProbe(object);
  static_assert(sizeof probe == bytes.size());
  memcpy(probe, bytes.data(), sizeof probe);
  NetSearchSettings s = GetNetSearchSettings();
  // The community follows 7 bytes: message tag and length (2), version element (3), community tag
  // and length (2). Exactly six bytes are replaced, so the lengths inside the probe stay right.
  memcpy(probe + 7, s.community, 6);
}

bool IsSnmpSysObjectReply(const BYTE* b, size_t length) {
  NetSearchSettings s = GetNetSearchSettings();
  return IsLongSysObjectAnswer(b, length, s.community, s.enterprisePrefix);
}

bool IsSnmpShortSysObjectReply(const BYTE* b, size_t length) {
  NetSearchSettings s = GetNetSearchSettings();
  return IsShortSysObjectAnswer(b, length, s.community);
}

namespace {

// One BER element at `*at` within [0, end): its tag, and where its content
// begins and ends. Lengths of one byte or of the long form with up to two
// length bytes.
bool ReadElement(const BYTE* b, size_t end, size_t* at, BYTE* tag, size_t* contentStart, size_t* contentEnd) {
  // *at moves on only on success, so repeated calls walk through neighbouring elements; setting it
  // to the content start goes one level down.
  size_t p = *at;
  if (p + 2 > end) return false;
  *tag = b[p++];
  size_t len = b[p++];
  // With the high bit set, the low seven bits count the length bytes: 82 01 2C gives count 2 and
  // len 300. Count 0, the indefinite form, is refused.
  if (len & 0x80) {
    size_t count = len & 0x7F;
    if (count == 0 || count > 2 || p + count > end) return false;
    len = 0;
    for (size_t i = 0; i < count; ++i) len = len << 8 | b[p++];
  }
  if (len > end - p) return false;
  *contentStart = p;
  *contentEnd = p + len;
  *at = p + len;
  return true;
}

}  // namespace

// False when the outer frame, version, community or PDU cannot be read, or the community is not
// ours. After that the result is true even if no value is found, and *value stays null, so callers
// test both. The value points into b and must not outlive it.
bool SnmpReplyValue(const BYTE* b, size_t length, const BYTE** value, size_t* valueLength) {
  *value = nullptr;
  *valueLength = 0;
  if (!b) return false;
  BYTE tag;
  size_t at = 0, start, end;
  if (!ReadElement(b, length, &at, &tag, &start, &end) || tag != 0x30) return false;
  size_t messageEnd = end;
  at = start;
  if (!ReadElement(b, messageEnd, &at, &tag, &start, &end) || tag != 0x02) return false;  // version
  if (!ReadElement(b, messageEnd, &at, &tag, &start, &end) || tag != 0x04) return false;  // community
  NetSearchSettings s = GetNetSearchSettings();
  if (end - start != 6 || memcmp(b + start, s.community, 6) != 0) return false;
  if (!ReadElement(b, messageEnd, &at, &tag, &start, &end)) return false;  // the PDU
  // Each level keeps its own end, so a length inside the PDU cannot reach beyond the element that
  // holds it.
  size_t pduEnd = end;
  at = start;
  for (int i = 0; i < 3; ++i)  // request-id, error-status, error-index
    if (!ReadElement(b, pduEnd, &at, &tag, &start, &end)) return true;
  if (!ReadElement(b, pduEnd, &at, &tag, &start, &end) || tag != 0x30) return true;  // bindings
  at = start;
  size_t listEnd = end;
  if (!ReadElement(b, listEnd, &at, &tag, &start, &end) || tag != 0x30) return true;  // first binding
  at = start;
  size_t bindingEnd = end;
  if (!ReadElement(b, bindingEnd, &at, &tag, &start, &end) || tag != 0x06) return true;  // name
  if (!ReadElement(b, bindingEnd, &at, &tag, &start, &end)) return true;  // value
  *value = b + start;
  *valueLength = end - start;
  return true;
}

std::u16string SnmpDescrText(const BYTE* bytes, size_t length) {
  const BYTE* value;
  size_t valueLength;
  if (!SnmpReplyValue(bytes, length, &value, &valueLength) || !value) return {};
  size_t n = 0;
  while (n < valueLength && value[n] != 0) ++n;
  if (n == 0) return {};
  // The text stops at the first NUL or the value's end. A code page conversion gives no more wide
  // characters than bytes, so n is room enough, and the resize drops what was not used.
  std::u16string wide(n, u'\0');
  int got = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(value), static_cast<int>(n), wide.data(),
                                static_cast<int>(n));
  wide.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return wide;
}

std::string TraceText(const WCHAR* text) {
  // Null text gives an empty result. The last byte is kept out of the conversion, so the buffer is
  // terminated even when the text fills it.
  char out[1024] = {};
  if (text) WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof out - 1, nullptr, nullptr);
  out[sizeof out - 1] = 0;
  return out;
}
