// Constants of the installer that differ between its 64-bit and 32-bit builds.
#pragma once

#include <windows.h>

#ifdef VX_X86
// Architecture tag: names the per-architecture configuration elements and
// replaces "%Systembit%" in configuration values that name package files.
inline constexpr WCHAR kArchTag[] = u"x32";
// The spooler environment of the installer's own printer driver.
inline constexpr WCHAR kSpoolerEnvironment[] = u"Windows NT x86";
inline constexpr bool kIs32BitBuild = true;
// The image resource module, beside the program.
inline constexpr WCHAR kImageModuleName[] = u"\\Bmprcx32.dll";
#else
inline constexpr WCHAR kArchTag[] = u"x64";
inline constexpr WCHAR kSpoolerEnvironment[] = u"Windows x64";
inline constexpr bool kIs32BitBuild = false;
inline constexpr WCHAR kImageModuleName[] = u"\\Bmprcx64.dll";
#endif

// Whether the start checks treat the program as the 32-bit build: the build
// constant, which the tests of the 64-bit build turn to reach that branch.
inline bool g_bStartChecks32Bit = kIs32BitBuild;
