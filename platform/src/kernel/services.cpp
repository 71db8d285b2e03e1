// The service control manager over the machine's service records.
//
// Each service is one file <root>/services/<name in lower case>.svc of
// key=value lines. A start or stop puts the service in its pending state,
// stamped with the machine clock; whoever reads the record after the
// transition time sees the final state (a stuck service never gets there).
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/services.h>
#include <windows.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "kobject.h"

namespace plat {
namespace {

std::mutex g_serviceLock;

struct Record {
  ServiceDefinition def;
  uint64_t since = 0;  // machine clock when the pending state began
  uint64_t runs = 0;   // how many times the service came to run
};

std::string Folder() { return MachineRoot() + "/services"; }

std::string Lower(const std::u16string& name) {
  std::string s = Utf8(name);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string FileOf(const std::u16string& name) { return Folder() + "/" + Lower(name) + ".svc"; }

std::string JoinNames(const std::vector<std::u16string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : "|") + Utf8(n);
  return out;
}

void Write(const Record& r) {
  std::error_code ec;
  std::filesystem::create_directories(Folder(), ec);
  std::string path = FileOf(r.def.name);
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << "name=" << Utf8(r.def.name) << "\ndisplay=" << Utf8(r.def.displayName) << "\nstart=" << r.def.startType
        << "\nstate=" << r.def.state << "\ndepends=" << JoinNames(r.def.dependencies)
        << "\nwait=" << r.def.waitHintMs << "\ntransition=" << r.def.transitionMs
        << "\nrefusestart=" << r.def.refuseStart << "\nrefusestop=" << r.def.refuseStop
        << "\nstuck=" << (r.def.stuckPending ? 1 : 0) << "\nsince=" << r.since << "\nruns=" << r.runs
        << "\nholds=" << JoinNames(r.def.heldFiles) << "\n";
  }
  std::filesystem::rename(tmp, path, ec);
}

DWORD Number(const std::string& s) { return static_cast<DWORD>(strtoul(s.c_str(), nullptr, 10)); }

std::optional<Record> ParseRecord(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  Record r;
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = line.substr(0, eq), v = line.substr(eq + 1);
    if (k == "name") r.def.name = Utf16(v);
    else if (k == "display") r.def.displayName = Utf16(v);
    else if (k == "start") r.def.startType = Number(v);
    else if (k == "state") r.def.state = Number(v);
    else if (k == "wait") r.def.waitHintMs = Number(v);
    else if (k == "transition") r.def.transitionMs = Number(v);
    else if (k == "refusestart") r.def.refuseStart = Number(v);
    else if (k == "refusestop") r.def.refuseStop = Number(v);
    else if (k == "stuck") r.def.stuckPending = v == "1";
    else if (k == "since") r.since = strtoull(v.c_str(), nullptr, 10);
    else if (k == "runs") r.runs = strtoull(v.c_str(), nullptr, 10);
    else if (k == "holds") {
      std::stringstream ss(v);
      std::string n;
      while (std::getline(ss, n, '|'))
        if (!n.empty()) r.def.heldFiles.push_back(Utf16(n));
    }
    else if (k == "depends") {
      std::stringstream ss(v);
      std::string n;
      while (std::getline(ss, n, '|'))
        if (!n.empty()) r.def.dependencies.push_back(Utf16(n));
    }
  }
  if (r.def.name.empty()) return std::nullopt;
  return r;
}

