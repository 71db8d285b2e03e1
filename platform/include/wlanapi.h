// Native Wi-Fi: the machine's wireless adapters, the networks in their range,
// stored profiles and connections.
//
// The state is the machine's (plat/wlan.h sets it up in tests) and every
// process of the machine sees the same adapters, profiles and connections.
// Buffers the functions return are freed with WlanFreeMemory. Connections
// complete on the machine clock: WlanConnect only starts one; callers poll the
// interface state. Notifications (WlanRegisterNotification), hosted networks,
// 802.1X and Wi-Fi Direct are not offered.
#pragma once

#include <windows.h>

// ---- Error codes the API returns -------------------------------------------------------
#ifndef ERROR_BAD_PROFILE
#define ERROR_BAD_PROFILE 1206L
#endif
#ifndef ERROR_NO_MATCH
// The guards around these codes leave a definition from the system headers in force and avoid a
// macro redefinition.
#define ERROR_NO_MATCH 1169L
#endif
#ifndef ERROR_INVALID_STATE
#define ERROR_INVALID_STATE 5023L
#endif
// The top bit is set, unlike in the small codes above, so keep results in an unsigned DWORD when
// comparing.
#define ERROR_NDIS_DOT11_POWER_STATE_INVALID 0x80342002L

// ---- 802.11 types ------------------------------------------------------------------------
#define DOT11_SSID_MAX_LENGTH 32
// Counted in WCHARs, so each name array takes 512 bytes. The offsets checked further down depend
// on it.
#define WLAN_MAX_NAME_LENGTH 256
#define WLAN_MAX_PHY_TYPE_NUMBER 8

// An SSID is counted bytes, not a string: it has no terminator, may contain zero bytes and has no
// fixed encoding. For "home" uSSIDLength is 4 and the other 28 bytes carry no meaning. Compare the
// length first, then that many bytes. A length of 0 is what a hidden network announces.
typedef struct _DOT11_SSID {
  ULONG uSSIDLength;
  UCHAR ucSSID[DOT11_SSID_MAX_LENGTH];
} DOT11_SSID, *PDOT11_SSID;

// An array type: it cannot be assigned and, as a function parameter, decays to a pointer. Copy and
// compare it with memcpy and memcmp over 6 bytes.
typedef UCHAR DOT11_MAC_ADDRESS[6];
typedef DOT11_MAC_ADDRESS* PDOT11_MAC_ADDRESS;

// The third value is a wildcard for requests; a single network is either infrastructure or
// independent.
typedef enum _DOT11_BSS_TYPE {
  dot11_BSS_type_infrastructure = 1,
  dot11_BSS_type_independent = 2,
  dot11_BSS_type_any = 3,
} DOT11_BSS_TYPE, *PDOT11_BSS_TYPE;

typedef enum _DOT11_PHY_TYPE {
  dot11_phy_type_unknown = 0,
  // Shares 0 with the unknown type, so the two cannot be told apart and cannot both be case labels
  // in one switch.
  dot11_phy_type_any = 0,
  dot11_phy_type_fhss = 1,
  dot11_phy_type_dsss = 2,
  dot11_phy_type_irbaseband = 3,
  dot11_phy_type_ofdm = 4,
  dot11_phy_type_hrdsss = 5,
  dot11_phy_type_erp = 6,
  dot11_phy_type_ht = 7,
  dot11_phy_type_vht = 8,
  dot11_phy_type_dmg = 9,
  dot11_phy_type_he = 10,
} DOT11_PHY_TYPE, *PDOT11_PHY_TYPE;

// The plain WPA, RSNA and WPA3 values stand for 802.1X authentication, while the PSK and SAE
// values use a shared password. RSNA is the name for WPA2 here.
typedef enum _DOT11_AUTH_ALGORITHM {
  DOT11_AUTH_ALGO_80211_OPEN = 1,
  DOT11_AUTH_ALGO_80211_SHARED_KEY = 2,
  DOT11_AUTH_ALGO_WPA = 3,
  DOT11_AUTH_ALGO_WPA_PSK = 4,
  DOT11_AUTH_ALGO_WPA_NONE = 5,
  DOT11_AUTH_ALGO_RSNA = 6,
  DOT11_AUTH_ALGO_RSNA_PSK = 7,
  DOT11_AUTH_ALGO_WPA3 = 8,
  DOT11_AUTH_ALGO_WPA3_SAE = 9,
} DOT11_AUTH_ALGORITHM, *PDOT11_AUTH_ALGORITHM;

