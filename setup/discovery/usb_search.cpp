// The USB printer search: IPP-over-USB printers of the package first, the
// USB printing class only when none was found; the protocol switch of the
// IPP-over-USB interfaces; and the spooler checks around a USB printer.
#include "usb_search.h"

#include <strsafe.h>
#include <usbprint.h>
#include <winspool.h>
#include <winspool_setup.h>

#include <cstdio>
#include <string>

#include "address_check.h"
#include "config.h"
#include "usb_device_path.h"
#include "usb_query.h"

namespace {

constexpr DWORD kIppUsbProtocol = 4;        // IPP over USB
constexpr DWORD kBidirectionalProtocol = 2; // the USB printer class's bidirectional protocol

void TraceA(const char* text) { OutputDebugStringA(text); }

// An interface of a composite device other than interface 00, by the
// character that follows the vendor and product identifiers.
bool IsLaterInterfaceId(const WCHAR* id) { return !wcsstr(id, u"MI_00") && wcslen(id) > 21 && id[21] == u'&'; }

// The port of an interface; false for a "#dot4#" path or no port number.
bool PortOfInterface(const GUID& cls, const WCHAR* path, WCHAR* port) {
  if (wcsstr(path, u"#dot4#")) return false;
  return ReadUsbPortName(cls, path, port, 256);
}

// The addresses and host name of an idle printer, into the record.
void QueryNetworkDetails(PrinterRecord& record) {
  if (!IsPrinterIdle(record.portName)) return;
  char ipv4[16] = {}, ipv6[64] = {}, host[32] = {};
  if (GetPrinterIP(record.portName, ipv4, sizeof ipv4, ipv6, sizeof ipv6)) {
    if (ipv4[0]) MultiByteToWideChar(CP_ACP, 0, ipv4, -1, record.ipv4, 16);
    if (ipv6[0]) MultiByteToWideChar(CP_ACP, 0, ipv6, -1, record.ipv6, 64);
  }
  if (GetPrinterHostName(record.portName, host, sizeof host) && host[0]) {
    WCHAR name[32] = {};
    MultiByteToWideChar(CP_ACP, 0, host, -1, name, 32);
    // The name may become an install target's address: one that is no host
    // name is not kept, and the printer's addresses serve.
    if (IsPrinterAddressText(name))
      StringCchCopyW(record.hostName, std::size(record.hostName), name);
    else
      TraceA("printer host name is no host name: not kept\r\n");
  }
}

// The device's first interface of the class, its path and its port.
bool FirstInterfacePort(HDEVINFO set, SP_DEVINFO_DATA* device, const GUID& cls, PrinterRecord& record) {
  SP_DEVICE_INTERFACE_DATA iface{};
  iface.cbSize = sizeof iface;
  WCHAR path[260] = {};
  if (!SetupDiEnumDeviceInterfaces(set, device, &cls, 0, &iface) ||
      !InterfaceDevicePath(set, &iface, path, std::size(path))) {
    TraceA("SearchUSBPrint interface detail fail continue\r\n");
    return false;
  }
  if (!PortOfInterface(cls, path, record.portName)) {
    TraceA("SearchUSBPrint port number fail continue\r\n");
    return false;
  }
  return true;
}

bool InstanceId(HDEVINFO set, SP_DEVINFO_DATA* device, WCHAR (&id)[1024]) {
  id[0] = 0;
  return SetupDiGetDeviceInstanceIdW(set, device, id, 1024, nullptr) != FALSE;
}

// The first part: package printers on the IPP-over-USB class. True when it
// appended one.
bool SearchIppPrinters(HDEVINFO set, std::vector<PrinterRecord>& found, BOOL query) {
  bool any = false;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    WCHAR id[1024];
    if (!InstanceId(set, &device, id)) continue;
    if (IsLaterInterfaceId(id)) {
      TraceA("lpDevInstance No MI_00 continue\r\n");
      continue;
    }
    PrinterRecord record;
    if (!CheckPrintHardIdGetName(id, record.modelKey)) continue;
    if (wcsstr(id, u"PI_")) {
      TraceA("lpDevInstance PI_ continue\r\n");
      continue;
    }
    if (!FirstInterfacePort(set, &device, GUID_DEVINTERFACE_IPPUSB_PRINT, record)) continue;
    if (query) QueryNetworkDetails(record);
    found.push_back(record);
    any = true;
    TraceA("bWin11Flag TRUE\r\n");
  }
  return any;
}

