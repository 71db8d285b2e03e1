// The spooler as a service of the machine: it answers only while the
// "Spooler" service runs, keeps a mirror of its objects in the registry
// (read back at each start: an object whose key went is gone), holds its
// components' files as loaded images and journals every change.
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/services.h>
#include <winspool.h>
#include <winsplp.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "files_internal.h"
#include "paths.h"
#include "spooler_db.h"

namespace plat {
namespace {

// Admits spooler calls only while the service runs, and reconciles the database with the registry
// once per service run. SpoolerEnter compares the service's run number with the one stored in the
// database; on a new run it seeds the built-in components or drops rows whose registry keys are
// gone, then refreshes the held files. The Mirror functions go the other way and rebuild a key
// from the current row, so they belong after the database change. Handle lookups also check the
// run recorded in the handle, with g_enteredRun as this process's shortcut past the database.
constexpr WCHAR kPrintKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print";
constexpr WCHAR kService[] = u"Spooler";

std::u16string Key(const std::u16string& rest) { return std::u16string(kPrintKey) + u"\\" + rest; }
std::u16string PrinterKey(const std::u16string& name) { return Key(u"Printers\\" + name); }
std::u16string DriverKey(const std::u16string& name, const std::u16string& env) {
  return Key(u"Environments\\" + env + u"\\Drivers\\Version-3\\" + name);
}
std::u16string ProcessorKey(const std::u16string& name, const std::u16string& env) {
  return Key(u"Environments\\" + env + u"\\Print Processors\\" + name);
}
std::u16string MonitorKey(const std::u16string& name) { return Key(u"Monitors\\" + name); }

// Every failure to open counts as absent, not only a missing key, and ReadMirror deletes rows on
// that answer.
bool KeyExists(const std::u16string& path) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// One registry value for WriteKey: number is used when type is REG_DWORD, text for the string
// types. The text carries no terminator of its own, since WriteKey adds it.
struct RegValue {
  const WCHAR* name;
  DWORD type;
  std::u16string text;  // REG_SZ, or REG_MULTI_SZ with "\0" between names
  DWORD number = 0;
};

// Writes the key afresh with exactly these values.
void WriteKey(const std::u16string& path, const std::vector<RegValue>& values) {
  // This opens an existing key without clearing it, so values outside the list survive unless the
  // caller runs DeleteKey first, as the printer, driver and processor mirrors do.
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
      ERROR_SUCCESS)
    return;
  for (const RegValue& v : values) {
    if (v.type == REG_DWORD) {
      RegSetValueExW(k, v.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.number), sizeof(DWORD));
      continue;
    }
    // Registry strings are stored with their terminator, and a REG_MULTI_SZ list needs a second
    // null to end it. The text "a\0b" becomes "a\0b\0\0", which is 5 characters or 10 bytes.
    std::u16string data = v.text;
    data.push_back(u'\0');
    if (v.type == REG_MULTI_SZ) data.push_back(u'\0');
    RegSetValueExW(k, v.name, 0, v.type, reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size() * sizeof(WCHAR)));
  }
  RegCloseKey(k);
}

// Removes the key with all its subkeys; a key that is not there is left alone.
void DeleteKey(const std::u16string& path) {
  if (KeyExists(path)) RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
}