// These are plain values, not bits: WEP104 is 0x05, yet it is not WEP40 combined with CCMP.
// Compare by equality. The two group-cipher names are the same number, so only one can appear in a
// switch.
typedef enum _DOT11_CIPHER_ALGORITHM {
  DOT11_CIPHER_ALGO_NONE = 0x00,
  DOT11_CIPHER_ALGO_WEP40 = 0x01,
  DOT11_CIPHER_ALGO_TKIP = 0x02,
  DOT11_CIPHER_ALGO_CCMP = 0x04,
  DOT11_CIPHER_ALGO_WEP104 = 0x05,
  DOT11_CIPHER_ALGO_WPA_USE_GROUP = 0x100,
  DOT11_CIPHER_ALGO_RSN_USE_GROUP = 0x100,
  DOT11_CIPHER_ALGO_WEP = 0x101,
} DOT11_CIPHER_ALGORITHM, *PDOT11_CIPHER_ALGORITHM;

typedef struct _NDIS_OBJECT_HEADER {
  UCHAR Type;
  UCHAR Revision;
  USHORT Size;
} NDIS_OBJECT_HEADER;

// A variable-length list whose one-element array stands for uNumOfEntries addresses. Allocate
// offsetof(BSSIDs) plus 6 bytes per address; three addresses need 12 + 18 = 30 bytes.
typedef struct _DOT11_BSSID_LIST {
  NDIS_OBJECT_HEADER Header;
  ULONG uNumOfEntries;
  ULONG uTotalNumOfEntries;
  DOT11_MAC_ADDRESS BSSIDs[1];
} DOT11_BSSID_LIST, *PDOT11_BSSID_LIST;

// ---- Interfaces ---------------------------------------------------------------------------
typedef enum _WLAN_INTERFACE_STATE {
  // Zero is a state of its own, an adapter that is not ready, and connected is 1. A caller polling
  // after WlanConnect should compare with named values, as disconnected (4) is also nonzero.
  wlan_interface_state_not_ready = 0,
  wlan_interface_state_connected = 1,
  wlan_interface_state_ad_hoc_network_formed = 2,
  wlan_interface_state_disconnecting = 3,
  wlan_interface_state_disconnected = 4,
  wlan_interface_state_associating = 5,
  wlan_interface_state_discovering = 6,
  wlan_interface_state_authenticating = 7,
} WLAN_INTERFACE_STATE, *PWLAN_INTERFACE_STATE;

// One adapter. InterfaceGuid is the key that the other calls take; the description is only for
// display.
typedef struct _WLAN_INTERFACE_INFO {
  GUID InterfaceGuid;
  WCHAR strInterfaceDescription[WLAN_MAX_NAME_LENGTH];
  WLAN_INTERFACE_STATE isState;
} WLAN_INTERFACE_INFO, *PWLAN_INTERFACE_INFO;

// A header of two words with dwNumberOfItems records behind it. Two adapters take 8 + 2 * 532 =
// 1072 bytes. With a count of 0 not even InterfaceInfo[0] may be read. The list is a single block,
// so one WlanFreeMemory releases it.
typedef struct _WLAN_INTERFACE_INFO_LIST {
  DWORD dwNumberOfItems;
  DWORD dwIndex;
  WLAN_INTERFACE_INFO InterfaceInfo[1];
} WLAN_INTERFACE_INFO_LIST, *PWLAN_INTERFACE_INFO_LIST;

