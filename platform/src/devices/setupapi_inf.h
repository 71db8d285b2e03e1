// A reader of INF files as Windows reads them: sections of lines, each a
// key (may be empty) and comma-separated fields, with the %strings% of the
// strings section of the system's language put in.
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
  // Parses UTF-16LE or UTF-8 after their byte-order marks, else text in the
  // ANSI code page. Lines end at CR LF, LF or CR; a line's key is the text
  // before its first "=" unless a "," comes first; fields are trimmed
  // outside their quotes and unquoted. The strings come from
  // [Strings.<language>], else [Strings.<primary language>], else
  // [Strings], each cut to 511 characters; a field with them put in is cut
  // to 4095.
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