// The second part: package printers on the USB printing class.
void SearchPlainPrinters(HDEVINFO set, std::vector<PrinterRecord>& found, BOOL query) {
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    WCHAR id[1024];
    if (!InstanceId(set, &device, id)) continue;
    PrinterRecord record;
    if (!CheckPrintHardIdGetName(id, record.modelKey)) continue;
    if (!FirstInterfacePort(set, &device, GUID_DEVINTERFACE_USBPRINT, record)) continue;
    if (wcsstr(id, u"&MI_") && !wcsstr(id, u"&MI_00")) continue;
    if (query) QueryNetworkDetails(record);
    found.push_back(record);
  }
}

}  // namespace


void SearchUSBPrint(std::vector<PrinterRecord>& found, BOOL query) {
  TraceA("SearchUSBPrint -->in\r\n");
  PresentInterfaceSet ipp(GUID_DEVINTERFACE_IPPUSB_PRINT);
  PresentInterfaceSet plain(GUID_DEVINTERFACE_USBPRINT);
  bool ippFound = ipp.ok() && SearchIppPrinters(ipp.get(), found, query);
  if (ippFound) return;
  TraceA("SearchUSBPrint No win11-->in\r\n");
  if (plain.ok()) SearchPlainPrinters(plain.get(), found, query);
}

void JudgeCurrentPrinterCode() {
  TraceA("JudgeCurrentPrinterCode -->in\r\n");
  PresentInterfaceSet set(GUID_DEVINTERFACE_IPPUSB_PRINT);
  if (!set.ok()) return;
  SP_DEVICE_INTERFACE_DATA iface{};
  iface.cbSize = sizeof iface;
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set.get(), nullptr, &GUID_DEVINTERFACE_IPPUSB_PRINT, i, &iface); ++i) {
    // The interface's own device, from its detail.
    SP_DEVINFO_DATA device{};
    WCHAR path[260] = {};
    WCHAR id[1024];
    if (!InterfaceDevicePath(set.get(), &iface, path, std::size(path), &device) || !InstanceId(set.get(), &device, id))
      continue;
    WCHAR modelKey[260] = {};
    if (!CheckPrintHardIdGetName(id, modelKey) || TextContainsNoCase(id, u"PI_")) continue;
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    char line[160];
    if (h == INVALID_HANDLE_VALUE) {
      snprintf(line, sizeof line, "JudgeCurrentPrinterCode CreteFile Fail,ErrNum = %u\r\n",
               static_cast<unsigned>(GetLastError()));
      TraceA(line);
      continue;
    }
    DWORD protocol = 0, returned = 0;
    DeviceIoControl(h, IOCTL_USBPRINT_GET_PROTOCOL, nullptr, 0, &protocol, sizeof protocol, &returned, nullptr);
    snprintf(line, sizeof line, "IOCTL_USBPRINT_GET_PROTOCOL getvalue = %u, ret = %u\r\n",
             static_cast<unsigned>(protocol), static_cast<unsigned>(returned));
    TraceA(line);
    if (protocol == kIppUsbProtocol) {
      DWORD wanted = kBidirectionalProtocol;
      DeviceIoControl(h, IOCTL_USBPRINT_SET_PROTOCOL, &wanted, sizeof wanted, nullptr, 0, &returned, nullptr);
      Sleep(100);
      snprintf(line, sizeof line, "IOCTL_USBPRINT_SET_PROTOCOL , ret = %u\r\n", static_cast<unsigned>(returned));
      TraceA(line);
    }
    if (CheckPrintHardIdGetName(id, modelKey)) {
      TraceA("IOCTL Add Child Device\r\n");
      DeviceIoControl(h, IOCTL_USBPRINT_ADD_CHILD_DEVICE, nullptr, 0, nullptr, 0, &returned, nullptr);
    }
    CloseHandle(h);
  }
}

void SetPrinterOfflineReset(const WCHAR* printerName) {
  TraceA("SetPrinterOfflineReset in-->\r\n");
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  WCHAR name[260] = {};
  StringCchCopyW(name, std::size(name), printerName);
  if (!OpenPrinterW(name, &printer, &defaults)) {
    TraceA("OpenPrinter Fail\r\n");
    return;
  }
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!needed || !GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
    TraceA("GetPrinter Fail\r\n");
  } else {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    if (info->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) {
      info->Attributes &= ~PRINTER_ATTRIBUTE_WORK_OFFLINE;
      SetPrinterW(printer, 2, buffer.data(), 0);
      TraceA("SetPrinterOfflineReset reset offline\r\n");
    } else {
      TraceA("SetPrinterOfflineReset No offline\r\n");
    }
  }
  ClosePrinter(printer);
}
