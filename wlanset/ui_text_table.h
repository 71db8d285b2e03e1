// The tool's UI text table, 16 blocks in storage order of 72 texts each.
#pragma once

#include "ui_text.h"

extern const char16_t* const* const kUiTextTable[kUiTextBlocks];
