// FormatMessageW over a message text of the caller's (FORMAT_MESSAGE_FROM_STRING):
// insert sequences with their printf specifications, the escapes, and the
// caller's or an allocated output buffer.
#include <win/memory.h>

#include <algorithm>
#include <string>
#include <vector>

#include "text_internal.h"

namespace plat::text {
namespace {

// What an insert's specification reads from the arguments.
enum class ArgKind { Int32, Int64, Pointer };

// "%1!d!" gives number 1, specification "d" and kind Int32; a plain "%1" gets the specification
// "s" and a pointer.
struct Insert {
  int number = 0;            // 1..99
  std::u16string spec;       // the printf specification without the '%'
  ArgKind kind = ArgKind::Pointer;
};

// Reads the specification between the exclamation marks; false for one the
// formatter cannot take here (floating point, '*' widths, no conversion).
bool ParseSpec(const std::u16string& spec, ArgKind* kind) {
  // A '*' would make the engine take an extra argument, which FormatInsert does not pass.
  if (spec.empty() || spec.find(u'*') != std::u16string::npos) return false;
  char16_t conv = spec.back();
  std::u16string size = spec.substr(0, spec.size() - 1);
  size_t i = 0;
  // Strips flags, width and precision so that only the size prefix is compared: "08I64x" without
  // its letter and "08" leaves "I64", which reads 64 bits.
  while (i < size.size() && (size[i] == u'-' || size[i] == u'+' || size[i] == u' ' || size[i] == u'#' ||
                             size[i] == u'0' || size[i] == u'.' || (size[i] >= u'1' && size[i] <= u'9')))
    ++i;
  size = size.substr(i);
  switch (conv) {
    case u's': case u'S': case u'p': *kind = ArgKind::Pointer; return true;
    case u'd': case u'i': case u'u': case u'x': case u'X': case u'o': case u'c': case u'C':
      if (size == u"ll" || size == u"I64") *kind = ArgKind::Int64;
      else if (size == u"I" || size == u"z" || size == u"t") *kind = ArgKind::Pointer;
      else *kind = ArgKind::Int32;
      return true;
    default: return false;
  }
}

// One insert formatted by the layer's printf engine.
std::u16string FormatOne(const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  // The first pass only measures, the second fills a string of that size; FormatV adds no
  // terminator, so none is allowed for.
  size_t n = FormatV(nullptr, 0, format, ap);
  va_end(ap);
  std::u16string out(n, u'\0');
  va_start(ap, format);
  FormatV(out.data(), n, format, ap);
  va_end(ap);
  return out;
}

// Text pieces and the inserts between them.
struct Parsed {
  std::vector<std::u16string> text;  // text[i] comes before inserts[i]; one more than inserts
  std::vector<Insert> inserts;
};

// Splits the message into literal pieces and inserts; "a%1b" gives the pieces "a" and "b" around
// one insert. False means an unclosed '!' or a specification that ParseSpec refuses, and `out` may
// then be partly filled.
bool Parse(const WCHAR* s, bool ignoreInserts, Parsed* out) {
  std::u16string cur;
  for (size_t i = 0; s[i];) {
    WCHAR c = s[i];
    if (c != u'%') {
      cur += c;
      ++i;
      continue;
    }
    WCHAR e = s[i + 1];
    if (e == 0) {  // a lone '%' at the end is kept
      cur += c;
      ++i;
      continue;
    }
    if (e >= u'1' && e <= u'9') {
      // At most two digits are read, so "%123" is insert 12 followed by the text "3".
      size_t j = i + 1;
      int number = 0;
      while (s[j] >= u'0' && s[j] <= u'9' && j < i + 3) number = number * 10 + (s[j++] - u'0');
      std::u16string spec = u"s";
      if (s[j] == u'!') {
        size_t end = j + 1;
        while (s[end] && s[end] != u'!') ++end;
        if (!s[end]) return false;
        spec.assign(s + j + 1, s + end);
        j = end + 1;
      }
      // With inserts ignored, the whole sequence stays in the text, specification included and
      // unchecked; the escapes below are still replaced.
      if (ignoreInserts) {
        cur.append(s + i, s + j);
      } else {
        Insert ins;
        ins.number = number;
        ins.spec = spec;
        if (!ParseSpec(spec, &ins.kind)) return false;
        out->text.push_back(std::move(cur));
        cur.clear();
        out->inserts.push_back(std::move(ins));
      }
      i = j;
      continue;
    }
    i += 2;
    switch (e) {
      // "%0" ends the message; whatever follows it is dropped.
      case u'0': out->text.push_back(std::move(cur)); return true;
      case u'n': cur += u"\r\n"; break;
      case u'r': cur += u'\r'; break;
      case u't': cur += u'\t'; break;
      default: cur += e; break;  // "%%", "%.", "%!", "% " and others give the character
    }
  }
  out->text.push_back(std::move(cur));
  return true;
}

// The value of each insert number: an array is indexed; a va_list is read
// in order, every number up to the highest as its first insert's kind says.
struct ArgValue {
  ArgKind kind = ArgKind::Pointer;
  uint64_t value = 0;
};

std::vector<ArgValue> ReadArguments(const Parsed& p, bool isArray, va_list* args) {
  int highest = 0;
  for (const Insert& ins : p.inserts) highest = std::max(highest, ins.number);
  // Index 0 stays unused, so an insert number can index directly.
  std::vector<ArgValue> values(static_cast<size_t>(highest) + 1);
  std::vector<bool> kindSet(values.size(), false);
  // The first insert with a number settles its kind; numbers that no insert uses keep the default,
  // Pointer.
  for (const Insert& ins : p.inserts)
    if (!kindSet[static_cast<size_t>(ins.number)]) {
      values[static_cast<size_t>(ins.number)].kind = ins.kind;
      kindSet[static_cast<size_t>(ins.number)] = true;
    }
  if (isArray) {
    // Here `args` is really the address of an array of pointer-sized values, which must reach at
    // least to the highest number.
    const DWORD_PTR* array = reinterpret_cast<const DWORD_PTR*>(args);
    for (int n = 1; n <= highest; ++n) values[static_cast<size_t>(n)].value = array[n - 1];
    return values;
  }
  // A va_list cannot skip, so numbers missing from the message are read as pointers: "%1 %3"
  // consumes the second argument too. The reads go through the pointer, so the caller's own list
  // moves on.
  for (int n = 1; n <= highest; ++n) {
    ArgValue& v = values[static_cast<size_t>(n)];
    switch (v.kind) {
      case ArgKind::Int32: v.value = static_cast<uint32_t>(va_arg(*args, int)); break;
      case ArgKind::Int64: v.value = static_cast<uint64_t>(va_arg(*args, long long)); break;
      case ArgKind::Pointer: v.value = reinterpret_cast<uintptr_t>(va_arg(*args, void*)); break;
    }
  }
  return values;
}

// Turns the stored value back into the type passed to the engine. Int32 keeps the low 32 bits, so
// 0xFFFFFFFF with "d" prints -1.
std::u16string FormatInsert(const Insert& ins, const ArgValue& v) {
  std::u16string format = u"%" + ins.spec;
  switch (ins.kind) {
    case ArgKind::Int32: return FormatOne(format.c_str(), static_cast<int>(static_cast<uint32_t>(v.value)));
    case ArgKind::Int64: return FormatOne(format.c_str(), static_cast<long long>(v.value));
    case ArgKind::Pointer: return FormatOne(format.c_str(), reinterpret_cast<void*>(static_cast<uintptr_t>(v.value)));
  }
  return {};
}

}  // namespace
}  // namespace plat::text

