// The driver's language scheme: the UI language (the "Language" setting of
// the driver, else the system language), its resource DLL and help file,
// the right-to-left languages, and the small helpers around them.
#pragma once

#include <windows.h>

constexpr size_t kLanguageNameChars = 128;
constexpr size_t kResourceDllNameChars = 130;
constexpr UINT kStringFirstPaperName = 108;

struct LanguageRow {
  const WCHAR* name;  // as the "Language" setting spells it
  const WCHAR* code;  // in the resource DLL and help file names
  bool rightToLeft;
};

// The 15 languages in the order names are compared; null past the end.
const LanguageRow* LanguageAt(int index);
// The row whose name equals `name` exactly, case included; null for none.
const LanguageRow* LanguageForName(const WCHAR* name);

// The driver's "Language" setting (HKLM "Software\<driver name>"); empty
// when the key, the value or a text of at most 127 characters is missing.
void ReadUiLanguageSetting(WCHAR* out, size_t cch);
// The language name of the system default language; "English" for others.
void LanguageNameFromSystem(WCHAR* out, size_t cch);
// The UI language, chosen afresh: the setting, else the system's language.
// Null when the name is outside the table (English applies then).
const LanguageRow* ChooseUiLanguage();

// "ZX5531B7<code>.dll" of the UI language. The process's right-to-left
// state follows the language chosen; `rightToLeft` receives it too.
void ResourceDllNameForLanguage(WCHAR* out, size_t cch, bool* rightToLeft = nullptr);
// "\3\ZX5531B7<code>.chm", below the printer-driver folder.
void HelpFileForLanguage(WCHAR* out, size_t cch);
// True while the last language chosen reads right to left.
bool IsRightToLeftUi();

// The full path of the UI language's DLL in the UI DLL's folder; false when
// it does not fit.
bool LanguageDllPath(WCHAR* out, size_t cch);
// Loads the language DLL from the UI DLL's folder: 0, or the system error.
DWORD LoadLanguageDll(HMODULE* out, bool* rightToLeft = nullptr);
// Loads "ZX5531B7ResBmp.dll" from the UI DLL's folder; null on failure.
HMODULE LoadBitmapDll();

// Cuts a path after its last backslash or slash (the folder keeps its separator).
void StripFileName(WCHAR* path);
// The folder of the UI DLL with its trailing separator.
bool UiModuleFolder(WCHAR* out, size_t cch);
// A wide text in the OEM code page.
void ToOemNarrow(char* out, size_t cb, const WCHAR* text);
// True when the language DLL's name of the first paper holds a comma.
bool UsesDecimalComma(HMODULE languageDll);
// 1 for Windows 6.0, 2 for any other 6.x, 0 otherwise.
int GetWindowsGeneration();
