// The tool's UI texts: 16 language blocks of 72 numbered texts, the lookup
// by UiLanguageIndex and the localized message box.
#pragma once

#include <windows.h>

#include <string>

inline constexpr int kUiTextCount = 72;
inline constexpr int kUiTextBlocks = 16;
inline constexpr size_t kUiTextSlot = 1026;  // code units of one slot, NUL included

// The text of that number in the block of UiLanguageIndex; empty outside 0-71.
std::u16string GetUiText(int number);
// The text of that number in storage block `block` (0-15); empty outside.
std::u16string UiTextInBlock(int block, int number);
// The storage block of a UiLanguageIndex.
int UiTextBlockOf(int languageIndex);
// A message box with UI text `number` and no caption; right to left when the
// UI reads so.
int ShowLocalizedMessage(UINT type, HWND owner, int number);
