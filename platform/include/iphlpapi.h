// IP Helper ("iphlpapi.dll"): the computer's adapters, address table,
// neighbour tables and the address-change notification.
//
// One source of truth: the links, addresses, routes and neighbours of the
// process's network namespace, read at each call. plat::SetAdapterFacts
// (plat/network.h) adds what Linux cannot say: the adapter's kind,
// description and GUID name. A link that is down is a pulled cable: the
// adapter is listed, its state down, its addresses in no table.
#pragma once

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

typedef uint8_t UINT8;
typedef char* PCHAR;

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
// Eight bytes is the array size, not the length of an address: an Ethernet address fills six, so
// read the length field beside the array.
#define MAX_ADAPTER_ADDRESS_LENGTH 8
#define MAX_DHCPV6_DUID_LENGTH 130
#define IF_MAX_PHYS_ADDRESS_LENGTH 32
// Tables declare one row but are allocated with as many as their count says, so sizeof of a table
// covers a single row.
#define ANY_SIZE 1

#define MIB_IF_TYPE_OTHER 1
#define MIB_IF_TYPE_ETHERNET 6
#define MIB_IF_TYPE_TOKENRING 9
#define MIB_IF_TYPE_PPP 23
#define MIB_IF_TYPE_LOOPBACK 24
#define MIB_IF_TYPE_SLIP 28
// The same numbers as the MIB_IF_TYPE names for Ethernet (6) and loopback (24), so either set can
// be compared with an adapter's type.
#define IF_TYPE_ETHERNET_CSMACD 6
#define IF_TYPE_SOFTWARE_LOOPBACK 24
#define IF_TYPE_IEEE80211 71

// ---- GetAdaptersInfo ----------------------------------------------------------------
typedef struct {
  char String[4 * 4];
} IP_ADDRESS_STRING, *PIP_ADDRESS_STRING, IP_MASK_STRING, *PIP_MASK_STRING;

// One address with its mask as text, chained through Next when there are several.
typedef struct _IP_ADDR_STRING {
  struct _IP_ADDR_STRING* Next;
  IP_ADDRESS_STRING IpAddress;
  IP_MASK_STRING IpMask;
  DWORD Context;
} IP_ADDR_STRING, *PIP_ADDR_STRING;

// One adapter of the IPv4-style list. The first node of each address list is embedded in the
// record, so a walk starts at &IpAddressList and follows Next to null. A copy of the record still
// points at later nodes in the old buffer.
typedef struct _IP_ADAPTER_INFO {
  struct _IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
  UINT DhcpEnabled;
  PIP_ADDR_STRING CurrentIpAddress;
  IP_ADDR_STRING IpAddressList;
  IP_ADDR_STRING GatewayList;
  IP_ADDR_STRING DhcpServer;
  BOOL HaveWins;
  IP_ADDR_STRING PrimaryWinsServer;
  IP_ADDR_STRING SecondaryWinsServer;
  INT64 LeaseObtained;  // time_t of the 64-bit C runtime
  INT64 LeaseExpires;
} IP_ADAPTER_INFO, *PIP_ADAPTER_INFO;
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(IP_ADAPTER_INFO) == 704, "IP_ADAPTER_INFO layout");
// Traced on 64-bit: Next 8, ComboIndex 4, names 260 and 132, AddressLength 4, Address 8 and Index
// 4 add up to 420. Pointer sizes change the sums, hence the guard.
static_assert(offsetof(IP_ADAPTER_INFO, Type) == 420, "IP_ADAPTER_INFO layout");
#endif

// ---- GetAdaptersAddresses -------------------------------------------------------------
typedef ULONG IFTYPE;
typedef ULONG IF_INDEX, NET_IFINDEX;
// The same 64 bits as one number, for comparing, or as three parts of 24, 24 and 16 bits. With the
// first field in the low bits, IfType 6 and NetLuidIndex 1 give 0x0006000001000000.
typedef union _NET_LUID_LH {
  ULONG64 Value;
  struct {
    ULONG64 Reserved : 24;
    ULONG64 NetLuidIndex : 24;
    ULONG64 IfType : 16;
  } Info;
} NET_LUID_LH, NET_LUID, IF_LUID, *PNET_LUID;

// Numbering starts at 1, so a zeroed record does not read as up; the later names follow in order
// up to 7.
typedef enum {
  IfOperStatusUp = 1,
  IfOperStatusDown,
  IfOperStatusTesting,
  IfOperStatusUnknown,
  IfOperStatusDormant,
  IfOperStatusNotPresent,
  IfOperStatusLowerLayerDown
} IF_OPER_STATUS;

