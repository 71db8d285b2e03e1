// The settings stores: favorites, custom paper sizes and watermarks, each a
// list under "UIParam" in the per-user settings file. A store keeps nothing
// in memory: every operation loads the file, works on its list, saves the
// file when it changed and frees the tree.
#pragma once

#include <windows.h>

#include "devmode.h"
#include "field_table.h"

constexpr int kStoreNameMaxChars = 32;   // longer names are refused
constexpr int kStoreNameKeptChars = 31;  // what is stored and looked up
constexpr int kNameTableEntries = 32;
constexpr int kNameTableChars = 64;
constexpr int kStoreMaxEntries = 16;
constexpr DWORD kNotImplementedException = 0xC0000002;

struct NameTable {
  WCHAR entries[kNameTableEntries][kNameTableChars];
};
NameTable* CreateNameTable();
void FreeNameTable(NameTable* table);
bool NameTableContains(const NameTable* table, const WCHAR* name);

// The interface of the three stores, operations in slot order. The bare
// interface raises the system's not-implemented exception from every
// operation.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual int Save(const WCHAR* name, const void* data, UINT size);
  virtual int Delete(const WCHAR* name);
  virtual int Load(const WCHAR* name, void* output, UINT size);
  virtual int SaveCurrent(const WCHAR* name, const void* source);
  virtual int ListNames(NameTable* table, int count);
  virtual int CheckFile();
  virtual int CountNames();
  virtual int MaxEntries();
};

// Shared by the concrete stores: named operations on one list.
class ListStore : public SettingsStore {
 public:
  int Delete(const WCHAR* name) override;
  int ListNames(NameTable* table, int count) override;
  int CountNames() override;
  int MaxEntries() override;
  // Gives the entry `from` the name `to` in its place in the list; 0 when
  // there is no such entry or another one already has the new name.
  int Rename(const WCHAR* from, const WCHAR* to);

 protected:
  explicit ListStore(const WCHAR* list) : list_(list) {}
  // Stores `size` bytes under `name`, replacing an entry of that name.
  int SaveRecord(const WCHAR* name, const void* data, UINT size);
  // Copies the entry `name`, which must hold exactly `size` bytes (output may be null).
  int LoadRecord(const WCHAR* name, void* output, UINT size);
  const WCHAR* list_;
};

// Favorites (list "savesetting") and the current settings ("cursetting").
// Save, Load and SaveCurrent take a UiContext as their data.
class FavoriteStore : public ListStore {
 public:
  FavoriteStore() : ListStore(u"savesetting") {}
  int Save(const WCHAR* name, const void* context, UINT size) override;
  int Load(const WCHAR* name, void* context, UINT size) override;
  int SaveCurrent(const WCHAR* name, const void* context) override;
  int CheckFile() override;
};

// Custom paper sizes: 72-byte CustomPaperEntry records.
class CustomPaperStore : public ListStore {
 public:
  CustomPaperStore() : ListStore(u"cuspapersetting") {}
  int Save(const WCHAR* name, const void* data, UINT size) override;
  int Load(const WCHAR* name, void* output, UINT size) override;
  int SaveCurrent(const WCHAR* name, const void* source) override;
  int CheckFile() override;
};

// Saved watermarks: WatermarkRecord records of the size given.
class WatermarkStore : public ListStore {
 public:
  WatermarkStore() : ListStore(u"watermarksetting") {}
  int Save(const WCHAR* name, const void* data, UINT size) override;
  int Load(const WCHAR* name, void* output, UINT size) override;
  int SaveCurrent(const WCHAR* name, const void* source) override;
  int CheckFile() override;
};

// Makes sure the file, "UIParam" and its four lists exist; a file without
// "version" is replaced by a new one. 1 on success.
int CheckSettingsFile();
// The same without the watermark list.
int EnsureFavoriteNodes();
// The saved custom sizes in store order (at most kNameTableEntries); the count.
int ListCustomPapers(CustomPaperEntry (&out)[kNameTableEntries]);
// 1 when a saved custom size carries `code` (as a signed 16-bit code).
int FindCustomPaperByCode(int code, CustomPaperEntry* output);
// The context's private part, then its standard part, then 512 zero bytes.
void PackSettingsBlob(const UiContext* context, SettingsBlob* output);
