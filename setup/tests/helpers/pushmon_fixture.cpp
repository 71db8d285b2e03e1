// The push-scan monitor of the test packages: it writes "pushmon <pid>
// show=<n>" to the debugger output when it starts, then runs until the test
// ends it by that id.
#include <windows.h>

#include <string>

int main() {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  GetStartupInfoW(&si);
  std::string line = "pushmon " + std::to_string(GetCurrentProcessId()) + " show=" + std::to_string(si.wShowWindow);
  OutputDebugStringA(line.c_str());
  for (;;) Sleep(INFINITE);
}
