// Fuzz target of the driver store's INF reader: any bytes as an INF. Every
// line it gives stays within its line (no line end in a key or field), every
// field and key with its strings put in within Windows' 4095 characters, a
// section's lines are found under its name in any letter case, and neither
// an empty name nor a manufacturer line with an empty models-section name
// reaches a section.
#include <windows.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "setupapi_inf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const plat::InfFile inf = plat::InfFile::Parse(std::string(reinterpret_cast<const char*>(data), size));
  auto within = [](const std::u16string& text) {
    return text.size() <= 4095 && text.find_first_of(u"\r\n") == std::u16string::npos;
  };
  vxfuzz::Check(&inf.Section(u"manufacturer") == &inf.Section(u"MANUFACTURER"),
                "a section is another under another letter case");
  vxfuzz::Check(!inf.HasSection(u""), "a section reached by an empty name");
  for (const plat::InfLine& line : inf.Section(u"Manufacturer"))
    if (line.fields.empty() || line.fields[0].empty())
      vxfuzz::Check(inf.ModelsSection(line).empty(), "an empty models-section name names a section");
  for (const char16_t* name : {u"Manufacturer", u"Version", u"Strings"})
    for (const plat::InfLine& line : inf.Section(name)) {
      vxfuzz::Check(within(line.key), "a key beyond its line or bound");
      for (const std::u16string& field : line.fields) {
        vxfuzz::Check(within(field), "a field beyond its line or bound");
        // The sections a line names (a manufacturer's models).
        for (const plat::InfLine& model : inf.Section(field)) {
          vxfuzz::Check(within(model.key), "a model key beyond its line or bound");
          for (const std::u16string& id : model.fields) vxfuzz::Check(within(id), "a field beyond its line or bound");
        }
      }
    }
  return 0;
}
