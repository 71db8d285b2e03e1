// The main job of scripts/run until the print harness exists: a small
// program that starts the simulated machine and reports on it.
#include <windows.h>
#include <plat/machine.h>

#include <cstdio>

int main() {
  OutputDebugStringW(u"vxmain: machine started");
  printf("machine root: %s\n", plat::MachineRoot().c_str());
  printf("journal entries: %zu\n", plat::JournalEntries().size());
  return 0;
}
