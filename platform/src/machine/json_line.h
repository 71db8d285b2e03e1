// One-line JSON records of the machine's shared files (the journal, the
// message-box script): flat objects of strings and whole numbers. Internal.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace plat {

// `text` as a JSON string literal, quotes included. Bytes from 0x80 on pass
// unchanged, so UTF-8 stays readable.
std::string JsonQuote(std::string_view text);

// The members of one flat object line; numbers are given as their digits.
// False when the line is not such an object.
bool ParseJsonLine(std::string_view line, std::map<std::string, std::string>* members);

// Appends `line` and a line feed to the file at `path` in one write under an
// exclusive lock, so that lines of several processes never interleave.
bool AppendLineLocked(const std::string& path, const std::string& line);

}  // namespace plat
