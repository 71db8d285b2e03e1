// The USB configuration route. Each exchange opens the printer's device,
// writes one frame, reads what the exchange needs and closes the device.
#include "usb_config.h"

#include <strsafe.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "port_lookup.h"
#include "reachability.h"
#include "tool_state.h"
#include "ui_text.h"
#include "usb_device_path.h"
#include "usb_printer_state.h"
#include "wifi_profile.h"
#include "wifi_settings.h"
#include "worker_stop.h"

namespace {

constexpr DWORD kAccessDenied = ERROR_ACCESS_DENIED;  // the device went away
constexpr unsigned kMaxFailedReads = 60;
constexpr DWORD kRetryWaitMs = 1000;
constexpr DWORD kReplyPauseMs = 200;
// The band column of the network list is off in this build, so the 5 GHz
// check of the worker never applies.
constexpr bool kBandColumnEnabled = false;

void Trace(const char* text) { OutputDebugStringA(text); }

void TraceBlock(const BYTE (&block)[16], const char* end) {
  std::string line = "pAclResponse = ";
  for (BYTE b : block) {
    char hex[8];
    snprintf(hex, sizeof hex, " %02X ", b);
    line += hex;
  }
  line += end;
  Trace(line.c_str());
}

void TraceError(const char* format, DWORD error) {
  char line[128];
  snprintf(line, sizeof line, format, static_cast<unsigned>(error));
  Trace(line);
}

// The error of a failed read, never 0 (a failure that says nothing is not a success).
DWORD ReadError() {
  DWORD e = GetLastError();
  return e ? e : ERROR_GEN_FAILURE;
}

// One reply block; what the read did not deliver stays zero.
bool ReadBlock(AclChannel& channel, BYTE (&block)[16]) {
  memset(block, 0, sizeof block);
  DWORD got = 0;
  return channel.Read(block, sizeof block, &got);
}

// Reads until `size` bytes came or a read gives nothing; false when a read fails.
bool ReadPayload(AclChannel& channel, BYTE* buffer, DWORD size) {
  DWORD have = 0;
  while (have < size) {
    DWORD n = 0;
    if (!channel.Read(buffer + have, size - have, &n)) return false;
    if (n == 0 || n > size - have) break;
    have += n;
  }
  return true;
}

size_t ToAnsi(const std::u16string& text, UINT codePage, char* out, size_t max) {
  if (text.empty()) return 0;
  int n = WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return 0;
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
  size_t count = bytes.size() < max ? bytes.size() : max;
  memcpy(out, bytes.data(), count);
  return count;
}

// Clears bytes that held the key, in a way the compiler keeps.
void WipeBytes(void* data, size_t size) {
  volatile BYTE* p = static_cast<volatile BYTE*>(data);
  while (size--) *p++ = 0;
}

bool IsUsbPort(const WCHAR* port) { return port && wcsncmp(port, u"USB", 3) == 0; }

// The printer device behind the port, through the interface bIPPFalg names.
HANDLE OpenPrinterDevice(const WCHAR* port) {
  WCHAR path[MAX_PATH] = {};
  bool found = bIPPFalg ? GetPrinterDeviceName_IPP(port, path) : GetPrinterDeviceName(port, path);
  if (!found) return INVALID_HANDLE_VALUE;
  return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAll(HANDLE device, const void* data, size_t size) {
  DWORD written = 0;
  return WriteFile(device, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

}  // namespace

std::array<BYTE, kSetWifiPayload> BuildSetWifiPayload(const std::u16string& ssid, const std::u16string& password,
                                                      int mode) {
  std::array<BYTE, kSetWifiPayload> p{};
  p[kModeField] = static_cast<BYTE>(mode & 0xFF);
  GetOriSSID(ssid, &p[kSsidField], kSsidMax + 1);
  char* field = reinterpret_cast<char*>(p.data());
  if (mode == 1) ToAnsi(password, CP_THREAD_ACP, field + kWepKeyField, kWepKeyMax);
  if (mode == 2 || mode == 3) ToAnsi(password, CP_THREAD_ACP, field + kPassphraseField, kPassphraseMax);
  return p;
}

int PollSetWifiReply(AclChannel& channel) {
  unsigned failed = 0, blocks = 0;
  for (;;) {
    channel.Wait(kReplyPauseMs);
    // The wizard's watchdog gave up on this worker.
    if (WorkerStopRequested()) return -1;
    BYTE block[16];
    if (!ReadBlock(channel, block)) {
      DWORD error = ReadError();
      TraceError("ReadFile: GetLastError = %u\r", error);
      if (error == kAccessDenied || ++failed > kMaxFailedReads) return -1;
      channel.Wait(kRetryWaitMs);
      continue;
    }
    if (AclReplyIs(block, kAclSetWifi)) {
      TraceBlock(block, "\r\r");
      return block[4] << 8 | block[5];
    }
    if (++blocks >= kMaxReplyBlocks) return -1;
    if (AclReplyIs(block, kAclGetIpInfo)) {
      // A late answer to an address request: its texts are consumed.
      BYTE stale[kAclIpInfoPayload];
      if (!ReadPayload(channel, stale, sizeof stale)) continue;
      Trace("pAclResponse->cmdID == SWAPUINT16(0xFF0F)");
    }
  }
}

int ReadToolAddressReply(AclChannel& channel, char (&ipv4)[16], char (&ipv6)[64]) {
  return ReadIpInfoReply(channel, ipv4, sizeof ipv4, ipv6, sizeof ipv6, &g_dwLastError) ? 1 : 0;
}

int SetWifiCfgInfo(const std::u16string& ssid, const std::u16string& password, const WCHAR* port, int mode) {
  if (!port || !port[0]) return 0;
  Trace("SetWifiCfgInfo<--------------\r\n");
  // No mode was found for the network: sending the byte FF would give the
  // printer a security code it does not know.
  if (mode < 0) return 0;
  // A name the printer's field cannot carry would be cut to another network.
  std::string octets;
  if (!SsidFieldOctets(ssid, &octets)) return 0;
  std::array<BYTE, kSetWifiPayload> payload = BuildSetWifiPayload(ssid, password, mode);
  std::vector<BYTE> frame = BuildAclFrame(kAclSetWifi, 0, payload.data(), payload.size());
  WipeBytes(payload.data(), payload.size());
  int status = -1;
  if (IsUsbPort(port)) {
    HANDLE device = OpenPrinterDevice(port);
    if (device != INVALID_HANDLE_VALUE) {
      if (WriteAll(device, frame.data(), frame.size())) {
        DeviceAclChannel channel(device);
        status = PollSetWifiReply(channel);
      } else {
        Trace("WriteFile: write bulkOutBuffer cmd error!\n");
      }
      CloseHandle(device);
    }
  }
  WipeBytes(frame.data(), frame.size());
  Trace("SetWifiCfgInfo-------------->\r\n");
  return status == 1 ? 1 : 0;
}

int PrintWifiCfgInfo(const WCHAR* port) {
  if (!port || !port[0]) return 0;
  Trace("PrintWifiCfgInfo start <------------");
  if (!IsUsbPort(port)) return 0;
  HANDLE device = OpenPrinterDevice(port);
  if (device == INVALID_HANDLE_VALUE) return 0;
  // The same bytes as one frame, written as header, block and exit sequence.
  std::vector<BYTE> frame = BuildAclFrame(kAclPrintWifiPage, 0x0002);
  const size_t header = frame.size() - 16 - 9;
  // Nothing is read back, so a failed piece is not looked at.
  WriteAll(device, frame.data(), header);
  WriteAll(device, frame.data() + header, 16);
  WriteAll(device, frame.data() + header + 16, 9);
  CloseHandle(device);
  Trace("PrintWifiCfgInfo end ------------>");
  return 1;
}

int GetPrinterIP(const WCHAR* port, char (&ipv4)[16], char (&ipv6)[64]) {
  Trace("GetPrinterIP<--------------\r\n");
  if (!port || !port[0] || !IsUsbPort(port)) return 0;
  HANDLE device = OpenPrinterDevice(port);
  if (device == INVALID_HANDLE_VALUE) {
    g_dwLastError = ERROR_ACCESS_DENIED;
    return 0;
  }
  std::vector<BYTE> frame = BuildAclFrame(kAclGetIpInfo, 0x0002);
  // A request that did not go out shows as a missing answer.
  WriteAll(device, frame.data(), frame.size());
  DeviceAclChannel channel(device);
  int ok = ReadToolAddressReply(channel, ipv4, ipv6);
  CloseHandle(device);
  if (ok) {
    memcpy(g_WifiAutoResult.ipv4, ipv4, sizeof g_WifiAutoResult.ipv4);
    memcpy(g_WifiAutoResult.ipv6, ipv6, sizeof g_WifiAutoResult.ipv6);
  }
  Trace("GetPrinterIP-------------->\r\n");
  return ok;
}

DWORD WINAPI UsbConfigWorker(LPVOID) {
  WifiSettings& settings = GetWifiSettings();
  std::u16string ssid = settings.GetSsid(), password = settings.GetPassword(), band = settings.GetBand();
  int mode = settings.mode;
  WCHAR line[400];
  StringCchPrintfW(line, std::size(line), u"UsbConfigWorker SSID: %s , mode: %d\r\n", ssid.c_str(), mode);
  OutputDebugStringW(line);
  bIPPFalg = IsSupportIPPOverUSB();
  if (bIPPFalg) JudgeCurrentPrinterCode();
  const WCHAR* found = bIPPFalg ? GetPrinterPortName_IPP() : GetPrinterPortName();
  std::u16string port = found ? found : u"";
  StringCchPrintfW(line, std::size(line), u"=====获取的 PORT NAME : ===== %s\r\n", port.c_str());
  OutputDebugStringW(line);
  if (kBandColumnEnabled && band == GetUiText(64)) {
    Trace("===== SETWIFI_ERR_5GWIFI ===== ");
    return 4;
  }
  if (port.empty()) {
    Trace("===== SETWIFI_ERR_OFFLINE ===== ");
    return 3;
  }
  if (SetWifiCfgInfo(ssid, password, port.c_str(), mode) != 1) {
    Trace("===== SETWIFI_ERR_FAIL ===== ");
    return 2;
  }
  if (PrtUserfulIPV6(port.c_str())) {
    Trace("===== SETWIFI_OK ===== ");
    return 0;
  }
  if (g_dwLastError == ERROR_ACCESS_DENIED) {
    Trace("===== SETWIFI_ERR_FAIL(g_dwLastError == 5) ===== ");
    return 2;
  }
  Trace("===== SETWIFI_OK_NOT_CONN ===== ");
  return 1;
}
