// Where a test run keeps the files it writes for a look after it (the
// pictures of painted pages, dialogs and prompts), so that two runs at once,
// of one program or of several, never write the same files.
#pragma once

#include <string>

namespace plat::test {

// The folder `name` of this run's output, made if it is missing: under the
// folder VX_TEST_OUTPUT_DIR names when the run is given one, else under a
// folder of this run's own in the build tree, beside the run's machines
// ("<program>-<pid>-output"), which stays when the run ends. Empty when it
// cannot be made.
std::string RunOutputFolder(const std::string& name);

}  // namespace plat::test
