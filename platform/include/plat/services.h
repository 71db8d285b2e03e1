// The simulated machine's services, as tests define them. Each service is
// kept under <root>/services, so every process of the machine sees it.
#pragma once

#include <win/base.h>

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
};

// Adds or replaces a service of the machine.
void DefineService(const ServiceDefinition& service);
void RemoveService(const std::u16string& name);
// The service's state now (SERVICE_STOPPED ...), 0 when it does not exist.
DWORD ServiceState(const std::u16string& name);

}  // namespace plat
