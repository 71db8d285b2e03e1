// The package configuration "SetupCFG.xml": one parsed document per process
// and the readers every part of the installer uses on it.
//
// Paths are constants (ConfigPath); keys are compared with attribute values
// here in code, never spliced into an expression.
#include "config.h"

#include <strsafe.h>

#include <pugixml.hpp>

#include <cstring>
#include <new>
#include <string>

#include "build_constants.h"
#include "paths.h"

WCHAR ProductHeadline[1024];
WCHAR MultiFuncType[256];
WCHAR PackageRoot[260];

namespace {

// Lives for the whole process; written only by LoadConfigFile.
pugi::xml_document& Document() {
  static pugi::xml_document* document = new pugi::xml_document;
  return *document;
}

bool DocumentLoaded() { return static_cast<bool>(Document().document_element()); }

// UTF-8 text of the document into a wide buffer of `width` characters, cut
// at the width.
void CopyUtf8(const char* utf8, WCHAR* out, size_t width) {
  if (!out || width == 0) return;
  out[0] = 0;
  int needed = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (needed <= 0) return;
  std::u16string wide(static_cast<size_t>(needed), u'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), needed) <= 0) return;
  // A cut value stays zero-terminated; the readers' callers size their
  // buffers for the package's own values.
  StringCchCopyW(out, width, wide.c_str());
}

std::string KeyUtf8(LPCWSTR key) {
  if (!key) return {};
  int needed = WideCharToMultiByte(CP_UTF8, 0, key, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string narrow(static_cast<size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, key, -1, narrow.data(), needed, nullptr, nullptr) <= 0) return {};
  narrow.resize(strlen(narrow.c_str()));
  return narrow;
}

// An element's text: its own value for a text or CDATA node, else the
// value of its first text or CDATA child.
const char* NodeText(const pugi::xpath_node& node) {
  if (!node.node()) return "";
  return node.node().text().get();
}

bool HasAttributeValue(const pugi::xml_node& element, const std::string& key) {
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
    if (key == a.value()) return true;
  return false;
}

// Evaluates a constant expression from the document node, in document
// order. An expression the library refuses selects nothing.
pugi::xpath_node_set Select(ConfigPath xpath) {
  try {
    pugi::xpath_node_set set = Document().select_nodes(xpath.c_str());
    set.sort();
    return set;
  } catch (const std::exception&) {
    return {};
  }
}

void AppendEntry(ConfigList& list, const char* value, const char* text) {
  ConfigListEntry& e = list.emplace_back();
  CopyUtf8(value, e.value, std::size(e.value));
  CopyUtf8(text, e.text, std::size(e.text));
}

}  // namespace

bool LoadConfigFile(LPCWSTR path) {
  pugi::xml_document& doc = Document();
  doc.reset();
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart < 0x40000000) {
    size_t bytes = static_cast<size_t>(size.QuadPart);
    void* buffer = pugi::get_memory_allocation_function()(bytes ? bytes : 1);
    if (buffer) {
      DWORD done = 0;
      if (bytes == 0 || (ReadFile(file, buffer, static_cast<DWORD>(bytes), &done, nullptr) && done == bytes)) {
        // The document takes the buffer over and frees it.
        pugi::xml_parse_result r = doc.load_buffer_inplace_own(buffer, bytes, pugi::parse_default, pugi::encoding_auto);
        ok = r && doc.document_element();
      } else {
        pugi::get_memory_deallocation_function()(buffer);
      }
    }
  }
  CloseHandle(file);
  if (!ok) doc.reset();
  return ok;
}

void LoadConfig() {
  WCHAR path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  WCHAR* cut = length && length < MAX_PATH ? wcsrchr(path, u'\\') : nullptr;
  WCHAR file[MAX_PATH + 16];
  if (cut) *cut = 0;
  if (!cut || !BuildPath(file, std::size(file), {path, u"\\", kConfigFileName}) || !LoadConfigFile(file)) {
    OutputDebugStringW(u"XMLload fail");
    ExitProcess(1);
  }
}

bool ReadConfigText(ConfigPath xpath, WCHAR* out, size_t width) {
  if (!DocumentLoaded()) return false;
  pugi::xpath_node_set set = Select(xpath);
  CopyUtf8(set.empty() ? "" : NodeText(set.first()), out, width);
  return true;
}

bool ReadConfigAttr(ConfigPath xpath, LPCWSTR key, WCHAR* out, size_t width) {
  if (!DocumentLoaded()) return false;
  std::string k = KeyUtf8(key);
  for (const pugi::xpath_node& n : Select(xpath)) {
    if (n.node() && HasAttributeValue(n.node(), k)) {
      CopyUtf8(NodeText(n), out, width);
      return true;
    }
  }
  return false;
}

