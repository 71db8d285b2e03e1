// Handles on USB printer interfaces: the device path of a plugged node opened
// as a file. Writes go to the printer's command channel, reads take its
// answers, and the USB printing class's controls switch the protocol and add
// the printing child. A handle of a node that was unplugged since it was
// opened fails every call with ERROR_ACCESS_DENIED until it is closed.
#include <plat/failcall.h>
#include <plat/machine.h>
#include <usbprint.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices_file.h"
#include "devices_internal.h"

namespace plat {
namespace {

using namespace dev;

// Another process may queue an answer meanwhile: while the machine has one,
// or on the real clock, a waiting read looks again this often.
constexpr DWORD kPollMs = 10;

// What ends a read's wait before its time: a change of the device state
// made in this process (a frame written, the printer unplugged), the read's
// cancellation, or another process coming onto the machine.
struct ReadWaitExtra : WaitExtra {
  uint64_t changes = 0;
  const std::atomic<bool>* cancel = nullptr;
  bool shared = false;
  bool Ready() override {
    return dev::DevicesChangeCount() != changes || (cancel && cancel->load()) || (!shared && ClockMachineShared());
  }
};

std::string Hex(DWORD v) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", v);
  return text;
}

class UsbInterfaceFile : public DeviceObject {
 public:
  UsbInterfaceFile(const NodeRec& node, size_t iface)
      : id_(node.id), devinst_(node.devinst), plugCount_(node.plugCount), iface_(iface),
        path_(node.interfaces[iface].path), printer_(node.printer) {
    JournalAdd("usb", "open " + Utf8(path_));
  }
  ~UsbInterfaceFile() override { JournalAdd("usb", "close " + Utf8(path_)); }

  BOOL Write(const void* buffer, DWORD bytes, DWORD* done) override {
    if (done) *done = 0;
    CallFailure f;
    bool failing = CallFails("WriteFile", &f);
    DWORD take = bytes;
    if (failing) take = f.bytesTaken < 0 ? 0 : std::min<DWORD>(bytes, static_cast<DWORD>(f.bytesTaken));
    if (!buffer && take) return Fail(ERROR_NOACCESS);
    int command = -1;
    bool valid = true;
    WithDevices([&](DeviceState& s) {
      NodeRec* n = Live(s);
      if (!n) {
        valid = false;
        return;
      }
      const InterfaceRec& i = n->interfaces[iface_];
      // An IPP-over-USB interface in IPP mode does not speak the command channel.
      bool ipp = SameText(i.classText, GuidText(kIppUsbInterface)) && i.protocol == 4;
      if (!ipp && !printer_.empty() && take)
        PrinterWriteLocked(s, PrinterOf(s, printer_), static_cast<const uint8_t*>(buffer), take, &command);
    });
    if (!valid) {
      JournalAdd("usb", "write " + std::to_string(bytes) + " error=5");
      return Fail(ERROR_ACCESS_DENIED);
    }
    char cmd[16] = "";
    if (command >= 0) snprintf(cmd, sizeof cmd, " cmd %02X", command);
    if (failing && f.code) {
      JournalAdd("usb", "write " + std::to_string(bytes) + cmd + " error=" + std::to_string(f.code));
      if (done) *done = take;
      return Fail(f.code);
    }
    JournalAdd("usb", "write " + std::to_string(bytes) + cmd + (take != bytes ? " taken=" + std::to_string(take) : ""));
    if (done) *done = take;
    return TRUE;
  }

  BOOL ReadNow(void* buffer, DWORD bytes, DWORD* done, bool* ready) override {
    return ReadStep(buffer, bytes, done, ready, nullptr, true);
  }

  BOOL ReadWait(void* buffer, DWORD bytes, DWORD* done, const std::atomic<bool>* cancel) override {
    uint64_t deadline = 0;
    // A pending overlapped read (given a cancel flag) had its first look already.
    bool first = cancel == nullptr;
    for (;;) {
      bool ready = false;
      uint64_t next = UINT64_MAX;
      // Taken before the look, so that a change made after it ends the wait.
      const uint64_t changes = dev::DevicesChangeCount();
      BOOL ok = ReadStep(buffer, bytes, done, &ready, &next, first, &deadline);
      first = false;
      if (ready) return ok;
      if (cancel && cancel->load()) {
        JournalAdd("usb", "read asked=" + std::to_string(bytes) + " error=995");
        return Fail(ERROR_OPERATION_ABORTED);
      }
      uint64_t now = ClockNowMs();
      if (now >= deadline) {
        // An empty queue reads as nothing after the printer's time-out.
        JournalAdd("usb", "read asked=" + std::to_string(bytes) + " given=0");
        if (done) *done = 0;
        return TRUE;
      }
      ReadWaitExtra extra;
      extra.changes = changes;
      extra.cancel = cancel;
      extra.shared = !ClockIsVirtual() || ClockMachineShared();
      uint64_t until = std::min(deadline, next);
      if (extra.shared) until = std::min(until, now + kPollMs);
      WaitObjects(nullptr, 0, false, static_cast<DWORD>(std::min<uint64_t>(std::max<uint64_t>(until - now, 1), 0x7FFFFFFF)), &extra);
    }
  }

  BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    if (returned) *returned = 0;
    CallFailure f;
    if (CallFails("DeviceIoControl", &f)) return Journalled(code, Fail(f.code));
    DWORD error = 0, given = 0;
    bool valid = true;
    WithDevices([&](DeviceState& s) {
      NodeRec* n = Live(s);
      if (!n) {
        valid = false;
        return;
      }
      InterfaceRec& i = n->interfaces[iface_];
      switch (code) {
        case IOCTL_USBPRINT_GET_PROTOCOL:
          if (i.protocols.empty()) {
            error = ERROR_INVALID_FUNCTION;
          } else if (!out || outSize < sizeof(DWORD)) {
            error = ERROR_INSUFFICIENT_BUFFER;
          } else {
            memcpy(out, &i.protocol, sizeof(DWORD));
            given = sizeof(DWORD);
          }
          break;
        case IOCTL_USBPRINT_SET_PROTOCOL: {
          DWORD wanted = 0;
          if (in && inSize >= sizeof(DWORD)) memcpy(&wanted, in, sizeof wanted);
          if (!in || inSize < sizeof(DWORD) ||
              std::find(i.protocols.begin(), i.protocols.end(), wanted) == i.protocols.end())
            error = ERROR_INVALID_PARAMETER;
          else
            i.protocol = wanted;
          break;
        }
        case IOCTL_USBPRINT_ADD_CHILD_DEVICE:
          if (!n->childrenAdded) {
            n->childrenAdded = true;
            std::u16string parent = n->id;
            for (DeviceNodeSpec child : DecodeSpecs(n->childSpecs)) {
              if (child.parent.empty()) child.parent = parent;
              PlugLocked(s, child);
            }
          }
          break;
        default:
          error = ERROR_INVALID_FUNCTION;
      }
    });
    if (!valid) return Journalled(code, Fail(ERROR_ACCESS_DENIED));
    if (error) return Journalled(code, Fail(error));
    if (returned) *returned = given;
    return Journalled(code, TRUE);
  }

 private:
  static BOOL Fail(DWORD e) {
    SetLastError(e);
    return FALSE;
  }

  BOOL Journalled(DWORD code, BOOL ok) {
    JournalAdd("usb", "control " + Hex(code) + (ok ? "" : " error=" + std::to_string(GetLastError())));
    return ok;
  }

  // The node this handle was opened on, while it stays plugged.
  NodeRec* Live(DeviceState& s) {
    NodeRec* n = FindNode(s, id_);
    if (!n || n->devinst != devinst_ || !n->present || n->removed || n->plugCount != plugCount_ ||
        iface_ >= n->interfaces.size())
      return nullptr;
    return n;
  }

  // One look at the queue. *ready false: nothing to give yet; `*next` the
  // time an answer falls due; `*deadline` (first look) the read's time-out.
  BOOL ReadStep(void* buffer, DWORD bytes, DWORD* done, bool* ready, uint64_t* next, bool first,
                uint64_t* deadline = nullptr) {
    if (done) *done = 0;
    *ready = true;
    if (first) {
      CallFailure f;
      if (CallFails("ReadFile", &f)) {
        JournalAdd("usb", "read asked=" + std::to_string(bytes) + " error=" + std::to_string(f.code));
        return Fail(f.code);
      }
    }
    if (!buffer && bytes) return Fail(ERROR_NOACCESS);
    bool valid = true, given = false;
    DWORD n = 0;
    WithDevices([&](DeviceState& s) {
      if (!Live(s)) {
        valid = false;
        return;
      }
      if (printer_.empty()) {
        given = true;
        return;
      }
      PrinterRec& p = PrinterOf(s, printer_);
      if (deadline && !*deadline) *deadline = ClockNowMs() + p.script.readTimeoutMs;
      if (first && p.emptyReadsLeft) {
        --p.emptyReadsLeft;
        given = true;
        return;
      }
      given = PrinterReadLocked(p, static_cast<uint8_t*>(buffer), bytes, &n);
      if (next) *next = PrinterNextDueLocked(p);
    });
    if (!valid) {
      JournalAdd("usb", "read asked=" + std::to_string(bytes) + " error=5");
      return Fail(ERROR_ACCESS_DENIED);
    }
    if (!given) {
      *ready = false;
      return TRUE;
    }
    JournalAdd("usb", "read asked=" + std::to_string(bytes) + " given=" + std::to_string(n));
    if (done) *done = n;
    return TRUE;
  }

  std::u16string id_;
  DWORD devinst_;
  DWORD plugCount_;
  size_t iface_;
  std::u16string path_;
  std::u16string printer_;
};

}  // namespace

std::shared_ptr<DeviceObject> OpenUsbInterface(const std::u16string& path, DWORD, DWORD* error) {
  std::shared_ptr<DeviceObject> out;
  *error = ERROR_FILE_NOT_FOUND;
  WithDevices([&](DeviceState& s) {
    for (NodeRec& n : s.nodes) {
      if (!n.present || n.removed) continue;
      for (size_t k = 0; k < n.interfaces.size(); ++k) {
        if (!SameText(n.interfaces[k].path, path)) continue;
        PrinterRec* p = n.printer.empty() ? nullptr : &PrinterOf(s, n.printer);
        if (p && p->script.refuseOpen) {
          *error = ERROR_ACCESS_DENIED;
          JournalAdd("usb", "open " + Utf8(path) + " error=5");
          return;
        }
        out = std::make_shared<UsbInterfaceFile>(n, k);
        return;
      }
    }
  });
  return out;
}

}  // namespace plat
