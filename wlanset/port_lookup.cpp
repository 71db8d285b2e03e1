// Port lookups over the Setup API: a device matches when its instance id
// begins with the first token of a "wifi.ini" line; its first interface's
// "Port Number" gives the port.
#include "port_lookup.h"

#include <setupapi.h>
#include <strsafe.h>
#include <usbprint.h>

#include <cstdio>
#include <iterator>

#include "tool_state.h"
#include "usb_device_path.h"
#include "usb_printer_state.h"

namespace {

constexpr size_t kPortChars = 256;
constexpr DWORD kUsbPrintDeviceLimit = 6;  // the USB printing lookup looks at the first six devices
constexpr DWORD kIppProtocol = 4;
constexpr DWORD kBidirectionalProtocol = 2;

WCHAR g_portName[kPortChars];

bool IsSupportedInstance(const WCHAR* instanceId) {
  for (const SupportedDeviceId& line : SupportedDeviceIds)
    if (!line.prefix.empty() && _wcsnicmp(instanceId, line.prefix.c_str(), line.prefix.size()) == 0) return true;
  return false;
}

// The lookup over one interface class; `limit` 0 looks at every device.
const WCHAR* LookUpPort(const GUID& cls, DWORD limit, bool skipLaterInterfaces) {
  g_portName[0] = 0;
  PresentInterfaceSet set(cls);
  if (!set.ok()) return g_portName;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; (limit == 0 || i < limit) && SetupDiEnumDeviceInfo(set.get(), i, &device); ++i) {
    WCHAR id[1024] = {};
    if (!SetupDiGetDeviceInstanceIdW(set.get(), &device, id, static_cast<DWORD>(std::size(id)), nullptr)) continue;
    if (skipLaterInterfaces && IsLaterCompositeInterface(id)) {
      OutputDebugStringA("lpDevInstance No MI_00 continue\r\n");
      continue;
    }
    if (!IsSupportedInstance(id)) continue;
    // The first supported device decides, whether or not it has a port.
    g_portName[0] = 0;
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof iface;
    WCHAR path[MAX_PATH] = {};
    if (!SetupDiEnumDeviceInterfaces(set.get(), &device, &cls, 0, &iface) ||
        !InterfaceDevicePath(set.get(), &iface, path, std::size(path)))
      return nullptr;
    if (!TextContainsNoCase(path, u"#dot4#")) ReadUsbPortName(cls, path, g_portName, kPortChars);
    return g_portName;
  }
  return g_portName;
}

void TraceNumber(const char* format, unsigned a, unsigned b = 0) {
  char line[160];
  snprintf(line, sizeof line, format, a, b);
  OutputDebugStringA(line);
}

}  // namespace

const WCHAR* GetPrinterPortName() { return LookUpPort(GUID_DEVINTERFACE_USBPRINT, kUsbPrintDeviceLimit, false); }

const WCHAR* GetPrinterPortName_IPP() { return LookUpPort(GUID_DEVINTERFACE_IPPUSB_PRINT, 0, true); }

int IsCurrentPrinterIdle() {
  const WCHAR* port = bIPPFalg ? GetPrinterPortName_IPP() : GetPrinterPortName();
  if (!port || !port[0]) return 1;
  return IsPrinterIdle(port) ? 1 : 0;
}

void JudgeCurrentPrinterCode() {
  OutputDebugStringA("JudgeCurrentPrinterCode -->in\r\n");
  PresentInterfaceSet set(GUID_DEVINTERFACE_IPPUSB_PRINT);
  if (!set.ok()) return;
  SP_DEVICE_INTERFACE_DATA iface{};
  iface.cbSize = sizeof iface;
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set.get(), nullptr, &GUID_DEVINTERFACE_IPPUSB_PRINT, i, &iface); ++i) {
    WCHAR path[MAX_PATH] = {};
    if (!InterfaceDevicePath(set.get(), &iface, path, std::size(path))) {
      TraceNumber("JudgeCurrentPrinterCode SetupDiGetInterfaceDeviceDetail Fail,ErrNum = %u\r\n", GetLastError());
      continue;
    }
    if (TextContainsNoCase(path, u"PI_")) {
      OutputDebugStringA("functionClassDeviceData->DevicePath PI_ continue\r\n");
      continue;
    }
    if (IsLaterCompositeInterface(path)) {
      OutputDebugStringA("functionClassDeviceData->DevicePath No MI_00 continue\r\n");
      continue;
    }
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      TraceNumber("JudgeCurrentPrinterCode CreteFile Fail,ErrNum = %u\r\n", GetLastError());
      continue;
    }
    DWORD protocol = 0, returned = 0;
    BOOL asked = DeviceIoControl(h, IOCTL_USBPRINT_GET_PROTOCOL, nullptr, 0, &protocol, sizeof protocol, &returned,
                                 nullptr);
    TraceNumber("IOCTL_USBPRINT_GET_PROTOCOL getvalue = %u, ret = %u\r\n", protocol, returned);
    if (asked && protocol == kIppProtocol) {
      DWORD wanted = kBidirectionalProtocol;
      DeviceIoControl(h, IOCTL_USBPRINT_SET_PROTOCOL, &wanted, sizeof wanted, nullptr, 0, &returned, nullptr);
      TraceNumber("IOCTL_USBPRINT_SET_PROTOCOL , ret = %u\r\n", returned);
    }
    CloseHandle(h);
  }
}