// The record of the file at `path`. Every spooler call asks for the
// spooler's record, so a reading of a file that has not changed for a while
// is kept with the file's identity and change time. A file's times move in
// steps of the kernel's clock tick: one changed again within the tick of its
// last change could keep its time, so a file changed less than
// kSettledMs before it was read is read again on every call.
// The reading is shared: a caller that only looks at it copies nothing.
std::shared_ptr<const Record> ReadRecord(const std::string& path) {
  constexpr int64_t kSettledMs = 100;
  struct Reading {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    std::shared_ptr<const Record> record;
  };
  static std::mutex lock;
  static std::map<std::string, Reading>* readings = new std::map<std::string, Reading>;  // under `lock`
  std::lock_guard<std::mutex> g(lock);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    readings->erase(path);
    return nullptr;
  }
  auto it = readings->find(path);
  if (it != readings->end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
      it->second.size == st.st_size && it->second.changed.tv_sec == st.st_ctim.tv_sec &&
      it->second.changed.tv_nsec == st.st_ctim.tv_nsec)
    return it->second.record;
  std::optional<Record> parsed = ParseRecord(path);
  std::shared_ptr<const Record> record = parsed ? std::make_shared<const Record>(std::move(*parsed)) : nullptr;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t sinceChangeMs =
      (now.tv_sec - st.st_ctim.tv_sec) * 1000 + (now.tv_nsec - st.st_ctim.tv_nsec) / 1000000;
  if (sinceChangeMs < kSettledMs) {
    readings->erase(path);
    return record;
  }
  if (readings->size() >= 256) readings->clear();  // records of machines long gone
  (*readings)[path] = Reading{st.st_dev, st.st_ino, st.st_size, st.st_ctim, record};
  return record;
}

bool IsPending(DWORD state) { return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING; }

// Brings a pending transition that has had its time to its end state.
void Settle(Record& r) {
  if (!IsPending(r.def.state) || r.def.stuckPending) return;
  if (ClockNowMs() - r.since < r.def.transitionMs) return;
  r.def.state = r.def.state == SERVICE_START_PENDING ? SERVICE_RUNNING : SERVICE_STOPPED;
  if (r.def.state == SERVICE_RUNNING) ++r.runs;
  Write(r);
}

// The services every machine has from the start, written once per machine.
void EnsureBuiltInServices() {
  std::string marker = Folder() + "/.builtin";
  std::error_code ec;
  if (std::filesystem::exists(marker, ec)) return;
  std::filesystem::create_directories(Folder(), ec);
  std::ofstream(marker) << "1\n";
  if (std::filesystem::exists(FileOf(u"Spooler"), ec)) return;
  Record spooler;
  spooler.def.name = u"Spooler";
  spooler.def.displayName = u"Print Spooler";
  spooler.def.startType = SERVICE_AUTO_START;
  spooler.def.state = SERVICE_RUNNING;
  spooler.since = ClockNowMs();
  spooler.runs = 1;
  Write(spooler);
}

// With g_serviceLock held.
std::optional<Record> Load(const std::u16string& name) {
  EnsureBuiltInServices();
  std::shared_ptr<const Record> read = ReadRecord(FileOf(name));
  if (!read) return std::nullopt;
  std::optional<Record> r = *read;
  Settle(*r);
  return r;
}

std::vector<Record> LoadAll() {
  EnsureBuiltInServices();
  std::vector<Record> all;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Folder(), ec)) {
    if (entry.path().extension() != ".svc") continue;
    std::shared_ptr<const Record> r = ReadRecord(entry.path().string());
    if (!r) continue;
    all.push_back(*r);
    Settle(all.back());
  }
  std::sort(all.begin(), all.end(), [](const Record& a, const Record& b) { return Lower(a.def.name) < Lower(b.def.name); });
  return all;
}

bool SameName(const std::u16string& a, const std::u16string& b) { return Lower(a) == Lower(b); }

SERVICE_STATUS StatusOf(const Record& r) {
  SERVICE_STATUS s{};
  s.dwServiceType = SERVICE_WIN32_SHARE_PROCESS;
  s.dwCurrentState = r.def.state;
  s.dwControlsAccepted = r.def.state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  if (IsPending(r.def.state)) {
    s.dwWaitHint = r.def.waitHintMs;
    // A stuck service reports no progress; a moving one a growing check point.
    s.dwCheckPoint = r.def.stuckPending ? 1 : static_cast<DWORD>(1 + (ClockNowMs() - r.since) / 100);
  }
  return s;
}

