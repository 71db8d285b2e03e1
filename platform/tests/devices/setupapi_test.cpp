// The Setup API and configuration manager contracts the product relies on:
// size queries, record sizes checked by cbSize, the end of an enumeration,
// and enumerators.
#include <cfgmgr32.h>
#include <usbprint.h>

#include "devices_fixture.h"

using namespace devtest;

namespace {

// Plugs one plain printer before each test, so the ids, sizes and end-of-list indexes expected
// below all follow from a single device with serial SN01.
class SetupApi : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    PlugAll(PlainPrinter(u"SN01", u"P1"));
  }
};

}  // namespace

TEST_F(SetupApi, InterfaceDetailSizeProtocol) {
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVICE_INTERFACE_DATA itf{};
  itf.cbSize = sizeof itf;
  ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, 0, &itf));
  EXPECT_EQ(itf.Flags & SPINT_ACTIVE, SPINT_ACTIVE);
  std::u16string path = u"\\\\?\\usbprint#vxzx5531b7#7&sn01&0&usb001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
  // The record is a 4-byte cbSize followed by the UTF-16 path with its terminator: 78 characters
  // give 4 + 2 * 79 = 162 bytes. Adding sizeof of the structure instead would count padding and
  // its one-character array.
  DWORD want = 4 + 2 * static_cast<DWORD>(path.size() + 1);

  DWORD required = 0;
  // The size query fails by contract. A caller has to check for ERROR_INSUFFICIENT_BUFFER before
  // it relies on the required size.
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &itf, nullptr, 0, &required, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(required, want);

  std::vector<BYTE> buffer(want);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
  // cbSize holds the size of the fixed structure, not the length of the buffer, and must be set
  // before the call.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  required = 0;
  // One byte too few, 161, is refused just like no buffer. The required size was zeroed first, so
  // the match proves this call wrote it.
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &itf, detail, want - 1, &required, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(required, want);

  // The other build's record size is refused, whatever the buffer.
  detail->cbSize = sizeof(void*) == 8 ? 6 : 8;
  // The buffer has its full length here, so the record size alone causes the refusal, and the
  // error differs from that of a short buffer.
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &itf, detail, want, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));

  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  // The last argument returns the device that owns the interface, which spares a separate device
  // enumeration. Its cbSize must be set beforehand too.
  SP_DEVINFO_DATA owner{};
  owner.cbSize = sizeof owner;
  ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &itf, detail, want, nullptr, &owner));
  EXPECT_EQ(std::u16string(detail->DevicePath), path);
  WCHAR id[256];
  ASSERT_TRUE(SetupDiGetDeviceInstanceIdW(set, &owner, id, 256, nullptr));
  EXPECT_EQ(std::u16string(id), u"USBPRINT\\VXZX5531B7\\7&SN01&0&USB001");
  DEVINST node = 0;
  // The instance id read through the Setup API must lead the configuration manager to the same
  // node, since callers mix both interfaces.
  ASSERT_EQ(CM_Locate_DevNodeW(&node, id, 0), CR_SUCCESS);
  EXPECT_EQ(node, owner.DevInst);

  // Index 1 lies past the single interface. The error code is what lets an enumeration loop tell
  // its normal end from a failure.
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, 1, &itf));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(SetupApi, InstanceIdAndPropertySizes) {
  // With DIGCF_ALLCLASSES the class GUID does not filter; the enumerator name alone narrows the
  // set to the USBPRINT child.
  HDEVINFO set = SetupDiGetClassDevsW(&plat::kPrinterSetupClass, u"USBPRINT", nullptr, DIGCF_ALLCLASSES);
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA d{};
  d.cbSize = sizeof d;
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &d));
  std::u16string id = u"USBPRINT\\VXZX5531B7\\7&SN01&0&USB001";
  WCHAR buffer[64];
  DWORD required = 0;
  // The length is passed without room for the terminator: the id has 35 characters and 36 are
  // needed.
  EXPECT_FALSE(SetupDiGetDeviceInstanceIdW(set, &d, buffer, static_cast<DWORD>(id.size()), &required));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(required, id.size() + 1);  // characters, with the terminator

  DWORD type = 0;
  required = 0;
  // A null buffer still yields the type and the size. This size counts bytes, while the instance
  // id above is measured in characters.
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_CONFIGFLAGS, &type, nullptr, 0, &required));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(required, 4u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));

  DWORD flags = 0;
  ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_CONFIGFLAGS, nullptr, reinterpret_cast<BYTE*>(&flags),
                                                sizeof flags, nullptr));
  // Changing one flag is a read, modify and write of the whole value, so flags that were already
  // set survive.
  flags |= CONFIGFLAG_REINSTALL;
  ASSERT_TRUE(SetupDiSetDeviceRegistryPropertyW(set, &d, SPDRP_CONFIGFLAGS, reinterpret_cast<BYTE*>(&flags), 4));
  // Cleared so that the comparison below can't pass on the value left over from the write.
  flags = 0;
  ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_CONFIGFLAGS, nullptr, reinterpret_cast<BYTE*>(&flags),
                                                sizeof flags, nullptr));
  EXPECT_EQ(flags, CONFIGFLAG_REINSTALL);

  BYTE ids[256];
  ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_HARDWAREID, &type, ids, sizeof ids, &required));
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  // A REG_MULTI_SZ value is a run of terminated strings. Building a string from the pointer stops
  // at the first terminator, so this compares the first hardware id.
  EXPECT_EQ(std::u16string(reinterpret_cast<WCHAR*>(ids)), u"USBPRINT\\VXZX5531B7");
  // No driver installed: the property is absent.
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_DRIVER, &type, ids, sizeof ids, &required));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));

  // A copy is damaged so that d stays usable for the last enumeration. The same wrong size gives a
  // different error from each of the two functions.
  SP_DEVINFO_DATA wrong = d;
  wrong.cbSize = sizeof d - 4;
  EXPECT_FALSE(SetupDiGetDeviceInstanceIdW(set, &wrong, buffer, 64, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &wrong));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 1, &d));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  SetupDiDestroyDeviceInfoList(set);
}