// Selects what WlanQueryInterface returns and thereby the type behind ppData. Most values come
// from implicit counting, so inserting or reordering a name shifts the ones after it;
// interface_state must remain 6 and current_connection 7. The start and end names only mark the
// bounds of a range.
typedef enum _WLAN_INTF_OPCODE {
  wlan_intf_opcode_autoconf_start = 0x000000000,
  wlan_intf_opcode_autoconf_enabled,
  wlan_intf_opcode_background_scan_enabled,
  wlan_intf_opcode_media_streaming_mode,
  wlan_intf_opcode_radio_state,
  wlan_intf_opcode_bss_type,
  // The data returned is one WLAN_INTERFACE_STATE.
  wlan_intf_opcode_interface_state,
  // The data returned is a WLAN_CONNECTION_ATTRIBUTES record.
  wlan_intf_opcode_current_connection,
  wlan_intf_opcode_channel_number,
  wlan_intf_opcode_supported_infrastructure_auth_cipher_pairs,
  wlan_intf_opcode_supported_adhoc_auth_cipher_pairs,
  wlan_intf_opcode_supported_country_or_region_string_list,
  wlan_intf_opcode_current_operation_mode,
  wlan_intf_opcode_supported_safe_mode,
  wlan_intf_opcode_certified_safe_mode,
  wlan_intf_opcode_hosted_network_capable,
  wlan_intf_opcode_management_frame_protection_capable,
  wlan_intf_opcode_autoconf_end = 0x0fffffff,
  // Restarts the counting, which makes statistics 0x10000101 and rssi 0x10000102.
  wlan_intf_opcode_msm_start = 0x10000100,
  wlan_intf_opcode_statistics,
  wlan_intf_opcode_rssi,
  wlan_intf_opcode_msm_end = 0x1fffffff,
} WLAN_INTF_OPCODE, *PWLAN_INTF_OPCODE;

// Tells where a queried setting came from; a value set by group policy is not the user's to
// change.
typedef enum _WLAN_OPCODE_VALUE_TYPE {
  wlan_opcode_value_type_query_only = 0,
  wlan_opcode_value_type_set_by_group_policy = 1,
  wlan_opcode_value_type_set_by_user = 2,
  wlan_opcode_value_type_invalid = 3,
} WLAN_OPCODE_VALUE_TYPE, *PWLAN_OPCODE_VALUE_TYPE;

// ---- Connections ----------------------------------------------------------------------------
typedef DWORD WLAN_REASON_CODE, *PWLAN_REASON_CODE;
// A percentage from 0 to 100, not dBm. The scale is linear between -100 dBm (0) and -50 dBm (100),
// so -70 dBm corresponds to 60.
typedef ULONG WLAN_SIGNAL_QUALITY, *PWLAN_SIGNAL_QUALITY;

// WlanConnect accepts only the first of these modes, but a connection record can name others. The
// numbers follow from position, so keep the order.
typedef enum _WLAN_CONNECTION_MODE {
  wlan_connection_mode_profile = 0,
  wlan_connection_mode_temporary_profile,
  wlan_connection_mode_discovery_secure,
  wlan_connection_mode_discovery_unsecure,
  wlan_connection_mode_auto,
  wlan_connection_mode_invalid,
} WLAN_CONNECTION_MODE, *PWLAN_CONNECTION_MODE;

// The radio side of a connection. Two bytes of padding follow the 6-byte address, which puts
// dot11PhyType at 36 + 4 + 6 + 2 = 48.
typedef struct _WLAN_ASSOCIATION_ATTRIBUTES {
  DOT11_SSID dot11Ssid;
  DOT11_BSS_TYPE dot11BssType;
  DOT11_MAC_ADDRESS dot11Bssid;
  DOT11_PHY_TYPE dot11PhyType;
  ULONG uDot11PhyIndex;
  WLAN_SIGNAL_QUALITY wlanSignalQuality;
  ULONG ulRxRate;
  ULONG ulTxRate;
} WLAN_ASSOCIATION_ATTRIBUTES, *PWLAN_ASSOCIATION_ATTRIBUTES;

typedef struct _WLAN_SECURITY_ATTRIBUTES {
  BOOL bSecurityEnabled;
  BOOL bOneXEnabled;
  DOT11_AUTH_ALGORITHM dot11AuthAlgorithm;
  DOT11_CIPHER_ALGORITHM dot11CipherAlgorithm;
} WLAN_SECURITY_ATTRIBUTES, *PWLAN_SECURITY_ATTRIBUTES;

