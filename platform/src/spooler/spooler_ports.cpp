// Port monitors and their ports. Each monitor fills its own ports' records;
// the standard TCP/IP monitor and package monitors answer XcvDataW commands.
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/spooler.h>
#include <tcpxcv.h>
#include <winspool.h>

#include <cstring>

#include "spooler_db.h"

namespace plat {
namespace {

// The kind decides how a monitor behaves: PackPort picks the port's details by it, and XcvDataW
// the function that answers a command.
struct MonitorRow {
  std::u16string name, dll, kind;
};

std::vector<MonitorRow> ReadMonitors() {
  std::vector<MonitorRow> rows;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, "SELECT name, dll, kind FROM monitors ORDER BY rowid");
    while (q.Step()) rows.push_back({q.Text(0), q.Text(1), q.Text(2)});
  });
  return rows;
}

// Reads the monitors afresh on each call and compares names with SameText. An unknown monitor
// gives an empty kind, which MonitorExists takes to mean that there is none, so every stored
// monitor needs a kind.
std::u16string KindOf(const std::u16string& monitor) {
  for (const MonitorRow& m : ReadMonitors())
    if (SameText(m.name, monitor)) return m.kind;
  return {};
}

// A null pointer becomes an empty text, so callers have one case to test.
std::u16string Str(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }

// A fixed-size text field of a record, up to its first terminator.
std::u16string Field(const WCHAR* text, size_t units) {
  size_t n = 0;
  while (n < units && text[n]) ++n;
  return std::u16string(text, n);
}

struct PortRecord {
  std::u16string name, monitor;
};

// Ports come grouped by monitor, in the order the rows were added. The inner join leaves out a
// port whose monitor has no row.
std::vector<PortRecord> PortsOfMonitors() {
  std::vector<PortRecord> ports;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db,
                "SELECT ports.name, monitors.name FROM ports JOIN monitors ON ports.monitor = monitors.name"
                " ORDER BY monitors.rowid, ports.rowid");
    while (q.Step()) ports.push_back({q.Text(0), q.Text(1)});
  });
  return ports;
}

// Only printers without a server name count; one that names a server does not keep a port here
// busy.
bool PortInUse(const std::u16string& port) {
  for (const PrinterRow& p : ReadPrinters())
    if (p.server.empty() && SameText(p.port, port)) return true;
  return false;
}

// What each monitor puts into its ports' PORT_INFO_2W.
void PackPort(const PortRecord& port, const std::u16string& kind, DWORD level, BYTE* record, Packer& pack) {
  // Level 1 carries the name alone, so the kind matters only for level 2.
  if (level == 1) {
    reinterpret_cast<PORT_INFO_1W*>(record)->pName = pack.Text(port.name);
    return;
  }
  auto* pi = reinterpret_cast<PORT_INFO_2W*>(record);
  pi->pPortName = pack.Text(port.name);
  // Ports of this kind report fixed texts in place of the monitor's stored name.
  if (kind == u"tcp") {
    pi->pMonitorName = pack.Text(u"TCPMON.DLL");
    pi->pDescription = pack.Text(u"Standard TCP/IP Port");
    pi->fPortType = PORT_TYPE_WRITE;
  } else if (kind == u"usb") {
    pi->pMonitorName = pack.Text(port.monitor);
    pi->pDescription = pack.Text(u"Virtual printer port for USB");
    pi->fPortType = PORT_TYPE_WRITE | PORT_TYPE_READ;
  } else {
    pi->pMonitorName = pack.Text(port.monitor);
    pi->pDescription = pack.Text(port.monitor);
    // All remaining kinds can write, but only a local port can also be read; a package monitor's
    // port is write only.
    pi->fPortType = PORT_TYPE_WRITE | (kind == u"local" ? PORT_TYPE_READ : 0);
  }
  pi->Reserved = 0;
}