// A missing row and an empty value both come back as an empty string, which SpoolerEnter reads as
// "not seeded yet".
std::u16string Meta(sqlite3* db, const char* key) {
  SpoolStmt q(db, "SELECT value FROM meta WHERE key = ?");
  q.Bind(1, Utf16(key));
  return q.Step() ? q.Text(0) : std::u16string();
}
void SetMeta(sqlite3* db, const char* key, const std::u16string& value) {
  SpoolStmt u(db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
  u.Bind(1, Utf16(key)).Bind(2, value).Run();
}

// The monitors, ports and processor of a fresh machine.
void Seed() {
  struct Builtin {
    const char16_t *name, *dll, *kind;
  };
  const Builtin monitors[] = {{u"Local Port", u"localspl.dll", u"local"},
                              {u"Standard TCP/IP Port", u"tcpmon.dll", u"tcp"},
                              {u"USB Monitor", u"usbmon.dll", u"usb"},
                              {u"WSD Port", u"WSDMon.dll", u"wsd"}};
  const std::u16string environment = NativeSpoolerEnvironment();
  WithSpoolDb([&](sqlite3* db) {
    for (const Builtin& m : monitors) {
      // OR IGNORE keeps an existing row as it is, so seeding can be repeated without duplicates or
      // lost changes.
      SpoolStmt ins(db, "INSERT OR IGNORE INTO monitors(name, dll, environment, kind) VALUES(?, ?, ?, ?)");
      ins.Bind(1, m.name).Bind(2, m.dll).Bind(3, environment).Bind(4, m.kind).Run();
    }
    for (const char16_t* port : {u"LPT1:", u"COM1:", u"FILE:"}) {
      SpoolStmt ins(db, "INSERT OR IGNORE INTO ports(name, monitor) VALUES(?, 'Local Port')");
      ins.Bind(1, port).Run();
    }
    SpoolStmt proc(db, "INSERT OR IGNORE INTO processors(name, environment, dll) VALUES('WinPrint', ?, ?)");
    proc.Bind(1, environment).Bind(2, u"winprint.dll").Run();
  });
  // The rows must be in the database first: MirrorMonitor reads each one back and would delete the
  // key if it found none. Without these keys the next start's ReadMirror would remove the monitors
  // again.
  for (const Builtin& m : monitors) MirrorMonitor(m.name);
  MirrorProcessor(u"WinPrint", environment);
}

// At a start: objects whose mirror key was deleted while the spooler was
// away are gone.
void ReadMirror() {
  // Names are collected in one pass and deleted in a second, so no SELECT is still stepping over a
  // table while its rows are removed.
  std::vector<std::u16string> printers, monitors;
  std::vector<std::pair<std::u16string, std::u16string>> drivers, processors;
  WithSpoolDb([&](sqlite3* db) {
    // Connections have a server and are not mirrored by MirrorPrinter. Without this filter each of
    // them would look deleted at the next start.
    SpoolStmt p(db, "SELECT name FROM printers WHERE server = ''");
    while (p.Step()) printers.push_back(p.Text(0));
    SpoolStmt m(db, "SELECT name FROM monitors");
    while (m.Step()) monitors.push_back(m.Text(0));
    SpoolStmt d(db, "SELECT name, environment FROM drivers");
    while (d.Step()) drivers.emplace_back(d.Text(0), d.Text(1));
    SpoolStmt r(db, "SELECT name, environment FROM processors");
    while (r.Step()) processors.emplace_back(r.Text(0), r.Text(1));
  });
  WithSpoolDb([&](sqlite3* db) {
    for (const auto& name : printers) {
      if (KeyExists(PrinterKey(name))) continue;
      SpoolStmt(db, "DELETE FROM printers WHERE name = ?").Bind(1, name).Run();
      // The jobs of a vanished printer keep their rows and only stop counting as queued.
      SpoolStmt(db, "UPDATE jobs SET queued = 0 WHERE printer = ?").Bind(1, name).Run();
    }
    for (const auto& name : monitors) {
      if (KeyExists(MonitorKey(name))) continue;
      SpoolStmt(db, "DELETE FROM monitors WHERE name = ?").Bind(1, name).Run();
      // Ports belong to their monitor, so they go with it.
      SpoolStmt(db, "DELETE FROM ports WHERE monitor = ?").Bind(1, name).Run();
    }
    for (const auto& [name, env] : drivers)
      if (!KeyExists(DriverKey(name, env)))
        SpoolStmt(db, "DELETE FROM drivers WHERE name = ? AND environment = ?").Bind(1, name).Bind(2, env).Run();
    for (const auto& [name, env] : processors)
      if (!KeyExists(ProcessorKey(name, env)))
        SpoolStmt(db, "DELETE FROM processors WHERE name = ? AND environment = ?").Bind(1, name).Bind(2, env).Run();
  });
}

// Serializes the reconciliation in SpoolerEnter among the threads of this process, so two threads
// do not both seed or read the mirror for the same run.
std::mutex g_runLock;
// The spooler run whose state this process last took in (0: none yet).
std::atomic<uint64_t> g_enteredRun{0};

}  // namespace

uint64_t SpoolerRun() { return ServiceRunNumber(kService); }

