// Control of the still-image service "stisvc", which the scanner parts of a
// multifunction package need.
#include <vector>

#include "sysutil.h"

namespace {

constexpr WCHAR kStiService[] = u"stisvc";
constexpr DWORD kStopBudgetMs = 3000;

// The pause between status checks of a starting service: a tenth of its wait
// hint, at least one and at most ten seconds.
DWORD StartPollInterval(DWORD waitHint) {
  DWORD wait = waitHint / 10;
  if (wait < 1000) return 1000;
  if (wait > 10000) return 10000;
  return wait;
}

// Waits while the service is start-pending, giving up once its check point
// has not moved for longer than its wait hint.
void WaitWhileStarting(SC_HANDLE service, SERVICE_STATUS_PROCESS status) {
  DWORD start = GetTickCount();
  DWORD checkPoint = status.dwCheckPoint;
  while (status.dwCurrentState == SERVICE_START_PENDING) {
    Sleep(StartPollInterval(status.dwWaitHint));
    DWORD bytes = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                              &bytes))
      return;
    if (status.dwCheckPoint > checkPoint) {
      start = GetTickCount();
      checkPoint = status.dwCheckPoint;
    } else if (GetTickCount() - start > status.dwWaitHint) {
      return;
    }
  }
}

// Sends the stop control and waits for the stopped state within the budget.
// False when the control or a status query fails or time runs out.
bool StopAndWait(SC_HANDLE service, DWORD began) {
  SERVICE_STATUS status{};
  if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) return false;
  while (status.dwCurrentState != SERVICE_STOPPED) {
    Sleep(status.dwWaitHint);
    if (!QueryServiceStatus(service, &status)) return false;
    if (status.dwCurrentState == SERVICE_STOPPED) break;
    if (GetTickCount() - began > kStopBudgetMs) return false;
  }
  return true;
}

// Stops every active dependent of `service`, in the order given. False when
// one cannot be stopped in time.
bool StopDependents(SC_HANDLE manager, SC_HANDLE service, DWORD began) {
  DWORD needed = 0, count = 0;
  if (EnumDependentServicesW(service, SERVICE_ACTIVE, nullptr, 0, &needed, &count)) return true;  // none
  if (GetLastError() != ERROR_MORE_DATA) return false;
  std::vector<BYTE> buffer(needed);
  auto* list = reinterpret_cast<LPENUM_SERVICE_STATUSW>(buffer.data());
  if (!EnumDependentServicesW(service, SERVICE_ACTIVE, list, needed, &needed, &count)) return false;
  for (DWORD i = 0; i < count; ++i) {
    SC_HANDLE dependent = OpenServiceW(manager, list[i].lpServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (!dependent) return false;
    bool stopped = StopAndWait(dependent, began);
    CloseServiceHandle(dependent);
    if (!stopped) return false;
  }
  return true;
}

}  // namespace

bool StopStiService() {
  DWORD began = GetTickCount();
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return false;
  SC_HANDLE service =
      OpenServiceW(manager, kStiService, SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS);
  if (service) {
    SERVICE_STATUS status{};
    bool go = QueryServiceStatus(service, &status) != FALSE;
    while (go && status.dwCurrentState == SERVICE_STOP_PENDING) {
      Sleep(status.dwWaitHint);
      go = QueryServiceStatus(service, &status) && GetTickCount() - began <= kStopBudgetMs;
    }
    if (go && status.dwCurrentState != SERVICE_STOPPED && StopDependents(manager, service, began))
      StopAndWait(service, began);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return false;
}

void StartStiService() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return;
  SC_HANDLE service = OpenServiceW(manager, kStiService, SERVICE_ALL_ACCESS);
  if (service) {
    SERVICE_STATUS_PROCESS status{};
    DWORD bytes = 0;
    bool started = StartServiceW(service, 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
    if (started && QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                        sizeof status, &bytes))
      WaitWhileStarting(service, status);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

bool EnsureStiServiceRunning() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return true;
  SC_HANDLE service = OpenServiceW(manager, kStiService, SERVICE_QUERY_STATUS | SERVICE_START | SERVICE_STOP);
  if (!service) {
    bool missing = GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
    CloseServiceHandle(manager);
    return !missing;
  }
  bool result = true;
  SERVICE_STATUS_PROCESS status{};
  DWORD bytes = 0;
  if (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status, &bytes) &&
      status.dwCurrentState == SERVICE_STOPPED) {
    if (StartServiceW(service, 0, nullptr)) {
      if (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                               &bytes))
        WaitWhileStarting(service, status);
    } else if (GetLastError() == ERROR_SERVICE_DISABLED) {
      result = false;
    }
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return result;
}