// Embeds its parts by value, so one WlanFreeMemory of the queried block releases all of it. Check
// isState before relying on the association data.
typedef struct _WLAN_CONNECTION_ATTRIBUTES {
  WLAN_INTERFACE_STATE isState;
  WLAN_CONNECTION_MODE wlanConnectionMode;
  WCHAR strProfileName[WLAN_MAX_NAME_LENGTH];
  WLAN_ASSOCIATION_ATTRIBUTES wlanAssociationAttributes;
  WLAN_SECURITY_ATTRIBUTES wlanSecurityAttributes;
} WLAN_CONNECTION_ATTRIBUTES, *PWLAN_CONNECTION_ATTRIBUTES;

// Bits for WLAN_CONNECTION_PARAMETERS.dwFlags; 0 asks for none of them.
#define WLAN_CONNECTION_HIDDEN_NETWORK 0x00000001u
#define WLAN_CONNECTION_ADHOC_JOIN_ONLY 0x00000002u
#define WLAN_CONNECTION_IGNORE_PRIVACY_BIT 0x00000004u
#define WLAN_CONNECTION_EAPOL_PASSTHROUGH 0x00000008u

// The request for WlanConnect. Its pointers refer to memory the caller owns, which must stay valid
// during the call.
typedef struct _WLAN_CONNECTION_PARAMETERS {
  WLAN_CONNECTION_MODE wlanConnectionMode;
  // In profile mode this is the name of a stored profile, not its XML.
  LPCWSTR strProfile;
  // Null leaves the choice of SSID to the profile.
  PDOT11_SSID pDot11Ssid;
  // Null allows any access point of the network; a list restricts the connection to the addresses
  // in it.
  PDOT11_BSSID_LIST pDesiredBssidList;
  DOT11_BSS_TYPE dot11BssType;
  DWORD dwFlags;
} WLAN_CONNECTION_PARAMETERS, *PWLAN_CONNECTION_PARAMETERS;

// ---- Networks in range -----------------------------------------------------------------------
#define WLAN_AVAILABLE_NETWORK_CONNECTED 0x00000001u
#define WLAN_AVAILABLE_NETWORK_HAS_PROFILE 0x00000002u
#define WLAN_AVAILABLE_NETWORK_CONSOLE_USER_PROFILE 0x00000004u
// This and the next flag are input for WlanGetAvailableNetworkList. They share numbers with the
// result bits above (0x1 is also CONNECTED), so the two groups must not be interchanged.
#define WLAN_AVAILABLE_NETWORK_INCLUDE_ALL_ADHOC_PROFILES 0x00000001u
#define WLAN_AVAILABLE_NETWORK_INCLUDE_ALL_MANUAL_HIDDEN_PROFILES 0x00000002u

// One network in range, summed up over its uNumberOfBssids access points. strProfileName is empty
// when no stored profile matches, so use dot11Ssid to identify the network.
typedef struct _WLAN_AVAILABLE_NETWORK {
  WCHAR strProfileName[WLAN_MAX_NAME_LENGTH];
  DOT11_SSID dot11Ssid;
  DOT11_BSS_TYPE dot11BssType;
  ULONG uNumberOfBssids;
  BOOL bNetworkConnectable;
  // Has meaning only while bNetworkConnectable is FALSE.
  WLAN_REASON_CODE wlanNotConnectableReason;
  ULONG uNumberOfPhyTypes;
  // Only the first uNumberOfPhyTypes entries are filled. A network with more types than the array
  // holds sets bMorePhyTypes instead of exceeding the 8 places.
  DOT11_PHY_TYPE dot11PhyTypes[WLAN_MAX_PHY_TYPE_NUMBER];
  BOOL bMorePhyTypes;
  WLAN_SIGNAL_QUALITY wlanSignalQuality;
  BOOL bSecurityEnabled;
  DOT11_AUTH_ALGORITHM dot11DefaultAuthAlgorithm;
  DOT11_CIPHER_ALGORITHM dot11DefaultCipherAlgorithm;
  DWORD dwFlags;
  DWORD dwReserved;
} WLAN_AVAILABLE_NETWORK, *PWLAN_AVAILABLE_NETWORK;

