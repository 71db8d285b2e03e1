// Tells an IPv6 address text from every other text (least form: the text
// must consist of hexadecimal digits, ":" and "." only, hold at most eight
// ":" and parse as an IPv6 address, an embedded IPv4 tail allowed).
#include <ws2tcpip.h>

#include <string>

#include "address_check.h"

int ValidateIpAddress(const WCHAR* text) {
  if (!text || !*text) return 0;
  std::string narrow;
  int colons = 0;
  for (const WCHAR* c = text; *c; ++c) {
    bool hex = (*c >= u'0' && *c <= u'9') || (*c >= u'a' && *c <= u'f') || (*c >= u'A' && *c <= u'F');
    if (!hex && *c != u':' && *c != u'.') return 0;
    if (*c == u':' && ++colons > 8) return 0;
    narrow.push_back(static_cast<char>(*c));
  }
  unsigned char address[16];
  return colons > 0 && inet_pton(AF_INET6, narrow.c_str(), address) == 1 ? 1 : 0;
}
