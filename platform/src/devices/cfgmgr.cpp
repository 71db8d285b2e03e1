// The configuration manager ("cfgmgr32.dll"): device nodes by number, their
// instance ids, and re-enumeration.
#include "devices_internal.h"

#include <cfgmgr32.h>
#include <plat/failcall.h>

#include <cstring>

using namespace plat;
using namespace plat::dev;

namespace {

// Fills `result` only when it returns true. A configured failure without a code becomes
// CR_FAILURE, so it can't be taken for success.
bool Failing(const char* call, CONFIGRET* result) {
  CallFailure f;
  if (!CallFails(call, &f)) return false;
  *result = f.code ? f.code : CR_FAILURE;
  return true;
}

}  // namespace

extern "C" {

// A null or empty id means the root of the tree. `devinst` is zeroed before the search, so 0
// afterwards means that nothing was found.
CONFIGRET WINAPI CM_Locate_DevNodeW(PDEVINST devinst, DEVINSTID_W id, ULONG flags) {
  CONFIGRET r;
  if (Failing("CM_Locate_DevNodeW", &r)) return r;
  if (!devinst) return CR_INVALID_POINTER;
  *devinst = 0;
  if (!id || !*id) {
    *devinst = kRootDevinst;
    return CR_SUCCESS;
  }
  WithDevices([&](DeviceState& s) {
    NodeRec* n = FindNode(s, id);
    // A node that is not present is found only with the phantom flag; a removed one is not found
    // even then.
    if (n && !n->removed && (n->present || (flags & CM_LOCATE_DEVNODE_PHANTOM))) *devinst = n->devinst;
  });
  return *devinst ? CR_SUCCESS : CR_NO_SUCH_DEVNODE;
}

CONFIGRET WINAPI CM_Get_Device_ID_ExW(DEVINST devinst, PWSTR buffer, ULONG length, ULONG, HMACHINE) {
  CONFIGRET r;
  if (Failing("CM_Get_Device_ID_ExW", &r)) return r;
  if (!buffer && length) return CR_INVALID_POINTER;
  std::u16string id;
  // The root's id is a constant, so it needs no look at the device state.
  if (devinst == kRootDevinst) {
    id = kRootId;
  } else {
    WithDevices([&](DeviceState& s) {
      NodeRec* n = FindNode(s, devinst);
      if (n && !n->removed) id = n->id;
    });
  }
  if (id.empty()) return CR_INVALID_DEVNODE;
  // As much as fits; the terminator only when the whole id fits with it.
  size_t copy = std::min<size_t>(id.size(), length);
  if (copy) memcpy(buffer, id.data(), copy * sizeof(WCHAR));
  // With a five-character id, length 5 copies all five characters but still returns
  // CR_BUFFER_SMALL, without a terminator; length 6 succeeds. A null buffer with length 0 also
  // ends here.
  if (id.size() + 1 > length) return CR_BUFFER_SMALL;
  buffer[id.size()] = 0;
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Device_IDW(DEVINST devinst, PWSTR buffer, ULONG length, ULONG flags) {
  CONFIGRET r;
  if (Failing("CM_Get_Device_IDW", &r)) return r;
  return CM_Get_Device_ID_ExW(devinst, buffer, length, flags, nullptr);
}

CONFIGRET WINAPI CM_Reenumerate_DevNode(DEVINST devinst, ULONG) {
  CONFIGRET r;
  if (Failing("CM_Reenumerate_DevNode", &r)) return r;
  bool known = devinst == kRootDevinst;
  WithDevices([&](DeviceState& s) {
    NodeRec* n = FindNode(s, devinst);
    // The check and the re-enumeration share one WithDevices call, so both see the same state. The
    // root is accepted without a node record.
    known = known || (n && !n->removed);
    if (known) ReenumerateLocked(s, devinst);
  });
  return known ? CR_SUCCESS : CR_INVALID_DEVNODE;
}

}  // extern "C"