// Entries follow the two header words without gaps: three networks take 8 + 3 * 628 = 1892 bytes.
typedef struct _WLAN_AVAILABLE_NETWORK_LIST {
  DWORD dwNumberOfItems;
  DWORD dwIndex;
  WLAN_AVAILABLE_NETWORK Network[1];
} WLAN_AVAILABLE_NETWORK_LIST, *PWLAN_AVAILABLE_NETWORK_LIST;

#define DOT11_RATE_SET_MAX_LENGTH 126

// uRateSetLength counts bytes, not entries: 16 means eight rates. In an entry the low 15 bits are
// the rate in units of 0.5 Mbps, so 108 is 54 Mbps, and the top bit marks a basic rate; mask it
// off before calculating.
typedef struct _WLAN_RATE_SET {
  ULONG uRateSetLength;
  USHORT usRateSet[DOT11_RATE_SET_MAX_LENGTH];
} WLAN_RATE_SET, *PWLAN_RATE_SET;

// One access point, while WLAN_AVAILABLE_NETWORK describes a whole network. Several entries can
// therefore carry the same SSID and differ in dot11Bssid.
typedef struct _WLAN_BSS_ENTRY {
  DOT11_SSID dot11Ssid;
  ULONG uPhyId;
  DOT11_MAC_ADDRESS dot11Bssid;
  DOT11_BSS_TYPE dot11BssType;
  DOT11_PHY_TYPE dot11BssPhyType;
  // Signal strength in dBm, normally negative; nearer to zero is stronger. uLinkQuality gives the
  // 0 to 100 form.
  LONG lRssi;
  ULONG uLinkQuality;
  BOOLEAN bInRegDomain;
  // In time units of 1024 microseconds; the common value 100 is 102.4 ms.
  USHORT usBeaconPeriod;
  ULONGLONG ullTimestamp;
  ULONGLONG ullHostTimestamp;
  USHORT usCapabilityInformation;
  // Divide by 1000 for the usual MHz figure: 2412000 is 2412 MHz, channel 1 of the 2.4 GHz band.
  ULONG ulChCenterFrequency;  // kHz
  WLAN_RATE_SET wlanRateSet;
  // Counted in bytes from the start of this entry, not of the list. The information elements lie
  // outside the record, so copying only the 360 bytes of an entry loses them and leaves the offset
  // pointing at nothing useful.
  ULONG ulIeOffset;
  ULONG ulIeSize;
} WLAN_BSS_ENTRY, *PWLAN_BSS_ENTRY;

// Unlike the other lists, the first word is a size in bytes and the count comes second. The size
// also covers the information elements, so it can exceed 8 + 360 * dwNumberOfItems.
typedef struct _WLAN_BSS_LIST {
  DWORD dwTotalSize;
  DWORD dwNumberOfItems;
  WLAN_BSS_ENTRY wlanBssEntries[1];
} WLAN_BSS_LIST, *PWLAN_BSS_LIST;

// A byte count with the bytes directly behind it; allocate 4 + dwDataSize.
typedef struct _WLAN_RAW_DATA {
  DWORD dwDataSize;
  BYTE DataBlob[1];
} WLAN_RAW_DATA, *PWLAN_RAW_DATA;

