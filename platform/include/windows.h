// The Windows surface of the platform layer: every program and module of
// the package includes this, as Windows code does.
#pragma once

#include <cstring>

#include <win/base.h>
#include <win/diag.h>
#include <win/files.h>
#include <win/gdi.h>
#include <win/memory.h>
#include <win/module.h>
#include <win/process.h>
#include <win/registry.h>
#include <win/security.h>
#include <win/services.h>
#include <win/resource.h>
#include <win/shell.h>
#include <win/sync.h>
#include <win/sysinfo.h>
#include <win/text.h>
#include <win/time.h>
#include <win/version.h>
#include <win/user.h>
#include <commctrl.h>
#include <commdlg.h>
