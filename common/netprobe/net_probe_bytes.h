// The request bytes the installer and the wireless tool send to find and
// confirm the package's printers on the network: the SLPv2 attribute request
// for the raw printing service, and the SNMPv1 GetRequests of the system
// group. Header only, shared by both programs.
#pragma once

#include <cstring>

#include <array>
#include <cstddef>
#include <cstdint>

// The SNMP read community of the package's printers (six characters).
inline constexpr char kSnmpReadCommunity[] = "rdcomm";
static_assert(sizeof kSnmpReadCommunity - 1 == 6, "the probes carry a six-byte community");

// The start of the BER content of the sysObjectID value the package's
// printers report: 1.3.6.1.4.1 and the maker's enterprise number.
inline constexpr std::array<uint8_t, 9> kSnmpEnterprisePrefix = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0xE6, 0x2D, 0x01};

// SLPv2 attribute request for "service:printer:raw-tcp" in scope "DEFAULT"
// (numbers big-endian).
inline constexpr std::array<uint8_t, 56> kSlpAttrRequest = {
    0x02,                    // SLP version 2
    0x06,                    // function: attribute request
    0x00, 0x00, 0x38,        // message length 56
    0x20, 0x00,              // flags: request multicast
    0x00, 0x00, 0x00,        // next extension offset: none
    0x31, 0xCC,              // transaction identifier
    0x00, 0x02, 'e', 'n',    // language tag "en"
    0x00, 0x00,              // previous-responder list: empty
    0x00, 0x17,              // URL length 23
    's', 'e', 'r', 'v', 'i', 'c', 'e', ':', 'p', 'r', 'i', 'n', 't', 'e', 'r', ':', 'r', 'a', 'w', '-', 't', 'c', 'p',
    0x00, 0x07,              // scope list length 7
    'D', 'E', 'F', 'A', 'U', 'L', 'T',
    0x00, 0x00,              // tag list: empty (all attributes)
    0x00, 0x00,              // SLP SPI: none
};

// Objects of the system group the probes ask: 1.3.6.1.2.1.1.<n>.0.
inline constexpr uint8_t kSysDescr = 0x01;
inline constexpr uint8_t kSysObjectId = 0x02;
inline constexpr uint8_t kSysName = 0x05;

// A 40-byte SNMPv1 GetRequest of one object of the system group (all lengths
// in one byte).
inline std::array<uint8_t, 40> SnmpProbe(uint8_t object) {
  std::array<uint8_t, 40> p = {
      0x30, 0x26,              // message SEQUENCE, length 38
      0x02, 0x01, 0x00,        // version 0 (SNMPv1)
      0x04, 0x06, 0, 0, 0, 0, 0, 0,  // community, six bytes (filled below)
      0xA0, 0x19,              // GetRequest PDU, length 25
      0x02, 0x01, 0x00,        // request-id 0
      0x02, 0x01, 0x00,        // error-status 0
      0x02, 0x01, 0x00,        // error-index 0
      0x30, 0x0E,              // variable bindings
      0x30, 0x0C,              // one binding
      0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, object, 0x00,  // 1.3.6.1.2.1.1.<object>.0
      0x05, 0x00,              // value NULL
  };
  for (size_t i = 0; i < 6; ++i) p[7 + i] = static_cast<uint8_t>(kSnmpReadCommunity[i]);
  return p;
}

// Whether a datagram answers the sysObjectID probe in the long form: two-byte
// lengths, the read community and the enterprise prefix (9 bytes) in place.
inline bool IsLongSysObjectAnswer(const uint8_t* d, size_t n, const char* community, const uint8_t* prefix) {
  static constexpr uint8_t kOid[] = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x00};
  if (!d || n < 57) return false;
  return d[0] == 0x30 && d[1] == 0x82 && memcmp(d + 9, community, 6) == 0 && d[15] == 0xA2 && d[16] == 0x82 &&
         d[28] == 0x30 && d[29] == 0x82 && d[33] == 0x82 && memcmp(d + 36, kOid, sizeof kOid) == 0 && d[46] == 0x06 &&
         memcmp(d + 48, prefix, kSnmpEnterprisePrefix.size()) == 0;
}

// The short form: one-byte lengths, the community and the object asked for
// in place; the value is not examined.
inline bool IsShortSysObjectAnswer(const uint8_t* d, size_t n, const char* community) {
  static constexpr uint8_t kOid[] = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x00};
  if (!d || n < 38) return false;
  return memcmp(d + 7, community, 6) == 0 && memcmp(d + 28, kOid, sizeof kOid) == 0;
}

// Whether a datagram answers the sysObjectID probe as one of the package's
// printers, in either form, with the default community and prefix.
inline bool IsPackageSysObjectAnswer(const uint8_t* d, size_t n) {
  return IsLongSysObjectAnswer(d, n, kSnmpReadCommunity, kSnmpEnterprisePrefix.data()) ||
         IsShortSysObjectAnswer(d, n, kSnmpReadCommunity);
}

// Values of SLP replies are at most this many characters.
inline constexpr size_t kSlpValueMax = 255;

// The value that follows `key` in a reply: the bytes after the first
// occurrence of the key up to `terminator`, which must lie within the
// datagram and at most kSlpValueMax bytes on. Copied into `out` (`outSize`
// bytes, at least 1) with a NUL; empty when the key or the terminator is
// missing. Returns the value's length.
inline size_t SlpValueAfterKey(const uint8_t* reply, size_t length, const char* key, char terminator, char* out,
                               size_t outSize) {
  out[0] = 0;
  size_t keyLength = 0;
  while (key[keyLength]) ++keyLength;
  if (!keyLength || length < keyLength) return 0;
  for (size_t at = 0; at + keyLength <= length; ++at) {
    bool match = true;
    for (size_t i = 0; i < keyLength && match; ++i) match = reply[at + i] == static_cast<uint8_t>(key[i]);
    if (!match) continue;
    size_t from = at + keyLength;
    for (size_t n = 0; from + n < length && n <= kSlpValueMax; ++n) {
      if (reply[from + n] != static_cast<uint8_t>(terminator)) continue;
      size_t copy = n < outSize - 1 ? n : outSize - 1;
      for (size_t i = 0; i < copy; ++i) out[i] = static_cast<char>(reply[from + i]);
      out[copy] = 0;
      return copy;
    }
    return 0;
  }
  return 0;
}
