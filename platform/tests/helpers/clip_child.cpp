// A second process for the clipboard tests. "copy TEXT" puts TEXT on the
// clipboard as CF_TEXT and ends; "hold" opens the clipboard, sets the named
// event "ClipHeld" and keeps it open until "ClipRelease" is set.
#include <windows.h>

#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "copy") {
    size_t n = strlen(argv[2]) + 1;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, n);
    memcpy(GlobalLock(mem), argv[2], n);
    GlobalUnlock(mem);
    if (!OpenClipboard(nullptr)) return 2;
    EmptyClipboard();
    if (!SetClipboardData(CF_TEXT, mem)) return 3;
    return CloseClipboard() ? 0 : 4;
  }
  if (argc >= 2 && std::string(argv[1]) == "hold") {
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, u"ClipHeld");
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, u"ClipRelease");
    if (!OpenClipboard(nullptr)) return 2;
    SetEvent(held);
    WaitForSingleObject(release, 60000);
    CloseClipboard();
    CloseHandle(held);
    CloseHandle(release);
    return 0;
  }
  return 1;
}
