// IPv6 address texts told from everything else by the address patterns: the
// full and compressed forms, and the forms that end in an IPv4 address.
#include "address_check.h"

#include <regex>
#include <string>

namespace {

// One octet of a dotted IPv4 address, and the address.
const std::string kOctet = "(([0-1]?\\d{1,2})|(2[0-4]\\d)|(25[0-5]))";
const std::string kIpv4 = "(" + kOctet + "(\\." + kOctet + "){3})";
// One group of up to four hexadecimal digits.
const std::string kGroup = "([0-9a-fA-F]{1,4})";
// Eight groups, or "::" with up to seven groups before or after it.
const std::string kP1 = "((" + kGroup + "(:" + kGroup + "){7})|(:(:" + kGroup + "){1,6})|((" + kGroup + ":){1,7}:))";
// Groups on both sides of "::".
const std::string kP2 = "((" + kGroup + ":){1,6}(:" + kGroup + "){1,6})";
// Six groups, or "::" and up to five groups, then an IPv4 tail.
const std::string kP3 = "((" + kGroup + "(:" + kGroup + "){5})|(:(:" + kGroup + "){0,5}))(:" + kIpv4 + ")";
// Groups on both sides of "::", then an IPv4 tail.
const std::string kP4 = "((" + kGroup + ":){1,6}(:" + kGroup + "){0,5})(:" + kIpv4 + ")";

// The longest text any pattern can match whole: six groups of four digits
// and a dotted address of fifteen characters. Longer texts are refused before
// the patterns run, which keeps their backtracking short.
constexpr size_t kLongestAddress = 45;

struct Patterns {
  std::regex p1{kP1}, p2{kP2}, p3{kP3}, p4{kP4};
};

const Patterns& AddressPatterns() {
  static const Patterns* patterns = new Patterns;
  return *patterns;
}

}  // namespace

int ValidateIpAddress(const WCHAR* text) {
  if (!text || !text[0]) return 0;
  std::string narrow;
  int colons = 0;
  for (const WCHAR* p = text; *p; ++p) {
    WCHAR c = *p;
    bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (!hex && c != u':' && c != u'.') return 0;
    if (c == u':') ++colons;
    narrow.push_back(static_cast<char>(c));
    if (narrow.size() > kLongestAddress) return 0;
  }
  if (colons > 8) return 0;
  // Each pattern must match the whole text: a text that only holds an
  // address ("1::2::3") is not one.
  const Patterns& p = AddressPatterns();
  if (std::regex_match(narrow, p.p1)) return 1;
  if (colons > 7) return 0;
  if (std::regex_match(narrow, p.p2)) return 1;
  // Seven colons with an IPv4 tail are "::" and five groups, which the
  // first tail pattern decides; the second would take nine groups there.
  if (std::regex_match(narrow, p.p3)) return 1;
  if (colons > 6) return 0;
  if (std::regex_match(narrow, p.p4)) return 1;
  return 0;
}

bool IsPrinterAddressText(const WCHAR* text) {
  if (!text || !text[0]) return false;
  if (ValidateIpAddress(text) == 1) return true;
  for (const WCHAR* p = text; *p; ++p) {
    WCHAR c = *p;
    bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (!letter && !(c >= u'0' && c <= u'9') && c != u'-' && c != u'.') return false;
  }
  return true;
}
