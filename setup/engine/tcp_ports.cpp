// TCP/IP ports of the installer's network printers.
#include "tcp_ports.h"

#include <strsafe.h>
#include <winspool_ports.h>

#include <cstring>
#include <string>

#include "address_check.h"

namespace {

constexpr DWORD kRawPortNumber = 9100;
// Width with terminator, so a port name has at most 63 characters.
constexpr size_t kPortNameField = 64;
constexpr size_t kIpAddressField = 16;

// Copies `text` into a field of `width` characters; false when it does not fit.
bool Put(WCHAR* field, size_t width, LPCWSTR text) { return SUCCEEDED(StringCchCopyW(field, width, text ? text : u"")); }

// Owns one handle to a port monitor's Xcv object, through which ports are added, deleted and
// configured. Administrator access is requested because those commands change the spooler. Copying
// is disabled so that the handle is closed exactly once; test the object before calling Send.
class MonitorObject {
 public:
  explicit MonitorObject(LPCWSTR name) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &handle_, &defaults)) handle_ = nullptr;
  }
  ~MonitorObject() {
    if (handle_) ClosePrinter(handle_);
  }
  MonitorObject(const MonitorObject&) = delete;
  MonitorObject& operator=(const MonitorObject&) = delete;
  explicit operator bool() const { return handle_ != nullptr; }
  // Sends one command; false when the monitor was not reached, else the
  // monitor's own answer in *status.
  bool Send(LPCWSTR command, const void* data, DWORD bytes, DWORD outBytes, DWORD* status) {
    // `outBytes` must not exceed this buffer; the callers pass 0, 4 or 100. The reply itself is
    // dropped, only the status goes back.
    BYTE out[100] = {};
    DWORD needed = 0;
    *status = ERROR_INVALID_PARAMETER;
    return XcvDataW(handle_, command, static_cast<PBYTE>(const_cast<void*>(data)), bytes, outBytes ? out : nullptr,
                    outBytes, &needed, status) != FALSE;
  }

 private:
  HANDLE handle_ = nullptr;
};

// "<base>_<n>" into a port-name field; false when it does not fit.
bool NumberedName(WCHAR* out, LPCWSTR base, int n) {
  // The suffix counts against the 63 characters: a base of 61 still fits with "_1" but fails with
  // "_10".
  return SUCCEEDED(StringCchPrintfW(out, kPortNameField, u"%s_%d", base, n));
}

// "IPP_<address>" into a kPortNameWidth buffer; false for a text that is no
// address or host name, which would make another port name.
bool PortBase(WCHAR* out, LPCWSTR address) {
  if (IsPrinterAddressText(address) && SUCCEEDED(StringCchPrintfW(out, kPortNameWidth, u"IPP_%s", address)))
    return true;
  out[0] = 0;
  return false;
}

// Accepts a null name, which RecreateTcpPort can pass when it was given no address.
void Trace(LPCWSTR what, LPCWSTR name) {
  std::u16string text = std::u16string(what) + (name ? name : u"");
  OutputDebugStringW(text.c_str());
}

}  // namespace

const WCHAR* SnmpCommunitySetting() { return u"rdcomm"; }

// Builds a raw TCP port record from zero. A null port name becomes an empty one, while a null or
// overlong address is refused. On failure the record is zeroed again, so no half-filled data
// reaches the monitor.
bool FillPortData(PORT_DATA_1& port, LPCWSTR portName, LPCWSTR address, bool snmp) {
  memset(&port, 0, sizeof port);
  port.dwVersion = 1;
  port.dwProtocol = PROTOCOL_RAWTCP_TYPE;
  port.cbSize = sizeof(PORT_DATA_1);
  port.dwReserved = 0;
  port.dwDoubleSpool = 0;
  port.dwPortNumber = kRawPortNumber;
  if (!address || wcslen(address) > kMaxPortAddress || !Put(port.sztPortName, kPortNameField, portName) ||
      !Put(port.sztHostAddress, std::size(port.sztHostAddress), address)) {
    memset(&port, 0, sizeof port);
    return false;
  }
  // The IP-address field holds a dotted IPv4 address; a longer text would be
  // cut to another host, so it stays empty and the host address serves.
  if (wcslen(address) < kIpAddressField) Put(port.sztIPAddress, kIpAddressField, address);
  // Without this step the SNMP fields keep the zeros from memset, which leaves status queries to
  // the device off.
  if (snmp) {
    Put(port.sztSNMPCommunity, std::size(port.sztSNMPCommunity), SnmpCommunitySetting());
    port.dwSNMPEnabled = 1;
    port.dwSNMPDevIndex = 1;
  }
  return true;
}

bool FillDeletePortData(DELETE_PORT_DATA_1& port, LPCWSTR portName) {
  memset(&port, 0, sizeof port);
  port.dwVersion = 1;
  if (Put(port.psztPortName, kPortNameField, portName)) return true;
  memset(&port, 0, sizeof port);
  return false;
}

// The version and size describe the structure to the monitor. As in FillPortData, a text that does
// not fit leaves the whole record zeroed.
bool FillConfigEx(TcpPortConfigEx& ex, LPCWSTR portName, LPCWSTR address, bool ipv6) {
  memset(&ex, 0, sizeof ex);
  ex.version = 1;
  ex.size = sizeof(TcpPortConfigEx);
  ex.ipv6 = ipv6 ? 1 : 0;
  if (Put(ex.portName, std::size(ex.portName), portName) && Put(ex.address, std::size(ex.address), address))
    return true;
  memset(&ex, 0, sizeof ex);
  return false;
}

