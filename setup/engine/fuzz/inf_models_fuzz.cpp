// Fuzz target of the INF model reader: any bytes as the package's printer
// INF, read from memory and from its file alike: no name it gives is empty,
// and the file gives the names its bytes give.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "inf_models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::u16string> names = InfModelNamesOfBytes(data, size);
  for (const std::u16string& name : names) vxfuzz::Check(!name.empty(), "empty model name");
  vxfuzz::WriteMachineFile(u"C:\\fuzz\\printer.inf", data, size);
  vxfuzz::Check(InfModelNames(u"C:\\fuzz\\printer.inf") == names, "the file and its bytes give other names");
  return 0;
}
