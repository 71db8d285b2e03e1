// Which of the package's models a USB device instance is, by the vendor and
// product patterns of the configuration; the USB search and the uninstaller
// ask it.
#include <strsafe.h>

#include <string>

#include "config.h"
#include "usb_search.h"

namespace {

// Model keys and patterns of the configuration are used up to this length.
constexpr size_t kConfigTextChars = 129;

void TraceA(const char* text) { OutputDebugStringA(text); }

bool StartsWithNoCase(const std::u16string& text, const std::u16string& start) {
  return text.size() >= start.size() && _wcsnicmp(text.c_str(), start.c_str(), start.size()) == 0;
}

}  // namespace

bool CheckPrintHardIdGetName(const WCHAR* instanceId, WCHAR* modelKey) {
  ConfigList entries;
  if (!ReadConfigList("/SERTUP_INFO/USB/USB_Info", "ID", entries) || entries.empty()) return false;
  const std::u16string id = instanceId;
  const bool hasInterfacePart = id.find(u"MI_") != std::u16string::npos;
  for (const ConfigListEntry& e : entries) {
    std::u16string pattern(e.text, wcsnlen(e.text, kConfigTextChars));
    // An empty pattern would take every device of the system.
    if (pattern.empty()) continue;
    // Vendor and product only: "PID_" and its four digits.
    std::u16string cut = pattern;
    size_t pid = cut.find(u"PID_");
    if (pid != std::u16string::npos && pid + 8 < cut.size()) cut.resize(pid + 8);
    if (!StartsWithNoCase(id, cut)) continue;
    if (hasInterfacePart && !StartsWithNoCase(id, pattern)) continue;
    std::u16string key(e.value, wcsnlen(e.value, kConfigTextChars));
    StringCchCopyW(modelKey, 260, key.c_str());
    TraceA(hasInterfacePart ? "CheckPrintHardIdGetName MI_ TRUE\r\n" : "CheckPrintHardIdGetName TRUE\r\n");
    return true;
  }
  return false;
}