typedef enum { IpPrefixOriginOther = 0, IpPrefixOriginManual, IpPrefixOriginWellKnown, IpPrefixOriginDhcp } IP_PREFIX_ORIGIN;
typedef enum { IpSuffixOriginOther = 0, IpSuffixOriginManual, IpSuffixOriginWellKnown, IpSuffixOriginDhcp,
               IpSuffixOriginLinkLayerAddress, IpSuffixOriginRandom } IP_SUFFIX_ORIGIN;
typedef enum { IpDadStateInvalid = 0, IpDadStateTentative, IpDadStateDuplicate, IpDadStateDeprecated,
               IpDadStatePreferred } IP_DAD_STATE;

typedef struct _IP_ADAPTER_UNICAST_ADDRESS_LH {
  // The 64-bit member gives the record 8-byte alignment even where pointers have 4 bytes; Length
  // and Flags share its storage.
  union {
    ULONGLONG Alignment;
    struct {
      ULONG Length;
      DWORD Flags;
    };
  };
  struct _IP_ADAPTER_UNICAST_ADDRESS_LH* Next;
  // A pointer and a length rather than the address itself: check the family of the sockaddr before
  // casting it to the IPv4 or IPv6 form.
  SOCKET_ADDRESS Address;
  IP_PREFIX_ORIGIN PrefixOrigin;
  IP_SUFFIX_ORIGIN SuffixOrigin;
  IP_DAD_STATE DadState;
  ULONG ValidLifetime;
  ULONG PreferredLifetime;
  ULONG LeaseLifetime;
  // Counts the leading network bits: 24 corresponds to the IPv4 mask 255.255.255.0.
  UINT8 OnLinkPrefixLength;
} IP_ADAPTER_UNICAST_ADDRESS, *PIP_ADAPTER_UNICAST_ADDRESS;

// Address lists the layer leaves empty.
typedef struct _IP_ADAPTER_OTHER_ADDRESS {
  union {
    ULONGLONG Alignment;
    struct {
      ULONG Length;
      DWORD Flags;
    };
  };
  struct _IP_ADAPTER_OTHER_ADDRESS* Next;
  SOCKET_ADDRESS Address;
} IP_ADAPTER_ANYCAST_ADDRESS, *PIP_ADAPTER_ANYCAST_ADDRESS, IP_ADAPTER_MULTICAST_ADDRESS,
    *PIP_ADAPTER_MULTICAST_ADDRESS, IP_ADAPTER_DNS_SERVER_ADDRESS, *PIP_ADAPTER_DNS_SERVER_ADDRESS,
    IP_ADAPTER_WINS_SERVER_ADDRESS, *PIP_ADAPTER_WINS_SERVER_ADDRESS, IP_ADAPTER_GATEWAY_ADDRESS,
    *PIP_ADAPTER_GATEWAY_ADDRESS;

typedef struct _IP_ADAPTER_PREFIX {
  union {
    ULONGLONG Alignment;
    struct {
      ULONG Length;
      DWORD Flags;
    };
  };
  struct _IP_ADAPTER_PREFIX* Next;
  SOCKET_ADDRESS Address;
  ULONG PrefixLength;
} IP_ADAPTER_PREFIX, *PIP_ADAPTER_PREFIX;

typedef struct _IP_ADAPTER_DNS_SUFFIX {
  struct _IP_ADAPTER_DNS_SUFFIX* Next;
  WCHAR String[256];
} IP_ADAPTER_DNS_SUFFIX, *PIP_ADAPTER_DNS_SUFFIX;

// These are bits of the Flags field in IP_ADAPTER_ADDRESSES, to be tested with AND.
#define IP_ADAPTER_DDNS_ENABLED 0x00000001
#define IP_ADAPTER_REGISTER_ADAPTER_SUFFIX 0x00000002
#define IP_ADAPTER_DHCP_ENABLED 0x00000004
#define IP_ADAPTER_RECEIVE_ONLY 0x00000008
#define IP_ADAPTER_NO_MULTICAST 0x00000010
#define IP_ADAPTER_IPV6_OTHER_STATEFUL_CONFIG 0x00000020
#define IP_ADAPTER_NETBIOS_OVER_TCPIP_ENABLED 0x00000040
#define IP_ADAPTER_IPV4_ENABLED 0x00000080
#define IP_ADAPTER_IPV6_ENABLED 0x00000100
#define IP_ADAPTER_IPV6_MANAGE_ADDRESS_CONFIG 0x00000200

