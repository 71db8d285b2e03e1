// The Flash control check of file staging: the package's control is put on
// the machine and registered when none is registered or the registered one
// is older than version 9.
#pragma once

#include <windows.h>

#include "install_page.h"

// 1 when the control's class is registered machine-wide, else 0.
int IsFlashControlRegistered();
// 0: the registered control is current; 2: its version resource cannot be
// read; 3: it is older (or missing), with the registered path given out
// (130 characters, empty when none or when it lies outside the system folder).
int FlashControlNeedsUpdate(CDlg_Install* page, WCHAR* registeredPath);
// The major version of a product version text: the decimal number at its
// start, read up to its first comma; 0 when it has none.
int FlashMajorVersion(const WCHAR* productVersion);
