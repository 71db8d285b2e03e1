// Address and host-name queries over the device command channel. Each query
// opens the device, writes one request frame and reads the answer; answers
// another exchange left unread (a Wi-Fi setting answer, the other query's
// answer) are drained first.
#include "usb_query.h"

#include <strsafe.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acl_command.h"
#include "field_text.h"
#include "usb_device_path.h"

namespace {

// The text the host-name request carries (38 characters, no terminator).
constexpr char kHostNameRequest[] = "<!--#ssi IDr OID_NETWORK_HOST_NAME -->";
static_assert(sizeof kHostNameRequest - 1 == 0x26, "the request's length is its argument");

void TraceA(const char* text) { OutputDebugStringA(text); }

void TraceBlock(const BYTE (&block)[16]) {
  std::string line = "pAclResponse = ";
  for (BYTE b : block) {
    char hex[8];
    snprintf(hex, sizeof hex, " %02X ", b);
    line += hex;
  }
  line += "\r\n";
  TraceA(line.c_str());
}

// Reads until `size` bytes came or a read gives nothing. False when a read
// fails; `*got` counts what arrived.
bool ReadUpTo(AclChannel& channel, BYTE* buffer, DWORD size, DWORD* got) {
  *got = 0;
  while (*got < size) {
    DWORD n = 0;
    if (!channel.Read(buffer + *got, size - *got, &n)) return false;
    if (n == 0 || n > size - *got) break;
    *got += n;
  }
  return true;
}

// The next reply block after the pause. False when the read fails or the
// printer gives no whole block.
bool NextBlock(AclChannel& channel, BYTE (&block)[16], const char* who, DWORD* readError) {
  channel.Wait(kReplyWaitMs);
  memset(block, 0, sizeof block);
  DWORD got = 0;
  if (!ReadUpTo(channel, block, sizeof block, &got)) {
    const DWORD error = GetLastError();
    // A failure that says nothing is still no success.
    if (readError) *readError = error ? error : ERROR_GEN_FAILURE;
    char line[128];
    snprintf(line, sizeof line, "%s ReadFile: GetLastError = %u\r", who, static_cast<unsigned>(error));
    TraceA(line);
    return false;
  }
  if (readError) *readError = 0;
  if (got < sizeof block) return false;
  TraceBlock(block);
  return true;
}

// Reads and drops `count` bytes in pieces of at most 260.
bool Discard(AclChannel& channel, DWORD count) {
  BYTE scrap[kHostNameRead];
  while (count) {
    DWORD n = 0;
    if (!ReadUpTo(channel, scrap, count < sizeof scrap ? count : static_cast<DWORD>(sizeof scrap), &n)) return false;
    if (n == 0) break;  // the printer has no more of it
    count -= n;
  }
  return true;
}

// The bytes that follow a reply block of another command before the next
// block: an address answer's payload, a host-name answer's text (the length
// its block gives); the other answers are the block alone.
DWORD AnswerRest(const BYTE (&block)[16]) {
  if (AclReplyIs(block, kAclGetIpInfo)) return kAclIpInfoPayload;
  if (AclReplyIs(block, kAclGetHostName)) return ParseAclReply(block).value;
  return 0;
}

// Reads reply blocks until one answers `command`. An answer to another
// command, left from an earlier exchange, goes with what follows it, so
// that the next block read is a block. False after a failed read, a block
// that does not come whole, or kMaxStaleReplies answers of other commands.
bool NextAnswerTo(AclChannel& channel, BYTE command, BYTE (&block)[16], const char* who, DWORD* readError) {
  for (unsigned stale = 0;; ++stale) {
    if (!NextBlock(channel, block, who, readError)) return false;
    if (AclReplyIs(block, command)) return true;
    // The trace names a late answer to a Wi-Fi setting command.
    if (AclReplyIs(block, kAclSetWifi)) TraceA("读到的是上一次的配置成功命令\n");
    if (stale >= kMaxStaleReplies || !Discard(channel, AnswerRest(block))) return false;
  }
}

// A NUL-terminated text from `size` bytes read, cut to `width` - 1 characters.
void CopyText(char* out, size_t width, const BYTE* from, size_t size) {
  size_t n = 0;
  while (n < size && from[n] && n + 1 < width) ++n;
  memcpy(out, from, n);
  out[n] = 0;
}

bool WriteFrame(HANDLE device, const std::vector<BYTE>& frame) {
  DWORD written = 0;
  return WriteFile(device, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr) &&
         written == frame.size();
}

}  // namespace

bool DeviceAclChannel::Read(void* buffer, DWORD size, DWORD* got) {
  *got = 0;
  return ReadFile(device_, buffer, size, got, nullptr) != FALSE;
}

