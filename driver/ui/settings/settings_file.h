// The per-user settings file ("cfgobj" format): a tree of named objects kept
// as text headers with raw data blocks.
//
// A node is written as
//   <object:NAME,type:TYPE,len:N,childobjs:M>     (a line feed follows when N <= 0)
//   N data bytes (when M <= 0) or M child nodes (when M > 0)
//   <endobj>\n
// and the file holds exactly one root node.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "scoped_object.h"

constexpr int kCfgNameBytes = 128;  // names and types: at most 127 bytes and a NUL
constexpr int kCfgTagLimit = 512;   // bytes of one tag between "<" and ">" (a name escaped whole fits)
constexpr int kCfgChunkBytes = 1024;
constexpr int kCfgMaxDepth = 64;    // nesting the reader accepts
constexpr int kCfgDataPadding = 32;  // zero bytes kept behind every data block

struct CfgObject {
  char name[kCfgNameBytes] = {};
  char type[kCfgNameBytes] = {};
  INT32 childobjs = 0;
  INT32 len = 0;
  std::unique_ptr<BYTE[]> data;  // len + 32 bytes; null when len <= 0
  CfgObject* parent = nullptr;
  std::vector<std::unique_ptr<CfgObject>> children;  // file order

  CfgObject() = default;
  CfgObject(const CfgObject&) = delete;
  CfgObject& operator=(const CfgObject&) = delete;
  ~CfgObject();  // frees the subtree without deep recursion
};

struct CfgFile {
  WCHAR path[MAX_PATH] = {};
  std::unique_ptr<CfgObject> root;
};

// "<appdata>\VX\ZX5531B7\ZX5531B7settings.dat", creating the folders. False
// (and an empty path) when the application-data folder is unknown or the
// path would not fit in MAX_PATH characters.
bool SettingsFilePath(WCHAR* out, size_t cch);

// Reads the file into a tree; creates the file first when it is missing.
// Null when it cannot be created, opened for reading and writing, read, or
// parsed. An empty file gives a record without a root.
CfgFile* LoadSettingsFile(const WCHAR* path);
// Moves the file aside for recovery, as "<file>.refused" (or the first free
// "<file>.refusedN"); false when it could not be moved.
bool SetAsideSettingsFile(const WCHAR* path);
// Writes the whole tree: a temporary file beside it, renamed over the old
// file. False when the record is null or any step fails (the old file stays).
bool SaveSettingsFile(const CfgFile* file);
// A new file holding {cfgobj: {version "1.001\0"}}.
bool CreateSettingsFile(const WCHAR* path);
void FreeCfgTree(CfgFile* file);

// Parses file bytes; false when they do not form one well-made tree.
bool ParseCfgText(const BYTE* bytes, size_t size, std::unique_ptr<CfgObject>* root);
// The file bytes of a tree.
std::string SerializeCfgTree(const CfgObject& root);

CfgObject* FindCfgChild(const CfgObject* parent, const WCHAR* name);
CfgObject* FindCfgChildUtf8(const CfgObject* parent, const char* name);
CfgObject* AddCfgChild(CfgObject* parent, const WCHAR* name, const char* type, const void* data, INT32 len);
bool DeleteCfgChild(CfgObject* parent, const WCHAR* name);
bool DeleteCfgChildUtf8(CfgObject* parent, const char* name);

// The header (end flag false) or the end tag (true) of a node.
std::string FormatCfgObjectHeader(const CfgObject& node, bool endTag);
void WriteCfgObject(std::string* out, const CfgObject& node);

// Held for the length of one operation on the settings file: while it lives,
// no other thread or process of the machine loads, changes or saves the file.
class SettingsFileAccess : public ScopedObject {
 public:
  SettingsFileAccess();
  ~SettingsFileAccess() override;

 private:
  HANDLE mutex_ = nullptr;
};