bool ReadConfigList(ConfigPath path, const char* attribute, ConfigList& list) {
  if (!DocumentLoaded()) return false;
  list.clear();
  const char* name = attribute ? attribute : "";
  pugi::xml_node first = Document().first_element_by_path(path.c_str());
  for (pugi::xml_node n = first; n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    AppendEntry(list, *name ? n.attribute(name).value() : "", n.text().get());
  }
  return !list.empty();
}

bool ReadConfigChildList(ConfigPath xpath, const char* attribute, ConfigList& list) {
  if (!DocumentLoaded()) return false;
  list.clear();
  const char* name = attribute ? attribute : "";
  pugi::xpath_node_set set = Select(xpath);
  for (const pugi::xpath_node& n : set) {
    if (n.attribute() || !n.node()) {
      AppendEntry(list, "", "");
      continue;
    }
    AppendEntry(list, *name ? n.node().attribute(name).value() : "", NodeText(n));
  }
  return !set.empty();
}

bool ReadConfigAttrList(ConfigPath xpath, LPCWSTR key, ConfigList& list) {
  if (!DocumentLoaded()) return false;
  list.clear();
  std::string k = KeyUtf8(key);
  for (const pugi::xpath_node& n : Select(xpath)) {
    if (!n.node()) continue;
    for (pugi::xml_attribute a = n.node().first_attribute(); a; a = a.next_attribute())
      if (k == a.value()) AppendEntry(list, k.c_str(), NodeText(n));
  }
  return !list.empty();
}

void LoadHeadline() {
  ProductHeadline[0] = 0;
  if (DocumentLoaded()) ReadConfigText("/SERTUP_INFO/Headingline/Content", ProductHeadline, std::size(ProductHeadline));
}

void LoadMultiFuncType() {
  MultiFuncType[0] = 0;
  if (DocumentLoaded()) ReadConfigText("/SERTUP_INFO/MultiFunc/Type", MultiFuncType, std::size(MultiFuncType));
}

void InitExeFolder() {
  WCHAR path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) path[0] = 0;
  PackageRootOfModule(path, PackageRoot, std::size(PackageRoot));
}

bool IsMultiFuncPackage() { return wcscmp(MultiFuncType, u"1") == 0; }

void PackageRootOfModule(LPCWSTR modulePath, WCHAR* root, size_t width) {
  if (!root || width == 0) return;
  root[0] = 0;
  WCHAR path[MAX_PATH] = {};
  StringCchCopyW(path, std::size(path), modulePath ? modulePath : u"");
  // The program's folder: cut at the last backslash and any just before it.
  WCHAR* cut = wcsrchr(path, u'\\');
  if (!cut) return;
  while (cut > path && cut[-1] == u'\\') --cut;
  *cut = 0;
  // The folder above it, keeping its backslash.
  WCHAR* above = wcsrchr(path, u'\\');
  if (above)
    above[1] = 0;
  else
    StringCchCatW(path, std::size(path), u"\\");
  StringCchCopyW(root, width, path);
}

void ReplaceSystembit(WCHAR* text, size_t width) {
  static constexpr WCHAR kPlaceholder[] = u"%Systembit%";
  constexpr size_t kPlaceholderLength = std::size(kPlaceholder) - 1;
  constexpr size_t kTagLength = std::size(kArchTag) - 1;
  static_assert(kTagLength <= kPlaceholderLength, "the tag never makes a value longer");
  if (!text || width == 0) return;
  WCHAR* at = text;
  while ((at = wcsstr(at, kPlaceholder)) != nullptr) {
    size_t rest = wcslen(at + kPlaceholderLength);
    memcpy(at, kArchTag, kTagLength * sizeof(WCHAR));
    memmove(at + kTagLength, at + kPlaceholderLength, (rest + 1) * sizeof(WCHAR));
    at += kTagLength;
  }
}

bool CheckPrinterInf() {
  WCHAR inf[1024] = {};
  ReadConfigAttr("SERTUP_INFO/INF/Infinpackage", u"PRINTER", inf, std::size(inf));
  // The value must name a file: an empty value would name the package root.
  if (!inf[0]) return false;
  // Staging reads the value with the architecture in place of the
  // placeholder: the check looks for the same file.
  ReplaceSystembit(inf, std::size(inf));
  WCHAR path[1024];
  if (!BuildPath(path, std::size(path), {PackageRoot, u"\\", inf})) return false;
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CheckScannerInf(LPCWSTR modelKey) {
  WCHAR inf[1024] = {};
  ReadConfigAttr("SERTUP_INFO/SCINF/InfPath", modelKey, inf, std::size(inf));
  if (!inf[0]) return false;
  // The scanner INF is looked for where the scanner installation takes it from.
  ReplaceSystembit(inf, std::size(inf));
  WCHAR path[1024];
  if (!BuildPath(path, std::size(path), {PackageRoot, u"\\", inf})) return false;
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}