TEST_F(SetupApi, Enumerators) {
  // Each row pairs an enumerator and flags with the device ids expected. The rows show that a bus
  // name may be followed by a device id, that case does not matter, and that the device id must
  // match whole: the one ending in _Fax finds nothing.
  struct Case {
    const char16_t* enumerator;
    DWORD flags;
    std::vector<std::u16string> ids;  // empty: ERROR_INVALID_DATA
  } cases[] = {
      {u"USB", DIGCF_ALLCLASSES, {u"USB\\VID_2B5D&PID_0120\\SN01"}},
      {u"usbprint\\vxzx5531b7", DIGCF_ALLCLASSES, {u"USBPRINT\\VXZX5531B7\\7&SN01&0&USB001"}},
      {u"USBPRINT\\VXZX5531B7_Fax", DIGCF_ALLCLASSES, {}},
      {u"LPTENUM", DIGCF_ALLCLASSES, {}},
      // The setup class applies without DIGCF_ALLCLASSES.
      {nullptr, 0, {u"USBPRINT\\VXZX5531B7\\7&SN01&0&USB001"}},
  };
  for (const Case& c : cases) {
    HDEVINFO set = SetupDiGetClassDevsW(&plat::kPrinterSetupClass, c.enumerator, nullptr, c.flags);
    if (c.ids.empty()) {
      // An enumerator without a match gives no set at all rather than an empty one, so there is
      // nothing to destroy before going on.
      EXPECT_EQ(set, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
      continue;
    }
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    // Comparing whole vectors also catches an extra device, such as the USB parent turning up
    // among the USBPRINT results.
    EXPECT_EQ(SetIds(set), c.ids);
    SetupDiDestroyDeviceInfoList(set);
  }
}

TEST_F(SetupApi, ConfigurationManagerIds) {
  DEVINST root = 0, node = 0;
  // A null id stands for the root of the device tree.
  ASSERT_EQ(CM_Locate_DevNodeW(&root, nullptr, 0), CR_SUCCESS);
  WCHAR id[64];
  ASSERT_EQ(CM_Get_Device_IDW(root, id, 64, 0), CR_SUCCESS);
  EXPECT_EQ(std::u16string(id), u"HTREE\\ROOT\\0");
  // A writable array, because the locate call takes a non-const string.
  WCHAR usb[] = u"USB\\VID_2B5D&PID_0120\\SN01";
  ASSERT_EQ(CM_Locate_DevNodeW(&node, usb, 0), CR_SUCCESS);
  WCHAR shortBuf[8] = {};
  EXPECT_EQ(CM_Get_Device_IDW(node, shortBuf, 8, 0), CR_BUFFER_SMALL);
  // The short buffer is filled with the first 8 characters and gets no terminator, so the string
  // is built with an explicit length.
  EXPECT_EQ(std::u16string(shortBuf, 8), u"USB\\VID_");
  // A null machine handle means the local machine, so this form must agree with the plain call.
  EXPECT_EQ(CM_Get_Device_ID_ExW(node, id, 64, 0, nullptr), CR_SUCCESS);
  EXPECT_EQ(std::u16string(id), usb);
  WCHAR absent[] = u"USB\\VID_0000&PID_0000\\X";
  EXPECT_EQ(CM_Locate_DevNodeW(&node, absent, 0), CR_NO_SUCH_DEVNODE);
}
