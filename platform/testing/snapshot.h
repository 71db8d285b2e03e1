// A machine snapshot for tests: what an installation or removal changed, as
// sorted lines of text that a test compares with a baseline taken before.
//
// Lines: registry keys and values (64- and 32-bit views, raw bytes in hex),
// printers, drivers (DRIVER_INFO_3 fields), ports with their monitor and
// configuration, the default printer, devices (hardware ids, config flags),
// services (state, start type),
// the INF store and the files of drive C: (attributes, sizes). An SNMP
// community is recorded by its length only.
#pragma once

#include <string>
#include <vector>

namespace plat::testing {

struct MachineSnapshot {
  std::vector<std::string> lines;  // sorted
};

// The state of the test's machine now. `skipFilesUnder`: Windows-path
// prefixes of C: whose files are left out (letter case ignored).
MachineSnapshot TakeSnapshot(const std::vector<std::string>& skipFilesUnder = {});

// "+ line" for each line only in `now`, "- line" for each only in `base`,
// in sorted order.
std::vector<std::string> SnapshotDiff(const MachineSnapshot& base, const MachineSnapshot& now);

// The lines of a diff that begin (after "+ " or "- ") with `prefix`.
std::vector<std::string> DiffLines(const std::vector<std::string>& diff, const std::string& prefix);

// Writes the snapshot beside the machine root (<root>/../<name>.snapshot.txt),
// for a person to read after a failure.
void KeepSnapshot(const MachineSnapshot& snapshot, const std::string& name);

}  // namespace plat::testing
