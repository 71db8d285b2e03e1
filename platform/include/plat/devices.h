// The simulated machine's device tree and its USB printers: what a test plugs
// in, unplugs and scripts. Programs see the result only through the Setup API,
// the configuration manager, the new-device library and device files.
//
// The tree lives under the machine root, so every process of the machine
// sees the same devices and talks to the same printers.
#pragma once

#include <win/base.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Device interface classes of printers.
// {28D78FAD-5A12-11D1-AE5B-0000F803A8C2}: the USB printing interface.
inline constexpr GUID kUsbPrintInterface = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};
// {F2F40381-F46D-4E51-BCE7-62DE6CF2D098}: the IPP-over-USB printer interface.
inline constexpr GUID kIppUsbInterface = {0xF2F40381, 0xF46D, 0x4E51, {0xBC, 0xE7, 0x62, 0xDE, 0x6C, 0xF2, 0xD0, 0x98}};
// Setup classes.
// {4D36E979-E325-11CE-BFC1-08002BE10318}: printers.
inline constexpr GUID kPrinterSetupClass = {0x4D36E979, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
// {36FC9E60-C465-11CF-8056-444553540000}: USB devices.
inline constexpr GUID kUsbSetupClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry names classes.
std::u16string GuidText(const GUID& guid);

struct DeviceInterfaceSpec {
  GUID classGuid = kUsbPrintInterface;
  std::u16string path;  // empty: "\\?\" + the instance id in lower case, "\" -> "#", + "#{class}"
  DWORD port = 0;       // USB printing and IPP-over-USB interfaces: 0 takes the lowest free number
  // Protocol codes the interface offers (IOCTL_USBPRINT_*_PROTOCOL), the first
  // one current: {4, 2} for an IPP-over-USB interface that starts in IPP mode.
  std::vector<DWORD> protocols;
};

struct DeviceNodeSpec {
  std::u16string instanceId;  // "USB\VID_2B5D&PID_0110\SN01", "USBPRINT\VXZX5531B7\7&1&0&USB001", ...
  std::vector<std::u16string> hardwareIds;
  GUID setupClass = kUsbSetupClass;
  std::u16string parent;  // instance id of the parent node; empty: the root
  std::vector<DeviceInterfaceSpec> interfaces;
  std::u16string printer;  // the scripted printer behind the node (empty: none)
  // Nodes that IOCTL_USBPRINT_ADD_CHILD_DEVICE plugs below this one, once.
  std::vector<DeviceNodeSpec> childrenOnRequest;
};

// Plugs a node in: a new node, or a phantom of the same instance id (which
// keeps its keys and ports). Each node that comes sends WM_DEVICECHANGE
// (DBT_DEVNODES_CHANGED) to every top-level window of the machine. A node
// without a driver, or flagged CONFIGFLAG_REINSTALL, gets one from the INF
// store when an INF lists one of its hardware ids. False for a spec without an
// instance id, or one already plugged.
bool PlugDevice(const DeviceNodeSpec& node);
// Makes a node and its children absent: they stay as phantoms, with keys and
// ports, until removed. False when no such node is plugged.
bool UnplugDevice(const std::u16string& instanceId);

// Instance ids of the plugged nodes whose hardware ids include `hardwareId`
// (letter case ignored), in tree order.
std::vector<std::u16string> DevicesMatching(const std::u16string& hardwareId);
// Every node the tree holds (plugged or phantom), by instance id.
std::vector<std::u16string> DeviceNodes(bool presentOnly = false);
// The device path of a node's interface of `interfaceClass` (empty when none).
std::u16string DeviceInterfacePath(const std::u16string& instanceId, const GUID& interfaceClass);
// The driver key of a node ("{class}\NNNN"), empty when it has no driver.
std::u16string DeviceDriverKey(const std::u16string& instanceId);

// The ports the USB printing class has made since the first plug ("USB001",
// ...), sorted: the "USB Monitor" lists these ("Virtual printer port for USB").
std::vector<std::u16string> UsbMonitorPorts();

// ---- Scripted printers -----------------------------------------------------------------
// How a printer answers the device command channel. All times are on the
// machine clock.
struct PrinterCommandScript {
  BYTE command = 0;
  int status = -1;          // the answer's status (-1: the usual one)
  DWORD extraDelayMs = 0;   // answered this much later than usual
  unsigned copies = 1;      // 0: never answered; 2: answered twice
};

struct PrinterScript {
  std::string ipv4 = "192.168.1.20";
  std::string ipv6 = "fe80::1";
  std::string hostName = "VXPRINTER";
  DWORD answerDelayMs = 100;   // answers are queued this long after their frame
  DWORD readTimeoutMs = 1000;  // a read of an empty queue gives 0 bytes after this
  WORD wifiStatus = 1;         // status of the answer to command 80
  WORD sleepMinutes = 15;      // what command 83 reports until command 82 sets it
  std::vector<PrinterCommandScript> commands;
  DWORD readLimit = 0;         // a read gives at most this many bytes (0: as asked)
  unsigned emptyReads = 0;     // the next n reads give nothing although answers wait
  DWORD busyMs = 0;            // from the script on, answers are held back this long
  unsigned unplugAfterExchange = 0;  // the printer's nodes are unplugged after its n-th frame (0: never)
  bool refuseOpen = false;     // CreateFileW on its interfaces fails with ERROR_ACCESS_DENIED
};

// Creates the printer or replaces its script (its state and queue stay).
void SetPrinterScript(const std::u16string& printer, const PrinterScript& script);
// Changes the address texts a printer reports, also while programs talk to it.
void SetPrinterAddresses(const std::u16string& printer, const std::string& ipv4, const std::string& ipv6);
// Puts bytes in the printer's answer queue as one answer, readable now (a
// stale block left from an earlier exchange).
void QueuePrinterAnswer(const std::u16string& printer, const std::vector<uint8_t>& answer);

struct PrinterState {
  std::vector<uint8_t> wifiPayload;  // the payload of the last command 80
  WORD sleepMinutes = 0;
  unsigned infoPages = 0;            // information pages printed (command 84)
  unsigned frames = 0;               // whole command frames received
  std::vector<uint8_t> printData;    // every byte that was not part of a frame
  size_t queuedAnswers = 0;          // answers not read yet (due or not)
};
PrinterState ReadPrinterState(const std::u16string& printer);

// ---- The driver-package library (what its fixture module exports) --------------------
// Preinstall puts the INF in the INF store; install does that and installs
// the driver on every plugged device it lists (ERROR_NO_SUCH_DEVINST when
// none is plugged); get-path gives the stored INF's path with the size
// protocol; uninstall takes the INF out of the store and the driver off the
// devices it was installed on. Results are the library's codes.
DWORD DriverPackagePreinstall(const WCHAR* infPath, DWORD flags);
DWORD DriverPackageInstall(const WCHAR* infPath, DWORD flags, BOOL* needReboot);
DWORD DriverPackageGetPath(const WCHAR* infPath, WCHAR* storePath, DWORD* chars);
DWORD DriverPackageUninstall(const WCHAR* infPath, DWORD flags, BOOL* needReboot);

}  // namespace plat
