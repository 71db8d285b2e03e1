// Scanner driver package and push-scan.
// Placeholder bodies: the steps trace their entry until they are built.
#include "steps.h"

void InstallScannerByDifx(CDlg_Install*) { TraceStepEntry("InstallScannerByDifx"); }
void RegisterPushScan(CDlg_Install*) { TraceStepEntry("RegisterPushScan"); }