// Keeps the call with its status, refused ones included, for MonitorCalls to read back. Null data
// is stored as 0 bytes whatever length the caller gave.
void RecordCall(const std::u16string& monitor, const std::u16string& command, const BYTE* data, DWORD bytes,
                DWORD status) {
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt ins(db, "INSERT INTO monitor_calls(monitor, command, bytes, status) VALUES(?, ?, ?, ?)");
    ins.Bind(1, monitor).Bind(2, command).BindBlob(3, data, data ? bytes : 0).Bind(4, (int64_t)status).Run();
  });
}

// Looks for a name that SetPackageMonitorModel stored as taken. NOCASE folds only the ASCII
// letters, so other letters must match exactly.
bool NameTakenByModel(const std::u16string& monitor, const std::u16string& name) {
  bool taken = false;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, "SELECT 1 FROM monitor_models WHERE monitor = ? AND taken = ? COLLATE NOCASE");
    taken = q.Bind(1, monitor).Bind(2, name).Step();
  });
  return taken;
}

// The status is written only when the model has a row for the command, so the caller must set a
// starting value.
bool ModelStatus(const std::u16string& monitor, const std::u16string& command, DWORD* status) {
  bool found = false;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, "SELECT status FROM monitor_models WHERE monitor = ? AND command = ?");
    if ((found = q.Bind(1, monitor).Bind(2, command).Step())) *status = (DWORD)q.Int(0);
  });
  return found;
}

// The model's status for a port the command's data names; 0 when none.
DWORD PortModelStatus(const std::u16string& monitor, const std::u16string& command, const BYTE* in, DWORD cb) {
  std::u16string port;
  if (!in) return 0;
  // These two commands carry the bare port name, so all of the data is the field: 20 bytes are at
  // most 10 units. Other commands are taken to begin with a 64-unit name, which needs 128 bytes;
  // shorter data names no port and gives 0.
  if (command == u"AddPort" || command == u"DeletePort")
    port = Field(reinterpret_cast<const WCHAR*>(in), cb / sizeof(WCHAR));
  else if (cb >= 128)
    port = Field(reinterpret_cast<const WCHAR*>(in), 64);
  if (port.empty()) return 0;
  DWORD status = 0;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, "SELECT status FROM monitor_port_models WHERE monitor = ? AND port = ?");
    if (q.Bind(1, monitor).Bind(2, port).Step()) status = (DWORD)q.Int(0);
  });
  return status;
}

// Fills in only the name and the monitor. StandardCommand writes the port's settings afterwards
// with an update. Returns false when the insert fails.
bool InsertPort(const std::u16string& name, const std::u16string& monitor) {
  bool ok = false;
  WithSpoolDb([&](sqlite3* db) {
    ok = SpoolStmt(db, "INSERT INTO ports(name, monitor) VALUES(?, ?)").Bind(1, name).Bind(2, monitor).Run();
  });
  return ok;
}

