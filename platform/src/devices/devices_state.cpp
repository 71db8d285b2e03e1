// The device tree's state file: <root>/devices/state, read and written whole
// under the lock file beside it, so that every process of the machine sees
// one tree. Fields are written in one order by one function for both ways.
#include "devices_internal.h"
#include "kobject.h"
#include "lock_file.h"

#include <plat/machine.h>
#include <windows.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <cstring>
#include <sstream>

namespace plat::dev {
namespace {

// Writes and reads values as "<length>:<bytes>" tokens.
class Writer {
 public:
  // Lets the Io functions below pick their direction at compile time. Both directions first hand
  // Raw the current value as text, and the reader then stores back what Raw put in its place.
  static constexpr bool kReading = false;
  void Raw(std::string& s) {
    // "USB" becomes "3:USB". The length comes first, so the bytes may hold colons, zeros or a
    // whole encoded list, such as a node's childSpecs, without any escaping.
    out_ << s.size() << ':';
    out_.write(s.data(), static_cast<std::streamsize>(s.size()));
  }
  std::string Text() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

class Reader {
 public:
  static constexpr bool kReading = true;
  explicit Reader(std::string text) : in_(std::move(text)) {}
  void Raw(std::string& s) {
    size_t n = 0;
    char c;
    s.clear();
    // A bad token leaves `s` empty and clears ok_ for good. Io goes on through the remaining
    // fields, so callers must ask Ok() at the end before they use the result.
    if (!(in_ >> n) || !in_.get(c) || c != ':') {
      ok_ = false;
      return;
    }
    s.resize(n);
    in_.read(s.data(), static_cast<std::streamsize>(n));
    if (static_cast<size_t>(in_.gcount()) != n) ok_ = false;
  }
  bool Ok() const { return ok_; }