// One adapter in a list chained through Next. Its strings and address lists are pointers into the
// buffer the caller supplied, so they are valid as long as that buffer is, and moving the bytes
// elsewhere does not move what they point to.
typedef struct _IP_ADAPTER_ADDRESSES_LH {
  union {
    ULONGLONG Alignment;
    struct {
      ULONG Length;
      IF_INDEX IfIndex;
    };
  };
  struct _IP_ADAPTER_ADDRESSES_LH* Next;
  // This name is narrow text, whereas DnsSuffix, Description and FriendlyName are wide.
  PCHAR AdapterName;
  PIP_ADAPTER_UNICAST_ADDRESS FirstUnicastAddress;
  PIP_ADAPTER_ANYCAST_ADDRESS FirstAnycastAddress;
  PIP_ADAPTER_MULTICAST_ADDRESS FirstMulticastAddress;
  PIP_ADAPTER_DNS_SERVER_ADDRESS FirstDnsServerAddress;
  PWCHAR DnsSuffix;
  PWCHAR Description;
  PWCHAR FriendlyName;
  BYTE PhysicalAddress[MAX_ADAPTER_ADDRESS_LENGTH];
  ULONG PhysicalAddressLength;
  ULONG Flags;
  ULONG Mtu;
  IFTYPE IfType;
  IF_OPER_STATUS OperStatus;
  // IPv6 has an index field of its own, apart from IfIndex at the start of the record.
  IF_INDEX Ipv6IfIndex;
  ULONG ZoneIndices[16];
  PIP_ADAPTER_PREFIX FirstPrefix;
  // Both speeds are in bits per second, so a gigabit link is 1000000000.
  ULONG64 TransmitLinkSpeed;
  ULONG64 ReceiveLinkSpeed;
  PIP_ADAPTER_WINS_SERVER_ADDRESS FirstWinsServerAddress;
  PIP_ADAPTER_GATEWAY_ADDRESS FirstGatewayAddress;
  ULONG Ipv4Metric;
  ULONG Ipv6Metric;
  IF_LUID Luid;
  SOCKET_ADDRESS Dhcpv4Server;
  UINT32 CompartmentId;
  GUID NetworkGuid;
  UINT32 ConnectionType;
  UINT32 TunnelType;
  SOCKET_ADDRESS Dhcpv6Server;
  BYTE Dhcpv6ClientDuid[MAX_DHCPV6_DUID_LENGTH];
  ULONG Dhcpv6ClientDuidLength;
  ULONG Dhcpv6Iaid;
  PIP_ADAPTER_DNS_SUFFIX FirstDnsSuffix;
} IP_ADAPTER_ADDRESSES, *PIP_ADAPTER_ADDRESSES;
#if UINTPTR_MAX > 0xFFFFFFFFu
// Traced on 64-bit: the union and Next take 16 bytes, eight pointers 64, PhysicalAddress 8 and its
// length 4, which puts Flags at 92; Flags and Mtu then put IfType at 100.
static_assert(offsetof(IP_ADAPTER_ADDRESSES, Flags) == 92 && offsetof(IP_ADAPTER_ADDRESSES, IfType) == 100,
              "IP_ADAPTER_ADDRESSES layout");
#endif

// The SKIP bits leave lists or names out of the result, while INCLUDE_PREFIX asks for one that is
// otherwise absent.
#define GAA_FLAG_SKIP_UNICAST 0x0001
#define GAA_FLAG_SKIP_ANYCAST 0x0002
#define GAA_FLAG_SKIP_MULTICAST 0x0004
#define GAA_FLAG_SKIP_DNS_SERVER 0x0008
#define GAA_FLAG_INCLUDE_PREFIX 0x0010
#define GAA_FLAG_SKIP_FRIENDLY_NAME 0x0020

// ---- Address and neighbour tables --------------------------------------------------------
#define MIB_IPADDR_PRIMARY 0x0001
#define MIB_IPADDR_DISCONNECTED 0x0008

typedef struct _MIB_IPADDRROW {
  DWORD dwAddr;
  IF_INDEX dwIndex;
  DWORD dwMask;
  DWORD dwBCastAddr;
  DWORD dwReasmSize;
  unsigned short unused1;
  unsigned short wType;
} MIB_IPADDRROW, *PMIB_IPADDRROW;
typedef struct _MIB_IPADDRTABLE {
  DWORD dwNumEntries;
  // Rows start at offset 4, so a table of three needs 4 + 3 * 24 = 76 bytes.
  MIB_IPADDRROW table[ANY_SIZE];
} MIB_IPADDRTABLE, *PMIB_IPADDRTABLE;
static_assert(sizeof(MIB_IPADDRROW) == 24, "MIB_IPADDRROW layout");

#define MIB_IPNET_TYPE_OTHER 1
#define MIB_IPNET_TYPE_INVALID 2
#define MIB_IPNET_TYPE_DYNAMIC 3
#define MIB_IPNET_TYPE_STATIC 4

