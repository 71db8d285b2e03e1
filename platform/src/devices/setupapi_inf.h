// A reader of INF files: sections of lines, each a key (may be empty) and
// comma-separated fields, with %strings% of the [Strings] sections put in.
#pragma once

#include <win/base.h>

#include <map>
#include <string>
#include <vector>

namespace plat {

struct InfLine {
  std::u16string key;                  // empty for a line without "="
  std::vector<std::u16string> fields;  // unquoted, strings substituted
};

class InfFile {
 public:
  // Parses UTF-16 (with a byte-order mark) or UTF-8/ANSI text.
  static InfFile Parse(const std::string& bytes);
  // The lines of a section (name without regard to case); none when missing.
  const std::vector<InfLine>& Section(const std::u16string& name) const;
  bool HasSection(const std::u16string& name) const;
  // The first field of the key's line in the section, empty when missing.
  std::u16string Value(const std::u16string& section, const std::u16string& key) const;

 private:
  std::map<std::u16string, std::vector<InfLine>> sections_;  // keyed by upper-cased name
};

}  // namespace plat
