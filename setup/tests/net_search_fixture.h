// Replies of the package's network printers as the search tests send them:
// SLP attribute replies and SNMP GetResponses in both length forms.
#pragma once

#include <cstdint>
#include <string>

namespace nstest {

// An SLPv2 attribute reply carrying `attrs`, padded with a trailing
// attribute to `minLength` bytes when it is shorter.
inline std::string SlpReply(const std::string& attrs, size_t minLength = 0, uint16_t xid = 0x31CC, int function = 7,
                            int error = 0) {
  std::string list = attrs;
  auto build = [&](const std::string& l) {
    std::string body = std::string("\x00\x02", 2) + "en";
    body += static_cast<char>(error >> 8);
    body += static_cast<char>(error & 0xFF);
    body += static_cast<char>(l.size() >> 8);
    body += static_cast<char>(l.size() & 0xFF);
    body += l;
    body += '\0';  // no authentication blocks
    size_t total = 10 + body.size();
    std::string h;
    h += '\x02';
    h += static_cast<char>(function);
    h += static_cast<char>(total >> 16);
    h += static_cast<char>((total >> 8) & 0xFF);
    h += static_cast<char>(total & 0xFF);
    h += std::string(5, '\0');
    h += static_cast<char>(xid >> 8);
    h += static_cast<char>(xid & 0xFF);
    return h + body;
  };
  std::string r = build(list);
  if (r.size() < minLength) {
    std::string pad = ",(x-pad=";
    size_t need = minLength - r.size();
    pad += std::string(need > pad.size() + 1 ? need - pad.size() - 1 : 0, 'p') + ")";
    r = build(list + pad);
    while (r.size() > minLength && r.size() - minLength <= 8 && pad.size() > 10) {
      pad.erase(8, 1);
      r = build(list + pad);
    }
  }
  return r;
}

inline std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// BER length: one byte, or 82 and two bytes.
inline std::string Len(size_t n, bool longForm) {
  if (!longForm) return std::string(1, static_cast<char>(n));
  return std::string("\x82", 1) + static_cast<char>(n >> 8) + static_cast<char>(n & 0xFF);
}

// A GetResponse for 1.3.6.1.2.1.1.<object>.0 whose value is the TLV `value`.
inline std::string SnmpResponse(char object, const std::string& value, bool longForm,
                                const std::string& community = "rdcomm") {
  std::string vb = std::string("\x06\x08\x2b\x06\x01\x02\x01\x01", 8) + object + '\0' + value;
  std::string vbs = "\x30" + Len(vb.size(), longForm) + vb;
  std::string list = "\x30" + Len(vbs.size(), longForm) + vbs;
  std::string pdu = std::string("\x02\x01\x00\x02\x01\x00\x02\x01\x00", 9) + list;
  pdu = "\xa2" + Len(pdu.size(), longForm) + pdu;
  std::string msg = std::string("\x02\x01\x00", 3) + "\x04" + static_cast<char>(community.size()) + community + pdu;
  return "\x30" + Len(msg.size(), longForm) + msg;
}

inline std::string OctetString(const std::string& text) { return "\x04" + std::string(1, static_cast<char>(text.size())) + text; }

// sysObjectID value: 1.3.6.1.4.1.<enterprise-bytes>.1.1
inline std::string ObjectId(const std::string& enterprise) {
  std::string content = std::string("\x2b\x06\x01\x04\x01", 5) + enterprise + "\x01\x01";
  return "\x06" + std::string(1, static_cast<char>(content.size())) + content;
}
// The enterprise number of the package's printers: the configured prefix
// without its arc 1.3.6.1.4.1 and without the ".1" after the number.
inline const std::string kOurEnterprise =
    std::string(reinterpret_cast<const char*>(kSnmpEnterprisePrefix.data()) + 5, kSnmpEnterprisePrefix.size() - 6);

}  // namespace nstest
