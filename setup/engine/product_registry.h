// The registry entries an installation leaves behind: product keys of each
// driver name, one uninstall entry per model, start-up values and the
// driver package version.
#pragma once

#include <windows.h>

// Writes the product key "Software\<driverName>" (and its 32-bit mirror on
// a 64-bit Windows), stopping at the first write that fails. False when a
// write failed or no key can be named (an empty driver name).
bool WriteProductKeys(LPCWSTR driverName, LPCWSTR language, LPCWSTR suffix, LPCWSTR address, LPCWSTR timeText);
// The uninstall entry of `modelKey`; none when the installed uninstall
// program is missing. `language` is not used.
void WriteUninstallEntry(LPCWSTR modelKey, LPCWSTR language);
// Writes one value of the machine's Run key (never created here): 0 done,
// 3 when the key does not open or the value cannot be written.
int WriteRunValue(LPCWSTR name, LPCWSTR content);
// "CurrentVersion" of the model under the user's product key, from
// DrvPackageVer; nothing for an empty version. The wizard's finished page
// calls it when the user finishes.
void WriteDriverPackageVersion(LPCWSTR modelKey);