typedef struct _MIB_IPNETROW {
  IF_INDEX dwIndex;
  DWORD dwPhysAddrLen;
  UCHAR bPhysAddr[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD dwAddr;
  DWORD dwType;
} MIB_IPNETROW, *PMIB_IPNETROW;
typedef struct _MIB_IPNETTABLE {
  DWORD dwNumEntries;
  MIB_IPNETROW table[ANY_SIZE];
} MIB_IPNETTABLE, *PMIB_IPNETTABLE;
static_assert(sizeof(MIB_IPNETROW) == 24, "MIB_IPNETROW layout");

// Counts from 0 for unreachable to 6 for permanent; NlnsMaximum, 7, is the bound and not a state.
typedef enum {
  NlnsUnreachable,
  NlnsIncomplete,
  NlnsProbe,
  NlnsDelay,
  NlnsStale,
  NlnsReachable,
  NlnsPermanent,
  NlnsMaximum
} NL_NEIGHBOR_STATE;

typedef struct _MIB_IPNET_ROW2 {
  SOCKADDR_INET Address;
  NET_IFINDEX InterfaceIndex;
  NET_LUID InterfaceLuid;
  UCHAR PhysicalAddress[IF_MAX_PHYS_ADDRESS_LENGTH];
  ULONG PhysicalAddressLength;
  NL_NEIGHBOR_STATE State;
  union {
    struct {
      BOOLEAN IsRouter : 1;
      BOOLEAN IsUnreachable : 1;
    };
    UCHAR Flags;
  };
  // One value under two names; IsUnreachable tells which of them applies.
  union {
    ULONG LastReachable;
    ULONG LastUnreachable;
  } ReachabilityTime;
} MIB_IPNET_ROW2, *PMIB_IPNET_ROW2;
typedef struct _MIB_IPNET_TABLE2 {
  ULONG NumEntries;
  MIB_IPNET_ROW2 Table[ANY_SIZE];
} MIB_IPNET_TABLE2, *PMIB_IPNET_TABLE2;
// SOCKADDR_INET takes 28 bytes and the index 4, so the LUID falls on 32 without padding. Then 8 +
// 32 + 4 + 4 reach 80, the flag byte is padded to 84, and the last ULONG ends at 88.
static_assert(sizeof(MIB_IPNET_ROW2) == 88 && offsetof(MIB_IPNET_ROW2, InterfaceLuid) == 32, "MIB_IPNET_ROW2 layout");
// The rows need 8-byte alignment because of the LUID, so four bytes of padding follow NumEntries;
// the older tables have none.
static_assert(offsetof(MIB_IPNET_TABLE2, Table) == 8, "MIB_IPNET_TABLE2 layout");

VX_BEGIN_C
// The adapters (loopback excluded) as a chained list in the caller's buffer:
// ERROR_BUFFER_OVERFLOW with the size needed, ERROR_NO_DATA when there is none.
VX_EXPORT ULONG WINAPI GetAdaptersInfo(PIP_ADAPTER_INFO AdapterInfo, PULONG SizePointer);
// Every adapter by interface index, loopback last (family AF_UNSPEC, AF_INET or AF_INET6).
VX_EXPORT ULONG WINAPI GetAdaptersAddresses(ULONG Family, ULONG Flags, PVOID Reserved,
                                            PIP_ADAPTER_ADDRESSES AdapterAddresses, PULONG SizePointer);
// The size argument goes both ways: the buffer's bytes in, the bytes needed out. Callers ask,
// allocate and call again, and must be ready to repeat that because the table can grow between the
// calls.
VX_EXPORT DWORD WINAPI GetIpAddrTable(PMIB_IPADDRTABLE pIpAddrTable, PULONG pdwSize, BOOL bOrder);
VX_EXPORT DWORD WINAPI GetIpNetTable(PMIB_IPNETTABLE IpNetTable, PULONG SizePointer, BOOL Order);
// Unlike the calls above, this one allocates the table itself, and the caller gives it back
// through FreeMibTable.
VX_EXPORT DWORD WINAPI GetIpNetTable2(ADDRESS_FAMILY Family, PMIB_IPNET_TABLE2* Table);
VX_EXPORT void WINAPI FreeMibTable(PVOID Memory);
// The next change of the IPv4 address table (an address added or removed, a
// link with addresses going down or up). Both arguments null: waits for it.
// Otherwise ERROR_IO_PENDING, and the change sets the request's event once.
VX_EXPORT DWORD WINAPI NotifyAddrChange(PHANDLE Handle, LPOVERLAPPED overlapped);
// Takes the same OVERLAPPED that was passed to NotifyAddrChange, which identifies the request to
// cancel.
VX_EXPORT BOOL WINAPI CancelIPChangeNotify(LPOVERLAPPED notifyOverlapped);
VX_END_C
