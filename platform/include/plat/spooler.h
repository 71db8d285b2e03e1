// The simulated print spooler's test interface: set up printers and drivers,
// install driver files into the printer-driver folder, read what jobs wrote
// and make the spooler fail.
#pragma once

#include <win/base.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Installs the driver `driverName` (its graphics DLL file name `driverFile`,
// placed in the version folder "3") when it is not there yet, and makes the
// printer. False when the printer exists already.
bool CreateTestPrinter(const std::u16string& printerName, const std::u16string& driverName,
                       const std::u16string& port = u"USB001", const std::u16string& driverFile = u"ZX5531B7dr.dll");
// The printer's stored devmode (what DocumentPropertiesW answers with).
bool SetPrinterDevmode(const std::u16string& printerName, const void* devmode, size_t bytes);

// The Linux folder behind "C:\Windows\System32\spool\drivers\x64\3" (created).
std::string PrinterDriverVersionFolder();
// Copies a built file into that folder under its Windows name.
bool InstallDriverFile(const std::string& builtFile, const std::u16string& windowsName);

struct SpoolJob {
  DWORD id = 0;
  std::u16string printer;
  std::u16string document;
  int state = 0;  // 0 printing, 1 ended, 2 aborted
  std::vector<uint8_t> bytes;
};
std::vector<SpoolJob> SpoolJobs(const std::u16string& printerName = {});
std::vector<uint8_t> SpoolJobBytes(DWORD jobId);

// The next `count` WritePrinter calls fail with ERROR_WRITE_FAULT, taking
// nothing (0: no more failures). A shorthand for plat::FailCall of
// "WritePrinter", which can also keep a number of bytes before it fails
// (CallFailure::bytesTaken) or, with code 0, make the call a short write that
// succeeds.
void SpoolerFailWrites(int count);

}  // namespace plat
