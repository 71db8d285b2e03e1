// The wireless tool's process-wide state, as it is at load.
#include "tool_state.h"

WifiAutoResult g_WifiAutoResult = {};
int UiLanguageIndex = 1;
bool RightToLeftUi = false;
bool AutomaticMode = false;
bool bIPPFalg = false;
DWORD g_dwLastError = 0;
std::vector<SupportedDeviceId> SupportedDeviceIds;
