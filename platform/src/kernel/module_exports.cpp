// The export names of each system module. A system module binds to the
// layer's own library, but answers GetProcAddress only for the names the
// module of that name exports, so that a program that looks a function up
// in the wrong module fails as it would on Windows. Names of the layer that
// no list holds (exports added since) are answered by the general modules
// kernel32.dll, user32.dll and gdi32.dll; the graphics engine's and the C
// runtime's names are exported by no system module. Each list is sorted.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "module_internal.h"
#include "files_internal.h"

namespace plat {
namespace {

// Decides whether a system module may answer for an export name, by searching constant sorted
// tables. Each kExports row ties a module's file name to its array of names; Listed searches one
// array, and SystemModuleExports walks the rows, remembering whether the name turned up under some
// other module. GetProcAddress asks once null names and ordinals are ruled out, and before it
// looks the symbol up, so a true answer only permits the lookup: the symbol must still be found in
// the library. Nothing here changes at run time, so the tables themselves need no lock.
struct ModuleExports {
  // The bare file name with its extension, because GetProcAddress strips the folder with
  // PathBaseName before it asks.
  const char16_t* module;
  // Points at one of the static arrays below and owns nothing. The names must stand in strcmp
  // order, or the binary search in Listed can miss one that is there.
  const char* const* names;
  // The number of names, kept beside the pointer because a pointer to the first element no longer
  // carries the array's length. It must come from the same array as the names, or the search would
  // run past the end or stop short.
  size_t count;
};

// The order is that of strcmp, byte by byte, so RegDeleteKeyExW precedes RegDeleteKeyW ('E' is
// below 'W'). A name misspelt or put out of order here may count as unlisted: advapi32.dll would
// then refuse it, while kernel32.dll, user32.dll and gdi32.dll would take it.
const char* const kadvapi32_dll[] = {
    "AdjustTokenPrivileges", "AllocateAndInitializeSid", "CheckTokenMembership", "CloseServiceHandle",
    "ControlService", "EnumDependentServicesW", "EqualSid", "FreeSid", "GetLengthSid", "GetTokenInformation",
    "GetUserNameA", "GetUserNameW", "IsValidSid", "LookupPrivilegeValueW", "OpenProcessToken", "OpenSCManagerW",
    "OpenServiceW", "QueryServiceStatus", "QueryServiceStatusEx", "RegCloseKey", "RegCreateKeyExW", "RegCreateKeyW",
    "RegDeleteKeyExW", "RegDeleteKeyW", "RegDeleteTreeW", "RegDeleteValueW", "RegEnumKeyExW", "RegEnumKeyW",
    "RegEnumValueW", "RegFlushKey", "RegGetValueW", "RegOpenKeyExA", "RegOpenKeyExW", "RegOpenKeyW",
    "RegQueryInfoKeyW", "RegQueryValueExA", "RegQueryValueExW", "RegSetKeyValueW", "RegSetValueExA", "RegSetValueExW",
    "StartServiceW",
};
// These four names also stand in the setupapi.dll list, so both modules answer for them; a change
// to one list does not reach the other. An underscore sorts after the capitals, which puts
// CM_Get_Device_IDW before CM_Get_Device_ID_ExW.
const char* const kcfgmgr32_dll[] = {
    "CM_Get_Device_IDW", "CM_Get_Device_ID_ExW", "CM_Locate_DevNodeW", "CM_Reenumerate_DevNode",
};
const char* const kcomctl32_dll[] = {
    "CreatePropertySheetPageW", "DestroyPropertySheetPage", "InitCommonControls", "InitCommonControlsEx",
    "PropertySheetW",
};
const char* const kcomdlg32_dll[] = {
    "ChooseColorW", "CommDlgExtendedError", "GetOpenFileNameW",
};
const char* const kcompstui_dll[] = {
    "CommonPropertySheetUIW",
};
// Capitals sort before small letters, so CreateDIBSection comes before CreateDIBitmap; an editor's
// sort that ignores case would swap them and break the search. AlphaBlend and TransparentBlt,
// which Windows documents under Msimg32, are held here, and no row exists for msimg32.dll.
const char* const kgdi32_dll[] = {
    "AlphaBlend", "BitBlt", "CombineRgn", "CreateBitmap", "CreateBrushIndirect", "CreateCompatibleBitmap",
    "CreateCompatibleDC", "CreateDCW", "CreateDIBSection", "CreateDIBitmap", "CreateFontIndirectW", "CreateFontW",
    "CreateHatchBrush", "CreatePatternBrush", "CreatePen", "CreatePenIndirect", "CreateRectRgn",
    "CreateRectRgnIndirect", "CreateSolidBrush", "DPtoLP", "DeleteDC", "DeleteObject", "Ellipse",
    "EnumFontFamiliesExW", "EnumFontFamiliesW", "ExtTextOutW", "GdiFlush", "GetBitmapBits", "GetBkColor", "GetBkMode",
    "GetClipBox", "GetCurrentObject", "GetCurrentPositionEx", "GetDIBits", "GetDeviceCaps", "GetGraphicsMode",
    "GetLayout", "GetMapMode", "GetObjectType", "GetObjectW", "GetPixel", "GetROP2", "GetRgnBox", "GetStockObject",
    "GetStretchBltMode", "GetTextAlign", "GetTextColor", "GetTextExtentExPointW", "GetTextExtentPoint32W",
    "GetTextFaceW", "GetTextMetricsW", "GetViewportOrgEx", "GetWindowOrgEx", "GetWorldTransform", "IntersectClipRect",
    "LPtoDP", "LineTo", "MaskBlt", "ModifyWorldTransform", "MoveToEx", "OffsetViewportOrgEx", "OffsetWindowOrgEx",
    "PatBlt", "Polygon", "Polyline", "Rectangle", "RestoreDC", "SaveDC", "SelectClipRgn", "SelectObject",
    "SetBkColor", "SetBkMode", "SetBrushOrgEx", "SetDCBrushColor", "SetDCPenColor", "SetDIBits", "SetDIBitsToDevice",
    "SetGraphicsMode", "SetLayout", "SetMapMode", "SetPixel", "SetPixelV", "SetROP2", "SetRectRgn",
    "SetStretchBltMode", "SetTextAlign", "SetTextColor", "SetViewportOrgEx", "SetWindowOrgEx", "SetWorldTransform",
    "StretchBlt", "StretchDIBits", "TextOutW", "TransparentBlt",
};
const char* const khhctrl_ocx[] = {
    "HtmlHelpW",
};
const char* const kiphlpapi_dll[] = {
    "CancelIPChangeNotify", "FreeMibTable", "GetAdaptersAddresses", "GetAdaptersInfo", "GetIpAddrTable",
    "GetIpNetTable", "GetIpNetTable2", "NotifyAddrChange",
};
// Listing a name here takes it away from user32.dll and gdi32.dll, which would answer for it if it
// were in no list. The lstr names come last because small letters sort after capitals.
// EnumProcesses, EnumProcessModules and the other process calls that Windows documents under Psapi
// are held here too, as there is no psapi.dll row.
const char* const kkernel32_dll[] = {
    "ActivateActCtx", "AddRefActCtx", "CancelIo", "CancelIoEx", "CloseHandle", "CompareStringOrdinal",
    "CompareStringW", "CopyFileA", "CopyFileExW", "CopyFileW", "CreateActCtxW", "CreateDirectoryA",
    "CreateDirectoryW", "CreateEventA", "CreateEventW", "CreateFileA", "CreateFileW", "CreateMutexA", "CreateMutexW",
    "CreatePipe", "CreateProcessA", "CreateProcessW", "CreateSemaphoreW", "CreateThread", "CreateToolhelp32Snapshot",
    "DeactivateActCtx", "DeleteCriticalSection", "DeleteFileA", "DeleteFileW", "DeviceIoControl", "DuplicateHandle",
    "EnterCriticalSection", "EnumProcessModules", "EnumProcesses", "EnumResourceNamesW", "EnumResourceTypesW",
    "ExitProcess", "ExitThread", "ExpandEnvironmentStringsA", "ExpandEnvironmentStringsW", "FileTimeToLocalFileTime",
    "FileTimeToSystemTime", "FindClose", "FindFirstFileA", "FindFirstFileW", "FindNextFileA", "FindNextFileW",
    "FindResourceExW", "FindResourceW", "FlushFileBuffers", "FormatMessageW", "FreeLibrary", "FreeResource", "GetACP",
    "GetCommandLineA", "GetCommandLineW", "GetComputerNameA", "GetComputerNameExW", "GetComputerNameW",
    "GetCurrentActCtx", "GetCurrentDirectoryA", "GetCurrentDirectoryW", "GetCurrentProcess", "GetCurrentProcessId",
    "GetCurrentThread", "GetCurrentThreadId", "GetDiskFreeSpaceA", "GetDiskFreeSpaceExA", "GetDiskFreeSpaceExW",
    "GetDiskFreeSpaceW", "GetEnvironmentVariableA", "GetEnvironmentVariableW", "GetExitCodeProcess",
    "GetExitCodeThread", "GetFileAttributesA", "GetFileAttributesExW", "GetFileAttributesW", "GetFileSize",
    "GetFileSizeEx", "GetFileType", "GetFullPathNameW", "GetHandleInformation", "GetLastError", "GetLocalTime",
    "GetLocaleInfoA", "GetLocaleInfoW", "GetLongPathNameW", "GetModuleBaseNameW", "GetModuleFileNameA",
    "GetModuleFileNameExW", "GetModuleFileNameW", "GetModuleHandleA", "GetModuleHandleW", "GetNativeSystemInfo",
    "GetOEMCP", "GetOverlappedResult", "GetPrivateProfileStringW", "GetProcAddress", "GetProcessHeap", "GetProcessId",
    "GetStartupInfoA", "GetStartupInfoW", "GetStdHandle", "GetSystemDefaultLCID", "GetSystemDefaultLangID",
    "GetSystemDefaultUILanguage", "GetSystemDirectoryA", "GetSystemDirectoryW", "GetSystemInfo", "GetSystemTime",
    "GetSystemTimeAsFileTime", "GetSystemWindowsDirectoryW", "GetSystemWow64DirectoryW", "GetTempFileNameA",
    "GetTempFileNameW", "GetTempPathA", "GetTempPathW", "GetThreadLocale", "GetTickCount", "GetTickCount64",
    "GetTimeZoneInformation", "GetUserDefaultLCID", "GetUserDefaultLangID", "GetUserDefaultUILanguage", "GetVersion",
    "GetVersionExW", "GetWindowsDirectoryA", "GetWindowsDirectoryW", "GlobalAlloc", "GlobalFree", "GlobalLock",
    "GlobalReAlloc", "GlobalSize", "GlobalUnlock", "HeapAlloc", "HeapCreate", "HeapDestroy", "HeapFree",
    "HeapReAlloc", "HeapSize", "InitializeCriticalSection", "InitializeCriticalSectionAndSpinCount",
    "IsValidCodePage", "IsWow64Process", "LeaveCriticalSection", "LoadLibraryA", "LoadLibraryExA", "LoadLibraryExW",
    "LoadLibraryW", "LoadResource", "LocalAlloc", "LocalFree", "LocalLock", "LocalReAlloc", "LocalSize",
    "LocalUnlock", "LockResource", "MoveFileExW", "MoveFileW", "MulDiv", "MultiByteToWideChar", "OpenEventW",
    "OpenMutexW", "OpenProcess", "OpenSemaphoreW", "OutputDebugStringA", "OutputDebugStringW", "PeekNamedPipe",
    "Process32FirstW", "Process32NextW", "PulseEvent", "QueryPerformanceCounter", "QueryPerformanceFrequency",
    "RaiseException", "ReadFile", "ReleaseActCtx", "ReleaseMutex", "ReleaseSemaphore", "RemoveDirectoryW",
    "ResetEvent", "ResumeThread", "SetCurrentDirectoryA", "SetCurrentDirectoryW", "SetEndOfFile",
    "SetEnvironmentVariableA", "SetEnvironmentVariableW", "SetEvent", "SetFileAttributesW", "SetFilePointer",
    "SetFilePointerEx", "SetHandleInformation", "SetLastError", "SetStdHandle", "SignalObjectAndWait",
    "SizeofResource", "Sleep", "SleepEx", "SuspendThread", "SystemTimeToFileTime", "TerminateProcess",
    "TerminateThread", "TlsAlloc", "TlsFree", "TlsGetValue", "TlsSetValue", "TryEnterCriticalSection",
    "VerSetConditionMask", "VerifyVersionInfoW", "VirtualAlloc", "VirtualFree", "WaitForMultipleObjects",
    "WaitForMultipleObjectsEx", "WaitForSingleObject", "WaitForSingleObjectEx", "WideCharToMultiByte", "WinExec",
    "WriteFile", "lstrcatA", "lstrcatW", "lstrcmpA", "lstrcmpW", "lstrcmpiA", "lstrcmpiW", "lstrcpyA", "lstrcpyW",
    "lstrcpynA", "lstrcpynW", "lstrlenA", "lstrlenW",
};
const char* const knewdev_dll[] = {
    "DiUninstallDevice", "UpdateDriverForPlugAndPlayDevicesW",
};
// Even a list of one name matters: because RtlGetVersion is listed here, kernel32.dll refuses it
// instead of answering for it as an unlisted name.
const char* const kntdll_dll[] = {
    "RtlGetVersion",
};
const char* const kole32_dll[] = {
    "CLSIDFromString", "CoCreateInstance", "CoInitialize", "CoInitializeEx", "CoUninitialize",
    "CreateStreamOnHGlobal", "GetHGlobalFromStream", "IIDFromString", "StringFromGUID2",
};
const char* const koleaut32_dll[] = {
    "OleLoadPicture",
};
const char* const ksensapi_dll[] = {
    "IsNetworkAlive",
};
// The four CM_ names repeat the cfgmgr32.dll list. That row comes earlier in kExports, so a search
// on behalf of setupapi.dll first meets them under the other module and has to go on to this one.
const char* const ksetupapi_dll[] = {
    "CM_Get_Device_IDW", "CM_Get_Device_ID_ExW", "CM_Locate_DevNodeW", "CM_Reenumerate_DevNode", "SetupCloseInfFile",
    "SetupCopyOEMInfW", "SetupDiCallClassInstaller", "SetupDiDestroyDeviceInfoList", "SetupDiEnumDeviceInfo",
    "SetupDiEnumDeviceInterfaces", "SetupDiGetActualModelsSectionW", "SetupDiGetClassDevsW",
    "SetupDiGetDeviceInfoListDetailW", "SetupDiGetDeviceInstallParamsW", "SetupDiGetDeviceInstanceIdW",
    "SetupDiGetDeviceInterfaceDetailW", "SetupDiGetDeviceRegistryPropertyW", "SetupDiSetDeviceRegistryPropertyW",
    "SetupFindFirstLineW", "SetupFindNextLine", "SetupGetFieldCount", "SetupGetStringFieldW", "SetupOpenInfFileW",
    "SetupUninstallOEMInfW",
};
// The SHCreate and SHGet names precede ShellExecuteA because 'H' sorts below 'h'.
const char* const kshell32_dll[] = {
    "CommandLineToArgvW", "SHCreateDirectory", "SHCreateDirectoryExW", "SHGetFolderPathA", "SHGetFolderPathW",
    "SHGetSpecialFolderPathA", "SHGetSpecialFolderPathW", "ShellExecuteA", "ShellExecuteExW", "ShellExecuteW",
};
const char* const kshlwapi_dll[] = {
    "PathAddBackslashW", "PathAppendW", "PathCombineW", "PathFileExistsA", "PathFileExistsW", "PathFindExtensionW",
    "PathFindFileNameW", "PathIsDirectoryW", "PathIsRelativeW", "PathRemoveFileSpecW", "SHDeleteKeyW",
};
// Holds every name of the winspool.drv list, plus ImpersonatePrinterClient and
// RevertToPrinterSelf, which only spoolss.dll answers for. An export meant for both modules has to
// be added to both lists.
const char* const kspoolss_dll[] = {
    "AbortPrinter", "AddMonitorW", "AddPrintProcessorW", "AddPrinterDriverW", "AddPrinterW", "ClosePrinter",
    "DeleteMonitorW", "DeletePrinter", "DeletePrinterDriverExW", "DocumentPropertiesW", "EndDocPrinter",
    "EndPagePrinter", "EnumJobsW", "EnumPortsW", "EnumPrinterDriversW", "EnumPrintersW", "GetDefaultPrinterW",
    "GetJobW", "GetPrintProcessorDirectoryW", "GetPrinterDataW", "GetPrinterDriverDirectoryW", "GetPrinterDriverW",
    "GetPrinterW", "ImpersonatePrinterClient", "InstallPrinterDriverFromPackageW", "OpenPrinterW",
    "RevertToPrinterSelf", "SetDefaultPrinterW", "SetPrinterDataW", "SetPrinterW", "StartDocPrinterW",
    "StartPagePrinter", "WritePrinter", "XcvDataW",
};
// The wsprintf and wvsprintf names belong to this module, as on Windows, whereas the similar
// swprintf_s and vswprintf_s stand in kNoModule and are refused by every system module.
const char* const kuser32_dll[] = {
    "AdjustWindowRect", "AdjustWindowRectEx", "AnimateWindow", "AppendMenuW", "BeginPaint", "BringWindowToTop",
    "CallWindowProcW", "ChangeWindowMessageFilter", "CharLowerBuffW", "CharLowerW", "CharUpperBuffW", "CharUpperW",
    "CheckDlgButton", "CheckMenuItem", "CheckRadioButton", "ChildWindowFromPoint", "ClientToScreen", "CopyIcon",
    "CopyImage", "CopyRect", "CreateDialogIndirectParamW", "CreateDialogParamW", "CreateIconIndirect", "CreateMenu",
    "CreatePopupMenu", "CreateWindowExW", "DefDlgProcW", "DefWindowProcW", "DeleteMenu", "DestroyCursor",
    "DestroyIcon", "DestroyMenu", "DestroyWindow", "DialogBoxIndirectParamW", "DialogBoxParamW", "DispatchMessageW",
    "DrawIcon", "DrawIconEx", "DrawTextExW", "DrawTextW", "EnableMenuItem", "EnableWindow", "EndDialog", "EndPaint",
    "EnumChildWindows", "EnumPropsW", "EnumThreadWindows", "EnumWindows", "EqualRect", "ExitWindowsEx", "FillRect",
    "FindWindowExW", "FindWindowW", "FrameRect", "GetActiveWindow", "GetAncestor", "GetAsyncKeyState", "GetCapture",
    "GetClassInfoExW", "GetClassInfoW", "GetClassLongPtrW", "GetClassNameW", "GetClientRect", "GetCursor",
    "GetCursorPos", "GetDC", "GetDesktopWindow", "GetDialogBaseUnits", "GetDlgCtrlID", "GetDlgItem", "GetDlgItemInt",
    "GetDlgItemTextW", "GetFocus", "GetForegroundWindow", "GetIconInfo", "GetKeyState", "GetMenuItemCount",
    "GetMenuItemID", "GetMenuState", "GetMenuStringW", "GetMessagePos", "GetMessageTime", "GetMessageW",
    "GetNextDlgGroupItem", "GetNextDlgTabItem", "GetParent", "GetPropW", "GetQueueStatus", "GetSysColor",
    "GetSysColorBrush", "GetSystemMenu", "GetSystemMetrics", "GetTopWindow", "GetUpdateRect", "GetWindow",
    "GetWindowDC", "GetWindowLongPtrW", "GetWindowLongW", "GetWindowRect", "GetWindowTextLengthW", "GetWindowTextW",
    "GetWindowThreadProcessId", "InSendMessage", "InflateRect", "IntersectRect", "InvalidateRect", "InvertRect",
    "IsChild", "IsDialogMessageW", "IsDlgButtonChecked", "IsIconic", "IsMenu", "IsRectEmpty", "IsWindow",
    "IsWindowEnabled", "IsWindowVisible", "IsZoomed", "KillTimer", "LoadBitmapW", "LoadCursorW", "LoadIconW",
    "LoadImageW", "LoadStringA", "LoadStringW", "MapDialogRect", "MapWindowPoints", "MessageBeep", "MessageBoxA",
    "MessageBoxW", "MoveWindow", "MsgWaitForMultipleObjects", "MsgWaitForMultipleObjectsEx", "OffsetRect",
    "PeekMessageW", "PostMessageW", "PostQuitMessage", "PostThreadMessageW", "PtInRect", "RedrawWindow",
    "RegisterClassExW", "RegisterClassW", "RegisterWindowMessageW", "ReleaseCapture", "ReleaseDC", "RemoveMenu",
    "RemovePropW", "ReplyMessage", "ScreenToClient", "SendDlgItemMessageW", "SendMessageTimeoutW", "SendMessageW",
    "SendNotifyMessageW", "SetActiveWindow", "SetCapture", "SetClassLongPtrW", "SetCursor", "SetCursorPos",
    "SetDlgItemInt", "SetDlgItemTextW", "SetFocus", "SetForegroundWindow", "SetParent", "SetPropW", "SetRect",
    "SetRectEmpty", "SetTimer", "SetWindowLongPtrW", "SetWindowLongW", "SetWindowPos", "SetWindowTextW", "ShowWindow",
    "TrackMouseEvent", "TranslateMessage", "UnionRect", "UnregisterClassW", "UpdateWindow", "ValidateRect",
    "WaitMessage", "WindowFromPoint", "wsprintfA", "wsprintfW", "wvsprintfA", "wvsprintfW",
};
const char* const kversion_dll[] = {
    "GetFileVersionInfoSizeW", "GetFileVersionInfoW", "VerQueryValueW",
};
// The two client impersonation names of spoolss.dll are left out. Since that list holds them,
// asking winspool.drv for RevertToPrinterSelf gives false.
const char* const kwinspool_drv[] = {
    "AbortPrinter", "AddMonitorW", "AddPrintProcessorW", "AddPrinterDriverW", "AddPrinterW", "ClosePrinter",
    "DeleteMonitorW", "DeletePrinter", "DeletePrinterDriverExW", "DocumentPropertiesW", "EndDocPrinter",
    "EndPagePrinter", "EnumJobsW", "EnumPortsW", "EnumPrinterDriversW", "EnumPrintersW", "GetDefaultPrinterW",
    "GetJobW", "GetPrintProcessorDirectoryW", "GetPrinterDataW", "GetPrinterDriverDirectoryW", "GetPrinterDriverW",
    "GetPrinterW", "InstallPrinterDriverFromPackageW", "OpenPrinterW", "SetDefaultPrinterW", "SetPrinterDataW",
    "SetPrinterW", "StartDocPrinterW", "StartPagePrinter", "WritePrinter", "XcvDataW",
};
const char* const kwlanapi_dll[] = {
    "WlanAllocateMemory", "WlanCloseHandle", "WlanConnect", "WlanDeleteProfile", "WlanDisconnect",
    "WlanEnumInterfaces", "WlanFreeMemory", "WlanGetAvailableNetworkList", "WlanGetNetworkBssList", "WlanGetProfile",
    "WlanOpenHandle", "WlanQueryInterface", "WlanScan", "WlanSetProfile",
};
// Names are compared letter for letter, the vx_ws2_ prefix included, and GetProcAddress hands the
// same string on to dlsym. An entry therefore has to be spelled exactly as the library exports the
// symbol.
const char* const kws2_32_dll[] = {
    "WSACleanup", "WSACloseEvent", "WSACreateEvent", "WSAGetLastError", "WSAGetOverlappedResult", "WSARecvFrom",
    "WSAResetEvent", "WSASetEvent", "WSASetLastError", "WSAStartup", "closesocket", "ioctlsocket", "vx_ws2_bind",
    "vx_ws2_freeaddrinfo", "vx_ws2_getaddrinfo", "vx_ws2_gethostbyname", "vx_ws2_gethostname", "vx_ws2_getsockname",
    "vx_ws2_getsockopt", "vx_ws2_htonl", "vx_ws2_htons", "vx_ws2_inet_addr", "vx_ws2_inet_ntoa", "vx_ws2_inet_ntop",
    "vx_ws2_inet_pton", "vx_ws2_ntohl", "vx_ws2_ntohs", "vx_ws2_recvfrom", "vx_ws2_sendto", "vx_ws2_setsockopt",
    "vx_ws2_socket",
};
// The order of the rows does not affect the answer, since the walk passes over rows of other
// modules. A new system module needs its name in kSystemModules of module.cpp, so that it loads,
// and a row here, so that it exports something. The names wininet.dll and gdiplus.dll are in that
// table but have no row, so they load and get false for every name. A row whose module is not in
// kSystemModules would still keep its names from the three general modules.
const ModuleExports kExports[] = {
    {u"advapi32.dll", kadvapi32_dll, std::size(kadvapi32_dll)},
    {u"cfgmgr32.dll", kcfgmgr32_dll, std::size(kcfgmgr32_dll)},
    {u"comctl32.dll", kcomctl32_dll, std::size(kcomctl32_dll)},
    {u"comdlg32.dll", kcomdlg32_dll, std::size(kcomdlg32_dll)},
    {u"compstui.dll", kcompstui_dll, std::size(kcompstui_dll)},
    {u"gdi32.dll", kgdi32_dll, std::size(kgdi32_dll)},
    {u"hhctrl.ocx", khhctrl_ocx, std::size(khhctrl_ocx)},
    {u"iphlpapi.dll", kiphlpapi_dll, std::size(kiphlpapi_dll)},
    {u"kernel32.dll", kkernel32_dll, std::size(kkernel32_dll)},
    {u"newdev.dll", knewdev_dll, std::size(knewdev_dll)},
    {u"ntdll.dll", kntdll_dll, std::size(kntdll_dll)},
    {u"ole32.dll", kole32_dll, std::size(kole32_dll)},
    {u"oleaut32.dll", koleaut32_dll, std::size(koleaut32_dll)},
    {u"sensapi.dll", ksensapi_dll, std::size(ksensapi_dll)},
    {u"setupapi.dll", ksetupapi_dll, std::size(ksetupapi_dll)},
    {u"shell32.dll", kshell32_dll, std::size(kshell32_dll)},
    {u"shlwapi.dll", kshlwapi_dll, std::size(kshlwapi_dll)},
    {u"spoolss.dll", kspoolss_dll, std::size(kspoolss_dll)},
    {u"user32.dll", kuser32_dll, std::size(kuser32_dll)},
    {u"version.dll", kversion_dll, std::size(kversion_dll)},
    {u"winspool.drv", kwinspool_drv, std::size(kwinspool_drv)},
    {u"wlanapi.dll", kwlanapi_dll, std::size(kwlanapi_dll)},
    {u"ws2_32.dll", kws2_32_dll, std::size(kws2_32_dll)},
};

// Names that must not fall through to the general modules. Without its entry here, EngBitBlt would
// be an unlisted name, and kernel32.dll, user32.dll and gdi32.dll would all accept it. The list is
// consulted for system modules only: GetProcAddress on the program or on a loaded library does not
// come this way. It needs strcmp order like the others, so XLATEOBJ_iXlate stands before
// sprintf_s.
const char* const kNoModule[] = {
    "BRUSHOBJ_pvAllocRbrush", "BRUSHOBJ_pvGetRbrush", "BRUSHOBJ_ulGetBrushColor", "CLIPOBJ_bEnum",
    "CLIPOBJ_cEnumStart", "EngAlphaBlend", "EngAssociateSurface", "EngBitBlt", "EngCheckAbort", "EngCopyBits",
    "EngCreateBitmap", "EngCreateClip", "EngCreateDeviceSurface", "EngCreatePalette", "EngCreatePath",
    "EngDeleteClip", "EngDeletePalette", "EngDeletePath", "EngDeleteSurface", "EngFillPath", "EngGradientFill",
    "EngLineTo", "EngLockSurface", "EngMarkBandingSurface", "EngPaint", "EngPlgBlt", "EngStretchBlt",
    "EngStrokeAndFillPath", "EngStrokePath", "EngTextOut", "EngTransparentBlt", "EngUnlockSurface", "EngWritePrinter",
    "PATHOBJ_bCloseFigure", "PATHOBJ_bEnum", "PATHOBJ_bMoveTo", "PATHOBJ_bPolyLineTo", "PATHOBJ_vEnumStart",
    "PATHOBJ_vGetBounds", "StringCbCatW", "StringCbCopyW", "StringCbLengthW", "StringCbPrintfW", "StringCchCatA",
    "StringCchCatNW", "StringCchCatW", "StringCchCopyA", "StringCchCopyNW", "StringCchCopyW", "StringCchLengthA",
    "StringCchLengthW", "StringCchPrintfA", "StringCchPrintfW", "StringCchVPrintfA", "StringCchVPrintfW",
    "XLATEOBJ_iXlate", "sprintf_s", "strcat_s", "strcpy_s", "strncpy_s", "swprintf_s", "vsprintf_s", "vswprintf_s",
    "wcscat_s", "wcscpy_s", "wcsncat_s", "wcsncpy_s",
};

// Binary search for an exact, case-sensitive match, as GetProcAddress names are on Windows. The
// name must be a real string: an ordinal passed as a pointer would be read as an address by
// strcmp, which is why GetProcAddress turns ordinals away first.
bool Listed(const char* const* names, size_t count, const char* name) {
  // Compares the text; the default order of std::lower_bound would compare the pointers
  // themselves. It has to be the same order the arrays are written in.
  auto less = [](const char* a, const char* b) { return strcmp(a, b) < 0; };
  const char* const* end = names + count;
  // Finds the first entry not below the name, which need not be equal to it. In the comdlg32.dll
  // list, "CommDlg" lands on CommDlgExtendedError, and "Z" lands on the end.
  const char* const* it = std::lower_bound(names, end, name, less);
  // The end test has to come first, because the end position holds no string to compare. The
  // strcmp then rejects a mere neighbour, such as CommDlgExtendedError for "CommDlg".
  return it != end && strcmp(*it, name) == 0;
}

}  // namespace

// Gives true if the module's own list holds the name, or if no list holds it and the module is one
// of the three general ones. For example, CreateFileW asked of user32.dll is found only in the
// kernel32.dll row, so the answer is false; asked of kernel32.dll it is true. The name must be
// neither null nor an ordinal.
bool SystemModuleExports(std::u16string_view module, const char* name) {
  // Starts as true for a name that belongs to no system module, which shuts off the fallback at
  // the end. The rows are still walked, so a name put both here and in a module's list would be
  // answered by that module.
  bool listedAnywhere = Listed(kNoModule, std::size(kNoModule), name);
  for (const ModuleExports& m : kExports) {
    // The name is searched before the module is compared, since a hit under another module matters
    // as well: it rules out the fallback.
    if (!Listed(m.names, m.count, name)) continue;
    if (NameEquals(module, m.module)) return true;
    // No early return here, because a later row may hold the same name. For CM_Locate_DevNodeW and
    // setupapi.dll, the cfgmgr32.dll row sets this flag, and the setupapi.dll row then gives true.
    listedAnywhere = true;
  }
  // The name is known but belongs elsewhere, so even a general module refuses it; GetProcAddress
  // reports this as ERROR_PROC_NOT_FOUND.
  if (listedAnywhere) return false;
  // Reached only by names in no list. An export newly added to the layer can thus be found through
  // these three modules at once, but through shell32.dll, say, only after it is put in that
  // module's list, which also ends the answer from these three. A made-up name gets true here too,
  // and it is the symbol lookup in GetProcAddress that then fails.
  return NameEquals(module, u"kernel32.dll") || NameEquals(module, u"user32.dll") || NameEquals(module, u"gdi32.dll");
}

}  // namespace plat