// The standard TCP/IP monitor's answer to a command; journal fields it adds.
DWORD StandardCommand(const std::u16string& command, const BYTE* in, DWORD cb, JournalFields* fields) {
  if (command == u"AddPort" || command == u"ConfigurePort") {
    // The size must match the record exactly, and the version is checked after the copy. Copying
    // also avoids reading the record through a byte pointer that may not be aligned for it.
    if (!in || cb != sizeof(PORT_DATA_1)) return ERROR_INVALID_PARAMETER;
    PORT_DATA_1 d;
    memcpy(&d, in, sizeof d);
    if (d.dwVersion != 1) return ERROR_INVALID_PARAMETER;
    std::u16string name = Field(d.sztPortName, 64);
    std::u16string community = Field(d.sztSNMPCommunity, 33);
    // Added before the name and existence checks, so the journal also describes a port that is
    // refused below. Only the length of the community is noted: "public" appears as "6 chars".
    fields->insert(fields->end(), {{"port", Utf8(name)},
                                   {"host", Utf8(Field(d.sztHostAddress, 49))},
                                   {"protocol", std::to_string(d.dwProtocol)},
                                   {"number", std::to_string(d.dwPortNumber)},
                                   {"snmp", std::to_string(d.dwSNMPEnabled)},
                                   {"community", std::to_string(community.size()) + " chars"}});
    if (name.empty()) return ERROR_INVALID_PARAMETER;
    bool exists = PortExists(name);
    // The two commands share their checks and their update but need opposite things: AddPort a
    // name not yet used, ConfigurePort one that exists.
    if (command == u"AddPort" && exists) return ERROR_ALREADY_EXISTS;
    if (command == u"ConfigurePort" && !exists) return ERROR_UNKNOWN_PORT;
    // The row must be made before the shared update below, which changes existing rows only.
    if (command == u"AddPort" && !InsertPort(name, u"Standard TCP/IP Port")) return ERROR_CANTWRITE;
    WithSpoolDb([&](sqlite3* db) {
      SpoolStmt u(db,
                  "UPDATE ports SET host = ?, ip = ?, queue = ?, community = ?, protocol = ?, port_number = ?,"
                  " snmp = ?, snmp_index = ? WHERE name = ?");
      u.Bind(1, Field(d.sztHostAddress, 49)).Bind(2, Field(d.sztIPAddress, 16)).Bind(3, Field(d.sztQueue, 33));
      u.Bind(4, community).Bind(5, (int64_t)d.dwProtocol).Bind(6, (int64_t)d.dwPortNumber);
      u.Bind(7, (int64_t)d.dwSNMPEnabled).Bind(8, (int64_t)d.dwSNMPDevIndex).Bind(9, name).Run();
    });
    return ERROR_SUCCESS;
  }
  if (command == u"DeletePort") {
    if (!in || cb != sizeof(DELETE_PORT_DATA_1)) return ERROR_INVALID_PARAMETER;
    DELETE_PORT_DATA_1 d;
    memcpy(&d, in, sizeof d);
    if (d.dwVersion != 1) return ERROR_INVALID_PARAMETER;
    std::u16string name = Field(d.psztPortName, 64);
    fields->push_back({"port", Utf8(name)});
    // An unknown port has no monitor and so no kind, which means it is refused in the same way as
    // a port that belongs to another kind of monitor.
    if (KindOf(PortOf(name).monitor) != u"tcp") return ERROR_UNKNOWN_PORT;
    // The port stays while a local printer still prints to it.
    if (PortInUse(name)) return ERROR_BUSY;
    WithSpoolDb([&](sqlite3* db) { SpoolStmt(db, "DELETE FROM ports WHERE name = ?").Bind(1, name).Run(); });
    return ERROR_SUCCESS;
  }
  return ERROR_NOT_SUPPORTED;
}

// A package monitor's answer: what the test's model says, else its own
// default ("AddPort" makes the port its data names; records are kept).
DWORD PackageCommand(const std::u16string& monitor, const std::u16string& command, const BYTE* in, DWORD cb,
                     JournalFields* fields) {
  // Noted before anything can return, so each call's journal entry has the length of its data.
  fields->push_back({"bytes", std::to_string(in ? cb : 0)});
  DWORD status = 0;
  // Only a nonzero status ends the call here. A model status of 0 falls through, so that an
  // AddPort still makes its port.
  if (ModelStatus(monitor, command, &status) && status) return status;
  if (DWORD portStatus = PortModelStatus(monitor, command, in, cb)) return portStatus;
  if (command == u"AddPort") {
    if (!in || cb < sizeof(WCHAR)) return ERROR_INVALID_PARAMETER;
    std::u16string name = Field(reinterpret_cast<const WCHAR*>(in), cb / sizeof(WCHAR));
    if (name.empty()) return ERROR_INVALID_PARAMETER;
    // Names the model lists as taken are refused like real ports, though they have no row in
    // ports.
    if (PortExists(name) || NameTakenByModel(monitor, name)) return ERROR_ALREADY_EXISTS;
    return InsertPort(name, monitor) ? ERROR_SUCCESS : ERROR_CANTWRITE;
  }
  if (command == u"ConfigurePort" || command == u"SetConfigExData") {
    // 64 units of 2 bytes make the 128 required. Longer data is accepted and stored whole.
    if (!in || cb < 128) return ERROR_INVALID_PARAMETER;
    // Both records begin with the port's name, 64 UTF-16 units.
    std::u16string name = Field(reinterpret_cast<const WCHAR*>(in), 64);
    if (!PortExists(name)) return ERROR_UNKNOWN_PORT;
    // A column name cannot be bound as a parameter, so it is one of two fixed words placed in the
    // statement; the data and the port name are bound.
    const char* column = command == u"ConfigurePort" ? "configure" : "config_ex";
    WithSpoolDb([&](sqlite3* db) {
      SpoolStmt u(db, (std::string("UPDATE ports SET ") + column + " = ? WHERE name = ?").c_str());
      u.BindBlob(1, in, cb).Bind(2, name).Run();
    });
    return ERROR_SUCCESS;
  }
  // Always 0 at this point, because nonzero statuses returned above. A command with no default of
  // its own therefore succeeds.
  return status;
}

}  // namespace

