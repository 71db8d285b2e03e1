// The device tree's state as the device parts of the layer share it: one
// record of every node, interface and scripted printer, kept under the
// machine root and changed under a machine-wide lock.
#pragma once

#include <plat/devices.h>
#include <plat/failcall.h>
#include <win/base.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace plat::dev {

struct InterfaceRec {
  std::u16string classText;  // GuidText of the interface class
  std::u16string path;
  DWORD port = 0;            // 0: the interface has none
  std::vector<DWORD> protocols;
  DWORD protocol = 0;        // current protocol code (0: none)
};

struct NodeRec {
  DWORD devinst = 0;
  std::u16string id;
  std::vector<std::u16string> hardwareIds;
  std::u16string classText;  // setup class
  std::u16string parent;     // empty: the root
  bool present = false;
  bool removed = false;      // taken away by a removal while plugged: comes back at re-enumeration
  DWORD plugCount = 0;       // counts arrivals, so that handles of an earlier arrival go stale
  DWORD configFlags = 0;
  std::u16string driverKey;  // "{class}\NNNN"
  std::u16string infName;    // "oemN.inf" the driver came from
  std::u16string printer;
  std::vector<InterfaceRec> interfaces;
  std::string childSpecs;    // children to plug on request, serialized
  bool childrenAdded = false;
};

struct AnswerRec {
  uint64_t dueMs = 0;
  std::string bytes;
};

struct PrinterRec {
  std::u16string name;
  PrinterScript script;
  uint64_t busyUntilMs = 0;
  unsigned emptyReadsLeft = 0;
  std::string pending;  // bytes of a frame not complete yet
  std::deque<AnswerRec> answers;
  PrinterState state;
};

struct DeviceState {
  DWORD nextDevinst = 2;  // 1 is the root
  std::vector<NodeRec> nodes;
  std::vector<PrinterRec> printers;
  std::vector<DWORD> usbPorts;               // every USB port number made so far
  std::vector<std::u16string> enumerators;   // every enumerator seen
  unsigned changes = 0;                      // nodes that came or went during this change
};

constexpr DWORD kRootDevinst = 1;
constexpr const char16_t* kRootId = u"HTREE\\ROOT\\0";

// Runs `fn` on the machine's device state under the machine-wide lock and
// stores what it changed. Calls nest (the lock is taken once per thread).
// When the outermost call ends, WM_DEVICECHANGE goes to every top-level
// window for each node that came or went.
void WithDevices(const std::function<void(DeviceState&)>& fn);

// Counts the changes this process made to the device state (a call of
// WithDevices that stored something new). Waiters of the machine clock are
// told of each, so that a read waiting for a printer's answer sees a frame
// another thread wrote without polling. Changes of other processes are not
// counted: a reader polls while the machine has another process.
uint64_t DevicesChangeCount();

std::string EncodeSpecs(std::vector<DeviceNodeSpec> specs);
std::vector<DeviceNodeSpec> DecodeSpecs(const std::string& text);

NodeRec* FindNode(DeviceState& s, std::u16string_view id);  // removed nodes included
NodeRec* FindNode(DeviceState& s, DWORD devinst);
PrinterRec* FindPrinter(DeviceState& s, std::u16string_view name);
PrinterRec& PrinterOf(DeviceState& s, const std::u16string& name);  // made on first use

// Tree changes, with the state locked.
bool PlugLocked(DeviceState& s, const DeviceNodeSpec& spec);
void UnplugLocked(DeviceState& s, NodeRec& node);
// Removes a node's keys and driver key; a plugged node waits for re-enumeration.
void RemoveLocked(DeviceState& s, NodeRec& node);
// Brings back removed nodes that are still plugged, under `devinst` (the root: all),
// and installs plugged nodes flagged for reinstallation.
void ReenumerateLocked(DeviceState& s, DWORD devinst);
// Writes the node's instance key (hardware ids, class, flags, driver).
void WriteNodeKey(const NodeRec& node);
bool IsDescendant(DeviceState& s, const NodeRec& node, const std::u16string& ancestorId);

// Drivers (devices_drivers.cpp).
// Installs a driver from the INF store on a node that has none or is flagged
// for reinstallation. True when one was installed.
bool InstallFromStoreLocked(DeviceState& s, NodeRec& node);
// Installs the driver of the stored INF `infName` (model `model`, matched by
// `matchedId`) on the node.
void InstallDriverLocked(DeviceState& s, NodeRec& node, const std::u16string& infName, const std::u16string& model,
                         const std::u16string& matchedId);
void RemoveDriverLocked(NodeRec& node);

// INF files and the INF store ("C:\Windows\INF\oemN.inf").
struct InfModel {
  std::u16string name;  // the model name, which is also the printer driver's name
  std::vector<std::u16string> ids;
  std::u16string driverFile, dataFile, configFile;  // from the model's install section
};
std::vector<InfModel> ReadInfModels(const std::u16string& winPath);
// Puts an INF in the store (once per content), staged with the files it
// names; its store name, empty on failure with `*error` set.
std::u16string StoreInf(const std::u16string& winPath, DWORD* error);
// The store name of an INF of the same content, empty when not stored.
std::u16string StoredNameOf(const std::u16string& winPath);
std::u16string InfFolder();
// Installs `winPath`'s driver on every plugged node that has `hardwareId`
// (every id the INF lists when empty); how many nodes got it.
unsigned InstallInfOnDevicesLocked(DeviceState& s, const std::u16string& winPath, const std::u16string& hardwareId);

// Case-insensitive comparison helpers for ids and paths.
bool SameText(std::u16string_view a, std::u16string_view b);
bool StartsWithText(std::u16string_view text, std::u16string_view prefix);
std::u16string Lower(std::u16string_view text);
std::u16string Upper(std::u16string_view text);

// The Setup API and new-device calls: FALSE with `e` as the last error.
inline BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}
// Counts one call of `call` against the machine's failure requests; on a
// failure sets the request's code as the last error and says so.
inline bool Failing(const char* call) {
  CallFailure f;
  if (!CallFails(call, &f)) return false;
  SetLastError(f.code);
  return true;
}

// A printer's channel (usbprint_printer.cpp), with the state locked.
// Takes written bytes; returns how many frames they completed and the
// command of a 16-byte block they completed (-1: none).
void PrinterWriteLocked(DeviceState& s, PrinterRec& p, const uint8_t* data, size_t size, int* blockCommand);
// Takes up to `size` bytes of the first due answer; false when none is due.
bool PrinterReadLocked(PrinterRec& p, uint8_t* out, DWORD size, DWORD* given);
// The machine-clock time at which the next answer falls due (UINT64_MAX: none).
uint64_t PrinterNextDueLocked(const PrinterRec& p);

}  // namespace plat::dev

struct _SP_DEVINFO_DATA;
namespace plat::dev {
// DiUninstallDevice's work: the set's device and its plugged children.
BOOL RemoveDeviceWithChildren(void* set, ::_SP_DEVINFO_DATA* device);
}  // namespace plat::dev
