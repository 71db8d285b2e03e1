// The tool's UI texts by number, in the language of UiLanguageIndex.
#pragma once

#include <string>

std::u16string GetUiText(int number);
