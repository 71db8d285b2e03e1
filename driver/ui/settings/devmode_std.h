// The standard part of the driver devmode: defaults, the rules by which a
// foreign devmode is taken, conversion between devmode sizes, the copy out
// to a caller's buffer and range-checked reads of single fields.
#pragma once

#include <windows.h>
#include <winspool.h>

#include "devmode.h"
#include "field_table.h"

constexpr HRESULT kDevmodeFail = (HRESULT)0x80004005;
// GetStandardField's code for the private ReverseOrder word.
constexpr DWORD kStandardFieldReverseOrder = 0x404000;
constexpr DWORD kDefaultDevmodeFields = 0xBF1F;

HRESULT InitStandardDevmode(DEVMODEW* dm, const WCHAR* driverName);
bool InitDefaultDevmode(DriverDevmode* dm, const WCHAR* driverName);
// 192 -> 0x320, 216 -> 0x400, 224 -> 0x401, else the devmode's own version.
WORD SpecVersionForSize(const DEVMODEW* dm);
// Takes the valid standard settings of `source`; false when its device name is empty.
bool MergeStandardFields(DriverDevmode* target, const DEVMODEW* source);
// Takes a devmode from outside: the standard settings, and the private part
// when the source carries a sound one. False when the source is refused.
bool AcceptDevmode(DriverDevmode* target, const DEVMODEW* source);
// Copies `source` into the devmode buffer `target` of `targetCapacity` bytes,
// keeping the target's header. The bytes copied, 0 on failure (nothing is
// written then).
DWORD ConvertDevmode(DEVMODEW* target, DWORD targetCapacity, const DEVMODEW* source);
// Copies the context's devmode out to a caller's buffer of `outputCapacity`
// bytes, in the layout of the caller's input devmode when one is given.
bool CopyDevmodeOut(const DriverDevmode* context, const DEVMODEW* input, DEVMODEW* output, DWORD outputCapacity);
// Reads one standard field (a dmFields bit, or kStandardFieldReverseOrder);
// a value out of range is reset in the devmode too. Always 0.
HRESULT GetStandardField(UiContext* context, DWORD code, INT32* value);
// True where the user's country prints on A4, false for Letter countries.
bool IsMetricCountry();
