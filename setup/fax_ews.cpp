// Fax printers and the web-server interface driver.
// Placeholder bodies: the steps trace their entry until they are built.
#include "steps.h"

void InstallEwsInf(CDlg_Install*) { TraceStepEntry("InstallEwsInf"); }
void InstallFaxLegacy(CDlg_Install*) { TraceStepEntry("InstallFaxLegacy"); }
void AddFaxPrinter(CDlg_Install*) { TraceStepEntry("AddFaxPrinter"); }
void InstallFaxByDifx(CDlg_Install*) { TraceStepEntry("InstallFaxByDifx"); }
