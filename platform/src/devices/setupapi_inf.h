// A reader of INF files as Windows reads them: sections of lines, each a
// key (may be empty) and comma-separated fields, with the %strings% of the
// strings section of the system's language put in. The Setup API's INF
// functions (SetupOpenInfFileW and its kin) and the driver store read INFs
// through it.
#pragma once

#include <win/base.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace plat {

struct InfLine {
  std::u16string key;                  // empty for a line without "="
  bool hasKey = false;                 // the line has an "=" before any ","
  std::vector<std::u16string> fields;  // unquoted, strings substituted
};

class InfFile {
 public:
  // Parses UTF-16LE or UTF-8 after their byte-order marks, else text in the
  // ANSI code page. Lines end at CR LF, LF or CR. A ";" outside quotes
  // begins a comment that runs to the line's end; a line whose text before
  // its comment ends in "\" goes on with the next line (the file's last
  // line too). A line's key is the text before its first "=" unless a ","
  // comes first; fields are trimmed outside their quotes and unquoted. The
  // strings come from [Strings.<language>], else [Strings.<primary
  // language>], else [Strings]: a string is the whole text after its "="
  // (commas and all), unquoted and cut to 511 characters; a field with them
  // put in is cut to 4095. Section names and string tokens compare as
  // Windows compares them without regard to case (CharUpperW's mapping).
  // A section header without a name ("[]", or "[" alone) begins no section:
  // no name reaches its lines.
  // A file whose keys and fields with their strings put in come to more
  // than twice its text and kInfExpansionChars more is refused: it has no
  // sections.
  static InfFile Parse(const std::string& bytes);
  static constexpr size_t kInfExpansionChars = 64u << 10;

  bool Refused() const { return refused_; }
  // The lines of a section (name without regard to case); none when missing.
  const std::vector<InfLine>& Section(const std::u16string& name) const;
  bool HasSection(const std::u16string& name) const;
  // The first field of the key's line in the section, empty when missing.
  std::u16string Value(const std::u16string& section, const std::u16string& key) const;
  // The section's place in the file, or -1; the lines of a place.
  int SectionIndex(const std::u16string& name) const;
  const std::vector<InfLine>& SectionAt(size_t index) const { return sections_[index]; }
  size_t SectionCount() const { return sections_.size(); }

  // The models section of a [Manufacturer] line that this machine installs
  // from: the models section name decorated with the TargetOSVersion of the
  // line that best matches the machine's architecture and Windows version
  // (the highest version not above the machine's), or the undecorated name
  // when no decoration matches. A line whose models-section name is empty
  // ("Mfg =", a lone quote, ",NTamd64") names no section: the result is empty.
  std::u16string ModelsSection(const InfLine& manufacturer) const;

 private:
  static InfFile Refuse();

  bool refused_ = false;
  // The machine the models sections are chosen for, as it was when read.
  std::u16string platform_;  // upper-cased: "AMD64", "X86"
  DWORD major_ = 0, minor_ = 0, build_ = 0, suite_ = 0, productType_ = 0;
  std::vector<std::vector<InfLine>> sections_;        // in the order of their first header
  std::unordered_map<std::u16string, size_t> index_;  // upper-cased name -> place
};

// `text` upper-cased as CharUpperW maps it: section names and string tokens
// of an INF compare in this form.
std::u16string InfUpper(std::u16string_view text);

}  // namespace plat
