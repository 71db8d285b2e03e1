// A printer driver's UI DLL as the spooler tests need it: DrvDocumentPropertySheets
// without a sheet, answering the devmode size and making its devmode of 400
// bytes from the caller's, one copy more than the caller asked for.
#include <winddiui.h>

#include <cstring>

namespace {
constexpr LONG kDevmodeBytes = 400;
}  // namespace

VXAPI LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam);
  if (info || !header) return -1;
  if (header->fMode == 0 || !header->pdmOut) return kDevmodeBytes;
  if (header->cbOut < static_cast<DWORD>(kDevmodeBytes)) return -1;
  auto* out = reinterpret_cast<BYTE*>(header->pdmOut);
  memset(out, 0, kDevmodeBytes);
  header->pdmOut->dmSize = sizeof(DEVMODEW);
  header->pdmOut->dmDriverExtra = kDevmodeBytes - sizeof(DEVMODEW);
  header->pdmOut->dmCopies = static_cast<short>((header->pdmIn ? header->pdmIn->dmCopies : 0) + 1);
  out[kDevmodeBytes - 1] = 0xA5;
  return 1;
}
