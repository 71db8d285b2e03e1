// The tool's UI language: from the installer's language name, else from the
// user's UI language identifier.
#pragma once

#include <windows.h>

// Index 0-21 of the language table; sets RightToLeftUi for Arabic and
// Hebrew. An empty, unknown or over-long name falls back to the user's UI
// language.
int LanguageFromName(const WCHAR* name);
int LanguageFromUiLangId();
// The index of a UI language identifier (1, English, for one not listed).
int LanguageIndexOfLangId(LANGID id);
