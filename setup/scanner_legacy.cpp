// Scanner installation on the older Windows family.
// Placeholder bodies: the steps trace their entry until they are built.
#include "steps.h"

void InstallScannerLegacy(CDlg_Install*) { TraceStepEntry("InstallScannerLegacy"); }
