// The user's stored watermarks as the Watermark page and its dialogs see
// them: the built-in records, the list in index order, the next free index,
// storing and replacing, and the folders and bitmap copy of the page.
#pragma once

#include <windows.h>

#include <vector>

#include "devmode.h"

// Built-in records (BuiltInWatermarks of the devmode library): 0 no
// watermark, 1 "Confidential", 2 "Watermark", 3 a new text, 4 a new bitmap.
constexpr int kBuiltInNone = 0;
constexpr int kBuiltInNewText = 3;
constexpr int kBuiltInNewBitmap = 4;
WatermarkRecord BuiltInWatermark(int which);
// Names "[No Watermark]" and "<New>" and the text "<New>" in the UI language
// (strings 146 and 5025); once replaced they no longer match.
void LocaliseBuiltInWatermarks(HMODULE language);

constexpr size_t kWatermarkNameChars = sizeof(WatermarkRecord::Name) / sizeof(WCHAR);
// The name the Watermark page shows for a stored watermark: its stored name,
// but for the built-in "no watermark" (index 0, no type) string 146 of the
// current UI language's `language` module when it has it. The stored name is
// the record's key in the settings file and stays as the store was made.
void ShownWatermarkName(const WatermarkRecord& record, HMODULE language, WCHAR (&out)[kWatermarkNameChars]);
// True for the record whose shown name follows the UI language.
bool IsNoWatermarkRecord(const WatermarkRecord& record);

// At most this many watermarks are stored, the three built-in ones included.
constexpr int kMaxStoredWatermarks = 16;
// Indexes of the user's own watermarks.
constexpr SHORT kFirstUserIndex = 3;
constexpr SHORT kLastUserIndex = 32;

// The stored watermarks in store order; an empty store gets the three
// built-in watermarks first. The count.
int LoadAllWatermarks(std::vector<WatermarkRecord>* out);
// The lowest index from 3 to 32 that no stored watermark has; 1 when the
// store cannot be read, 0 when every index is taken.
SHORT NextWatermarkIndex();
// Stores the record under its name. True on success.
bool AddWatermark(const WatermarkRecord& record);
// Stores the record in place of every stored watermark of its index; false
// when none had it.
bool ReplaceWatermark(const WatermarkRecord& record);
// The stored watermarks sorted by index (a stable order); when the store
// held them otherwise, each is saved again in that order, which moves it to
// the end, so the store ends up sorted without ever being emptied.
std::vector<WatermarkRecord> SortWatermarkStore();
// Number of stored watermarks (0 when none or unreadable).
int CountStoredWatermarks();
// True when the record names a watermark of the store (index and name).
bool IsWatermarkStored(const WatermarkRecord& record);

// Folders of the page (no trailing separator for the configuration folder):
// the shared user folder on Windows 6, else the all-users documents folder.
void WatermarkBaseFolder(WCHAR (&out)[MAX_PATH]);
// base + "\VX\form\" ("c:\VX\Form\" without a base).
void WatermarkFormsFolder(WCHAR (&out)[MAX_PATH]);
// base + "\VX\Config".
void WatermarkConfigFolder(WCHAR (&out)[MAX_PATH]);
// Copies the bitmap of a bitmap watermark into the configuration folder
// under its own file name. The path must be a drive path to a file; the
// folder and the target may not be links; the copy is made under a
// temporary name and renamed into place. True when copied.
bool CopyWatermarkBitmap(const WCHAR* path);
