// TCP/IP ports of the installer's network printers: on the system's standard
// TCP/IP port monitor, and on the package's own TCP port monitor. All port
// work goes through the monitors' data channel (XcvDataW).
#pragma once

#include <tcpxcv.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>

// The record the package's own monitor takes with "SetConfigExData".
struct TcpPortConfigEx {
  WCHAR portName[64];  // the final port name
  DWORD version;       // 1
  DWORD size;          // 424
  WCHAR address[128];  // the printer's address text as given
  DWORD ipv6;          // 1 when the address is an IPv6 address
  WCHAR reserved[13];
  WORD zero;
};
static_assert(sizeof(TcpPortConfigEx) == 424);
static_assert(offsetof(TcpPortConfigEx, version) == 128);
static_assert(offsetof(TcpPortConfigEx, size) == 132);
static_assert(offsetof(TcpPortConfigEx, address) == 136);
static_assert(offsetof(TcpPortConfigEx, ipv6) == 392);
static_assert(offsetof(TcpPortConfigEx, reserved) == 396);
static_assert(offsetof(TcpPortConfigEx, zero) == 422);

// Longest printer address a port record holds (its host-address field).
constexpr size_t kMaxPortAddress = 48;
// Width of the callers' port-name buffers.
constexpr size_t kPortNameWidth = 256;

// The read community the installer gives the ports that ask printers for
// their state. A setting of the installer; never traced.
const WCHAR* SnmpCommunitySetting();

// The monitor object of the standard TCP/IP port monitor.
inline constexpr WCHAR kStandardTcpMonitorObject[] = u",XcvMonitor Standard TCP/IP Port";

// Fills the records as the operations send them. False (records zeroed) when
// the port name or address does not fit its field.
bool FillPortData(PORT_DATA_1& port, LPCWSTR portName, LPCWSTR address, bool snmp);
bool FillDeletePortData(DELETE_PORT_DATA_1& port, LPCWSTR portName);
bool FillConfigEx(TcpPortConfigEx& ex, LPCWSTR portName, LPCWSTR address, bool ipv6);

// Deletes the standard TCP/IP port `portName` and adds it again for
// `address` (raw 9100, SNMP off). True when the monitor added it.
bool ReplaceStandardTcpPort(LPCWSTR portName, LPCWSTR address);

// Installs the package's monitor `monitor` (DLL `monitorDll`) and makes a
// port on it for `address`, named "IPP_<address>_<n>" with the first free n of
// 1-99. True with the name in `portOut` (kPortNameWidth characters) when a
// port was made and configured; false otherwise, `portOut` then holding no
// port of this installation.
bool AddTcpPort(LPCWSTR address, LPCWSTR monitor, LPCWSTR monitorDll, WCHAR* portOut);

// Adds the first free port "<sztPortName>_<n>" (n = 1-99) on the monitor
// object `objectName` and configures it with `port` and, when given, `ex`.
// True when a port was added and configured, with its name in
// port.sztPortName; false when the monitor could not be reached, refused a
// command, or every name was taken.
bool ConfigureTcpPort(LPCWSTR objectName, PORT_DATA_1& port, TcpPortConfigEx* ex);

// Makes a standard TCP/IP port "IPP_<address>_<n>" (n = 1-99), deleting a
// free port of that name first. True with the name in `portOut`
// (kPortNameWidth characters) when one was made.
bool RecreateTcpPort(LPCWSTR address, WCHAR* portOut);
