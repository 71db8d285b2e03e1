// The machine's device tree: nodes that tests plug in and unplug, their
// interfaces with the device paths and USB port numbers Windows gives them,
// their instance keys, and the phantoms an unplugged device leaves behind.
#include "devices_internal.h"

#include <plat/machine.h>
#include <windows.h>

#include <plat/spooler.h>

#include <algorithm>
#include <cstdio>

namespace plat {

std::u16string GuidText(const GUID& g) {
  // The text takes 38 characters and a terminator, which fits in 40. The hex digits are upper
  // case, while the device paths made below use lower case, so compare such texts with SameText.
  char text[40];
  snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
           g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return Utf16(text);
}

namespace dev {
namespace {

constexpr const char16_t* kDeviceClassesKey = u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\";
constexpr const char16_t* kEnumKey = u"SYSTEM\\CurrentControlSet\\Enum\\";

// A backslash would split a registry key name into subkeys, and it is not used between the parts
// of a device path either: "USB\A\1" becomes "USB#A#1".
std::u16string Hashed(std::u16string text) {
  std::replace(text.begin(), text.end(), u'\\', u'#');
  return text;
}

// USB printing and IPP-over-USB interfaces carry a USB port number.
bool HasUsbPort(const std::u16string& classText) {
  return SameText(classText, GuidText(kUsbPrintInterface)) || SameText(classText, GuidText(kIppUsbInterface));
}

std::u16string InterfaceKey(const InterfaceRec& i) {
  return kDeviceClassesKey + i.classText + u"\\" + Hashed(i.path);
}

void WritePortKey(const InterfaceRec& i) {
  HKEY key;
  std::u16string path = InterfaceKey(i) + u"\\#\\Device Parameters";
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  DWORD port = i.port;
  RegSetValueExW(key, u"Port Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), sizeof port);
  RegCloseKey(key);
  // The spooler's USB monitor lists the port from the first plug on.
  char name[16];
  // Port 1 is "USB001". UsbMonitorPorts builds its names with the same format, and the two must
  // stay alike for the spooler's ports to match the list.
  snprintf(name, sizeof name, "USB%03u", static_cast<unsigned>(port));
  AddTestPort(Utf16(name), u"USB Monitor");
}

void DeleteKeyTree(const std::u16string& path) { RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str()); }

// Looks at absent nodes as well, so a phantom keeps its number reserved for its return.
// RemoveLocked sets ports to 0, which frees them: with 1 and 3 in use the result is 2.
DWORD LowestFreePort(const DeviceState& s) {
  for (DWORD n = 1;; ++n) {
    bool used = false;
    for (const NodeRec& node : s.nodes)
      for (const InterfaceRec& i : node.interfaces) used = used || i.port == n;
    if (!used) return n;
  }
}

// `node` must already be an element of s.nodes. LowestFreePort searches there, and without that it
// would give two interfaces of one new node the same number. `wanted` runs parallel to
// node.interfaces; a missing or zero entry asks for the lowest free port.
void GivePorts(DeviceState& s, NodeRec& node, const std::vector<DWORD>& wanted) {
  for (size_t k = 0; k < node.interfaces.size(); ++k) {
    InterfaceRec& i = node.interfaces[k];
    if (!HasUsbPort(i.classText)) continue;
    i.port = k < wanted.size() && wanted[k] ? wanted[k] : LowestFreePort(s);
    // Each number is listed once. RemoveLocked does not take it out again, so the USB monitor's
    // list outlives the device.
    if (std::find(s.usbPorts.begin(), s.usbPorts.end(), i.port) == s.usbPorts.end()) s.usbPorts.push_back(i.port);
    WritePortKey(i);
  }
}

// Every prefix of an id that ends at a segment: "USB", "USB\VID_2B5D&PID_0110", the id.
void RecordEnumerators(DeviceState& s, const std::u16string& id) {
  for (size_t at = 0; at <= id.size(); ++at) {
    if (at != id.size() && id[at] != u'\\') continue;
    // Stored in upper case so that a plain comparison finds duplicates that differ in letter case.
    // The loop runs to `at == id.size()` so that the last segment counts too.
    std::u16string prefix = Upper(id.substr(0, at));
    if (std::find(s.enumerators.begin(), s.enumerators.end(), prefix) == s.enumerators.end())
      s.enumerators.push_back(prefix);
  }
}

// A node arrives: it gets present, counted, and installed when it needs a driver.
void Arrive(DeviceState& s, NodeRec& node) {
  node.present = true;
  node.removed = false;
  ++node.plugCount;
  ++s.changes;
  WriteNodeKey(node);
  JournalAdd("device", "arrive " + Utf8(node.id));
  // A phantom that returns with its driver key is not installed again unless flag 0x20 marks it
  // for reinstallation. The key is written first, so the instance key is there when the driver is
  // installed.
  if (node.driverKey.empty() || (node.configFlags & 0x20)) InstallFromStoreLocked(s, node);
}

}  // namespace

// Compares one UTF-16 unit at a time. CharUpperW takes a single character in place of a pointer
// when the high part of the argument is zero, and returns the converted character the same way.
bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (CharUpperW(reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(a[i]))) !=
        CharUpperW(reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(b[i]))))
      return false;
  return true;
}

