// Product registry keys, uninstall entry, shortcuts and start-up entries.
// Placeholder bodies: the steps trace their entry until they are built.
#include "steps.h"

void WriteModelRegistry(CDlg_Install*) { TraceStepEntry("WriteModelRegistry"); }
void RegisterUninstallAndShortcuts(CDlg_Install*) { TraceStepEntry("RegisterUninstallAndShortcuts"); }
void StartStartupProcess(CDlg_Install*) { TraceStepEntry("StartStartupProcess"); }
