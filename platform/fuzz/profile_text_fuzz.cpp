// Fuzz target of the initialisation-file reader (GetPrivateProfileStringW, INF
// files among its files): the input names a section, a key and a default,
// and the rest is the file. Every query (a value, a section's key list, the
// section list) is asked with a buffer that holds the whole answer and again
// with the sizes at which it changes shape; each answer keeps the documented
// sizes and terminators and is a prefix of the whole one.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

namespace {

constexpr const WCHAR* kFile = u"C:\\fuzz\\profile.inf";

void CheckQuery(const WCHAR* section, const WCHAR* key, const WCHAR* fallback, DWORD whole, DWORD cut) {
  const bool list = !section || !key;
  std::vector<WCHAR> full(whole, u'\x7777');
  const DWORD n = GetPrivateProfileStringW(section, key, fallback, full.data(), whole, kFile);
  vxfuzz::Check(n + 2 <= whole, "a buffer larger than the file is reported as too small");
  vxfuzz::Check(full[n] == 0, "the answer is not terminated");
  if (list) vxfuzz::Check(n == 0 || full[n - 1] == 0, "a list does not end in an empty name");
  // The sizes where the answer changes shape: none, only the terminator(s),
  // one character, one short of the whole answer and just enough for it, and
  // one cut inside it that the input picks (a list cut inside a name or at
  // its end).
  std::vector<DWORD> sizes{0, 1, 2, n, n + 1};
  if (n > 3) sizes.push_back(3 + cut % (n - 3));
  for (DWORD size : sizes) {
    if (size >= whole) continue;
    // Exactly the size asked for, so that any write past it is caught.
    std::vector<WCHAR> buffer(size ? size : 1, u'\x7777');
    const DWORD got = GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, kFile);
    if (size == 0) {
      vxfuzz::Check(got == 0 && buffer[0] == u'\x7777', "a buffer of no characters is written or counted");
      continue;
    }
    if (n + 1 <= size) {
      vxfuzz::Check(got == n && std::equal(full.begin(), full.begin() + n + 1, buffer.begin()),
                    "an answer that fits differs from the whole answer");
      continue;
    }
    if (!list || size == 1) {
      vxfuzz::Check(got == size - 1 && buffer[size - 1] == 0, "a cut value is not size - 1 with a terminator");
      vxfuzz::Check(std::equal(buffer.begin(), buffer.begin() + got, full.begin()), "a cut value is not a prefix");
    } else {
      vxfuzz::Check(got == size - 2 && buffer[size - 2] == 0 && buffer[size - 1] == 0,
                    "a cut list is not size - 2 with two terminators");
      vxfuzz::Check(std::equal(buffer.begin(), buffer.begin() + got, full.begin()), "a cut list is not a prefix");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::Input in(data, size);
  const std::u16string section = in.Name(16), key = in.Name(16), fallback = in.Name(16);
  const std::vector<uint8_t> file = in.Rest();
  vxfuzz::WriteMachineFile(kFile, file.data(), file.size());
  // Every answer fits in the file's length in characters plus the default.
  const DWORD whole = static_cast<DWORD>(file.size() + fallback.size() + 4);
  // The cut inside each answer follows from the file, so that the fuzzer
  // moves it as it changes the file.
  DWORD cut = 0;
  for (uint8_t b : file) cut = cut * 31 + b;
  CheckQuery(section.c_str(), key.c_str(), fallback.c_str(), whole, cut);
  CheckQuery(section.c_str(), nullptr, nullptr, whole, cut >> 8);
  CheckQuery(nullptr, nullptr, nullptr, whole, cut >> 16);
  // The reader keeps the parse of the last text it read: the same small text
  // read last in every input leaves it as each input found it, so that the
  // memory an input takes is the memory it gives back and libFuzzer's leak
  // check is not set off by the kept parse. It is UTF-8 with its mark, so
  // that it leaves the ANSI code page to be first met in an input.
  static const uint8_t kLast[] = "\xEF\xBB\xBF[s]\r\nk=v\r\n";
  vxfuzz::WriteMachineFile(kFile, kLast, sizeof(kLast) - 1);
  WCHAR value[4];
  GetPrivateProfileStringW(u"s", u"k", u"", value, 4, kFile);
  return 0;
}