bool StartsWithText(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

std::u16string Lower(std::u16string_view text) {
  std::u16string out(text);
  // Works on the copy in place with an explicit length, so the text needs no terminator and may
  // hold zeros.
  if (!out.empty()) CharLowerBuffW(out.data(), static_cast<DWORD>(out.size()));
  return out;
}

std::u16string Upper(std::u16string_view text) {
  std::u16string out(text);
  if (!out.empty()) CharUpperBuffW(out.data(), static_cast<DWORD>(out.size()));
  return out;
}

// The pointer leads into s.nodes and is good until a node is added or erased: PlugLocked may move
// the vector, and the outermost WithDevices call erases nodes at its end. Keep the id or devinst
// instead of the pointer across such calls.
NodeRec* FindNode(DeviceState& s, std::u16string_view id) {
  for (NodeRec& n : s.nodes)
    if (SameText(n.id, id)) return &n;
  return nullptr;
}

NodeRec* FindNode(DeviceState& s, DWORD devinst) {
  for (NodeRec& n : s.nodes)
    if (n.devinst == devinst) return &n;
  return nullptr;
}

PrinterRec* FindPrinter(DeviceState& s, std::u16string_view name) {
  for (PrinterRec& p : s.printers)
    if (SameText(p.name, name)) return &p;
  return nullptr;
}

PrinterRec& PrinterOf(DeviceState& s, const std::u16string& name) {
  // The reference returned leads into s.printers, so a later call that makes another printer can
  // leave it dangling.
  if (PrinterRec* p = FindPrinter(s, name)) return *p;
  PrinterRec p;
  p.name = name;
  // The live value starts out equal to the script's. SetPrinterScript relies on that to tell an
  // untouched printer from one whose sleep time was changed.
  p.state.sleepMinutes = p.script.sleepMinutes;
  s.printers.push_back(std::move(p));
  return s.printers.back();
}

// A node counts as its own descendant. The climb ends with false at an empty parent or at a parent
// that is not in the tree, and the limit of 64 steps ends it when parents form a loop.
bool IsDescendant(DeviceState& s, const NodeRec& node, const std::u16string& ancestorId) {
  const NodeRec* at = &node;
  for (int depth = 0; at && depth < 64; ++depth) {
    if (SameText(at->id, ancestorId)) return true;
    if (at->parent.empty()) return false;
    at = FindNode(s, at->parent);
  }
  return false;
}

void WriteNodeKey(const NodeRec& node) {
  HKEY key;
  std::u16string path = kEnumKey + node.id;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  // A REG_MULTI_SZ value ends each string with a zero and the list with one more: ids "A" and "B"
  // take 5 units, 10 bytes. The size passed below includes these zeros.
  std::u16string ids;
  for (const std::u16string& h : node.hardwareIds) ids += h + u'\0';
  ids += u'\0';
  RegSetValueExW(key, u"HardwareID", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(ids.data()),
                 static_cast<DWORD>(ids.size() * sizeof(WCHAR)));
  RegSetValueExW(key, u"ClassGUID", 0, REG_SZ, reinterpret_cast<const BYTE*>(node.classText.c_str()),
                 static_cast<DWORD>((node.classText.size() + 1) * sizeof(WCHAR)));
  DWORD flags = node.configFlags;
  RegSetValueExW(key, u"ConfigFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), sizeof flags);
  // The key may survive from an earlier driver, so an empty driverKey has to delete the old value
  // and not just skip the write.
  if (node.driverKey.empty())
    RegDeleteValueW(key, u"Driver");
  else
    RegSetValueExW(key, u"Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(node.driverKey.c_str()),
                   static_cast<DWORD>((node.driverKey.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
}

// Fails for an empty id and for a node that is plugged and not removed. A known node comes back
// with its recorded ids, interfaces and devinst; the rest of `spec` counts for a new node alone.
bool PlugLocked(DeviceState& s, const DeviceNodeSpec& spec) {
  if (spec.instanceId.empty()) return false;
  if (NodeRec* known = FindNode(s, spec.instanceId)) {
    if (known->present && !known->removed) return false;
    // A phantom comes back with its keys and ports, and so do the phantoms
    // below it; a node removed while plugged comes back on new ports.
    if (known->removed) {
      // RemoveLocked set the ports to 0 and deleted their keys, so new numbers are chosen and
      // written here. A plain phantom skips this and keeps its old ones.
      GivePorts(s, *known, {});
      known->present = false;
    }
    Arrive(s, *known);
    std::u16string id = known->id;
    // `present == removed` picks two kinds of children: phantoms (both false) and nodes removed
    // while plugged (both true). A child that is plugged as usual has present true and removed
    // false and is passed over.
    for (size_t k = 0; k < s.nodes.size(); ++k)
      if (s.nodes[k].present == s.nodes[k].removed && SameText(s.nodes[k].parent, id))
      {
        DeviceNodeSpec again;
        // The id is enough, because the call finds the node in the tree and takes the branch for
        // known nodes. That call brings back the next level in turn.
        again.instanceId = s.nodes[k].id;
        PlugLocked(s, again);
      }
    return true;
  }
  NodeRec node;
  node.devinst = s.nextDevinst++;
  node.id = spec.instanceId;
  node.hardwareIds = spec.hardwareIds;
  node.classText = GuidText(spec.setupClass);
  node.parent = spec.parent;
  node.printer = spec.printer;
  // The children are kept as text and not plugged here; childrenAdded stays false.
  node.childSpecs = EncodeSpecs(spec.childrenOnRequest);
  std::vector<DWORD> wanted;
  for (const DeviceInterfaceSpec& is : spec.interfaces) {
    InterfaceRec i;
    i.classText = GuidText(is.classGuid);
    i.path = is.path.empty() ? u"\\\\?\\" + Hashed(Lower(spec.instanceId)) + u"#" + Lower(i.classText) : is.path;
    i.protocols = is.protocols;
    i.protocol = is.protocols.empty() ? 0 : is.protocols.front();
    node.interfaces.push_back(std::move(i));
    // Pushed even when it is 0, so that entry k of `wanted` belongs to interface k.
    wanted.push_back(is.port);
  }
  RecordEnumerators(s, node.id);
  if (!node.printer.empty()) PrinterOf(s, node.printer);
  s.nodes.push_back(std::move(node));
  NodeRec& added = s.nodes.back();
  // Comes after the push_back, since the search for a free port must see this node. `node` has
  // been moved from by now, so the code goes on with the element in the vector.
  GivePorts(s, added, wanted);
  DWORD devinst = added.devinst;
  Arrive(s, *FindNode(s, devinst));
  return true;
}

// Leaves the keys, ports and driver in place, which makes the node a phantom that PlugLocked can
// revive. A node that was removed while plugged is instead erased when the outermost WithDevices
// call ends.
void UnplugLocked(DeviceState& s, NodeRec& node) {
  if (!node.present) return;
  node.present = false;
  ++s.changes;
  JournalAdd("device", "leave " + Utf8(node.id));
  std::u16string id = node.id;
  // Children leave after their parent, level by level. `present` was cleared before this loop, so
  // a node reached a second time returns at once.
  for (size_t k = 0; k < s.nodes.size(); ++k)
    if (s.nodes[k].present && SameText(s.nodes[k].parent, id)) UnplugLocked(s, s.nodes[k]);
}

// `present` is not touched. A node that is still plugged stays in the tree, hidden, until
// ReenumerateLocked or PlugLocked brings it back; a phantom is erased at the end of the outermost
// WithDevices call.
void RemoveLocked(DeviceState& s, NodeRec& node) {
  if (node.removed) return;
  for (InterfaceRec& i : node.interfaces) {
    DeleteKeyTree(InterfaceKey(i));
    // Gives the number back to LowestFreePort. The node may return on another port, if a different
    // device has taken this one meanwhile.
    i.port = 0;
  }
  RemoveDriverLocked(node);
  DeleteKeyTree(kEnumKey + node.id);
  node.configFlags = 0;
  node.removed = true;
  ++s.changes;
  JournalAdd("device", "remove " + Utf8(node.id));
}

void ReenumerateLocked(DeviceState& s, DWORD devinst) {
  NodeRec* top = devinst == kRootDevinst ? nullptr : FindNode(s, devinst);
  std::u16string topId = top ? top->id : std::u16string();
  // Phantoms are skipped: something has to be plugged to be found again. Nodes are tested one by
  // one, so a removed child comes back even when its parent was not removed.
  for (size_t k = 0; k < s.nodes.size(); ++k) {
    NodeRec& n = s.nodes[k];
    if (!n.present || (top && !IsDescendant(s, n, topId))) continue;
    if (n.removed) {
      // Still plugged: Plug and Play finds it again, with new ports.
      GivePorts(s, n, {});
      n.present = false;
      Arrive(s, n);
    } else if (n.configFlags & 0x20) {
      // The node was not away, so this branch does not go through Arrive and counts no new
      // arrival. Removed nodes need no such step, since Arrive does their installation.
      InstallFromStoreLocked(s, n);
    }
  }
}

}  // namespace dev

using namespace dev;

// The lambda may capture locals by reference because WithDevices runs it before it returns. In an
// outermost call the WM_DEVICECHANGE messages are also posted by then.
bool PlugDevice(const DeviceNodeSpec& node) {
  bool ok = false;
  WithDevices([&](DeviceState& s) { ok = PlugLocked(s, node); });
  return ok;
}

bool UnplugDevice(const std::u16string& instanceId) {
  bool ok = false;
  WithDevices([&](DeviceState& s) {
    NodeRec* n = FindNode(s, instanceId);
    // A phantom is treated like an unknown id: there is nothing to unplug, and the result is
    // false.
    if (!n || !n->present) return;
    UnplugLocked(s, *n);
    ok = true;
  });
  return ok;
}

std::vector<std::u16string> DevicesMatching(const std::u16string& hardwareId) {
  std::vector<std::u16string> out;
  WithDevices([&](DeviceState& s) {
    for (const NodeRec& n : s.nodes) {
      // A node removed while plugged stays hidden here until re-enumeration, although `present` is
      // still true.
      if (!n.present || n.removed) continue;
      for (const std::u16string& h : n.hardwareIds)
        if (SameText(h, hardwareId)) {
          out.push_back(n.id);
          // Lists a node once, even if several of its hardware ids match.
          break;
        }
    }
  });
  return out;
}

std::vector<std::u16string> DeviceNodes(bool presentOnly) {
  std::vector<std::u16string> out;
  WithDevices([&](DeviceState& s) {
    for (const NodeRec& n : s.nodes)
      if (!n.removed && (n.present || !presentOnly)) out.push_back(n.id);
  });
  return out;
}

// Also answers for phantoms, whose interfaces are kept. The first interface of the class wins, and
// the result is empty when the node is unknown, removed or has none.
std::u16string DeviceInterfacePath(const std::u16string& instanceId, const GUID& interfaceClass) {
  std::u16string out;
  WithDevices([&](DeviceState& s) {
    NodeRec* n = FindNode(s, instanceId);
    if (!n || n->removed) return;
    for (const InterfaceRec& i : n->interfaces)
      if (SameText(i.classText, GuidText(interfaceClass))) {
        out = i.path;
        return;
      }
  });
  return out;
}

std::u16string DeviceDriverKey(const std::u16string& instanceId) {
  std::u16string out;
  WithDevices([&](DeviceState& s) {
    NodeRec* n = FindNode(s, instanceId);
    if (n && !n->removed) out = n->driverKey;
  });
  return out;
}

std::vector<std::u16string> UsbMonitorPorts() {
  std::vector<DWORD> ports;
  WithDevices([&](DeviceState& s) { ports = s.usbPorts; });
  // usbPorts is in order of first use. Sorting the numbers and not the names keeps USB999 ahead of
  // USB1000.
  std::sort(ports.begin(), ports.end());
  std::vector<std::u16string> out;
  for (DWORD p : ports) {
    char name[16];
    snprintf(name, sizeof name, "USB%03u", p);
    out.push_back(Utf16(name));
  }
  return out;
}

void SetPrinterScript(const std::u16string& printer, const PrinterScript& script) {
  WithDevices([&](DeviceState& s) {
    PrinterRec& p = PrinterOf(s, printer);
    // Fresh means no frame so far and a sleep time that still equals the old script's. With 15 in
    // both, a new script of 30 sets the live value to 30; if the printer had been set to 20, it
    // stays at 20.
    bool fresh = p.state.frames == 0 && p.script.sleepMinutes == p.state.sleepMinutes;
    p.script = script;
    if (fresh) p.state.sleepMinutes = script.sleepMinutes;
    p.emptyReadsLeft = script.emptyReads;
    // Kept as a point on the machine clock: 500 ms set at 2000 lasts until 2500. A script with
    // busyMs 0 ends a busy time that is still running.
    p.busyUntilMs = script.busyMs ? ClockNowMs() + script.busyMs : 0;
  });
}

// Changes the two addresses alone. Passing a whole script through SetPrinterScript would also
// restart the busy time and the count of empty reads.
void SetPrinterAddresses(const std::u16string& printer, const std::string& ipv4, const std::string& ipv6) {
  WithDevices([&](DeviceState& s) {
    PrinterRec& p = PrinterOf(s, printer);
    p.script.ipv4 = ipv4;
    p.script.ipv6 = ipv6;
  });
}

void QueuePrinterAnswer(const std::u16string& printer, const std::vector<uint8_t>& answer) {
  WithDevices([&](DeviceState& s) {
    // A due time of 0 is not later than any clock time, so the answer does not wait for the
    // script's delay. It goes behind the answers already queued.
    PrinterOf(s, printer).answers.push_back(AnswerRec{0, std::string(answer.begin(), answer.end())});
  });
}

PrinterState ReadPrinterState(const std::u16string& printer) {
  PrinterState out;
  WithDevices([&](DeviceState& s) {
    PrinterRec& p = PrinterOf(s, printer);
    out = p.state;
    // Filled in on the copy, because the stored PrinterState does not carry this count; the queue
    // belongs to the printer record.
    out.queuedAnswers = p.answers.size();
  });
  return out;
}

}  // namespace plat
