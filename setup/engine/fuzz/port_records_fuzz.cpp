// Fuzz target of the port and printer record builders: port names, printer
// addresses, "#"-separated file lists, printer-name tails and fax names from
// the input. A value that does not fit is refused, never cut or overrun.
#include <plat/machine.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "address_check.h"
#include "fuzz_support.h"
#include "printer_names.h"
#include "printer_steps.h"
#include "steps.h"
#include "tcp_ports.h"

namespace {

bool Terminated(const WCHAR* field, size_t units) { return wcsnlen(field, units) < units; }

bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vxfuzz::MachineRoot();
  // The port search waits between its enumerations of the ports; on the
  // machine's clock those waits pass at once.
  plat::SetVirtualClock(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::Input in(data, size);
  std::u16string port = in.Name(90), address = in.Name(140), files = in.Name(255), fax = in.Name(60),
                 printer = in.Name(60);
  size_t width = 1 + in.Below(70);
  bool snmp = in.Bool();

  PORT_DATA_1 record;
  if (FillPortData(record, port.c_str(), address.c_str(), snmp)) {
    vxfuzz::Check(Terminated(record.sztPortName, 64) && Terminated(record.sztHostAddress, 49) &&
                      Terminated(record.sztIPAddress, 16) && Terminated(record.sztSNMPCommunity, 33),
                  "port record field without terminator");
    vxfuzz::Check(std::u16string(record.sztHostAddress) == address.c_str(), "host address cut");
    vxfuzz::Check(record.cbSize == sizeof record && record.dwPortNumber == 9100, "port record header");
  } else {
    vxfuzz::Check(AllZero(&record, sizeof record), "refused port record not cleared");
  }
  DELETE_PORT_DATA_1 remove;
  if (FillDeletePortData(remove, port.c_str()))
    vxfuzz::Check(std::u16string(remove.psztPortName) == port.c_str(), "delete record name cut");
  TcpPortConfigEx ex;
  if (FillConfigEx(ex, port.c_str(), address.c_str(), snmp))
    vxfuzz::Check(std::u16string(ex.portName) == port.c_str() && std::u16string(ex.address) == address.c_str() &&
                      ex.size == 424,
                  "extended record cut");

  std::vector<WCHAR> list = DependentFileList(files.c_str(), width);
  vxfuzz::Check(list.size() == width && list[width - 1] == 0, "dependent list not double-terminated");
  if (width > 1) vxfuzz::Check(list[width - 2] == 0, "dependent list not double-terminated");

  WCHAR name[80];
  size_t nameWidth = 1 + in.Below(std::size(name));
  if (FaxPrinterName(fax.c_str(), printer.c_str(), name, nameWidth))
    vxfuzz::Check(wcslen(name) < nameWidth, "fax name past its buffer");

  WCHAR tcp[16];
  if (FindTcpPort(tcp, 1 + in.Below(std::size(tcp)), port.c_str())) vxfuzz::Check(tcp[0] != 0, "empty port name");
  NextPrinterName(printer.c_str(), static_cast<int>(in.Below(10000)));
  ValidateIpAddress(address.c_str());
  return 0;
}
