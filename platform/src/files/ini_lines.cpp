// The line loop of initialisation texts.
#include "ini_lines.h"

namespace plat {

// Cuts an initialisation text into trimmed lines and passes them in order to two callbacks,
// leaving it to the caller to remember which section is current.
std::u16string TrimBlanks(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t' || s[b] == u'\r')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r')) --e;
  return std::u16string(s.substr(b, e - b));
}

void ForEachSectionLine(std::u16string_view text,
                        const std::function<void(const std::u16string&)>& section,
                        const std::function<void(const std::u16string&)>& line) {
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(u'\n', at);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string l = TrimBlanks(text.substr(at, end - at));
    at = end + 1;
    if (l.empty() || l[0] == u';') continue;
    if (l[0] == u'[') {
      size_t close = l.find(u']');
      // The bracket's index is one more than the name's length: in "[ab]" it is 3, so 2 characters
      // are taken.
      section(TrimBlanks(std::u16string_view(l).substr(1, close == std::u16string::npos ? l.size() - 1 : close - 1)));
      continue;
    }
    line(l);
  }
}

}  // namespace plat
