// The line structure of initialisation files: lines ended by LF (a CR
// before it is a blank), blank lines and lines beginning with ';' skipped,
// "[name]" opening a section.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace plat {

// `s` without its leading and trailing spaces, tabs and CRs.
std::u16string TrimBlanks(std::u16string_view s);

// Calls `section` with the trimmed name of each "[name]" line (a missing
// "]" ends the name at the line's end) and `line` with each other line that
// is neither blank nor a comment, trimmed.
void ForEachSectionLine(std::u16string_view text,
                        const std::function<void(const std::u16string&)>& section,
                        const std::function<void(const std::u16string&)>& line);

}  // namespace plat
