// A second process of the machine for the wireless tests, playing the
// wireless tool joining a network:
//   wlan_child join <interface GUID> <profile name>
// Connects with the profile and polls the interface until the attempt ends.
// Exits 0 when connected, 3 when the attempt ended disconnected, 1 on an API error.
#include <plat/machine.h>
#include <wlanapi.h>

#include <cstdio>
#include <string>

static bool ParseGuid(const char* text, GUID* g) {
  unsigned d1, d2, d3, b[8];
  if (sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
             &b[6], &b[7]) != 11)
    return false;
  g->Data1 = d1;
  g->Data2 = static_cast<USHORT>(d2);
  g->Data3 = static_cast<USHORT>(d3);
  for (int i = 0; i < 8; ++i) g->Data4[i] = static_cast<BYTE>(b[i]);
  return true;
}

int main(int argc, char** argv) {
  GUID guid{};
  if (argc != 4 || std::string(argv[1]) != "join" || !ParseGuid(argv[2], &guid)) {
    fprintf(stderr, "usage: wlan_child join {GUID} <profile>\n");
    return 2;
  }
  DWORD version = 0;
  HANDLE client = nullptr;
  if (WlanOpenHandle(2, nullptr, &version, &client) != ERROR_SUCCESS) return 1;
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