// Every service that depends on `name`, directly or through others, the ones
// furthest away first (the order in which they must stop).
std::vector<Record> DependentsOf(const std::u16string& name, const std::vector<Record>& all) {
  std::vector<Record> order;
  std::set<std::string> seen;
  std::function<void(const std::u16string&)> visit = [&](const std::u16string& n) {
    for (const Record& r : all) {
      bool depends = std::any_of(r.def.dependencies.begin(), r.def.dependencies.end(),
                                 [&](const std::u16string& d) { return SameName(d, n); });
      if (!depends || !seen.insert(Lower(r.def.name)).second) continue;
      visit(r.def.name);
      order.push_back(r);
    }
  };
  visit(name);
  return order;
}

// Puts a stopped service in its start: running at once, or start-pending
// for its transition time.
void BeginStart(Record& r) {
  r.def.state = r.def.transitionMs == 0 && !r.def.stuckPending ? SERVICE_RUNNING : SERVICE_START_PENDING;
  if (r.def.state == SERVICE_RUNNING) ++r.runs;
  r.since = ClockNowMs();
  Write(r);
  JournalAdd("service", "start " + Utf8(r.def.name));
}

// With g_serviceLock held: the services `name` needs, directly or through
// others, those furthest away first (the order in which they must start).
// Returns the error a start reports when one is missing or disabled, or when
// they need each other in a circle.
DWORD DependencyOrder(const std::u16string& name, std::vector<std::u16string>* order) {
  std::set<std::string> done, visiting;
  std::function<DWORD(const std::u16string&)> visit = [&](const std::u16string& n) -> DWORD {
    std::optional<Record> r = Load(n);
    if (!r) return ERROR_SERVICE_DEPENDENCY_FAIL;
    if (!visiting.insert(Lower(n)).second) return ERROR_CIRCULAR_DEPENDENCY;
    for (const std::u16string& d : r->def.dependencies) {
      if (done.count(Lower(d))) continue;
      std::optional<Record> dep = Load(d);
      if (!dep || dep->def.startType == SERVICE_DISABLED) return ERROR_SERVICE_DEPENDENCY_FAIL;
      if (DWORD e = visit(dep->def.name)) return e;
      done.insert(Lower(d));
      order->push_back(dep->def.name);
    }
    visiting.erase(Lower(n));
    return 0;
  };
  return visit(name);
}

// Starts a service another one needs, unless it runs already, and waits on
// the machine clock until it runs. A dependency that refuses to start, stops,
// or stays pending past its wait hint fails the start of the one that needs it.
DWORD StartAndWait(const std::u16string& name) {
  const uint64_t began = ClockNowMs();
  bool started = false;
  for (;;) {
    uint64_t sleepMs = 0;
    {
      std::lock_guard<std::mutex> g(g_serviceLock);
      std::optional<Record> r = Load(name);
      if (!r) return ERROR_SERVICE_DEPENDENCY_FAIL;
      if (r->def.state == SERVICE_RUNNING) return 0;
      if (r->def.state == SERVICE_STOPPED) {
        if (r->def.refuseStart || started) return ERROR_SERVICE_DEPENDENCY_FAIL;
        BeginStart(*r);
        started = true;
        continue;
      }
      if (r->def.state != SERVICE_START_PENDING) return ERROR_SERVICE_DEPENDENCY_FAIL;
      uint64_t now = ClockNowMs();
      if (r->def.stuckPending) {
        if (now - began >= r->def.waitHintMs) return ERROR_SERVICE_DEPENDENCY_FAIL;
        sleepMs = r->def.waitHintMs - (now - began);
      } else {
        sleepMs = r->def.transitionMs - std::min<uint64_t>(now - r->since, r->def.transitionMs);
      }
    }
    Sleep(static_cast<DWORD>(std::max<uint64_t>(sleepMs, 1)));
  }
}

bool ElevatedAdministrator() {
  return MachineSetting("UserIsAdmin", "1") == "1" && MachineSetting("Elevated", "1") == "1";
}

