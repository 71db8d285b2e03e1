// Fuzz target of the UI DLL's entry points that take outside input:
// DrvConvertDevMode, DrvDeviceCapabilities, DevQueryPrintEx,
// MxdcGetPDEVAdjustment and the input of DrvDocumentEvent. The first byte
// chooses the entry point, the next bytes its arguments (mode, buffer size,
// query, property types), the rest is a devmode from outside as its own
// bytes describe it. Every buffer is one exact allocation, so a read or a
// write past what the caller gave is caught.
#include <windows.h>
#include <winddiui.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "devmode.h"
#include "entry_points.h"
#include "events.h"
#include "fuzz_support.h"

VX_EXTERN_C HRESULT WINAPI MxdcGetPDEVAdjustment(HANDLE, DWORD, PDEVMODEW, PVOID, PrintPropertiesCollection*);

namespace {

constexpr WCHAR kDriver[] = u"VX ZX5531B7";

DEVMODEW* AsDevmode(std::vector<uint8_t>& bytes) {
  return bytes.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(bytes.data());
}

void Convert(vxfuzz::Input& in) {
  DWORD mode = in.Byte() % 6;
  LONG size = in.U16() % (kDriverDevmodeSize + 64);
  bool withOutput = in.Bool();
  std::vector<uint8_t> output(std::max<LONG>(size, 1), 0);
  // The output's header, as a caller of mode 1 has it.
  std::vector<uint8_t> header = in.Bytes(sizeof(DEVMODEW));
  if (!header.empty()) memcpy(output.data(), header.data(), std::min(header.size(), output.size()));
  std::vector<uint8_t> source = vxfuzz::DevmodeOf(in.Rest());
  LONG given = size;
  BOOL ok = DrvConvertDevMode(const_cast<LPWSTR>(u"No Printer"), AsDevmode(source),
                              withOutput ? reinterpret_cast<DEVMODEW*>(output.data()) : nullptr, &size, mode);
  vxfuzz::Check(!ok || size <= given, "a conversion reported more bytes than the caller gave");
}

void Capabilities(vxfuzz::Input& in) {
  WORD query = in.Byte() % 40;
  bool withDevmode = in.Bool();
  std::vector<uint8_t> devmode = vxfuzz::DevmodeOf(in.Rest());
  // Room for the longest answer: 28 table papers and no saved sizes.
  std::vector<uint8_t> output(28 * 64 * sizeof(WCHAR), 0);
  DrvDeviceCapabilities(nullptr, const_cast<LPWSTR>(kDriver), query, output.data(),
                        withDevmode ? AsDevmode(devmode) : nullptr);
}

void Query(vxfuzz::Input& in) {
  DEVQUERYPRINT_INFO q{};
  q.cbSize = sizeof(q);
  q.Level = in.Byte() % 3;
  q.cchErrorStr = in.Byte();
  std::vector<WCHAR> error(std::max<DWORD>(q.cchErrorStr, 1));
  q.pszErrorStr = error.data();
  std::vector<uint8_t> devmode = vxfuzz::DevmodeOf(in.Rest());
  q.pDevMode = AsDevmode(devmode);
  DevQueryPrintEx(&q);
}

void Adjustment(vxfuzz::Input& in) {
  static const WCHAR* const kNames[] = {u"MxdcImageableArea", u"MxdcImageCompressionType", u"MxdcDotsPerInch",
                                        u"Other"};
  size_t count = in.Byte() % 5;
  std::vector<PrintNamedProperty> props(std::max<size_t>(count, 1));
  std::vector<std::vector<uint8_t>> buffers(props.size());
  for (size_t i = 0; i < count; ++i) {
    props[i].propertyName = const_cast<WCHAR*>(kNames[in.Byte() % 4]);
    props[i].propertyValue.ePropertyType = static_cast<EPrintPropertyType>(in.Byte() % 11);
    if (props[i].propertyValue.ePropertyType == kPropertyTypeBuffer) {
      buffers[i].assign(in.Byte() % 24, 0);
      props[i].propertyValue.value.propertyBlob.cbBuf = (DWORD)buffers[i].size();
      props[i].propertyValue.value.propertyBlob.pBuf = buffers[i].empty() ? nullptr : buffers[i].data();
    }
  }
  bool withDevmode = in.Bool();
  std::vector<uint8_t> devmode = vxfuzz::DevmodeOf(in.Rest());
  PrintPropertiesCollection collection{(ULONG)count, props.data()};
  MxdcGetPDEVAdjustment(nullptr, (DWORD)devmode.size(), withDevmode ? AsDevmode(devmode) : nullptr, nullptr,
                        &collection);
}

void DocumentEvent(vxfuzz::Input& in) {
  INT event = in.Byte() % 16;
  std::vector<uint8_t> input = in.Bytes(8);
  DrvDocumentEvent(nullptr, nullptr, event, (ULONG)input.size(), input.empty() ? nullptr : input.data(), 0, nullptr);
}

// The job test over a job information block of the input's own size.
void JobDevmode(vxfuzz::Input& in) {
  DWORD offset = in.U16();
  std::vector<uint8_t> block = in.Rest();
  if (block.empty()) return;
  const DEVMODEW* dm = reinterpret_cast<const DEVMODEW*>(block.data() + offset % block.size());
  JobNeedsFlipPrompt(block.data(), (DWORD)block.size(), dm);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::MachineRoot();
  vxfuzz::Input in(data, size);
  switch (in.Byte() % 6) {
    case 0: Convert(in); break;
    case 1: Capabilities(in); break;
    case 2: Query(in); break;
    case 3: Adjustment(in); break;
    case 4: DocumentEvent(in); break;
    default: JobDevmode(in); break;
  }
  return 0;
}
