// Building the UI context and the process-wide state of the UI DLL.
#include "uicontext.h"

#include <atomic>

namespace {

std::atomic<HMODULE> g_uiModule{nullptr};

}  // namespace

void SetUiModuleHandle(HMODULE module) { g_uiModule = module; }
HMODULE UiModuleHandle() { return g_uiModule; }

void ReleaseProcessUiState() {}