// Call this before touching spooler state. A non-null call name first gives an injected failure
// the chance to end the call with its own code; LookupSpoolHandle passes null to skip that step.
// On false the last error is already set.
bool SpoolerEnter(const char* call) {
  CallFailure f;
  if (call && CallFails(call, &f)) {
    SetLastError(f.code);
    return false;
  }
  uint64_t run = SpoolerRun();
  // Run number 0 stands for a stopped service, so nothing is read or seeded then.
  if (!run) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return false;
  }
  std::lock_guard<std::mutex> g(g_runLock);
  std::u16string seen, seeded;
  WithSpoolDb([&](sqlite3* db) {
    seen = Meta(db, "run");
    seeded = Meta(db, "seeded");
  });
  // This run was already taken in, by an earlier call or by another process sharing the database.
  // Only this process's shortcut needs updating.
  if (seen == Utf16(std::to_string(run))) {
    g_enteredRun = run;
    return true;
  }
  // Seeding happens once in the life of the database, not once per run. A built-in monitor whose
  // key was deleted therefore stays gone: ReadMirror drops its row and nothing adds it back.
  if (seeded.empty())
    Seed();
  else
    ReadMirror();
  // The run is recorded only after the work above, so a start interrupted before this point is
  // done again by the next call.
  WithSpoolDb([&](sqlite3* db) {
    SetMeta(db, "run", Utf16(std::to_string(run)));
    SetMeta(db, "seeded", u"1");
  });
  // Needs the reconciled rows, since the list of files is built from what is left in the database.
  RefreshHeldFiles();
  g_enteredRun = run;
  return true;
}

// Both settings must be "1", and both default to it, so a machine that sets neither has an
// elevated administrator.
bool UserIsAdministrator() {
  return MachineSetting("UserIsAdmin", "1") == "1" && MachineSetting("Elevated", "1") == "1";
}

// A refusal is journaled under the call's name and leaves ERROR_ACCESS_DENIED as the last error,
// so the caller only has to return its failure value.
bool RequireAdministrator(const char* call, const std::u16string& object) {
  if (UserIsAdministrator()) return true;
  SpoolRefuse(call, object, ERROR_ACCESS_DENIED);
  return false;
}

// Builds one line from the call, the object, the fields as key=value and a nonzero error.
// "DeletePrinter" on "Office" with error 5 gives "DeletePrinter Office error=5"; an empty object
// or error 0 leaves its part out.
void SpoolJournal(const char* call, const std::u16string& object, const JournalFields& fields, DWORD error) {
  std::string text = call;
  if (!object.empty()) text += " " + Utf8(object);
  for (const auto& [k, v] : fields) text += " " + k + "=" + v;
  if (error) text += " error=" + std::to_string(error);
  JournalAdd("spooler", text);
}

// The result is FALSE in every case, so a caller can return it directly. The last error is set
// after the journal entry, so that writing the entry cannot overwrite it.
BOOL SpoolRefuse(const char* call, const std::u16string& object, DWORD error, const JournalFields& fields) {
  SpoolJournal(call, object, fields, error);
  SetLastError(error);
  return FALSE;
}

// Brings the key in line with the row after a change: no row means no key, and a local printer's
// key is rebuilt from nothing.
void MirrorPrinter(const std::u16string& name) {
  PrinterRow row = ReadPrinter(name);
  if (!row.found) {
    DeleteKey(PrinterKey(name));
    return;
  }
  if (!row.server.empty()) return;  // a connection lives with the user
  // Deleting first clears values and subkeys that the list below does not name.
  DeleteKey(PrinterKey(name));
  WriteKey(PrinterKey(name), {{u"Name", REG_SZ, row.name},
                              {u"Printer Driver", REG_SZ, row.driver},
                              {u"Port", REG_SZ, row.port},
                              {u"Print Processor", REG_SZ, row.processor},
                              {u"Datatype", REG_SZ, row.datatype},
                              {u"Attributes", REG_DWORD, {}, row.attributes},
                              {u"Status", REG_DWORD, {}, row.pending ? PRINTER_STATUS_PENDING_DELETION : 0u}});
}

