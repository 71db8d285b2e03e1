// Helpers of the spooler tests: files of the machine, enumerations with the
// size query (and its one-byte-short retry), handles with chosen access.
#pragma once

#include <gtest/gtest.h>
#include <plat/machine.h>
#include <plat/spooler.h>
#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

namespace spool_test {

inline std::u16string S(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }

// Writes a file of the machine, making its folders.
inline void Touch(const std::u16string& path, const std::string& content = "MZ") {
  for (size_t at = path.find(u'\\', 3); at != std::u16string::npos; at = path.find(u'\\', at + 1))
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(f);
}

inline bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Runs a size query, checks that one byte short is refused, then fills.
// `call(buffer, size, &needed, &returned)`.
template <class Call>
std::vector<BYTE> Sized(Call call, DWORD* returned) {
  DWORD needed = 0;
  *returned = 0;
  if (call(nullptr, 0, &needed, returned)) return {};
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buffer(needed);
  DWORD again = 0;
  EXPECT_FALSE(call(buffer.data(), needed - 1, &again, returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(again, needed);
  EXPECT_TRUE(call(buffer.data(), needed, &again, returned));
  return buffer;
}

inline HANDLE Open(const std::u16string& name, DWORD access = 0) {
  HANDLE h = nullptr;
  std::u16string n = name;
  PRINTER_DEFAULTSW d{nullptr, nullptr, access};
  if (!OpenPrinterW(n.data(), &h, access ? &d : nullptr)) return nullptr;
  return h;
}

inline void NotAdministrator() { plat::SetMachineSetting("UserIsAdmin", "0"); }

inline std::vector<std::string> Journal() {
  std::vector<std::string> out;
  for (const auto& e : plat::JournalEntries("spooler")) out.push_back(e.text);
  return out;
}

}  // namespace spool_test
