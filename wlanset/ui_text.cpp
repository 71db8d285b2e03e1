// The UI text lookup and the localized message box.
#include "ui_text.h"

#include "tool_state.h"
#include "ui_text_table.h"

int UiTextBlockOf(int languageIndex) {
  switch (languageIndex) {
    case 0: return 0;    // Simplified Chinese
    case 21: return 1;   // Traditional Chinese
    case 8: return 3;    // German
    case 9: return 4;    // Italian
    case 6: return 5;    // French
    case 3: return 6;    // Russian
    case 11: return 7;   // Turkish
    case 7: return 8;    // Polish
    case 5: return 9;    // Spanish
    case 20: return 10;  // Hebrew
    case 10: return 11;  // Arabic
    case 2: return 12;   // Japanese
    case 16: return 13;  // Norwegian
    case 17: return 14;  // Swedish
    case 4: return 15;   // Portuguese
    default: return 2;   // English, also for the languages without a block of their own
  }
}

std::u16string UiTextInBlock(int block, int number) {
  if (block < 0 || block >= kUiTextBlocks || number < 0 || number >= kUiTextCount) return {};
  std::u16string text = kUiTextTable[block][number];
  if (text.size() >= kUiTextSlot) text.resize(kUiTextSlot - 1);
  return text;
}

std::u16string GetUiText(int number) { return UiTextInBlock(UiTextBlockOf(UiLanguageIndex), number); }

int ShowLocalizedMessage(UINT type, HWND owner, int number) {
  if (RightToLeftUi) type |= MB_RTLREADING | MB_RIGHT;
  std::u16string text = GetUiText(number);
  return MessageBoxW(owner, text.c_str(), u"", type);
}
