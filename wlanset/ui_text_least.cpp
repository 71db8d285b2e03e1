// The UI texts the tool's own steps need, in English, for a build without
// the wizard's text table.
#include "ui_text.h"

std::u16string GetUiText(int number) {
  switch (number) {
    case 32: return u"None";
    case 63: return u"2.4GHz";
    case 64: return u"5GHz";
    default: return {};
  }
}
