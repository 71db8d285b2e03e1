// The package configuration "SetupCFG.xml": the one parsed document of the
// process, its readers, and the values the installer derives from it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

// An element path or XPath expression of the package configuration. Only a
// string literal (or a constant array) makes one, so configuration text and
// user input can never become part of a query: keys are compared in code.
class ConfigPath {
 public:
  template <size_t N>
  consteval ConfigPath(const char (&text)[N]) : text_(text) {}
  const char* c_str() const { return text_; }

 private:
  const char* text_;
};

// One entry of a configuration list: an attribute value (or the key that
// matched) and the element's text.
struct ConfigListEntry {
  WCHAR value[1024];
  WCHAR text[1024];
};
using ConfigList = std::vector<ConfigListEntry>;

constexpr WCHAR kConfigFileName[] = u"SetupCFG.xml";

// Process-wide values, set once by the frame constructors.
extern WCHAR ProductHeadline[1024];  // Headingline/Content
extern WCHAR MultiFuncType[256];     // MultiFunc/Type: exactly "1" = multifunction package
extern WCHAR PackageRoot[260];       // the folder above the installer's folder, with "\" at the end

// Loads "SetupCFG.xml" beside the running program into the document; a file
// that is missing or not well-formed writes "XMLload fail" to the debugger
// and ends the process with exit code 1.
void LoadConfig();
// Empties the document and parses the file into it. False (document left
// empty) when the file cannot be read or is not well-formed.
bool LoadConfigFile(LPCWSTR path);

// The text of the first node selected (empty when none). False without
// writing when no document is loaded.
bool ReadConfigText(ConfigPath xpath, WCHAR* out, size_t width);
// The text of the first selected element that has an attribute whose value
// equals `key` exactly. False, buffer unchanged, when none matches.
bool ReadConfigAttr(ConfigPath xpath, LPCWSTR key, WCHAR* out, size_t width);
// The element the path reaches and every element sibling after it, with the
// value of attribute `attribute` ("" for none). True when anything was added.
bool ReadConfigList(ConfigPath path, const char* attribute, ConfigList& list);
// One entry per node the expression selects.
bool ReadConfigChildList(ConfigPath xpath, const char* attribute, ConfigList& list);
// One entry {key, text} per selected element and attribute whose value equals `key`.
bool ReadConfigAttrList(ConfigPath xpath, LPCWSTR key, ConfigList& list);

void LoadHeadline();
void LoadMultiFuncType();
void InitExeFolder();
// The package root for a program at `modulePath`: the folder above its
// folder, ending in a backslash (at most 259 characters).
void PackageRootOfModule(LPCWSTR modulePath, WCHAR* root, size_t width);
bool IsMultiFuncPackage();

// Replaces every "%Systembit%" in `text` with the build's architecture tag.
void ReplaceSystembit(WCHAR* text, size_t width);

// Package lookups built on the readers.
bool CheckPrinterInf();
bool CheckScannerInf(LPCWSTR modelKey);
bool IsPackagePrinterInstalled();
int FindInstalledPrinterName(WCHAR* name /*260*/, LPCWSTR modelKey, LPCWSTR portName);
// True when a local printer named `name` (as the spooler compares names,
// without regard to case) prints with the driver of `modelKey`.
bool IsInstalledPrinter(LPCWSTR name, LPCWSTR modelKey);