class ScObject : public KObject {
 public:
  ScObject(std::u16string name, DWORD access) : name_(std::move(name)), access_(access) {}
  KType Type() const override { return KType::Other; }
  bool IsManager() const { return name_.empty(); }
  const std::u16string& name() const { return name_; }
  DWORD access() const { return access_; }

 private:
  std::u16string name_;  // empty for the manager itself
  DWORD access_;
};

// The record behind an open service handle, with the lock held; a service
// removed since it was opened is marked for deletion.
std::optional<Record> LoadOpened(const ScObject& service) {
  std::optional<Record> r = Load(service.name());
  if (!r) SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
  return r;
}

std::shared_ptr<ScObject> LookupSc(SC_HANDLE h, bool manager, DWORD need) {
  auto o = std::dynamic_pointer_cast<ScObject>(LookupHandle(reinterpret_cast<HANDLE>(h)));
  if (!o || o->IsManager() != manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((o->access() & need) != need) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return o;
}

DWORD MapServiceAccess(DWORD access) {
  if (access & 0x10000000u) access |= SERVICE_ALL_ACCESS;  // GENERIC_ALL
  if (access & 0x80000000u) access |= SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS;
  if (access & 0x40000000u) access |= SERVICE_CHANGE_CONFIG;
  if (access & 0x20000000u) access |= SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_INTERROGATE;
  return access & 0x0FFFFFFFu;
}

}  // namespace

void DefineService(const ServiceDefinition& service) {
  std::lock_guard<std::mutex> g(g_serviceLock);
  std::optional<Record> old = Load(service.name);
  Record r;
  r.def = service;
  if (r.def.displayName.empty()) r.def.displayName = r.def.name;
  r.since = ClockNowMs();
  r.runs = (old ? old->runs : 0) + (r.def.state == SERVICE_RUNNING ? 1 : 0);
  Write(r);
}

// Every spooler call asks this: a record that is there and not in a
// transition is read without a copy. The services every machine starts with
// are only looked for when the record is not there: a record that is there
// is what they would leave.
uint64_t ServiceRunNumber(const std::u16string& name) {
  std::lock_guard<std::mutex> g(g_serviceLock);
  std::shared_ptr<const Record> read = ReadRecord(FileOf(name));
  if (!read || IsPending(read->def.state)) {
    std::optional<Record> r = Load(name);
    return r && r->def.state == SERVICE_RUNNING ? r->runs : 0;
  }
  return read->def.state == SERVICE_RUNNING ? read->runs : 0;
}

void SetServiceHeldFiles(const std::u16string& name, const std::vector<std::u16string>& files) {
  std::lock_guard<std::mutex> g(g_serviceLock);
  std::optional<Record> r = Load(name);
  if (!r || r->def.heldFiles == files) return;
  r->def.heldFiles = files;
  Write(*r);
}

std::vector<ServiceDefinition> MachineServices() {
  std::lock_guard<std::mutex> g(g_serviceLock);
  std::vector<ServiceDefinition> out;
  for (const Record& r : LoadAll()) out.push_back(r.def);
  return out;
}

bool FileHeldByRunningService(const std::u16string& fullWindowsPath) {
  std::lock_guard<std::mutex> g(g_serviceLock);
  for (const Record& r : LoadAll()) {
    if (r.def.state != SERVICE_RUNNING) continue;
    for (const std::u16string& f : r.def.heldFiles)
      if (_wcsicmp(f.c_str(), fullWindowsPath.c_str()) == 0) return true;
  }
  return false;
}

void RemoveService(const std::u16string& name) {
  std::lock_guard<std::mutex> g(g_serviceLock);
  std::error_code ec;
  std::filesystem::remove(FileOf(name), ec);
}

DWORD ServiceState(const std::u16string& name) {
  std::lock_guard<std::mutex> g(g_serviceLock);
  std::optional<Record> r = Load(name);
  return r ? r->def.state : 0;
}

}  // namespace plat

using namespace plat;