void MirrorDriver(const std::u16string& name, const std::u16string& environment) {
  DriverRow d = ReadDriver(name, environment);
  DeleteKey(DriverKey(name, environment));
  if (!d.found) return;
  // Joins the names with single nulls and drops the last one, because WriteKey adds the
  // terminators. "a.dll" and "b.dll" become "a.dll\0b.dll"; keeping the trailing null would add an
  // empty entry. The null is appended as a one-character string because a literal "\0" would
  // append nothing.
  std::u16string deps;
  for (const auto& f : d.dependents) deps += f + std::u16string(1, u'\0');
  if (!deps.empty()) deps.pop_back();
  WriteKey(DriverKey(d.name, d.environment), {{u"Driver", REG_SZ, d.driverFile},
                                               {u"Data File", REG_SZ, d.dataFile},
                                               {u"Configuration File", REG_SZ, d.configFile},
                                               {u"Help File", REG_SZ, d.helpFile},
                                               {u"Dependent Files", REG_MULTI_SZ, deps},
                                               {u"Monitor", REG_SZ, d.monitor},
                                               {u"Datatype", REG_SZ, d.datatype},
                                               {u"Version", REG_DWORD, {}, d.version}});
}

// The DLL is looked up first, then the old key is removed, and it is written again only if the row
// still exists. After a processor is deleted the same call thus cleans up its key.
void MirrorProcessor(const std::u16string& name, const std::u16string& environment) {
  std::u16string dll;
  bool found = false;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, "SELECT dll FROM processors WHERE name = ? AND environment = ?");
    q.Bind(1, name).Bind(2, environment);
    if ((found = q.Step())) dll = q.Text(0);
  });
  DeleteKey(ProcessorKey(name, environment));
  if (found) WriteKey(ProcessorKey(name, environment), {{u"Driver", REG_SZ, dll}});
}

// Unlike the other mirrors this overwrites the Driver value in place, so subkeys and other values
// below a live monitor's key survive.
void MirrorMonitor(const std::u16string& name) {
  std::u16string dll;
  bool found = false;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, "SELECT dll FROM monitors WHERE name = ?");
    q.Bind(1, name);
    if ((found = q.Step())) dll = q.Text(0);
  });
  if (!found) {
    DeleteKey(MonitorKey(name));
    return;
  }
  WriteKey(MonitorKey(name), {{u"Driver", REG_SZ, dll}});
}

// Rebuilds the whole list from the database instead of adjusting it, so it has to run again after
// a change to monitors, processors, drivers or local printers.
void RefreshHeldFiles() {
  std::vector<std::u16string> held;
  std::vector<std::u16string> usedDrivers;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt m(db, "SELECT dll FROM monitors");
    while (m.Step()) held.push_back(SystemFolder() + u"\\" + m.Text(0));
    SpoolStmt p(db, "SELECT dll, environment FROM processors");
    while (p.Step()) {
      std::u16string env = p.Text(1);
      std::u16string dir = DriverDirectoryFor(env.c_str());
      // The processor folder uses the same last component as the driver folder:
      // "C:\Windows\System32\spool\drivers\x64" yields "x64", so winprint.dll is held under
      // spool\prtprocs\x64.
      held.push_back(SystemFolder() + u"\\spool\\prtprocs\\" + dir.substr(dir.rfind(u'\\') + 1) + u"\\" +
                     p.Text(0));
    }
    // A driver's files are held only while a local printer uses it; an installed driver without a
    // printer contributes nothing.
    SpoolStmt d(db, "SELECT DISTINCT driver FROM printers WHERE server = ''");
    while (d.Step()) usedDrivers.push_back(d.Text(0));
  });
  // A driver installed for several environments has a row for each, and the files of all of them
  // are held.
  for (const auto& name : usedDrivers)
    for (const DriverRow& d : ReadDrivers({}))
      if (SameText(d.name, name))
        for (const auto& f : d.Files()) held.push_back(DriverVersionFolder(d.environment) + u"\\" + f);
  SetServiceHeldFiles(kService, held);
}

std::u16string SystemFolder() { return MachineFolder(CSIDL_SYSTEM); }

// True for regular files only, so a folder gives false. A path that cannot be converted or
// examined counts as not existing; the error code overload keeps the check from throwing.
bool WindowsFileExists(const std::u16string& path) {
  std::string linux;
  DWORD error = 0;
  if (!ToLinuxPath(path, &linux, &error)) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(linux, ec);
}

