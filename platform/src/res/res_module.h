// Resource modules of the layer: the parsed module (a directory of
// (type, name, language) -> bytes), the dialog template that the window
// manager builds dialogs from, and the compiler that makes a module from a
// text description. Internal to the platform; not part of the Windows surface.
//
// Module file layout (all integers little-endian):
//   header, 24 bytes:
//     0  char[4] magic "VXRS"
//     4  u16     format version (1)
//     6  u16     header size (24)
//     8  u32     entry count
//     12 u32     offset of the directory
//     16 u32     total file size
//     20 u32     reserved (0)
//   directory: `entry count` entries of 20 bytes:
//     0  u32 type  - an id (< 0x10000), or 0x80000000 | offset of a name record
//     4  u32 name  - the same encoding
//     8  u16 language
//     10 u16 reserved (0)
//     12 u32 offset of the data
//     16 u32 size of the data
//   name record: u16 length in characters, then that many UTF-16 units.
// Every offset and size is checked against the file before use; a module
// that fails a check is refused as a whole.
//
// The data of the standard types has the layout Windows programs expect
// when they lock a resource: RT_STRING blocks of 16 counted strings,
// RT_BITMAP a packed DIB, RT_DIALOG a DLGTEMPLATEEX, RT_GROUP_ICON a group
// directory naming RT_ICON entries, RT_VERSION a VS_VERSIONINFO block.
#pragma once

#include <win/base.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::res {

// A resource type or name: a 16-bit id or a string (compared without case).
struct ResName {
  bool isId = true;
  WORD id = 0;
  std::u16string name;

  static ResName Id(WORD id) { return ResName{true, id, {}}; }
  static ResName Name(std::u16string n);
  // From a Win32 argument: MAKEINTRESOURCE value, "#123" or a string.
  static ResName FromArg(LPCWSTR arg);
  bool Matches(const ResName& other) const;
  std::string ToString() const;  // "#101" or the name, UTF-8
};

struct ResEntry {
  ResName type;
  ResName name;
  WORD language = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

// One loaded module: immutable after Parse, so it may be read from any thread.
class Module {
 public:
  // Parses a module image; returns null and an explanation when it is malformed.
  static std::shared_ptr<Module> Parse(std::vector<BYTE> bytes, std::string* error);
  // Reads and parses a module file (a Linux path).
  static std::shared_ptr<Module> Load(const std::string& linuxPath, std::string* error);

  const std::vector<ResEntry>& Entries() const { return entries_; }
  // Finds (type, name). language 0 takes the neutral entry, else US English,
  // else the first; another language must match exactly, then falls back the same way.
  const ResEntry* Find(const ResName& type, const ResName& name, WORD language = 0) const;
  const BYTE* Data(const ResEntry& e) const { return bytes_.data() + e.offset; }
  const std::string& Path() const { return path_; }

 private:
  std::vector<BYTE> bytes_;
  std::vector<ResEntry> entries_;
  std::string path_;
};

// ---- Modules behind HMODULE values --------------------------------------------
// Modules loaded with LoadLibraryExW get their resources through the module
// loader's hook: a data-file module is parsed from its bytes; a code module
// (a shared library, or the program itself for a null handle) takes them
// from the file "<its Linux file>.vxres" beside it, when there is one. A
// malformed module then has no resources (FindResource fails) and the
// journal notes why.
// Opens a module file as a data-file module and returns its handle (the low
// bit is set, as for modules loaded as data files), or null with the thread's
// last error set (ERROR_FILE_NOT_FOUND, ERROR_BAD_EXE_FORMAT for a malformed
// module). LoadLibraryExW calls this for LOAD_LIBRARY_AS_DATAFILE and for
// files in the resource format.
HMODULE OpenModule(const std::string& linuxPath, std::string* error = nullptr);
// Forgets a handle made by OpenModule (FreeLibrary). False when unknown.
bool CloseModule(HMODULE module);
// Gives an executable or shared-library module (any HMODULE, null for the
// process's main program) the resources of a module file. An empty path
// removes them. False when the file is malformed.
bool AttachModuleResources(HMODULE module, const std::string& linuxPath, std::string* error = nullptr);
// The parsed module behind a handle, or null.
std::shared_ptr<const Module> ModuleFor(HMODULE module);
// True for handles made by OpenModule.
bool IsDataFileModule(HMODULE module);
// Finds the bytes of (type, name) in a module; null when missing (sets the last error).
const BYTE* FindData(HMODULE module, const ResName& type, const ResName& name, uint32_t* size);

// The version block (RT_VERSION, id 1) of a module file, for GetFileVersionInfoW.
// False when the file is not a module or carries no version block.
bool ReadVersionBlock(const std::string& linuxPath, std::vector<BYTE>* block);

// ---- Dialog templates -----------------------------------------------------------
// A field that is either absent, an ordinal (0xFFFF, n) or a string.
struct SzOrOrd {
  bool isOrdinal = false;
  WORD ordinal = 0;
  std::u16string text;
  bool Empty() const { return !isOrdinal && text.empty(); }
};

// Ordinals of the predefined control classes.
constexpr WORD kClassButton = 0x0080;
constexpr WORD kClassEdit = 0x0081;
constexpr WORD kClassStatic = 0x0082;
constexpr WORD kClassListBox = 0x0083;
constexpr WORD kClassScrollBar = 0x0084;
constexpr WORD kClassComboBox = 0x0085;

struct DialogItem {
  DWORD helpId = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  DWORD id = 0;
  SzOrOrd windowClass;  // ordinal kClass* or a class name
  SzOrOrd text;         // a string, or an ordinal (a bitmap or icon id for statics)
  std::vector<BYTE> creationData;
  // The class as a name: "Button", "Edit", "Static", "ListBox", "ScrollBar",
  // "ComboBox" for the ordinals, else the string.
  std::u16string ClassName() const;
};

struct DialogTemplate {
  bool extended = true;  // DLGTEMPLATEEX (else the older DLGTEMPLATE)
  DWORD helpId = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  SzOrOrd menu;
  SzOrOrd windowClass;
  std::u16string caption;
  bool hasFont = false;  // DS_SETFONT or DS_SHELLFONT
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::u16string faceName;
  std::vector<DialogItem> items;
};

// Parses a DLGTEMPLATEEX or DLGTEMPLATE. False, with an explanation, when
// the bytes are truncated or inconsistent; never reads past `size`.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out, std::string* error);
// Serialises as DLGTEMPLATEEX (what the compiler stores).
std::vector<BYTE> WriteDialogTemplate(const DialogTemplate& t);
// Finds and parses dialog `name` of a module (RT_DIALOG).
bool LoadDialogTemplate(HMODULE module, const ResName& name, DialogTemplate* out, std::string* error);

// ---- Compiler -----------------------------------------------------------------
// Compiles a resource description (the text format read by tools/vxrc; file
// names inside it are relative to the description's folder) into a module
// file. False with an explanation ("file:line: message") on any error.
bool CompileModule(const std::string& descriptionPath, const std::string& outPath, std::string* error);
// The same from text already in memory; `baseDir` resolves file names.
bool CompileModuleText(const std::string& text, const std::string& baseDir, std::vector<BYTE>* module,
                       std::string* error);

}  // namespace plat::res
