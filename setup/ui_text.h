// UI texts by string identifier, with the product headline put in place of "%Text%".
#pragma once

#include <windows.h>

// Copies the text of `id` into `out` (1024 characters, at most 1023 used);
// 0 and `out` untouched when the identifier has no text.
int LoadUiText(int mode, UINT id, LPCWSTR defaultText, WCHAR* out);
