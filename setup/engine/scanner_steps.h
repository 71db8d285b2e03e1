// What the two scanner steps share.
#pragma once

#include <windows.h>

#include "config.h"

// The package's scanner INF entries without repeats (compared exactly,
// first kept), "%Systembit%" replaced in each.
ConfigList DistinctScannerInfs();
