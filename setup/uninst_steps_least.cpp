// Stand-ins of the removal steps: each writes its entry to the debugger
// output (with its argument) and removes nothing; the full removal's first
// step posts its progress milestones so that the bar moves as it will.
#include <string>

#include "uninst_doing.h"
#include "uninst_steps.h"

namespace {

void TraceEntry(const char16_t* name, LPCWSTR argument = nullptr) {
  std::u16string line = std::u16string(name) + u" -->in";
  if (argument) line += std::u16string(u" ") + argument;
  OutputDebugStringW(line.c_str());
}

}  // namespace

int RemovePrintersAndDrivers(CDlg_UinstallDoing* page) {
  TraceEntry(u"RemovePrintersAndDrivers");
  for (int percent : {20, 30, 40, 50, 60, 75})
    if (page) page->PostProgress(percent);
  return 0;
}

void CleanRegistryAndDevices(CDlg_UinstallDoing*) { TraceEntry(u"CleanRegistryAndDevices"); }
void DeleteUiDataFile() { TraceEntry(u"DeleteUiDataFile"); }
void DeleteFaxDataFile() { TraceEntry(u"DeleteFaxDataFile"); }
void FlagModelDevicesForReinstall(CDlg_UinstallDoing*) { TraceEntry(u"FlagModelDevicesForReinstall"); }

int DeleteDevices(LPCWSTR modelKey) {
  TraceEntry(u"DeleteDevices", modelKey ? modelKey : u"");
  return 0;
}

int DeleteFolderTree(LPCWSTR folder) {
  TraceEntry(u"DeleteFolderTree", folder ? folder : u"");
  return 0;
}

int RemoveEmptyFolders(LPCWSTR folder) {
  TraceEntry(u"RemoveEmptyFolders", folder ? folder : u"");
  return 0;
}
