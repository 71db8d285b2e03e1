// Device path lookups of the USB printing and IPP-over-USB interfaces.
#include "usb_device_path.h"

#include <objbase.h>
#include <strsafe.h>

#include <string>
#include <vector>

namespace {

constexpr size_t kPathChars = 260;
// A persistent enumeration error other than the end of the list must not
// keep the walk going for ever.
constexpr DWORD kMaxInterfaceIndex = 0x10000;

void Trace(const WCHAR* format, const WCHAR* text) {
  WCHAR line[1024];
  StringCchPrintfW(line, std::size(line), format, text);
  OutputDebugStringW(line);
}

}  // namespace

bool IsLaterCompositeInterface(const WCHAR* path) {
  return TextContainsNoCase(path, u"&mi_") && !TextContainsNoCase(path, u"&mi_00");
}

PresentInterfaceSet::PresentInterfaceSet(const GUID& interfaceClass)
    : set_(SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {}

PresentInterfaceSet::~PresentInterfaceSet() {
  if (ok()) SetupDiDestroyDeviceInfoList(set_);
}

bool InterfaceDevicePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* iface, WCHAR* path, size_t count,
                         SP_DEVINFO_DATA* device) {
  DWORD needed = 0;
  SetupDiGetDeviceInterfaceDetailW(set, iface, nullptr, 0, &needed, nullptr);
  if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return false;
  std::vector<BYTE> buffer(needed + sizeof(WCHAR));
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (device) device->cbSize = sizeof(SP_DEVINFO_DATA);
  if (!SetupDiGetDeviceInterfaceDetailW(set, iface, detail, needed, nullptr, device)) return false;
  StringCchCopyW(path, count, detail->DevicePath);
  return true;
}

bool ReadUsbPortName(const GUID& interfaceClass, const WCHAR* devicePath, WCHAR* port, size_t portCount) {
  WCHAR classText[64] = {};
  if (!StringFromGUID2(interfaceClass, classText, static_cast<int>(std::size(classText)))) return false;
  WCHAR hashed[kPathChars] = {};
  StringCchCopyW(hashed, std::size(hashed), devicePath);
  for (WCHAR& c : hashed)
    if (c == u'\\') c = u'#';
  WCHAR key[2048] = {};
  StringCchPrintfW(key, std::size(key), u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\%s\\%s\\#\\Device Parameters",
                   classText, hashed);
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  DWORD number = 0, size = sizeof number, type = 0;
  LONG read = RegQueryValueExW(h, u"Port Number", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size);
  RegCloseKey(h);
  if (read != ERROR_SUCCESS || size != sizeof number) return false;
  StringCchPrintfW(port, portCount, u"USB%03d", static_cast<int>(number));
  return true;
}

bool TextContainsNoCase(const WCHAR* text, const WCHAR* part) {
  if (!text || !part) return false;
  std::u16string t(text), p(part);
  for (auto* s : {&t, &p})
    for (char16_t& c : *s)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return t.find(p) != std::u16string::npos;
}

namespace {

// Walks the interfaces of a class in order and hands each device path to
// `visit`, which returns false to stop. False when an interface's detail
// cannot be read.
template <typename Visit>
bool WalkInterfacePaths(const GUID& cls, Visit visit) {
  PresentInterfaceSet set(cls);
  if (!set.ok()) return true;
  for (DWORD i = 0; i < kMaxInterfaceIndex; ++i) {
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof iface;
    if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &cls, i, &iface)) {
      if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
      continue;  // another enumeration error skips that index
    }
    WCHAR devicePath[kPathChars] = {};
    if (!InterfaceDevicePath(set.get(), &iface, devicePath, std::size(devicePath))) return false;
    if (!visit(devicePath)) break;
  }
  return true;
}

// True when the interface at `devicePath` is on `port` (letter case ignored);
// a "#dot4#" path is on none.
bool OnPort(const GUID& cls, const WCHAR* devicePath, const WCHAR* port) {
  if (wcsstr(devicePath, u"#dot4#")) return false;
  WCHAR portName[20] = {};
  return ReadUsbPortName(cls, devicePath, portName, std::size(portName)) && _wcsicmp(portName, port) == 0;
}

}  // namespace

bool GetPrinterDeviceName(const WCHAR* port, WCHAR* path) {
  path[0] = 0;
  bool read = WalkInterfacePaths(GUID_DEVINTERFACE_USBPRINT, [&](const WCHAR* devicePath) {
    if (!OnPort(GUID_DEVINTERFACE_USBPRINT, devicePath, port)) return true;
    StringCchCopyW(path, kPathChars, devicePath);
    return false;
  });
  if (!read) path[0] = 0;
  return path[0] != 0;
}

bool GetPrinterDeviceName_IPP(const WCHAR* port, WCHAR* path) {
  path[0] = 0;
  bool read = WalkInterfacePaths(GUID_DEVINTERFACE_IPPUSB_PRINT, [&](const WCHAR* devicePath) {
    Trace(u"functionClassDeviceData->DevicePath = %s\r\n", devicePath);
    // A non-composite printer has no interface part and is taken like
    // interface 00 of a composite one.
    if (TextContainsNoCase(devicePath, u"pi_") || IsLaterCompositeInterface(devicePath)) {
      OutputDebugStringW(u"functionClassDeviceData->DevicePath PI_ Or Not Find MI_00 continue\r\n");
      return true;
    }
    if (!OnPort(GUID_DEVINTERFACE_IPPUSB_PRINT, devicePath, port)) return true;
    // The walk goes on: the last interface on the port wins.
    StringCchCopyW(path, kPathChars, devicePath);
    OutputDebugStringW(u"GetPrinterDeviceName_IPP bWIN11Falg is TRUE\r\n");
    return true;
  });
  if (!read) path[0] = 0;
  return path[0] != 0;
}
