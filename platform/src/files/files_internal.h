// Pieces shared by the file, path, shell-folder and version code of the layer.
#pragma once

#include <win/base.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Windows compares file names by upper-casing each UTF-16 unit.
WCHAR FoldChar(WCHAR c);
bool NameEquals(std::u16string_view a, std::u16string_view b);

// Makes sure the machine's drives and system folders exist (once per root).
void EnsureMachineLayout();

// The error Windows gives for a failed file call, from errno; `linuxPath` tells
// a missing file (ERROR_FILE_NOT_FOUND) from a missing folder on its way
// (ERROR_PATH_NOT_FOUND).
DWORD ErrnoToWin(int err, const std::string& linuxPath);

// Whole-path translation with the error set as the thread's last error.
bool LinuxPathOf(const WCHAR* path, std::string* linuxPath);
// ToLinuxPath that also gives the full Windows path it placed.
bool ToLinuxPath(std::u16string_view path, std::u16string* full, std::string* linuxPath, DWORD* error);

// The process's current directory (a full path, the system drive's root at start).
std::u16string ProcessCurrentDirectory();
void SetProcessCurrentDirectory(const std::u16string& full);
// Back to the system drive's root, as a process starting on a new machine.
void ResetProcessCurrentDirectory();

// Attribute and version metadata of a file, kept with the file itself (user
// extended attributes), so that it follows renames and goes with deletes.
bool ReadStoredAttributes(const std::string& linuxPath, DWORD* attributes);
bool WriteStoredAttributes(const std::string& linuxPath, DWORD attributes);
bool ReadStoredVersion(const std::string& linuxPath, std::string* record);
bool WriteStoredVersion(const std::string& linuxPath, const std::string& record);
// Copies every stored record of `from` onto `to`.
void CopyStoredMetadata(const std::string& from, const std::string& to);

// The Windows attributes of an existing Linux file (INVALID_FILE_ATTRIBUTES
// with the last error set when it cannot be read).
DWORD AttributesOfLinux(const std::string& linuxPath);

// The journal line of a file side effect: "<verb> <windows path>".
void JournalFile(std::string_view verb, const std::u16string& winPath, std::u16string_view extra = {});

// Bounded copy for the two-call size protocol of the path and folder calls:
// returns the length copied (without terminator), or, when `size` is too small,
// the size needed including the terminator.
DWORD CopyOutW(const std::u16string& text, WCHAR* buffer, DWORD size);
DWORD CopyOutA(const std::string& text, CHAR* buffer, DWORD size);

// ANSI <-> wide for the A entry points (the machine's ANSI text is UTF-8 here).
std::u16string Wide(const CHAR* text);
std::string Narrow(std::u16string_view text);

// The machine's user name (machine setting "UserName").
std::u16string UserName();
// The drive Windows is on ("C:", or the drive the machine setting
// "SystemDrive" names), and a fixed folder of the machine by its CSIDL on it
// ("" for a CSIDL the machine has no folder for).
std::u16string SystemDrive();
std::u16string MachineFolder(int csidl);
// After the system drive has moved: the process's environment is seeded
// again from the machine, and the registry's folder values name the folders
// where they now are.
void ReseedEnvironment();
void RefreshRegistryFolderValues();
// After the system drive or the machine's word size has changed: the folders
// of the layout that are missing where they now are, are made (none is
// removed).
void LayMachineAgain();
// Whether the calling thread runs as the spooler's own account: between
// RevertToPrinterSelf and ImpersonatePrinterClient (GetUserNameW says "SYSTEM").
bool ThreadRunsAsSpooler();
void SetThreadRunsAsSpooler(bool spooler);

}  // namespace plat

#include <functional>

namespace plat {
// CreateFileW's work. "\\.\" names go to the device opener (named pipes and
// devices of other parts of the layer); without one they are not found.
HANDLE OpenFileHandle(const WCHAR* name, DWORD access, DWORD share, DWORD disposition, DWORD flags);
using DeviceOpener =
    std::function<HANDLE(std::u16string_view name, DWORD access, DWORD share, DWORD disposition, DWORD flags)>;
void SetDeviceOpener(DeviceOpener opener);
}  // namespace plat

struct stat;
namespace plat {
// Windows file times (100 ns since 1601) of a Linux file; the creation time
// is the modification time, which copies carry along.
void FillFileTimes(const struct stat& st, FILETIME* creation, FILETIME* access, FILETIME* write);
}  // namespace plat

namespace plat {
// The process's Windows environment (seeded from the machine on first use).
bool EnvironmentValue(std::u16string_view name, std::u16string* value);
}  // namespace plat