void DeviceAclChannel::Wait(DWORD ms) { Sleep(ms); }

bool ReadIpInfoReply(AclChannel& channel, char* ipv4, size_t ipv4Size, char* ipv6, size_t ipv6Size,
                     DWORD* readError) {
  BYTE block[16];
  if (!NextAnswerTo(channel, kAclGetIpInfo, block, "GetPrinterIP", readError)) return false;
  BYTE payload[kAclIpInfoPayload] = {};
  DWORD got = 0;
  if (!ReadUpTo(channel, payload, sizeof payload, &got) || got == 0) {
    TraceA("ReadFile: read ip_info data error!\n");
    return false;
  }
  CopyText(ipv4, ipv4Size, payload, got < kAclIpv6Offset ? got : kAclIpv6Offset);
  if (got > kAclIpv6Offset)
    CopyText(ipv6, ipv6Size, payload + kAclIpv6Offset, got - kAclIpv6Offset);
  else if (ipv6Size)
    ipv6[0] = 0;
  char line[400];
  snprintf(line, sizeof line, "IPV4: %s ; IPV6: %s\r\n", ipv4, ipv6);
  TraceA(line);
  return true;
}

bool ReadHostNameReply(AclChannel& channel, char* host, size_t hostSize) {
  BYTE block[16];
  if (!NextAnswerTo(channel, kAclGetHostName, block, "GetPrinterHostName", nullptr)) return false;
  // The text is read as long as its block says, also where it is longer
  // than the piece looked at: what is left would be read by the printer's
  // next query as its answer. A block that gives no length is followed by
  // one read of the piece.
  const DWORD announced = ParseAclReply(block).value;
  BYTE text[kHostNameRead] = {};
  DWORD got = 0;
  const bool read = announced ? ReadUpTo(channel, text, announced < sizeof text ? announced : kHostNameRead, &got)
                              : channel.Read(text, sizeof text, &got);
  if (!read || got == 0 || got > sizeof text || (announced > got && !Discard(channel, announced - got))) {
    TraceA("ReadFile: read printerHostName data error!\n");
    return false;
  }
  // A name that fills the caller's field without its terminator would be
  // kept cut short, and a cut name is another host's: it is not taken.
  const size_t field = hostSize < sizeof text ? hostSize : sizeof text;
  if (FieldTextLength(reinterpret_cast<const char*>(text), field) == field) {
    TraceA("hostName: longer than its field, not taken\r\n");
    return false;
  }
  CopyText(host, hostSize, text, got);
  char line[300];
  snprintf(line, sizeof line, "hostName: %s \r\n", host);
  TraceA(line);
  return true;
}

HANDLE OpenUsbPrinterPort(const WCHAR* port, DWORD flags) {
  if (!port || wcsncmp(port, u"USB", 3) != 0) return INVALID_HANDLE_VALUE;
  WCHAR path[260] = {};
  WCHAR line[400];
  if (GetPrinterDeviceName_IPP(port, path)) {
    StringCchPrintfW(line, std::size(line), u"GetPrinterDeviceName_IPP achPrintDeviceName-------->%s\r\n", path);
  } else {
    GetPrinterDeviceName(port, path);
    StringCchPrintfW(line, std::size(line), u"achPrintDeviceName-------->%s\r\n", path);
  }
  OutputDebugStringW(line);
  if (!path[0]) return INVALID_HANDLE_VALUE;
  return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}

bool GetPrinterIP(const WCHAR* port, char* ipv4, size_t ipv4Size, char* ipv6, size_t ipv6Size) {
  HANDLE device = OpenUsbPrinterPort(port);
  if (device == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  if (WriteFrame(device, BuildAclFrame(kAclGetIpInfo, 0))) {
    DeviceAclChannel channel(device);
    ok = ReadIpInfoReply(channel, ipv4, ipv4Size, ipv6, ipv6Size);
  }
  CloseHandle(device);
  TraceA("GetPrinterIP-------------->\r\n");
  return ok;
}

bool GetPrinterHostName(const WCHAR* port, char* host, size_t hostSize) {
  HANDLE device = OpenUsbPrinterPort(port);
  if (device == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  if (WriteFrame(device, BuildAclFrame(kAclGetHostName, sizeof kHostNameRequest - 1, kHostNameRequest,
                                       sizeof kHostNameRequest - 1))) {
    DeviceAclChannel channel(device);
    ok = ReadHostNameReply(channel, host, hostSize);
  }
  CloseHandle(device);
  TraceA("GetPrinterHostName-------------->\r\n");
  return ok;
}
