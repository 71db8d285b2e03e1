// The simulated machine's own interface: not part of the Windows surface.
// Programs never need it; tests and the print harness use it to set the
// machine up, to switch the clock and to read the journal.
#pragma once

#include <win/base.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// UTF-8 <-> UTF-16 for the layer's own use (invalid input becomes U+FFFD).
std::string Utf8(std::u16string_view text);
std::u16string Utf16(std::string_view text);
inline std::string Utf8(const WCHAR* text) { return text ? Utf8(std::u16string_view(text)) : std::string(); }
// The same conversions appended to a string the caller keeps (no temporary).
void AppendUtf8(std::u16string_view text, std::string* out);
void AppendUtf16(std::string_view text, std::u16string* out);

// ---- Machine root ------------------------------------------------------------
// The folder that holds the whole machine: drives, registry, spooler,
// services, named objects. Named by VX_MACHINE_ROOT, else ~/.vxmachine.
constexpr const char* kMachineRootVariable = "VX_MACHINE_ROOT";
const std::string& MachineRoot();
// Points the process at another machine root (tests); call before anything
// else of the layer is used, or after closing every handle.
void SetMachineRoot(const std::string& linuxPath);

// ---- Clock ---------------------------------------------------------------------
void SetVirtualClock(bool on, uint64_t startMs = 0x100000);
void AdvanceVirtualClock(uint64_t ms);
uint64_t ClockNowMs();
bool ClockIsVirtual();
// How many waits on this machine's virtual clock ended on their time-out in
// real time (a thread outside the layer, or a place of a process that is not
// there, kept the clock): a test of the virtual clock expects none.
uint64_t ClockRealTimeEnds();

// ---- Journal -------------------------------------------------------------------
// Side effects that tests assert on. One journal per machine: a file under the
// root (one JSON line per entry) that every process of the machine appends to,
// so entries of all processes come back in the order they happened and those
// of a process that crashed stay.
struct JournalEntry {
  std::string kind;  // "debug", "process", "msgbox", "spooler", "registry", "file", ...
  std::string text;  // UTF-8
  DWORD pid = 0;
  std::string program;  // the file name of the writer's image ("setup.exe")
  DWORD thread = 0;
  uint64_t timeMs = 0;  // machine clock when it was written
};
void JournalAdd(std::string_view kind, std::string_view text);
// Every process's entries of one kind (all kinds when empty), in order.
std::vector<JournalEntry> JournalEntries(std::string_view kind = {});
// Clears the machine's journal.
void JournalClear();
// Whether this process writes its entries (it does unless told otherwise). A
// process whose side effects nobody asserts on, such as a fuzz target running
// a million inputs, stops: its entries would only fill the machine's folder.
void KeepJournal(bool keep);
// Debugger output also goes to standard error when this variable is set.
constexpr const char* kDebugToStderrVariable = "VX_DEBUG_STDERR";

// ---- Message boxes -------------------------------------------------------------
// In test mode every MessageBoxW takes its answer from the machine's script:
// one list under the root, shared by every process. A box takes the first
// entry that matches it (the entry's program, when named, is the file name of
// the box's program, compared case-insensitively, ".exe" optional; its text,
// when given, is the box's text) and uses it up. A box that no entry matches,
// in test mode: in a program that another program of the machine started, it
// is journalled ("unscripted") and the program exits at once with
// kUnscriptedBoxExitCode; in the test program itself the handler below
// answers it, or the test program aborts with a message naming the box.
// Outside test mode a box is written to standard error and answered with its
// default button.
struct BoxScriptEntry {
  int answer;                 // IDOK, IDYES, ...
  std::u16string expectText;  // empty: any text
  std::u16string program;     // empty: any program
};
constexpr UINT kUnscriptedBoxExitCode = 250;
void ScriptMessageBox(int answer, std::u16string expectText = {}, std::u16string program = {});
size_t PendingMessageBoxScript();
// Test mode is a machine setting ("TestMode"), so that the programs a test
// starts run in it too.
void SetTestMode(bool on);
bool TestMode();
// Called for a box no script answers, in test mode (the default aborts).
void SetUnscriptedBoxHandler(std::function<int(const std::u16string& text, const std::u16string& caption, UINT flags)>);

}  // namespace plat

namespace plat {
// ---- Machine settings ------------------------------------------------------------
// Small facts about the simulated machine that tests set and the layer reads:
// "ComputerName", "UserName", "AnsiCodePage", "OemCodePage", "OsVersion",
// "SystemDrive", ...
// Kept in <root>/machine.conf (one key=value per line, UTF-8) so that every
// process of the machine sees the same values. Unknown keys give `fallback`.
std::string MachineSetting(std::string_view key, std::string_view fallback = {});
void SetMachineSetting(std::string_view key, std::string_view value);

// The machine's word size: a 64-bit Windows (setting "NativeArchitecture"
// "x64") or a 32-bit one ("x86"). Unset, it is the build's own, so that a
// program runs on a Windows of its kind unless a test chooses the other.
// Setting it seeds this process's environment again.
bool NativeIs64();
// Whether this process is a 32-bit program on a 64-bit Windows.
bool InWow64();
// The spooler environment of the machine's own drivers ("Windows x64" or
// "Windows NT x86") and the platform word of its INF sections and driver
// store folders ("amd64" or "x86").
std::u16string NativeSpoolerEnvironment();
std::u16string NativeInfPlatform();

// Moves Windows to drive `letter` (the machine setting "SystemDrive", "C:"
// when never set): the Windows and system folders, program and shared
// folders, user profiles, the environment, the spooler's, INF and driver
// store folders of every process of the machine are on that drive. Lays the
// machine's folders out there, seeds this process's environment again and
// points the registry's folder values ("Shell Folders", the user's profile)
// at the new folders; drive C: stays, with whatever it holds.
void SetSystemDrive(WCHAR letter);

// Adds a user profile to the machine: an entry under ProfileList with its
// "ProfileImagePath" (\Users\<name> on the system drive) and the user's key under
// HKEY_USERS. Returns the user's SID ("" when the registry failed).
std::u16string AddUserProfile(const std::u16string& userName);
}  // namespace plat
