// The package's printer "VX ZX5531B7 Series" as a machine's devices show it
// when it is plugged in, for the tests that install the package on it.
#pragma once

#include <plat/devices.h>

#include <string>
#include <vector>

namespace setup_test {

// The package's printer plugged on USB001: the USB node the one-click page's
// search finds by the package's vendor and product and the printing node
// below it that the spooler's queue belongs to; `printer` is the script
// that answers the device command channel.
inline std::vector<plat::DeviceNodeSpec> PackagePrinterOnUsb001(const std::u16string& printer) {
  plat::DeviceNodeSpec usb;
  usb.instanceId = u"USB\\VID_2F41&PID_016D\\SN01";
  usb.hardwareIds = {u"USB\\VID_2F41&PID_016D"};
  usb.interfaces.push_back(plat::DeviceInterfaceSpec{plat::kUsbPrintInterface, {}, 1, {2}});
  usb.printer = printer;
  plat::DeviceNodeSpec queue;
  queue.instanceId = u"USBPRINT\\VXZX5531B7-series016D\\7&1&0&USB001";
  queue.hardwareIds = {u"USBPRINT\\VXZX5531B7-series016D"};
  queue.setupClass = plat::kPrinterSetupClass;
  queue.parent = usb.instanceId;
  queue.interfaces.push_back(plat::DeviceInterfaceSpec{plat::kUsbPrintInterface, {}, 1, {2}});
  queue.printer = printer;
  return {usb, queue};
}

}  // namespace setup_test
