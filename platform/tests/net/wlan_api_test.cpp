// Native Wi-Fi over the machine's wireless state: handles, interfaces,
// networks in range, connections on the machine clock, the missing-module
// switch, memory and the journal.
#include <plat/process.h>
#include <plat/services.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include "wlan_fixture.h"

// POSIX leaves this declaration to the program. The two-process test hands it to posix_spawn so
// that the child starts with this process's environment.
extern char** environ;

using namespace wlantest;

namespace {

// Builds the string from pointer and length instead of stopping at a zero, because an SSID is raw
// bytes and may hold one. The length is capped at 32, the size of ucSSID, since a record can
// report more: a reported 40 reads 32 bytes here and stays inside the array.
std::string SsidOf(const DOT11_SSID& s) {
  return std::string(reinterpret_cast<const char*>(s.ucSSID), std::min<ULONG>(s.uSSIDLength, 32));
}

// Goes from the arguments of a single call to the state of the whole service. client_ is already
// open when the service is stopped, which lets the test tell refusing new clients from refusing
// existing ones.
TEST_F(WlanTest, OpenAndCloseHandleAnswers) {
  struct Case {
    const char* what;
    DWORD version;
    bool reserved, nullVersion, nullHandle;
    DWORD expect;
  };
  // Each refused row differs from the accepted "version 2" row in one argument, so a failure
  // points straight at the check that is missing.
  const Case cases[] = {
      {"version 1", 1, false, false, false, ERROR_SUCCESS},
      {"version 2", 2, false, false, false, ERROR_SUCCESS},
      {"unknown version", 3, false, false, false, ERROR_INVALID_PARAMETER},
      {"reserved pointer", 2, true, false, false, ERROR_INVALID_PARAMETER},
      {"no version out", 2, false, true, false, ERROR_INVALID_PARAMETER},
      {"no handle out", 2, false, false, true, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    DWORD negotiated = 0;
    HANDLE h = nullptr;
    int reserved = 0;
    DWORD rc = WlanOpenHandle(c.version, c.reserved ? &reserved : nullptr, c.nullVersion ? nullptr : &negotiated,
                              c.nullHandle ? nullptr : &h);
    EXPECT_EQ(rc, c.expect) << c.what;
    // A refused open gives no handle, so there is nothing to close and no negotiated version to
    // compare.
    if (rc != ERROR_SUCCESS) continue;
    EXPECT_EQ(negotiated, c.version) << c.what;
    EXPECT_EQ(WlanCloseHandle(h, nullptr), static_cast<DWORD>(ERROR_SUCCESS));
    // The first close must retire the handle value itself. If it stayed valid, a client closing
    // twice would go unnoticed.
    EXPECT_EQ(WlanCloseHandle(h, nullptr), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << "closed twice";
  }
  EXPECT_EQ(WlanCloseHandle(reinterpret_cast<HANDLE>(0x7777), nullptr), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // A stopped "WlanSvc" refuses new clients and calls of open ones.
  plat::ServiceDefinition service;
  // While this record stands, the wireless calls answer for a stopped service. It has to be
  // removed again below, or the enumeration that is expected to succeed at the end of the test
  // would be refused as well.
  service.name = u"WlanSvc";
  service.state = SERVICE_STOPPED;
  plat::DefineService(service);
  DWORD negotiated;
  HANDLE h;
  EXPECT_EQ(WlanOpenHandle(2, nullptr, &negotiated, &h), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
  PWLAN_INTERFACE_INFO_LIST list = nullptr;
  EXPECT_EQ(WlanEnumInterfaces(client_, nullptr, &list), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
  plat::RemoveService(u"WlanSvc");

  // A failure a test scripts comes back as the call's result.
  plat::FailCallOnce("WlanEnumInterfaces", ERROR_ACCESS_DENIED);
  // The scripted failure is used up by this one call. The same call with the same arguments then
  // succeeds, and only that second list has to be freed.
  EXPECT_EQ(WlanEnumInterfaces(client_, nullptr, &list), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_EQ(WlanEnumInterfaces(client_, nullptr, &list), static_cast<DWORD>(ERROR_SUCCESS));
  WlanFreeMemory(list);
}

// Follows an adapter from absent, to present but idle, to connected. The connection is set
// straight into the machine state, so no profile or join is needed here.
TEST_F(WlanTest, InterfacesAndTheirCurrentConnection) {
  PWLAN_INTERFACE_INFO_LIST list = nullptr;
  ASSERT_EQ(WlanEnumInterfaces(client_, nullptr, &list), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(list->dwNumberOfItems, 0u) << "a fresh machine has no wireless adapter";
  // A list with no items is still a buffer from the API and has to be freed like a full one.
  WlanFreeMemory(list);

  plat::SetWlanAdapters({Adapter(kGuidA, u"Wireless A"), Adapter(kGuidB, u"Wireless B")});
  GUID a = Guid(kGuidA), b = Guid(kGuidB);
  DWORD size = 0;
  PVOID data = nullptr;
  // An adapter that exists but is not connected answers with a state error, not with an empty
  // connection record. Callers must therefore treat this result as "not connected" and not as a
  // broken interface.
  EXPECT_EQ(WlanQueryInterface(client_, &a, wlan_intf_opcode_current_connection, nullptr, &size, &data, nullptr),
            static_cast<DWORD>(ERROR_INVALID_STATE));

  // The second pass replaces the connection set by the first. The empty name covers a connection
  // that belongs to no saved profile: it must still be reported as connected, with its SSID and
  // signal quality.
  for (std::u16string profile : {u"", u"Office"}) {
    plat::WlanConnectionState c;
    c.state = wlan_interface_state_connected;
    c.profileName = profile;
    c.ssid = "Office-5G";
    c.quality = 70;
    c.auth = DOT11_AUTH_ALGO_RSNA_PSK;
    c.cipher = DOT11_CIPHER_ALGO_CCMP;
    plat::SetWlanConnection(kGuidB, c);

    ASSERT_EQ(WlanEnumInterfaces(client_, nullptr, &list), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(list->dwNumberOfItems, 2u);
    EXPECT_EQ(memcmp(&list->InterfaceInfo[0].InterfaceGuid, &a, sizeof a), 0) << "machine order kept";
    EXPECT_EQ(std::u16string(list->InterfaceInfo[1].strInterfaceDescription), u"Wireless B");
    // Only the second adapter was given a connection, so this shows that state is kept per adapter
    // and does not spill over to its neighbour.
    EXPECT_EQ(list->InterfaceInfo[0].isState, wlan_interface_state_disconnected);
    EXPECT_EQ(list->InterfaceInfo[1].isState, wlan_interface_state_connected);
    WlanFreeMemory(list);

    // Starts as invalid on each pass, so the check below passes only if the query really writes
    // the type.
    WLAN_OPCODE_VALUE_TYPE type = wlan_opcode_value_type_invalid;
    ASSERT_EQ(WlanQueryInterface(client_, &b, wlan_intf_opcode_current_connection, nullptr, &size, &data, &type),
              static_cast<DWORD>(ERROR_SUCCESS));
    auto* attrs = static_cast<PWLAN_CONNECTION_ATTRIBUTES>(data);
    EXPECT_EQ(size, sizeof(WLAN_CONNECTION_ATTRIBUTES));
    EXPECT_EQ(type, wlan_opcode_value_type_query_only);
    EXPECT_EQ(std::u16string(attrs->strProfileName), profile);
    EXPECT_EQ(SsidOf(attrs->wlanAssociationAttributes.dot11Ssid), "Office-5G");
    EXPECT_EQ(attrs->wlanAssociationAttributes.wlanSignalQuality, 70u);
    EXPECT_TRUE(attrs->wlanSecurityAttributes.bSecurityEnabled);
    WlanFreeMemory(data);
  }
  // The size pointer is required even when the caller wants only the data, whereas the value type
  // pointer may be null, as the earlier queries show.
  EXPECT_EQ(WlanQueryInterface(client_, &b, wlan_intf_opcode_current_connection, nullptr, nullptr, &data, nullptr),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Pins both the order and the number of entries, because the checks below index the list directly.
// Networks come in the order they were set, a matching profile's entry comes right behind its
// network, and profiles without a network in range come last.
TEST_F(WlanTest, AvailableNetworksAsDocumented) {
  plat::WlanNetwork home = Network("Home");
  home.quality = 55;
  // The order matters: 8 is the VHT type, and it must still be the first one in the returned
  // entry.
  home.phyTypes = {8, 7};
  plat::WlanNetwork hidden = Network("Hidden");
  hidden.hidden = true;
  // The length 5 is passed explicitly because the fourth byte is zero; built from the bare
  // literal, the string would end after three bytes. The bytes are not valid UTF-8 either, so any
  // text conversion on the way would change them.
  plat::WlanNetwork raw = Network(std::string("\xC3\x28\xFF\x00Z", 5), "");
  raw.auth = DOT11_AUTH_ALGO_80211_OPEN;
  raw.cipher = DOT11_CIPHER_ALGO_NONE;
  plat::WlanAdapter adapter = Adapter(kGuidA, u"Wireless A");
  adapter.networks = {home, hidden, raw};
  plat::SetWlanAdapters({adapter});
  ASSERT_EQ(SetProfile(kGuidA, ProfileText{}.Xml()), static_cast<DWORD>(ERROR_SUCCESS));
  // An ad hoc profile with no matching network in range. It should appear in the list only when
  // the caller asks for such profiles.
  ProfileText adhoc;
  adhoc.name = adhoc.ssidName = "Party";
  adhoc.connectionType = "IBSS";
  adhoc.auth = "open";
  adhoc.encryption = "none";
  adhoc.withKey = false;
  ASSERT_EQ(SetProfile(kGuidA, adhoc.Xml()), static_cast<DWORD>(ERROR_SUCCESS));

  GUID a = Guid(kGuidA);
  // Flag value 1 asks for all ad hoc profiles to be included, even those out of range.
  for (DWORD flags : {0u, 1u}) {
    PWLAN_AVAILABLE_NETWORK_LIST list = nullptr;
    ASSERT_EQ(WlanGetAvailableNetworkList(client_, &a, flags, nullptr, &list), static_cast<DWORD>(ERROR_SUCCESS));
    // Three networks plus the entry for the "Home" profile make 4. With the flag set, the ad hoc
    // "Party" profile adds a fifth.
    ASSERT_EQ(list->dwNumberOfItems, flags ? 5u : 4u);
    const WLAN_AVAILABLE_NETWORK* n = list->Network;
    EXPECT_EQ(std::u16string(n[0].strProfileName), u"");
    EXPECT_EQ(SsidOf(n[0].dot11Ssid), "Home");
    EXPECT_EQ(n[0].wlanSignalQuality, 55u);
    EXPECT_EQ(n[0].uNumberOfPhyTypes, 2u);
    EXPECT_EQ(n[0].dot11PhyTypes[0], dot11_phy_type_vht);
    EXPECT_EQ(n[0].dot11DefaultAuthAlgorithm, DOT11_AUTH_ALGO_RSNA_PSK);
    // The network's own entry carries neither a profile name nor the profile flag, even though a
    // profile for it is saved. A caller looking for saved networks has to read the entry after it.
    EXPECT_EQ(n[0].dwFlags, 0u);
    EXPECT_EQ(std::u16string(n[1].strProfileName), u"Home") << "the profile's own entry follows";
    EXPECT_EQ(n[1].dwFlags, WLAN_AVAILABLE_NETWORK_HAS_PROFILE);
    EXPECT_EQ(n[2].dot11Ssid.uSSIDLength, 0u) << "a hidden network shows no name";
    EXPECT_EQ(SsidOf(n[3].dot11Ssid), std::string("\xC3\x28\xFF\x00Z", 5)) << "bytes intact";
    EXPECT_FALSE(n[3].bSecurityEnabled);
    if (flags) {
      EXPECT_EQ(std::u16string(n[4].strProfileName), u"Party") << "the ad hoc profile out of range";
      EXPECT_FALSE(n[4].bNetworkConnectable);
    }
    WlanFreeMemory(list);
  }

  // A record whose SSID length passes 32 is reported as it is.
  plat::SetWlanNetworks(kGuidA, {Network(std::string(40, 'x'))});
  PWLAN_AVAILABLE_NETWORK_LIST list = nullptr;
  ASSERT_EQ(WlanGetAvailableNetworkList(client_, &a, 0, nullptr, &list), static_cast<DWORD>(ERROR_SUCCESS));
  // Just the length is checked, since the field holds no more than 32 bytes. Code that reads such
  // an entry must cap the length itself, as SsidOf does.
  EXPECT_EQ(list->Network[0].dot11Ssid.uSSIDLength, 40u);
  WlanFreeMemory(list);

  plat::SetWlanRadio(kGuidA, false);
  // With the radio off, listing and scanning fail with the same power error instead of giving an
  // empty result. The failed call leaves no list to free.
  EXPECT_EQ(WlanGetAvailableNetworkList(client_, &a, 0, nullptr, &list),
            static_cast<DWORD>(ERROR_NDIS_DOT11_POWER_STATE_INVALID));
  EXPECT_EQ(WlanScan(client_, &a, nullptr, nullptr, nullptr), static_cast<DWORD>(ERROR_NDIS_DOT11_POWER_STATE_INVALID));
}

// One network can be served by several access points, and this list reports each of them
// separately, unlike the list of available networks.
TEST_F(WlanTest, BssListHasOneEntryPerAccessPoint) {
  plat::WlanNetwork office = Network("Office");
  // The same network seen through two access points. The values are the hardware address, the
  // signal strength and the centre frequency in kHz, so 5180000 is 5.18 GHz and 2412000 is 2.412
  // GHz.
  office.bss = {plat::WlanBss{{2, 0, 0, 0, 0, 1}, -40, 5180000}, plat::WlanBss{{2, 0, 0, 0, 0, 2}, -75, 2412000}};
  plat::WlanAdapter adapter = Adapter(kGuidA, u"Wireless A");
  adapter.networks = {Network("Home"), office};
  plat::SetWlanAdapters({adapter});
  GUID a = Guid(kGuidA);
  PWLAN_BSS_LIST list = nullptr;
  ASSERT_EQ(WlanGetNetworkBssList(client_, &a, nullptr, dot11_BSS_type_any, FALSE, nullptr, &list),
            static_cast<DWORD>(ERROR_SUCCESS));
  // "Home" is given no access point by this test but still counts for one entry, so the total is 1
  // + 2 = 3.
  EXPECT_EQ(list->dwNumberOfItems, 3u);
  // Measured from the offset of the array because the struct already declares one entry. Adding
  // three entries to sizeof(WLAN_BSS_LIST) would count one too many.
  EXPECT_EQ(list->dwTotalSize, offsetof(WLAN_BSS_LIST, wlanBssEntries) + 3 * sizeof(WLAN_BSS_ENTRY));
  WlanFreeMemory(list);

  // The length is stated apart from the bytes because an SSID has no terminator. The filter must
  // drop "Home" and keep both "Office" access points.
  DOT11_SSID wanted{6, {'O', 'f', 'f', 'i', 'c', 'e'}};
  ASSERT_EQ(WlanGetNetworkBssList(client_, &a, &wanted, dot11_BSS_type_infrastructure, TRUE, nullptr, &list),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(list->dwNumberOfItems, 2u);
  const WLAN_BSS_ENTRY& second = list->wlanBssEntries[1];
  // The last address byte tells the two apart, so this also shows that they keep the order in
  // which they were set.
  EXPECT_EQ(second.dot11Bssid[5], 2);
  EXPECT_EQ(second.lRssi, -75);
  EXPECT_EQ(second.ulChCenterFrequency, 2412000u);
  EXPECT_EQ(second.ulIeSize, 0u);
  EXPECT_TRUE(second.usCapabilityInformation & 0x0010) << "privacy bit of a secured network";
  WlanFreeMemory(list);
}

// Connects and polls once a second on the virtual clock, as the wireless tool does.
TEST_F(WlanTest, ConnectionsCompleteOnTheMachineClock) {
  // Switched on before the first connect so that the exact poll counts below do not depend on how
  // fast the test runs.
  plat::SetVirtualClock(true);
  plat::WlanNetwork hidden = Network("Attic");
  hidden.hidden = true;
  plat::WlanNetwork slow = Network("Slow");
  slow.connectDelayMs = 5000;
  plat::WlanNetwork wpa1 = Network("Old");
  // The profiles saved below keep ProfileText's own authentication setting, which this network
  // does not offer. That mismatch is what the "Old" row expects as a capability failure.
  wpa1.auth = DOT11_AUTH_ALGO_WPA_PSK;
  plat::WlanAdapter adapter = Adapter(kGuidA, u"Wireless A");
  adapter.networks = {Network("Home"), hidden, slow, wpa1};
  plat::SetWlanAdapters({adapter});

  struct Case {
    const char* ssid;
    const char* key;
    DWORD flags;
    DWORD expectState;
    DWORD expectReason;
    int seconds;
  };
  // The two "Home" rows differ only in the key and the two "Attic" rows only in the hidden-network
  // flag, so each pair isolates one cause. Failures take as long as successes: a wrong key shows
  // up after 2 polls, not at once.
  const Case cases[] = {
      {"Home", "passw0rd!", 0, wlan_interface_state_connected, 0, 2},
      {"Home", "wrong-key", 0, wlan_interface_state_disconnected, WLAN_REASON_CODE_MSMSEC_PSK_MISMATCH_SUSPECTED, 2},
      {"Away", "passw0rd!", 0, wlan_interface_state_disconnected, WLAN_REASON_CODE_NETWORK_NOT_AVAILABLE, 2},
      {"Attic", "passw0rd!", 0, wlan_interface_state_disconnected, WLAN_REASON_CODE_NOT_VISIBLE, 2},
      {"Attic", "passw0rd!", WLAN_CONNECTION_HIDDEN_NETWORK, wlan_interface_state_connected, 0, 2},
      {"Old", "passw0rd!", 0, wlan_interface_state_disconnected, WLAN_REASON_CODE_MSMSEC_CAPABILITY_NETWORK, 2},
      {"Slow", "passw0rd!", 0, wlan_interface_state_connected, 0, 5},
  };
  for (const Case& c : cases) {
    ProfileText p;
    p.name = p.ssidName = c.ssid;
    p.key = c.key;
    // "Home" and "Attic" are each saved twice, so this relies on SetProfile replacing an existing
    // profile unless told otherwise.
    ASSERT_EQ(SetProfile(kGuidA, p.Xml()), static_cast<DWORD>(ERROR_SUCCESS));
    std::u16string name = plat::Utf16(c.ssid);
    // Success here means only that the attempt was started. A wrong key or an absent network is
    // reported later, through the interface state and the reason code.
    ASSERT_EQ(Connect(kGuidA, name.c_str(), c.flags), static_cast<DWORD>(ERROR_SUCCESS)) << c.ssid;
    EXPECT_EQ(InterfaceState(kGuidA), static_cast<DWORD>(wlan_interface_state_associating)) << c.ssid;
    int waited = 0;
    // The limit of 10 keeps an attempt that never ends from hanging the test; the count check
    // below then fails instead. For "Slow", a delay of 5000 ms at 1000 ms a poll ends after 5
    // polls.
    while (InterfaceState(kGuidA) == wlan_interface_state_associating && waited < 10) {
      Sleep(1000);
      ++waited;
    }
    EXPECT_EQ(waited, c.seconds) << c.ssid << ": polls until the attempt ended";
    plat::WlanConnectionState now = plat::WlanConnectionOf(kGuidA);
    EXPECT_EQ(now.state, c.expectState) << c.ssid << " " << c.key;
    EXPECT_EQ(now.reason, c.expectReason) << c.ssid << " " << c.key;
    // Disconnecting puts the interface back for the next row. Rows that fail need no such step,
    // since they already end disconnected.
    if (c.expectState == wlan_interface_state_connected) {
      EXPECT_EQ(now.profileName, name);
      GUID a = Guid(kGuidA);
      ASSERT_EQ(WlanDisconnect(client_, &a, nullptr), static_cast<DWORD>(ERROR_SUCCESS));
      EXPECT_EQ(InterfaceState(kGuidA), static_cast<DWORD>(wlan_interface_state_disconnected)) << "at once";
    }
  }
  // No profile was saved under this name, so the call itself fails. "Away" above has a profile but
  // no network, which is why it gets through the call and fails later.
  EXPECT_EQ(Connect(kGuidA, u"Nowhere"), static_cast<DWORD>(ERROR_NOT_FOUND)) << "refused at once";
  EXPECT_EQ(Connect(kGuidB, u"Home"), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "no such interface";
}

// Covers a client that still holds an interface GUID after the adapter has gone. Each call must
// report a bad parameter instead of answering from old state.
TEST_F(WlanTest, AnUnpluggedInterfaceFailsEveryCall) {
  plat::SetWlanAdapters({Adapter(kGuidA, u"Wireless A")});
  // Saved before the adapter is unplugged, so the failures below come from the missing interface
  // and not from a missing profile.
  ASSERT_EQ(SetProfile(kGuidA, ProfileText{}.Xml()), static_cast<DWORD>(ERROR_SUCCESS));
  PWLAN_INTERFACE_INFO_LIST interfaces = nullptr;
  ASSERT_EQ(WlanEnumInterfaces(client_, nullptr, &interfaces), static_cast<DWORD>(ERROR_SUCCESS));
  // The GUID is copied out because the list it sits in is freed on the next line.
  GUID a = interfaces->InterfaceInfo[0].InterfaceGuid;
  WlanFreeMemory(interfaces);
  plat::UnplugWlanAdapter(kGuidA);

  PWLAN_AVAILABLE_NETWORK_LIST networks = nullptr;
  DWORD size;
  PVOID data;
  EXPECT_EQ(WlanGetAvailableNetworkList(client_, &a, 0, nullptr, &networks),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WlanQueryInterface(client_, &a, wlan_intf_opcode_interface_state, nullptr, &size, &data, nullptr),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Connect(kGuidA, u"Home"), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The fixture's helper returns failures as text; 87 is ERROR_INVALID_PARAMETER, the same answer
  // as the calls above.
  EXPECT_EQ(GetProfile(kGuidA, u"Home", 0), "error 87");
}

// The installer reads the computer's connection while the wireless tool, a
// second process, joins the printer's hotspot.
TEST_F(WlanTest, AJoinByAnotherProcessIsSeen) {
  plat::WlanNetwork hotspot = Network("DIRECT-Printer", "hotspot-key");
  // Kept short because this test does not switch on the virtual clock.
  hotspot.connectDelayMs = 50;
  plat::WlanAdapter adapter = Adapter(kGuidA, u"Wireless A");
  adapter.networks = {hotspot};
  plat::SetWlanAdapters({adapter});
  ProfileText p;
  p.name = p.ssidName = "DIRECT-Printer";
  p.key = "hotspot-key";
  ASSERT_EQ(SetProfile(kGuidA, p.Xml()), static_cast<DWORD>(ERROR_SUCCESS));
  // Establishes that nothing is connected beforehand, so the connection found at the end must come
  // from the child.
  ASSERT_EQ(InterfaceState(kGuidA), static_cast<DWORD>(wlan_interface_state_disconnected));

  std::string program = std::string(VX_TEST_HELPER_DIR) + "/wlan_child";
  std::vector<std::string> args = {program, "join", "0", "DIRECT-Printer"};
  std::vector<char*> argv;
  // The pointers lead into the strings held by args, so args must stay alive and unchanged until
  // the spawn. The closing null marks the end of the array for posix_spawn.
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error number itself instead of setting errno, so zero is the success
  // value.
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  // Waiting here orders the two processes: the query below runs after the child has finished its
  // join. The exit code means something only if the child exited normally, which is why that is
  // asserted first.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the tool's join completed";

  GUID a = Guid(kGuidA);
  DWORD size;
  PVOID data;
  // Asked through the handle this process already held, so the child's join must be visible
  // without reopening anything.
  ASSERT_EQ(WlanQueryInterface(client_, &a, wlan_intf_opcode_current_connection, nullptr, &size, &data, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  auto* attrs = static_cast<PWLAN_CONNECTION_ATTRIBUTES>(data);
  EXPECT_EQ(std::u16string(attrs->strProfileName), u"DIRECT-Printer");
  EXPECT_EQ(SsidOf(attrs->wlanAssociationAttributes.dot11Ssid), "DIRECT-Printer");
  WlanFreeMemory(data);
}

// Clients load the library at run time, so a machine without it, or with an older one lacking an
// export, has to look real to LoadLibrary and GetProcAddress, down to the last error.
TEST_F(WlanTest, MissingLibraryOrExport) {
  HMODULE dll = LoadLibraryW(u"wlanapi.dll");
  ASSERT_NE(dll, nullptr);
  EXPECT_NE(GetProcAddress(dll, "WlanGetProfile"), nullptr);

  // Entries are separated by semicolons and name either a module or one export as module!export.
  // This one also shows that case does not matter, that ".dll" may be left out and that entries
  // after the first are honoured.
  plat::SetMachineSetting("MissingModules", "shell32.dll;WLANAPI!wlangetprofile");
  // Hiding one export leaves the module loadable and its other exports in place.
  dll = LoadLibraryW(u"wlanapi.dll");
  ASSERT_NE(dll, nullptr);
  EXPECT_EQ(GetProcAddress(dll, "WlanGetProfile"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_NE(GetProcAddress(dll, "WlanOpenHandle"), nullptr);

  // Replaces the earlier setting as a whole, so now the module itself is missing rather than one
  // function.
  plat::SetMachineSetting("MissingModules", "wlanapi.dll");
  EXPECT_EQ(LoadLibraryW(u"wlanapi.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // A hidden module hides its exports too, and the name matches without its extension. A module
  // that is not listed stays visible.
  EXPECT_TRUE(plat::SystemModuleHidden("wlanapi", "WlanConnect"));
  EXPECT_FALSE(plat::SystemModuleHidden("iphlpapi.dll"));
}

TEST_F(WlanTest, MemoryIsCountedUntilFreed) {
  plat::SetWlanAdapters({Adapter(kGuidA, u"Wireless A")});
  PWLAN_INTERFACE_INFO_LIST list = nullptr;
  plat::FailAllocations(1);
  EXPECT_EQ(WlanEnumInterfaces(client_, nullptr, &list), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  plat::FailAllocations(0);
  ASSERT_EQ(WlanEnumInterfaces(client_, nullptr, &list), static_cast<DWORD>(ERROR_SUCCESS));
  // Exactly one also shows that the call that ran out of memory above left no buffer behind.
  EXPECT_EQ(plat::WlanOutstandingAllocations(), 1u);
  WlanFreeMemory(list);
  EXPECT_EQ(plat::WlanOutstandingAllocations(), 0u);

  int local = 0;
  // gtest runs the statement of a death test in a child process, so the abort ends that child and
  // this test goes on. The message is matched against what the child writes to stderr.
  EXPECT_DEATH(WlanFreeMemory(&local), "not returned by the API");
  EXPECT_DEATH(
      {
        PWLAN_INTERFACE_INFO_LIST twice = nullptr;
        WlanEnumInterfaces(client_, nullptr, &twice);
        WlanFreeMemory(twice);
        WlanFreeMemory(twice);
      },
      "already freed");
}

// The call sequences of the installer's profile-name query, the wireless
// tool's profile layer and its scanner give back every buffer and handle.
TEST_F(WlanTest, ProductCallSequencesLeaveNothingBehind) {
  plat::SetVirtualClock(true);
  plat::WlanAdapter adapter = Adapter(kGuidA, u"Wireless A");
  adapter.networks = {Network("Home")};
  // The second adapter stays disconnected, so the profile query below also has to step over an
  // interface it cannot use.
  plat::SetWlanAdapters({adapter, Adapter(kGuidB, u"Wireless B")});
  ASSERT_EQ(SetProfile(kGuidA, ProfileText{}.Xml()), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(Connect(kGuidA, u"Home"), static_cast<DWORD>(ERROR_SUCCESS));
  // Lets the connection attempt finish; until then the interface is still associating and the
  // query below would skip it.
  Sleep(2000);

  using OpenFn = DWORD(WINAPI*)(DWORD, PVOID, PDWORD, PHANDLE);
  using CloseFn = DWORD(WINAPI*)(HANDLE, PVOID);
  using EnumFn = DWORD(WINAPI*)(HANDLE, PVOID, PWLAN_INTERFACE_INFO_LIST*);
  using QueryFn = DWORD(WINAPI*)(HANDLE, const GUID*, WLAN_INTF_OPCODE, PVOID, PDWORD, PVOID*, PWLAN_OPCODE_VALUE_TYPE);
  using FreeFn = VOID(WINAPI*)(PVOID);
  using ListFn = DWORD(WINAPI*)(HANDLE, const GUID*, DWORD, PVOID, PWLAN_AVAILABLE_NETWORK_LIST*);
  using GetProfileFn = DWORD(WINAPI*)(HANDLE, const GUID*, LPCWSTR, PVOID, LPWSTR*, DWORD*, DWORD*);

  // The version also selects the sequence: 2 runs the profile-name query, 1 runs the scanner.
  for (DWORD version : {2u, 1u}) {
    HMODULE dll = LoadLibraryW(u"wlanapi.dll");
    ASSERT_NE(dll, nullptr);
    // GetProcAddress returns an untyped function pointer, so the aliases above must match the real
    // signatures exactly. The compiler cannot catch a mismatch here.
    auto open = reinterpret_cast<OpenFn>(GetProcAddress(dll, "WlanOpenHandle"));
    auto close = reinterpret_cast<CloseFn>(GetProcAddress(dll, "WlanCloseHandle"));
    auto enumerate = reinterpret_cast<EnumFn>(GetProcAddress(dll, "WlanEnumInterfaces"));
    auto query = reinterpret_cast<QueryFn>(GetProcAddress(dll, "WlanQueryInterface"));
    auto freeMemory = reinterpret_cast<FreeFn>(GetProcAddress(dll, "WlanFreeMemory"));
    auto networks = reinterpret_cast<ListFn>(GetProcAddress(dll, "WlanGetAvailableNetworkList"));
    auto getProfile = reinterpret_cast<GetProfileFn>(GetProcAddress(dll, "WlanGetProfile"));
    ASSERT_TRUE(open && close && enumerate && query && freeMemory && networks && getProfile);
    DWORD negotiated;
    HANDLE h;
    ASSERT_EQ(open(version, nullptr, &negotiated, &h), static_cast<DWORD>(ERROR_SUCCESS));
    PWLAN_INTERFACE_INFO_LIST list;
    ASSERT_EQ(enumerate(h, nullptr, &list), static_cast<DWORD>(ERROR_SUCCESS));
    std::u16string profile;
    // With version 2, the first adapter is connected and yields "Home", while the second is
    // skipped. With version 1, both adapters are scanned and the profile stays empty, which is why
    // the name is checked for version 2 alone.
    for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
      const WLAN_INTERFACE_INFO& info = list->InterfaceInfo[i];
      if (version == 1) {  // the scanner
        PWLAN_AVAILABLE_NETWORK_LIST found;
        ASSERT_EQ(networks(h, &info.InterfaceGuid, 1, nullptr, &found), static_cast<DWORD>(ERROR_SUCCESS));
        freeMemory(found);
        continue;
      }
      if (info.isState != wlan_interface_state_connected) continue;
      DWORD size;
      PVOID data;
      ASSERT_EQ(query(h, &info.InterfaceGuid, wlan_intf_opcode_current_connection, nullptr, &size, &data, nullptr),
                static_cast<DWORD>(ERROR_SUCCESS));
      // Assigning to the string copies the name, so it is still usable for the profile call after
      // the buffer is freed.
      profile = static_cast<PWLAN_CONNECTION_ATTRIBUTES>(data)->strProfileName;
      freeMemory(data);
      LPWSTR xml;
      // Goes in as the request for the key in plain text, so it has to be set before the call.
      DWORD flags = WLAN_PROFILE_GET_PLAINTEXT_KEY, access;
      ASSERT_EQ(getProfile(h, &info.InterfaceGuid, profile.c_str(), nullptr, &xml, &flags, &access),
                static_cast<DWORD>(ERROR_SUCCESS));
      freeMemory(xml);
    }
    // Freed after the loop because info refers into this list on every pass.
    freeMemory(list);
    EXPECT_EQ(close(h, nullptr), static_cast<DWORD>(ERROR_SUCCESS));
    // Has to come after the last call through the function pointers, which lead into this module.
    FreeLibrary(dll);
    if (version == 2) {
      EXPECT_EQ(profile, u"Home");
    }
    // Checked on every pass, so a leak is pinned to the sequence that caused it instead of showing
    // up as a sum at the end.
    EXPECT_EQ(plat::WlanOutstandingAllocations(), 0u) << "version " << version;
    EXPECT_EQ(plat::WlanOpenClientHandles(), 1u) << "only the fixture's own handle";
  }
}

// Sends a recognisable key through saving, two refusals, reading back and connecting, then
// searches the whole journal for it. The refusals matter because an error message is a likely
// place for input to be quoted.
TEST_F(WlanTest, NoKeyReachesTheJournal) {
  const std::string marker = "Marker7Q3ZkeyX";
  plat::WlanAdapter adapter = Adapter(kGuidA, u"Wireless A");
  adapter.networks = {Network("Home", marker)};
  plat::SetWlanAdapters({adapter});
  ProfileText p;
  p.key = marker;
  ASSERT_EQ(SetProfile(kGuidA, p.Xml()), static_cast<DWORD>(ERROR_SUCCESS));
  // FALSE asks not to replace an existing profile, so the second save of the same text is refused.
  ASSERT_EQ(SetProfile(kGuidA, p.Xml(), FALSE), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ProfileText bad = p;
  // The marker's 14 characters plus 60 make 74, beyond the 63 a WPA passphrase may have. The
  // marker is still part of the key, so a refusal that quotes it would be found.
  bad.key = marker + std::string(60, 'k');
  ASSERT_EQ(SetProfile(kGuidA, bad.Xml()), static_cast<DWORD>(ERROR_BAD_PROFILE));
  EXPECT_EQ(GetProfile(kGuidA, u"Home", 0).find(marker), std::string::npos) << "protected form";
  // Shows that the marker can be found when the key is given in plain text, so the searches that
  // expect nothing do look for the right string.
  EXPECT_NE(GetProfile(kGuidA, u"Home", WLAN_PROFILE_GET_PLAINTEXT_KEY).find(marker), std::string::npos);
  plat::SetVirtualClock(true);
  ASSERT_EQ(Connect(kGuidA, u"Home"), static_cast<DWORD>(ERROR_SUCCESS));
  // Gives the attempt time to end, so that its outcome is in the journal before the entries are
  // read.
  Sleep(2000);
  EXPECT_EQ(InterfaceState(kGuidA), static_cast<DWORD>(wlan_interface_state_connected));

  std::vector<plat::JournalEntry> entries = plat::JournalEntries();
  size_t wlanEntries = 0;
  for (const plat::JournalEntry& e : entries) {
    EXPECT_EQ(e.text.find(marker), std::string::npos) << e.kind << ": " << e.text;
    // WLANProfile is the root element of the profile XML, so finding it would mean the profile
    // text itself had been written out.
    EXPECT_EQ(e.text.find("WLANProfile"), std::string::npos) << e.kind << ": " << e.text;
    if (e.kind == "wlan") ++wlanEntries;
  }
  // The five are the save, the two refusals, the connect and its outcome. Without this minimum, an
  // empty journal would pass the loop above with nothing checked.
  EXPECT_GE(wlanEntries, 5u) << "set, refusals, connect and its outcome are journalled";
}

}  // namespace
