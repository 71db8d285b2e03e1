// Fuzz target of the graphics DLL's devmode intake: any bytes as a job's
// devmode (dmSize, dmDriverExtra and the private part are its own bytes),
// held in one exact allocation of dmSize + dmDriverExtra bytes so that any
// read or write outside it is caught. The effective devmode the job prints
// with always passes the driver's own validation unchanged.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "pdev.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::MachineRoot();
  std::vector<BYTE> devmode = vxfuzz::DevmodeOf(std::vector<uint8_t>(data, data + size));

  DriverDevmode effective;
  ValidateDevmode(reinterpret_cast<DEVMODEW*>(devmode.data()), &effective);
  DriverDevmode again, copy;
  memcpy(&copy, &effective, sizeof(copy));
  ValidateDevmode(&copy.dmPublic, &again);
  vxfuzz::Check(memcmp(&again, &effective, sizeof(effective)) == 0,
                "the effective devmode does not pass the driver's validation unchanged");
  return 0;
}
