// The reinstall flag of the package's device nodes, which the install
// engine and the uninstaller both set: a flagged device gets its driver
// anew when it is next enumerated.
#include <setupapi.h>
#include <windows.h>

#include "steps.h"

namespace {

// The printers' setup class, {4D36E979-E325-11CE-BFC1-08002BE10318}.
constexpr GUID kPrinterClass = {0x4D36E979, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

}  // namespace

bool SetDeviceReinstallFlag(LPCWSTR devicePath, int reinstall, bool stopAtFailure) {
  // Without a path the device set would hold every device of the machine,
  // of every class: a model without a device entry flags nothing.
  if (!devicePath || !devicePath[0]) {
    OutputDebugStringW(u"SetDeviceReinstallFlag: no device path, nothing flagged");
    return false;
  }
  HDEVINFO devices = SetupDiGetClassDevsW(&kPrinterClass, devicePath, nullptr, DIGCF_ALLCLASSES);
  if (devices == INVALID_HANDLE_VALUE) return false;
  bool all = true;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; (all || !stopAtFailure) && SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
    DWORD type = 0, size = 0;
    SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_CONFIGFLAGS, &type, nullptr, 0, &size);
    DWORD flags = 0;
    // A device whose flags cannot be read or written is passed over, or ends the walk.
    if (size == 0 || size > sizeof flags ||
        !SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_CONFIGFLAGS, &type,
                                           reinterpret_cast<BYTE*>(&flags), size, nullptr)) {
      all = false;
      continue;
    }
    if (reinstall)
      flags |= CONFIGFLAG_REINSTALL;
    else
      flags &= ~CONFIGFLAG_REINSTALL;
    if (!SetupDiSetDeviceRegistryPropertyW(devices, &device, SPDRP_CONFIGFLAGS, reinterpret_cast<BYTE*>(&flags), size))
      all = false;
  }
  SetupDiDestroyDeviceInfoList(devices);
  return all;
}
