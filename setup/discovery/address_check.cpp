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

namespace {

bool IsDecimalDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

bool IsHexDigit(WCHAR c) { return IsDecimalDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

bool IsLetterOrDigit(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || IsDecimalDigit(c); }

// A part a resolver reads as a number: decimal digits (octal with a leading
// zero), or "0x" with hexadecimal digits, none at all included.
bool IsNumberLabel(const WCHAR* label, size_t size) {
  const bool hex = size >= 2 && label[0] == u'0' && (label[1] == u'x' || label[1] == u'X');
  for (size_t i = hex ? 2 : 0; i < size; ++i)
    if (!(hex ? IsHexDigit(label[i]) : IsDecimalDigit(label[i]))) return false;
  return true;
}

// The names the system keeps for its devices: a host of that name would be
// taken for the device wherever the address is used as a name.
bool IsDeviceName(const WCHAR* label, size_t length) {
  auto upper = [](WCHAR c) { return static_cast<char>(c >= u'a' && c <= u'z' ? c - 32 : c); };
  std::string name;
  for (size_t i = 0; i < length; ++i) name.push_back(upper(label[i]));
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") return true;
  return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) && name[3] >= '1' &&
         name[3] <= '9';
}

}  // namespace

bool IsPrinterAddressText(const WCHAR* text) {
  if (!text || !text[0]) return false;
  if (ValidateIpAddress(text) == 1) return true;
  size_t length = 0;
  while (text[length]) {
    if (++length > kMaxPrinterAddress) return false;
  }
  // Labels of letters, digits and "-", neither first nor last a "-", joined
  // by single dots; the length above keeps each within the 63 of a label.
  bool allNumbers = true;
  size_t labels = 0;
  for (size_t start = 0; start <= length;) {
    size_t end = start;
    while (end < length && text[end] != u'.') ++end;
    const size_t size = end - start;
    if (size == 0) return false;
    if (text[start] == u'-' || text[end - 1] == u'-') return false;
    for (size_t i = start; i < end; ++i)
      if (!IsLetterOrDigit(text[i]) && text[i] != u'-') return false;
    if (!IsNumberLabel(text + start, size)) allNumbers = false;
    ++labels;
    start = end + 1;
  }
  // A text of numbers alone is an IPv4 address or nothing: a resolver reads
  // it as an address, whatever its form, and never looks the name up.
  // "10.1.2" or "300.1.1.1" name no host, and neither do "010.1.1.1" (octal,
  // 8.1.1.1) or "0x0a.1.1.1" and "0x7f000001" (hexadecimal), which the
  // resolver reads as other addresses than they show; only four decimal
  // parts without a leading zero stand for themselves.
  if (allNumbers) {
    if (labels != 4) return false;
    for (size_t start = 0; start < length;) {
      size_t end = start;
      unsigned value = 0;
      while (end < length && text[end] != u'.') {
        if (!IsDecimalDigit(text[end])) return false;
        value = value * 10 + static_cast<unsigned>(text[end++] - u'0');
        if (end - start > 3) return false;
      }
      if (value > 255) return false;
      if (end - start > 1 && text[start] == u'0') return false;
      start = end + 1;
    }
    return true;
  }
  return !(labels == 1 && IsDeviceName(text, length));
}
