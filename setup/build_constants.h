// Constants of the installer that differ between its 64-bit and 32-bit builds.
#pragma once

#include <windows.h>

#ifdef VX_X86
// Architecture tag: names the per-architecture configuration elements and
// replaces "%Systembit%" in configuration values that name package files.
inline constexpr WCHAR kArchTag[] = u"x32";
// The spooler environment of the installer's own printer driver.
inline constexpr WCHAR kSpoolerEnvironment[] = u"Windows NT x86";
#else
inline constexpr WCHAR kArchTag[] = u"x64";
inline constexpr WCHAR kSpoolerEnvironment[] = u"Windows x64";
#endif
