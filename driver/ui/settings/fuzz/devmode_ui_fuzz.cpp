// Fuzz target of the UI DLL's devmode intake: the input gives the size of an
// output buffer, the header of the devmode already in it and then a devmode
// from outside (its dmSize and dmDriverExtra are its own bytes). The devmode
// goes through the accept, merge, convert and copy-out functions. Each
// devmode is one exact allocation of dmSize + dmDriverExtra bytes, so a read
// past it or a write past the output capacity is caught; a result reported as
// success is a devmode the driver accepts.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "devmode_std.h"
#include "fuzz_support.h"

namespace {

constexpr size_t kHeaderBytes = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
constexpr const WCHAR* kDriver = u"VX ZX5531B7";

DEVMODEW* AsDevmode(std::vector<BYTE>& bytes) { return reinterpret_cast<DEVMODEW*>(bytes.data()); }

// The driver accepts a devmode of its own size into a fresh default one.
bool DriverAccepts(const DEVMODEW* dm) {
  DriverDevmode fresh;
  InitDefaultDevmode(&fresh, kDriver);
  return AcceptDevmode(&fresh, dm);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::MachineRoot();
  vxfuzz::Input in(data, size);
  const DWORD capacity = in.U16() % (kDriverDevmodeSize + 64);
  const WORD outSize = in.U16(), outExtra = in.U16(), outDriverVersion = in.U16();
  std::vector<BYTE> source = vxfuzz::DevmodeOf(in.Rest());
  const std::vector<BYTE> original = source;

  DriverDevmode target;
  InitDefaultDevmode(&target, kDriver);
  if (AcceptDevmode(&target, AsDevmode(source))) {
    vxfuzz::Check(target.dmPublic.dmSize == kStandardDevmodeSize, "an accepted devmode changed the target's size");
    vxfuzz::Check(DriverAccepts(&target.dmPublic), "an accepted devmode is one the driver refuses");
  }
  InitDefaultDevmode(&target, kDriver);
  MergeStandardFields(&target, AsDevmode(source));
  vxfuzz::Check(source == original, "the intake changed the caller's devmode");

  // The output buffer: exactly `capacity` bytes with the header it holds.
  std::vector<BYTE> output(std::max<DWORD>(capacity, 1), 0);
  DEVMODEW header{};
  memcpy(header.dmDeviceName, kDriver, 12 * sizeof(WCHAR));
  header.dmSize = outSize;
  header.dmDriverExtra = outExtra;
  header.dmDriverVersion = outDriverVersion;
  header.dmSpecVersion = 0x401;
  memcpy(output.data(), &header, std::min<size_t>(capacity, kHeaderBytes));
  const DWORD copied = capacity ? ConvertDevmode(AsDevmode(output), capacity, AsDevmode(source)) : 0;
  vxfuzz::Check(copied <= capacity, "a conversion reports more bytes than the output holds");

  std::fill(output.begin(), output.end(), 0);
  memcpy(output.data(), &header, std::min<size_t>(capacity, kHeaderBytes));
  InitDefaultDevmode(&target, kDriver);
  if (capacity && CopyDevmodeOut(&target, AsDevmode(source), AsDevmode(output), capacity)) {
    const DEVMODEW* out = AsDevmode(output);
    vxfuzz::Check(size_t{out->dmSize} + out->dmDriverExtra <= capacity, "a devmode copied out claims more than its buffer");
    if (out->dmSize == kStandardDevmodeSize)
      vxfuzz::Check(DriverAccepts(out), "a devmode copied out is one the driver refuses");
  }
  return 0;
}
