// A second process of the machine for the wireless tests, playing the
// wireless tool joining a network:
//   wlan_child join <interface index> <profile name>
// Connects the interface at that place of the enumeration with the profile and polls the interface until the attempt
// ends. Exits 0 when connected, 3 when the attempt ended disconnected, 1 on an API error.
#include <plat/machine.h>
#include <wlanapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[1]) != "join") {
    fprintf(stderr, "usage: wlan_child join <interface index> <profile>\n");
    return 2;
  }
  DWORD version = 0;
  HANDLE client = nullptr;
  if (WlanOpenHandle(2, nullptr, &version, &client) != ERROR_SUCCESS) return 1;
  PWLAN_INTERFACE_INFO_LIST interfaces = nullptr;
  DWORD index = static_cast<DWORD>(atoi(argv[2]));
  if (WlanEnumInterfaces(client, nullptr, &interfaces) != ERROR_SUCCESS) return 1;
  if (index >= interfaces->dwNumberOfItems) {
    WlanFreeMemory(interfaces);
    WlanCloseHandle(client, nullptr);
    return 2;
  }
  GUID guid = interfaces->InterfaceInfo[index].InterfaceGuid;
  WlanFreeMemory(interfaces);
  std::u16string profile = plat::Utf16(argv[3]);
  WLAN_CONNECTION_PARAMETERS params{};
  params.wlanConnectionMode = wlan_connection_mode_profile;
  params.strProfile = profile.c_str();
  params.dot11BssType = dot11_BSS_type_infrastructure;
  params.dwFlags = WLAN_CONNECTION_HIDDEN_NETWORK;
  int result = 1;
  if (WlanConnect(client, &guid, &params, nullptr) == ERROR_SUCCESS) {
    for (int i = 0; i < 400 && result == 1; ++i) {
      Sleep(25);
      DWORD size = 0;
      PVOID data = nullptr;
      if (WlanQueryInterface(client, &guid, wlan_intf_opcode_interface_state, nullptr, &size, &data, nullptr) !=
          ERROR_SUCCESS)
        break;
      DWORD state = *static_cast<DWORD*>(data);
      WlanFreeMemory(data);
      if (state == wlan_interface_state_connected) result = 0;
      if (state == wlan_interface_state_disconnected) result = 3;
    }
  }
  WlanCloseHandle(client, nullptr);
  return result;
}