VX_EXTERN_C DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD, DWORD, LPWSTR lpBuffer,
                                        DWORD nSize, va_list* Arguments) {
  using namespace plat::text;
  if (!(dwFlags & FORMAT_MESSAGE_FROM_STRING) || !lpSource || !lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool ignore = (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
  Parsed parsed;
  // Arguments may be null as long as the parsed message holds no inserts, which is also so when
  // they are ignored.
  if (!Parse(static_cast<const WCHAR*>(lpSource), ignore, &parsed) || (!parsed.inserts.empty() && !Arguments)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string out;
  if (parsed.inserts.empty()) {
    out = parsed.text.front();
  } else {
    std::vector<ArgValue> values = ReadArguments(parsed, (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0, Arguments);
    for (size_t i = 0; i < parsed.inserts.size(); ++i) {
      out += parsed.text[i];
      out += FormatInsert(parsed.inserts[i], values[static_cast<size_t>(parsed.inserts[i].number)]);
    }
    out += parsed.text[parsed.inserts.size()];
  }
  DWORD length = static_cast<DWORD>(out.size());
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // nSize is a minimum here: a text of 5 units with nSize 100 gets a block of 100 units.
    // lpBuffer is then the address of a pointer that receives the block, and the caller frees it
    // with LocalFree.
    size_t chars = std::max<size_t>(out.size() + 1, nSize);
    auto* block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, chars * sizeof(WCHAR)));
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::copy(out.begin(), out.end(), block);
    block[out.size()] = 0;
    *reinterpret_cast<LPWSTR*>(lpBuffer) = block;
    return length;
  }
  // The terminator needs room too: a text of 5 units takes an nSize of 6. Nothing is written when
  // it does not fit.
  if (out.size() + 1 > nSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(out.begin(), out.end(), lpBuffer);
  lpBuffer[out.size()] = 0;
  return length;
}
