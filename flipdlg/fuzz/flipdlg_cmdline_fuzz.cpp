// Fuzz target of the manual-duplex prompt's command line: the driver's name,
// which names the key of the prompt's language under HKLM\SOFTWARE. The
// input gives one value of the driver's key "SOFTWARE\VX ZX5531B7" (its
// name, type and bytes; a "Language" text chooses the language) and then
// the command line. The key path is "SOFTWARE\<line>" cut to its buffer; the
// language from that key is one of the prompt's, with a DLL name.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "flipdlg.h"
#include "fuzz_support.h"

namespace {

constexpr WCHAR kDriverKey[] = u"SOFTWARE\\VX ZX5531B7";

// The driver's key with the one value the input gives. The key is made once
// and stays open; each input takes away the value the one before it set, so
// that the key holds only the input's own value.
void SetDriverKey(vxfuzz::Input& in) {
  static HKEY key = [] {
    HKEY made = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDriverKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr) !=
        ERROR_SUCCESS)
      vxfuzz::Fail("the driver's key cannot be made");
    return made;
  }();
  static std::u16string previous;
  RegDeleteValueW(key, previous.c_str());
  const uint8_t head = in.Byte();
  static const DWORD kTypes[] = {REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_NONE};
  const DWORD type = kTypes[(head >> 2) % 6];
  const std::u16string name = (head & 3) == 0 ? u"Language" : (head & 3) == 1 ? u"language" : in.Name(16);
  size_t n = in.U16() % 20000;
  if (n > in.Remaining()) n = in.Remaining();
  std::vector<BYTE> bytes;
  for (size_t i = 0; i < n; ++i) bytes.push_back(in.Byte());
  RegSetValueExW(key, name.c_str(), 0, type, bytes.empty() ? nullptr : bytes.data(), static_cast<DWORD>(bytes.size()));
  // A name ends at its first 0, as the registry keeps it.
  previous = name.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::MachineRoot();
  vxfuzz::Input in(data, size);
  SetDriverKey(in);
  const std::u16string line = in.RestText();

  WCHAR key[kPromptKeyChars + 1];
  for (WCHAR& c : key) c = u'\x7777';
  PromptKeyPath(line.c_str(), key);
  const std::u16string expected = (u"SOFTWARE\\" + line).substr(0, kPromptKeyChars);
  vxfuzz::Check(std::u16string(key, std::char_traits<char16_t>::length(key)) == expected,
                "the key path is not \"SOFTWARE\\<line>\" cut to its buffer");

  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) opened = nullptr;
  const int index = GetPromptLanguageIndex(opened);
  vxfuzz::Check(index >= 0 && index < kPromptLanguages, "the key chooses no language of the prompt");

  WCHAR dll[260];
  for (WCHAR& c : dll) c = u'\x7777';
  const int chosen = GetPromptLanguageDll(dll, 260, key);
  vxfuzz::Check(chosen >= 0 && chosen < kPromptLanguages, "the prompt's language is none of its languages");
  vxfuzz::Check(std::char_traits<char16_t>::find(dll, 260, 0) && dll[0], "no language DLL name");
  return 0;
}
