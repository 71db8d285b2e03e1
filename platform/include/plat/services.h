// The simulated machine's services, as tests define them. Each service is
// kept under <root>/services, so every process of the machine sees it.
#pragma once

#include <win/base.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct ServiceDefinition {
  std::u16string name;
  std::u16string displayName;               // empty: the name
  DWORD startType = 3;                      // SERVICE_DEMAND_START
  DWORD state = 1;                          // SERVICE_STOPPED or SERVICE_RUNNING
  std::vector<std::u16string> dependencies;  // services this one needs
  DWORD waitHintMs = 2000;                  // reported while a start or stop is pending
  DWORD transitionMs = 1000;                // how long a start or stop takes on the machine clock
  DWORD refuseStart = 0;                    // nonzero: StartServiceW fails with this error
  DWORD refuseStop = 0;                     // nonzero: the stop control fails with this error
  bool stuckPending = false;                // a start or stop never completes, the check point stays
  // Files the running service holds as loaded images: DeleteFileW refuses
  // them with ERROR_ACCESS_DENIED while the service runs (full Windows paths).
  std::vector<std::u16string> heldFiles;
};

// Adds or replaces a service of the machine.
void DefineService(const ServiceDefinition& service);
void RemoveService(const std::u16string& name);
// The service's state now (SERVICE_STOPPED ...), 0 when it does not exist.
DWORD ServiceState(const std::u16string& name);
// Counts the times the service came to run: 0 while it does not run, else a
// number that changes with each start (and with each DefineService).
uint64_t ServiceRunNumber(const std::u16string& name);
// Replaces the files the service holds while it runs (see heldFiles).
void SetServiceHeldFiles(const std::u16string& name, const std::vector<std::u16string>& files);
// Every service of the machine as it is now (pending transitions that have
// had their time settled), sorted by name.
std::vector<ServiceDefinition> MachineServices();
// True when a running service of the machine holds the file.
bool FileHeldByRunningService(const std::u16string& fullWindowsPath);

// A fresh machine has its print spooler ("Spooler", automatic start) running.

}  // namespace plat
