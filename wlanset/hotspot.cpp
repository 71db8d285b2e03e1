#include "pages.h"
DWORD WINAPI HotspotConfigWorker(LPVOID) { return 6; }
