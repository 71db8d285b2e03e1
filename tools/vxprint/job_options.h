// The print tool's command line: the job's settings as options, the page
// images and the output file, and how they become the job's devmode.
#pragma once

#include <devmode.h>

#include <string>
#include <vector>

namespace vxprint {

constexpr const char* kDefaultDriver = "VX ZX5531B7 Series";

struct JobOptions {
  std::string driver = kDefaultDriver;
  SHORT paper = DMPAPER_A4;
  SHORT orientation = DMORIENT_PORTRAIT;
  SHORT copies = 1;
  bool collate = false;
  bool reverse = false;
  SHORT duplex = DMDUP_SIMPLEX;  // dmDuplex: 1 none, 2 long edge, 3 short edge
  SHORT quality = 600;
  SHORT nup = 1;
  std::vector<std::pair<std::string, std::string>> fields;  // --set Field=Value, in order
  std::string devmodeFile;          // --devmode: the job's devmode as a settings sheet returned it
  std::vector<std::string> given;   // the job options given, by name ("--copies"), for --devmode
  std::vector<std::string> pages;
  std::string output;
  bool uiEvents = false;  // --ui-events: the UI DLL's document events, as an application's GDI raises them
  bool help = false;
};

// Reads the arguments after the program name. False with a message naming
// the offending argument when one is unknown, lacks its value or has a value
// out of its range.
bool ParseJobOptions(const std::vector<std::string>& args, JobOptions& options, std::string& error);

// The job's devmode: the driver's defaults (or the --devmode file's devmode,
// which must be a whole devmode of this driver) with the options applied,
// private fields through the named field table. False with a message when a field is
// unknown or its value does not fit the field.
bool BuildJobDevmode(const JobOptions& options, DriverDevmode& devmode, std::string& error);

// The command line's help text.
const char* UsageText();

}  // namespace vxprint
