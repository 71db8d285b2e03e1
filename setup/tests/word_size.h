// What the installer's build word size changes in the package and on the
// machine, for tests that serve both builds: the architecture folder of the
// package ("x64" or "x32") and the image module named after it.
#pragma once

#include <string>

namespace setup_test {

inline constexpr bool kBuild64 = sizeof(void*) == 8;
inline constexpr const char* kArch = kBuild64 ? "x64" : "x32";
inline constexpr const char16_t* kArch16 = kBuild64 ? u"x64" : u"x32";
// The other build's architecture folder: the package element that this
// build never reads.
inline constexpr const char* kOtherArch = kBuild64 ? "x32" : "x64";
// The spooler's folder word for the drivers and print processors of a
// Windows of the build's own word size ("drivers\x64" or "drivers\W32X86").
inline constexpr const char* kSpoolArch = kBuild64 ? "x64" : "W32X86";
inline constexpr const char16_t* kSpoolArch16 = kBuild64 ? u"x64" : u"W32X86";
// The spooler environment of that Windows' own drivers.
inline constexpr const char* kSpoolEnvironment = kBuild64 ? "Windows x64" : "Windows NT x86";

// A path or text written for the 64-bit build, for this build: every "x64"
// (a package's architecture folder, "Bmprcx64.dll") becomes "x32" in the
// 32-bit build.
template <class Char>
std::basic_string<Char> ForWordSize(std::basic_string<Char> text) {
  if constexpr (!kBuild64) {
    const Char from[] = {'x', '6', '4', 0};
    for (size_t at = text.find(from); at != std::basic_string<Char>::npos; at = text.find(from, at + 3)) {
      text[at + 1] = '3';
      text[at + 2] = '2';
    }
  }
  return text;
}
inline std::string ForWordSize(const char* text) { return ForWordSize(std::string(text)); }
inline std::u16string ForWordSize(const char16_t* text) { return ForWordSize(std::u16string(text)); }

}  // namespace setup_test
