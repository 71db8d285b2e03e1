// Translation between Windows paths and the files of the machine root.
// Drives are folders <root>/<letter> (lower case); components match existing
// entries without regard to case; "\" and "/" both separate and repeated
// separators count as one.
#pragma once

#include <win/base.h>

#include <string>
#include <string_view>

namespace plat {

// Makes a Windows path absolute against the process's current directory
// (a drive-relative or rooted path takes the current drive). Returns false
// with ERROR_INVALID_NAME / ERROR_BAD_NETPATH for paths it cannot place.
bool FullWindowsPath(std::u16string_view path, std::u16string* full, DWORD* error);

// The Linux path of a Windows path. Existing components are matched without
// regard to case; missing ones keep the case given. False with
// ERROR_INVALID_NAME, ERROR_BAD_NETPATH or ERROR_PATH_NOT_FOUND.
bool ToLinuxPath(std::u16string_view path, std::string* linuxPath, DWORD* error);

// The Windows path of a file inside the machine root ("" when outside).
std::u16string ToWindowsPath(const std::string& linuxPath);

}  // namespace plat