bool ReplaceStandardTcpPort(LPCWSTR portName, LPCWSTR address) {
  DELETE_PORT_DATA_1 remove;
  PORT_DATA_1 port;
  // Both records are built before the monitor is opened, so a name or address that does not fit
  // cannot cost the user an existing port.
  if (!FillDeletePortData(remove, portName) || !FillPortData(port, portName, address, false)) {
    Trace(u"Port name or address does not fit: ", portName);
    return false;
  }
  MonitorObject monitor(kStandardTcpMonitorObject);
  if (!monitor) return false;
  DWORD status = 0;
  // The result is ignored because the port may not exist yet; the status of AddPort below decides
  // the outcome.
  monitor.Send(u"DeletePort", &remove, sizeof remove, 100, &status);
  Sleep(200);
  return monitor.Send(u"AddPort", &port, sizeof port, 100, &status) && status == ERROR_SUCCESS;
}

bool ConfigureTcpPort(LPCWSTR objectName, PORT_DATA_1& port, TcpPortConfigEx* ex) {
  MonitorObject monitor(objectName);
  if (!monitor) return false;
  WCHAR base[kPortNameField];
  StringCchCopyW(base, kPortNameField, port.sztPortName);
  for (int n = 1; n <= 99; ++n) {
    WCHAR name[kPortNameField];
    if (!NumberedName(name, base, n)) return false;
    DWORD status = 0;
    if (!monitor.Send(u"AddPort", name, static_cast<DWORD>((wcslen(name) + 1) * sizeof(WCHAR)), 0, &status))
      return false;
    // Only a taken name moves on to the next number; any other error ends the search.
    if (status == ERROR_ALREADY_EXISTS) continue;
    if (status != ERROR_SUCCESS) return false;
    // The configuration commands find the port by the name inside the record, so the new name must
    // be stored before each is sent.
    StringCchCopyW(port.sztPortName, kPortNameField, name);
    if (!monitor.Send(u"ConfigurePort", &port, sizeof port, 4, &status) || status != ERROR_SUCCESS) return false;
    if (ex) {
      StringCchCopyW(ex->portName, std::size(ex->portName), name);
      if (!monitor.Send(u"SetConfigExData", ex, sizeof *ex, 4, &status) || status != ERROR_SUCCESS) return false;
    }
    return true;
  }
  return false;
}

// Registers the package's monitor if needed, then creates a port on it. `portOut` must hold 128
// characters; it is emptied first and receives the name only on success.
bool AddTcpPort(LPCWSTR address, LPCWSTR monitor, LPCWSTR monitorDll, WCHAR* portOut) {
  WCHAR object[100];
  if (portOut) portOut[0] = 0;
  if (!address || !monitor || !monitorDll || !portOut ||
      FAILED(StringCchPrintfW(object, std::size(object), u",XcvMonitor %s", monitor)))
    return false;
  // The fields are name, environment and DLL; the null environment stands for that of the current
  // system.
  MONITOR_INFO_2W info{const_cast<LPWSTR>(monitor), nullptr, const_cast<LPWSTR>(monitorDll)};
  if (!AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)) &&
      GetLastError() != ERROR_PRINT_MONITOR_ALREADY_INSTALLED)
    return false;
  WCHAR base[kPortNameWidth];
  PORT_DATA_1 port;
  TcpPortConfigEx ex;
  // The order matters: PortBase fills `base` for the two calls after it, and FillPortData fills
  // the host address that ValidateIpAddress reads to set the IPv6 flag.
  if (!PortBase(base, address) || !FillPortData(port, base, address, true) ||
      !FillConfigEx(ex, base, address, ValidateIpAddress(port.sztHostAddress) != 0)) {
    Trace(u"Port name or address does not fit: ", address);
    return false;
  }
  if (!ConfigureTcpPort(object, port, &ex)) return false;
  StringCchCopyW(portOut, 128, port.sztPortName);
  return true;
}

// Unlike ConfigureTcpPort, deletes each candidate name before adding it, so an existing port for
// the address is normally replaced under the same number. The next number is tried when AddPort
// still finds the name taken, for example because the old port could not be deleted.
bool RecreateTcpPort(LPCWSTR address, WCHAR* portOut) {
  WCHAR base[kPortNameWidth];
  PORT_DATA_1 port;
  DELETE_PORT_DATA_1 remove;
  if (portOut) portOut[0] = 0;
  // The port name is left empty here, since the loop writes each candidate into the record; this
  // call checks the address.
  if (!address || !portOut || !PortBase(base, address) || !FillPortData(port, u"", address, true)) {
    Trace(u"Port name or address does not fit: ", address);
    return false;
  }
  // An IPv6 printer is not asked for its state.
  if (ValidateIpAddress(address)) FillPortData(port, u"", address, false);
  for (int n = 1; n <= 99; ++n) {
    WCHAR name[kPortNameField];
    if (!NumberedName(name, base, n)) return false;
    StringCchCopyW(port.sztPortName, kPortNameField, name);
    FillDeletePortData(remove, name);
    DWORD status = 0;
    bool sent = false;
    {
      // The inner scope closes the monitor handle after each attempt, before the status is judged
      // or another number is tried.
      MonitorObject monitor(kStandardTcpMonitorObject);
      if (!monitor) continue;
      monitor.Send(u"DeletePort", &remove, sizeof remove, 100, &status);
      Sleep(200);
      sent = monitor.Send(u"AddPort", &port, sizeof port, 100, &status);
    }
    if (!sent) return false;
    if (status == ERROR_SUCCESS) {
      StringCchCopyW(portOut, 128, name);
      return true;
    }
    if (status != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}