// Looks across all monitors, so AddPort cannot reuse a name that another monitor's port already
// has.
bool PortExists(const std::u16string& port) {
  bool found = false;
  WithSpoolDb([&](sqlite3* db) {
    found = SpoolStmt(db, "SELECT 1 FROM ports WHERE name = ?").Bind(1, port).Step();
  });
  return found;
}

bool MonitorExists(const std::u16string& monitor) { return !KindOf(monitor).empty(); }

// An unknown port gives a state with its default values; found is set only once a row has been
// read.
PortState PortOf(const std::u16string& port) {
  PortState s;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db,
                "SELECT monitor, host, ip, queue, community, protocol, port_number, snmp, snmp_index, configure,"
                " config_ex FROM ports WHERE name = ?");
    if (!q.Bind(1, port).Step()) return;
    s.found = true;
    s.monitor = q.Text(0);
    s.host = q.Text(1);
    s.ipAddress = q.Text(2);
    s.queue = q.Text(3);
    s.community = q.Text(4);
    s.protocol = (DWORD)q.Int(5);
    s.portNumber = (DWORD)q.Int(6);
    s.snmpEnabled = (DWORD)q.Int(7);
    s.snmpDevIndex = (DWORD)q.Int(8);
    // Blobs arrive as strings and are copied into the state's own byte containers.
    std::string a = q.Blob(9), b = q.Blob(10);
    s.configurePort.assign(a.begin(), a.end());
    s.configEx.assign(b.begin(), b.end());
  });
  return s;
}

// Replaces the whole model of the monitor: both tables are emptied first, so an empty model
// removes every earlier answer.
void SetPackageMonitorModel(const std::u16string& monitor, const PackageMonitorModel& model) {
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt(db, "DELETE FROM monitor_models WHERE monitor = ?").Bind(1, monitor).Run();
    SpoolStmt(db, "DELETE FROM monitor_port_models WHERE monitor = ?").Bind(1, monitor).Run();
    for (const auto& [port, status] : model.statusByPort)
      SpoolStmt(db, "INSERT INTO monitor_port_models(monitor, port, status) VALUES(?, ?, ?)")
          .Bind(1, monitor).Bind(2, port).Bind(3, (int64_t)status).Run();
    // Taken names and command statuses share one table but never a row: a row fills either taken,
    // or command and status.
    for (const auto& name : model.takenNames)
      SpoolStmt(db, "INSERT INTO monitor_models(monitor, taken) VALUES(?, ?)").Bind(1, monitor).Bind(2, name).Run();
    for (const auto& [command, status] : model.statusByCommand)
      SpoolStmt(db, "INSERT INTO monitor_models(monitor, command, status) VALUES(?, ?, ?)")
          .Bind(1, monitor).Bind(2, command).Bind(3, (int64_t)status).Run();
  });
}