// The records' layouts are the same in the 32-bit and the 64-bit build.
static_assert(sizeof(DOT11_SSID) == 36, "DOT11_SSID layout");
// A 16-byte GUID and 512 bytes of description put isState at 528, and its 4 bytes end the record
// at 532.
static_assert(sizeof(WLAN_INTERFACE_INFO) == 532, "WLAN_INTERFACE_INFO layout");
static_assert(offsetof(WLAN_INTERFACE_INFO, isState) == 528, "WLAN_INTERFACE_INFO layout");
static_assert(offsetof(WLAN_INTERFACE_INFO_LIST, InterfaceInfo) == 8, "WLAN_INTERFACE_INFO_LIST layout");
// Without pointers or 8-byte members, each field here is aligned to at most 4 bytes, so both
// builds agree on 628.
static_assert(sizeof(WLAN_AVAILABLE_NETWORK) == 628, "WLAN_AVAILABLE_NETWORK layout");
static_assert(offsetof(WLAN_AVAILABLE_NETWORK, dot11Ssid) == 512, "WLAN_AVAILABLE_NETWORK layout");
static_assert(offsetof(WLAN_AVAILABLE_NETWORK, wlanSignalQuality) == 604, "WLAN_AVAILABLE_NETWORK layout");
static_assert(offsetof(WLAN_AVAILABLE_NETWORK, dwFlags) == 620, "WLAN_AVAILABLE_NETWORK layout");
static_assert(sizeof(WLAN_ASSOCIATION_ATTRIBUTES) == 68, "WLAN_ASSOCIATION_ATTRIBUTES layout");
static_assert(offsetof(WLAN_ASSOCIATION_ATTRIBUTES, dot11PhyType) == 48, "WLAN_ASSOCIATION_ATTRIBUTES layout");
// 8 bytes of state and mode, 512 of name, 68 of association and 16 of security add up to 604.
static_assert(sizeof(WLAN_CONNECTION_ATTRIBUTES) == 604, "WLAN_CONNECTION_ATTRIBUTES layout");
static_assert(offsetof(WLAN_CONNECTION_ATTRIBUTES, strProfileName) == 8, "WLAN_CONNECTION_ATTRIBUTES layout");
static_assert(offsetof(WLAN_CONNECTION_ATTRIBUTES, wlanAssociationAttributes) == 520,
              "WLAN_CONNECTION_ATTRIBUTES layout");
// The last field ends at 356; the 8-byte alignment of the time stamps rounds the size up to 360,
// the stride between entries.
static_assert(sizeof(WLAN_BSS_ENTRY) == 360, "WLAN_BSS_ENTRY layout");
// The time stamps lie on 8-byte bounds in the 32-bit build too, as the system's do.
static_assert(offsetof(WLAN_BSS_ENTRY, ullTimestamp) == 72 && offsetof(WLAN_BSS_ENTRY, wlanRateSet) == 96 &&
                  offsetof(WLAN_BSS_ENTRY, ulIeOffset) == 352,
              "WLAN_BSS_ENTRY layout");
// One length word and 126 two-byte rates: 4 + 252 = 256.
static_assert(sizeof(WLAN_RATE_SET) == 256 && sizeof(WLAN_SECURITY_ATTRIBUTES) == 16, "WLAN_RATE_SET layout");
static_assert(offsetof(WLAN_BSS_LIST, wlanBssEntries) == 8 && offsetof(WLAN_AVAILABLE_NETWORK_LIST, Network) == 8,
              "the lists' entries follow two words");
static_assert(offsetof(WLAN_RAW_DATA, DataBlob) == 4, "WLAN_RAW_DATA layout");
// The 4-byte header and two counts place the addresses at 12.
static_assert(sizeof(NDIS_OBJECT_HEADER) == 4 && offsetof(DOT11_BSSID_LIST, BSSIDs) == 12, "DOT11_BSSID_LIST layout");
// The connection parameters hold three pointers.
#if __SIZEOF_POINTER__ == 4
static_assert(sizeof(WLAN_CONNECTION_PARAMETERS) == 24 && offsetof(WLAN_CONNECTION_PARAMETERS, strProfile) == 4 &&
                  offsetof(WLAN_CONNECTION_PARAMETERS, dot11BssType) == 16,
              "WLAN_CONNECTION_PARAMETERS of the 32-bit build");
#else
// The 4-byte mode is padded to 8, three pointers reach 32, and the two last words end at 40.
static_assert(sizeof(WLAN_CONNECTION_PARAMETERS) == 40 && offsetof(WLAN_CONNECTION_PARAMETERS, strProfile) == 8 &&
                  offsetof(WLAN_CONNECTION_PARAMETERS, dot11BssType) == 32,
              "WLAN_CONNECTION_PARAMETERS of the 64-bit build");
