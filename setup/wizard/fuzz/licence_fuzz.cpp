// Fuzz target of the licence reader: any bytes as a licence file, read into
// a small and a full buffer under the ANSI code pages the installer meets.
#include <plat/machine.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "main_manage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::MachineRoot();
  static bool once = [] {
    plat::SetMachineSetting("AnsiCodePage", "936");
    return true;
  }();
  (void)once;
  vxfuzz::WriteMachineFile(u"C:\\Licence\\licence.txt", data, size);
  static WCHAR big[20000];
  WCHAR small[7];
  ReadTextFileWide(u"C:\\Licence\\licence.txt", big, std::size(big));
  ReadTextFileWide(u"C:\\Licence\\licence.txt", small, std::size(small));
  DecodeTextFileBytes(data, size, small, 1);
  return 0;
}
