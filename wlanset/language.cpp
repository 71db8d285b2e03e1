// The language table of the tool: rows by index, the names the installer
// passes, and the UI language identifiers of each row.
#include "language.h"

#include <cstring>
#include <iterator>

#include "tool_state.h"

namespace {

constexpr int kArabic = 10;
constexpr int kHebrew = 20;
constexpr int kEnglish = 1;
// The language argument is held in a buffer of this many characters.
constexpr size_t kNameChars = 260;

struct LanguageName {
  const WCHAR* name;
  int index;
};
// The installer's language names and the row each one stands for.
constexpr LanguageName kNames[] = {
    {u"Simplified_Chinese", 0}, {u"English", 1},  {u"Russian", 3},   {u"Italian", 9},
    {u"French", 6},             {u"Arabic", 10},  {u"Spanish", 5},   {u"Norwegian", 16},
    {u"Swedish", 17},           {u"Japanese", 2}, {u"Hebrew", 20},   {u"Traditional_Chinese", 21},
    {u"German", 8},             {u"Turkish", 11}, {u"Polish", 7},    {u"Portuguese", 4},
};

struct LangIdRange {
  int index;
  LANGID ids[21];
};
constexpr LangIdRange kLangIds[] = {
    {0, {2052}},
    {2, {1041}},
    {3, {1049}},
    {4, {1046, 2070}},
    {5, {1034, 2058, 3082, 4106, 5130, 6154, 7178, 8202, 9226, 10250, 11274, 12298, 13322, 14346, 15370, 16394, 17418,
         18442, 19466, 20490, 21514}},
    {6, {1036, 2060, 3084, 4108, 5132, 6156}},
    {7, {1045}},
    {8, {1031, 2055, 3079, 4103, 5127}},
    {9, {1040, 2064}},
    {10, {1025, 2049, 3073, 4097, 5121, 6145, 7169, 8193, 9217, 10241, 11265, 12289, 13313, 14337, 15361, 16385}},
    {11, {1055}},
    {12, {1030}},
    {13, {1035}},
    {14, {1043, 2067}},
    {15, {1029}},
    {16, {1044, 2068}},
    {17, {1053, 2077}},
    {18, {1051}},
    {19, {1038}},
    {20, {1037}},
    {21, {1028, 3076, 4100, 5124}},
};

int Chosen(int index) {
  if (index == kArabic || index == kHebrew) RightToLeftUi = true;
  return index;
}

}  // namespace

int LanguageIndexOfLangId(LANGID id) {
  for (const LangIdRange& row : kLangIds)
    for (LANGID listed : row.ids)
      if (listed && listed == id) return row.index;
  return kEnglish;
}

int LanguageFromUiLangId() { return Chosen(LanguageIndexOfLangId(GetUserDefaultUILanguage())); }

int LanguageFromName(const WCHAR* name) {
  // A name that does not fit the argument buffer is not a language name.
  if (!name || !name[0] || wcslen(name) >= kNameChars) return LanguageFromUiLangId();
  for (const LanguageName& entry : kNames)
    if (wcscmp(entry.name, name) == 0) return Chosen(entry.index);
  return LanguageFromUiLangId();
}
