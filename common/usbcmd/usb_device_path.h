// The device path of the USB printing interface behind a USB port name
// ("USB001"), found through the "Port Number" each printing interface keeps
// under its device-class key. Shared by the installer, the driver's Device
// page and the wireless tool.
#pragma once

#include <setupapi.h>
#include <usbprint.h>
#include <windows.h>

#include <cstddef>

// {F2F40381-F46D-4E51-BCE7-62DE6CF2D098}: the IPP-over-USB printer interface.
inline constexpr GUID GUID_DEVINTERFACE_IPPUSB_PRINT = {
    0xF2F40381, 0xF46D, 0x4E51, {0xBC, 0xE7, 0x62, 0xDE, 0x6C, 0xF2, 0xD0, 0x98}};

// A device information set of the present devices that expose an interface
// class, destroyed with the object.
class PresentInterfaceSet {
 public:
  explicit PresentInterfaceSet(const GUID& interfaceClass);
  ~PresentInterfaceSet();
  PresentInterfaceSet(const PresentInterfaceSet&) = delete;
  PresentInterfaceSet& operator=(const PresentInterfaceSet&) = delete;
  bool ok() const { return set_ != INVALID_HANDLE_VALUE && set_ != nullptr; }
  HDEVINFO get() const { return set_; }

 private:
  HDEVINFO set_;
};

// The device path of an interface of the set (cut to `count` - 1 characters),
// and its device when `device` is given. False when the detail cannot be read.
bool InterfaceDevicePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* iface, WCHAR* path, size_t count,
                         SP_DEVINFO_DATA* device = nullptr);

// "USB%03d" of the interface's "Port Number" under
// HKLM\SYSTEM\CurrentControlSet\Control\DeviceClasses\{class}\<path with "#">\#\Device Parameters,
// the key opened for reading only. False when the key or the value cannot be read.
bool ReadUsbPortName(const GUID& interfaceClass, const WCHAR* devicePath, WCHAR* port, size_t portCount);

// True for the path or instance id of an interface of a composite device
// other than interface 00 (an "&MI_xx" part, letter case ignored, that is
// not "&MI_00").
bool IsLaterCompositeInterface(const WCHAR* pathOrId);

// True when `text` contains `part`, letter case ignored.
bool TextContainsNoCase(const WCHAR* text, const WCHAR* part);

// The device path (260 characters) of the USB printing interface on `port`
// (letter case ignored); empty and false when none is.
bool GetPrinterDeviceName(const WCHAR* port, WCHAR* path);
// The same among the IPP-over-USB printer interfaces: the path of the last
// one on the port, passing over the interfaces other than 00 of a composite
// device and the ones whose path holds "pi_".
bool GetPrinterDeviceName_IPP(const WCHAR* port, WCHAR* path);
