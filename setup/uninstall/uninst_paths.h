// The paths the removal builds from configuration texts: the package's
// folder below a base folder, registry key names, copy-list targets. Every
// builder refuses (false, nothing written) rather than cut a path or let a
// text climb out of its base, so an odd configuration value skips its step
// and never names another program's or user's folder.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

// The longest path a removal step works on.
inline constexpr size_t kRemovalPathChars = 1023;

// Collapses repeated backslashes, drops a trailing one and resolves "." and
// ".." parts. False when ".." would climb above the path's first part or the
// path is empty.
bool NormaliseRemovalPath(std::u16string_view path, std::u16string* out);
// True when `path` lies strictly below `base` once both are normalised
// (letter case ignored).
bool IsStrictlyBelow(std::u16string_view path, std::u16string_view base);

// `left` and `right` with exactly one backslash between them, whatever
// backslashes each brings at that end.
std::u16string JoinOne(std::u16string_view left, std::u16string_view right);

// The folder texts as one relative path "\A\B": each text loses its leading
// and trailing backslashes and is split at inner ones. False when there is no
// text, or a part is empty, "." or "..", or holds ':', '/', '*' or '?'.
bool RelativeFolderOf(const std::vector<std::u16string>& texts, std::u16string* out);
// A single key or folder name from one text: its backslashes dropped at both
// ends; false for the same parts RelativeFolderOf refuses or an inner backslash.
bool SingleNameOf(std::u16string_view text, std::u16string* out);

// The package's CreateFolder/Folder/Dir texts, in order.
std::vector<std::u16string> InstallFolderTexts();
// RelativeFolderOf the install folder texts.
bool InstallFolderRelative(std::u16string* out);
// SingleNameOf the first install folder text.
bool FirstInstallFolderName(std::u16string* out);

// base + relative (one separator), when the result fits kRemovalPathChars
// and lies strictly below the base.
bool FolderBelow(std::u16string_view base, std::u16string_view relative, std::u16string* out);
