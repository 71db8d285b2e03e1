// The network search's wire formats and the pieces that read them: the SLP
// attribute request and its reply fields, the SNMP probes and the reply
// tests, the PC's IPv4 addresses, the IPv6 text form, the hardware-address
// lookup through the neighbour tables, and the search's settings.
//
// The one-click page's search (net_search_slp.cpp, net_search_snmp.cpp) and
// the searches after a wireless configuration send the same bytes and use
// the same tests.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <cstddef>
#include <regex>
#include <string>

#include "net_probe_bytes.h"
#include "printer_records.h"

// ---- Settings ---------------------------------------------------------------------------
// What marks the package's own printers on the network, and the community
// they answer. Process-wide; the defaults are the package's values.
struct NetSearchSettings {
  NetSearchSettings();
  char community[7] = {};                        // exactly six characters; never traced
  char macPrefixes[2][7] = {"02A0C6", "02A0C7"};  // six hexadecimal digits each
  BYTE enterprisePrefix[9] = {};
};
NetSearchSettings GetNetSearchSettings();
void SetNetSearchSettings(const NetSearchSettings& settings);

// ---- SLP --------------------------------------------------------------------------------
constexpr USHORT kSlpPort = 427;
constexpr size_t kSlpAttrRequestSize = 56;
constexpr USHORT kSlpXid = 0x31CC;
// The SLPv2 attribute request for "service:printer:raw-tcp" in scope "DEFAULT".
inline const BYTE* const SlpAttrRequest = kSlpAttrRequest.data();
static_assert(kSlpAttrRequest.size() == kSlpAttrRequestSize);

// True when the datagram is an SLPv2 attribute reply (function 7) to our
// request (XID 0x31CC) without error.
bool IsSlpAttrReply(const BYTE* bytes, size_t length);

// The reply fields, compiled once: the first capture group of each is the value.
enum SlpField { kSlpModel, kSlpPrinterName, kSlpIpAddress, kSlpMacAddress };
const std::regex& SlpFieldPattern(SlpField field);
constexpr size_t kCaptureSize = 260;
// True and the first capture group (cut to 259 bytes, terminated) when the
// pattern matches somewhere in the bytes.
bool RegexFirstCapture(const BYTE* bytes, size_t length, const std::regex& pattern, char (&out)[kCaptureSize]);
// Fills the model, host name and MAC text from the reply (texts of the
// system code page, each cut at its field) and sets seen. The address is the
// caller's. Returns 1.
int ParseSlpAttributes(NetPrintInfo& record, const BYTE* bytes, size_t length);

// True when the MAC text begins with one of the configured prefixes written
// all in lowercase or all in uppercase.
bool IsMakerMac(const WCHAR* macText);

// ---- Addresses --------------------------------------------------------------------------
constexpr int kMaxLocalIPv4 = 8;
// The PC's IPv4 addresses as dotted texts (loopback left out), at most 8.
int ListLocalIPv4(char (&slots)[kMaxLocalIPv4][16]);
// Eight lowercase groups, the longest run of zero groups (the first of
// equal runs) written "::".
void FormatIpv6Text(const IN6_ADDR& address, WCHAR* out, size_t width);
std::string Ipv4Text(const IN_ADDR& address);

// ---- Neighbour tables -------------------------------------------------------------------
// Binds the IP helper library's neighbour-table readers from the system
// folder (each may be missing); once, until UnbindNeighbourTableReaders.
void BindNeighbourTableReaders();
void UnbindNeighbourTableReaders();
// The hardware address of `address` (IPv4 dotted or IPv6 text, AF_INET or
// AF_INET6) from the neighbour table as uppercase hex digits; false when the
// table has no row for it or no reader is bound.
bool LookupMacText(int family, const WCHAR* address, WCHAR* out, size_t width);

// ---- SNMP -------------------------------------------------------------------------------
constexpr USHORT kSnmpPort = 161;
constexpr size_t kSnmpProbeSize = 40;
// The system-group objects asked (kSysDescr, kSysObjectId, kSysName).
using SnmpObject = uint8_t;
// The SNMPv1 GetRequest of 1.3.6.1.2.1.1.<object>.0 with the configured community.
void BuildSnmpProbe(BYTE (&probe)[kSnmpProbeSize], SnmpObject object);
// The sysObjectID.0 answer of a package printer in the form with two-byte lengths.
bool IsSnmpSysObjectReply(const BYTE* bytes, size_t length);
// A sysObjectID.0 answer in the form with one-byte lengths, whatever its value.
bool IsSnmpShortSysObjectReply(const BYTE* bytes, size_t length);
// True when the datagram is an SNMP message of the configured community;
// `value`/`valueLength` then give the first variable binding's value bytes
// (null when the message has none).
bool SnmpReplyValue(const BYTE* bytes, size_t length, const BYTE** value, size_t* valueLength);
// The text of a sysDescr.0 answer: the value (up to its first NUL) in the
// ANSI code page; empty when the datagram holds none.
std::u16string SnmpDescrText(const BYTE* bytes, size_t length);

// Each receive phase ends after this much machine-clock time, however busy
// the network is.
constexpr ULONGLONG kReceivePhaseLimitMs = 30000;

// A wide text of the system code page for a trace line.
std::string TraceText(const WCHAR* text);
