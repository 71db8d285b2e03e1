// A machine snapshot for tests: what an installation or removal changed, as
// sorted lines of text that a test compares with a baseline taken before.
//
// Lines: registry keys and values (64- and 32-bit views, raw bytes in hex),
// printers, drivers (DRIVER_INFO_3 fields), ports with their monitor and
// configuration, the default printer, devices (hardware ids, config flags),
// services (state, start type), the running programs (image, command line,
// show command; the program taking the snapshot left out), the INF store,
// the files of every drive present (attributes, sizes) and, for each link
// file, its target, arguments, description, show command, working folder
// and icon. An SNMP community is recorded by its length only. No line holds
// a process id, a handle, a time or the machine root's own path.
#pragma once

#include <string>
#include <vector>

namespace plat::testing {

struct MachineSnapshot {
  std::vector<std::string> lines;  // sorted
};

// The state of the test's machine now. `skipFilesUnder`: Windows-path
// prefixes ("C:\Temp\") whose files are left out (letter case ignored).
MachineSnapshot TakeSnapshot(const std::vector<std::string>& skipFilesUnder = {});

// "+ line" for each line only in `now`, "- line" for each only in `base`,
// in sorted order.
std::vector<std::string> SnapshotDiff(const MachineSnapshot& base, const MachineSnapshot& now);

// The lines of a diff that begin (after "+ " or "- ") with `prefix`.
std::vector<std::string> DiffLines(const std::vector<std::string>& diff, const std::string& prefix);

// Writes the snapshot beside the machine root (<root>/../<name>.snapshot.txt),
// for a person to read after a failure.
void KeepSnapshot(const MachineSnapshot& snapshot, const std::string& name);

// The snapshot with the size of each file that is a program or library built
// for this machine (an ELF image) read as "size=built": those sizes differ
// between builds of the same source (debug, sanitizers). Take it while the
// files are there.
MachineSnapshot MaskBuiltFileSizes(MachineSnapshot snapshot);

// Compares a diff with the golden text file `goldenPath` (one line each).
// Returns "" when they agree; otherwise the lines missing from the diff and
// the lines the golden lacks, and writes the diff beside the machine root
// (<root>/../<golden file name>) for a person to read. With VX_UPDATE_GOLDEN=1
// in the environment the golden file is rewritten from the diff instead.
std::string MatchGolden(const std::vector<std::string>& diff, const std::string& goldenPath);

}  // namespace plat::testing
