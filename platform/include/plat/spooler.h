// The simulated print spooler's test interface: set up printers and drivers,
// install driver files into the printer-driver folder, read what jobs wrote
// and make the spooler fail.
#pragma once

#include <win/base.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// Installs the driver `driverName` (its graphics DLL file name `driverFile`,
// placed in the version folder "3"; an empty stand-in file when there is none
// yet) when it is not there yet, makes the port when it is missing (see
// AddTestPort) and makes the printer. False when the printer exists already.
bool CreateTestPrinter(const std::u16string& printerName, const std::u16string& driverName,
                       const std::u16string& port = u"USB001", const std::u16string& driverFile = u"ZX5531B7dr.dll");
// Makes a port of a monitor when it is missing. Without a monitor the name
// chooses: "USB..." the USB monitor, "WSD..." the WSD monitor, "IP_..." and
// names with a dot the standard TCP/IP monitor, anything else a local port.
bool AddTestPort(const std::u16string& port, const std::u16string& monitor = {});
// Takes a port away from its monitor (false when there is none such).
bool RemoveTestPort(const std::u16string& port);

// Makes a printer for a device as Plug and Play does: named after the model
// ("<model> (Copy n)" when taken), on `port`, with `driverName`, which is
// added from the driver store when it is not installed yet. False with the
// last error set when it cannot.
bool PnpAddPrinterQueue(const std::u16string& modelName, const std::u16string& driverName, const std::u16string& port);

// A print server's shared printer "\\server\share" known to this user:
// listed with PRINTER_ENUM_CONNECTIONS only.
bool AddPrinterConnection(const std::u16string& server, const std::u16string& share,
                          const std::u16string& driverName);
// The user may no longer open the printer for administration.
void DenyPrinterAdministration(const std::u16string& printerName, bool deny = true);

// While a printer's queue is held, ended jobs stay in it; releasing the hold
// lets every ended job go (and a printer waiting for deletion with them).
void HoldPrintQueue(const std::u16string& printerName, bool hold);
// Puts an ended job with the given devmode into the printer's queue, where it
// stays until HoldPrintQueue(printer, false). The job's id, 0 when it fails.
DWORD QueueTestJob(const std::u16string& printerName, const std::u16string& document, const void* devmode,
                   size_t bytes);

// A package port monitor's behaviour towards XcvDataW: port names it counts
// as taken, a status per command that replaces its own answer, and a status
// for every command whose data names a given port (its "AddPort" name, the
// name that begins its "ConfigurePort" and "SetConfigExData" records).
struct PackageMonitorModel {
  std::vector<std::u16string> takenNames;
  std::vector<std::pair<std::u16string, DWORD>> statusByCommand;
  std::vector<std::pair<std::u16string, DWORD>> statusByPort = {};
};
void SetPackageMonitorModel(const std::u16string& monitor, const PackageMonitorModel& model);
struct MonitorCall {
  std::u16string command;
  std::vector<uint8_t> bytes;
  DWORD status = 0;
};
// Every XcvDataW command a monitor was sent, in order, with its bytes.
std::vector<MonitorCall> MonitorCalls(const std::u16string& monitor);
// What the stand-in keeps of a port (the SNMP community is never journalled).
struct PortState {
  bool found = false;
  std::u16string monitor, host, ipAddress, queue, community;
  DWORD protocol = 0, portNumber = 0, snmpEnabled = 0, snmpDevIndex = 0;
  // The last "ConfigurePort" and "SetConfigExData" records a package monitor was given.
  std::vector<uint8_t> configurePort, configEx;
};
PortState PortOf(const std::u16string& port);

// The printer's stored devmode (what DocumentPropertiesW answers with).
bool SetPrinterDevmode(const std::u16string& printerName, const void* devmode, size_t bytes);

// The Linux folder behind "spool\drivers\x64\3" of the system folder (created).
std::string PrinterDriverVersionFolder();
// Copies a built file into that folder under its Windows name.
bool InstallDriverFile(const std::string& builtFile, const std::u16string& windowsName);

struct SpoolJob {
  DWORD id = 0;
  std::u16string printer;
  std::u16string document;
  int state = 0;  // 0 printing, 1 ended, 2 aborted
  bool queued = false;  // still listed by EnumJobsW
  std::vector<uint8_t> bytes;
};
std::vector<SpoolJob> SpoolJobs(const std::u16string& printerName = {});
std::vector<uint8_t> SpoolJobBytes(DWORD jobId);
// The same bytes chunk by chunk, in order, without holding the whole job:
// `chunk` gets each piece; false from it stops the reading. False when the
// spooler cannot be read or `chunk` stopped it.
bool ReadSpoolJobBytes(DWORD jobId, const std::function<bool(const uint8_t* data, size_t length)>& chunk);

// The next `count` WritePrinter calls fail with ERROR_WRITE_FAULT, taking
// nothing (0: no more failures). A shorthand for plat::FailCall of
// "WritePrinter", which can also keep a number of bytes before it fails
// (CallFailure::bytesTaken) or, with code 0, make the call a short write that
// succeeds.
void SpoolerFailWrites(int count);

}  // namespace plat