 private:
  std::istringstream in_;
  bool ok_ = true;
};

template <class A>
void Io(A& a, std::string& v) {
  a.Raw(v);
}
template <class A>
void Io(A& a, std::u16string& v) {
  std::string s = Utf8(v);
  a.Raw(s);
  if constexpr (A::kReading) v = Utf16(s);
}
// Numbers travel as decimal text: 20 is stored as "2:20". The empty text that Raw leaves after a
// bad token is read as 0, because stoull would throw on it; Ok() still reports the failure.
template <class A, class T>
  requires std::is_arithmetic_v<T>
void Io(A& a, T& v) {
  std::string s = std::to_string(v);
  a.Raw(s);
  if constexpr (A::kReading) v = static_cast<T>(std::stoull(s.empty() ? "0" : s));
}
// Signed values need stoi, which gives back a minus sign as written. This overload is more
// specialized than the arithmetic one, so int fields come here.
template <class A>
void Io(A& a, int& v) {
  std::string s = std::to_string(v);
  a.Raw(s);
  if constexpr (A::kReading) v = std::stoi(s.empty() ? "0" : s);
}
template <class A>
void Io(A& a, bool& v) {
  int i = v ? 1 : 0;
  Io(a, i);
  v = i != 0;
}
// The count goes first, then the elements: {3, 7} becomes "1:21:31:7". When reading, `n` is
// replaced by the stored count before the resize; after a bad count it is 0 and the sequence ends
// up empty. Io for an element is also looked up in the namespace of the archive type, which is how
// overloads declared further down are found.
template <class A, class C>
void IoSeq(A& a, C& c) {
  size_t n = c.size();
  Io(a, n);
  if constexpr (A::kReading) c.resize(n);
  for (auto& e : c) Io(a, e);
}
template <class A, class T>
void Io(A& a, std::vector<T>& v) {
  IoSeq(a, v);
}
template <class A, class T>
void Io(A& a, std::deque<T>& v) {
  IoSeq(a, v);
}
// Bytes go as a single token instead of a count and one token per byte, which the general vector
// overload would produce.
template <class A>
void Io(A& a, std::vector<uint8_t>& v) {
  std::string s(v.begin(), v.end());
  a.Raw(s);
  if constexpr (A::kReading) v.assign(s.begin(), s.end());
}
// In this and the following records the order of the calls is the file format, and the comma
// operator keeps it left to right. A field added, dropped or moved makes text stored before that
// read differently.
template <class A>
void Io(A& a, InterfaceRec& r) {
  Io(a, r.classText), Io(a, r.path), Io(a, r.port), Io(a, r.protocols), Io(a, r.protocol);
}
template <class A>
void Io(A& a, NodeRec& r) {
  Io(a, r.devinst), Io(a, r.id), Io(a, r.hardwareIds), Io(a, r.classText), Io(a, r.parent), Io(a, r.present);
  Io(a, r.removed), Io(a, r.plugCount), Io(a, r.configFlags), Io(a, r.driverKey), Io(a, r.infName);
  Io(a, r.printer), Io(a, r.interfaces), Io(a, r.childSpecs), Io(a, r.childrenAdded);
}
template <class A>
void Io(A& a, PrinterCommandScript& c) {
  Io(a, c.command), Io(a, c.status), Io(a, c.extraDelayMs), Io(a, c.copies);
}
template <class A>
void Io(A& a, PrinterScript& s) {
  Io(a, s.ipv4), Io(a, s.ipv6), Io(a, s.hostName), Io(a, s.answerDelayMs), Io(a, s.readTimeoutMs);
  Io(a, s.wifiStatus), Io(a, s.sleepMinutes), Io(a, s.commands), Io(a, s.readLimit), Io(a, s.emptyReads);
  Io(a, s.busyMs), Io(a, s.unplugAfterExchange), Io(a, s.refuseOpen);
}
template <class A>
void Io(A& a, AnswerRec& r) {
  Io(a, r.dueMs), Io(a, r.bytes);
}
template <class A>
void Io(A& a, PrinterState& s) {
  Io(a, s.wifiPayload), Io(a, s.sleepMinutes), Io(a, s.infoPages), Io(a, s.frames), Io(a, s.printData);
}
template <class A>
void Io(A& a, PrinterRec& r) {
  Io(a, r.name), Io(a, r.script), Io(a, r.busyUntilMs), Io(a, r.emptyReadsLeft), Io(a, r.pending);
  Io(a, r.answers), Io(a, r.state);
}
template <class A>
void Io(A& a, GUID& g) {
  std::string s(reinterpret_cast<const char*>(&g), sizeof g);
  a.Raw(s);
  // A token of another length leaves `g` as it was, so the copy cannot run past the text.
  if constexpr (A::kReading)
    if (s.size() == sizeof g) memcpy(&g, s.data(), sizeof g);
}
template <class A>
void Io(A& a, DeviceInterfaceSpec& i) {
  Io(a, i.classGuid), Io(a, i.path), Io(a, i.port), Io(a, i.protocols);
}
// childrenOnRequest holds specs again, so this recurses down the tree of children and ends at
// specs whose list is empty.
template <class A>
void Io(A& a, DeviceNodeSpec& n) {
  Io(a, n.instanceId), Io(a, n.hardwareIds), Io(a, n.setupClass), Io(a, n.parent), Io(a, n.interfaces);
  Io(a, n.printer), Io(a, n.childrenOnRequest);
}
template <class A>
void Io(A& a, DeviceState& s) {
  // `changes` is left out on purpose: it counts within one outermost WithDevices call and is reset
  // before the state is stored.
  Io(a, s.nextDevinst), Io(a, s.nodes), Io(a, s.printers), Io(a, s.usbPorts), Io(a, s.enumerators);
}

std::string Folder() {
  std::string d = MachineRoot() + "/devices";
  std::error_code ec;
  std::filesystem::create_directories(d, ec);
  return d;
}

// `*stored` receives the text as read when it was whole, empty otherwise.
DeviceState Load(std::string* stored) {
  DeviceState s;
  stored->clear();
  std::ifstream in(Folder() + "/state", std::ios::binary);
  // No file yet means a new machine: the default state, whose first device number is 2. `stored`
  // stays empty, which makes Store write the file.
  if (!in) return s;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Reader r(text);
  Io(r, s);
  // Fields read before the bad token are dropped too, so callers see either a whole state or a
  // fresh one.
  if (!r.Ok()) return DeviceState{};
  *stored = std::move(text);
  return s;
}

// Writes the state unless it is what was read (`stored`); true when written.
bool Store(DeviceState& s, const std::string& stored) {
  Writer w;
  Io(w, s);
  std::string text = w.Text();
  // A call that just looked at the state ends here, so it causes no write, no change count and no
  // wake-up of waiters.
  if (!stored.empty() && text == stored) return false;
  std::string path = Folder() + "/state";
  std::string tmp = path + ".tmp";
  {
    // The new text goes to a file beside the old one and takes its name by a rename, so the state
    // file itself is not rewritten piece by piece. The block closes the stream, and so flushes it,
    // before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return true;
}

std::atomic<uint64_t> g_changeCount{0};

// The state loaded by the outermost WithDevices call of this thread. Non-null means that this
// thread already holds the locks.
thread_local DeviceState* t_current = nullptr;
std::mutex g_processLock;  // flock does not keep the threads of one process apart

BOOL CALLBACK PostDeviceChange(HWND hwnd, LPARAM count) {
  for (LPARAM i = 0; i < count; ++i) PostMessageW(hwnd, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  return TRUE;
}

}  // namespace

std::string EncodeSpecs(std::vector<DeviceNodeSpec> specs) {
  Writer w;
  Io(w, specs);
  return w.Text();
}

std::vector<DeviceNodeSpec> DecodeSpecs(const std::string& text) {
  std::vector<DeviceNodeSpec> specs;
  // A node without stored children may have an empty string here, which the reader would count as
  // a bad token.
  if (text.empty()) return specs;
  Reader r(text);
  Io(r, specs);
  return r.Ok() ? specs : std::vector<DeviceNodeSpec>{};
}

void WithDevices(const std::function<void(DeviceState&)>& fn) {
  // A nested call works on the same object as the outer one. Locking again would block the thread
  // on its own mutex, and loading again would miss changes not stored yet.
  if (t_current) {
    fn(*t_current);
    return;
  }
  unsigned changes = 0;
  bool stored = false;
  {
    std::lock_guard<std::mutex> g(g_processLock);
    LockFile lock(Folder() + "/lock");
    std::string before;
    DeviceState s = Load(&before);
    t_current = &s;
    fn(s);
    t_current = nullptr;
    // Removed nodes that are not plugged are gone for good.
    std::erase_if(s.nodes, [](const NodeRec& n) { return n.removed && !n.present; });
    // Taken out before the state goes out of scope, as the messages are sent after the block. The
    // block ends first so that g_processLock is free when woken waiters or window code call
    // WithDevices.
    changes = s.changes;
    s.changes = 0;
    stored = Store(s, before);
  }
  if (stored) {
    // Counted before Notify, so that a waiter that wakes and compares counts sees the new value.
    g_changeCount.fetch_add(1);
    Notify();
  }
  // Windows tells every top-level window once per node that came or went.
  if (changes) EnumWindows(PostDeviceChange, static_cast<LPARAM>(changes));
}

uint64_t DevicesChangeCount() { return g_changeCount.load(); }

}  // namespace plat::dev
