// The shell's link object behind CLSID_ShellLink. Internal.
#pragma once

#include <win/com.h>

namespace plat {
// A new link object (one reference), or null without memory.
IUnknown* NewShellLink();
}  // namespace plat
