// The IPP-over-USB presence test and the idle test of a USB printer's queue.
#include "usb_printer_state.h"

#include <winspool.h>
#include <winspool_setup.h>

#include <vector>

#include "usb_device_path.h"

// Answers two independent questions from system lists without opening the printer: whether the
// present IPP-over-USB interfaces have an entry at index 0, and whether the first queue on a port
// holds jobs.
bool IsSupportIPPOverUSB() {
  PresentInterfaceSet set(GUID_DEVINTERFACE_IPPUSB_PRINT);
  if (!set.ok()) return false;
  SP_DEVICE_INTERFACE_DATA iface{};
  iface.cbSize = sizeof iface;
  return SetupDiEnumDeviceInterfaces(set.get(), nullptr, &GUID_DEVINTERFACE_IPPUSB_PRINT, 0, &iface) != FALSE;
}

bool IsPrinterIdle(const WCHAR* port) {
  DWORD needed = 0, count = 0;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &count);
  // No size means nothing to list or a failed call; both count as idle.
  if (!needed) return true;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersW(flags, nullptr, 2, buffer.data(), needed, &needed, &count)) return true;
  auto* printers = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  // A second queue on the same port is not looked at, even if it holds jobs.
  for (DWORD i = 0; i < count; ++i)
    if (printers[i].pPortName && wcscmp(printers[i].pPortName, port) == 0) return printers[i].cJobs == 0;
  return true;
}