// Returns the calls that RecordCall kept, in seq order, each with its data and the status it was
// answered with.
std::vector<MonitorCall> MonitorCalls(const std::u16string& monitor) {
  std::vector<MonitorCall> calls;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, "SELECT command, bytes, status FROM monitor_calls WHERE monitor = ? ORDER BY seq");
    q.Bind(1, monitor);
    while (q.Step()) {
      MonitorCall c;
      c.command = q.Text(0);
      std::string b = q.Blob(1);
      c.bytes.assign(b.begin(), b.end());
      c.status = (DWORD)q.Int(2);
      calls.push_back(std::move(c));
    }
  });
  return calls;
}

}  // namespace plat

using namespace plat;

VX_EXTERN_C BOOL WINAPI EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                                   LPDWORD pcReturned) {
  if (pcReturned) *pcReturned = 0;
  if (!SpoolerEnter("EnumPortsW")) return FALSE;
  // A null or empty server name is accepted; any other is refused.
  if (pName && *pName) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (Level != 1 && Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  std::vector<PortRecord> ports = PortsOfMonitors();
  std::vector<std::u16string> kinds;
  // Kinds are looked up before the copy, one for each port in the same order, so index i fits both
  // lists and the packing needs no database read.
  for (const PortRecord& p : ports) kinds.push_back(KindOf(p.monitor));
  // On failure the returned count stays 0, as it was set at the start.
  if (!CopyOutRecords(
          ports.size(), Level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W),
          [&](size_t i, BYTE* record, Packer& pack) { PackPort(ports[i], kinds[i], Level, record, pack); }, pPorts,
          cbBuf, pcbNeeded))
    return FALSE;
  if (pcReturned) *pcReturned = (DWORD)ports.size();
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI AddMonitorW(LPWSTR pName, DWORD Level, LPBYTE pMonitors) {
  if (!SpoolerEnter("AddMonitorW")) return FALSE;
  if (pName && *pName) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  auto* mi = reinterpret_cast<MONITOR_INFO_2W*>(pMonitors);
  // A null record gives an empty name, so the refusal below can still be reported with one.
  std::u16string name = mi ? Str(mi->pName) : std::u16string();
  if (!mi || name.empty() || !mi->pDLLName || !*mi->pDLLName)
    return SpoolRefuse("AddMonitor", name, ERROR_INVALID_PARAMETER);
  if (!RequireAdministrator("AddMonitor", name)) return FALSE;
  std::u16string env = EnvironmentOf(mi->pEnvironment);
  // Only the file name is kept from a path, and the file is then looked for in the system folder.
  // Nothing is copied, so the caller must have put it there before this call.
  std::u16string dll = FileNameOf(mi->pDLLName);
  JournalFields fields = {{"dll", Utf8(dll)}};
  // An environment without a driver directory is treated as invalid.
  if (DriverDirectoryFor(env.c_str()).empty()) return SpoolRefuse("AddMonitor", name, ERROR_INVALID_ENVIRONMENT, fields);
  if (MonitorExists(name)) return SpoolRefuse("AddMonitor", name, ERROR_PRINT_MONITOR_ALREADY_INSTALLED, fields);
  if (!WindowsFileExists(SystemFolder() + u"\\" + dll)) return SpoolRefuse("AddMonitor", name, ERROR_MOD_NOT_FOUND, fields);
  // Every monitor added here is of the package kind, which sends its XcvDataW commands to
  // PackageCommand.
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt(db, "INSERT INTO monitors(name, dll, environment, kind) VALUES(?, ?, ?, 'package')")
        .Bind(1, name).Bind(2, dll).Bind(3, env).Run();
  });
  // The mirror and the held files are brought up to date only after the row is in the database;
  // DeleteMonitorW keeps the same order after its deletes.
  MirrorMonitor(name);
  RefreshHeldFiles();
  SpoolJournal("AddMonitor", name, fields);
  return TRUE;
}