#endif

// ---- Profiles ----------------------------------------------------------------------------------
#define WLAN_PROFILE_GROUP_POLICY 0x00000001u
// A profile of the current user alone; without this and the group policy bit a profile applies to
// all users.
#define WLAN_PROFILE_USER 0x00000002u
// Set in *pdwFlags before WlanGetProfile to ask for the key in readable form; otherwise the XML
// carries it protected. Treat XML obtained this way as a secret.
#define WLAN_PROFILE_GET_PLAINTEXT_KEY 0x00000004u

#define WLAN_READ_ACCESS (STANDARD_RIGHTS_READ | FILE_READ_DATA)
#define WLAN_EXECUTE_ACCESS (WLAN_READ_ACCESS | STANDARD_RIGHTS_EXECUTE | 0x0020u)
// Write access contains execute access, which contains read access. Compare the masked value with
// the whole constant: a nonzero result of the mask alone is already true for a caller with read
// access only.
#define WLAN_WRITE_ACCESS \
  (WLAN_READ_ACCESS | WLAN_EXECUTE_ACCESS | STANDARD_RIGHTS_WRITE | 0x0002u | DELETE | WRITE_DAC)

// ---- Reason codes ------------------------------------------------------------------------------
#define WLAN_REASON_CODE_SUCCESS 0u
#define WLAN_REASON_CODE_UNKNOWN 0x10001u
#define WLAN_REASON_CODE_NETWORK_NOT_COMPATIBLE 0x20001u
#define WLAN_REASON_CODE_PROFILE_NOT_COMPATIBLE 0x20002u
#define WLAN_REASON_CODE_NOT_VISIBLE 0x28002u
#define WLAN_REASON_CODE_NETWORK_NOT_AVAILABLE 0x2800Bu
#define WLAN_REASON_CODE_KEY_MISMATCH 0x2800Du
#define WLAN_REASON_CODE_MSMSEC_PROFILE_PSK_PRESENT 0x40002u
#define WLAN_REASON_CODE_MSMSEC_PROFILE_KEY_LENGTH 0x40003u
// A WPA passphrase has 8 to 63 characters; a raw key is given as 64 hexadecimal digits.
#define WLAN_REASON_CODE_MSMSEC_PROFILE_PSK_LENGTH 0x40004u
#define WLAN_REASON_CODE_MSMSEC_PROFILE_INVALID_AUTH_CIPHER 0x40009u
#define WLAN_REASON_CODE_MSMSEC_PROFILE_ONEX_DISABLED 0x4000Au
#define WLAN_REASON_CODE_MSMSEC_CAPABILITY_NETWORK 0x40012u
#define WLAN_REASON_CODE_MSMSEC_PROFILE_PASSPHRASE_CHAR 0x40016u
#define WLAN_REASON_CODE_MSMSEC_PROFILE_KEYMATERIAL_CHAR 0x40017u
#define WLAN_REASON_CODE_MSMSEC_PROFILE_WRONG_KEYTYPE 0x40018u
#define WLAN_REASON_CODE_MSMSEC_PSK_MISMATCH_SUSPECTED 0x48014u
#define WLAN_REASON_CODE_INVALID_PROFILE_SCHEMA 0x80001u
#define WLAN_REASON_CODE_INVALID_PROFILE_NAME 0x80003u
#define WLAN_REASON_CODE_SECURITY_MISSING 0x8000Cu
#define WLAN_REASON_CODE_INVALID_BSS_TYPE 0x8000Du
#define WLAN_REASON_CODE_PROFILE_SSID_INVALID 0x80013u

VX_BEGIN_C
// Client versions 1 and 2; ERROR_SERVICE_NOT_ACTIVE while "WlanSvc" is stopped.
VX_EXPORT DWORD WINAPI WlanOpenHandle(DWORD dwClientVersion, PVOID pReserved, PDWORD pdwNegotiatedVersion,
                                      PHANDLE phClientHandle);