extern "C" {

SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR machine, LPCWSTR database, DWORD access) {
  if (machine && *machine) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (database && *database && _wcsicmp(database, SERVICES_ACTIVE_DATABASEW) != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (MachineSetting("ServiceManagerDenied") == "1" ||
      ((access & (SC_MANAGER_CREATE_SERVICE | SC_MANAGER_LOCK | SC_MANAGER_MODIFY_BOOT_CONFIG)) &&
       !ElevatedAdministrator())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return reinterpret_cast<SC_HANDLE>(InsertHandle(std::make_shared<ScObject>(std::u16string(), access)));
}

SC_HANDLE WINAPI OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD access) {
  if (!LookupSc(manager, true, 0)) return nullptr;
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  std::u16string stored;
  {
    std::lock_guard<std::mutex> g(g_serviceLock);
    std::optional<Record> r = Load(name);
    if (!r) {
      SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
      return nullptr;
    }
    stored = r->def.name;
  }
  access = MapServiceAccess(access);
  // Only an elevated administrator may start, stop or change a service.
  if ((access & (SERVICE_START | SERVICE_STOP | SERVICE_CHANGE_CONFIG | SERVICE_PAUSE_CONTINUE)) &&
      !ElevatedAdministrator()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return reinterpret_cast<SC_HANDLE>(InsertHandle(std::make_shared<ScObject>(stored, access)));
}

BOOL WINAPI CloseServiceHandle(SC_HANDLE h) {
  auto o = std::dynamic_pointer_cast<ScObject>(LookupHandle(reinterpret_cast<HANDLE>(h)));
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  RemoveHandle(reinterpret_cast<HANDLE>(h));
  return TRUE;
}

BOOL WINAPI QueryServiceStatus(SC_HANDLE h, LPSERVICE_STATUS status) {
  auto o = LookupSc(h, false, SERVICE_QUERY_STATUS);
  if (!o) return FALSE;
  // A test can make status queries fail (once, n times, from the n-th on).
  if (CallFailure f; CallFails("QueryServiceStatus", &f)) {
    SetLastError(f.code);
    return FALSE;
  }
  if (!status) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(g_serviceLock);
  std::optional<Record> r = LoadOpened(*o);
  if (!r) return FALSE;
  *status = StatusOf(*r);
  return TRUE;
}

BOOL WINAPI QueryServiceStatusEx(SC_HANDLE h, SC_STATUS_TYPE level, LPBYTE buffer, DWORD size, LPDWORD needed) {
  if (level != SC_STATUS_PROCESS_INFO) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (needed) *needed = sizeof(SERVICE_STATUS_PROCESS);
  if (!buffer || size < sizeof(SERVICE_STATUS_PROCESS)) {
    if (!LookupSc(h, false, SERVICE_QUERY_STATUS)) return FALSE;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  SERVICE_STATUS s;
  if (!QueryServiceStatus(h, &s)) return FALSE;
  SERVICE_STATUS_PROCESS p{};
  memcpy(&p, &s, sizeof s);
  p.dwProcessId = s.dwCurrentState == SERVICE_STOPPED ? 0 : 4;
  memcpy(buffer, &p, sizeof p);
  return TRUE;
}

BOOL WINAPI ControlService(SC_HANDLE h, DWORD control, LPSERVICE_STATUS status) {
  DWORD need = control == SERVICE_CONTROL_STOP ? SERVICE_STOP
               : control == SERVICE_CONTROL_INTERROGATE ? SERVICE_INTERROGATE
                                                        : SERVICE_PAUSE_CONTINUE;
  auto o = LookupSc(h, false, need);
  if (!o) return FALSE;
  std::lock_guard<std::mutex> g(g_serviceLock);
  std::optional<Record> r = LoadOpened(*o);
  if (!r) return FALSE;
  auto fail = [&](DWORD error) {
    if (status) *status = StatusOf(*r);
    SetLastError(error);
    return FALSE;
  };
  if (control == SERVICE_CONTROL_INTERROGATE) {
    if (status) *status = StatusOf(*r);
    return TRUE;
  }
  if (control != SERVICE_CONTROL_STOP) return fail(ERROR_INVALID_SERVICE_CONTROL);
  if (r->def.state == SERVICE_STOPPED) return fail(ERROR_SERVICE_NOT_ACTIVE);
  if (IsPending(r->def.state)) return fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  for (const Record& d : DependentsOf(r->def.name, LoadAll()))
    if (d.def.state != SERVICE_STOPPED) return fail(ERROR_DEPENDENT_SERVICES_RUNNING);
  if (r->def.refuseStop) return fail(r->def.refuseStop);
  r->def.state = r->def.transitionMs == 0 && !r->def.stuckPending ? SERVICE_STOPPED : SERVICE_STOP_PENDING;
  r->since = ClockNowMs();
  Write(*r);
  JournalAdd("service", "stop " + Utf8(r->def.name));
  if (status) *status = StatusOf(*r);
  return TRUE;
}

BOOL WINAPI StartServiceW(SC_HANDLE h, DWORD, LPCWSTR*) {
  auto o = LookupSc(h, false, SERVICE_START);
  if (!o) return FALSE;
  std::vector<std::u16string> needed;
  {
    std::lock_guard<std::mutex> g(g_serviceLock);
    std::optional<Record> r = LoadOpened(*o);
    if (!r) return FALSE;
    if (r->def.startType == SERVICE_DISABLED) {
      SetLastError(ERROR_SERVICE_DISABLED);
      return FALSE;
    }
    if (r->def.state != SERVICE_STOPPED) {
      SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
      return FALSE;
    }
    DWORD error = DependencyOrder(r->def.name, &needed);
    if (error) {
      SetLastError(error);
      return FALSE;
    }
  }
  // The manager starts what the service needs first and lets each come to
  // run (on the machine clock) before the next.
  for (const std::u16string& d : needed) {
    if (DWORD error = StartAndWait(d)) {
      SetLastError(error);
      return FALSE;
    }
  }
  std::lock_guard<std::mutex> g(g_serviceLock);
  std::optional<Record> r = LoadOpened(*o);
  if (!r) return FALSE;
  if (r->def.state != SERVICE_STOPPED) {
    SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
    return FALSE;
  }
  if (r->def.refuseStart) {
    SetLastError(r->def.refuseStart);
    return FALSE;
  }
  BeginStart(*r);
  return TRUE;
}

BOOL WINAPI EnumDependentServicesW(SC_HANDLE h, DWORD state, LPENUM_SERVICE_STATUSW out, DWORD size, LPDWORD needed,
                                   LPDWORD returned) {
  auto o = LookupSc(h, false, SERVICE_ENUMERATE_DEPENDENTS);
  if (!o) return FALSE;
  if (!needed || !returned || (state & ~SERVICE_STATE_ALL) || state == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<Record> list;
  {
    std::lock_guard<std::mutex> g(g_serviceLock);
    for (const Record& d : DependentsOf(o->name(), LoadAll())) {
      bool active = d.def.state != SERVICE_STOPPED;
      if ((active && (state & SERVICE_ACTIVE)) || (!active && (state & SERVICE_INACTIVE))) list.push_back(d);
    }
  }
  size_t total = list.size() * sizeof(ENUM_SERVICE_STATUSW);
  for (const Record& d : list) total += (d.def.name.size() + 1 + d.def.displayName.size() + 1) * sizeof(WCHAR);
  *returned = 0;
  if (size < total || (!out && total)) {
    *needed = static_cast<DWORD>(total);
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  *needed = 0;
  WCHAR* text = reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(out) + list.size() * sizeof(ENUM_SERVICE_STATUSW));
  for (size_t i = 0; i < list.size(); ++i) {
    auto put = [&](const std::u16string& s) {
      WCHAR* start = text;
      memcpy(text, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
      text += s.size() + 1;
      return start;
    };
    out[i].lpServiceName = put(list[i].def.name);
    out[i].lpDisplayName = put(list[i].def.displayName);
    out[i].ServiceStatus = StatusOf(list[i]);
  }
  *returned = static_cast<DWORD>(list.size());
  return TRUE;
}

}  // extern "C"
