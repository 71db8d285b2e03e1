// Fuzz target of the animated picture's GIF reader: any bytes through
// CPictureEx::Load on a picture control, then its frames painted once.
#include <plat/machine.h>
#include <windows.h>

#include <cstring>

#include "fuzz_support.h"
#include "picture_ex.h"

namespace {

// One picture control for the whole run, on a window of its own.
CPictureEx& Picture() {
  static CPictureEx* picture = [] {
    vxfuzz::MachineRoot();
    // Frames advance on the machine's clock, not on real waits.
    plat::SetVirtualClock(true);
    auto* p = new CPictureEx;
    HWND hwnd = ::CreateWindowExW(0, u"Static", u"", WS_POPUP | SS_NOTIFY, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                  nullptr);
    p->SubclassWindow(hwnd);
    return p;
  }();
  return *picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size > (1u << 20)) return 0;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (!block) return 0;
  void* bytes = ::GlobalLock(block);
  if (size) memcpy(bytes, data, size);
  ::GlobalUnlock(block);
  CPictureEx& picture = Picture();
  if (picture.Load(block, static_cast<DWORD>(size))) picture.StartDisplay();
  picture.UnloadPicture();
  ::GlobalFree(block);
  return 0;
}