// The second argument is ignored. All refusals come before the first delete, so a refused call
// leaves the monitor and its ports as they were.
VX_EXTERN_C BOOL WINAPI DeleteMonitorW(LPWSTR pName, LPWSTR, LPWSTR pMonitorName) {
  if (!SpoolerEnter("DeleteMonitorW")) return FALSE;
  std::u16string name = Str(pMonitorName);
  if (pName && *pName) return SpoolRefuse("DeleteMonitor", name, ERROR_INVALID_NAME);
  if (!RequireAdministrator("DeleteMonitor", name)) return FALSE;
  if (!MonitorExists(name)) return SpoolRefuse("DeleteMonitor", name, ERROR_UNKNOWN_PRINT_MONITOR);
  // One port with a local printer on it is enough to refuse. Unused ports do not stand in the way
  // and are deleted with the monitor.
  for (const PortRecord& port : PortsOfMonitors())
    if (SameText(port.monitor, name) && PortInUse(port.name))
      return SpoolRefuse("DeleteMonitor", name, ERROR_PRINT_MONITOR_IN_USE, {{"port", Utf8(port.name)}});
  // A driver that names this monitor also keeps it, even when no port is in use.
  for (const DriverRow& d : ReadDrivers({}))
    if (SameText(d.monitor, name))
      return SpoolRefuse("DeleteMonitor", name, ERROR_PRINT_MONITOR_IN_USE, {{"driver", Utf8(d.name)}});
  WithSpoolDb([&](sqlite3* db) {
    // Ports go with their monitor. Any left behind would drop out of PortsOfMonitors while
    // PortExists still found their names taken.
    SpoolStmt(db, "DELETE FROM ports WHERE monitor = ?").Bind(1, name).Run();
    SpoolStmt(db, "DELETE FROM monitors WHERE name = ?").Bind(1, name).Run();
  });
  MirrorMonitor(name);
  RefreshHeldFiles();
  SpoolJournal("DeleteMonitor", name);
  return TRUE;
}

// There are two results: the return value says whether the command reached the monitor, and
// pdwStatus holds the monitor's answer. Callers must check both.
VX_EXTERN_C BOOL WINAPI XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData,
                                 PBYTE, DWORD, PDWORD pcbOutputNeeded, PDWORD pdwStatus) {
  auto h = LookupSpoolHandle(hXcv);
  if (!h) return FALSE;
  if (!h->xcv || !pszDataName || !pdwStatus) {
    // A handle of the wrong sort is reported first, even when a pointer is missing too.
    SetLastError(h->xcv ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  CallFailure failure;
  // A failure asked for by a test stops the call before the access check, so nothing is recorded
  // or journalled for it here.
  if (CallFails("XcvDataW", &failure)) {
    SetLastError(failure.code);
    return FALSE;
  }
  std::u16string command = pszDataName;
  // Every command needs administer access on the handle, including those the monitor would not
  // support.
  if (!(h->access & SERVER_ACCESS_ADMINISTER))
    return SpoolRefuse("XcvData", h->printer, ERROR_ACCESS_DENIED, {{"command", Utf8(command)}});
  // Nothing is written to the output buffer, so the size needed is 0.
  if (pcbOutputNeeded) *pcbOutputNeeded = 0;
  std::u16string kind = KindOf(h->printer);
  JournalFields fields = {{"command", Utf8(command)}};
  DWORD status = kind == u"tcp"       ? StandardCommand(command, pInputData, cbInputData, &fields)
                 : kind == u"package" ? PackageCommand(h->printer, command, pInputData, cbInputData, &fields)
                                      : ERROR_NOT_SUPPORTED;
  // Recorded with its status whether the command succeeded or not. Other kinds leave only the
  // journal entry.
  if (kind == u"package") RecordCall(h->printer, command, pInputData, cbInputData, status);
  *pdwStatus = status;
  fields.push_back({"status", std::to_string(status)});
  SpoolJournal("XcvData", h->printer, fields);
  // TRUE even when the status is an error: an AddPort for an existing name returns TRUE with
  // ERROR_ALREADY_EXISTS in pdwStatus.
  return TRUE;
}