// Copies a file within the machine and creates the target's folders on the way. Failures of the
// copy itself set ERROR_DISK_FULL or ERROR_CANTWRITE.
bool CopyMachineFile(const std::u16string& from, const std::u16string& to) {
  std::string src, dst;
  DWORD error = 0;
  if (!ToLinuxPath(from, &src, &error)) return false;
  std::u16string folder = to.substr(0, to.rfind(u'\\'));
  // Create the folders one by one so that existing ones keep their case.
  for (size_t pos = 3; pos != std::u16string::npos;) {
    // Position 3 is just behind "C:\", so the first round finds the end of "C:\Windows", the next
    // that of "C:\Windows\System32". When no backslash is left, the whole folder is created and
    // the loop ends.
    pos = folder.find(u'\\', pos + 1);
    std::string part;
    if (!ToLinuxPath(folder.substr(0, pos), &part, &error)) return false;
    std::error_code ec;
    std::filesystem::create_directory(part, ec);
  }
  if (!ToLinuxPath(to, &dst, &error)) return false;
  std::error_code ec;
  // Source and target are the same file, so there is nothing to copy. An error here, such as a
  // target that does not exist yet, does not matter because copy_file sets ec anew.
  if (std::filesystem::equivalent(src, dst, ec)) return true;
  // The copy goes beside the target and is renamed over it: readers never see a half-written file,
  // and an image already loaded keeps its old contents. The same folder keeps both names on one
  // file system, which rename needs.
  std::string temp = dst + ".installing";
  std::filesystem::copy_file(src, temp, std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec) std::filesystem::rename(temp, dst, ec);
  if (!ec) return true;
  std::error_code ignored;
  std::filesystem::remove(temp, ignored);
  SetLastError(ec.value() == ENOSPC ? ERROR_DISK_FULL : ERROR_CANTWRITE);
  return false;
}

std::u16string FileNameOf(const std::u16string& path) {
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

bool SameText(const std::u16string& a, const std::u16string& b) { return NameEquals(a, b); }

// Resolves a handle for the current run only. A handle from run 3 is refused with
// ERROR_INVALID_HANDLE once the service is in run 4, even though the object still exists in this
// process.
std::shared_ptr<PrinterHandle> LookupSpoolHandle(HANDLE h) {
  auto p = std::dynamic_pointer_cast<PrinterHandle>(LookupHandle(h));
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  uint64_t run = SpoolerRun();
  if (!run) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return nullptr;
  }
  // The run this process last took the spooler's state in for is still the
  // current one, and the handle belongs to it: there is nothing to enter.
  if (p->run == run && g_enteredRun == run) return p;
  // Takes in a new run before the handle is judged, so a stale handle still brings this process up
  // to date.
  if (!SpoolerEnter(nullptr)) return nullptr;
  if (p->run != run) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return p;
}

// Printer calls use this stricter lookup, which turns away handles with xcv set.
std::shared_ptr<PrinterHandle> LookupPrinter(HANDLE h) {
  auto p = LookupSpoolHandle(h);
  if (p && p->xcv) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return p;
}

}  // namespace plat

namespace plat {
namespace {
// Kept per thread, so one thread reverting does not change what another runs as.
thread_local bool t_runsAsSpooler = false;
}  // namespace
bool ThreadRunsAsSpooler() { return t_runsAsSpooler; }
void SetThreadRunsAsSpooler(bool spooler) { t_runsAsSpooler = spooler; }
}  // namespace plat

// Until the client is impersonated again the thread runs as the spooler's
// own account.
VX_EXTERN_C HANDLE WINAPI RevertToPrinterSelf(void) {
  plat::JournalAdd("spooler", "RevertToPrinterSelf");
  // Only its address is used, as a non-null token. ImpersonatePrinterClient tests the token
  // against null and nothing more.
  static int token;
  plat::SetThreadRunsAsSpooler(true);
  return &token;
}

VX_EXTERN_C BOOL WINAPI ImpersonatePrinterClient(HANDLE hToken) {
  plat::JournalAdd("spooler", "ImpersonatePrinterClient");
  if (!hToken) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  plat::SetThreadRunsAsSpooler(false);
  return TRUE;
}
