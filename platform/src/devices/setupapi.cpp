// Device information sets ("setupapi.dll"): snapshots of the device tree by
// setup class or interface class, the properties of their devices, and the
// class installer's removal.
#include "devices_internal.h"
#include "kobject.h"

#include <plat/failcall.h>
#include <plat/machine.h>
#include <setupapi.h>

#include <cstring>

namespace plat::dev {
namespace {

// A copy of a node's identity taken when the set is built. WithMemberNode uses id and devinst
// together to find the live node again.
struct SetMember {
  DWORD devinst;
  std::u16string id;
  GUID setupClass;
};

// member is an index into DevInfoSet::members rather than a pointer, so it stays valid while that
// vector grows.
struct SetInterface {
  size_t member;
  GUID interfaceClass;
  std::u16string path;
  bool active;
};

// SetupDiGetClassDevsW fills both vectors before the handle exists, and later calls only read
// them. The one-based positions handed out in Reserved and the pointers from MemberOf depend on
// that: reordering or erasing entries would make them name something else.
class DevInfoSet : public KObject {
 public:
  KType Type() const override { return KType::Other; }
  GUID classGuid{};
  std::vector<SetMember> members;
  std::vector<SetInterface> interfaces;
};

// Gives null, with the last error set, for an unknown handle and for a handle to another kind of
// object. Callers keep the returned shared_ptr for the whole call, so the set outlives a handle
// closed meanwhile.
std::shared_ptr<DevInfoSet> SetOf(HDEVINFO h) {
  auto set = std::dynamic_pointer_cast<DevInfoSet>(LookupHandle(h));
  if (!set) SetLastError(ERROR_INVALID_HANDLE);
  return set;
}

// Text that does not yield all eleven numbers gives an all-zero GUID. For
// "{00000001-0002-0003-0405-060708090a0b}", d[0] to d[2] become Data1 to Data3, and d[3] to d[10]
// become the Data4 bytes 04 to 0b.
GUID ParseGuid(const std::u16string& text) {
  GUID g{};
  unsigned d[11] = {};
  if (sscanf(Utf8(text).c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d[0], &d[1], &d[2], &d[3], &d[4], &d[5],
             &d[6], &d[7], &d[8], &d[9], &d[10]) != 11)
    return g;
  g.Data1 = d[0];
  g.Data2 = static_cast<WORD>(d[1]);
  g.Data3 = static_cast<WORD>(d[2]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(d[3 + i]);
  return g;
}

// The member a device record names: its index rides in Reserved.
const SetMember* MemberOf(const DevInfoSet& set, const SP_DEVINFO_DATA* data) {
  if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) return nullptr;
  // Reserved 3 means members[2]. Reserved 0 would wrap to a huge index, so the next line rejects
  // it by itself; the devinst comparison also turns away a record whose position fits but whose
  // device differs.
  size_t index = data->Reserved - 1;
  if (data->Reserved == 0 || index >= set.members.size() || set.members[index].devinst != data->DevInst) return nullptr;
  return &set.members[index];
}

// The caller must pass an index within members and a record whose cbSize it has checked. Storing
// index + 1 keeps 0 free, so a zeroed record names no member.
void FillDevInfo(const DevInfoSet& set, size_t index, SP_DEVINFO_DATA* out) {
  out->ClassGuid = set.members[index].setupClass;
  out->DevInst = set.members[index].devinst;
  out->Reserved = index + 1;
}

// A live node for a member: gone when the tree no longer holds it.
template <class Fn>
bool WithMemberNode(const SetMember& m, Fn fn) {
  bool found = false;
  WithDevices([&](DeviceState& s) {
    NodeRec* n = FindNode(s, m.id);
    // The devinst must match as well as the id, so another node that now has the same id is not
    // taken for the one in the snapshot.
    if (!n || n->removed || n->devinst != m.devinst) return;
    found = true;
    fn(s, *n);
  });
  if (!found) SetLastError(ERROR_NO_SUCH_DEVINST);
  return found;
}

// Accepts a whole device id or its leading part up to a backslash. "USB" matches "USB\X" because
// id[3] is the backslash, but not "USBSTOR\X", where id[3] is "S".
bool EnumeratorMatches(const std::u16string& id, const std::u16string& enumerator) {
  return SameText(id, enumerator) || (StartsWithText(id, enumerator) && id[enumerator.size()] == u'\\');
}

// The needed size is stored before any failure, so a null buffer with size 0 fails with
// ERROR_INSUFFICIENT_BUFFER yet still tells the caller how much to allocate. Sizes are in bytes.
BOOL SizedCopy(const void* data, DWORD bytes, BYTE* buffer, DWORD size, DWORD* required) {
  if (required) *required = bytes;
  if (!buffer && size) return Fail(ERROR_INVALID_USER_BUFFER);
  if (size < bytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(buffer, data, bytes);
  return TRUE;
}

// Removes the member's node (and, for an uninstall, its plugged children).
BOOL RemoveMember(const DevInfoSet& set, const SP_DEVINFO_DATA* data, bool withChildren) {
  const SetMember* m = MemberOf(set, data);
  if (!m) return Fail(ERROR_INVALID_PARAMETER);
  return WithMemberNode(*m, [&](DeviceState& s, NodeRec& node) {
    // The loop below walks s.nodes while calling RemoveLocked, so it relies on that call marking
    // entries rather than erasing them. The node itself is skipped there and removed last.
    std::u16string id = node.id;
    if (withChildren)
      for (NodeRec& other : s.nodes)
        if (&other != &node && other.present && !other.removed && IsDescendant(s, other, id)) RemoveLocked(s, other);
    RemoveLocked(s, node);
  });
}

}  // namespace

// A bad handle returns FALSE with the error SetOf has already set.
BOOL RemoveDeviceWithChildren(HDEVINFO h, PSP_DEVINFO_DATA data) {
  auto set = SetOf(h);
  return set ? RemoveMember(*set, data, true) : FALSE;
}

}  // namespace plat::dev

using namespace plat;
using namespace plat::dev;

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND, DWORD flags) {
  if (Failing("SetupDiGetClassDevsW")) return INVALID_HANDLE_VALUE;
  bool allClasses = flags & DIGCF_ALLCLASSES;
  bool interfaces = flags & DIGCF_DEVICEINTERFACE;
  if (!allClasses && !classGuid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Node classes are kept as text, so the GUID is compared as text. With DIGCF_DEVICEINTERFACE it
  // names an interface class, otherwise a setup class.
  std::u16string wanted = classGuid ? GuidText(*classGuid) : std::u16string();
  std::u16string en = enumerator ? std::u16string(enumerator) : std::u16string();
  auto set = std::make_shared<DevInfoSet>();
  if (classGuid) set->classGuid = *classGuid;
  // Separates an unknown enumerator, which fails after the walk, from a known one without matching
  // devices, which gives a valid empty set.
  bool known = en.empty();
  WithDevices([&](DeviceState& s) {
    for (const std::u16string& e : s.enumerators) known = known || SameText(e, en);
    for (const NodeRec& n : s.nodes) {
      // Without DIGCF_PRESENT, devices that are not plugged in are listed too; removed ones are
      // left out either way.
      if (n.removed || ((flags & DIGCF_PRESENT) && !n.present)) continue;
      if (!en.empty() && !EnumeratorMatches(n.id, en)) continue;
      std::vector<const InterfaceRec*> exposed;
      if (interfaces) {
        for (const InterfaceRec& i : n.interfaces)
          if (allClasses || SameText(i.classText, wanted)) exposed.push_back(&i);
        if (exposed.empty()) continue;
      } else if (!allClasses && !SameText(n.classText, wanted)) {
        continue;
      }
      // The member goes in before its interfaces, which record size() - 1 as its index: after the
      // third member is added they store 2.
      set->members.push_back(SetMember{n.devinst, n.id, ParseGuid(n.classText)});
      for (const InterfaceRec* i : exposed)
        set->interfaces.push_back(SetInterface{set->members.size() - 1, ParseGuid(i->classText), i->path, n.present});
    }
  });
  if (!known) {
    SetLastError(ERROR_INVALID_DATA);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(set);
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO h) {
  if (Failing("SetupDiDestroyDeviceInfoList")) return FALSE;
  // Checked first so that a handle to another kind of object is refused instead of being closed
  // here.
  if (!SetOf(h)) return FALSE;
  RemoveHandle(h);
  return TRUE;
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO h, DWORD index, PSP_DEVINFO_DATA data) {
  if (Failing("SetupDiEnumDeviceInfo")) return FALSE;
  auto set = SetOf(h);
  if (!set) return FALSE;
  if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
  // Callers count index up from 0 until this error. The count is the snapshot's, so devices
  // removed since then are still listed.
  if (index >= set->members.size()) return Fail(ERROR_NO_MORE_ITEMS);
  FillDevInfo(*set, index, data);
  return TRUE;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO h, PSP_DEVINFO_DATA device, const GUID* interfaceClass, DWORD index,
                                        PSP_DEVICE_INTERFACE_DATA data) {
  if (Failing("SetupDiEnumDeviceInterfaces")) return FALSE;
  auto set = SetOf(h);
  if (!set) return FALSE;
  if (!interfaceClass) return Fail(ERROR_INVALID_PARAMETER);
  const SetMember* only = nullptr;
  if (device && !(only = MemberOf(*set, device))) return Fail(ERROR_INVALID_PARAMETER);
  if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
  DWORD seen = 0;
  for (size_t k = 0; k < set->interfaces.size(); ++k) {
    const SetInterface& i = set->interfaces[k];
    if (memcmp(&i.interfaceClass, interfaceClass, sizeof(GUID)) != 0) continue;
    // Comparing addresses works because MemberOf returns a pointer into this same vector.
    if (only && &set->members[i.member] != only) continue;
    // index counts matches, not positions. With matches at k = 1, 4 and 5, index 1 stops at k = 4
    // and Reserved becomes 5, which the detail call turns back into position 4.
    if (seen++ != index) continue;
    data->InterfaceClassGuid = i.interfaceClass;
    data->Flags = i.active ? SPINT_ACTIVE : 0;
    data->Reserved = k + 1;
    return TRUE;
  }
  return Fail(ERROR_NO_MORE_ITEMS);
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO h, PSP_DEVICE_INTERFACE_DATA data,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size, PDWORD required,
                                             PSP_DEVINFO_DATA device) {
  if (Failing("SetupDiGetDeviceInterfaceDetailW")) return FALSE;
  auto set = SetOf(h);
  if (!set) return FALSE;
  if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || data->Reserved == 0 ||
      data->Reserved > set->interfaces.size())
    return Fail(ERROR_INVALID_PARAMETER);
  const SetInterface& i = set->interfaces[data->Reserved - 1];
  // cbSize holds the size of the fixed structure; the room for the path comes in size.
  if (detail && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return Fail(ERROR_INVALID_USER_BUFFER);
  if (!detail && size) return Fail(ERROR_INVALID_USER_BUFFER);
  if (device && device->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
  // In bytes, terminator included: with DevicePath at offset 4, a path of 10 characters needs 4 +
  // 11 * 2 = 26.
  DWORD need = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                  (i.path.size() + 1) * sizeof(WCHAR));
  if (required) *required = need;
  if (!detail || size < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(detail->DevicePath, i.path.c_str(), (i.path.size() + 1) * sizeof(WCHAR));
  if (device) FillDevInfo(*set, i.member, device);
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInstanceIdW(HDEVINFO h, PSP_DEVINFO_DATA device, PWSTR buffer, DWORD size,
                                        PDWORD required) {
  if (Failing("SetupDiGetDeviceInstanceIdW")) return FALSE;
  auto set = SetOf(h);
  if (!set) return FALSE;
  const SetMember* m = MemberOf(*set, device);
  if (!m) return Fail(ERROR_INVALID_PARAMETER);
  // Counted in characters, unlike the byte counts of the interface detail and registry property
  // calls: an id of 20 characters needs 21.
  DWORD need = static_cast<DWORD>(m->id.size() + 1);
  if (required) *required = need;
  if (!buffer && size) return Fail(ERROR_INVALID_USER_BUFFER);
  if (size < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(buffer, m->id.c_str(), need * sizeof(WCHAR));
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO h, PSP_DEVINFO_DATA device, DWORD property, PDWORD type,
                                              PBYTE buffer, DWORD size, PDWORD required) {
  if (Failing("SetupDiGetDeviceRegistryPropertyW")) return FALSE;
  auto set = SetOf(h);
  if (!set) return FALSE;
  const SetMember* m = MemberOf(*set, device);
  if (!m) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string text;
  DWORD regType = REG_SZ, flags = 0;
  bool have = false;
  // The value is copied out inside the callback, so the size checks and the copy to the caller
  // need no access to the node.
  if (!WithMemberNode(*m, [&](DeviceState&, NodeRec& n) {
        switch (property) {
          case SPDRP_CONFIGFLAGS:
            regType = REG_DWORD, flags = n.configFlags, have = true;
            break;
          case SPDRP_HARDWAREID:
            // Each id ends in a null and one more ends the list: "A" and "BC" take 6 characters,
            // 12 bytes. A device without ids counts as lacking the property.
            regType = REG_MULTI_SZ, have = !n.hardwareIds.empty();
            for (const std::u16string& id : n.hardwareIds) text += id + u'\0';
            text += u'\0';
            break;
          case SPDRP_CLASSGUID:
            text = n.classText + u'\0', have = true;
            break;
          case SPDRP_DRIVER:
            text = n.driverKey + u'\0', have = !n.driverKey.empty();
            break;
          default:
            break;
        }
      }))
    return FALSE;
  // A property the device does not have.
  if (!have) return Fail(ERROR_INVALID_DATA);
  // Set before the size check, so a sizing call learns the type too.
  if (type) *type = regType;
  if (regType == REG_DWORD) return SizedCopy(&flags, sizeof flags, buffer, size, required);
  return SizedCopy(text.data(), static_cast<DWORD>(text.size() * sizeof(WCHAR)), buffer, size, required);
}

BOOL WINAPI SetupDiSetDeviceRegistryPropertyW(HDEVINFO h, PSP_DEVINFO_DATA device, DWORD property, const BYTE* buffer,
                                              DWORD size) {
  if (Failing("SetupDiSetDeviceRegistryPropertyW")) return FALSE;
  auto set = SetOf(h);
  if (!set) return FALSE;
  const SetMember* m = MemberOf(*set, device);
  if (!m) return Fail(ERROR_INVALID_PARAMETER);
  if (property != SPDRP_CONFIGFLAGS && property != SPDRP_HARDWAREID) return Fail(ERROR_INVALID_REG_PROPERTY);
  if (!buffer || (property == SPDRP_CONFIGFLAGS && size != sizeof(DWORD)) ||
      (property == SPDRP_HARDWAREID && (size < 2 * sizeof(WCHAR) || size % sizeof(WCHAR))))
    return Fail(ERROR_INVALID_DATA);
  return WithMemberNode(*m, [&](DeviceState&, NodeRec& n) {
    if (property == SPDRP_CONFIGFLAGS) {
      memcpy(&n.configFlags, buffer, sizeof(DWORD));
    } else {
      // The explicit length keeps the nulls between the ids.
      std::u16string all(reinterpret_cast<const WCHAR*>(buffer), size / sizeof(WCHAR));
      n.hardwareIds.clear();
      // Stops at the first empty string. For "A", null, "BC", null, null, the ids start at 0 and
      // 2, and the null at 5 ends the loop. A last id without a null runs to the end of the
      // buffer.
      for (size_t at = 0; at < all.size() && all[at];) {
        size_t end = all.find(u'\0', at);
        if (end == std::u16string::npos) end = all.size();
        n.hardwareIds.push_back(all.substr(at, end - at));
        at = end + 1;
      }
    }
    WriteNodeKey(n);
    JournalAdd("device", "property " + std::to_string(property) + " " + Utf8(n.id));
  });
}

BOOL WINAPI SetupDiGetDeviceInfoListDetailW(HDEVINFO h, PSP_DEVINFO_LIST_DETAIL_DATA_W detail) {
  if (Failing("SetupDiGetDeviceInfoListDetailW")) return FALSE;
  auto set = SetOf(h);
  if (!set) return FALSE;
  if (!detail || detail->cbSize != sizeof(SP_DEVINFO_LIST_DETAIL_DATA_W)) return Fail(ERROR_INVALID_USER_BUFFER);
  // All zero when the set was opened without a class GUID.
  detail->ClassGuid = set->classGuid;
  detail->RemoteMachineHandle = nullptr;
  detail->RemoteMachineName[0] = 0;
  return TRUE;
}

BOOL WINAPI SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO h, PSP_DEVINFO_DATA device) {
  if (Failing("SetupDiCallClassInstaller")) return FALSE;
  auto set = SetOf(h);
  if (!set) return FALSE;
  if (function != DIF_REMOVE) return Fail(ERROR_INVALID_PARAMETER);
  // Unlike RemoveDeviceWithChildren, this removes the device alone and leaves its children.
  return RemoveMember(*set, device, false);
}

BOOL WINAPI SetupDiGetDeviceInstallParamsW(HDEVINFO h, PSP_DEVINFO_DATA device, PSP_DEVINSTALL_PARAMS_W params) {
  if (Failing("SetupDiGetDeviceInstallParamsW")) return FALSE;
  auto set = SetOf(h);
  if (!set) return FALSE;
  if (device && !MemberOf(*set, device)) return Fail(ERROR_INVALID_PARAMETER);
  if (!params || params->cbSize != sizeof(SP_DEVINSTALL_PARAMS_W)) return Fail(ERROR_INVALID_USER_BUFFER);
  // Clears everything after the leading cbSize, which the caller filled in and which must survive.
  memset(reinterpret_cast<BYTE*>(params) + sizeof(DWORD), 0, sizeof *params - sizeof(DWORD));
  return TRUE;
}

}  // extern "C"
