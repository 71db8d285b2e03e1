// The package configuration's values checked once, before the install places
// anything: every value that the install and the removal join into a path,
// key, device path or name must form what the other side will find again.
#pragma once

#include <windows.h>

#include "main_manage.h"

// The longest model name and model key the removal's model records keep.
inline constexpr size_t kPackageModelChars = 127;
// The longest path of a package INF in the install folder that every install
// step can hold (their narrowest INF path field is 130 characters).
inline constexpr size_t kPackageInfPathChars = 129;

// True when the values hold for an install from `frame` (its Program Files
// folder, chosen model and network targets):
// - the install folder list is two single folder names, and the uninstall
//   folder name one more, which gives the installed uninstaller the place
//   its start-up accepts; that program's path fits a program path;
// - every package INF's path in the install folder fits the install steps;
// - every package INF, copied folder, catalog and help file value, every
//   destination folder and the uninstall icon stays in the folder it is
//   joined to, as the folder names do; a value joined to its folder as it
//   stands brings the backslash before it, and a destination folder joined
//   so to its files' names the one after it too;
// - no folder text, driver or fax name or model key is one that Windows
//   takes for another ("." and "..", leading or trailing blanks and dots);
// - every driver and fax name is a key name below its parent that the
//   removal's model records hold whole, and so is every model key; each
//   model the install sets up has a driver name, and that name and its fax
//   name are, letter case aside, the names under which the package's
//   printer and fax INFs install the model's devices, read as Plug and Play
//   reads them (the INF lists a model line for one of their IDs, and every
//   model line that lists one of them has the name; a model without device
//   IDs is among those INFs' models; an INF that names no models installs
//   none under a name of its own, while one whose models are all for
//   another Windows installs nothing here); an INF the INF reader refuses
//   holds none;
// - every device entry (reinstall flags, scanner devices) is a full device
//   path, never a bare bus.
// False at the first value that does not, which is traced.
bool PackageValuesHold(const CDlg_MainManage& frame);