// Pairs with WlanOpenHandle; the handle must not be used afterwards.
VX_EXPORT DWORD WINAPI WlanCloseHandle(HANDLE hClientHandle, PVOID pReserved);
VX_EXPORT PVOID WINAPI WlanAllocateMemory(DWORD dwMemorySize);
// Releases blocks from WlanAllocateMemory and from the query calls. Memory from other allocators
// must not be passed here.
VX_EXPORT VOID WINAPI WlanFreeMemory(PVOID pMemory);
// The usual first step after opening a handle, as it yields the GUIDs the other calls need.
VX_EXPORT DWORD WINAPI WlanEnumInterfaces(HANDLE hClientHandle, PVOID pReserved,
                                          PWLAN_INTERFACE_INFO_LIST* ppInterfaceList);
// An interface GUID the machine does not have: ERROR_INVALID_PARAMETER.
VX_EXPORT DWORD WINAPI WlanQueryInterface(HANDLE hClientHandle, const GUID* pInterfaceGuid, WLAN_INTF_OPCODE OpCode,
                                          PVOID pReserved, PDWORD pdwDataSize, PVOID* ppData,
                                          PWLAN_OPCODE_VALUE_TYPE pWlanOpcodeValueType);
// The const applies to the pointer, not to the record behind it, because the typedef already
// includes the star. A null pDot11Ssid scans for no network in particular.
VX_EXPORT DWORD WINAPI WlanScan(HANDLE hClientHandle, const GUID* pInterfaceGuid, const PDOT11_SSID pDot11Ssid,
                                const PWLAN_RAW_DATA pIeData, PVOID pReserved);
VX_EXPORT DWORD WINAPI WlanGetAvailableNetworkList(HANDLE hClientHandle, const GUID* pInterfaceGuid, DWORD dwFlags,
                                                   PVOID pReserved,
                                                   PWLAN_AVAILABLE_NETWORK_LIST* ppAvailableNetworkList);
// A null SSID lists access points of every network. bSecurityEnabled matters only when an SSID is
// given.
VX_EXPORT DWORD WINAPI WlanGetNetworkBssList(HANDLE hClientHandle, const GUID* pInterfaceGuid,
                                             const PDOT11_SSID pDot11Ssid, DOT11_BSS_TYPE dot11BssType,
                                             BOOL bSecurityEnabled, PVOID pReserved, PWLAN_BSS_LIST* ppWlanBssList);
// On success *pstrProfileXml is a new block for WlanFreeMemory. pdwFlags works in both directions:
// request bits go in and the profile's kind comes out, so initialize it.
VX_EXPORT DWORD WINAPI WlanGetProfile(HANDLE hClientHandle, const GUID* pInterfaceGuid, LPCWSTR strProfileName,
                                      PVOID pReserved, LPWSTR* pstrProfileXml, DWORD* pdwFlags,
                                      DWORD* pdwGrantedAccess);
// With bOverwrite FALSE a profile of the same name makes the call fail and stays as it was. The
// name comes from the XML, not from a parameter.
VX_EXPORT DWORD WINAPI WlanSetProfile(HANDLE hClientHandle, const GUID* pInterfaceGuid, DWORD dwFlags,
                                      LPCWSTR strProfileXml, LPCWSTR strAllUserProfileSecurity, BOOL bOverwrite,
                                      PVOID pReserved, DWORD* pdwReasonCode);
// Takes the profile's name, which can differ from the network's SSID.
VX_EXPORT DWORD WINAPI WlanDeleteProfile(HANDLE hClientHandle, const GUID* pInterfaceGuid, LPCWSTR strProfileName,
                                         PVOID pReserved);
// Profile mode only (other modes: ERROR_NOT_SUPPORTED). The request is taken
// at once; the interface then associates and ends connected or disconnected.
VX_EXPORT DWORD WINAPI WlanConnect(HANDLE hClientHandle, const GUID* pInterfaceGuid,
                                   const PWLAN_CONNECTION_PARAMETERS pConnectionParameters, PVOID pReserved);
// Ends the connection on this interface but leaves the stored profile in place.
VX_EXPORT DWORD WINAPI WlanDisconnect(HANDLE hClientHandle, const GUID* pInterfaceGuid, PVOID pReserved);
VX_END_C
